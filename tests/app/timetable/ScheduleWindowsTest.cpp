// The timetable's windows on an engine database: the week view's bars,
// the editor's refusals, an edit moving a bar, a delete, the management
// button on a read-only database, and the weekly reminder made from an
// entry alarming on its weekday.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <QComboBox>

#include "app/alarms/AlarmTimes.h"
#include "app/start/DataModuleSql.h"
#include "app/timetable/ColorEdit.h"
#include "app/timetable/ScheduleBars.h"
#include "app/timetable/ScheduleRules.h"
#include "app/timetable/uScheduleGrid.h"
#include "app/timetable/uScheduleIns.h"
#include "app/timetable/uScheduleView.h"
#include "app/phonebook/PhoneTexts.h"
#include "app/todo/TodoTexts.h"
#include "app/todo/uTodoIns.h"
#include "calendar/DateTexts.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/NumberTexts.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/support/WidgetInput.h"

namespace {

// Day names as stored in DayName and shown in the editor's weekday combo.
const QString kMonday = QString::fromUtf16(u"دوشنبه");
const QString kTuesday = QString::fromUtf16(u"سه شنبه");

using apptest::Choose;

// Each test gets a fresh engine database with a week view built on it. Editors and grids open
// through replaceable ShowEditor/ShowGrid hooks, so each test drives the form inside the hook and
// returns instead of waiting on a modal window.
class ScheduleWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The auto-increment gives Maths SID 1, Physics SID 2 and Lost SID 3. Lost sits on weekday
        // 9, which has no row, so it never gets a bar. Colours come once as a name and once in hex
        // form.
        Tables.Create("tbSchedule",
                      {{"SID", db::ftAutoInc}, {"STitle", db::ftWideString, 100}, {"SDay", db::ftInteger},
                       {"DayName", db::ftWideString, 20}, {"BTime", db::ftWideString, 5},
                       {"ETime", db::ftWideString, 5}, {"TotalTime", db::ftInteger},
                       {"Teacher", db::ftWideString, 100}, {"SColor", db::ftWideString, 40}},
                      {{"Maths", 2, kMonday, "08:00", "10:00", 120, QString::fromUtf16(u"رضایی"), "clRed"},
                       {"Physics", 3, kTuesday, "09:00", "10:00", 60, {}, "$0000FF00"},
                       {"Lost", 9, {}, "12:00", "13:00", 60, {}, {}}});
        Tables.Create("tbToDo",
                      {{"TTitle", db::ftWideString, 100}, {"TDate", db::ftWideString, 10},
                       {"TTime", db::ftWideString, 5}, {"WDate", db::ftWideString, 10},
                       {"WTime", db::ftWideString, 5}, {"TType", db::ftInteger}, {"TypeName", db::ftWideString, 20},
                       {"DayNum", db::ftInteger}, {"DayName", db::ftWideString, 20}, {"MonthDay", db::ftInteger},
                       {"TState", db::ftInteger}, {"ManageIns", db::ftInteger}, {"DoPlay", db::ftInteger},
                       {"PlayFile", db::ftWideString, 250}});
        Schedule = &Tables.Open("tbSchedule");
        ScheduleDS.SetDataSet(Schedule);
        ToDoDS.SetDataSet(&Tables.Open("tbToDo"));
        Data.Schedule = Schedule;
        Data.ScheduleDS = &ScheduleDS;
        // Read through a lambda so that a test can flip ReadOnly after the view is built.
        Data.ReadOnly = [this] { return ReadOnly; };
        // Adapts cal::CheckTime's message sink to the fake message service, so its complaints show
        // up in Shown() like every other box.
        Data.CheckTime = [this](const QString& T) {
            struct Sink : cal::MessageSink {
                ui::TMessageService* M;
                void ShowMessage(const std::u16string& Text) override { M->ShowMessage(QString::fromStdU16String(Text)); }
            } sink;
            sink.M = &Messages;
            return QString::fromStdString(cal::CheckTime(T.toStdString(), sink));
        };
        Data.ToDo.ToDo = ToDoDS.DataSet();
        Data.ToDo.ToDoDS = &ToDoDS;
        Data.ToDo.CheckTime = Data.CheckTime;
        // Counts reopenings instead of running a query; the reminder test expects exactly one
        // after a save.
        Data.ToDo.ReopenToDoQuery = [this] { ++Reopened; };
        View = std::make_unique<app::TfScheduleView>(Data);
        // Builds the day rows and their bars from the table; Bar() and Bars() find nothing before
        // this.
        View->TableShow();
    }

    // The bar of an entry on a day row, nullptr when there is none (a bar
    // removed is renamed at once and freed later).
    QWidget* Bar(int Day, int SID) const {
        // Only direct children of the row are searched, and the match is on the object name, so a
        // renamed bar awaiting deletion is not found.
        return View->DayPanels[Day]->findChild<QWidget*>(QStringLiteral("ProPanel") + QString::number(SID),
                                                         Qt::FindDirectChildrenOnly);
    }
    // Skips bars with empty names, which are ones already taken away, so the count is what the
    // user sees.
    int Bars() const {
        int n = 0;
        for (auto* row : View->DayPanels)
            for (auto* bar : row->findChildren<app::TScheduleBar*>())
                n += !bar->objectName().isEmpty();
        return n;
    }
    // Fills the editor as the user does: day, begin and end typed, then save.
    static void Fill(app::TfScheduleIns& E, int Day, const QString& B, const QString& End) {
        Choose(*E.RzDBComboBox1, Day);
        E.RzDBEdit3->setText(B);
        E.RzDBEdit3Exit();
        E.RzDBEdit4->setText(End);
        E.RzDBEdit4Exit();
        E.AdvGlowButton2Click();
    }
    QStringList Shown() const {
        QStringList texts;
        for (const auto& s : Messages.ShownBoxes()) texts << s.Text;
        return texts;
    }

    apptest::TEngineTables Tables;
    voz::TVOZTable* Schedule = nullptr;
    db::TDataSource ScheduleDS, ToDoDS;
    app::TScheduleData Data;
    bool ReadOnly = false;
    int Reopened = 0;
    ui::TFakeMessages Messages;
    ui::ScopedMessages Scoped{Messages};
    std::unique_ptr<app::TfScheduleView> View;
};

