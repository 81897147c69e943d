// The join operator against SQLite: every join type over keys with NULLs
// and many-to-many matches, residual conditions of outer joins, NATURAL
// joins, column naming, and the errors of its key lists and of ambiguous
// column names.

#include "engine/sql/plan/join/VOZAOJoin.h"
#include "tests/engine/sql/plan/join/RelationOracle.h"

namespace {

using namespace voz_plan_test;

// Both tables have a column K and a column named differently (X, Y). A join on K therefore shows
// two columns named K, while X and Y can be named without a table.
const std::vector<TColumn> kA = {{"K", 'i'}, {"X", 's'}};
const std::vector<TColumn> kB = {{"K", 'i'}, {"Y", 's'}};

// Each name becomes a column reference qualified by Table. An empty Table leaves the reference
// unqualified, and KeyListErrors uses that to name a column both inputs have.
TVOZFields Keys(const std::string& Table, const std::vector<std::string>& Names) {
    TVOZFields list;
    for (const std::string& n : Names) list.push_back(Column(n, u"", Table));
    return list;
}

class JoinTest : public RelationTest {
protected:
    // A join of tables A and B (aliases A and B) on A.K = B.K (no keys for
    // a cross join), with the select list A.K, A.X, B.K, B.Y.
    std::unique_ptr<TVOZAOJoin> Join(TVOZJoinType Type, std::unique_ptr<TVOZSQLExpression> Condition = nullptr,
                                     bool WithKeys = true) {
        TVOZFields left = Keys("A", {"K"}), right = Keys("B", {"K"});
        // When WithKeys is false, null key lists are passed, so the join is shaped only by Type
        // and Condition. The cross-join cases and the keyless residual cases depend on this.
        auto join = std::make_unique<TVOZAOJoin>(Leaf("A", "A"), Leaf("B", "B"), Type, false,
                                                 WithKeys ? &left : nullptr, WithKeys ? &right : nullptr,
                                                 std::move(Condition));
        TVOZFields list;
        list.push_back(Column("K", u"", "A"));
        list.push_back(Column("X", u"", "A"));
        list.push_back(Column("K", u"", "B"));
        list.push_back(Column("Y", u"", "B"));
        // In the read-only test, true here gave distinct rows. False keeps every joined pair,
        // duplicates included, so the result can be compared with SQLite as a multiset.
        join->SetResultFields(list, false);
        return join;
    }
};

// Inner joins, and any type not listed, map to a plain JOIN. The same text is used in the SQLite
// query and in the trace label.
const char* SqliteJoin(TVOZJoinType Type) {
    switch (Type) {
        case ajtCross: return "CROSS JOIN";
        case ajtLeftOuter: return "LEFT JOIN";
        case ajtRightOuter: return "RIGHT JOIN";
        case ajtFullOuter: return "FULL JOIN";
        default: return "JOIN";
    }
}

// Only key 2 matches. NULL keys never match, so the result is the one matched row, plus A's rows 1
// and NULL padded, plus B's rows 3 and NULL padded: 1 + 2 + 2 = 5.
TEST_F(JoinTest, FullOuterJoinOfTheDocumentedTablesGivesSqlitesFiveRows) {
    AddTable("A", {{"K", 'i'}, {"X", 's'}}, {{"1", "A"}, {"2", "b"}, {TCell(), "n"}});
    AddTable("B", {{"K", 'i'}, {"Y", 's'}}, {{"2", "B"}, {"3", "c"}, {TCell(), "m"}});
    TVOZFields left = Keys("A", {"K"}), right = Keys("B", {"K"});
    TVOZAOJoin join(Leaf("A", "A"), Leaf("B", "B"), ajtFullOuter, false, &left, &right, nullptr);
    // An empty select list shows every column of both inputs, so B's K is renamed K_1.
    TVOZFields all;
    join.SetResultFields(all, false);
    join.Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultColumns(join), (std::vector<std::string>{"K", "X", "K_1", "Y"}));
    const auto expected = Sqlite.Rows("SELECT * FROM A FULL OUTER JOIN B ON A.K = B.K");
    EXPECT_EQ(expected.size(), 5u);
    EXPECT_EQ(ResultRows(join), expected);
}

