// Grouping against SQLite: NULL keys form one group, the aggregates of
// every group, the whole input as one group (COUNT(*) of an empty table is
// 0), HAVING that sees a full pass, DISTINCT over grouped rows, and the
// errors of grouping items and select lists. Grouping in memory against
// the ordered pass: the same rows in the same order, and which way runs,
// also when the groups are made straight from the table's records.

#include <tuple>

#include "engine/sql/plan/join/VOZAOJoin.h"
#include "engine/sql/plan/setops/VOZAOGroupBy.h"
#include "tests/engine/sql/plan/join/RelationOracle.h"

namespace {

using namespace voz_plan_test;

// Checks the grouping node TVOZAOGroupBy against SQLite and against itself. Each test builds a
// table with AddTable and wraps a Leaf of it in a grouping. It sets the result fields, and
// optionally an index or a HAVING filter through SetFilter, before Execute. It then compares
// ResultRows or OrderedResultRows with the oracle. The limit of groups kept in memory is
// process-wide state. The GroupsInMemoryLimit guard changes it for one scope, so a case can run
// once in memory and once on the ordered pass, and both runs must give equal rows.
const std::vector<TColumn> kGV = {{"G", 'i'}, {"V", 'd'}};

// Builds one plain column item per name, in the given order. Group passes a null pointer instead
// of the list when Names is empty.
TVOZFields Items(const std::vector<std::string>& Names) {
    TVOZFields list;
    for (const std::string& n : Names) list.push_back(Column(n));
    return list;
}

// Adds to the relation fixture a helper that assembles a grouping of one named table.
class GroupByTest : public RelationTest {
protected:
    // A grouping of table T by Groups with the select list Select (plain
    // columns as written, computed items as "=text").
    std::unique_ptr<TVOZAOGroupBy> Group(const std::vector<std::string>& Groups,
                                         const std::vector<std::string>& Select, bool Distinct = false,
                                         const std::string& Table = "T") {
        TVOZFields list;
        // Only computed items are numbered, so their aliases run C0, C1, and so on. For {"G",
        // "=COUNT(*)", "=SUM(V)"} they are C0 and C1, and G keeps its own name.
        int32_t n = 0;
        for (const std::string& s : Select) {
            // A leading '=' marks a computed item. The text after it is its expression, converted
            // to wide characters.
            if (s[0] == '=')
                list.push_back(Computed(rtl::Cp1256ToWide(s.substr(1)), u"C" + rtl::Cp1256ToWide(std::to_string(n++))));
            else
                list.push_back(Column(s));
        }
        TVOZFields groups = Items(Groups);
        // With no grouping names a null pointer is passed, which makes the whole input one group,
        // as TheWholeInputIsOneGroupEvenWhenEmpty checks.
        auto g = std::make_unique<TVOZAOGroupBy>(Leaf(Table), Groups.empty() ? nullptr : &groups, list);
        // The same list goes to the constructor and to the result fields. Distinct then drops
        // duplicate grouped rows.
        g->SetResultFields(list, Distinct);
        return g;
    }
};

TEST_F(GroupByTest, NullKeysFormOneGroupAndTheAggregatesMatchSqlite) {
    // The two rows with a NULL G must land in one group. Key 2 has only a NULL V, so its COUNT(V)
    // is 0 and its SUM and AVG are NULL.
    AddTable("T", kGV, {{"1", "1.5"}, {"1", TCell()}, {TCell(), "4.25"}, {TCell(), "0.5"}, {"2", TCell()}});
    auto g = Group({"G"}, {"G", "=COUNT(*)", "=COUNT(V)", "=SUM(V)", "=AVG(V)"});
    // Ordering by G lets the rows be compared in order with SQLite's ORDER BY G, which puts the
    // NULL group first.
    g->SetIndex("G", "", "");
    g->Execute(true, nullptr, nullptr);
    EXPECT_EQ(OrderedResultRows(*g),
              Sqlite.OrderedRows("SELECT G, COUNT(*), COUNT(V), SUM(V), AVG(V) FROM T GROUP BY G ORDER BY G"));
}

TEST_F(GroupByTest, RandomGroupingsMatchSqlite) {
    // Three fixed seeds keep every run reproducible.
    for (uint32_t seed : {51u, 52u, 53u}) {
        std::vector<TCells> rows;
        std::mt19937 gen(seed);
        for (int32_t i = 0; i < 40; ++i) {
            // Draws 0 to 3 become keys and draw 4 a NULL key. About one V in six is NULL.
            const uint32_t g = gen() % 5;
            // Distinct quarters: sums are exact, no rounding ties.
            rows.push_back({g == 4 ? TCell() : TCell(std::to_string(g)),
                            gen() % 6 == 0 ? TCell() : TCell(FormatDouble((gen() % 400) / 4.0))});
        }
        AddTable("T", kGV, rows);
        auto g = Group({"G"}, {"G", "=COUNT(*)", "=COUNT(V)", "=SUM(V)", "=MIN(V)", "=MAX(V)"});
        g->Execute(true, nullptr, nullptr);
        // No index is set, so the unordered row lists are compared.
        EXPECT_EQ(ResultRows(*g),
                  Sqlite.Rows("SELECT G, COUNT(*), COUNT(V), SUM(V), MIN(V), MAX(V) FROM T GROUP BY G"));
        // The table is dropped so that the next seed can add one under the same name.
        DropTable("T");
    }
}

TEST_F(GroupByTest, TheWholeInputIsOneGroupEvenWhenEmpty) {
    AddTable("T", kGV, {});
    // With no groups an empty input still yields one row, 0 for each COUNT(*). Two items of the
    // same text must each get their own column.
    auto counts = Group({}, {"=COUNT(*)", "=COUNT(*)"});
    counts->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(*counts), (std::vector<std::string>{"0|0"}));
    // Over no rows SQLite answers COUNT(V) 0 and NULL for SUM and MAX, and the grouping must do
    // the same.
    auto sums = Group({}, {"=COUNT(V)", "=SUM(V)", "=MAX(V)"});
    sums->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(*sums), Sqlite.Rows("SELECT COUNT(V), SUM(V), MAX(V) FROM T"));
}

