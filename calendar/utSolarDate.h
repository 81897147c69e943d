// Date arithmetic of the Solar Hijri and Gregorian calendars shown side by
// side: validity, leap years, month lengths, day of the year, conversion in
// both directions, and TDateTime encoding and decoding in either calendar.
//
// Solar Hijri leap years follow the official calendar as the widely used
// break-year algorithm computes it (33-year cycles between break years).
// Both conversions go through one day number, so they are exact inverses.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/rtl/DateTime.h"

namespace cal {

enum TCalendar : uint8_t { csPersian = 0, csGregorian = 1 };

// The month that gains the leap day.
inline constexpr uint16_t LeapMonth[2] = {12, 2};

// Month lengths of a common year, indexed by month 1..12 (entry 0 unused).
inline constexpr uint16_t DaysOfMonth[2][13] = {
    {0, 31, 31, 31, 31, 31, 31, 30, 30, 30, 30, 30, 29},
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Days before month m (1..13) of a common year; entry 13 is the year length
// (entry 0 unused).
inline constexpr uint16_t DaysToMonth[2][14] = {
    {0, 0, 31, 62, 93, 124, 155, 186, 216, 246, 276, 306, 336, 365},
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365}};

// The Solar month names, Farvardin to Esfand (index 0 = month 1).
inline constexpr std::u16string_view PersianMonthNames[12] = {
    u"\u0641\u0631\u0648\u0631\u062F\u06CC\u0646",
    u"\u0627\u0631\u062F\u06CC\u0628\u0647\u0634\u062A",
    u"\u062E\u0631\u062F\u0627\u062F",
    u"\u062A\u06CC\u0631",
    u"\u0645\u0631\u062F\u0627\u062F",
    u"\u0634\u0647\u0631\u06CC\u0648\u0631",
    u"\u0645\u0647\u0631",
    u"\u0622\u0628\u0627\u0646",
    u"\u0622\u0630\u0631",
    u"\u062F\u06CC",
    u"\u0628\u0647\u0645\u0646",
    u"\u0627\u0633\u0641\u0646\u062F"};

// True when 1 <= Year <= 9999, 1 <= Month <= 12 and 1 <= Day <= the month's length.
bool IsValidDate(TCalendar Calendar, uint16_t Year, uint16_t Month, uint16_t Day);
bool IsLeapYear(TCalendar Calendar, uint16_t Year);
// The month's length; 0 for a year outside 1..9999 or a month outside 1..12.
uint16_t DaysInMonth(TCalendar Calendar, uint16_t Year, uint16_t Month);
// Day of the year (1 for the first day); 0 for an invalid date.
uint16_t DaysToDate(TCalendar Calendar, uint16_t Year, uint16_t Month, uint16_t Day);
// Month and day of day number Days of Year (both 0 when no month holds it);
// true when the outcome is a valid date.
bool DateOfDay(TCalendar Calendar, uint16_t Days, uint16_t Year, uint16_t& Month, uint16_t& Day);

// Convert in place; false, with nothing changed, when the date is not valid
// in its calendar or its counterpart falls outside the years 1..9999.
bool GregorianToPersian(uint16_t& Year, uint16_t& Month, uint16_t& Day);
bool PersianToGregorian(uint16_t& Year, uint16_t& Month, uint16_t& Day);

// Midnight of the date; raises rtl::EConvertError("Invalid argument to date
// encode") for a date that is not valid in the chosen calendar.
rtl::TDateTime EncodeDate(TCalendar Calendar, uint16_t Year, uint16_t Month, uint16_t Day);
// The date of a date-time in the chosen calendar; 0/0/0 when it has none
// there (before 0001-01-01, or a Gregorian date before the Solar era).
void DecodeDate(TCalendar Calendar, rtl::TDateTime Date, uint16_t& Year, uint16_t& Month, uint16_t& Day);
// Midnight of the first day of DateTime's month in the chosen calendar.
rtl::TDateTime StartOfMonth(TCalendar Calendar, rtl::TDateTime DateTime);

// Day numbers as rtl counts them (0001-01-01 Gregorian is day 1); the
// conversions and day stepping meet here. PersianToDayNumber takes any day
// count of a valid year and month, so Day may run past the month's end or
// below 1; the year must lie in 1..9999 (else 0 is returned, as it is for
// a day so far off that its number leaves 32 bits).
int32_t PersianToDayNumber(uint16_t Year, uint16_t Month, int32_t Day);
// False when the day falls outside the Solar years 1..9999.
bool DayNumberToPersian(int32_t DayNumber, uint16_t& Year, uint16_t& Month, uint16_t& Day);

}  // namespace cal