TEST_F(JoinTest, EveryJoinTypeMatchesSqliteOverNullAndRepeatedKeys) {
    struct Case {
        uint32_t Seed;
        int32_t LeftRows, RightRows, KeyRange;
    };
    // Sizes both ways round (the smaller input goes left for inner and
    // full joins), empty inputs, one key value for all rows.
    const Case cases[] = {{1, 12, 9, 4}, {2, 5, 17, 3}, {3, 20, 20, 6}, {4, 0, 6, 2},
                          {5, 7, 0, 2},  {6, 9, 8, 1},  {7, 15, 4, 9}, {8, 1, 1, 1}};
    for (const Case& c : cases) {
        AddTable("A", kA, RandomKeyed(c.Seed, c.LeftRows, c.KeyRange));
        // The right side uses seed × 101, so for seed 2 it draws from 202, and the two tables are
        // not copies of one another.
        AddTable("B", kB, RandomKeyed(c.Seed * 101, c.RightRows, c.KeyRange));
        for (TVOZJoinType type : {ajtInner, ajtLeftOuter, ajtRightOuter, ajtFullOuter, ajtCross}) {
            SCOPED_TRACE("seed " + std::to_string(c.Seed) + ", " + SqliteJoin(type));
            // A cross join gets no key lists here, and no ON clause on the SQLite side, so both
            // sides pair every row with every row.
            auto join = Join(type, nullptr, type != ajtCross);
            join->Execute(true, nullptr, nullptr);
            const std::string on = type == ajtCross ? "" : " ON A.K = B.K";
            EXPECT_EQ(ResultRows(*join),
                      Sqlite.Rows(std::string("SELECT A.K, A.X, B.K, B.Y FROM A ") + SqliteJoin(type) + " B" + on));
        }
        // Both sides are dropped after each case, so the next case's AddTable can create A and B
        // again under the same names.
        DropTable("A");
        DropTable("B");
    }
}

// In an outer join the residual condition belongs to the ON clause, not to a WHERE. A pair that
// fails it does not remove the outer row; that row comes back padded with NULLs. Without keys, the
// condition alone decides which rows match.
TEST_F(JoinTest, OuterJoinsWithAResidualConditionMatchSqlite) {
    for (uint32_t seed : {11u, 12u, 13u}) {
        AddTable("A", kA, RandomKeyed(seed, 14, 3));
        AddTable("B", kB, RandomKeyed(seed + 50, 11, 3));
        for (TVOZJoinType type : {ajtLeftOuter, ajtRightOuter, ajtFullOuter}) {
            for (bool withKeys : {true, false}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + ", " + SqliteJoin(type) + (withKeys ? " keys" : ""));
                auto join = Join(type, Condition(u"A.X < B.Y"), withKeys);
                join->Execute(true, nullptr, nullptr);
                const std::string on = withKeys ? " ON A.K = B.K AND A.X < B.Y" : " ON A.X < B.Y";
                EXPECT_EQ(ResultRows(*join),
                          Sqlite.Rows(std::string("SELECT A.K, A.X, B.K, B.Y FROM A ") + SqliteJoin(type) + " B" + on));
            }
        }
        DropTable("A");
        DropTable("B");
    }
}

// B's key is spelled k. The natural join still pairs it with A's K, and pairs X with X, so Fields1
// holds two items. That pairing is also why an unqualified K is one column here.
TEST_F(JoinTest, NaturalJoinPairsEqualNamesAndTheCommonColumnIsOneColumn) {
    AddTable("A", {{"K", 'i'}, {"X", 's'}}, RandomKeyed(21, 10, 3));
    AddTable("B", {{"k", 'i'}, {"X", 's'}}, RandomKeyed(22, 10, 3));
    TVOZAOJoin join(Leaf("A"), Leaf("B"), ajtInner, true, nullptr, nullptr, nullptr);
    ASSERT_EQ(join.Fields1().ItemCount, 2);
    TVOZFields list;
    list.push_back(Column("K"));  // the common column: not ambiguous
    list.push_back(Column("X"));
    join.SetResultFields(list, false);
    join.Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(join), Sqlite.Rows("SELECT K, X FROM A NATURAL JOIN B"));
}

