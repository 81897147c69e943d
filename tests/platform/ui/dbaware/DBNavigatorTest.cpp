// The navigator: which buttons are enabled in each state of the data set,
// what each button does, the question before a delete, and the buttons'
// right-to-left order.
#include <gtest/gtest.h>

#include <QToolButton>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/dbaware/DBGrid.h"
#include "platform/ui/dbaware/DBNavigator.h"
#include "tests/platform/ui/dbaware/DBAwareTestSupport.h"

namespace ui::test {
namespace {

// The navigator is bound to the shared peopleSource, so its buttons react to each move or state
// change of people.
class DBNavigatorTest : public DBAwareTest {
protected:
    DBNavigatorTest() { nav.SetDataSource(&peopleSource); }
    // One character per button, first to refresh: 1 enabled, 0 disabled.
    std::string Enabled() {
        std::string s;
        // Walks TNavigateBtn values from 0 to NavigateButtonCount-1, giving one character per
        // button in the order listed in the Case comment below.
        for (int i = 0; i < NavigateButtonCount; ++i)
            s += nav.Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
        return s;
    }
    int32_t CurrentId() { return people.FieldByName("ID").AsInteger(); }
    TDBNavigator nav;
};

TEST_F(DBNavigatorTest, ButtonsAreEnabledWhereTheirActionMakesSense) {
    struct Case {
        const char* What;
        std::function<void(ArrayDataSet&)> Reach;
        const char* Enabled;  // first prior next last insert delete edit post cancel refresh
    };
    // Example: "0011111001" at the first record means First and Prior are disabled; Next, Last,
    // Insert, Delete and Edit are enabled; Post and Cancel are disabled; Refresh is enabled.
    const Case cases[] = {
        {"at the first record", [](ArrayDataSet& d) { d.First(); }, "0011111001"},
        {"in the middle", [](ArrayDataSet& d) { d.First(); d.Next(); }, "1111111001"},
        {"at the last record", [](ArrayDataSet& d) { d.Last(); }, "1100111001"},
        {"past the last record", [](ArrayDataSet& d) { d.Last(); d.Next(); }, "1100111001"},
        {"editing", [](ArrayDataSet& d) { d.First(); d.Next(); d.Edit(); }, "1111010111"},
        {"inserting", [](ArrayDataSet& d) { d.First(); d.Insert(); }, "0011010111"},
        {"after a post", [](ArrayDataSet& d) { d.First(); d.Next(); d.Edit(); d.Post(); }, "1111111001"},
        {"read-only", [](ArrayDataSet& d) { d.ReadOnlyData = true; d.First(); d.Next(); }, "1111000001"},
        {"closed", [](ArrayDataSet& d) { d.Close(); }, "0000000000"},
        // Edit on an empty data set inserts, as the data set does.
        {"empty", [](ArrayDataSet& d) { while (!d.IsEmpty()) d.Delete(); }, "0000101001"},
    };
    // "empty" is last because its deletions are never undone; a case after it would start from an
    // empty table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Reach(people);
        EXPECT_EQ(Enabled(), c.Enabled);
        // Each case is undone before the next one: a pending edit or insert is cancelled,
        // read-only is cleared, and a closed data set is reopened.
        if (people.Active()) people.Cancel();
        people.ReadOnlyData = false;
        if (!people.Active()) people.Open();
    }
    // Without a data source nothing is enabled.
    TDBNavigator loose;
    // An unbound navigator has every button disabled, including Refresh and Insert.
    for (int i = 0; i < NavigateButtonCount; ++i) EXPECT_FALSE(loose.Button(static_cast<TNavigateBtn>(i))->isEnabled());
}

TEST_F(DBNavigatorTest, EachButtonRunsItsAction) {
    nav.Button(nbNext)->click();
    EXPECT_EQ(CurrentId(), 2);
    nav.Button(nbLast)->click();
    EXPECT_EQ(CurrentId(), 3);
    nav.Button(nbPrior)->click();
    EXPECT_EQ(CurrentId(), 2);
    nav.Button(nbFirst)->click();
    EXPECT_EQ(CurrentId(), 1);

    nav.Button(nbEdit)->click();
    EXPECT_EQ(people.State(), db::dsEdit);
    people.FieldByName("FName").SetAsWideString(u"ژاله");
    // Cancel discards the typed name, so the field reads the original first name again.
    nav.Button(nbCancel)->click();
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"علی");
    nav.Button(nbEdit)->click();
    people.FieldByName("FName").SetAsWideString(u"ژاله");
    nav.Button(nbPost)->click();
    EXPECT_EQ(people.State(), db::dsBrowse);
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"ژاله");

    nav.Button(nbInsert)->click();
    EXPECT_EQ(people.State(), db::dsInsert);
    // A refused post is shown, and the record stays in insert state.
    nav.Button(nbPost)->click();
    ASSERT_EQ(messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(messages.ShownBoxes()[0].Text, QStringLiteral("Field 'ID' must have a value"));
    EXPECT_EQ(people.State(), db::dsInsert);
    nav.Button(nbCancel)->click();
    EXPECT_EQ(people.RowCount(), 3);

    people.AppendRecord({db::Variant(int32_t{8})});
    people.Edit();
    people.FieldByName("FName").SetAsWideString(u"x");
    people.Post();
    people.Cancel();
    // After the appended record with ID 8 is edited and posted, Refresh must keep the data set on
    // that record and show the posted name.
    nav.Button(nbRefresh)->click();
    EXPECT_EQ(CurrentId(), 8);
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"x");
}

