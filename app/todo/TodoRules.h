// The to-do list's rules, apart from its windows: which controls a kind
// of alarm enables, a new reminder's values, what saving writes, and the
// managed rows the user cannot change.
//
// After every change that saves or deletes a reminder the caller reopens
// the data module's to-do query, so the running day's alarms follow the
// table at once.
#pragma once

#include <QString>

namespace db {
class TDataSet;
}

namespace app {

// Which of the editor's controls the kind TType ("1" to "4", or none yet)
// enables; the alarm time is always editable.
struct TKindControls {
    bool AlarmDate = false;  // once
    bool WeekDay = false;    // weekly
    bool MonthDay = false;   // monthly
    bool operator==(const TKindControls&) const = default;
};
TKindControls KindControls(const QString& TType);

// A row shipped with the data (ManageIns 1).
bool IsManagedReminder(const db::TDataSet& ToDo);

// Inserts a row: TDate and WDate Today, TTime Now (HH:MM), WTime "00:00",
// active, the user's; the kind stays empty.
void InsertReminder(db::TDataSet& ToDo, const QString& Today, const QString& Now);

// Saving: the row into edit state when it is not being edited already,
// DayName and TypeName the captions shown, DoPlay 1 or 0, then posted.
void PostReminder(db::TDataSet& ToDo, const QString& DayName, const QString& TypeName, bool DoPlay);

}  // namespace app
