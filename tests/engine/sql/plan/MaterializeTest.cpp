// Materialisation: an operator over a leaf copies the rows it produces into
// a temporary table of "TEMP", ordered, distinct and windowed as asked,
// and that table is gone once the plan is freed. SQLite (test-only) gives
// the expected rows for the same data.

#include <sqlite3.h>

#include <algorithm>
#include <random>

#include "tests/engine/sql/plan/PlanFixture.h"

namespace {

using namespace voz_plan_test;

// The same rows in an SQLite table t(id, name, v).
class Oracle {
public:
    // Parameters left unbound stay NULL, so a row with a null Name or VNull set gets NULL in that
    // column.
    explicit Oracle(const std::vector<TRow>& Rows) {
        sqlite3_open(":memory:", &FDb);
        Exec("CREATE TABLE t(id INTEGER, name TEXT, v REAL)");
        for (const TRow& r : Rows) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(FDb, "INSERT INTO t VALUES(?,?,?)", -1, &st, nullptr);
            sqlite3_bind_int(st, 1, r.Id);
            if (r.Name) sqlite3_bind_text(st, 2, r.Name, -1, SQLITE_TRANSIENT);
            if (!r.VNull) sqlite3_bind_double(st, 3, r.V);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
    }
    ~Oracle() { sqlite3_close(FDb); }
    void Exec(const char* Sql) { sqlite3_exec(FDb, Sql, nullptr, nullptr, nullptr); }
    // One column of the query's rows, formatted as ColumnTexts does.
    std::vector<std::string> Column(const std::string& Sql, int Col) {
        // Values are formatted per row by their stored type, with doubles through std::to_string
        // as in ColumnTexts, so both sides print six decimals.
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &st, nullptr), SQLITE_OK) << Sql;
        while (sqlite3_step(st) == SQLITE_ROW) {
            switch (sqlite3_column_type(st, Col)) {
                case SQLITE_NULL: out.push_back("NULL"); break;
                case SQLITE_FLOAT: out.push_back(std::to_string(sqlite3_column_double(st, Col))); break;
                case SQLITE_INTEGER: out.push_back(std::to_string(sqlite3_column_int64(st, Col))); break;
                // The names are ASCII, so SQLite's text needs no code page conversion to match
                // ColumnTexts.
                default: out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, Col)));
            }
        }
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3* FDb = nullptr;
};

// Rows with repeated names, NULLs and distinct doubles (no rounding ties).
std::vector<TRow> RandomRows(uint32_t Seed, int32_t Count) {
    // Each of the five entries, including the NULL, is picked with equal chance, so names repeat
    // across rows.
    static const char* names[] = {"apple", "kiwi", "fig", "lime", nullptr};
    std::mt19937 gen(Seed);
    std::vector<TRow> rows;
    for (int32_t i = 1; i <= Count; ++i) {
        const bool vNull = gen() % 7 == 0;
        // V is a multiple of 0.25 plus i thousandths, e.g. i = 3 with a draw of 200 gives 50.003;
        // i stays below 250, so no two rows share a V.
        rows.push_back({i, names[gen() % 5], vNull, (gen() % 1000) * 0.25 + i * 0.001});
    }
    return rows;
}

// A missing link fails the test and returns -1.
int32_t LinkNo(TVOZAO& AO, const std::string& Name) {
    int32_t no = -1;
    EXPECT_TRUE(AO.FindFieldInFieldLinks(Name, no)) << Name;
    return no;
}