TEST_F(GroupByTest, CountAllOverAFilteredTableCountsThePassingRows) {
    AddTable("T", kGV, {{"1", "1"}, {"2", "2"}, {"3", "3"}, {TCell(), "4"}});
    TVOZFields list;
    list.push_back(Computed(u"COUNT(*)", u"N"));
    auto leaf = Leaf("T");
    // The filter sits on the leaf, below the grouping, so COUNT(*) counts only rows that pass it.
    // Those are G 2 and 3, while the NULL G fails, giving 2.
    leaf->SetFilter(Condition(u"G > 1"));
    // Built directly with a null grouping list, the same as Group does for an empty list.
    TVOZAOGroupBy g(std::move(leaf), nullptr, list);
    g.SetResultFields(list, false);
    g.Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(g), Sqlite.Rows("SELECT COUNT(*) FROM T WHERE G > 1"));
}

TEST_F(GroupByTest, HavingOverTheWholeInputSeesTheFullPass) {
    AddTable("T", kGV, {{"1", "1"}, {"2", "2"}, {"3", "3"}});
    // The three rows form one group with COUNT(*) 3. The first and third conditions keep its
    // single row and the second leaves no rows. The count must come from the full pass before
    // HAVING is tested.
    for (const char* having : {"COUNT(*) > 2", "COUNT(*) > 3", "COUNT(*) = 3"}) {
        SCOPED_TRACE(having);
        auto g = Group({}, {"=COUNT(*)"});
        // SetFilter on the grouping node is tested after aggregation, so it acts as HAVING.
        g->SetFilter(Condition(rtl::Cp1256ToWide(having)));
        g->Execute(true, nullptr, nullptr);
        EXPECT_EQ(ResultRows(*g), Sqlite.Rows(std::string("SELECT COUNT(*) FROM T HAVING ") + having));
    }
}

TEST_F(GroupByTest, HavingFiltersGroups) {
    // Group 1 has two rows, group 2 one and the NULL group three. COUNT(*) > 1 keeps group 1 and
    // the NULL group, each with a sum of 3.
    AddTable("T", kGV, {{"1", "1"}, {"1", "2"}, {"2", "5"}, {TCell(), "1"}, {TCell(), "1"}, {TCell(), "1"}});
    auto g = Group({"G"}, {"G", "=SUM(V)"});
    g->SetFilter(Condition(u"COUNT(*) > 1"));
    g->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(*g), Sqlite.Rows("SELECT G, SUM(V) FROM T GROUP BY G HAVING COUNT(*) > 1"));
}

