// The to-do page and editor on an engine database: the kind rule, a new
// reminder's values, the time check, managed rows, and the running day's
// alarms after a delete.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>

#include "app/start/DataModuleSql.h"
#include "app/todo/TodoPage.h"
#include "app/todo/TodoRules.h"
#include "app/todo/TodoTexts.h"
#include "app/todo/uTodoIns.h"
#include "calendar/DateTexts.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/support/WidgetInput.h"

namespace {

// A choice as the user makes it.
using apptest::Choose;

// KindControls takes the stored kind as text and gives which controls it enables: the date, the
// weekday, the day of the month. Kind 2 (daily) and an empty kind enable none.
TEST(TodoRulesTest, KindEnablesItsOwnControls) {
    using K = app::TKindControls;
    EXPECT_EQ(app::KindControls("1"), (K{true, false, false}));
    EXPECT_EQ(app::KindControls("2"), (K{false, false, false}));
    EXPECT_EQ(app::KindControls("3"), (K{false, true, false}));
    EXPECT_EQ(app::KindControls("4"), (K{false, false, true}));
    EXPECT_EQ(app::KindControls(""), (K{false, false, false}));
}

class TodoPageTest : public ::testing::Test {
protected:
    // The first row is managed (ManageIns 1) and the second, Water, is a daily reminder at 11:30.
    // The page reads today and now through lambdas, so new reminders get fixed defaults.
    void SetUp() override {
        Tables.Create("tbToDo",
                      {{"TTitle", db::ftWideString, 100}, {"TDate", db::ftWideString, 10},
                       {"TTime", db::ftWideString, 5}, {"WDate", db::ftWideString, 10},
                       {"WTime", db::ftWideString, 5}, {"TType", db::ftInteger}, {"TypeName", db::ftWideString, 20},
                       {"DayNum", db::ftInteger}, {"DayName", db::ftWideString, 20}, {"MonthDay", db::ftInteger},
                       {"TState", db::ftInteger}, {"ManageIns", db::ftInteger}, {"DoPlay", db::ftInteger},
                       {"PlayFile", db::ftWideString, 250}},
                      {{QString::fromUtf16(u"مدیریتی"), "1402/01/05", "10:00", {}, "10:00", 2, {}, {}, {}, {}, 1, 1, 0, {}},
                       {"Water", "1402/01/05", "10:00", {}, "11:30", 2, {}, {}, {}, {}, 1, 0, 0, {}}});
        ToDo = &Tables.Open("tbToDo");
        DS.SetDataSet(ToDo);
        Query.SetDatabaseName(Tables.Database().DatabaseName());
        // The query must be live for the page's edits to reach it.
        Query.SetRequestLive(true);
        Data.ToDo = ToDo;
        Data.ToDoDS = &DS;
        Data.Today = [] { return QStringLiteral("1402/01/05"); };
        Data.Now = [] { return QStringLiteral("14:07"); };
        // Saves and deletes on the page reopen this query, so Alarms() reflects them.
        Data.ReopenToDoQuery = [this] { ReopenQuery(); };
        Data.CheckTime = [this](const QString& T) {
            struct Sink : cal::MessageSink {
                ui::TMessageService* M;
                void ShowMessage(const std::u16string& Text) override { M->ShowMessage(QString::fromStdU16String(Text)); }
            } sink;
            sink.M = &Messages;
            return QString::fromStdString(cal::CheckTime(T.toStdString(), sink));
        };
        ReopenQuery();
    }

    void ReopenQuery() {
        Query.Close();
        // the running day's alarms as the data module asks for them (a Saturday, the 5th)
        Query.SetSQL({app::ToDoQuerySql(QStringLiteral("1402/01/05"), 0, 5).toStdU16String()});
        Query.Open();
    }
    QStringList Alarms() {
        QStringList titles;
        for (Query.First(); !Query.Eof(); Query.Next())
            titles << QString::fromStdU16String(Query.FieldByName("TTitle").AsWideString());
        return titles;
    }
    QString Text(const char* Field) { return QString::fromStdU16String(ToDo->FieldByName(Field).AsWideString()); }

