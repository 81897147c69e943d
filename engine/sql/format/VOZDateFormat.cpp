/*
 * Converts between date-times and text using a format made of reserved words (YYYY, MM, DD, HH24,
 * AMPM and the like) mixed with literal text. The constructor parses the format once into the
 * FDateFormat token list, and ToString, ToDate, GetDataType, GetStringMaxSize and the debug
 * listing all walk that same list in order. ToDate reads the input by position with a cursor, so
 * the input text must line up with the width each token consumes. Free helpers at the end derive
 * the year, month, hour, day of the year and a Monday-first weekday from a TDateTime.
 */
#include "engine/sql/format/VOZDateFormat.h"

#include <algorithm>
#include <cmath>

#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

// Index k is cast straight to TDateFormatType in GetReservedWord and DebugGetTotenList, so this
// order must match the enum: date words up to D, then time words from HH12 to AMPM.
const std::u16string_view DateFormatReservedWords[dfAMPM + 1] = {
    u"YYYY", u"YY", u"YEAR", u"Q", u"MONTH", u"MON", u"MM", u"M", u"RM", u"DDD", u"DD", u"DAY", u"DY",
    u"DW", u"D", u"HH12", u"HH24", u"HH", u"H12", u"H24", u"H", u"NN", u"N", u"SS", u"S", u"AMPM"};

// Evaluated once at static initialisation; with these words it is 5 ("MONTH"), which caps the
// lookahead in ParseDateFormat.
const int32_t DateFormatReservedWordsMaxLength = [] {
    std::size_t n = 0;
    for (auto w : DateFormatReservedWords) n = std::max(n, w.size());
    return static_cast<int32_t>(n);
}();

const std::u16string_view LongMonthNames[12] = {u"January", u"February", u"March",     u"April",
                                                u"May",     u"June",     u"July",      u"August",
                                                u"September", u"October", u"November", u"December"};
const std::u16string_view ShortMonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                                 u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
const std::u16string_view LongDayNames[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                             u"Thursday", u"Friday", u"Saturday"};
const std::u16string_view ShortDayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};

namespace {

// ASCII-only uppercasing, used for case-insensitive matching of reserved words and of AM/PM input.
char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::u16string Wide(const std::string& s) { return rtl::Cp1256ToWide(s); }
// "%.*d" zero-pads to at least the given number of digits without truncating, e.g. (7, 2) gives
// "07" but (2024, 2) gives "2024".
std::u16string Padded(int value, int digits) { return Wide(rtl::Format("%.*d", digits, value)); }
std::u16string Plain(int value) { return Wide(rtl::IntToStr(value)); }

const char16_t* const RomanMonths[12] = {u"I",   u"II", u"III", u"IV", u"V",  u"VI",
                                         u"VII", u"VIII", u"IX", u"X", u"XI", u"XII"};

struct TDateParts {
    uint16_t Year, Month, Day, Hour, Min, Sec, MSec;
};

TDateParts Decode(rtl::TDateTime dt) {
    TDateParts p{};
    rtl::DecodeDate(dt, p.Year, p.Month, p.Day);
    rtl::DecodeTime(dt, p.Hour, p.Min, p.Sec, p.MSec);
    return p;
}

// Both ranges depend on the enum order shown in DateFormatReservedWords.
bool IsDateKind(TDateFormatType t) { return t <= dfD; }
bool IsTimeKind(TDateFormatType t) { return t >= dfHH12 && t <= dfAMPM; }

// Reads fixed-width and one-or-two-digit numbers from a text.
class TReader {
public:
    explicit TReader(std::u16string_view s) : S(s) {}
    int Fixed(std::size_t width) { return Number(Take(width)); }
    int OneOrTwo() {
        // Takes two characters only when the one after the cursor is a digit, e.g. "7/3" yields 7
        // and "12/3" yields 12.
        const bool two = FPos + 1 < S.size() && IsDigit(S[FPos + 1]);
        return Number(Take(two ? 2 : 1));
    }
    // The start is clamped to the end, so reading past the input gives an empty view, yet the
    // cursor still advances by the full width.
    std::u16string_view Take(std::size_t width) {
        const std::size_t from = std::min(FPos, S.size());
        const std::u16string_view t = S.substr(from, width);
        FPos += width;
        return t;
    }
    void Skip(std::size_t width) { FPos += width; }

private:
    static int Number(std::u16string_view t) {
        return static_cast<int>(rtl::StrToInt(rtl::WideToCp1256(t)));
    }
    std::u16string_view S;
    std::size_t FPos = 0;
};

}  // namespace

TDateFormater::TDateFormater(std::u16string_view DateFormat) { ParseDateFormat(DateFormat); }

// Matches only on equal length with case-insensitive comparison, e.g. "mm" gives dfMM and "mmm"
// gives dfText.
TDateFormatType TDateFormater::GetReservedWord(std::u16string_view Text) {
    for (int k = 0; k <= dfAMPM; ++k) {
        const std::u16string_view w = DateFormatReservedWords[k];
        if (w.size() != Text.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < w.size() && same; ++i) same = UpperAscii(Text[i]) == w[i];
        if (same) return static_cast<TDateFormatType>(k);
    }
    return dfText;
}

