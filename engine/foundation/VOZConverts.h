// Conversions between the engine's date and time encoding and TDateTime,
// the LIKE pattern matcher and the readers of ISO date and time texts.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/VOZTypes.h"
#include "platform/rtl/DateTime.h"

namespace voz {

// An engine date is the proleptic Gregorian day ordinal (0001-01-01 is
// day 1, 1899-12-30 day 693594); an engine time counts milliseconds since
// midnight.
inline constexpr int32_t VOZDateDelta = 693594;
inline constexpr int32_t VOZMSecsPerDay = 86400000;

rtl::TDateTime VOZDateToDate(int32_t D);
// Raises rtl::EIntOverflow when the day number leaves the 32-bit range.
int32_t DateToVOZDate(rtl::TDateTime T);
rtl::TDateTime VOZTimeToTime(int32_t M);
// The time of day in milliseconds, rounded to the nearest (halves to even),
// 0 to 86399999: a time that rounds to the next midnight is 0. Before
// 1899-12-30 a TDateTime is negative and its fraction counts the time away
// from zero; the engine time is still the (positive) time of day.
int32_t TimeToVOZTime(rtl::TDateTime T);
// Combined as the platform combines a date and a time (the time counting
// away from zero before 1899-12-30).
rtl::TDateTime VOZDateTimeToDateTime(const TVOZDateTime& X);
// A moment that rounds to the next midnight becomes that day at time 0.
TVOZDateTime DateTimeToVOZDateTime(rtl::TDateTime T);

// SQL LIKE: "%" matches any run of characters (also none), "_" exactly one;
// with IsPatternEscaped the character after EscapeChar is taken literally
// (an escape character ending the pattern matches nothing). Characters
// match when they are the same character, or case variants of it with
// bIgnoreCase. 8-bit texts are Windows-1256. The matcher backtracks only to
// the last "%", so its cost is bounded by text length x pattern length
// however many "%" a pattern holds.
bool IsStrMatchPattern(std::string_view Str, std::string_view Pattern, bool IsPatternEscaped, char EscapeChar,
                       bool bIgnoreCase);
bool IsWideStrMatchPattern(std::u16string_view Str, std::u16string_view Pattern, bool IsPatternEscaped,
                           char16_t EscapeChar, bool bIgnoreCase);

// Reads the digits from Pos (1-based) on; the first other character, or the
// end of the text, ends the part and is passed over (Pos then stands past
// it). True when exactly DigitsCount digits were read and their number fits
// 16 bits; Value is that number.
bool ExtractNumericPart(std::string_view DateTimeStr, int32_t DigitsCount, uint16_t& Value, int32_t& Pos);
bool ExtractNumericPart(std::u16string_view DateTimeStr, int32_t DigitsCount, uint16_t& Value, int32_t& Pos);

// YYYY-MM-DD, HH:MM:SS and YYYY-MM-DD HH:MM:SS, any one character between
// the parts and at most one after the last. False for a text of another
// shape; impossible numbers (month 13) raise rtl::EConvertError.
bool ISODateStrToDate(std::string_view DateStr, rtl::TDateTime& Date);
bool ISODateStrToDate(std::u16string_view DateStr, rtl::TDateTime& Date);
bool ISOTimeStrToTime(std::string_view TimeStr, rtl::TDateTime& Time);
bool ISOTimeStrToTime(std::u16string_view TimeStr, rtl::TDateTime& Time);
bool ISOTimeStampStrToDateTime(std::string_view TimeStampStr, rtl::TDateTime& DateTime);
bool ISOTimeStampStrToDateTime(std::u16string_view TimeStampStr, rtl::TDateTime& DateTime);

}  // namespace voz
