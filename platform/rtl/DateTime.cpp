/*
 * Converts between Gregorian dates and TDateTime, whose whole part counts days and whose fraction
 * is the time of day. Dates pass through a day number on which 0001-01-01 is day 1: encoding
 * computes it and subtracts DateDelta, and decoding adds DateDelta back and unpacks it. Times are
 * milliseconds divided by MSecsPerDay.
 */
#include "platform/rtl/DateTime.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {
constexpr uint16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Rounds toward minus infinity where C++ division rounds toward zero: FloorDiv(-1, 4) is -1, not
// 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

bool IsLeapYear(uint16_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

uint16_t DaysInAMonth(uint16_t year, uint16_t month) {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
    return static_cast<uint16_t>(kMonthDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0));
}

// Trace for year 2000, month 3, day 1: 1999 * 365 + 499 - 19 + 4 gives 730119 days before the
// year. Adding 59 for January and February, 1 leap day and the day itself gives 730180.
int32_t GregorianToDayNumber(int32_t year, int32_t month, int32_t day) {
    // Days before the year, then before the month, then the day.
    int64_t y = static_cast<int64_t>(year) - 1;
    int64_t days = y * 365 + FloorDiv(y, 4) - FloorDiv(y, 100) + FloorDiv(y, 400);
    static constexpr int32_t kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    days += kBefore[(month - 1) % 12];
    if (month > 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) days += 1;
    return static_cast<int32_t>(days + day);
}

void DayNumberToGregorian(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
    // Civil-from-days on an epoch of 0000-03-01, valid for every day number.
    int64_t z = static_cast<int64_t>(dayNumber) + 306 - 1;  // days since 0000-03-01
    int64_t era = FloorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t d = doy - (153 * mp + 2) / 5 + 1;
    int64_t m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    year = static_cast<int32_t>(y);
    month = static_cast<int32_t>(m);
    day = static_cast<int32_t>(d);
}

bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& date) {
    uint16_t dim = DaysInAMonth(year, month);
    if (dim == 0 || day < 1 || day > dim) return false;
    date = static_cast<double>(GregorianToDayNumber(year, month, day) - DateDelta);
    return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& time) {
    if (hour >= 24 || min >= 60 || sec >= 60 || msec >= 1000) return false;
    time = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day) {
    double whole = std::trunc(date);
    // 3652059 is GregorianToDayNumber(9999, 12, 31); a day number outside 1..3652059, an infinity
    // or a NaN decodes as 0, 0, 0.
    if (!std::isfinite(whole) || whole + DateDelta <= 0 || whole + DateDelta > 3652059) {
        year = month = day = 0;
        return;
    }
    int32_t y, m, d;
    DayNumberToGregorian(static_cast<int32_t>(whole) + DateDelta, y, m, d);
    year = static_cast<uint16_t>(y);
    month = static_cast<uint16_t>(m);
    day = static_cast<uint16_t>(d);
}

void DecodeTime(TDateTime time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    // fabs makes a negative value's fraction count forward, so -1.25 decodes to the same time as
    // 1.25.
    double frac = std::fabs(time - std::trunc(time));
    int64_t ms = static_cast<int64_t>(std::llround(frac * MSecsPerDay));
    // A fraction just under 1 can round to a whole day, so it is held at 23:59:59.999 to keep the
    // hour below 24.
    if (ms >= 86400000) ms = 86399999;
    hour = static_cast<uint16_t>(ms / 3600000);
    min = static_cast<uint16_t>(ms / 60000 % 60);
    sec = static_cast<uint16_t>(ms / 1000 % 60);
    msec = static_cast<uint16_t>(ms % 1000);
}

int DayOfWeek(TDateTime date) {
    int64_t d = static_cast<int64_t>(std::trunc(date)) + DateDelta;  // day 1 = Monday 0001-01-01
    // Computes d mod 7, kept in 0..6 by FloorDiv even for negative d, plus one: day 1 (a Monday)
    // gives 2 and day 7 gives 1, so 1 is Sunday and 7 is Saturday.
    return static_cast<int>(FloorDiv(d, 7) * -7 + d) % 7 + 1;
}

}  // namespace rtl
