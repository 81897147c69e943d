// The one set of number and date text conventions the engine converts with.
// It is fixed, whatever the process locale: "." as decimal separator, no
// thousands separator, dates as yyyy-mm-dd and times as hh:nn:ss (24-hour).
// Nothing here reads or changes a process-wide setting, so conversions in
// several threads never disturb each other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace rtl {

struct TFormatSettings {
    char DecimalSeparator;
    char DateSeparator;
    char TimeSeparator;
    int CurrencyDecimals;
};

inline constexpr TFormatSettings FixedFormatSettings{'.', '-', ':', 4};

// General form with at most 15 significant digits, trailing zeros dropped:
// fixed notation when the value has at most 15 integer digits and is at
// least 0.00001 in magnitude, else d.dddE[-]x ("1E20", "1.5E-7"); "NAN",
// "INF", "-INF" for the special values.
std::string FloatToStr(long double v);
// Blanks around, a sign, digits with at most one ".", an optional exponent
// (E or e, a sign, digits). Nothing else: no thousands separators, no hex,
// no "INF". Raises EConvertError "'<text>' is not a valid floating point
// value".
bool TryStrToFloat(std::string_view s, long double& v);
long double StrToFloat(std::string_view s);

// Currency values are doubles holding a whole number of ten-thousandths.
// CurrToStr rounds to four decimals (halves to even) and writes at most
// four decimals, no trailing zeros, no exponent. StrToCurr parses like
// StrToFloat and rounds the same way. Both raise EConvertError outside the
// currency range (+-922337203685477.5807, as a double: +-922337203685477.625);
// every value they let through reads back.
double RoundToCurrency(long double v);
std::string CurrToStr(double c);
bool TryStrToCurr(std::string_view s, double& c);
double StrToCurr(std::string_view s);

// yyyy-mm-dd, hh:nn:ss, and both joined by a blank (the time left out at
// midnight). Raise EConvertError for a date outside 0001-01-01 ..
// 9999-12-31.
std::string DateToStr(TDateTime d);
std::string TimeToStr(TDateTime t);
std::string DateTimeToStr(TDateTime dt);

// Dates: year, month and day of one or more digits separated by "-" or
// "/"; times: hours and minutes, optional seconds and milliseconds ("."),
// separated by ":"; date and time apart by blanks or a "T". Blanks around
// are allowed. Raise EConvertError "'<text>' is not a valid date" / "time" /
// "date and time".
bool TryStrToDate(std::string_view s, TDateTime& d);
bool TryStrToTime(std::string_view s, TDateTime& t);
bool TryStrToDateTime(std::string_view s, TDateTime& dt);
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s);

}  // namespace rtl
