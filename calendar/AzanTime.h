// The state the desktop gadget's timers watch: the next call to prayer with
// its kind and reminder time, the day's sunrise and sunset, and whether it
// is day or night now. The program's data module holds a TPrayerState and
// forwards to these routines.
#pragma once

#include <cstdint>
#include <string>

#include "calendar/CalendarServices.h"

namespace cal {

struct TPrayerState {
    double Latitude = 0;   // the user's place, degrees north
    double Longitude = 0;  // degrees east
    std::string AzanTime;  // HH:MM:SS of the next call to prayer
    int32_t AzanType = 0;  // 1 dawn, 2 noon, 3 evening
    std::string AzanToDo;  // HH:MM of the reminder before that call
    std::string SunRiseTime, SunSetTime;  // HH:MM
    int32_t SunPic = 0;    // 1 while it is day, else 0
};

// The next call after the present clock time on Solar day Y/M/D; past the
// evening call, that day's dawn stands for the next one. Sets Sharee_Year
// and Sharee_Month. The reminder comes AzanToDoTime minutes earlier, which
// must lie in 0..1439 (else rtl::ERangeError, and State is left as it was).
void SetAzanTime(TPrayerState& State, const SettingsReader& Settings, uint16_t D, uint16_t M, uint16_t Y);

// Sunrise, sunset and day or night for Solar day Y/M/D and the present
// clock time. Sets Sharee_Year.
void SetSunTime(TPrayerState& State, uint16_t D, uint16_t M, uint16_t Y);

// The reminder text HH:MM, LeadMinutes before the time text CallTime
// (HH:MM or HH:MM:SS), the hour after midnight written 24 as on the clock.
std::string ReminderTime(const std::string& CallTime, int32_t LeadMinutes);

}  // namespace cal
