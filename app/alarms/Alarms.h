// The alarms: what the program does on time while it runs.
//
// Timer1 ticks at the start of every clock minute (a minute timer that
// re-arms itself to the next minute boundary from the clock at each tick,
// so it neither drifts nor skips or doubles a minute) and raises the
// reminder before the next call to prayer, arms the call, switches the
// gadget between its day and night pictures and raises the day's to-do
// alarms. When the date has changed since the day's values were computed,
// they are computed again first, so the new day's alarms fire.
//
// Started within a call's minute before the call's second, the program
// starts Timer2 at once, so the call still sounds at its second.
//
// Timer2 ticks every second during the minute of a call and sounds it as
// soon as the clock has reached the call's second; a tick that comes later
// (the call at second 00, a late tick) still sounds it, once. A call whose
// audio cannot be opened still shows its window and sets the next call;
// the audio's error is shown afterwards. A to-do alarm's sound that cannot
// be opened is treated the same way: its window and the later alarms of
// that minute still show.
//
// Main thread only; the clock is rtl::CurrentClock().
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "app/alarms/AlarmServices.h"
#include "platform/ui/base/Timers.h"

namespace app {

class TfPray;
class TfTodoView;

class TAlarms {
public:
    // Pray gives the call-to-prayer window (kept by its creator, and made
    // after the gadget that owns the alarms: it is asked for at each tick).
    // Until it is made (nullptr) a reminder is not shown and a call waits.
    TAlarms(TAlarmServices& Services, std::function<TfPray*()> Pray);
    ~TAlarms();
    TAlarms(const TAlarms&) = delete;
    TAlarms& operator=(const TAlarms&) = delete;

    // Starts the minute timer; Timer2 stays off until a call's minute, or
    // starts at once within it when the call's second is still ahead.
    void Start();

    // The two timers' events.
    void Timer1Timer();
    void Timer2Timer();

    ui::TMinuteTimer& Timer1() { return FTimer1; }
    ui::TTimer& Timer2() { return FTimer2; }

    // Called after each minute tick with SunPic (the gadget shows its sun
    // or moon picture).
    std::function<void(int32_t SunPic)> OnSunPic;

    // Called after a minute tick found a new day (its values computed again).
    std::function<void()> OnNewDay;

    // The to-do alarm windows made so far (kept until the program ends).
    const std::vector<std::unique_ptr<TfTodoView>>& ToDoWindows() const { return FToDoWindows; }

    // The names of the calls: "اذان صبح" .. and the words "صبح" ..
    static QString CallName(int32_t AzanType);
    static QString CallWord(int32_t AzanType);

private:
    void RaiseReminder(const TAlarmSettings& Settings);
    void RaiseToDo(const TToDoAlarm& Alarm);

    TAlarmServices& LServices;
    std::function<TfPray*()> FPray;
    ui::TMinuteTimer FTimer1;
    ui::TTimer FTimer2;
    std::vector<std::unique_ptr<TfTodoView>> FToDoWindows;
};

}  // namespace app
