// Conversions between the engine's date and time encoding and TDateTime.
#pragma once

#include <cstdint>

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
// The time part in milliseconds, rounded to the nearest (halves to even).
int32_t TimeToVOZTime(rtl::TDateTime T);
rtl::TDateTime VOZDateTimeToDateTime(const TVOZDateTime& X);
TVOZDateTime DateTimeToVOZDateTime(rtl::TDateTime T);

}  // namespace voz