// The bar height is 30. The left edge follows the end time, 480 - 10 × 20 = 280, and the width
// follows TotalTime: 120 minutes give 40 and Physics' 60 give 20.
TEST_F(ScheduleWindowsTest, MondayEightToTenIsABarFortyPixelsWideAt280) {
    EXPECT_EQ(View->windowTitle(), QString::fromUtf16(u"برنامه هفتگی"));
    QWidget* maths = Bar(2, 1);
    ASSERT_NE(maths, nullptr);
    EXPECT_EQ(maths->geometry(), QRect(280, 0, 40, 30));
    auto* label = static_cast<app::TScheduleBar*>(maths);
    EXPECT_EQ(label->text(), "Maths");
    // Tooltip lines are joined with CRLF; the teacher line is there because Maths has a teacher.
    EXPECT_EQ(label->toolTip(), QString::fromUtf16(u"Maths\r\nساعت شروع: 08:00\r\nساعت پایان: 10:00\r\nاستاد: رضایی"));
    // The stored name clRed becomes the bar's window colour.
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(Bar(3, 2)->geometry(), QRect(280, 0, 20, 30));
    EXPECT_EQ(Bars(), 2);  // weekday 9 has no row

    // A click on the bar opens the editor on that entry.
    bool shown = false;
    // The hook runs while the entry is in edit state. Clicking opens an existing entry, so
    // DoInsert is false and SID and DayNumber are the clicked entry's.
    View->ShowEditor = [&](app::TfScheduleIns& E) {
        shown = true;
        EXPECT_FALSE(E.DoInsert);
        EXPECT_EQ(E.SID, 1);
        EXPECT_EQ(E.DayNumber, 2);
        EXPECT_EQ(E.RzColorEdit1->SelectedColor(), ui::clRed);
        EXPECT_EQ(Schedule->State(), db::dsEdit);
    };
    View->PanelOnClick(1);
    EXPECT_TRUE(shown);
    // The hook returned without saving, so the view cancels the edit and the data set is back in
    // browse.
    EXPECT_EQ(Schedule->State(), db::dsBrowse);  // closed without saving: cancelled
}

