/*
 * Fills a TPrayerState for one Solar day. SetAzanTime computes the three calls with uSharee's
 * routines, picks the next one after the clock, and derives its reminder through ReminderTime.
 * SetSunTime stores sunrise, sunset and a day-or-night flag. Both set the Sharee globals first,
 * because the time routines read the year from Sharee_Year.
 */
#include "calendar/AzanTime.h"

#include <cmath>
#include <string_view>

#include "calendar/DateTexts.h"
#include "calendar/uSharee.h"
#include "platform/rtl/SysUtils.h"

namespace cal {

namespace {
void CheckLeadTime(int32_t LeadMinutes) {
    if (LeadMinutes < 0 || LeadMinutes > 1439)
        throw rtl::ERangeError(rtl::Format("Reminder lead time %d is outside 0 to 1439 minutes", LeadMinutes));
}
}  // namespace

std::string ReminderTime(const std::string& CallTime, int32_t LeadMinutes) {
    CheckLeadTime(LeadMinutes);
    std::string_view t(CallTime);
    int64_t hh = rtl::StrToInt(t.substr(0, 2));
    int64_t mm = rtl::StrToInt(t.size() > 3 ? t.substr(3, 2) : std::string_view());
    // Minutes of the day less the lead, wrapped into 0..1439 even when negative: "00:10" with lead
    // 30 gives -20, then 1420, printed 23:40; a call hour of 24 wraps the same way.
    int64_t minutes = ((hh * 60 + mm - LeadMinutes) % 1440 + 1440) % 1440;
    int64_t h = minutes / 60;
    return rtl::Format("%.2d:%.2d", h == 0 ? 24 : h, minutes % 60);
}

void SetAzanTime(TPrayerState& State, const SettingsReader& Settings, uint16_t D, uint16_t M, uint16_t Y) {
    Sharee_Year = Y;
    Sharee_Month = M;
    const std::string now = GetTime(true);
    struct Call {
        std::string Time;
        int32_t Type;
    };
    const Call calls[] = {{MorningPray(M, D, State.Longitude, State.Latitude), 1},
                          {NoonPray(M, D, State.Longitude, State.Latitude), 2},
                          {EveningPray(M, D, State.Longitude, State.Latitude), 3}};
    // Calls the Sun does not reach on the day (far north or south) are skipped.
    const Call* next = nullptr;
    const Call* first = nullptr;
    for (const Call& c : calls) {
        if (c.Time == NoTime) continue;
        if (!first) first = &c;
        // Fixed-width HH:MM:SS texts compare in clock order; the clock writes the hour after
        // midnight as 24, so then it sorts after every call.
        if (now < c.Time) {
            next = &c;
            break;
        }
    }
    // With no later call, the day's first reachable call is taken; with none reachable, both
    // pointers stay null.
    if (!next) next = first;
    const int32_t lead = Settings.AzanToDoTime();
    // Checked before any write to State, so State stays as it was on a bad lead; the Sharee
    // globals are already set by then.
    CheckLeadTime(lead);
    std::string toDo = next ? ReminderTime(next->Time, lead) : "--:--";
    State.AzanTime = next ? next->Time : calls[0].Time;
    State.AzanType = next ? next->Type : 1;
    State.AzanToDo = toDo;
}

void SetSunTime(TPrayerState& State, uint16_t D, uint16_t M, uint16_t Y) {
    Sharee_Year = Y;
    const std::string now = GetTime(true);
    std::string rise = SunRise(M, D, State.Longitude, State.Latitude).substr(0, 5);
    std::string set = SunSet(M, D, State.Longitude, State.Latitude).substr(0, 5);
    int32_t pic;
    if (rise.front() == '-' || set.front() == '-') {
        // No sunrise or sunset: the Sun stays up all day or down all day;
        // its zenith distance at noon tells which.
        double declination = sun(M, D, 12, State.Longitude).Declination;
        // Up all day when the noon zenith distance is below the sunrise angle 90.833.
        pic = std::fabs(State.Latitude - declination) < 90.833 ? 1 : 0;
    } else {
        // HH:MM:SS against HH:MM: at 05:30:xx with sunrise "05:30" it is already day, and at
        // 18:10:xx with sunset "18:10" already night.
        pic = now > rise && now < set ? 1 : 0;
    }
    State.SunRiseTime = rise;
    State.SunSetTime = set;
    State.SunPic = pic;
}

}  // namespace cal
