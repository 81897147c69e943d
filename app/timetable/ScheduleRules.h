// The timetable's rules, apart from its windows: where an entry's bar is
// drawn on its day row, which entries may be saved, and the reminder made
// from an entry.
//
// Entries of one weekday may not overlap at all: an entry is refused when
// its span shares any minute with another entry of that day (one inside
// the other and identical times included), on new entries and on edits
// (the entry itself not counted). An entry ends on the day it begins: an
// end not after the begin (which would cross midnight) is refused with its
// own message.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/timetable/ScheduleTexts.h"

namespace db {
class TDataSet;
}

namespace app {

// Minutes after midnight of an HH:MM text (hours 0 to 24); none for another text.
std::optional<int> TimeMinutes(const QString& Time);

// The x of a time on a day row: minutes div 3.
int GetLeft(const QString& Time);
struct TBar {
    int Left = 0, Width = 0;
};
// The bar of an entry on its 480 pixels wide day row: from the end time on
// its left to the begin time on its right.
TBar BarOf(const QString& BTime, const QString& ETime, int32_t TotalTime);

// The current row of tbSchedule as the windows take it (a NULL weekday
// reads -1, which has no day row; other NULLs read 0 or empty).
struct TScheduleEntry {
    int32_t SID = 0, SDay = -1, TotalTime = 0;
    QString STitle, DayName, BTime, ETime, Teacher, SColor;
};
TScheduleEntry CurrentEntry(const db::TDataSet& Schedule);

struct TScheduleSpan {
    int32_t SID = 0;
    int32_t SDay = 0;
    QString BTime, ETime;
};
// The entries of tbSchedule, first to end, read without moving the data
// set (a pending insert or edit stays pending and is not among them).
std::vector<TScheduleSpan> ScheduleSpans(db::TDataSet& Schedule);

// Why the entry (SID: 0 for a new one) from B to E on Day may not be
// saved among Others; none when it may.
std::optional<QString> ScheduleRefusal(int32_t SID, int32_t Day, const QString& B, const QString& E,
                                       const std::vector<TScheduleSpan>& Others);

// Inserts into ToDo the reminder of the current entry of Schedule: weekly
// on the entry's weekday at its begin time, active and the user's, so that
// it really alarms on that day.
void InsertReminderFromEntry(db::TDataSet& ToDo, const db::TDataSet& Schedule);

}  // namespace app