TEST_F(ScheduleWindowsTest, NewEntriesOverlappingOrOverMidnightAreRefusedAndTheRestSaved) {
    app::TfScheduleGrid& grid = View->Grid();
    struct Case {
        int Day;
        QString B, E, Refusal;
    } refused[] = {
        {2, "09:00", "09:30", app::schedule::Overlap},
        {2, "07:00", "11:00", app::schedule::Overlap},
        {2, "08:00", "10:00", app::schedule::Overlap},
        {2, "23:00", "01:00", app::schedule::CrossesMidnight},
        {-1, "11:00", "12:00", app::schedule::NoDay},  // no weekday chosen
    };
    // Each refused case must leave exactly its own message and the record count at 3. Messages are
    // cleared per case so that Shown() holds one case's boxes only.
    for (const Case& c : refused) {
        Messages.Clear();
        View->ShowEditor = [&](app::TfScheduleIns& E) {
            EXPECT_TRUE(E.DoInsert);
            // A new entry's begin field starts at 00:00.
            EXPECT_EQ(E.RzDBEdit3->text(), "00:00");
            Fill(E, c.Day, c.B, c.E);
            // The keyboard goes to the day that is missing, and stays there
            // when the editor is active again after the message.
            if (c.Refusal == app::schedule::NoDay) {
                EXPECT_EQ(E.focusWidget(), E.RzDBComboBox1);
                QEvent activate(QEvent::WindowActivate);
                // A WindowActivate event is sent by hand, because the message box steals
                // activation and the editor must not move focus away from the day combo when it
                // gets it back.
                QCoreApplication::sendEvent(&E, &activate);
                EXPECT_EQ(E.focusWidget(), E.RzDBComboBox1);
            }
        };
        grid.AdvGlowButton1Click();
        EXPECT_EQ(Shown(), QStringList{c.Refusal}) << c.B.toStdString() << "-" << c.E.toStdString();
        EXPECT_EQ(Schedule->RecordCount(), 3);
    }

    // Times typed short are normalised; the bar lands on its row.
    Messages.Clear();
    View->ShowEditor = [&](app::TfScheduleIns& E) {
        E.TitleEdit->SetEditText(QString::fromUtf16(u"شیمی"));
        E.RzColorEdit1->SetSelectedColor(ui::clBlue);
        // "10:0" must come out as "10:00". The end 11:30 gives TotalTime 90, and DayName is filled
        // from the chosen day.
        Fill(E, 2, "10:0", "11:30");
    };
    grid.AdvGlowButton1Click();
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join('|').toStdString();
    ASSERT_EQ(Schedule->RecordCount(), 4);
    ASSERT_TRUE(Schedule->Locate("STitle", rtl::Variant(std::u16string(u"شیمی")), 0));
    EXPECT_EQ(Schedule->FieldByName("BTime").AsWideString(), u"10:00");
    EXPECT_EQ(Schedule->FieldByName("TotalTime").AsInteger(), 90);
    EXPECT_EQ(Schedule->FieldByName("DayName").AsWideString(), kMonday.toStdU16String());
    // The colour is stored by name, not in hex.
    EXPECT_EQ(Schedule->FieldByName("SColor").AsWideString(), u"clBlue");
    QWidget* bar = Bar(2, Schedule->FieldByName("SID").AsInteger());
    ASSERT_NE(bar, nullptr);
    // 480 less 11.5 hours × 20 = 230 gives the left edge 250, and the 90 minutes give a width of
    // 30.
    EXPECT_EQ(bar->geometry(), QRect(480 - 230, 0, 30, 30));

    // The picker keeps its last colour for the next new entry.
    View->ShowEditor = [&](app::TfScheduleIns& E) { EXPECT_EQ(E.RzColorEdit1->SelectedColor(), ui::clBlue); };
    grid.AdvGlowButton1Click();
    EXPECT_EQ(Schedule->RecordCount(), 4);
}

