// What the alarms read and ask of the rest of the program: the day's
// values, the settings row's alarm switches, today's to-do rows, and the
// two recomputations (the next call after a call; everything on a new day).
// The gadget hands the data module's implementation to its alarms; tests
// hand a scripted one.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "app/start/TodayState.h"

namespace app {

// tbProperty's alarm columns.
struct TAlarmSettings {
    bool Azan = false;       // sound the calls to prayer
    bool AzanToDo = false;   // remind before the call
    bool AzanPlay = false;   // play audio at the call
    int32_t AzanToDoTime = 0;  // minutes of the reminder before the call
    QString AzanFile;        // the call's audio file
};

// One row of today's to-do query.
struct TToDoAlarm {
    QString WTime;   // HH:MM of the alarm
    QString TDate, TTime, TTitle;
    bool DoPlay = false;
    QString PlayFile;
};

class TAlarmServices {
public:
    virtual ~TAlarmServices() = default;
    virtual TTodayState& Today() = 0;
    virtual TAlarmSettings AlarmSettings() = 0;
    // The rows of today's to-do query, in its order.
    virtual std::vector<TToDoAlarm> ToDoAlarms() = 0;
    // The next call after the present clock time (SetAzanTime of today).
    virtual void NextCall() = 0;
    // Computes the day's values again when the clock's date has changed;
    // true when it did.
    virtual bool CheckNewDay() = 0;
};

}  // namespace app
