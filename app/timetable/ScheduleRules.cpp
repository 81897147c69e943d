/*
 * Keeps the timetable's rules over tbSchedule rows. CurrentEntry reads the current row through two
 * helpers that tolerate NULL fields. ScheduleSpans collects the day and times of every row, and
 * ScheduleRefusal checks a candidate span against them, parsing times with TimeMinutes. GetLeft
 * and BarOf turn HH:MM texts into pixel places on a 480 pixel day row, at three minutes a pixel.
 * InsertReminderFromEntry fills a newly inserted to-do row from the current schedule row and
 * leaves it unposted for the caller's editor.
 */
#include "app/timetable/ScheduleRules.h"

#include <QRegularExpression>

#include "app/todo/TodoTexts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace app {

namespace {

// A NULL field reads as an empty QString, so callers test isEmpty instead of the field.
QString Text(const db::TDataSet& T, const char* Name) {
    const db::TField& f = T.FieldByName(Name);
    return f.IsNull() ? QString() : QString::fromStdU16String(f.AsWideString());
}

// Null is what a NULL field yields; CurrentEntry passes -1 for SDay so a missing weekday matches
// no day row.
int32_t Integer(const db::TDataSet& T, const char* Name, int32_t Null) {
    const db::TField& f = T.FieldByName(Name);
    return f.IsNull() ? Null : f.AsInteger();
}

}  // namespace

// Surrounding blanks are allowed, but each side needs exactly two digits, so "9:30" is refused.
// "08:30" gives 8*60+30 = 510, "24:00" gives 1440, and "24:05" and "12:60" give none.
std::optional<int> TimeMinutes(const QString& Time) {
    static const QRegularExpression form(QStringLiteral("^(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(Time.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt(), mi = m.captured(2).toInt();
    if (h > 24 || mi > 59 || (h == 24 && mi != 0)) return std::nullopt;
    return h * 60 + mi;
}

// The form is not checked: minutes are read at positions 3-4 and hours at 0-1. For example,
// "08:30" gives (30 + 480) / 3 = 170.
int GetLeft(const QString& Time) {
    return (Time.mid(3, 2).toInt() + 60 * Time.mid(0, 2).toInt()) / 3;
}

TBar BarOf(const QString& BTime, const QString& ETime, int32_t TotalTime) {
    (void)BTime;
    // Example: an entry from 08:00 to 10:00 with TotalTime 120 gives GetLeft("10:00") = 200, so
    // Left = 280 and Width = 40. The bar ends at 320, which is 480 minus the begin's x of 160, as
    // long as TotalTime matches the span.
    return {480 - GetLeft(ETime), TotalTime / 3};
}

TScheduleEntry CurrentEntry(const db::TDataSet& Schedule) {
    TScheduleEntry e;
    e.SID = Integer(Schedule, "SID", 0);
    e.SDay = Integer(Schedule, "SDay", -1);
    e.TotalTime = Integer(Schedule, "TotalTime", 0);
    e.STitle = Text(Schedule, "STitle");
    e.DayName = Text(Schedule, "DayName");
    e.BTime = Text(Schedule, "BTime");
    e.ETime = Text(Schedule, "ETime");
    e.Teacher = Text(Schedule, "Teacher");
    e.SColor = Text(Schedule, "SColor");
    return e;
}

std::vector<TScheduleSpan> ScheduleSpans(db::TDataSet& Schedule) {
    std::vector<TScheduleSpan> spans;
    Schedule.ForEachRecord([&](const db::TBookmark&) {
        const TScheduleEntry e = CurrentEntry(Schedule);
        // Each span keeps its SID, so ScheduleRefusal can skip the entry being edited.
        spans.push_back({e.SID, e.SDay, e.BTime, e.ETime});
        return true;
    });
    return spans;
}

std::optional<QString> ScheduleRefusal(int32_t SID, int32_t Day, const QString& B, const QString& E,
                                       const std::vector<TScheduleSpan>& Others) {
    const std::optional<int> b = TimeMinutes(B), e = TimeMinutes(E);
    // The checks run in this order: a bad form, then an end not after the begin (equal times
    // included), then an overlap.
    if (!b || !e) return schedule::BadTime;
    if (*e <= *b) return schedule::CrossesMidnight;
    for (const TScheduleSpan& o : Others) {
        // Spans of other weekdays are skipped; with SID 0 (a new entry) no span is skipped by key.
        if (o.SDay != Day || (SID != 0 && o.SID == SID)) continue;
        const std::optional<int> ob = TimeMinutes(o.BTime), oe = TimeMinutes(o.ETime);
        // A stored entry whose times cannot be parsed never blocks a save.
        if (!ob || !oe) continue;
        // Spans are compared as half-open intervals. For example, 08:00-10:00 and 10:00-11:00 only
        // touch (600 < 600 is false), while 09:00-10:00 against 08:00-10:00 gives 540 < 600 and
        // 480 < 600, which is an Overlap.
        if (*b < *oe && *ob < *e) return schedule::Overlap;
    }
    return std::nullopt;
}

void InsertReminderFromEntry(db::TDataSet& ToDo, const db::TDataSet& Schedule) {
    const TScheduleEntry entry = CurrentEntry(Schedule);
    ToDo.Insert();
    auto set = [&](const char* Name, const QString& V) { ToDo.FieldByName(Name).SetAsWideString(V.toStdU16String()); };
    set("TTime", entry.BTime);
    set("WTime", entry.BTime);
    set("TTitle", schedule::ReminderPrefix + entry.STitle);
    ToDo.FieldByName("DayNum").SetAsInteger(entry.SDay);
    set("DayName", entry.DayName);
    ToDo.FieldByName("TType").SetAsInteger(3);
    set("TypeName", todo::KindCaptions[2]);
    // TState 1 is the value TTodoPage's grid tints as its own row colour.
    ToDo.FieldByName("TState").SetAsInteger(1);
    ToDo.FieldByName("ManageIns").SetAsInteger(0);
    ToDo.FieldByName("DoPlay").SetAsInteger(0);
}

}  // namespace app
