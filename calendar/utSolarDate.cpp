#include "calendar/utSolarDate.h"

#include <cstdint>
#include <iterator>

#include "platform/rtl/SysUtils.h"

namespace cal {

namespace {

// Solar years at which the pattern of 33-year cycles breaks. Between two of
// them leap years recur every four years within each 33-year cycle, with one
// five-year gap per cycle. Past the last break the last pattern simply goes
// on, which keeps the calendar defined (and consistent) up to year 9999.
constexpr int32_t kBreaks[] = {-61,  9,    38,   199,  426,  686,  756,  818,  1111, 1181,
                               1210, 1635, 2060, 2097, 2192, 2262, 2324, 2394, 2456, 3178};
constexpr int32_t kOpenEnded = 33 * 100000;  // length of the segment past the last break

// Division and remainder truncating toward zero, as the algorithm is stated.
constexpr int32_t Div(int32_t a, int32_t b) { return a / b; }
constexpr int32_t Mod(int32_t a, int32_t b) { return a % b; }

struct SolarYear {
    bool Leap;
    int32_t GregorianYear;  // the Gregorian year in which the Solar year starts
    int32_t March;          // the March day of that year on which it starts
};

SolarYear SolarYearInfo(int32_t jy) {
    int32_t leapJ = -14;
    int32_t jp = kBreaks[0];
    int32_t jump = kOpenEnded;
    for (size_t i = 1; i < std::size(kBreaks); ++i) {
        int32_t jm = kBreaks[i];
        jump = jm - jp;
        if (jy < jm) break;
        leapJ += Div(jump, 33) * 8 + Div(Mod(jump, 33), 4);
        jp = jm;
        jump = kOpenEnded;
    }
    int32_t n = jy - jp;
    // Leap years from the epoch to the start of this year, Solar and Gregorian.
    leapJ += Div(n, 33) * 8 + Div(Mod(n, 33) + 3, 4);
    if (Mod(jump, 33) == 4 && jump - n == 4) leapJ += 1;
    int32_t gy = jy + 621;
    int32_t leapG = Div(gy, 4) - Div((Div(gy, 100) + 1) * 3, 4) - 150;
    int32_t march = 20 + leapJ - leapG;
    // Years since the last leap year.
    if (jump - n < 6) n = n - jump + Div(jump + 4, 33) * 33;
    int32_t leap = Mod(Mod(n + 1, 33) - 1, 4);
    return {leap == 0, gy, march};
}

// Day number of 1 Farvardin of a Solar year.
int32_t SolarYearStart(int32_t jy) {
    SolarYear y = SolarYearInfo(jy);
    return rtl::GregorianToDayNumber(y.GregorianYear, 3, y.March);
}

bool GregorianLeap(uint16_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

bool IsLeapYear(TCalendar Calendar, uint16_t Year) {
    if (Calendar == csPersian) return SolarYearInfo(Year).Leap;
    return GregorianLeap(Year);
}

uint16_t DaysInMonth(TCalendar Calendar, uint16_t Year, uint16_t Month) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return 0;
    uint16_t days = DaysOfMonth[Calendar][Month];
    if (Month == LeapMonth[Calendar] && IsLeapYear(Calendar, Year)) ++days;
    return days;
}

bool IsValidDate(TCalendar Calendar, uint16_t Year, uint16_t Month, uint16_t Day) {
    return Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12 && Day >= 1 &&
           Day <= DaysInMonth(Calendar, Year, Month);
}

uint16_t DaysToDate(TCalendar Calendar, uint16_t Year, uint16_t Month, uint16_t Day) {
    if (!IsValidDate(Calendar, Year, Month, Day)) return 0;
    uint16_t days = static_cast<uint16_t>(DaysToMonth[Calendar][Month] + Day);
    if (Month > LeapMonth[Calendar] && IsLeapYear(Calendar, Year)) ++days;
    return days;
}

bool DateOfDay(TCalendar Calendar, uint16_t Days, uint16_t Year, uint16_t& Month, uint16_t& Day) {
    Month = 0;
    Day = 0;
    bool leap = IsLeapYear(Calendar, Year);
    int leapDay = 0;
    for (uint16_t m = 2; m <= 13; ++m) {
        if (m > LeapMonth[Calendar] && leap) leapDay = 1;
        if (Days <= DaysToMonth[Calendar][m] + leapDay) {
            Month = static_cast<uint16_t>(m - 1);
            if (Month <= LeapMonth[Calendar]) leapDay = 0;
            Day = static_cast<uint16_t>(Days - (DaysToMonth[Calendar][Month] + leapDay));
            break;
        }
    }
    return IsValidDate(Calendar, Year, Month, Day);
}

int32_t PersianToDayNumber(uint16_t Year, uint16_t Month, int32_t Day) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return 0;
    // No month before the leap month's end depends on the leap day.
    int64_t dn = static_cast<int64_t>(SolarYearStart(Year)) + DaysToMonth[csPersian][Month] + Day - 1;
    return dn >= INT32_MIN && dn <= INT32_MAX ? static_cast<int32_t>(dn) : 0;
}

bool DayNumberToPersian(int32_t DayNumber, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    int32_t gy, gm, gd;
    rtl::DayNumberToGregorian(DayNumber, gy, gm, gd);
    int32_t jy = gy - 621;
    if (jy < 1 || jy > 10000) return false;
    int32_t start = SolarYearStart(jy);
    if (DayNumber < start) {
        --jy;
        start = SolarYearStart(jy);
    }
    if (jy < 1 || jy > 9999) return false;
    uint16_t m = 0, d = 0;
    if (!DateOfDay(csPersian, static_cast<uint16_t>(DayNumber - start + 1), static_cast<uint16_t>(jy), m, d))
        return false;
    Year = static_cast<uint16_t>(jy);
    Month = m;
    Day = d;
    return true;
}

bool GregorianToPersian(uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    if (!IsValidDate(csGregorian, Year, Month, Day)) return false;
    return DayNumberToPersian(rtl::GregorianToDayNumber(Year, Month, Day), Year, Month, Day);
}

bool PersianToGregorian(uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    if (!IsValidDate(csPersian, Year, Month, Day)) return false;
    int32_t gy, gm, gd;
    rtl::DayNumberToGregorian(PersianToDayNumber(Year, Month, Day), gy, gm, gd);
    if (gy > 9999) return false;
    Year = static_cast<uint16_t>(gy);
    Month = static_cast<uint16_t>(gm);
    Day = static_cast<uint16_t>(gd);
    return true;
}

rtl::TDateTime EncodeDate(TCalendar Calendar, uint16_t Year, uint16_t Month, uint16_t Day) {
    // A Solar date the conversion rejects gets day 0, which the Gregorian
    // encoding refuses with its own error.
    if (Calendar == csPersian && !PersianToGregorian(Year, Month, Day)) Day = 0;
    return rtl::EncodeDate(Year, Month, Day);
}

void DecodeDate(TCalendar Calendar, rtl::TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    rtl::DecodeDate(Date, Year, Month, Day);
    if (Calendar == csPersian && !GregorianToPersian(Year, Month, Day)) Year = Month = Day = 0;
}

rtl::TDateTime StartOfMonth(TCalendar Calendar, rtl::TDateTime DateTime) {
    uint16_t y, m, d;
    DecodeDate(Calendar, DateTime, y, m, d);
    return EncodeDate(Calendar, y, m, 1);
}

}  // namespace cal
