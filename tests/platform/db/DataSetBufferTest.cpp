// The buffer ring: the same rows whatever the buffer count, a window that
// stays consistent, and bookmarks that come back to their rows.
#include <gtest/gtest.h>

#include "DataSetTestSupport.h"

namespace db::test {
namespace {

// A grid's link: reads the IDs of the records in its window.
class GridLink : public TDataLink {
public:
    std::vector<int32_t> Window() {
        std::vector<int32_t> ids;
        const int32_t active = ActiveRecord();
        for (int32_t i = 0; i < RecordCount(); ++i) {
            SetActiveRecord(i);
            ids.push_back(DataSet()->FieldByName("ID").AsInteger());
        }
        SetActiveRecord(active);
        return ids;
    }
};

struct Step {
    int32_t Id;
    bool Bof, Eof;
    std::vector<int32_t> Window;
    bool operator==(const Step&) const = default;
};

// Drives one sequence of moves and edits and notes where each leaves the
// data set; checks on the way that the grid's window is a run of
// consecutive rows that holds the active one.
std::vector<Step> RunSequence(int32_t BufferCount) {
    ArrayDataSet ds(PeopleColumns());
    TDataSource source;
    source.SetDataSet(&ds);
    GridLink grid;
    grid.SetBufferCount(BufferCount);
    grid.SetDataSource(&source);
    ds.Open();
    FillPeople(ds, 20);
    EXPECT_EQ(ds.BufferCount(), BufferCount);

    std::vector<Step> steps;
    auto note = [&] {
        const std::vector<int32_t> window = grid.Window();
        const int32_t id = ds.IsEmpty() ? -1 : ds.FieldByName("ID").AsInteger();
        EXPECT_EQ(static_cast<int32_t>(window.size()), std::min(BufferCount, ds.RowCount()));
        EXPECT_EQ(window[static_cast<size_t>(grid.ActiveRecord())], id);
        // The window is a run of consecutive rows in the data set's order.
        std::vector<int32_t> order;
        for (int32_t r = 0; r < ds.RowCount(); ++r) order.push_back(ds.RowInt(r, 1));
        const auto first = std::find(order.begin(), order.end(), window[0]);
        ASSERT_LE(first + static_cast<std::ptrdiff_t>(window.size()), order.end());
        EXPECT_TRUE(std::equal(window.begin(), window.end(), first));
        steps.push_back({id, ds.Bof(), ds.Eof(), {}});
    };
    ds.First();
    note();
    for (int i = 0; i < 3; ++i) {
        ds.Next();
        note();
    }
    EXPECT_EQ(ds.MoveBy(10), 10);
    note();
    ds.Prior();
    note();
    EXPECT_EQ(ds.MoveBy(-5), -5);
    note();
    ds.Last();
    note();
    ds.Prior();
    note();
    EXPECT_EQ(ds.MoveBy(-100), -18);
    note();
    EXPECT_EQ(ds.MoveBy(100), 19);
    note();
    ds.Next();  // at the end: no move
    note();
    ds.SetRecNo(12);
    note();
    EXPECT_EQ(ds.RecNo(), 12);
    ds.Insert();
    ds.FieldByName("ID").SetAsInteger(100);
    ds.Post();
    note();
    ds.Next();
    note();
    ds.Delete();
    note();
    ds.Prior();
    note();
    EXPECT_TRUE(ds.Locate("ID", Variant(int32_t{7}), 0));
    note();
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(200);
    ds.Post();
    note();
    ds.Refresh();
    note();
    ds.First();
    ds.Delete();
    note();
    EXPECT_EQ(ds.RecordCount(), 20);
    return steps;
}

TEST(DataSetBuffers, SameRowsForBufferCountsOneAndSeven) {
    const std::vector<Step> one = RunSequence(1);
    const std::vector<Step> seven = RunSequence(7);
    const std::vector<Step> three = RunSequence(3);
    ASSERT_EQ(one.size(), seven.size());
    EXPECT_EQ(one, seven);
    EXPECT_EQ(one, three);
    const std::vector<int32_t> expectedIds = {1, 2, 3, 4, 14, 13, 8, 20, 19, 1, 20, 20, 12, 100, 12, 13, 100, 7, 200,
                                              200, 2};
    std::vector<int32_t> ids;
    for (const Step& s : one) ids.push_back(s.Id);
    EXPECT_EQ(ids, expectedIds);
    EXPECT_TRUE(one[0].Bof);
    EXPECT_TRUE(one[9].Bof);     // MoveBy(-100) stops at the first record
    EXPECT_TRUE(one[10].Eof);    // MoveBy(100) stops at the last
    EXPECT_TRUE(one[11].Eof);
}

// A grid of seven rows over twenty records shows seven consecutive records
// around the active one, and follows the moves.
TEST(DataSetBuffers, GridWindowFollowsTheActiveRecord) {
    ArrayDataSet ds(PeopleColumns());
    TDataSource source;
    source.SetDataSet(&ds);
    GridLink grid;
    grid.SetBufferCount(7);
    grid.SetDataSource(&source);
    ds.Open();
    FillPeople(ds, 20);
    ds.First();
    EXPECT_EQ(grid.Window(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(grid.ActiveRecord(), 0);
    ds.MoveBy(8);
    EXPECT_EQ(grid.Window(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(grid.ActiveRecord(), 6);
    ds.MoveBy(-3);
    EXPECT_EQ(grid.Window(), (std::vector<int32_t>{3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(grid.ActiveRecord(), 3);
    ds.Last();
    EXPECT_EQ(grid.Window(), (std::vector<int32_t>{14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(grid.ActiveRecord(), 6);
    // A smaller second link keeps its own window inside the ring.
    GridLink small;
    small.SetBufferCount(2);
    small.SetDataSource(&source);
    EXPECT_EQ(small.Window(), (std::vector<int32_t>{19, 20}));
    ds.Prior();
    EXPECT_EQ(small.Window(), (std::vector<int32_t>{19, 20}));
    ds.Prior();
    EXPECT_EQ(small.Window(), (std::vector<int32_t>{18, 19}));
    // Dropping the grid shrinks the ring to what the remaining link needs.
    grid.SetDataSource(nullptr);
    EXPECT_EQ(ds.BufferCount(), 2);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 18);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 19);
}

TEST(DataSetBookmarks, ComeBackToTheirRowsAfterInsertsAndDeletes) {
    ArrayDataSet ds(PeopleColumns());
    ds.Open();
    FillPeople(ds, 10);
    ASSERT_TRUE(ds.Locate("ID", Variant(int32_t{6}), 0));
    const TBookmark six = ds.GetBookmark();
    ASSERT_EQ(six.size(), 7u);
    EXPECT_EQ(six[6], 0);  // the seventh byte is never written by the data set and comes zeroed
    ds.Next();
    const TBookmark seven = ds.GetBookmark();

    ds.First();
    ds.Insert();
    ds.FieldByName("ID").SetAsInteger(50);
    ds.Post();
    ds.InsertRecord({Variant(int32_t{51})});
    ds.Locate("ID", Variant(int32_t{5}), 0);
    ds.Delete();
    ds.Locate("ID", Variant(int32_t{8}), 0);
    ds.Delete();
    ds.Last();

    ds.GotoBookmark(six);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 6);
    EXPECT_TRUE(ds.BookmarkValid(six));
    EXPECT_EQ(ds.CompareBookmarks(six, seven), -1);
    EXPECT_EQ(ds.CompareBookmarks(seven, six), 1);
    EXPECT_EQ(ds.CompareBookmarks(six, ds.GetBookmark()), 0);
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 7);

    ds.Delete();  // seven goes
    EXPECT_FALSE(ds.BookmarkValid(seven));
    EXPECT_TRUE(ds.BookmarkValid(six));
    const int32_t here = ds.FieldByName("ID").AsInteger();
    EXPECT_THROW(ds.GotoBookmark(seven), EDatabaseError);  // "Record not found"
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), here);
}

TEST(DataSetBookmarks, EmptyBookmarks) {
    ArrayDataSet ds(PeopleColumns());
    ds.Open();
    EXPECT_TRUE(ds.GetBookmark().empty());  // nothing to mark in an empty data set
    FillPeople(ds, 2);
    ds.First();
    const TBookmark b = ds.GetBookmark();
    const TBookmark none;
    EXPECT_EQ(ds.CompareBookmarks(none, none), 0);
    EXPECT_EQ(ds.CompareBookmarks(b, none), -1);
    EXPECT_EQ(ds.CompareBookmarks(none, b), 1);
    EXPECT_FALSE(ds.BookmarkValid(none));
    ds.Last();
    ds.GotoBookmark(none);  // no move
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    ds.Insert();
    EXPECT_TRUE(ds.GetBookmark().empty());  // a record being inserted has no bookmark yet
    EXPECT_EQ(ds.RecNo(), -1);
    ds.Cancel();
}

}  // namespace
}  // namespace db::test
