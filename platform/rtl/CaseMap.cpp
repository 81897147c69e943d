#include "platform/rtl/CaseMap.h"

#include <unicode/uchar.h>

#include <array>

#include "platform/rtl/CaseMapRuns.h"
#include "platform/rtl/Cp1256Chars.h"
#include "platform/rtl/Cp1256SameCase.h"

namespace rtl {

namespace {

constexpr bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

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

using UnitMap = std::array<char16_t, 65536>;

// A table of the BMP laid out by the compiler from the runs ICU gave when
// the runs were written: a process that upper-cases a few names touches a
// few pages of it instead of building all three tables.
template <size_t N>
constexpr UnitMap Expand(const casemap::CaseRun (&runs)[N]) {
    UnitMap map{};
    for (uint32_t c = 0; c < 65536; ++c) map[c] = static_cast<char16_t>(c);
    for (const auto& run : runs)
        for (uint32_t i = 0; i < run.Count; ++i) {
            const uint32_t c = run.First + i * run.Stride;
            const int32_t to = static_cast<int32_t>(c) + run.Delta;
            // Runs that overlap, leave the BMP or touch a surrogate would
            // not be a mapping that keeps a text's length: the table would
            // not compile.
            if (map[c] != c) throw "two runs map one code unit";
            if (IsSurrogate(static_cast<char16_t>(c)) || to < 0 || to > 0xFFFF ||
                IsSurrogate(static_cast<char16_t>(to)))
                throw "a run maps outside the BMP's characters";
            map[c] = static_cast<char16_t>(to);
        }
    return map;
}

constexpr UnitMap kMaps[3] = {Expand(casemap::kUpperRuns), Expand(casemap::kLowerRuns),
                              Expand(casemap::kFoldRuns)};

std::u16string MapText(std::u16string_view s, Kind k) {
    const auto& t = kMaps[k];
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

// Each byte of the code page mapped through its character: names are
// upper-cased at every look-up of a table, field or index.
using ByteMap = std::array<uint8_t, 256>;

constexpr ByteMap MakeByteMap(Kind k) {
    ByteMap map{};
    for (uint32_t b = 0; b < 256; ++b) {
        const int mapped = cp1256::ByteOf(kMaps[k][cp1256::kChars[b]]);
        map[b] = static_cast<uint8_t>(mapped >= 0 ? mapped : static_cast<int>(b));
    }
    return map;
}

constexpr ByteMap kByteMaps[2] = {MakeByteMap(kUpper), MakeByteMap(kLower)};

std::string MapCp1256(std::string_view s, Kind k) {
    const auto& t = kByteMaps[k];
    std::string out(s);
    for (auto& ch : out) ch = static_cast<char>(t[static_cast<uint8_t>(ch)]);
    return out;
}

}  // namespace

char16_t UpperChar(char16_t c) { return kMaps[kUpper][c]; }
char16_t LowerChar(char16_t c) { return kMaps[kLower][c]; }
char16_t FoldChar(char16_t c) { return kMaps[kFold][c]; }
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

void Cp1256UpperCaseInto(std::string& Out, std::string_view s) {
    const auto& t = kByteMaps[kUpper];
    Out.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) Out[i] = static_cast<char>(t[static_cast<uint8_t>(s[i])]);
}

bool Cp1256SameUpperCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto& t = kByteMaps[kUpper];
    // From the last byte back: names made by the engine share a prefix and
    // a length and differ near their end (a temporary table's "TEMPORARY_
    // TABLE_" and a GUID, a field's number), so a name asked for among
    // many such is told apart in a byte or two rather than seventeen.
    for (size_t i = a.size(); i-- > 0;)
        if (t[static_cast<uint8_t>(a[i])] != t[static_cast<uint8_t>(b[i])]) return false;
    return true;
}

}  // namespace rtl