TEST_F(ScheduleWindowsTest, AnEditIsCheckedAgainstTheOthersAndMovesItsBar) {
    View->ShowEditor = [&](app::TfScheduleIns& E) { Fill(E, 2, "09:00", "10:00"); };
    // Physics at 09:00–10:00 on day 2 meets Maths' 08:00–10:00. The refusal leaves SDay at 3 and
    // the bar on its old row.
    View->PanelOnClick(2);  // Physics onto Monday, into Maths
    EXPECT_EQ(Shown(), QStringList{app::schedule::Overlap});
    ASSERT_TRUE(Schedule->Locate("SID", rtl::Variant(int32_t(2)), 0));
    EXPECT_EQ(Schedule->FieldByName("SDay").AsInteger(), 3);
    EXPECT_NE(Bar(3, 2), nullptr);

    Messages.Clear();
    // 10:00–11:00 only touches Maths, so the edit is accepted.
    View->ShowEditor = [&](app::TfScheduleIns& E) { Fill(E, 2, "10:00", "11:00"); };
    View->PanelOnClick(2);
    EXPECT_TRUE(Shown().isEmpty());
    ASSERT_TRUE(Schedule->Locate("SID", rtl::Variant(int32_t(2)), 0));
    EXPECT_EQ(Schedule->FieldByName("SDay").AsInteger(), 2);
    EXPECT_EQ(Schedule->FieldByName("DayName").AsWideString(), kMonday.toStdU16String());
    // The bar leaves the Tuesday row and reappears on Monday at 480 - 11 × 20 = 260, still 20
    // wide. The total stays at 2 bars.
    EXPECT_EQ(Bar(3, 2), nullptr);
    ASSERT_NE(Bar(2, 2), nullptr);
    EXPECT_EQ(Bar(2, 2)->geometry(), QRect(260, 0, 20, 30));
    EXPECT_EQ(Bars(), 2);

    // The entry itself is no obstacle to its own edit.
    View->ShowEditor = [&](app::TfScheduleIns& E) { Fill(E, 2, "08:30", "10:00"); };
    // 08:30–10:00 overlaps Maths' own old span. The entry's own SID is left out of the check, so
    // the edit is accepted and the width becomes 90 / 3 = 30.
    View->PanelOnClick(1);
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_EQ(Bar(2, 1)->geometry(), QRect(280, 0, 30, 30));
}

TEST_F(ScheduleWindowsTest, DeleteAsksAndTakesTheBarAway) {
    app::TfScheduleGrid& grid = View->Grid();
    // Delete acts on the current record, so Maths is located first.
    ASSERT_TRUE(Schedule->Locate("SID", rtl::Variant(int32_t(1)), 0));
    // The fake service answers the confirmation. No must leave both the row and its bar.
    Messages.Answer(ui::mrNo);
    grid.AdvGlowButton3Click();
    EXPECT_EQ(Schedule->RecordCount(), 3);
    EXPECT_NE(Bar(2, 1), nullptr);
    Messages.Answer(ui::mrYes);
    grid.AdvGlowButton3Click();
    // Both attempts asked, so the second box is the Yes answer's question, shown as a warning.
    ASSERT_EQ(Messages.ShownBoxes().size(), 2u);
    EXPECT_EQ(Messages.ShownBoxes()[1].Text, app::schedule::AskDelete);
    EXPECT_EQ(Messages.ShownBoxes()[1].Kind, ui::TMsgKind::Warning);
    EXPECT_EQ(Schedule->RecordCount(), 2);
    EXPECT_EQ(Bar(2, 1), nullptr);
    // Only Physics' bar is left, since Lost never had one.
    EXPECT_EQ(Bars(), 1);
}

TEST_F(ScheduleWindowsTest, ReadOnlyDatabaseRefusesTheListAndTheEdit) {
    int grids = 0;
    // The grid lists all three rows, Lost included, even though Lost has no bar.
    View->ShowGrid = [&](app::TfScheduleGrid& G) {
        ++grids;
        EXPECT_EQ(G.DBGrid1->Model().rowCount(), 3);
        EXPECT_EQ(G.DBGrid1->Model().headerData(1, Qt::Horizontal).toString(), QString::fromUtf16(u"روز"));
    };
    ReadOnly = true;
    // The read-only refusal uses the phonebook's message text, and the grid hook is never reached.
    View->AdvGlowButton7Click();
    EXPECT_EQ(grids, 0);
    EXPECT_EQ(Shown(), QStringList{app::phone::ReadOnly});
    ReadOnly = false;
    View->AdvGlowButton7Click();
    EXPECT_EQ(grids, 1);

    // A bar clicked on a read-only table reaches the data set's own
    // refusal of the edit (shown by the click's barrier); no editor opens.
    Schedule->Close();
    Schedule->SetReadOnly(true);
    Schedule->Open();
    int edits = 0;
    View->ShowEditor = [&](app::TfScheduleIns&) { ++edits; };
    EXPECT_ANY_THROW(View->PanelOnClick(1));
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(Schedule->State(), db::dsBrowse);
}

