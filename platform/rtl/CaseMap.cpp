#include "platform/rtl/CaseMap.h"

#include <unicode/uchar.h>

#include <array>
#include <memory>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace rtl {

namespace {

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

enum Kind { kUpper, kLower, kFold };

char32_t MapCodePoint(char32_t c, Kind k) {
    UChar32 r = k == kUpper ? u_toupper(static_cast<UChar32>(c))
              : k == kLower ? u_tolower(static_cast<UChar32>(c))
                            : u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT);
    // Keep the length in code units: a mapping across the BMP boundary
    // (none exists today) is not applied.
    if ((c > 0xFFFF) != (static_cast<char32_t>(r) > 0xFFFF)) return c;
    return static_cast<char32_t>(r);
}

struct Tables {
    std::array<char16_t, 65536> map[3];
    Tables() {
        for (uint32_t c = 0; c < 65536; ++c)
            for (int k = 0; k < 3; ++k)
                map[k][c] = IsSurrogate(static_cast<char16_t>(c))
                                ? static_cast<char16_t>(c)
                                : static_cast<char16_t>(MapCodePoint(c, static_cast<Kind>(k)));
    }
};

const Tables& CaseTables() {
    static const auto tables = std::make_unique<Tables>();
    return *tables;
}

std::u16string MapText(std::u16string_view s, Kind k) {
    const auto& t = CaseTables().map[k];
    std::u16string out(s);
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t c = out[i];
        if (IsHigh(c) && i + 1 < out.size() && IsLow(out[i + 1])) {
            const char32_t cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(out[i + 1]) - 0xDC00);
            const char32_t m = MapCodePoint(cp, k) - 0x10000;
            out[i] = static_cast<char16_t>(0xD800 + (m >> 10));
            out[i + 1] = static_cast<char16_t>(0xDC00 + (m & 0x3FF));
            ++i;
        } else {
            out[i] = t[c];
        }
    }
    return out;
}

// Each byte of the code page mapped through its character, once: names are
// upper-cased at every look-up of a table, field or index.
struct Cp1256Tables {
    std::array<uint8_t, 256> map[2];
    Cp1256Tables() {
        for (int k = 0; k < 2; ++k) {
            const auto& t = CaseTables().map[k];
            for (uint32_t b = 0; b < 256; ++b) {
                const auto mapped = CharToCp1256(t[Cp1256ToChar(static_cast<uint8_t>(b))]);
                map[k][b] = mapped ? static_cast<uint8_t>(*mapped) : static_cast<uint8_t>(b);
            }
        }
    }
};

const Cp1256Tables& ByteCaseTables() {
    static const Cp1256Tables tables;
    return tables;
}

std::string MapCp1256(std::string_view s, Kind k) {
    const auto& t = ByteCaseTables().map[k];
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(t[static_cast<uint8_t>(ch)]);
    return out;
}

}  // namespace

char16_t UpperChar(char16_t c) { return CaseTables().map[kUpper][c]; }
char16_t LowerChar(char16_t c) { return CaseTables().map[kLower][c]; }
char16_t FoldChar(char16_t c) { return CaseTables().map[kFold][c]; }
char32_t FoldCodePoint(char32_t c) { return c <= 0xFFFF ? FoldChar(static_cast<char16_t>(c)) : MapCodePoint(c, kFold); }

char16_t FoldSurrogateAt(std::u16string_view s, size_t i) {
    const char16_t c = s[i];
    char16_t hi, lo;
    if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
        hi = c;
        lo = s[i + 1];
    } else if (IsLow(c) && i > 0 && IsHigh(s[i - 1])) {
        hi = s[i - 1];
        lo = c;
    } else {
        return c;
    }
    const char32_t f = FoldCodePoint(0x10000 + ((char32_t(hi) - 0xD800) << 10) + (char32_t(lo) - 0xDC00)) - 0x10000;
    return IsHigh(c) ? static_cast<char16_t>(0xD800 + (f >> 10)) : static_cast<char16_t>(0xDC00 + (f & 0x3FF));
}

std::u16string WideUpperCase(std::u16string_view s) { return MapText(s, kUpper); }
std::u16string WideLowerCase(std::u16string_view s) { return MapText(s, kLower); }
std::u16string WideFoldCase(std::u16string_view s) { return MapText(s, kFold); }

std::string Cp1256UpperCase(std::string_view s) { return MapCp1256(s, kUpper); }
std::string Cp1256LowerCase(std::string_view s) { return MapCp1256(s, kLower); }

bool Cp1256SameUpperCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto& t = ByteCaseTables().map[kUpper];
    for (size_t i = 0; i < a.size(); ++i)
        if (t[static_cast<uint8_t>(a[i])] != t[static_cast<uint8_t>(b[i])]) return false;
    return true;
}

}  // namespace rtl