TEST_F(GroupByTest, DistinctOverGroupedRowsKeepsOneCopy) {
    // Grouping by A and B gives the pairs (1,1), (1,2), (2,1) and (2,3). Selecting only A yields
    // 1, 1, 2, 2, and DISTINCT keeps 1 and 2.
    AddTable("T", {{"A", 'i'}, {"B", 'i'}}, {{"1", "1"}, {"1", "2"}, {"2", "1"}, {"1", "1"}, {"2", "3"}});
    auto g = Group({"A", "B"}, {"A"}, true);
    g->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(*g), Sqlite.Rows("SELECT DISTINCT A FROM T GROUP BY A, B"));
}

TEST_F(GroupByTest, GroupingByTheAliasOfAPlainColumn) {
    AddTable("T", kGV, {{"1", "1"}, {"1", "2"}, {"2", "5"}});
    TVOZFields list;
    // G is selected under the alias GG and the grouping names GG, so the grouping item must
    // resolve through the select list's alias.
    list.push_back(Column("G", u"GG"));
    list.push_back(Computed(u"SUM(V)", u"S"));
    TVOZFields groups = Items({"GG"});
    TVOZAOGroupBy g(Leaf("T"), &groups, list);
    g.SetResultFields(list, false);
    g.Execute(true, nullptr, nullptr);
    EXPECT_EQ(ResultRows(g), Sqlite.Rows("SELECT G AS GG, SUM(V) AS S FROM T GROUP BY GG"));
}

// The limit of groups kept in memory, given back at the end.
class GroupsInMemoryLimit {
public:
    // The current limit is saved before the new one is set, so the destructor can put it back when
    // the guard leaves scope.
    explicit GroupsInMemoryLimit(int64_t Value) : FSaved(TVOZAOGroupBy::GroupsInMemoryLimit()) {
        TVOZAOGroupBy::SetGroupsInMemoryLimit(Value);
    }
    ~GroupsInMemoryLimit() { TVOZAOGroupBy::SetGroupsInMemoryLimit(FSaved); }
    // Copying is deleted so that only one guard restores the saved value.
    GroupsInMemoryLimit(const GroupsInMemoryLimit&) = delete;
    GroupsInMemoryLimit& operator=(const GroupsInMemoryLimit&) = delete;

private:
    // The limit in force before this guard was made.
    int64_t FSaved;
};