// At each unquoted position the longest reserved word wins, e.g. "DD/MONTH HH24" gives DD, "/",
// MONTH, " ", HH24. Letters that happen to spell a reserved word, such as "d" in plain prose,
// become tokens unless quoted.
void TDateFormater::ParseDateFormat(std::u16string_view f) {
    FDateFormat.clear();
    std::size_t p = 0, s = 0;
    char16_t quote = 0;  // the quote character that is open, or 0
    // Emits the pending unquoted run from s up to end, skipping it when empty.
    auto flushText = [&](std::size_t end) {
        if (end > s) FDateFormat.push_back({dfText, std::u16string(f.substr(s, end - s))});
    };
    while (p < f.size()) {
        const char16_t c = f[p];
        // A single or a double quote opens a literal and only the same character closes it, so the
        // other kind is copied verbatim inside.
        if (quote == 0 && (c == u'\'' || c == u'"')) {
            flushText(p);
            quote = c;
            s = ++p;
            continue;
        }
        // If the quote is never closed, s still points past it and the final flushText emits the
        // remainder as text.
        if (quote != 0) {
            if (c == quote) {
                // quoted text, kept even when empty
                FDateFormat.push_back({dfText, std::u16string(f.substr(s, p - s))});
                quote = 0;
                s = p + 1;
            }
            ++p;
            continue;
        }
        bool hit = false;
        const std::size_t longest = std::min<std::size_t>(DateFormatReservedWordsMaxLength, f.size() - p);
        // Tries lengths from longest down to 1; the first hit consumes the word and ends the
        // search.
        for (std::size_t len = longest; len >= 1 && !hit; --len) {
            const TDateFormatType kind = GetReservedWord(f.substr(p, len));
            if (kind == dfText) continue;
            flushText(p);
            FDateFormat.push_back({kind, std::u16string(f.substr(p, len))});
            p += len;
            s = p;
            hit = true;
        }
        // An unmatched character stays in the pending text run.
        if (!hit) ++p;
    }
    flushText(f.size());
}

std::u16string TDateFormater::ToString(rtl::TDateTime dt) const {
    const TDateParts d = Decode(dt);
    // Midnight and noon both give 0, e.g. 13:05 prints HH12 as "01".
    const int hour12 = d.Hour % 12;
    std::u16string out;
    for (const TDateFormatToken& t : FDateFormat) {
        switch (t.TokenType) {
            case dfYYYY: case dfYEAR: out += Padded(d.Year, 4); break;
            case dfYY: out += Padded(d.Year % 100, 2); break;
            // Quarter from month, e.g. May gives (5 - 1) / 3 + 1 = 2.
            case dfQ: out += Plain((d.Month - 1) / 3 + 1); break;
            case dfMONTH: out += LongMonthNames[d.Month - 1]; break;
            case dfMON: out += ShortMonthNames[d.Month - 1]; break;
            case dfMM: out += Padded(d.Month, 2); break;
            case dfM: out += Plain(d.Month); break;
            case dfRM: out += RomanMonths[d.Month - 1]; break;
            // rtl::DayOfWeek counts 1 for Sunday, so subtracting 1 indexes the Sunday-first name
            // tables.
            case dfDDD: out += ShortDayNames[rtl::DayOfWeek(dt) - 1]; break;
            case dfDD: out += Padded(d.Day, 2); break;
            case dfDAY: out += LongDayNames[rtl::DayOfWeek(dt) - 1]; break;
            case dfDY: out += Plain(DayOfTheYear(dt)); break;
            case dfDW: out += Plain(DayOfTheWeek(dt)); break;
            case dfD: out += Plain(d.Day); break;
            case dfHH12: case dfHH: out += Padded(hour12, 2); break;
            case dfHH24: out += Padded(d.Hour, 2); break;
            case dfH12: case dfH: out += Plain(hour12); break;
            case dfH24: out += Plain(d.Hour); break;
            case dfNN: out += Padded(d.Min, 2); break;
            case dfN: out += Plain(d.Min); break;
            case dfSS: out += Padded(d.Sec, 2); break;
            case dfS: out += Plain(d.Sec); break;
            case dfAMPM: out += d.Hour >= 12 ? u"PM" : u"AM"; break;
            case dfText: out += t.Text; break;
            default: throw rtl::Exception("Unknown DateFormatType");
        }
    }
    return out;
}

