// The timetable's bar geometry, the entries it refuses, and the reminder
// made from an entry.
#include <gtest/gtest.h>

#include "app/timetable/ScheduleRules.h"
#include "app/todo/TodoTexts.h"
#include "tests/app/support/EngineTables.h"

namespace {

// Bars run right to left at 20 pixels an hour. GetLeft puts 10:00 at 200, and a bar's left edge is
// 480 less its end's offset: 480 - 200 = 280. The width is a third of the 120 minutes, 40.
TEST(ScheduleRulesTest, MondayEightToTenIsFortyPixelsAt280) {
    EXPECT_EQ(app::GetLeft("10:00"), 200);
    const app::TBar bar = app::BarOf("08:00", "10:00", 120);
    EXPECT_EQ(bar.Left, 280);
    EXPECT_EQ(bar.Width, 40);
}

// Two entries of the week on different days, SIDs 7 and 8, as the check receives them from the
// table.
TEST(ScheduleRulesTest, OverlapsOnTheDayAndMidnightRefused) {
    const std::vector<app::TScheduleSpan> week = {{7, 2, "08:00", "10:00"}, {8, 3, "12:00", "13:00"}};
    struct Case {
        int32_t SID, Day;
        QString B, E;
        std::optional<QString> Refusal;
    } cases[] = {
        {0, 2, "09:00", "09:30", app::schedule::Overlap},  // inside
        {0, 2, "07:00", "11:00", app::schedule::Overlap},  // around
        {0, 2, "08:00", "10:00", app::schedule::Overlap},  // identical
        {0, 2, "09:30", "10:30", app::schedule::Overlap},
        {0, 2, "10:00", "11:00", std::nullopt},             // touching
        {0, 2, "06:00", "08:00", std::nullopt},
        {0, 4, "09:00", "09:30", std::nullopt},             // another day
        {8, 2, "09:00", "09:30", app::schedule::Overlap},   // an edit moved onto Monday
        {7, 2, "07:30", "09:00", std::nullopt},             // an edit of the entry itself
        {0, 2, "23:00", "01:00", app::schedule::CrossesMidnight},
        {0, 2, "11:00", "11:00", app::schedule::CrossesMidnight},
        {0, 2, "9", "10:00", app::schedule::BadTime},
    };
    // Spans are half-open, so an entry may begin where another ends. SID 0 is a new entry, and a
    // nonzero SID excuses only that entry from the check. Entry 8 moved onto day 2 therefore still
    // meets entry 7. An end not after its begin, equal times included, counts as crossing
    // midnight. "9" is not a full time, so it gets BadTime. The streamed times name a failing
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(app::ScheduleRefusal(c.SID, c.Day, c.B, c.E, week), c.Refusal) << c.B.toStdString() << c.E.toStdString();
}

// The reminder is built from the current record, so First() must come before the call. The
// reminder is left unposted and the test posts it. The stored kind is 3 while its caption is
// KindCaptions[2], one above the combo index. The weekday's number and name are copied from the
// entry, and WTime is the entry's begin time.
TEST(ScheduleRulesTest, ReminderFromAnEntryIsWeeklyOnItsDayActiveAndTheUsers) {
    apptest::TEngineTables tables;
    tables.Create("tbSchedule",
                  {{"SID", db::ftAutoInc}, {"STitle", db::ftWideString, 50}, {"SDay", db::ftInteger},
                   {"DayName", db::ftWideString, 20}, {"BTime", db::ftWideString, 5}, {"ETime", db::ftWideString, 5},
                   {"TotalTime", db::ftInteger}, {"Teacher", db::ftWideString, 100}, {"SColor", db::ftWideString, 40}},
                  {{"Maths", 2, QString::fromUtf16(u"دوشنبه"), "08:00", "10:00", 120, {}, {}}});
    tables.Create("tbToDo",
                  {{"TTitle", db::ftWideString, 100}, {"TTime", db::ftWideString, 5}, {"WTime", db::ftWideString, 5},
                   {"TType", db::ftInteger}, {"TypeName", db::ftWideString, 20}, {"DayNum", db::ftInteger},
                   {"DayName", db::ftWideString, 20}, {"TState", db::ftInteger}, {"ManageIns", db::ftInteger},
                   {"DoPlay", db::ftInteger}});
    voz::TVOZTable& schedule = tables.Open("tbSchedule");
    voz::TVOZTable& todo = tables.Open("tbToDo");
    EXPECT_EQ(app::ScheduleSpans(schedule).size(), 1u);
    schedule.First();
    app::InsertReminderFromEntry(todo, schedule);
    todo.Post();
    todo.First();
    auto text = [&](const char* F) { return QString::fromStdU16String(todo.FieldByName(F).AsWideString()); };
    EXPECT_EQ(text("TTitle"), QString::fromUtf16(u"یادآور برای Maths"));
    EXPECT_EQ(text("WTime"), "08:00");
    EXPECT_EQ(todo.FieldByName("TType").AsInteger(), 3);
    EXPECT_EQ(text("TypeName"), app::todo::KindCaptions[2]);
    EXPECT_EQ(todo.FieldByName("DayNum").AsInteger(), 2);  // Monday
    EXPECT_EQ(text("DayName"), QString::fromUtf16(u"دوشنبه"));
    EXPECT_EQ(todo.FieldByName("TState").AsInteger(), 1);
    EXPECT_EQ(todo.FieldByName("ManageIns").AsInteger(), 0);
}

}  // namespace