TEST_F(GroupByTest, GroupingInMemoryGivesTheOrderedPassRowsInItsOrder) {
    // Groups met out of order, NULL keys in both columns, and fractions
    // whose sum depends on the order of a group's rows (1e16 + 1 - 1e16 is
    // 0, 1e16 - 1e16 + 1 is 1): a group must meet its rows as the ordered
    // pass does.
    std::vector<TCells> rows;
    // A fixed seed makes the 300 rows the same on every run.
    std::mt19937 gen(39);
    for (int32_t i = 0; i < 300; ++i) {
        // Draws of a from 0 to 7 become keys -20, -13, up to 29, and 8 becomes NULL. Draws of b
        // give 0, 1 or NULL.
        const uint32_t a = gen() % 9, b = gen() % 3;
        static const char* const values[] = {"1e16", "1", "-1e16", "0.1", "0.25", "-3"};
        // S is a single letter a, b or c, which gives a text key for the last case.
        rows.push_back({a == 8 ? TCell() : TCell(std::to_string(static_cast<int32_t>(a) * 7 - 20)),
                        b == 2 ? TCell() : TCell(std::to_string(b)), gen() % 7 == 0 ? TCell() : TCell(values[gen() % 6]),
                        TCell(std::string(1, static_cast<char>('a' + gen() % 3)))});
    }
    AddTable("T", {{"A", 'i'}, {"B", 'i'}, {"V", 'd'}, {"S", 's'}}, rows);
    // One grouping to run both ways. InMemory is whether its run at the default limit is expected
    // to group in memory.
    struct TCase {
        std::vector<std::string> Groups;
        std::vector<std::string> Select;
        const char16_t* Having;
        const char16_t* Where;
        bool InMemory;
    };
    // Through a WHERE filter, COUNT and the integer SUM and MIN of plain columns stay in memory.
    // SUM of the double V, AVG, and SUM of a computed argument take the ordered pass instead.
    const std::vector<TCase> cases = {
        {{"A"}, {"A", "=COUNT(*)", "=COUNT(V)", "=SUM(V)", "=AVG(V)", "=MIN(V)", "=MAX(V)", "=SUM(B)"}, nullptr, nullptr, true},
        {{"A", "B"}, {"B", "A", "=SUM(V)", "=A + 1", "=COUNT(*) * 2 + SUM(B)"}, nullptr, nullptr, true},
        {{"B"}, {"B", "=SUM(V)"}, u"COUNT(*) > 90 OR SUM(V) > 1", nullptr, true},
        {{"A"}, {"A", "=MIN(S)", "=MAX(S)"}, u"MAX(B) = 1", nullptr, true},
        // Through a filter only aggregates that order cannot change.
        {{"A"}, {"A", "=COUNT(V)", "=SUM(B)", "=MIN(B)"}, u"MAX(A) > 0", u"B IS NOT NULL", true},
        {{"A"}, {"A", "=SUM(V)"}, nullptr, u"B IS NOT NULL", false},
        {{"A"}, {"A", "=AVG(B)"}, nullptr, u"A > 0", false},
        {{"A"}, {"A", "=SUM(B * 2)"}, nullptr, u"A > 0", false},
        // DISTINCT aggregates and text keys: the ordered pass.
        {{"A"}, {"A", "=COUNT(DISTINCT B)"}, nullptr, nullptr, false},
        {{"S"}, {"S", "=COUNT(*)"}, nullptr, nullptr, false},
    };
    // Builds the leaf with its optional WHERE, numbers the computed items as Group does and adds
    // the optional HAVING. It then runs the grouping and returns whether it grouped in memory,
    // together with its rows in output order.
    const auto run = [&](const TCase& c) {
        auto leaf = Leaf("T");
        if (c.Where) leaf->SetFilter(Condition(c.Where));
        TVOZFields list;
        int32_t n = 0;
        for (const std::string& item : c.Select) {
            if (item[0] == '=')
                list.push_back(Computed(rtl::Cp1256ToWide(item.substr(1)), u"C" + rtl::Cp1256ToWide(std::to_string(n++))));
            else
                list.push_back(Column(item));
        }
        TVOZFields groups = Items(c.Groups);
        auto g = std::make_unique<TVOZAOGroupBy>(std::move(leaf), &groups, list);
        g->SetResultFields(list, false);
        if (c.Having) g->SetFilter(Condition(c.Having));
        g->Execute(true, nullptr, nullptr);
        return std::make_pair(g->GroupedInMemory(), OrderedResultRows(*g));
    };
    // Rows of case 0 at the default limit, kept for the run past the limit at the end.
    std::vector<std::string> firstRows;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // The first run uses whatever limit is in force, the default here.
        const auto [inMemory, rowsInMemory] = run(cases[i]);
        if (i == 0) firstRows = rowsInMemory;
        EXPECT_EQ(inMemory, cases[i].InMemory);
        // A limit of 0 forces the ordered pass for the second run. The guard lives in the loop
        // body, so the default returns before the next case.
        GroupsInMemoryLimit ordered(0);
        const auto [orderedInMemory, orderedRows] = run(cases[i]);
        EXPECT_FALSE(orderedInMemory);
        // A non-empty result keeps the equality below from passing on two empty lists.
        EXPECT_FALSE(orderedRows.empty());
        EXPECT_EQ(rowsInMemory, orderedRows);
    }
    // The default limit is back after the loop, so this grouping runs in memory. Its rows are then
    // compared in order with SQLite's rows for the same GROUP BY.
    auto sums = Group({"A"}, {"A", "=COUNT(*)", "=SUM(B)", "=MAX(V)"});
    sums->Execute(true, nullptr, nullptr);
    EXPECT_TRUE(sums->GroupedInMemory());
    EXPECT_EQ(OrderedResultRows(*sums), Sqlite.OrderedRows("SELECT A, COUNT(*), SUM(B), MAX(V) FROM T GROUP BY A"));
    // Past the limit the pass stops and the ordered pass answers.
    GroupsInMemoryLimit few(5);
    // A takes up to nine keys, more than the limit of 5. The in-memory pass therefore stops, and
    // case 0 must return the same rows as its first run.
    const auto [inMemory, rowsPastLimit] = run(cases[0]);
    EXPECT_FALSE(inMemory);
    EXPECT_EQ(rowsPastLimit, firstRows);
}

