// UNION [ALL], INTERSECT and EXCEPT against SQLite over rows with NULLs
// and duplicates; CORRESPONDING; queries of different widths and columns
// that cannot be compared are refused, never cut or dropped.

#include "engine/sql/plan/setops/VOZAOUnion.h"
#include "tests/engine/sql/plan/join/RelationOracle.h"

namespace {

using namespace voz_plan_test;

// Runs TVOZAOUnion over two Select nodes and compares its rows with SQLite's UNION, UNION ALL,
// INTERSECT and EXCEPT. Union passes the set type, duplicate removal, CORRESPONDING and an
// optional BY list to the constructor. Errors in width, in names or in column types are raised by
// the constructor, so those tests only build the node.
const std::vector<TColumn> kA = {{"K", 'i'}, {"X", 's'}};
const std::vector<TColumn> kB = {{"K", 'i'}, {"Y", 's'}};

class UnionTest : public RelationTest {
protected:
    // The two null arguments are left empty by every test here.
    std::unique_ptr<TVOZAOUnion> Union(TVOZUnionType Type, bool Distinct, std::unique_ptr<TVOZAO> Left,
                                       std::unique_ptr<TVOZAO> Right, bool Corresponding = false,
                                       const TVOZFields* By = nullptr) {
        return std::make_unique<TVOZAOUnion>(std::move(Left), std::move(Right), Type, nullptr, nullptr,
                                             Corresponding, Distinct, By);
    }
};

TEST_F(UnionTest, EverySetOperationMatchesSqlite) {
    struct Case {
        uint32_t Seed;
        int32_t LeftRows, RightRows;
    };
    // The cases include an empty left input and an empty right input.
    const Case cases[] = {{1, 15, 12}, {2, 6, 20}, {3, 0, 5}, {4, 7, 0}, {5, 25, 25}};
    struct Op {
        TVOZUnionType Type;
        bool Distinct;
        const char* Sql;
    };
    // UNION ALL is the only operation run with Distinct false.
    const Op ops[] = {{autUnion, true, "UNION"},
                      {autUnion, false, "UNION ALL"},
                      {autIntersect, true, "INTERSECT"},
                      {autExcept, true, "EXCEPT"}};
    for (const Case& c : cases) {
        // Keys from a range of three, texts from six letters: many equal
        // rows within and across the inputs.
        AddTable("A", kA, RandomKeyed(c.Seed, c.LeftRows, 3));
        AddTable("B", kB, RandomKeyed(c.Seed + 70, c.RightRows, 3));
        for (const Op& op : ops) {
            SCOPED_TRACE("seed " + std::to_string(c.Seed) + ", " + op.Sql);
            // The right column Y pairs with X by position.
            auto u = Union(op.Type, op.Distinct, Select("A", {"K", "X"}), Select("B", {"K", "Y"}));
            u->Execute(true, nullptr, nullptr);
            EXPECT_EQ(ResultRows(*u), Sqlite.Rows(std::string("SELECT K, X FROM A ") + op.Sql + " SELECT K, Y FROM B"));
            // The result columns take the left query's names.
            EXPECT_EQ(ResultColumns(*u), (std::vector<std::string>{"K", "X"}));
        }
        // Dropped so that the next case can add tables under the same names.
        DropTable("A");
        DropTable("B");
    }
}

TEST_F(UnionTest, UnionAllListsTheLeftRowsFirst) {
    AddTable("A", kA, {{"2", "b"}, {"1", "a"}, {"2", "b"}});
    AddTable("B", kB, {{"0", "z"}, {"1", "a"}});
    auto u = Union(autUnion, false, Select("A", {"K", "X"}), Select("B", {"K", "Y"}));
    u->Execute(true, nullptr, nullptr);
    // Compared in order: the three left rows, duplicates included, come before the right rows.
    EXPECT_EQ(OrderedResultRows(*u), Sqlite.OrderedRows("SELECT K, X FROM A UNION ALL SELECT K, Y FROM B"));
}

TEST_F(UnionTest, CorrespondingPairsColumnsByName) {
    AddTable("A", kA, RandomKeyed(41, 9, 3));
    AddTable("C", {{"X", 's'}, {"Z", 'i'}, {"K", 'i'}}, {{"a", "7", "1"}, {"b", "8", TCell()}, {"q", "9", "2"}});
    // C lists X, Z and K. With CORRESPONDING, K and X, common to both sides, are paired by name
    // and Z is left out.
    auto u = Union(autUnion, true, Select("A", {"K", "X"}), Select("C", {"X", "Z", "K"}), true);
    u->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(*u), Sqlite.Rows("SELECT K, X FROM A UNION SELECT K, X FROM C"));

    // The BY list names k in lower case and matches K.
    TVOZFields by;
    by.push_back(Column("k"));
    auto byK = Union(autExcept, true, Select("A", {"K", "X"}), Select("C", {"X", "Z", "K"}), true, &by);
    byK->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(*byK), Sqlite.Rows("SELECT K FROM A EXCEPT SELECT K FROM C"));

    TVOZFields empty;
    // An empty BY list is refused.
    EXPECT_EQ(NativeErrorOf([&] { Union(autUnion, true, Select("A", {"K"}), Select("C", {"K"}), true, &empty); }),
              10337);
    TVOZFields missing;
    // Z exists only in C, so BY Z names a column that the left query lacks.
    missing.push_back(Column("Z"));
    EXPECT_EQ(NativeErrorOf([&] { Union(autUnion, true, Select("A", {"K"}), Select("C", {"Z"}), true, &missing); }),
              10339);
}

TEST_F(UnionTest, QueriesOfDifferentWidthsAreRefusedNotCut) {
    AddTable("A", kA, {{"1", "a"}});
    AddTable("B", kB, {{"1", "b"}});
    for (TVOZUnionType type : {autUnion, autIntersect, autExcept}) {
        for (bool distinct : {true, false}) {
            // The message states both widths, 2 and 1, for every operation with and without
            // DISTINCT.
            EXPECT_EQ(MessageOf([&] { Union(type, distinct, Select("A", {"K", "X"}), Select("B", {"K"})); }),
                      "Queries of a set operation have different numbers of columns: 2 and 1 - Native error: 10333");
        }
    }
}

TEST_F(UnionTest, BlobColumnsAreKeptByUnionAllAndRefusedWhereRowsAreCompared) {
    AddTable("P", {{"K", 'i'}, {"PIC", 'b'}}, {{"1", TCell()}, {"2", TCell()}});
    AddTable("Q", {{"K", 'i'}, {"PIC", 'b'}}, {{"3", TCell()}});
    // UNION ALL keeps the BLOB column and its NULL values without comparing rows.
    auto all = Union(autUnion, false, Select("P", {"K", "PIC"}), Select("Q", {"K", "PIC"}));
    all->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultColumns(*all), (std::vector<std::string>{"K", "PIC"}));
    EXPECT_EQ(ResultRows(*all), (std::vector<std::string>{"1|NULL", "2|NULL", "3|NULL"}));
    // INTERSECT and EXCEPT compare rows, and they refuse the BLOB column when the node is built.
    for (TVOZUnionType type : {autIntersect, autExcept})
        EXPECT_EQ(NativeErrorOf([&] { Union(type, true, Select("P", {"K", "PIC"}), Select("Q", {"K", "PIC"})); }),
                  10313);
}

}  // namespace