// A has 4 rows and B has 6. Each input is executed on its own first, so GetRecordCount can report
// 4 × 6 = 24 pairs without the join having run.
TEST_F(JoinTest, ACrossJoinCountsThePairsBeforeItRuns) {
    AddTable("A", kA, RandomKeyed(31, 4, 2));
    AddTable("B", kB, RandomKeyed(32, 6, 2));
    // An inner join with empty key lists and no condition is a cross join.
    TVOZFields none;
    TVOZAOJoin join(Leaf("A"), Leaf("B"), ajtInner, false, &none, &none, nullptr);
    EXPECT_EQ(join.JoinType(), ajtCross);
    join.LeftAO()->Execute(false, nullptr, nullptr);
    join.RightAO()->Execute(false, nullptr, nullptr);
    EXPECT_EQ(join.GetRecordCount(), 24);
}

TEST_F(JoinTest, KeyListErrors) {
    AddTable("A", kA, {});
    AddTable("B", kB, {});
    // The join is built and dropped at once, so only an exception from its constructor is
    // measured.
    const auto make = [&](const TVOZFields& l, const TVOZFields& r) {
        TVOZAOJoin join(Leaf("A", "A"), Leaf("B", "B"), ajtInner, false, &l, &r, nullptr);
    };
    // Two left keys against one right gives 10330. A qualifier no input has, and an unqualified
    // name found in both inputs, each give 10331. A column missing from B gives 10332. Two keys
    // from A gives 10334.
    EXPECT_EQ(NativeErrorOf([&] { make(Keys("A", {"K", "X"}), Keys("B", {"K"})); }), 10330);
    EXPECT_EQ(NativeErrorOf([&] { make(Keys("Z", {"K"}), Keys("B", {"K"})); }), 10331);
    EXPECT_EQ(NativeErrorOf([&] { make(Keys("", {"K"}), Keys("B", {"K"})); }), 10331);  // in both inputs
    EXPECT_EQ(NativeErrorOf([&] { make(Keys("A", {"K"}), Keys("B", {"NOPE"})); }), 10332);
    EXPECT_EQ(NativeErrorOf([&] { make(Keys("A", {"K"}), Keys("A", {"X"})); }), 10334);
    // A pair written right-to-left is turned round.
    TVOZFields l = Keys("B", {"K"}), r = Keys("A", {"K"});
    TVOZAOJoin join(Leaf("A", "A"), Leaf("B", "B"), ajtInner, false, &l, &r, nullptr);
    // B's key was given in the left list, yet the first entry links to LeftAO, so the constructor
    // moved the pair round to match the inputs.
    EXPECT_EQ(join.FieldLink(join.Fields1()[0]).AO, join.LeftAO());
}

TEST_F(JoinTest, AColumnNameBothInputsHaveIsAmbiguous) {
    AddTable("A", kA, {{"1", "a"}});
    AddTable("B", kB, {{"1", "b"}});
    auto build = [&] {
        TVOZFields l = Keys("A", {"K"}), r = Keys("B", {"K"});
        return std::make_unique<TVOZAOJoin>(Leaf("A", "A"), Leaf("B", "B"), ajtInner, false, &l, &r, nullptr);
    };
    auto join = build();
    TVOZFields list;
    list.push_back(Column("K"));
    EXPECT_EQ(MessageOf([&] { join->SetResultFields(list, false); }),
              "Ambiguous field reference to 'K' - Native error: 10404");
    // Qualified, or named by one input only, it is one column.
    join = build();
    TVOZFields qualified;
    qualified.push_back(Column("K", u"", "B"));
    qualified.push_back(Column("X"));
    join->SetResultFields(qualified, false);
    join->Execute(true, nullptr, nullptr);
    // B.K is 1 and only A has X, whose value is a, so the single row is 1|a.
    EXPECT_EQ(ResultRows(*join), (std::vector<std::string>{"1|a"}));
}

}  // namespace