TEST_F(ScheduleWindowsTest, ReminderFromMathsAlarmsOnMondaysAtEight) {
    app::TfScheduleGrid& grid = View->Grid();
    db::TDataSet& todo = *Data.ToDo.ToDo;
    ASSERT_TRUE(Schedule->Locate("SID", rtl::Variant(int32_t(1)), 0));
    // Closing the editor without saving cancels the insert, so no to-do row is left.
    grid.ShowTodoEditor = [](app::TfTodoIns& E) { E.close(); };  // cancelled: nothing stays
    grid.AdvGlowButton4Click();
    EXPECT_EQ(todo.RecordCount(), 0);

    grid.ShowTodoEditor = [](app::TfTodoIns& E) {
        E.show();
        // A reminder from an entry opens as weekly, so the weekday combo is enabled and shows the
        // entry's day.
        EXPECT_EQ(E.RzDBComboBox1->currentText(), app::todo::KindCaptions[2]);  // weekly
        EXPECT_TRUE(E.RzDBComboBox2->isEnabled());
        EXPECT_EQ(E.RzDBComboBox2->currentText(), kMonday);
        E.AdvGlowButton2Click();
    };
    grid.AdvGlowButton4Click();
    ASSERT_EQ(todo.RecordCount(), 1);
    // The save reopens the running day's to-do query once.
    EXPECT_EQ(Reopened, 1);

    // The running day's to-do query on a Monday (1403/01/06) has it at
    // 08:00; on the Tuesday after it has nothing.
    voz::TVOZQuery query;
    query.SetDatabaseName(Tables.Database().DatabaseName());
    // Runs the data module's to-do query for a given date, query weekday and day of the month, and
    // lists "title@time" for each row.
    auto alarms = [&](const QString& Date, int WeekDay, int MonthDay) {
        query.Close();
        query.SetSQL({app::ToDoQuerySql(Date, WeekDay, MonthDay).toStdU16String()});
        query.Open();
        QStringList rows;
        for (query.First(); !query.Eof(); query.Next())
            rows << QString::fromStdU16String(query.FieldByName("TTitle").AsWideString()) + "@" +
                        QString::fromStdU16String(query.FieldByName("WTime").AsWideString());
        return rows;
    };
    const QStringList monday = alarms("1403/01/06", app::ToDoWeekDay(2), 6);
    EXPECT_EQ(monday, QStringList{QString::fromUtf16(u"یادآور برای Maths@08:00")});
    // WTime holds minutes only, so the alarm check must treat 08:00 as the same minute as
    // 08:00:00.
    EXPECT_TRUE(app::SameMinute("08:00", "08:00:00"));
    // The next day, with weekday 3, returns no row for the weekly reminder.
    EXPECT_TRUE(alarms("1403/01/07", app::ToDoWeekDay(3), 7).isEmpty());
    EXPECT_TRUE(Shown().isEmpty());
}

// The hour scale's numbers in Persian digits from midnight at the right
// edge to midnight at the left, each over its own tick and inside the
// scale, and none crowding the next: at least a two-digit number's width
// apart, the numbers the ends push inwards too.
TEST(ScheduleScale, PersianHoursStandApartOverTheirTicksFromEndToEnd) {
    // Label widths depend on the scale's own font, so the metrics are taken from it.
    app::TScheduleScale scale;
    const QFontMetrics metrics(scale.font());
    const auto labels = app::ScaleLabels(metrics);
    // Hours between may be left out to keep the gap; only the two ends are fixed.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front().Hour, 0);
    EXPECT_EQ(labels.front().Text, QString::fromUtf16(u"۰"));
    EXPECT_EQ(labels.back().Hour, 24);
    EXPECT_EQ(labels.back().Text, QString::fromUtf16(u"۲۴"));
    const int gap = metrics.horizontalAdvance(QString::fromUtf16(u"۰۰"));
    for (size_t i = 0; i < labels.size(); ++i) {
        const app::TScaleLabel& l = labels[i];
        SCOPED_TRACE(l.Hour);
        EXPECT_EQ(l.Text, ui::PersianDigits(QString::number(l.Hour)));
        EXPECT_GE(l.Left, 0);
        EXPECT_LE(l.Left + l.Width, app::kDayRowWidth);
        // Hour 0's tick would fall on the row's width, one pixel outside. It is clamped to the
        // last pixel, so the label at midnight still spans its tick.
        const int tick = std::min(app::kDayRowWidth - l.Hour * 20, app::kDayRowWidth - 1);
        EXPECT_TRUE(l.Left <= tick && tick <= l.Left + l.Width);
        // Right to left: each number stands left of the one before it.
        if (i > 0) {
            // Labels come in order from right to left, so the previous label's left edge minus
            // this label's right edge is the space between them.
            EXPECT_GE(labels[i - 1].Left - (l.Left + l.Width), gap) << labels[i - 1].Hour;
        }
    }
}

}  // namespace
