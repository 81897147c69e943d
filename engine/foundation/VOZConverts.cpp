#include "engine/foundation/VOZConverts.h"

#include <algorithm>
#include <cmath>

#include <vector>

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {
double Frac(double x) { return x - std::trunc(x); }
}  // namespace

rtl::TDateTime VOZDateToDate(int32_t D) { return static_cast<double>(D) - VOZDateDelta; }

int32_t DateToVOZDate(rtl::TDateTime T) {
    const double day = std::trunc(T) + VOZDateDelta;
    if (!(day >= INT32_MIN && day <= INT32_MAX)) throw rtl::EIntOverflow("Integer overflow");
    return static_cast<int32_t>(day);
}

rtl::TDateTime VOZTimeToTime(int32_t M) { return Frac(static_cast<double>(M) / VOZMSecsPerDay); }

namespace {

// The time of day of T in milliseconds, 0 to VOZMSecsPerDay inclusive (a
// time within half a millisecond of the next midnight rounds up to it).
// Before 1899-12-30 a TDateTime is negative and its fraction counts the
// time away from zero, so the time is the fraction's magnitude: an engine
// time is never negative, and times of one day keep their order.
int32_t RoundedMSecs(rtl::TDateTime T) {
    if (!std::isfinite(T)) throw rtl::EIntOverflow("Integer overflow");
    // Ties go to the even neighbour whatever rounding mode the process set.
    const double ms = std::fabs(Frac(T)) * VOZMSecsPerDay;
    double r = std::round(ms);
    if (ms - std::trunc(ms) == 0.5 && std::fmod(r, 2.0) != 0) r -= 1;
    return static_cast<int32_t>(r);
}

}  // namespace

int32_t TimeToVOZTime(rtl::TDateTime T) {
    const int32_t ms = RoundedMSecs(T);
    return ms == VOZMSecsPerDay ? 0 : ms;
}

rtl::TDateTime VOZDateTimeToDateTime(const TVOZDateTime& X) {
    // The platform's own combination of a date and a time: before
    // 1899-12-30 the time counts away from zero.
    const rtl::TDateTime date = VOZDateToDate(X.Date);
    const rtl::TDateTime time = std::fabs(VOZTimeToTime(X.Time));
    return date >= 0 ? date + time : date - time;
}

TVOZDateTime DateTimeToVOZDateTime(rtl::TDateTime T) {
    TVOZDateTime X{DateToVOZDate(T), RoundedMSecs(T)};
    if (X.Time == VOZMSecsPerDay) {
        // Rounded up to the next midnight: that is the next day's start.
        if (X.Date == INT32_MAX) throw rtl::EIntOverflow("Integer overflow");
        ++X.Date;
        X.Time = 0;
    }
    return X;
}

namespace {

// One element of a parsed LIKE pattern.
struct PatternItem {
    enum Kind : uint8_t { Literal, AnyOne, AnyRun, Never } kind;
    char16_t ch;  // Literal: the character (folded when case is ignored)
};

// Parses into a per-thread buffer that keeps its capacity, so that matching
// many texts does not allocate per text. KeyAt(text, i) is the character at
// i as it is compared (case-folded when case is ignored).
template <class Char, class Key>
const std::vector<PatternItem>& ParsePattern(std::basic_string_view<Char> p, bool escaped, Char esc, Key keyAt) {
    thread_local std::vector<PatternItem> items;
    items.clear();
    // A literal is folded with its literal neighbours only: an escape
    // character next to it is no half of a surrogate pair with it, so the
    // escaped unit is folded from where it stands, and a unit before an
    // escape character up to that character.
    size_t literalsFrom = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Char c = p[i];
        // The wildcards are recognised before the escape character, so an
        // escape character of "%" or "_" stays a wildcard.
        if (c == Char('%')) {
            if (items.empty() || items.back().kind != PatternItem::AnyRun) items.push_back({PatternItem::AnyRun, 0});
        } else if (c == Char('_')) {
            items.push_back({PatternItem::AnyOne, 0});
        } else {
            // The character after an escape character is taken literally.
            if (escaped && c == esc) {
                if (++i == p.size()) {
                    items.push_back({PatternItem::Never, 0});
                    break;
                }
                literalsFrom = i;
            }
            const size_t to = escaped && i + 1 < p.size() && p[i + 1] == esc ? i + 1 : p.size();
            items.push_back({PatternItem::Literal, keyAt(p.substr(literalsFrom, to - literalsFrom), i - literalsFrom)});
        }
    }
    return items;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Width in code units of the character at i (a surrogate pair is one).
template <class Char>
size_t CharWidth(std::basic_string_view<Char> s, size_t i) {
    if constexpr (sizeof(Char) == 2)
        return IsHighSurrogate(s[i]) && i + 1 < s.size() && IsLowSurrogate(s[i + 1]) ? 2 : 1;
    else
        return 1;
}

// Greedy match with backtracking to the last "%" only: when a later part
// fails, the last "%" takes one more character and matching resumes after
// it. Runs of "%" were merged while parsing.
template <class Char, class Key>
bool Match(std::basic_string_view<Char> s, const std::vector<PatternItem>& p, Key keyAt) {
    size_t si = 0, pi = 0;
    size_t starP = SIZE_MAX, starS = 0;
    while (si < s.size()) {
        if (pi < p.size()) {
            const auto& item = p[pi];
            if (item.kind == PatternItem::AnyRun) {
                starP = pi++;
                starS = si;
                continue;
            }
            if (item.kind == PatternItem::AnyOne) {
                si += CharWidth(s, si);
                ++pi;
                continue;
            }
            if (item.kind == PatternItem::Literal && item.ch == keyAt(s, si)) {
                ++si;
                ++pi;
                continue;
            }
        }
        if (starP == SIZE_MAX) return false;
        pi = starP + 1;
        starS += CharWidth(s, starS);
        si = starS;
    }
    while (pi < p.size() && p[pi].kind == PatternItem::AnyRun) ++pi;
    return pi == p.size();
}

template <class Char>
bool ExtractPart(std::basic_string_view<Char> s, int32_t digitsCount, uint16_t& value, int32_t& pos) {
    // Every digit counts in the value, however many leading zeros come
    // first; a value past the 16-bit range stays just past it, so it cannot
    // wrap around into range.
    uint32_t v = 0;
    int32_t digits = 0;
    size_t i = pos > 0 ? static_cast<size_t>(pos - 1) : 0;
    for (; i < s.size() && s[i] >= Char('0') && s[i] <= Char('9'); ++i) {
        v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(s[i] - Char('0')), 0x10000);
        if (digits < INT32_MAX) ++digits;
    }
    // Past the ending character (or the end); a start far past the end
    // cannot carry the position out of its range.
    pos = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(i) + 2, INT32_MAX));
    if (digits != digitsCount || v > 0xFFFF) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

