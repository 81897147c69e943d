// The data grid over the contacts table: rows and headers, the current row
// following the data set and moving it, a record being inserted shown where
// it goes, edits in place, and the row-colour hook.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QItemSelectionModel>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/dbaware/DBGrid.h"
#include "tests/platform/ui/dbaware/DBAwareTestSupport.h"
#include "tests/platform/ui/support/InkGroups.h"

namespace ui::test {
namespace {

// The fixture's grid takes two explicit columns and is bound to peopleSource before any test body
// runs, so each test starts on the first record of three rows.
class DBGridTest : public DBAwareTest {
protected:
    DBGridTest() {
        // Column 0 has a caption and a width of 120. Column 1 has an empty caption and -1, and the
        // first test shows that its header falls back to the field name "City".
        grid.SetColumns({{"FName", QStringLiteral("نام"), 120}, {"City", {}, -1}});
        grid.SetDataSource(&peopleSource);
    }
    TDBGridModel& model() { return grid.Model(); }
    // Reads the default display role, so this is the text the grid shows, including an unposted
    // record's value.
    QString Cell(int Row, int Column) { return model().data(model().index(Row, Column)).toString(); }
    QStringList Names() {
        QStringList out;
        // Walks every row the model reports, so a record being inserted appears in the list as an
        // extra row.
        for (int r = 0; r < model().rowCount(); ++r) out << Cell(r, 0);
        return out;
    }
    // The row the view shows as current and selected (-1: none).
    int ViewRow() {
        const QModelIndexList rows = grid.selectionModel()->selectedRows();
        const int current = grid.currentIndex().isValid() ? grid.currentIndex().row() : -1;
        // Returns -2 when the selection disagrees with the current index: more than one row is
        // selected, or the single selected row isn't the current one. A check against 0..n or -1
        // therefore also proves that the selection keeps in step.
        if (rows.size() > 1 || (rows.size() == 1 && rows[0].row() != current)) return -2;
        return current;
    }
    // A click on a row: the view's current row changes, the data set
    // follows once the view is done with the event.
    void Click(int Row) {
        // ClearAndSelect | Rows does what a user's click does: it selects the whole row and makes
        // it current.
        grid.selectionModel()->setCurrentIndex(model().index(Row, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The data set moves only after the view has finished with the event, so without
        // processEvents, CurrentId would still read the old record.
        QCoreApplication::processEvents();
    }
    // Reads the data set's current record, not the view's row, so a test can tell the two apart
    // when a move is refused.
    int32_t CurrentId() { return people.FieldByName("ID").AsInteger(); }

    TDBGrid grid;
};

TEST_F(DBGridTest, ShowsTheRowsAndFollowsTheCurrentRecord) {
    // The grid is right-to-left although the fixture never sets a direction.
    EXPECT_EQ(grid.layoutDirection(), Qt::RightToLeft);
    ASSERT_EQ(model().columnCount(), 2);
    EXPECT_EQ(model().headerData(0, Qt::Horizontal).toString(), QStringLiteral("نام"));
    EXPECT_EQ(model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("City"));
    EXPECT_EQ(grid.columnWidth(0), 120);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("علی"), QStringLiteral("مریم"), QStringLiteral("رضا")}));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("C3"));
    // Both the model's notion of the current row and the view's current index start on the data
    // set's first record.
    EXPECT_EQ(model().CurrentRow(), 0);
    EXPECT_EQ(ViewRow(), 0);

    people.Next();
    EXPECT_EQ(model().CurrentRow(), 1);
    EXPECT_EQ(ViewRow(), 1);
    people.Last();
    EXPECT_EQ(ViewRow(), 2);
    people.First();
    EXPECT_EQ(ViewRow(), 0);

    // Filtered, deleted, closed: the rows follow.
    people.SetOnFilterRecord([](db::TDataSet& d, bool& Accept) { Accept = d.FieldByName("ID").AsInteger() != 2; });
    // The filter rejects ID 2, the second row, and the model drops that row at once. Unfiltering
    // at 75 brings it back.
    people.SetFiltered(true);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("علی"), QStringLiteral("رضا")}));
    people.SetFiltered(false);
    people.Next();
    // Next lands on ID 2, so Delete removes the middle row. The view then lands on row 1, which
    // now holds ID 3, the record after the deleted one.
    people.Delete();
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("علی"), QStringLiteral("رضا")}));
    EXPECT_EQ(ViewRow(), 1);
    EXPECT_EQ(CurrentId(), 3);
    // Closing empties the model and clears the current index, so ViewRow gives -1 rather than a
    // stale row.
    people.Close();
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(ViewRow(), -1);
    // The reopened data set keeps the deletion, so two rows come back, with the current row on the
    // first.
    people.Open();
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(ViewRow(), 0);
}

