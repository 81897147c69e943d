// The day's values that the windows and the alarms read: today's date in
// the three calendars, the user's city with its coordinates, the next call
// to prayer with its reminder time, and sunrise and sunset. The data module
// holds them (it derives from this struct, so the documented names stay its
// public fields); the alarms and the gadget read them through it.
#pragma once

#include <cstdint>

#include <QString>

namespace app {

struct TTodayState {
    uint16_t TodayYear = 0, TodayMonth = 0, TodayDay = 0;        // Solar Hijri
    uint16_t TodayYearGH = 0, TodayMonthGH = 0, TodayDayGH = 0;  // Lunar Hijri
    uint16_t TodayYearM = 0, TodayMonthM = 0, TodayDayM = 0;     // Gregorian
    double Latitude = 0, Longitude = 0;  // the city's degrees, from the settings row
    QString CityName;                    // "نامشخص" when the settings row names no known city
    QString AzanToDo;                    // HH:MM of the reminder before the next call
    QString AzanTime;                    // HH:MM:SS of the next call
    QString SunRiseTime, SunSetTime;     // HH:MM
    int32_t AzanType = 0;                // 1 dawn, 2 noon, 3 evening
    int32_t SunPic = 0;                  // 1 while the sun is up
};

}  // namespace app