// Grouping straight from the table's records, for every width of whole
// number: the rows of the ordered pass (the aggregate nodes fed row by
// row), also for groups whose column is NULL throughout, sums that wrap
// past 64 bits, a WHERE filter and HAVING; what the way cannot take is
// grouped in memory as before.
TEST_F(GroupByTest, GroupingFromTheRecordsGivesTheOrderedPassRows) {
    {
        // Table W is made through the table API, with a column for each width of whole number plus
        // a wide-string column. t goes out of scope at the end of the block, before any grouping
        // opens W.
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName("W");
        const std::pair<const char*, TVOZAdvancedFieldType> columns[] = {
            {"K", aftSmallint}, {"B", aftByte},     {"S", aftShortint}, {"W", aftWord},
            {"C", aftCardinal}, {"I", aftInteger}, {"L", aftLargeint}, {"T", aftWideString}};
        // Only the wide-string column takes a size, 10. The number types take 0.
        for (const auto& [name, type] : columns) t.AdvFieldDefs().Add(name, type, type == aftWideString ? 10 : 0);
        t.CreateTable();
        t.Open();
        std::mt19937 gen(40);
        for (int32_t i = 0; i < 400; ++i) {
            // k falls in -6 to 5.
            const int32_t k = static_cast<int32_t>(gen() % 12) - 6;
            t.Append();
            // Key 5 has no L at all; key 4 sums L past 2^63.
            if (k != 6) t.FieldByName("K").SetAsInteger(k);
            if (gen() % 5) t.FieldByName("B").SetAsInteger(static_cast<int32_t>(gen() % 256));
            if (gen() % 5) t.FieldByName("S").SetAsInteger(static_cast<int32_t>(gen() % 256) - 128);
            if (gen() % 5) t.FieldByName("W").SetAsInteger(static_cast<int32_t>(gen() % 65536));
            if (gen() % 5) t.FieldByName("C").SetAsLargeInt(static_cast<int64_t>(gen()));
            if (gen() % 5) t.FieldByName("I").SetAsInteger(static_cast<int32_t>(gen()));
            // Key 4 gets values within 1000 of INT64_MAX, so two of them already sum past 2^63.
            // Other keys get gen times 4099, lowered by 2^40.
            if (k != 5 && gen() % 5)
                t.FieldByName("L").SetAsLargeInt(k == 4 ? INT64_MAX - static_cast<int64_t>(gen() % 1000)
                                                        : static_cast<int64_t>(gen()) * 4099 - (int64_t{1} << 40));
            // T holds "t" on about two rows in three and is NULL otherwise.
            if (gen() % 3) t.FieldByName("T").SetAsWideString(u"t");
            t.Post();
        }
    }
    // FromRecords is whether the in-memory run is expected to read the records directly rather
    // than feed the aggregate nodes.
    struct TCase {
        std::vector<std::string> Groups;
        std::vector<std::string> Select;
        const char16_t* Having;
        const char16_t* Where;
        bool FromRecords;
    };
    const std::vector<TCase> cases = {
        {{"K"},
         {"K", "=COUNT(*)", "=COUNT(T)", "=COUNT(L)", "=SUM(L)", "=MIN(L)", "=MAX(L)", "=SUM(B)", "=MIN(S)",
          "=MAX(W)", "=SUM(C)", "=MIN(C)", "=MAX(I)", "=SUM(I)"},
         nullptr, nullptr, true},
        {{"K", "S"}, {"S", "K", "=COUNT(*)", "=MIN(W)", "=MAX(B)", "=SUM(K)"}, nullptr, nullptr, true},
        {{"B"}, {"B", "=COUNT(*) * 2 + SUM(W)", "=MIN(L)"}, u"COUNT(L) > 1 AND MAX(C) > 1000", u"I > 0", true},
        {{"C"}, {"C", "=COUNT(*)"}, nullptr, nullptr, true},
        // Computed arguments and AVG: grouped in memory through the nodes.
        {{"K"}, {"K", "=SUM(I + 1)"}, nullptr, nullptr, false},
        {{"K"}, {"K", "=AVG(W)", "=COUNT(*)"}, nullptr, nullptr, false},
    };
    // Same as the run of the previous test, over W, but it also returns whether the groups came
    // straight from the records.
    const auto run = [&](const TCase& c) {
        auto leaf = Leaf("W");
        if (c.Where) leaf->SetFilter(Condition(c.Where));
        TVOZFields list;
        int32_t n = 0;
        for (const std::string& item : c.Select) {
            if (item[0] == '=')
                list.push_back(Computed(rtl::Cp1256ToWide(item.substr(1)), u"C" + rtl::Cp1256ToWide(std::to_string(n++))));
            else
                list.push_back(Column(item));
        }
        TVOZFields groups = Items(c.Groups);
        auto g = std::make_unique<TVOZAOGroupBy>(std::move(leaf), &groups, list);
        g->SetResultFields(list, false);
        if (c.Having) g->SetFilter(Condition(c.Having));
        g->Execute(true, nullptr, nullptr);
        return std::make_tuple(g->GroupedInMemory(), g->GroupedFromRecords(), OrderedResultRows(*g));
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto [inMemory, fromRecords, rows] = run(cases[i]);
        // Every case here groups in memory at the default limit. Only the way of reading the rows
        // differs.
        EXPECT_TRUE(inMemory);
        EXPECT_EQ(fromRecords, cases[i].FromRecords);
        // A limit of 0 forces the ordered pass, which uses neither in-memory way.
        GroupsInMemoryLimit ordered(0);
        const auto [orderedInMemory, orderedFromRecords, orderedRows] = run(cases[i]);
        EXPECT_FALSE(orderedInMemory || orderedFromRecords);
        // More than two rows keeps the comparison from passing on a trivial result.
        EXPECT_GT(orderedRows.size(), 2u);
        EXPECT_EQ(rows, orderedRows);
    }
    // Past the limit the pass stops and the ordered pass answers.
    const auto [inMemory, fromRecords, all] = run(cases[0]);
    // K takes up to twelve keys, above 5. Case 0 must therefore fall back to the ordered pass and
    // still give the rows computed just before at the default limit.
    GroupsInMemoryLimit few(5);
    const auto [limitedInMemory, limitedFromRecords, rowsPastLimit] = run(cases[0]);
    EXPECT_FALSE(limitedInMemory || limitedFromRecords);
    EXPECT_EQ(rowsPastLimit, all);
}