TEST_F(PlanTest, MaterializedResultsEqualSqlite) {
    const std::vector<TRow> rows = RandomRows(7, 80);
    MakeTable("T", rows);
    Oracle sqlite(rows);
    // The leaf filter goes on the leaf, the own filter on the operator above it; order and desc
    // name the ordering and its descending columns, first and top give the window, and asMultiset
    // compares sorted because DISTINCT fixes no order.
    struct Case {
        const char* what;
        std::u16string leafFilter, ownFilter;
        const char* order;  // ";"-joined, "" for none
        const char* desc;
        bool distinct;
        int64_t first, top;
        std::string sql;  // columns NAME, V
        bool asMultiset;
    };
    // In these cases the window's first row counts from 1, so first 3, top 5 is OFFSET 2 LIMIT 5,
    // and a top of 0 leaves no rows.
    const std::vector<Case> cases = {
        {"filtered and ordered", u"V > 50", u"", "V;ID", "V", false, -1, -1,
         "SELECT name, v FROM t WHERE v > 50 ORDER BY v DESC, id", false},
        {"own filter on a computed column", u"", u"W > 300 OR NAME = 'fig'", "ID", "", false, -1, -1,
         "SELECT name, v FROM t WHERE v * 2 > 300 OR name = 'fig' ORDER BY id", false},
        {"window", u"", u"", "ID", "", false, 3, 5, "SELECT name, v FROM t ORDER BY id LIMIT 5 OFFSET 2", false},
        {"top zero", u"", u"", "ID", "", false, -1, 0, "SELECT name, v FROM t LIMIT 0", false},
        {"distinct names", u"", u"", "", "", true, -1, -1, "SELECT DISTINCT name, NULL FROM t", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto leaf = Leaf("T");
        if (!c.leafFilter.empty()) leaf->SetFilter(Condition(c.leafFilter));
        auto root = std::make_unique<TStreamAO>(std::move(leaf));
        TVOZFields list;
        list.push_back(Column("NAME"));
        // Under DISTINCT only NAME is selected, so the result holds one row per distinct name,
        // NULL included.
        if (!c.distinct) {
            list.push_back(Column("V"));
            list.push_back(Computed(u"V * 2", u"W"));
        }
        root->SetResultFields(list, c.distinct);
        if (!c.ownFilter.empty()) root->SetFilter(Condition(c.ownFilter));
        // A window is taken before an ordering of the same operator (an
        // operator that already orders refuses one handed down).
        if (c.top >= 0) root->SetTopRowCount(c.first, c.top);
        // An empty order string means no ordering.
        if (*c.order) {
            root->FieldExists("ID", "", true, nullptr, false, false);
            root->SetIndex(c.order, c.desc, "");
        }
        root->Execute(true, nullptr, nullptr);
        // Once executed, the result is a temporary table and the leaf below is no longer held.
        ASSERT_TRUE(root->IsMaterialized());
        EXPECT_EQ(root->LeftAO(), nullptr) << "children are freed once materialised";
        EXPECT_TRUE(root->ResultDataset()->Temporary());
        std::vector<std::string> names = ColumnTexts(*root, LinkNo(*root, "NAME"));
        std::vector<std::string> expected = sqlite.Column(c.sql, 0);
        if (c.asMultiset) {
            std::sort(names.begin(), names.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(names, expected);
        if (!c.distinct) {
            // V is compared only where it was selected.
            EXPECT_EQ(ColumnTexts(*root, LinkNo(*root, "V")), sqlite.Column(c.sql, 1));
        }
    }
}

TEST_F(PlanTest, WindowHandedDownIsCountedOnce) {
    const std::vector<TRow> rows = RandomRows(11, 30);
    MakeTable("T", rows);
    Oracle sqlite(rows);
    // A TOP over a projection that takes the same window: the projection
    // skips to the first row, the TOP above does not skip again.
    auto inner = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields all;
    // An empty list keeps the child's columns, so column 0 below is ID.
    inner->SetResultFields(all, false);
    inner->SetTopRowCount(4, 6);
    TVOZAO* child = inner.get();
    auto top = std::make_unique<TStreamAO>(std::move(inner));
    top->SetTopRowCount(4, 6);
    // The TOP's window is handed down to the projection, which takes it and skips to row 4 itself.
    EXPECT_EQ(child->TopRowCount(), 6);
    top->Execute(true, nullptr, nullptr);
    // First 4, top 6 means rows 4 to 9, i.e. OFFSET 3 LIMIT 6; skipping a second time would start
    // at row 7.
    EXPECT_EQ(ColumnTexts(*top, 0), sqlite.Column("SELECT id FROM t LIMIT 6 OFFSET 3", 0));

    // An operator that orders refuses a window handed down to it.
    auto ordered = std::make_unique<TStreamAO>(Leaf("T"));
    ordered->SetIndex("ID", "", "");
    ordered->SetTopRowCount(1, 2);
    // -1 means no window is held.
    EXPECT_EQ(ordered->TopRowCount(), -1);
}

TEST_F(PlanTest, TemporaryResultTableIsGoneWhenThePlanIsFreed) {
    MakeTable("T", RandomRows(3, 10));
    auto root = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields list;
    root->SetResultFields(list, false);
    root->Execute(true, nullptr, nullptr);
    const std::string name = root->ResultDataset()->TableName();
    // rfind from position 0 tests that the name starts with this prefix.
    EXPECT_EQ(name.rfind("TEMPORARY_TABLE_", 0), 0u) << name;
    EXPECT_EQ(root->GetRecordCount(), 10);
    // The probe only names the temporary table, to ask whether it exists independently of the
    // plan.
    TVOZTable probe;
    probe.SetTemporary(true);
    probe.SetTableName(name);
    EXPECT_TRUE(probe.Exists());
    // Freeing the plan drops its temporary result table.
    root.reset();
    EXPECT_FALSE(probe.Exists());
}

TEST_F(PlanTest, FailedExecuteLeavesNoTemporaryTableBehind) {
    MakeTable("T", RandomRows(4, 10));
    auto root = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields list;
    // The row with ID 5 divides by zero, so execution throws after earlier rows are written.
    list.push_back(Computed(u"1 / (ID - 5)", u"Q"));
    root->SetResultFields(list, false);
    // A division by zero half-way through the fill.
    EXPECT_THROW(root->Execute(true, nullptr, nullptr), EVOZException);
    const std::string name = root->ResultDataset()->TableName();
    ASSERT_FALSE(name.empty());
    TVOZTable probe;
    probe.SetTemporary(true);
    probe.SetTableName(name);
    // The partly filled table stays after the throw until the plan is freed.
    EXPECT_TRUE(probe.Exists());
    root.reset();
    EXPECT_FALSE(probe.Exists());
}

TEST_F(PlanTest, PersianColumnNameOrdersTheResult) {
    // The column name is stored in Windows-1256, as MakeTable and Column take it.
    const std::string column = rtl::WideToCp1256(u"\u0646\u0627\u0645");  // "نام"
    MakeTable("T", {{1, "b", false, 0}, {2, "c", false, 0}, {3, "a", false, 0}}, column);
    auto root = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields list;
    list.push_back(Column(column));
    list.push_back(Column("ID"));
    root->SetResultFields(list, false);
    // Descending by the Persian column: c, b, a belong to IDs 2, 1, 3.
    root->SetIndex(column, column, "");
    root->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*root, LinkNo(*root, "ID")), (std::vector<std::string>{"2", "1", "3"}));
}

}  // namespace

