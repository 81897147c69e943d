// The texts of the gadget's date labels.
#pragma once

#include <cstdint>

#include <QString>

namespace app {

// "فروردین" .. "اسفند" for the Solar months 1 .. 12; empty otherwise.
QString SolarMonthName(int32_t Month);
// "یکشنبه" .. "شنبه" for the platform's days 1 (Sunday) .. 7 (Saturday).
QString WeekDayName(int32_t PlatformDayOfWeek);
// Year "/" month "/" day, month and day with two digits.
QString DateLabel(uint16_t Year, uint16_t Month, uint16_t Day);

}  // namespace app