    apptest::TEngineTables Tables;
    voz::TVOZTable* ToDo = nullptr;
    db::TDataSource DS;
    voz::TVOZQuery Query;
    app::TTodoPageData Data;
    ui::TFakeMessages Messages;
    ui::ScopedMessages Scoped{Messages};
};

// An editor saved at once keeps the defaults: Now as TTime, Today as both dates, WTime 00:00, and
// no kind, so TType stays null.
TEST_F(TodoPageTest, NewReminderSavedAsIsAndADailyOneAlarms) {
    app::TTodoPage page(Data);
    page.ShowEditor = [](app::TfTodoIns& E) { E.AdvGlowButton2Click(); };
    page.AdvGlowButton4Click();
    ASSERT_EQ(ToDo->RecordCount(), 3);
    ASSERT_TRUE(ToDo->Locate("TTime", db::Variant(std::u16string(u"14:07")), 0));
    EXPECT_EQ(Text("TDate"), "1402/01/05");
    EXPECT_EQ(Text("WDate"), "1402/01/05");
    EXPECT_EQ(Text("WTime"), "00:00");
    EXPECT_EQ(ToDo->FieldByName("TState").AsInteger(), 1);
    EXPECT_EQ(ToDo->FieldByName("ManageIns").AsInteger(), 0);
    EXPECT_TRUE(ToDo->FieldByName("TType").IsNull());

    // a daily reminder at 09:05 typed as 9:5
    page.ShowEditor = [](app::TfTodoIns& E) {
        E.show();
        E.RzDBMemo1->setPlainText("Call");
        Choose(*E.RzDBComboBox1, 1);
        EXPECT_FALSE(E.DateEdit2->isEnabled());
        E.RzDBEdit2->setText("9:5");
        // TimeExit normalises "9:5" to "09:05".
        E.TimeExit(*E.RzDBEdit2);
        E.AdvGlowButton2Click();
    };
    page.AdvGlowButton4Click();
    ASSERT_TRUE(ToDo->Locate("TTitle", db::Variant(std::u16string(u"Call")), 0));
    EXPECT_EQ(Text("WTime"), "09:05");
    // Combo index 1 is stored as kind 2, one above the index.
    EXPECT_EQ(ToDo->FieldByName("TType").AsInteger(), 2);
    EXPECT_EQ(Text("TypeName"), QString::fromUtf16(u"روزانه"));
    // The query was reopened after the save, so the new daily reminder joins Water.
    EXPECT_EQ(Alarms(), (QStringList{"Water", "Call"}));
    EXPECT_TRUE(Messages.ShownBoxes().empty());
}

TEST_F(TodoPageTest, KindRuleInTheEditorAndATimeWithoutColonKept) {
    app::TTodoPage page(Data);
    page.ShowEditor = [](app::TfTodoIns& E) {
        E.show();
        Choose(*E.RzDBComboBox1, 2);  // weekly
        EXPECT_TRUE(E.RzDBComboBox2->isEnabled());
        EXPECT_FALSE(E.DateEdit2->isEnabled());
        EXPECT_FALSE(E.RzDBSpinEdit1->isEnabled());
        // Choosing "once" enables the date and disables the weekday combo again.
        Choose(*E.RzDBComboBox1, 0);  // once
        EXPECT_TRUE(E.DateEdit2->isEnabled());
        EXPECT_FALSE(E.RzDBComboBox2->isEnabled());
        E.RzDBEdit2->setText("0930");
        E.TimeExit(*E.RzDBEdit2);
        E.AdvGlowButton2Click();
    };
    page.AdvGlowButton4Click();
    ASSERT_TRUE(ToDo->Locate("TTime", db::Variant(std::u16string(u"14:07")), 0));
    // A four-digit time without a colon is kept as typed. CheckTime shows one message about it and
    // does not rewrite the field.
    EXPECT_EQ(Text("WTime"), "0930");
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
}

TEST_F(TodoPageTest, ManagedRowsRefusedAndADeletedReminderLeavesTheDaysAlarms) {
    app::TTodoPage page(Data);
    int editors = 0;
    page.ShowEditor = [&](app::TfTodoIns&) { ++editors; };
    // The first row is the managed one. Edit and delete both refuse it before any editor or
    // confirmation.
    ToDo->First();
    page.AdvGlowButton5Click();
    page.AdvGlowButton6Click();
    ASSERT_EQ(Messages.ShownBoxes().size(), 2u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::todo::NoEditManaged);
    EXPECT_EQ(Messages.ShownBoxes()[1].Text, app::todo::NoDeleteManaged);
    EXPECT_EQ(editors, 0);

    // The managed row, though also daily, is not among the alarms.
    EXPECT_EQ(Alarms(), QStringList{"Water"});
    // Water becomes the current row; it is unmanaged, so the delete asks first.
    ToDo->Next();
    Messages.Answer(ui::mrNo);
    page.AdvGlowButton6Click();
    EXPECT_EQ(ToDo->RecordCount(), 2);
    Messages.Answer(ui::mrYes);
    page.AdvGlowButton6Click();
    EXPECT_EQ(Messages.ShownBoxes().back().Text, app::todo::AskDelete);
    EXPECT_EQ(ToDo->RecordCount(), 1);
    // The delete reopened the query, so the running day has no alarm left.
    EXPECT_TRUE(Alarms().isEmpty());

    Data.ReadOnly = [] { return true; };
    // A page built with ReadOnly true refuses a new reminder with a plain box before the editor
    // opens.
    app::TTodoPage readOnly(Data);
    readOnly.ShowEditor = page.ShowEditor;
    readOnly.AdvGlowButton4Click();
    EXPECT_EQ(Messages.ShownBoxes().back().Kind, ui::TMsgKind::Plain);
    EXPECT_TRUE(Messages.ShownBoxes().back().Text.contains("Run As Administrator"));
    EXPECT_EQ(editors, 0);
}

// The grid in the page area the main window gives its pages, and in a wider
// one: the six columns fill the grid's width without a scroll bar, every
// column title whole, the title column taking what the others leave.
TEST_F(TodoPageTest, ColumnsFillTheGridWithEveryTitleWhole) {
    // The first size is the page area the main window gives its pages; the second is wider.
    for (const QSize size : {QSize(562, 492), QSize(760, 492)}) {
        app::TTodoPage page(Data);
        page.resize(size);
        page.show();
        // Lets the show and resize events run so the header has laid out its sections before they
        // are measured.
        QCoreApplication::processEvents();
        const ui::TDBGrid& grid = *page.DBGrid2;
        const QHeaderView& header = *grid.horizontalHeader();
        ASSERT_EQ(header.count(), 6);
        EXPECT_EQ(grid.horizontalScrollBar()->maximum(), 0) << size.width();
        // The sections together are exactly the viewport's width: no gap and nothing to scroll.
        EXPECT_EQ(header.length(), grid.viewport()->width()) << size.width();
        for (int i = 0; i < header.count(); ++i) {
            const QString title = grid.model()->headerData(i, Qt::Horizontal).toString();
            EXPECT_LE(header.fontMetrics().horizontalAdvance(title), header.sectionSize(i))
                << size.width() << " " << title.toStdString();
            EXPECT_GE(header.sectionViewportPosition(i), 0) << size.width() << " " << title.toStdString();
        }
        EXPECT_GT(header.sectionSize(0), header.sectionSize(1)) << "the title column is the wide one";
    }
}

}  // namespace