// With no SetColumns, the grid takes one column for each visible field. Notes is hidden, which
// leaves 5 columns. The header of column 1 uses FName's display label, and column 4 shows
// MonthDay, whose value on row 1 is "10".
TEST_F(DBGridTest, WithoutColumnsEveryVisibleFieldShows) {
    TDBGrid all;
    people.FieldByName("Notes").SetVisible(false);
    people.FieldByName("FName").SetDisplayLabel("First name");
    // The field's visibility and label are changed before binding; this test does not cover
    // changes made after binding.
    all.SetDataSource(&peopleSource);
    ASSERT_EQ(all.Model().columnCount(), 5);
    EXPECT_EQ(all.Model().headerData(1, Qt::Horizontal).toString(), QStringLiteral("First name"));
    EXPECT_EQ(all.Model().headerData(4, Qt::Horizontal).toString(), QStringLiteral("MonthDay"));
    EXPECT_EQ(all.Model().data(all.Model().index(1, 4)).toString(), QStringLiteral("10"));
}

TEST_F(DBGridTest, ChoosingARowMovesTheDataSetThere) {
    Click(2);
    EXPECT_EQ(CurrentId(), 3);
    EXPECT_EQ(model().CurrentRow(), 2);
    Click(0);
    EXPECT_EQ(CurrentId(), 1);
    // A pending change is posted before the move.
    people.Edit();
    people.FieldByName("FName").SetAsWideString(u"نرگس");
    Click(1);
    EXPECT_EQ(people.State(), db::dsBrowse);
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_EQ(Names()[0], QStringLiteral("نرگس"));
    // A move the data set refuses leaves the view on the data set's row.
    people.Edit();
    // ID is required, so the post that the move triggers fails. One message box is shown, the
    // record stays in edit, and the view stays on row 1 instead of the clicked row 2. Cancel
    // discards the failed edit.
    people.FieldByName("ID").Clear();  // required
    Click(2);
    EXPECT_EQ(messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(people.State(), db::dsEdit);
    EXPECT_EQ(ViewRow(), 1);
    people.Cancel();
}

TEST_F(DBGridTest, ARecordBeingInsertedShowsWhereItGoes) {
    struct Case {
        const char* What;
        std::function<void(db::TDataSet&)> Start;
        // Insert places the blank record before the current one. Append places it after the last
        // record, so it lands on row 3 even though First was called.
        int Row;  // the new record's row
        QStringList AfterPost;
    };
    const QString a = QStringLiteral("علی"), m = QStringLiteral("مریم"), r = QStringLiteral("رضا"),
                  n = QStringLiteral("نو");
    const Case cases[] = {
        {"insert before the first", [](db::TDataSet& d) { d.First(); d.Insert(); }, 0, {n, a, m, r}},
        {"insert before the second", [](db::TDataSet& d) { d.First(); d.Next(); d.Insert(); }, 1, {a, n, m, r}},
        {"insert before the last", [](db::TDataSet& d) { d.Last(); d.Insert(); }, 2, {a, m, n, r}},
        {"append", [](db::TDataSet& d) { d.First(); d.Append(); }, 3, {a, m, r, n}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Start(people);
        // While the record is unposted, the model reports it as a fourth row at the position where
        // it will go.
        ASSERT_EQ(model().rowCount(), 4);
        EXPECT_EQ(model().CurrentRow(), c.Row);
        EXPECT_EQ(ViewRow(), c.Row);
        // The new record starts empty in the grid. A value set through the field shows in the cell
        // immediately, before any post.
        EXPECT_EQ(Cell(c.Row, 0), QString());
        people.FieldByName("FName").SetAsWideString(u"نو");
        EXPECT_EQ(Cell(c.Row, 0), n);
        // Cancel removes the extra row, leaving the original three names in order.
        people.Cancel();
        EXPECT_EQ(Names(), (QStringList{a, m, r}));

        // The second pass posts the record with ID 9. It must land on the same row it was shown on
        // during the insert, with the view still on it. The Delete at 157 restores the three rows
        // for the next case.
        c.Start(people);
        people.FieldByName("ID").SetAsInteger(9);
        people.FieldByName("FName").SetAsWideString(u"نو");
        people.Post();
        EXPECT_EQ(Names(), c.AfterPost);
        EXPECT_EQ(ViewRow(), c.Row);
        EXPECT_EQ(CurrentId(), 9);
        people.Delete();
        EXPECT_EQ(Names(), (QStringList{a, m, r}));
    }
    // Into an empty table.
    while (!people.IsEmpty()) people.Delete();
    EXPECT_EQ(model().rowCount(), 0);
    people.Insert();
    EXPECT_EQ(model().rowCount(), 1);
    EXPECT_EQ(ViewRow(), 0);
    people.Cancel();
    EXPECT_EQ(model().rowCount(), 0);
}

// Row 1 is not the current row (row 0 is). setData therefore moves the data set to ID 2, puts it
// in edit, and writes the field. The new value shows both before and after the post.
TEST_F(DBGridTest, CellsEditedInPlaceGoIntoTheirFields) {
    const QModelIndex cell = model().index(1, 0);
    ASSERT_TRUE(model().flags(cell) & Qt::ItemIsEditable);
    EXPECT_TRUE(model().setData(cell, QStringLiteral("سینا")));
    EXPECT_EQ(CurrentId(), 2);
    EXPECT_EQ(people.State(), db::dsEdit);
    EXPECT_EQ(people.FieldByName("FName").AsWideString(), u"سینا");
    EXPECT_EQ(Cell(1, 0), QStringLiteral("سینا"));
    people.Post();
    EXPECT_EQ(Cell(1, 0), QStringLiteral("سینا"));

    // No editing in a read-only grid, a read-only field or data set, or
    // without AutoEdit on a record not in edit.
    struct Case {
        const char* What;
        std::function<void()> Set, Unset;
    };
    // Each case switches one condition on, checks that setData is refused, and switches the
    // condition off again, so the next case tests only its own condition.
    const Case cases[] = {
        {"read-only grid", [&] { grid.SetReadOnly(true); }, [&] { grid.SetReadOnly(false); }},
        {"read-only field", [&] { people.FieldByName("FName").SetReadOnly(true); },
         [&] { people.FieldByName("FName").SetReadOnly(false); }},
        {"read-only data set", [&] { people.ReadOnlyData = true; }, [&] { people.ReadOnlyData = false; }},
        {"no AutoEdit", [&] { peopleSource.SetAutoEdit(false); }, [&] { peopleSource.SetAutoEdit(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Set();
        // A refused edit returns false, leaves the data set in browse and leaves the cell's text
        // unchanged.
        EXPECT_FALSE(model().setData(model().index(0, 0), QStringLiteral("x")));
        EXPECT_EQ(people.State(), db::dsBrowse);
        EXPECT_EQ(Cell(0, 0), QStringLiteral("علی"));
        c.Unset();
    }
    // None of the refusals shows a message box; setData simply returns false.
    EXPECT_TRUE(messages.ShownBoxes().empty());
}

TEST_F(DBGridTest, RowColourHookSeesTheRowAndItsValues) {
    const QColor odd(238, 235, 221), selected(94, 204, 234), family(187, 221, 232);
    grid.SetOnRowColor([&](const TDBGridRow& Row) -> std::optional<QColor> {
        // The order of the checks decides the colour: selected beats group 10, and group 10 beats
        // odd RecNo. RecNo here counts from 1, so row 0 has RecNo 1 and row 2 has RecNo 3.
        if (Row.Selected()) return selected;
        if (db::VarSameValue(Row.Value("GroupID"), db::Variant(int32_t{10}))) return family;
        if (Row.RecNo() % 2 == 1) return odd;
        return std::nullopt;
    });
    // The colour is read from column 1 as BackgroundRole, showing that the hook colours every cell
    // of the row, not only the first.
    auto colour = [&](int Row) { return model().data(model().index(Row, 1), Qt::BackgroundRole); };
    EXPECT_EQ(colour(0).value<QColor>(), selected);
    EXPECT_EQ(colour(1).value<QColor>(), family);  // group 10
    EXPECT_EQ(colour(2).value<QColor>(), odd);
    people.Next();
    // After Next, row 0 (RecNo 1, odd, not in group 10) loses the selected colour and gets the odd
    // one, while row 1 takes the selected colour.
    EXPECT_EQ(colour(0).value<QColor>(), odd);
    EXPECT_EQ(colour(1).value<QColor>(), selected);
    people.Next();
    EXPECT_EQ(colour(1).value<QColor>(), family);
    // A value changed in the record buffer is what the hook sees.
    people.Edit();
    people.FieldByName("GroupID").SetAsInteger(10);
    people.Prior();
    // Row 2 is no longer current and now holds GroupID 10, so the family colour wins over its odd
    // RecNo 3.
    EXPECT_EQ(colour(2).value<QColor>(), family);
    // No colour: the default.
    grid.SetOnRowColor(nullptr);
    // With no hook, BackgroundRole gives an invalid variant, and the view paints its default
    // background.
    EXPECT_FALSE(colour(0).isValid());
}

// A cell's text stands clear of the cell's sides, right-aligned Persian
// and left-to-right values alike, in a plain row and in the current one.
TEST_F(DBGridTest, CellTextsKeepClearOfTheCellsSides) {
    // Giving the current row a colour makes the test cover text on the selected background as well
    // as on a plain one.
    grid.SetOnRowColor([](const TDBGridRow& Row) -> std::optional<QColor> {
        if (Row.Selected()) return QColor(94, 204, 234);
        return std::nullopt;
    });
    // The grid must be shown and its events processed before grab has a painted viewport to read.
    grid.resize(400, 200);
    grid.show();
    QCoreApplication::processEvents();
    const QImage shot = grid.viewport()->grab().toImage();
    for (int row : {0, 1})
        for (int column : {0, 1}) {
            const QRect cell = grid.visualRect(model().index(row, column));
            // The pixel one below the cell's top edge at its centre is taken as the background
            // colour, away from the text.
            const QRgb background = shot.pixel(cell.center().x(), cell.top() + 1);
            // left and right start swapped, so if a cell has no ink at all, left stays greater
            // than right and the ASSERT_LE at 254 catches it.
            int left = cell.right(), right = cell.left();
            for (int y = cell.top() + 1; y < cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    if (qGray(shot.pixel(x, y)) + 60 < qGray(background)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_LE(left, right) << "no text in cell " << row << "," << column;
            // The text must keep at least 6 px from each side, both on row 0 (current, coloured)
            // and row 1 (plain), in both columns.
            EXPECT_GE(left - cell.left(), 6) << row << "," << column;
            EXPECT_GE(cell.right() - right, 6) << row << "," << column;
        }
    grid.hide();
}

// A value without a right-to-left letter (a phone number typed with spaces)
// reads in the grid in the order it was typed: in a right-to-left cell its
// groups of digits would stand in reverse, the last group first.
TEST_F(DBGridTest, ValuesWithoutPersianLettersReadInTheirWrittenOrder) {
    // The City of row 0 is set to a single digit, three spaces and four digits. The edit goes
    // through the grid model and is then posted.
    ASSERT_TRUE(model().setData(model().index(0, 1), QStringLiteral("1   2222")));
    people.Post();
    grid.resize(400, 200);
    grid.show();
    QCoreApplication::processEvents();
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(model().index(0, 1));
    const QRgb background = shot.pixel(cell.center().x(), cell.top() + 1);
    // The rectangle is taken 2 px inside each cell edge before InkGroups scans it. The test reads
    // Groups[0] as the left group.
    const TInkGroups ink = InkGroups(shot, cell.adjusted(2, 2, -2, -2), background);
    ASSERT_EQ(ink.Groups.size(), 2u) << ink.Text();
    const auto& groups = ink.Groups;
    // The single digit is narrower than the four-digit group. Typed order puts the narrow group on
    // the left; reversed order would make leftWidth the wider one.
    const int leftWidth = groups[0].second - groups[0].first, rightWidth = groups[1].second - groups[1].first;
    EXPECT_LT(leftWidth, rightWidth) << "the single digit first, on the left, as typed";
    grid.hide();
}

}  // namespace
}  // namespace ui::test