namespace {

using namespace voz_plan_test;

TEST_F(PlanTest, IntoTargetIsMadeAndKeptButNeverReplacesATable) {
    MakeTable("T", {{1, "a", false, 1}, {2, "b", false, 2}});
    MakeTable("OLD", {{7, "keep", false, 7}});
    auto into = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields all;
    into->SetResultFields(all, false);
    into->SetResultTable(false, true, "NEWT", "D");
    into->Execute(true, nullptr, nullptr);
    // The plan is freed first, so the count below shows that NEWT outlives it.
    into.reset();
    auto made = TableComponent("NEWT");
    made->Open();
    EXPECT_EQ(made->RecordCount(), 2) << "the INTO table stays after the plan";
    made->Close();

    auto clash = std::make_unique<TStreamAO>(Leaf("T"));
    clash->SetResultFields(all, false);
    // OLD already exists, so this target must fail rather than replace it.
    clash->SetResultTable(false, true, "OLD", "D");
    try {
        clash->Execute(true, nullptr, nullptr);
        FAIL() << "an existing table was replaced";
    } catch (const EVOZException& e) {
        EXPECT_EQ(e.NativeError, 30395);
    }
    clash.reset();
    auto old = TableComponent("OLD");
    old->Open();
    // OLD still holds its one row with its old name.
    ASSERT_EQ(old->RecordCount(), 1);
    EXPECT_EQ(old->FieldByName("NAME").AsWideString(), u"keep");
}

}  // namespace

namespace {

using namespace voz_plan_test;

TEST_F(PlanTest, OrderByAnAliasOrdersByItsColumnUnlessTheAliasIsAColumn) {
    MakeTable("T", {{1, "c", false, 1}, {2, "a", false, 3}, {3, "b", false, 2}});
    // SELECT ID AS K, NAME ... ORDER BY K DESC: the alias names ID.
    auto aliased = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields list;
    list.push_back(Column("ID", u"K"));
    list.push_back(Column("NAME"));
    aliased->SetResultFields(list, false);
    // K is an alias of ID, so this orders by ID descending: IDs 3, 2, 1 carry b, a, c.
    aliased->SetIndex("K", "K", "");
    aliased->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*aliased, LinkNo(*aliased, "NAME")), (std::vector<std::string>{"b", "a", "c"}));

    // SELECT V AS NAME, NAME AS V ... ORDER BY NAME: a column of that name
    // exists, and it is the one ordered by.
    auto swapped = std::make_unique<TStreamAO>(Leaf("T"));
    TVOZFields swap;
    swap.push_back(Column("V", u"NAME"));
    swap.push_back(Column("NAME", u"V"));
    swapped->SetResultFields(swap, false);
    // NAME is a column of T, so the order follows the names a, b, c, and not V, which is aliased
    // NAME and would have given c, b, a.
    swapped->SetIndex("NAME", "", "");
    swapped->Execute(true, nullptr, nullptr);
    EXPECT_EQ(ColumnTexts(*swapped, LinkNo(*swapped, "NAME")), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