template <class Char>
bool ReadParts(std::basic_string_view<Char> s, const int32_t* widths, int count, uint16_t* values) {
    int32_t pos = 1;
    for (int k = 0; k < count; ++k)
        if (!ExtractPart(s, widths[k], values[k], pos)) return false;
    return static_cast<int64_t>(s.size()) < pos;
}

template <class Char>
bool ReadDate(std::basic_string_view<Char> s, rtl::TDateTime& out) {
    static constexpr int32_t widths[] = {4, 2, 2};
    uint16_t v[3];
    if (!ReadParts(s, widths, 3, v)) return false;
    out = rtl::EncodeDate(v[0], v[1], v[2]);
    return true;
}

template <class Char>
bool ReadTime(std::basic_string_view<Char> s, rtl::TDateTime& out) {
    static constexpr int32_t widths[] = {2, 2, 2};
    uint16_t v[3];
    if (!ReadParts(s, widths, 3, v)) return false;
    out = rtl::EncodeTime(v[0], v[1], v[2], 0);
    return true;
}

template <class Char>
bool ReadTimeStamp(std::basic_string_view<Char> s, rtl::TDateTime& out) {
    static constexpr int32_t widths[] = {4, 2, 2, 2, 2, 2};
    uint16_t v[6];
    if (!ReadParts(s, widths, 6, v)) return false;
    const rtl::TDateTime date = rtl::EncodeDate(v[0], v[1], v[2]);
    const rtl::TDateTime time = rtl::EncodeTime(v[3], v[4], v[5], 0);
    // Before 1899-12-30 the day count is negative and the time part counts
    // away from zero.
    out = date >= 0 ? date + time : date - time;
    return true;
}

}  // namespace

bool IsStrMatchPattern(std::string_view Str, std::string_view Pattern, bool IsPatternEscaped, char EscapeChar,
                       bool bIgnoreCase) {
    auto keyAt = [bIgnoreCase](std::string_view s, size_t i) -> char16_t {
        const char16_t u = rtl::Cp1256ToChar(static_cast<uint8_t>(s[i]));
        return bIgnoreCase ? rtl::FoldChar(u) : u;
    };
    return Match(Str, ParsePattern(Pattern, IsPatternEscaped, EscapeChar, keyAt), keyAt);
}

bool IsWideStrMatchPattern(std::u16string_view Str, std::u16string_view Pattern, bool IsPatternEscaped,
                           char16_t EscapeChar, bool bIgnoreCase) {
    // Case is folded as the collation folds it, a surrogate pair as the one
    // character it encodes, so LIKE equates exactly what comparison does.
    auto keyAt = [bIgnoreCase](std::u16string_view s, size_t i) -> char16_t {
        return bIgnoreCase ? rtl::FoldUnitAt(s, i) : s[i];
    };
    return Match(Str, ParsePattern(Pattern, IsPatternEscaped, EscapeChar, keyAt), keyAt);
}

bool ExtractNumericPart(std::string_view DateTimeStr, int32_t DigitsCount, uint16_t& Value, int32_t& Pos) {
    return ExtractPart(DateTimeStr, DigitsCount, Value, Pos);
}
bool ExtractNumericPart(std::u16string_view DateTimeStr, int32_t DigitsCount, uint16_t& Value, int32_t& Pos) {
    return ExtractPart(DateTimeStr, DigitsCount, Value, Pos);
}

bool ISODateStrToDate(std::string_view DateStr, rtl::TDateTime& Date) { return ReadDate(DateStr, Date); }
bool ISODateStrToDate(std::u16string_view DateStr, rtl::TDateTime& Date) { return ReadDate(DateStr, Date); }
bool ISOTimeStrToTime(std::string_view TimeStr, rtl::TDateTime& Time) { return ReadTime(TimeStr, Time); }
bool ISOTimeStrToTime(std::u16string_view TimeStr, rtl::TDateTime& Time) { return ReadTime(TimeStr, Time); }
bool ISOTimeStampStrToDateTime(std::string_view TimeStampStr, rtl::TDateTime& DateTime) {
    return ReadTimeStamp(TimeStampStr, DateTime);
}
bool ISOTimeStampStrToDateTime(std::u16string_view TimeStampStr, rtl::TDateTime& DateTime) {
    return ReadTimeStamp(TimeStampStr, DateTime);
}

}  // namespace voz
