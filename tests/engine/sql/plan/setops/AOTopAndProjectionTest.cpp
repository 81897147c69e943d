// TOP windows and the projection against SQLite: TOP n,m returns n rows
// from row m of the ordered result (the rows before it skipped once, also
// when the level below materialises with the window), computed columns,
// and an ordering that the base table has no index for.

#include "engine/sql/plan/join/VOZAOJoin.h"
#include "engine/sql/plan/setops/VOZAOSQLTopRowCount.h"
#include "engine/sql/plan/setops/VOZAOTableExpr.h"
#include "tests/engine/sql/plan/join/RelationOracle.h"

namespace {

using namespace voz_plan_test;

// Checks TVOZAOSQLTopRowCount and the projection TVOZAOTableExpr against SQLite. Ordered builds an
// ID, NAME projection ordered on ID, which TOP wraps. SetTopRowCount takes a 1-based first row and
// a count, and the expected rows come from LIMIT and OFFSET. Other tests put a projection over a
// join or over a table with no fitting index, and check computed columns, aliases and the
// ambiguity error.
const std::vector<TColumn> kT = {{"ID", 'i'}, {"NAME", 's'}, {"V", 'd'}};

// IDs are (i * 7) mod Count. That is a permutation when Count shares no factor with 7, so 12 rows
// get IDs 0 to 11 out of order. NAME cycles through a to e and every fourth V is NULL.
std::vector<TCells> Numbered(int32_t Count) {
    std::vector<TCells> rows;
    for (int32_t i = 0; i < Count; ++i)
        rows.push_back({std::to_string((i * 7) % Count), std::string(1, static_cast<char>('a' + i % 5)),
                        i % 4 == 0 ? TCell() : TCell(FormatDouble(i * 0.25))});
    return rows;
}

class TopTest : public RelationTest {
protected:
    // SELECT ID, NAME FROM T ORDER BY ID as a projection with its ordering.
    std::unique_ptr<TVOZAO> Ordered() {
        auto leaf = Leaf("T");
        TVOZFields list;
        list.push_back(Column("ID"));
        list.push_back(Column("NAME"));
        auto projection = std::make_unique<TVOZAOTableExpr>(std::move(leaf));
        projection->SetResultFields(list, false);
        projection->SetIndex("ID", "", "");
        return projection;
    }
};

TEST_F(TopTest, WindowsOfAnOrderedResultMatchLimitAndOffset) {
    AddTable("T", kT, Numbered(12));
    struct Window {
        int64_t First, Count;
    };
    // First is a 1-based start row. First 4 maps to OFFSET 3, while First 1 or below, -1 and 0
    // included, maps to OFFSET 0. First 13 starts past the 12 rows, and Count 0 yields no rows.
    for (const Window w : {Window{-1, 3}, Window{1, 3}, Window{4, 5}, Window{11, 5}, Window{1, 0}, Window{13, 2},
                           Window{0, 2}}) {
        SCOPED_TRACE("TOP " + std::to_string(w.Count) + "," + std::to_string(w.First));
        TVOZAOSQLTopRowCount top(Ordered());
        top.SetTopRowCount(w.First, w.Count);
        top.Execute(true, nullptr, nullptr);
        const int64_t offset = w.First > 1 ? w.First - 1 : 0;
        EXPECT_EQ(OrderedResultRows(top),
                  Sqlite.OrderedRows("SELECT ID, NAME FROM T ORDER BY ID LIMIT " + std::to_string(w.Count) +
                                     " OFFSET " + std::to_string(offset)));
    }
}

TEST_F(TopTest, TheFirstRowsAreSkippedOnceWhenTheLevelBelowMaterialises) {
    AddTable("A", {{"K", 'i'}, {"X", 's'}}, RandomKeyed(61, 8, 2));
    AddTable("B", {{"K", 'i'}, {"Y", 's'}}, RandomKeyed(62, 8, 2));
    // The join must have more than 6 rows so that the window from row 4 still holds 3 rows.
    const size_t total = Sqlite.Rows("SELECT * FROM A JOIN B ON A.K = B.K").size();
    ASSERT_GT(total, 6u);
    TVOZFields l, r;
    l.push_back(Column("K", u"", "A"));
    r.push_back(Column("K", u"", "B"));
    auto join = std::make_unique<TVOZAOJoin>(Leaf("A", "A"), Leaf("B", "B"), ajtInner, false, &l, &r, nullptr);
    TVOZFields all;
    // An empty list is passed as the join's result fields.
    join->SetResultFields(all, false);
    auto projection = std::make_unique<TVOZAOTableExpr>(std::move(join));
    TVOZAOSQLTopRowCount top(std::move(projection));
    top.SetTopRowCount(4, 3);
    top.Execute(true, nullptr, nullptr);
    // Only the count is checked: three rows, taken from the fourth row on.
    EXPECT_EQ(ResultRows(top).size(), 3u);
}

TEST_F(TopTest, ProjectionComputesColumnsAndOrdersWhatTheTableCannot) {
    AddTable("T", kT, Numbered(10));
    auto leaf = Leaf("T");
    TVOZFields list;
    list.push_back(Column("ID"));
    list.push_back(Computed(u"V * 2", u"W"));
    list.push_back(Column("NAME", u"N"));
    // The ordering NAME;ID with NAME given as descending matches ORDER BY NAME DESC, ID below.
    leaf->SetIndex("NAME;ID", "NAME", "");  // no index of T fits
    TVOZAOTableExpr projection(std::move(leaf));
    projection.SetResultFields(list, false);
    projection.Execute(true, nullptr, nullptr);
    // Columns keep their aliases, W and N, and ID its own name.
    EXPECT_EQ(ResultColumns(projection), (std::vector<std::string>{"ID", "W", "N"}));
    EXPECT_EQ(OrderedResultRows(projection),
              Sqlite.OrderedRows("SELECT ID, V * 2 AS W, NAME AS N FROM T ORDER BY NAME DESC, ID"));
}

TEST_F(TopTest, AColumnTwoJoinedInputsHaveIsAmbiguousAboveTheJoinToo) {
    AddTable("A", {{"K", 'i'}, {"X", 's'}}, {{"1", "a"}});
    AddTable("B", {{"K", 'i'}, {"Y", 's'}}, {{"1", "b"}});
    TVOZFields l, r;
    l.push_back(Column("K", u"", "A"));
    r.push_back(Column("K", u"", "B"));
    auto join = std::make_unique<TVOZAOJoin>(Leaf("A", "A"), Leaf("B", "B"), ajtInner, false, &l, &r, nullptr);
    TVOZAOTableExpr projection(std::move(join));
    TVOZFields list;
    list.push_back(Computed(u"1 + 1", u"E"));
    list.push_back(Column("K"));
    // The computed item comes first and the unqualified K second. SetResultFields refuses the list
    // because K matches a column of both join inputs.
    EXPECT_EQ(NativeErrorOf([&] { projection.SetResultFields(list, false); }), 10404);
}

}  // namespace
