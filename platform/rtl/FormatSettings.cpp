#include "platform/rtl/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <limits>

#include "platform/rtl/MessageArg.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The currency range as the stored doubles have it. Its largest magnitude,
// 922337203685477.5807 (a 64-bit count of ten-thousandths), has no double of
// its own: the nearest one, 922337203685477.625, is what a value at the end
// of the range is stored as. Every check compares the double that is (or
// would be) stored with this bound, one type on both ways, so whatever is
// stored reads back.
constexpr double MaxCurrency = 922337203685477.5807;

bool InCurrencyRange(double c) { return std::fabs(c) <= MaxCurrency; }  // NaN is not

// v rounded to four decimals (halves to even), as the double it is stored
// as; false outside the range.
bool ToCurrency(long double v, double& c) {
    // Far outside the range: no conversion to double, which might not hold
    // the value at all.
    if (!(std::fabs(v) < 1e16L)) return false;
    c = static_cast<double>(std::nearbyint(v * 10000.0L) / 10000.0L);
    return InCurrencyRange(c);
}

std::string TwoDigits(unsigned v) {
    v %= 100u;
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

std::string FloatToStr(long double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    // 15 significant digits, rounded once, by a routine that no locale
    // touches: "d.dddddddddddddde[+-]x".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string sci(buf, res.ptr);
    const bool neg = sci[0] == '-';
    if (neg) sci.erase(0, 1);
    const size_t e = sci.find('e');
    int exp = std::stoi(sci.substr(e + 1));
    std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = neg ? "-" : "";
    if (exp >= 15 || exp < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += FixedFormatSettings.DecimalSeparator;
            out.append(digits, 1, std::string::npos);
        }
        out += 'E';
        out += std::to_string(exp);
    } else if (exp < 0) {
        out += "0";
        out += FixedFormatSettings.DecimalSeparator;
        out.append(static_cast<size_t>(-exp - 1), '0');
        out += digits;
    } else {
        const auto intDigits = static_cast<size_t>(exp + 1);
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits);
            out += FixedFormatSettings.DecimalSeparator;
            out += digits.substr(intDigits);
        }
    }
    return out;
}

bool TryStrToFloat(std::string_view s, long double& v) {
    s = Trim(s);
    // Check the shape first: from_chars alone would accept "inf", "nan" and
    // hexadecimal forms. On the way, estimate the decimal magnitude, to tell
    // an overflow from an underflow.
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    int64_t magnitude = 0;  // position of the first non-zero digit
    bool seenNonZero = false;
    while (i < s.size() && IsDigit(s[i])) {
        if (s[i] != '0') seenNonZero = true;
        if (seenNonZero) ++magnitude;
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == FixedFormatSettings.DecimalSeparator) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            if (!seenNonZero) {
                if (s[i] != '0') seenNonZero = true;
                else --magnitude;
            }
            ++i, ++digits;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool negExp = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
        size_t expDigits = 0;
        int64_t exp = 0;
        while (i < s.size() && IsDigit(s[i])) {
            if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
            ++i, ++expDigits;
        }
        if (expDigits == 0) return false;
        magnitude += negExp ? -exp : exp;
    }
    if (i != s.size()) return false;
    std::string_view body = s;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    long double r = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), r);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large does not fit.
        if (magnitude > 0) return false;
        r = 0;
    } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
        return false;
    }
    v = r;
    return true;
}

long double StrToFloat(std::string_view s) {
    long double v;
    if (!TryStrToFloat(s, v)) throw EConvertError(MessageFmt("'%s' is not a valid floating point value", s));
    return v;
}

double RoundToCurrency(long double v) {
    double c;
    if (!ToCurrency(v, c)) throw EConvertError(FloatToStr(v) + " is not a valid currency value");
    return c;
}

std::string CurrToStr(double c) {
    if (!InCurrencyRange(c)) throw EConvertError(FloatToStr(c) + " is not a valid currency value");
    // A double times 10000 is exact in long double (64 mantissa bits); the
    // count of the range's end, 9223372036854776250, fits in 64 unsigned bits.
    const long double units = std::nearbyint(static_cast<long double>(c) * 10000.0L);
    const bool neg = units < 0;
    const auto mag = static_cast<uint64_t>(std::fabs(units));
    std::string s = neg ? "-" : "";
    s += std::to_string(mag / 10000);
    uint64_t frac = mag % 10000;
    if (frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
        std::string f(buf);
        while (f.back() == '0') f.pop_back();
        s += FixedFormatSettings.DecimalSeparator;
        s += f;
    }
    return s;
}