TEST_F(DBNavigatorTest, DeleteAsksFirstUnlessToldNotTo) {
    people.Next();
    // The scripted No leaves the record in place. The box carries the default question with Yes
    // and No buttons.
    messages.Answer(mrNo);
    nav.Button(nbDelete)->click();
    ASSERT_EQ(messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(messages.ShownBoxes()[0].Text, QStringLiteral("Delete record?"));
    EXPECT_EQ(messages.ShownBoxes()[0].Buttons, TMsgButtons::YesNo);
    EXPECT_EQ(people.RowCount(), 3);

    nav.SetDeleteQuestion(QStringLiteral("آیا از حذف گروه انتخابی اطمینان دارید؟"));
    messages.Answer(mrYes);
    // With a custom question and a Yes, ID 2 is deleted and the data set moves to ID 3, the record
    // after it.
    nav.Button(nbDelete)->click();
    EXPECT_EQ(messages.ShownBoxes().back().Text, QStringLiteral("آیا از حذف گروه انتخابی اطمینان دارید؟"));
    EXPECT_EQ(people.RowCount(), 2);
    EXPECT_EQ(CurrentId(), 3);

    // With confirmation off, Delete removes the record without a box, so the box count stays at 2.
    nav.SetConfirmDelete(false);
    nav.Button(nbDelete)->click();
    EXPECT_EQ(people.RowCount(), 1);
    EXPECT_EQ(messages.ShownBoxes().size(), 2u);
    EXPECT_EQ(messages.Unscripted(), 0);
}

TEST_F(DBNavigatorTest, BeforeActionMayTakeTheClickAndOnClickFollows) {
    std::vector<TNavigateBtn> clicked;
    // Handled is set only for Next, so Next's move is skipped and ID stays 1, while Last runs
    // normally.
    nav.BeforeAction = [](TNavigateBtn Button, bool& Handled) { Handled = Button == nbNext; };
    nav.OnClick = [&](TNavigateBtn Button) { clicked.push_back(Button); };
    nav.Button(nbNext)->click();
    EXPECT_EQ(CurrentId(), 1);
    nav.Button(nbLast)->click();
    EXPECT_EQ(CurrentId(), 3);
    // OnClick runs for both buttons, including the one that BeforeAction handled.
    EXPECT_EQ(clicked, (std::vector<TNavigateBtn>{nbNext, nbLast}));
}

TEST_F(DBNavigatorTest, ButtonsRunFromTheRightWithHintsAndAChoiceOfButtons) {
    // The visible set is a bit mask with one bit for each TNavigateBtn value; Prior and Refresh
    // are left out.
    nav.SetVisibleButtons((1u << nbFirst) | (1u << nbLast) | (1u << nbInsert) | (1u << nbDelete) | (1u << nbEdit) |
                          (1u << nbPost) | (1u << nbCancel));
    nav.SetHint(nbFirst, QStringLiteral("اولین گروه"));
    nav.resize(400, 30);
    // The navigator must be shown before isVisible and the buttons' x positions mean anything.
    nav.show();
    EXPECT_FALSE(nav.Button(nbPrior)->isVisible());
    EXPECT_FALSE(nav.Button(nbRefresh)->isVisible());
    EXPECT_TRUE(nav.Button(nbFirst)->isVisible());
    EXPECT_EQ(nav.Button(nbFirst)->toolTip(), QStringLiteral("اولین گروه"));
    // First lies to the right of Last, and Last to the right of Cancel, so the buttons run from
    // right to left in enum order.
    EXPECT_GT(nav.Button(nbFirst)->x(), nav.Button(nbLast)->x());
    EXPECT_GT(nav.Button(nbLast)->x(), nav.Button(nbCancel)->x());
}

// A grid edited in place with a navigator on the same source, as a list
// of groups is kept: the grid reading its rows never disturbs the
// navigator's states, and the navigator's actions show in the grid.
TEST_F(DBNavigatorTest, GridAndNavigatorOnOneSource) {
    // Grid and navigator share groupSource. Delete confirmation is off, so the delete later in the
    // test needs no scripted answer.
    TDBNavigator groupNav;
    TDBGrid grid;
    grid.SetColumns({{"GTitle", QStringLiteral("عنوان گروه"), -1}});
    grid.SetDataSource(&groupSource);
    groupNav.SetDataSource(&groupSource);
    groupNav.SetConfirmDelete(false);
    auto enabled = [&] {
        std::string s;
        for (int i = 0; i < NavigateButtonCount; ++i)
            s += groupNav.Button(static_cast<TNavigateBtn>(i))->isEnabled() ? '1' : '0';
        return s;
    };
    auto titles = [&] {
        QStringList out;
        for (int r = 0; r < grid.Model().rowCount(); ++r)
            out << grid.Model().data(grid.Model().index(r, 0)).toString();
        return out;
    };
    // A navigator move shows in the grid's current row, and reading the grid's rows leaves the
    // navigator's at-last state intact.
    groupNav.Button(nbLast)->click();
    EXPECT_EQ(grid.Model().CurrentRow(), 2);
    EXPECT_EQ(enabled(), "1100111001");
    groupNav.Button(nbFirst)->click();
    EXPECT_EQ(enabled(), "0011111001");

    groupNav.Button(nbNext)->click();
    // Insert from the second record puts the new row at 1, ahead of it. The row count becomes 4,
    // and the navigator shows the editing state.
    groupNav.Button(nbInsert)->click();
    ASSERT_EQ(grid.Model().rowCount(), 4);
    EXPECT_EQ(grid.Model().CurrentRow(), 1);
    EXPECT_EQ(enabled(), "1111010111");
    // GroupID is set through the field and the title through a grid cell, and both end up in the
    // same posted record.
    groups.FieldByName("GroupID").SetAsInteger(15);
    EXPECT_TRUE(grid.Model().setData(grid.Model().index(1, 0), QStringLiteral("همسایگان")));
    // The posted group stays on row 1 between its neighbours, and the navigator returns to its
    // browse state in the middle.
    groupNav.Button(nbPost)->click();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("خانواده"), QStringLiteral("همسایگان"), QStringLiteral("دوستان"),
                                     QStringLiteral("همکاران")}));
    EXPECT_EQ(grid.Model().CurrentRow(), 1);
    EXPECT_EQ(enabled(), "1111111001");

    // The deleted row 1 is removed, and the current row stays at 1, which now holds the group with
    // ID 20.
    groupNav.Button(nbDelete)->click();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("خانواده"), QStringLiteral("دوستان"), QStringLiteral("همکاران")}));
    EXPECT_EQ(grid.Model().CurrentRow(), 1);
    EXPECT_EQ(groups.FieldByName("GroupID").AsInteger(), 20);
    EXPECT_TRUE(messages.ShownBoxes().empty());
}

}  // namespace
}  // namespace ui::test
