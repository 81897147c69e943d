#include "platform/rtl/CodePage.h"

#include <array>

#include "platform/rtl/Cp1256Chars.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

constexpr const std::array<char16_t, 256>& kCp1256 = cp1256::kChars;

// Code unit -> byte, in pages of 256 code units: only the pages that hold
// a character of the code page are laid out (six of them, under 4 KB in
// all), so that an encode reads a line or two of memory rather than two
// tables of 64 KB each, which a fresh process would fault in from the
// executable at its first password or name.
struct EncodeTable {
    static constexpr size_t Pages = 6;
    // The page of a code unit's high byte in Entry, 0 for the empty one.
    std::array<uint8_t, 256> pageOf{};
    // Per page and low byte: the byte plus one, 0 where nothing maps.
    std::array<std::array<uint16_t, 256>, Pages + 1> entry{};

    constexpr uint16_t Of(char16_t c) const { return entry[pageOf[c >> 8]][c & 0xFF]; }
};

constexpr EncodeTable MakeEncodeTable() {
    EncodeTable t{};
    size_t pages = 0;
    const auto give = [&t, &pages](char16_t c) {
        uint8_t& page = t.pageOf[c >> 8];
        if (page == 0) {
            // More pages than laid out stops the compilation here.
            if (pages == EncodeTable::Pages) throw "the code page needs more pages of the encoder";
            page = static_cast<uint8_t>(++pages);
        }
        t.entry[page][c & 0xFF] = static_cast<uint16_t>(cp1256::ByteOf(c) + 1);
    };
    for (const char16_t c : kCp1256) give(c);
    give(0x06CC);
    give(0x06A9);
    return t;
}

constexpr EncodeTable kEncoder = MakeEncodeTable();

const EncodeTable& Encoder() { return kEncoder; }

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes s; returns the position of the first unmappable character (or npos).
size_t Encode(std::u16string_view s, std::string& out) {
    const auto& enc = Encoder();
    size_t firstBad = std::u16string_view::npos;
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (const uint16_t e = enc.Of(c)) {
            out.push_back(static_cast<char>(e - 1));
            continue;
        }
        if (firstBad == std::u16string_view::npos) firstBad = i;
        if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) ++i;
        out.push_back('?');
    }
    return firstBad;
}

}  // namespace

char16_t Cp1256ToChar(uint8_t b) { return kCp1256[b]; }

std::optional<uint8_t> CharToCp1256(char32_t c) {
    if (c > 0xFFFF) return std::nullopt;
    const uint16_t e = Encoder().Of(static_cast<char16_t>(c));
    if (e == 0) return std::nullopt;
    return static_cast<uint8_t>(e - 1);
}

std::u16string Cp1256ToWide(std::string_view s) {
    std::u16string out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) out[i] = kCp1256[static_cast<uint8_t>(s[i])];
    return out;
}

std::string WideToCp1256(std::u16string_view s) {
    std::string out;
    Encode(s, out);
    return out;
}

bool TryWideToCp1256(std::u16string_view s, std::string& Out) {
    return Encode(s, Out) == std::u16string_view::npos;
}

std::string PasswordToCp1256(std::u16string_view s) {
    std::string out;
    const size_t bad = Encode(s, out);
    if (bad != std::u16string_view::npos) {
        char32_t c = s[bad];
        if (IsHigh(s[bad]) && bad + 1 < s.size() && IsLow(s[bad + 1]))
            c = 0x10000 + ((char32_t(s[bad]) - 0xD800) << 10) + (char32_t(s[bad + 1]) - 0xDC00);
        throw EConvertError(Format("The password contains the character U+%s at position %d, which the "
                                   "database's 8-bit code page (Windows-1256) cannot hold",
                                   IntToHex(c, 4), static_cast<int64_t>(bad + 1)));
    }
    return out;
}

}  // namespace rtl