// Words with no reader here (MONTH, MON, RM, DDD, DAY, DY, DW) and literal text skip as many input
// characters as their own format text holds, e.g. MONTH skips 5.
rtl::TDateTime TDateFormater::ToDate(std::u16string_view str) const {
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0;
    TReader r(str);
    for (const TDateFormatToken& t : FDateFormat) {
        switch (t.TokenType) {
            case dfYYYY: case dfYEAR: year = r.Fixed(4); break;
            case dfYY: {
                const int yy = r.Fixed(2);
                // Two-digit years pivot at 30: 29 gives 2029, 30 gives 1930.
                year = yy < 30 ? 2000 + yy : 1900 + yy;
                break;
            }
            // A quarter sets the first month of that quarter, e.g. 3 gives 7.
            case dfQ: month = 3 * (r.Fixed(1) - 1) + 1; break;
            case dfMM: month = r.Fixed(2); break;
            case dfM: month = r.OneOrTwo(); break;
            case dfDD: day = r.Fixed(2); break;
            case dfD: day = r.OneOrTwo(); break;
            case dfHH12: case dfHH: case dfH12: case dfH24: case dfH: hour = r.OneOrTwo(); break;
            case dfHH24: hour = r.Fixed(2); break;
            case dfNN: min = r.Fixed(2); break;
            case dfN: min = r.OneOrTwo(); break;
            case dfSS: sec = r.Fixed(2); break;
            case dfS: sec = r.OneOrTwo(); break;
            case dfAMPM: {
                const std::u16string_view w = r.Take(2);
                std::u16string up;
                for (char16_t c : w) up += UpperAscii(c);
                // PM adds 12 to the hour already read, so AMPM must follow the hour token; an hour
                // read later overwrites it.
                if (up == u"PM") hour += 12;
                else if (up != u"AM") throw EVOZException::Fmt(err::E30129, w);
                break;
            }
            default: r.Skip(t.Text.size()); break;  // words that read nothing, literal text
        }
    }
    // Values are clamped to the uint16_t range before encoding.
    auto u16 = [](int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); };
    // If year, month or day was never read, the date part is 0 and only the time of day is
    // returned, e.g. for "HH24:NN".
    const rtl::TDateTime date = (year == 0 || month == 0 || day == 0) ? 0 : rtl::EncodeDate(u16(year), u16(month), u16(day));
    return date + rtl::EncodeTime(u16(hour), u16(min), u16(sec), 0);
}

// Date-only tokens give aftDate, time-only give aftTime, and both or neither (text only) give
// aftDateTime.
TVOZAdvancedFieldType TDateFormater::GetDataType() const {
    bool dates = false, times = false;
    for (const TDateFormatToken& t : FDateFormat) {
        dates = dates || IsDateKind(t.TokenType);
        times = times || IsTimeKind(t.TokenType);
    }
    if (dates && !times) return aftDate;
    if (times && !dates) return aftTime;
    return aftDateTime;
}

// Sums a width per token: 4 for years and Roman months ("VIII"), 9 for "September", 3 for short
// names and day of year (up to 366), the literal length for text, and 2 for the rest.
int32_t TDateFormater::GetStringMaxSize() const {
    int32_t n = 0;
    for (const TDateFormatToken& t : FDateFormat) {
        switch (t.TokenType) {
            case dfYYYY: case dfYEAR: case dfRM: n += 4; break;
            case dfQ: n += 1; break;
            case dfMONTH: n += 9; break;
            case dfMON: case dfDDD: case dfDY: n += 3; break;
            case dfDAY: n += 12; break;
            case dfText: n += static_cast<int32_t>(t.Text.size()); break;
            default:
                if (t.TokenType > dfText) throw rtl::Exception("Unknown DateFormatType");
                n += 2;
                break;
        }
    }
    return n;
}

// Produces numbered CRLF-separated lines such as "1 <dfYYYY> = 'yyyy'", showing each token's
// original spelling.
std::u16string TDateFormater::DebugGetTotenList() const {
    std::u16string out;
    int n = 0;
    for (const TDateFormatToken& t : FDateFormat) {
        out += Plain(++n);
        if (t.TokenType == dfText) {
            out += u" <dfText> = '";
        } else {
            out += u" <df";
            out += DateFormatReservedWords[t.TokenType];
            out += u"> = '";
        }
        out += t.Text;
        out += u"'\r\n";
    }
    return out;
}

uint16_t YearOf(rtl::TDateTime dt) { return Decode(dt).Year; }
uint16_t MonthOf(rtl::TDateTime dt) { return Decode(dt).Month; }
rtl::TDateTime StartOfTheYear(rtl::TDateTime dt) { return rtl::EncodeDate(YearOf(dt), 1, 1); }
// trunc drops the time of day, then the offset from 1 January plus one gives e.g. 32 for 1
// February.
uint16_t DayOfTheYear(rtl::TDateTime dt) {
    return static_cast<uint16_t>(std::trunc(dt) - StartOfTheYear(dt) + 1);
}
// Remaps to Monday = 1 through Sunday = 7, e.g. Sunday (1) gives 7 and Monday (2) gives 1.
uint16_t DayOfTheWeek(rtl::TDateTime dt) {
    const int sundayFirst = rtl::DayOfWeek(dt);  // 1 = Sunday
    return static_cast<uint16_t>(sundayFirst == 1 ? 7 : sundayFirst - 1);
}
uint16_t HourOf(rtl::TDateTime dt) { return Decode(dt).Hour; }
uint16_t HourOfTheDay(rtl::TDateTime dt) { return HourOf(dt); }

}  // namespace voz
