// TDateTime: a floating count of days from 1899-12-30 (the fraction is the
// time of day), with Gregorian encoding and decoding.
#pragma once

#include <cstdint>

namespace rtl {

using TDateTime = double;

// Days from 0001-01-01 (day 1) to 1899-12-30.
inline constexpr int32_t DateDelta = 693594;
inline constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(uint16_t year);
uint16_t DaysInAMonth(uint16_t year, uint16_t month);  // 0 for a bad year or month

// Raise EConvertError("Invalid argument to date encode" / "... time encode").
TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& date);
bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& time);

// Decodes the whole-day part (truncated toward zero); a date before
// 0001-01-01 decodes as 0/0/0.
void DecodeDate(TDateTime date, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime time, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);

// Day number counted from 0001-01-01 = 1 (proleptic Gregorian); for any
// year 1..9999.
int32_t GregorianToDayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToGregorian(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime date);

}  // namespace rtl
