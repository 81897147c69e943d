// The SQL runtime's keeper of empty result tables: a query component made
// anew for every run (a program that opens, looks up and closes) takes the
// table the last query of that shape handed on, answers its own rows only,
// and leaves nothing in "TEMP"'s list of tables; a table whose "TEMP"
// component went, or one changed while it waited, is never taken.
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZSession.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/sql/plan/VOZResultTable.h"
#include "engine/sql/plan/VOZResultTableKeeper.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/session/VOZDBDataList.h"
#include "platform/rtl/CodePage.h"
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {

namespace {

int32_t ListedTemporaryTables() {
    std::vector<std::string> names;
    VOZDefaultSession()->GetTableNames("TEMP", names);
    return static_cast<int32_t>(names.size());
}

// Every table "TEMP" holds, set aside or not.
int32_t HeldTemporaryTables() {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    return list.FindProcessDatabase("TEMP")->TableDataCount();
}

}  // namespace

class ResultTableKeeperTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        ASSERT_NE(ResultTableKeeper(), nullptr);
        ResultTableKeeper()->Clear();
        Listed = ListedTemporaryTables();
        Held = HeldTemporaryTables();
    }
    void TearDown() override {
        ResultTableKeeper()->Clear();
        QueryTest::TearDown();
    }

    // One run of Text by a query component of its own, prepared as a program
    // that keeps no query would prepare it; the name of its result table
    // and its rows.
    std::pair<std::string, std::vector<std::string>> RunOnce(const std::u16string& Text, int32_t Lo) {
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(Text);
        q.Prepare();
        q.ParamByName("LO").SetAsInteger(Lo);
        q.Open();
        std::pair<std::string, std::vector<std::string>> run{q.Handle()->TableName(), Rows(q)};
        q.Close();
        return run;
    }

    int32_t Listed = 0;
    int32_t Held = 0;
};

TEST_F(ResultTableKeeperTest, AQueryMadeAnewTakesTheTableTheLastOneHandedOn) {
    const std::u16string names = u"SELECT ID, NAME FROM T WHERE ID >= :LO";
    const std::u16string values = u"SELECT ID, V FROM T WHERE ID >= :LO";
    const std::vector<std::string> all = {"1|one", "2|two", "3|three", "4|NULL"};
    std::string first;
    for (const int32_t lo : {3, 1, 5, 2, 4}) {
        SCOPED_TRACE(lo);
        const auto [table, rows] = RunOnce(names, lo);
        // Each run's rows only, none of the run before.
        const std::vector<std::string> expected(all.begin() + std::min<int32_t>(lo - 1, 4), all.end());
        EXPECT_EQ(rows, expected);
        if (first.empty()) first = table;
        EXPECT_EQ(table, first);
        // Waiting, it is in no list; it is the one table "TEMP" holds more.
        EXPECT_EQ(ResultTableKeeper()->TableCount(), 1u);
        EXPECT_EQ(ListedTemporaryTables(), Listed);
        EXPECT_EQ(HeldTemporaryTables(), Held + 1);
    }
    // Another shape is another table; both wait.
    const auto [other, rows] = RunOnce(values, 4);
    EXPECT_NE(other, first);
    EXPECT_EQ(rows, (std::vector<std::string>{"4|4.5"}));
    EXPECT_EQ(ResultTableKeeper()->TableCount(), 2u);
    EXPECT_EQ(RunOnce(names, 4).first, first);
    EXPECT_EQ(RunOnce(values, 1).first, other);
    EXPECT_EQ(ListedTemporaryTables(), Listed);
    ResultTableKeeper()->Clear();
    EXPECT_EQ(HeldTemporaryTables(), Held);
}