TEST_F(GroupByTest, GroupingAndSelectListErrors) {
    AddTable("T", {{"G", 'i'}, {"H", 'i'}, {"V", 'd'}}, {{"1", "1", "1"}});
    TVOZFields list;
    list.push_back(Column("G"));
    list.push_back(Computed(u"SUM(V)", u"S"));
    // groups is local to the lambda, so these cases check only what the constructor accepts or
    // refuses.
    const auto group = [&](const std::vector<std::string>& Groups) {
        TVOZFields groups = Items(Groups);
        return std::make_unique<TVOZAOGroupBy>(Leaf("T"), &groups, list);
    };
    // A grouping name that is neither a column of T nor an alias of the list is refused when the
    // node is built.
    EXPECT_EQ(NativeErrorOf([&] { group({"NOPE"}); }), 20245);
    EXPECT_EQ(NativeErrorOf([&] { group({"S"}); }), 20245);  // an aggregate's alias
    // Grouping by H while selecting G passes the constructor. It is refused by SetResultFields,
    // because G is neither grouped nor aggregated.
    EXPECT_EQ(NativeErrorOf([&] {
                  auto g = group({"H"});
                  g->SetResultFields(list, false);
              }),
              10342);
    // A plain column beside aggregates without GROUP BY.
    EXPECT_EQ(NativeErrorOf([&] { Group({}, {"G", "=COUNT(*)"}); }), 10342);
    // A select item that names no column of T.
    EXPECT_EQ(NativeErrorOf([&] { Group({"G"}, {"NOPE"}); }), 10305);
    // V is used outside any aggregate and is not a grouping column.
    EXPECT_EQ(NativeErrorOf([&] { Group({"G"}, {"=V + 1"}); }), 20269);
}

TEST_F(GroupByTest, GroupingByAColumnBothJoinedInputsHaveIsAmbiguous) {
    AddTable("A", {{"K", 'i'}, {"X", 's'}}, {{"1", "a"}});
    AddTable("B", {{"K", 'i'}, {"Y", 's'}}, {{"1", "b"}});
    TVOZFields l, r;
    l.push_back(Column("K", u"", "A"));
    r.push_back(Column("K", u"", "B"));
    // Both inputs have K and the join keeps both, so an unqualified K above it matches two
    // columns.
    auto join = std::make_unique<TVOZAOJoin>(Leaf("A", "A"), Leaf("B", "B"), ajtInner, false, &l, &r, nullptr);
    TVOZFields list;
    list.push_back(Computed(u"COUNT(*)", u"N"));
    TVOZFields groups = Items({"K"});
    // The ambiguity is raised while the grouping is built, before any result fields are set.
    EXPECT_EQ(NativeErrorOf([&] { TVOZAOGroupBy g(std::move(join), &groups, list); }), 10404);
}

}  // namespace