bool TryStrToCurr(std::string_view s, double& c) {
    long double v;
    return TryStrToFloat(s, v) && ToCurrency(v, c);
}

double StrToCurr(std::string_view s) {
    double c;
    if (!TryStrToCurr(s, c)) throw EConvertError(MessageFmt("'%s' is not a valid floating point value", s));
    return c;
}

std::string DateToStr(TDateTime d) {
    uint16_t y, m, day;
    DecodeDate(d, y, m, day);
    if (y == 0) throw EConvertError("Invalid argument to date encode");
    const char sep = FixedFormatSettings.DateSeparator;
    return TwoDigits(y / 100u) + TwoDigits(y % 100u) + sep + TwoDigits(m) + sep + TwoDigits(day);
}

std::string TimeToStr(TDateTime t) {
    uint16_t h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    const char sep = FixedFormatSettings.TimeSeparator;
    return TwoDigits(h) + sep + TwoDigits(n) + sep + TwoDigits(s);
}

std::string DateTimeToStr(TDateTime dt) {
    uint16_t h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    if (h == 0 && n == 0 && s == 0) return DateToStr(dt);
    return DateToStr(dt) + " " + TimeToStr(dt);
}

namespace {

// Reads 1 to 9 digits at s[i].
bool Number(std::string_view s, size_t& i, uint32_t& v, size_t maxDigits = 9) {
    size_t start = i;
    v = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < maxDigits) v = v * 10 + static_cast<uint32_t>(s[i++] - '0');
    return i > start && (i >= s.size() || !IsDigit(s[i]));
}

bool ScanDate(std::string_view s, size_t& i, TDateTime& d) {
    uint32_t y, m, day;
    if (!Number(s, i, y)) return false;
    if (i >= s.size() || (s[i] != '-' && s[i] != '/')) return false;
    const char sep = s[i++];
    if (!Number(s, i, m)) return false;
    if (i >= s.size() || s[i] != sep) return false;
    ++i;
    if (!Number(s, i, day)) return false;
    if (y > 9999 || m > 12 || day > 31) return false;
    return TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(day), d);
}

bool ScanTime(std::string_view s, size_t& i, TDateTime& t) {
    uint32_t h, n, sec = 0, ms = 0;
    if (!Number(s, i, h)) return false;
    if (i >= s.size() || s[i] != ':') return false;
    ++i;
    if (!Number(s, i, n)) return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!Number(s, i, sec)) return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!Number(s, i, ms, 3)) return false;
        }
    }
    if (h > 23 || n > 59 || sec > 59) return false;
    return TryEncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(n), static_cast<uint16_t>(sec),
                         static_cast<uint16_t>(ms), t);
}

// The whole of s (blanks around allowed) read by one scanner.
bool ScanWhole(std::string_view s, bool (*scan)(std::string_view, size_t&, TDateTime&), TDateTime& out) {
    s = Trim(s);
    size_t i = 0;
    TDateTime r;
    if (!scan(s, i, r) || i != s.size()) return false;
    out = r;
    return true;
}

TDateTime Parsed(std::string_view s, bool (*tryParse)(std::string_view, TDateTime&), const char* what) {
    TDateTime v;
    if (!tryParse(s, v)) throw EConvertError(MessageFmt("'%s' is not a valid %s", s, what));
    return v;
}

}  // namespace

bool TryStrToDate(std::string_view s, TDateTime& d) { return ScanWhole(s, ScanDate, d); }
bool TryStrToTime(std::string_view s, TDateTime& t) { return ScanWhole(s, ScanTime, t); }

bool TryStrToDateTime(std::string_view s, TDateTime& dt) {
    s = Trim(s);
    size_t i = 0;
    TDateTime date = 0, time = 0;
    if (ScanDate(s, i, date)) {
        if (i == s.size()) {
            dt = date;
            return true;
        }
        if (s[i] != ' ' && s[i] != 'T') return false;
        ++i;
        while (i < s.size() && s[i] == ' ') ++i;
        if (!ScanTime(s, i, time) || i != s.size()) return false;
    } else {
        i = 0;
        if (!ScanTime(s, i, time) || i != s.size()) return false;
    }
    // Time of a date before 1899-12-30 counts away from zero.
    dt = date < 0 ? date - time : date + time;
    return true;
}

TDateTime StrToDate(std::string_view s) { return Parsed(s, TryStrToDate, "date"); }
TDateTime StrToTime(std::string_view s) { return Parsed(s, TryStrToTime, "time"); }
TDateTime StrToDateTime(std::string_view s) { return Parsed(s, TryStrToDateTime, "date and time"); }

}  // namespace rtl