// The session's "TEMP" component closed (its data sets with it) while a
// table waits: the table went with it, and the next query makes its own.
TEST_F(ResultTableKeeperTest, ATableWhoseTempComponentClosedIsNotTaken) {
    const std::u16string text = u"SELECT ID FROM T WHERE ID >= :LO";
    const std::string kept = RunOnce(text, 2).first;
    TVOZDatabase* temp = VOZDefaultSession()->FindDatabase("TEMP");
    ASSERT_NE(temp, nullptr);
    temp->Close();
    EXPECT_EQ(HeldTemporaryTables(), Held);
    const auto [table, rows] = RunOnce(text, 2);
    EXPECT_NE(table, kept);
    EXPECT_EQ(rows, (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(ResultTableKeeper()->TableCount(), 1u);
    EXPECT_EQ(ListedTemporaryTables(), Listed);
    EXPECT_EQ(HeldTemporaryTables(), Held + 1);
}

// At most MaxTables wait, the oldest dropped first: what goes is gone from
// "TEMP" too.
TEST_F(ResultTableKeeperTest, TheOldestTableGoesPastTheBound) {
    const std::u16string texts[] = {
        u"SELECT ID FROM T WHERE ID >= :LO",        u"SELECT NAME FROM T WHERE ID >= :LO",
        u"SELECT V FROM T WHERE ID >= :LO",         u"SELECT ID, NAME FROM T WHERE ID >= :LO",
        u"SELECT ID, V FROM T WHERE ID >= :LO",     u"SELECT NAME, V FROM T WHERE ID >= :LO",
    };
    static_assert(std::size(texts) > TVOZResultTableKeeper::MaxTables + 1);
    std::vector<std::string> tables;
    for (const std::u16string& text : texts) tables.push_back(RunOnce(text, 1).first);
    EXPECT_EQ(ResultTableKeeper()->TableCount(), TVOZResultTableKeeper::MaxTables);
    EXPECT_EQ(HeldTemporaryTables(), Held + static_cast<int32_t>(TVOZResultTableKeeper::MaxTables));
    EXPECT_EQ(ListedTemporaryTables(), Listed);
    // The first went; the last is still there to take.
    EXPECT_NE(RunOnce(texts[0], 1).first, tables[0]);
    EXPECT_EQ(RunOnce(texts[std::size(texts) - 1], 1).first, tables.back());
}

// Only a small table without indexes waits: a DISTINCT result in an order
// of its own (a unique index and the order's, made on the result), and one
// whose records' first block grew past MaxTableBytes (a thousand wide
// rows), go with their query as before.
TEST_F(ResultTableKeeperTest, OnlyASmallTableWithoutIndexesWaits) {
    const struct {
        const char16_t* Text;
        size_t Rows;
    } cases[] = {
        {u"SELECT DISTINCT ID, NAME FROM T WHERE ID >= :LO ORDER BY NAME DESC", 4},
        {u"SELECT a.ID, a.NAME, b.NAME AS B, c.NAME AS C FROM T a, T b, T c, T d, T e WHERE a.ID >= :LO", 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text));
        EXPECT_EQ(RunOnce(c.Text, 1).second.size(), c.Rows);
        EXPECT_EQ(ResultTableKeeper()->TableCount(), 0u);
        EXPECT_EQ(HeldTemporaryTables(), Held);
    }
    // The same select list without them waits.
    EXPECT_EQ(RunOnce(u"SELECT ID, NAME FROM T WHERE ID >= :LO", 1).second.size(), 4u);
    EXPECT_EQ(ResultTableKeeper()->TableCount(), 1u);
}

// A table the keeper holds and someone changed behind its back (its cursor
// reversed) is a fault of the engine: a debug build stops at the take, a
// release build drops it and answers none. One of another shape, or one
// that is no result table, is never taken.
TEST_F(ResultTableKeeperTest, ATableChangedWhileItWaitsIsNotTaken) {
    const auto made = [] {
        auto table = std::make_unique<TVOZResultTable>();
        table->SetTemporary(true);
        table->AdvFieldDefs().Add("ID", aftInteger);
        table->SetTableName(NewTemporaryTableName(*table));
        table->MakeAtOpen();
        table->Open();
        TVOZKeptResultTable kept;
        kept.Cursor = ResultCursorStateOf(*table, "");
        kept.Table = std::move(table);
        kept.Open = true;
        return kept;
    };
    TVOZResultTableKeeper keeper;
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "changed while kept" : "as kept");
        TVOZKeptResultTable kept = made();
        TVOZTable* table = kept.Table.get();
        keeper.Keep(std::move(kept), "shape");
        ASSERT_EQ(keeper.TableCount(), 1u);
        EXPECT_EQ(ListedTemporaryTables(), Listed);
        EXPECT_EQ(keeper.Take("another shape").Table, nullptr);
        if (!behind) {
            TVOZKeptResultTable taken = keeper.Take("shape");
            ASSERT_EQ(taken.Table.get(), table);
            EXPECT_EQ(ListedTemporaryTables(), Listed + 1) << "taken, it is listed again";
            DropTemporaryResultTable(*taken.Table);
            continue;
        }
        table->Handle()->SetIndexReversed(true);
#ifndef NDEBUG
        EXPECT_DEATH((void)keeper.Take("shape"), "changed while the runtime kept it");
        keeper.Clear();
#else
        EXPECT_EQ(keeper.Take("shape").Table, nullptr);
        EXPECT_EQ(keeper.TableCount(), 0u);
#endif
    }
    // A table that is not a result table of a plan is dropped at once.
    auto plain = std::make_unique<TVOZTable>();
    plain->SetTemporary(true);
    plain->SetTableName(NewTemporaryTableName(*plain));
    plain->AdvFieldDefs().Add("ID", aftInteger);
    plain->CreateTable();
    plain->Open();
    keeper.Keep(TVOZKeptResultTable{std::move(plain), {}, "", true, {}}, "shape");
    EXPECT_EQ(keeper.TableCount(), 0u);
    EXPECT_EQ(HeldTemporaryTables(), Held);
}

}  // namespace voz_query_test
