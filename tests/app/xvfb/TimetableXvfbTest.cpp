// The timetable's windows with a week of entries on a private Xvfb: the
// week view (bars where their times put them, captions on the right), the
// management list, the editor on an entry and the overlap message;
// screenshots into the test's build folder, to be looked at.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include "app/timetable/ScheduleBars.h"
#include "app/timetable/ScheduleTexts.h"
#include "app/timetable/uScheduleGrid.h"
#include "app/timetable/uScheduleIns.h"
#include "app/timetable/uScheduleView.h"
#include "app/todo/uTodoIns.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/Messages.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/xvfb/WindowShots.h"

#include <QMessageBox>

namespace {

using apptest::Shoot;

using xvfb::ClickAt;

TEST(TimetableXvfb, WeekViewListAndEditor) {
    apptest::TEngineTables tables;
    auto row = [](const char16_t* Title, int Day, const char16_t* DayName, const char* B, const char* E, int Total,
                  const char16_t* Teacher, const char* Color) {
        return std::vector<QVariant>{QString::fromUtf16(Title), Day, QString::fromUtf16(DayName), B, E, Total,
                                     QString::fromUtf16(Teacher), Color};
    };
    tables.Create("tbSchedule",
                  {{"SID", db::ftAutoInc}, {"STitle", db::ftWideString, 100}, {"SDay", db::ftInteger},
                   {"DayName", db::ftWideString, 20}, {"BTime", db::ftWideString, 5}, {"ETime", db::ftWideString, 5},
                   {"TotalTime", db::ftInteger}, {"Teacher", db::ftWideString, 100}, {"SColor", db::ftWideString, 40}},
                  {row(u"ریاضی", 2, u"دوشنبه", "08:00", "10:00", 120, u"دکتر رضایی", "clAqua"),
                   row(u"فیزیک", 0, u"شنبه", "10:00", "12:00", 120, u"مهندس کریمی", "clYellow"),
                   row(u"زبان انگلیسی", 0, u"شنبه", "16:00", "18:30", 150, u"خانم احمدی", "clLime"),
                   row(u"ادبیات", 3, u"سه شنبه", "13:00", "15:00", 120, u"استاد موسوی", "$00C0A0FF"),
                   row(u"ورزش", 5, u"پنج شنبه", "07:00", "08:30", 90, u"آقای نوری", "clHighlight"),
                   row(u"شیمی", 2, u"دوشنبه", "14:00", "16:00", 120, u"دکتر صالحی", "clFuchsia")});
    tables.Create("tbToDo",
                  {{"TTitle", db::ftWideString, 100}, {"TDate", db::ftWideString, 10}, {"TTime", db::ftWideString, 5},
                   {"WDate", db::ftWideString, 10}, {"WTime", db::ftWideString, 5}, {"TType", db::ftInteger},
                   {"TypeName", db::ftWideString, 20}, {"DayNum", db::ftInteger}, {"DayName", db::ftWideString, 20},
                   {"MonthDay", db::ftInteger}, {"TState", db::ftInteger}, {"ManageIns", db::ftInteger},
                   {"DoPlay", db::ftInteger}, {"PlayFile", db::ftWideString, 250}});
    db::TDataSource ds, todoDS;
    app::TScheduleData data;
    data.Schedule = &tables.Open("tbSchedule");
    ds.SetDataSet(data.Schedule);
    data.ScheduleDS = &ds;
    data.ToDo.ToDo = &tables.Open("tbToDo");
    todoDS.SetDataSet(data.ToDo.ToDo);
    data.ToDo.ToDoDS = &todoDS;

    app::TfScheduleView view(data);
    view.TableShow();
    Shoot(view, "timetable_week");
    apptest::ExpectCentred(view, "timetable_week");
    // Monday 08:00 to 10:00 at 280 on its row, 40 wide, as drawn on the screen.
    QWidget* maths = view.DayPanels[2]->findChild<QWidget*>("ProPanel1");
    ASSERT_NE(maths, nullptr);
    EXPECT_EQ(maths->geometry(), QRect(280, 0, 40, 30));
    EXPECT_TRUE(maths->isVisible());
    // Right to left: the weekday captions stand to the right of the rows.
    for (QLabel* caption : view.findChildren<QLabel*>()) {
        if (caption->text() != QString::fromUtf16(u"دوشنبه")) continue;
        EXPECT_GT(caption->mapToGlobal(QPoint(0, 0)).x(), view.DayPanels[2]->mapToGlobal(QPoint(479, 0)).x());
    }

    // A click on the bar opens the editor on its entry; moved to Tuesday
    // there and saved, the bar clicked gives way to one on Tuesday's row.
    int edits = 0;
    view.ShowEditor = [&](app::TfScheduleIns& E) {
        ++edits;
        EXPECT_EQ(E.SID, 1);
        E.RzDBComboBox1->setCurrentIndex(3);
        emit E.RzDBComboBox1->activated(3);  // as the user chooses
        E.AdvGlowButton2Click();
    };
    ClickAt(maths->mapToGlobal(maths->rect().center()));
    EXPECT_EQ(edits, 1);
    xvfb::Settle();
    EXPECT_EQ(view.DayPanels[2]->findChild<QWidget*>("ProPanel1"), nullptr);
    QWidget* moved = view.DayPanels[3]->findChild<QWidget*>("ProPanel1");
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->geometry(), QRect(280, 0, 40, 30));

    app::TfScheduleGrid& grid = view.Grid();
    Shoot(grid, "timetable_list");
    apptest::ExpectCentred(grid, "timetable_list");
    // The reminder made from the current entry, in the to-do editor (centred).
    apptest::ShootModal<app::TfTodoIns>([&] { grid.AdvGlowButton4Click(); }, "timetable_reminder");
    grid.hide();

    data.Schedule->First();
    app::TfScheduleIns& editor = view.Editor();
    editor.PrepareEdit();
    data.Schedule->Edit();
    Shoot(editor, "timetable_editor");
    editor.close();

    std::unique_ptr<QMessageBox> box(
        ui::NewMessageBox(ui::TMsgKind::Plain, app::schedule::Overlap, {}, ui::TMsgButtons::Ok));
    Shoot(*box, "timetable_overlap");
}

// As in the program: the week view shown modally, the management list
// opened over it and closed; a click on a bar then still reaches it.
TEST(TimetableXvfb, BarsTakeClicksInTheModalViewAfterTheListClosed) {
    apptest::TEngineTables tables;
    tables.Create("tbSchedule",
                  {{"SID", db::ftAutoInc}, {"STitle", db::ftWideString, 100}, {"SDay", db::ftInteger},
                   {"DayName", db::ftWideString, 20}, {"BTime", db::ftWideString, 5}, {"ETime", db::ftWideString, 5},
                   {"TotalTime", db::ftInteger}, {"Teacher", db::ftWideString, 100}, {"SColor", db::ftWideString, 40}},
                  {{"Maths", 2, QString::fromUtf16(u"دوشنبه"), "08:00", "10:00", 120, {}, "clAqua"}});
    db::TDataSource ds;
    app::TScheduleData data;
    data.Schedule = &tables.Open("tbSchedule");
    ds.SetDataSet(data.Schedule);
    data.ScheduleDS = &ds;
    app::TfScheduleView view(data);
    view.TableShow();
    int lists = 0, edits = 0;
    view.ShowGrid = [&](app::TfScheduleGrid& G) {
        ++lists;
        QTimer::singleShot(300, &G, [&G] { G.close(); });
        G.ShowModal();
    };
    view.ShowEditor = [&](app::TfScheduleIns& E) {
        ++edits;
        QTimer::singleShot(300, &E, [&E] { E.close(); });
        E.ShowModal();
    };
    QTimer::singleShot(500, &view, [&] {
        // The modal view on the screen first, however long a busy machine takes.
        xvfb::RunUntil([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }, 60000);
        xvfb::Settle();
        ClickAt(view.AdvGlowButton7->mapToGlobal(view.AdvGlowButton7->rect().center()));
        xvfb::RunUntil([&] { return lists == 1 && !view.Grid().isVisible(); }, 60000);
        QWidget* bar = view.DayPanels[2]->findChild<QWidget*>("ProPanel1");
        ClickAt(bar->mapToGlobal(bar->rect().center()));
        xvfb::RunUntil([&] { return edits == 1 && !view.Editor().isVisible(); }, 60000);
        view.close();
    });
    view.ShowModal();
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(edits, 1);
}

}  // namespace
