// A result that is not live: a snapshot of the rows the query found, read
// and searched as any data set, whatever holds it (a few rows or many,
// BLOB values, several results open at once, a prepared query run again).
#include <functional>

#include "engine/components/session/VOZSession.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/temp/VOZTemporaryPageManager.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"
#include "tests/support/EngineErrors.h"

namespace voz_query_test {

namespace {

int32_t TemporaryTables() {
    std::vector<std::string> names;
    VOZDefaultSession()->GetTableNames("TEMP", names);
    return static_cast<int32_t>(names.size());
}

int32_t IdOf(db::TDataSet& DataSet) { return DataSet.FieldByName("ID").AsInteger(); }

}  // namespace

class QueryResultTest : public QueryTest {
protected:
    void Script(const std::u16string& Text) {
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(Text);
        q.ExecSQL();
    }
    std::unique_ptr<TVOZQuery> Open(const std::u16string& Text) {
        auto q = std::make_unique<TVOZQuery>();
        q->SetDatabaseName("D");
        q->SQL().SetText(Text);
        q->Open();
        return q;
    }
};

TEST_F(QueryResultTest, ReadsSearchesAndFiltersAsADataSet) {
    const std::u16string texts[] = {
        u"SELECT ID, NAME, V FROM T WHERE ID > 1 ORDER BY ID DESC",
        u"SELECT ID, NAME, V FROM T WHERE ID > 1 ORDER BY V DESC",
        u"SELECT DISTINCT ID, NAME, V FROM T WHERE ID > 1 ORDER BY ID DESC",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        std::unique_ptr<TVOZQuery> q = Open(text);
        EXPECT_TRUE(q->ReadOnly());
        const std::vector<std::string> all = DataSetRows(*q);
        ASSERT_EQ(q->RecordCount(), 3);
        ASSERT_EQ(all.size(), 3u);

        q->Last();
        EXPECT_TRUE(q->Eof() || q->RecNo() == 3);
        const int32_t last = IdOf(*q);
        q->Prior();
        const int32_t middle = IdOf(*q);
        EXPECT_EQ(q->RecNo(), 2);
        const db::TBookmark mark = q->GetBookmark();
        q->First();
        EXPECT_TRUE(q->Bof());
        EXPECT_EQ(q->MoveBy(2), 2);
        EXPECT_EQ(IdOf(*q), last);
        q->GotoBookmark(mark);
        EXPECT_EQ(IdOf(*q), middle);
        q->SetRecNo(1);
        EXPECT_NE(IdOf(*q), middle);
        EXPECT_NE(q->CompareBookmarks(mark, q->GetBookmark()), 0);

        EXPECT_TRUE(q->Locate("NAME", db::Variant(std::string("THREE")), db::loCaseInsensitive));
        EXPECT_EQ(IdOf(*q), 3);
        EXPECT_FALSE(q->Locate("NAME", db::Variant(std::string("THREE")), 0));
        EXPECT_TRUE(q->Locate("NAME", db::Variant(std::string("tw")), db::loPartialKey));
        EXPECT_EQ(IdOf(*q), 2);
        EXPECT_EQ(q->Lookup("ID", db::Variant(4), "V").AsDouble(), 4.5);

        q->SetFilter("V > 2");
        q->SetFiltered(true);
        std::vector<std::string> filtered = DataSetRows(*q);
        EXPECT_EQ(Sorted(filtered), (std::vector<std::string>{"2|two|2.5", "4|NULL|4.5"}));
        q->SetFiltered(false);
        int32_t seen = 0;
        q->SetOnFilterRecord([&](db::TDataSet& DataSet, bool& Accept) {
            ++seen;
            Accept = IdOf(DataSet) != 3;
        });
        q->SetFiltered(true);
        EXPECT_EQ(DataSetRows(*q).size(), 2u);
        EXPECT_GT(seen, 0);
        q->SetFiltered(false);
        q->SetOnFilterRecord(nullptr);
        EXPECT_EQ(DataSetRows(*q), all);
    }
}

// Later changes to the table do not reach an open result, nor the result's
// own edits the table: a result that is not live refuses them.
TEST_F(QueryResultTest, IsASnapshotThatTheTableDoesNotMoveNorItMovesTheTable) {
    const std::u16string texts[] = {
        u"SELECT ID, NAME FROM T WHERE V > 1",
        u"SELECT ID, NAME FROM T ORDER BY NAME",
        u"SELECT ID, NAME FROM T GROUP BY ID, NAME",
    };
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        std::unique_ptr<TVOZQuery> q = Open(text);
        const std::vector<std::string> before = Sorted(DataSetRows(*q));
        const std::vector<std::string> table = TableRows("T");
        Script(u"UPDATE T SET NAME = 'changed' WHERE ID = 2");
        Script(u"DELETE FROM T WHERE ID = 1");
        Script(u"INSERT INTO T VALUES (7, 'seven', 7.5)");
        EXPECT_EQ(Sorted(DataSetRows(*q)), before);
        EXPECT_EQ(q->RecordCount(), static_cast<int64_t>(before.size()));
        q->First();
        EXPECT_FALSE(q->CanModify());
        EXPECT_THROW(q->Edit(), std::exception);
        EXPECT_THROW(q->Append(), std::exception);
        EXPECT_THROW(q->Delete(), std::exception);
        EXPECT_EQ(Sorted(DataSetRows(*q)), before);
        q->Close();
        Script(u"DELETE FROM T");
        for (const char16_t* row : {u"INSERT INTO T VALUES (1, 'one', 1.5)", u"INSERT INTO T VALUES (2, 'two', 2.5)",
                                    u"INSERT INTO T (ID, NAME) VALUES (3, 'three')",
                                    u"INSERT INTO T (ID, V) VALUES (4, 4.5)"})
            Script(row);
        EXPECT_EQ(TableRows("T"), table);
    }
}

// Columns keep their kinds and sizes whatever the rows are copied into.
TEST_F(QueryResultTest, FieldsKeepTheirTypesAndSizes) {
    Script(u"CREATE TABLE K (I INTEGER, L LARGEINT, S VARCHAR(12), W WIDEVARCHAR(7), F FLOAT, D DATE, B BOOLEAN, "
           u"M MEMO, P BLOB)");
    Script(u"INSERT INTO K VALUES (1, 2, 'abc', 'wxyz', 1.25, DATE '2020-02-03', TRUE, 'memo', MIMETOBIN('AAEC'))");
    struct TColumn {
        const char* Name;
        db::TFieldType Type;
        int32_t Size;
    };
    const TColumn expected[] = {
        {"I", db::ftInteger, 0}, {"L", db::ftLargeint, 0}, {"S", db::ftString, 12}, {"W", db::ftWideString, 7},
        {"F", db::ftFloat, 0},   {"D", db::ftDate, 0},     {"B", db::ftBoolean, 0}, {"M", db::ftMemo, 0},
        {"P", db::ftBlob, 0},
    };
    for (const char16_t* text : {u"SELECT * FROM K", u"SELECT * FROM K ORDER BY S",
                                 u"SELECT I, L, S, W, F, D, B, M, P FROM K WHERE I = 1"}) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        std::unique_ptr<TVOZQuery> q = Open(text);
        ASSERT_EQ(q->FieldCount(), 9);
        for (const TColumn& c : expected) {
            SCOPED_TRACE(c.Name);
            db::TField& f = q->FieldByName(c.Name);
            EXPECT_EQ(f.DataType(), c.Type);
            if (c.Size) {
                EXPECT_EQ(f.Size(), c.Size);
            }
        }
        EXPECT_EQ(q->FieldByName("S").AsString(), "abc");
        EXPECT_EQ(q->FieldByName("M").AsString(), "memo");
        EXPECT_EQ(q->FieldByName("P").AsBytes(), (std::vector<uint8_t>{0, 1, 2}));
        EXPECT_EQ(q->FieldByName("D").AsString(), q->FieldByName("D").AsString());
    }
    std::unique_ptr<TVOZQuery> q = Open(u"SELECT I * 2 AS X, S || 'd' AS Y, CAST(I AS FLOAT) AS Z FROM K");
    EXPECT_EQ(q->FieldByName("X").AsInteger(), 2);
    EXPECT_EQ(q->FieldByName("Y").AsString(), "abcd");
    EXPECT_EQ(q->FieldByName("Z").DataType(), db::ftFloat);
}

// BLOB values of every size, many rows, and the order asked for: what the
// rows are copied into must not change them.
TEST_F(QueryResultTest, ManyRowsAndLargeValuesComeBackWhole) {
    Script(u"CREATE TABLE B (ID INTEGER, S VARCHAR(40), P BLOB)");
    Sqlite oracle;
    oracle.Exec("CREATE TABLE B (ID INTEGER, S VARCHAR(40), P BLOB)");
    const int32_t rows = 3000;
    {
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName("B");
        t.Open();
        Db->StartTransaction();
        for (int32_t i = 0; i < rows; ++i) {
            t.Append();
            t.FieldByName("ID").SetAsInteger((i * 7919) % rows);
            const std::string s = "s" + std::to_string((i * 31) % 97);
            t.FieldByName("S").SetAsString(s);
            oracle.Exec("INSERT INTO B (ID, S) VALUES (" + std::to_string((i * 7919) % rows) + ", '" + s + "')");
            if (i % 500 == 0) t.FieldByName("P").SetAsString(std::string(static_cast<size_t>(20000 + i), 'a' + i % 26));
            t.Post();
        }
        Db->Commit();
    }
    for (const char* text : {"SELECT ID, S FROM B WHERE ID >= 10 ORDER BY S, ID", "SELECT S, COUNT(*) FROM B GROUP BY S",
                             "SELECT DISTINCT S FROM B ORDER BY S DESC", "SELECT ID, S FROM B WHERE ID < 2500"}) {
        SCOPED_TRACE(text);
        std::unique_ptr<TVOZQuery> q = Open(rtl::Cp1256ToWide(text));
        const std::vector<std::string> ours = DataSetRows(*q);
        EXPECT_EQ(ours, oracle.Rows(text));
        EXPECT_EQ(q->RecordCount(), static_cast<int64_t>(ours.size()));
        q->Last();
        EXPECT_EQ(q->RecNo(), static_cast<int64_t>(ours.size()));
    }
    std::unique_ptr<TVOZQuery> q = Open(u"SELECT ID, P FROM B WHERE P IS NOT NULL ORDER BY ID");
    int32_t count = 0;
    for (q->First(); !q->Eof(); q->Next(), ++count) {
        const std::string value = q->FieldByName("P").AsString();
        ASSERT_GE(value.size(), 20000u);
        const size_t i = value.size() - 20000;
        EXPECT_EQ(value, std::string(value.size(), static_cast<char>('a' + i % 26)));
    }
    EXPECT_EQ(count, rows / 500);
}

// Results of several queries live side by side and go in any order; a
// prepared query run again reads the table as it is then.
TEST_F(QueryResultTest, SeveralResultsLiveSideBySideAndGoInAnyOrder) {
    MakeTable("U", {{1, "u1", false, 1}, {3, "u3", false, 3}});
    const int32_t temporary = TemporaryTables();
    const std::u16string texts[] = {
        u"SELECT ID FROM T WHERE ID < 4",
        u"SELECT ID FROM T ORDER BY ID DESC",
        u"SELECT T.ID FROM T, U WHERE T.ID = U.ID",
        u"SELECT COUNT(*) AS ID FROM T",
    };
    const std::vector<std::string> expected[] = {{"1", "2", "3"}, {"4", "3", "2", "1"}, {"1", "3"}, {"4"}};
    const int orders[][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}};
    for (const auto& order : orders) {
        std::unique_ptr<TVOZQuery> open[4];
        for (int i = 0; i < 4; ++i) open[i] = Open(texts[i]);
        // Interleaved reading.
        for (int i = 0; i < 4; ++i) open[i]->First();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(std::to_string(IdOf(*open[i])), expected[i][0]);
        for (int step = 0; step < 4; ++step) {
            const int gone = order[step];
            open[gone]->Close();
            open[gone].reset();
            for (int i = 0; i < 4; ++i)
                if (open[i]) {
                    EXPECT_EQ(DataSetRows(*open[i]), expected[i]) << i;
                }
        }
        EXPECT_EQ(TemporaryTables(), temporary);
    }

    // The same text prepared twice, both open; then each run again after a
    // change.
    TVOZQuery a, b;
    for (TVOZQuery* q : {&a, &b}) {
        q->SetDatabaseName("D");
        q->SQL().SetText(u"SELECT ID, NAME FROM T WHERE ID >= :LO ORDER BY ID");
        q->Prepare();
        q->ParamByName("LO").SetAsInteger(3);
        q->Open();
    }
    EXPECT_EQ(DataSetRows(a), (std::vector<std::string>{"3|three", "4|NULL"}));
    Script(u"INSERT INTO T VALUES (5, 'five', 5.5)");
    b.Close();
    b.Open();
    EXPECT_EQ(DataSetRows(b), (std::vector<std::string>{"3|three", "4|NULL", "5|five"}));
    EXPECT_EQ(DataSetRows(a), (std::vector<std::string>{"3|three", "4|NULL"}));
    a.Refresh();
    EXPECT_EQ(DataSetRows(a), DataSetRows(b));
    for (int32_t lo : {5, 1, 9, 4}) {
        a.Close();
        a.ParamByName("LO").SetAsInteger(lo);
        a.Open();
        EXPECT_EQ(a.RecordCount(), lo > 5 ? 0 : 6 - lo);
        EXPECT_EQ(static_cast<int32_t>(DataSetRows(a).size()), lo > 5 ? 0 : 6 - lo);
        if (lo <= 5) {
            EXPECT_TRUE(a.Locate("ID", db::Variant(5), 0));
        }
    }
    a.Close();
    b.Close();
    a.UnPrepare();
    b.UnPrepare();
    EXPECT_EQ(TemporaryTables(), temporary);
}

// A prepared query fills the table its last run filled, emptied with its
// indexes, while the result keeps its shape (an ordered or DISTINCT one
// too); a table of another shape replaces it. Each run's rows are its own,
// as the same text run afresh gives them.
TEST_F(QueryResultTest, APreparedQueryFillsOneTableRunAfterRun) {
    Script(u"CREATE TABLE P (ID INTEGER, S VARCHAR(10), NOTE MEMO)");
    Script(u"INSERT INTO P VALUES (1, 'one', 'n1'), (2, NULL, NULL), (3, 'three', 'n3')");
    const int32_t temporary = TemporaryTables();
    struct TRun {
        const char16_t* Text;
        bool SameTable;  // as the run before with the same text
    };
    const TRun runs[] = {
        {u"SELECT ID, S, NOTE FROM P WHERE ID >= :LO", true},
        {u"SELECT ID, S, NOTE FROM P WHERE ID >= :LO ORDER BY S", true},
        {u"SELECT ID, S, NOTE, S AS X FROM P WHERE ID >= :LO ORDER BY X DESC, ID", true},
        {u"SELECT DISTINCT ID, S FROM P WHERE ID >= :LO", true},
        {u"SELECT DISTINCT ID, S FROM P WHERE ID >= :LO ORDER BY S DESC", true},
        {u"SELECT TOP 5 ID, S, NOTE FROM P WHERE ID >= :LO ORDER BY S DESC", true},
    };
    for (const TRun& run : runs) {
        SCOPED_TRACE(rtl::WideToCp1256(run.Text));
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(run.Text);
        q.Prepare();
        std::string last;
        for (int32_t lo : {3, 1, 2, 4, 1}) {
            q.ParamByName("LO").SetAsInteger(lo);
            q.Open();
            const std::string table = q.Handle()->TableName();
            if (!last.empty()) {
                EXPECT_EQ(table == last, run.SameTable);
            }
            last = table;
            EXPECT_EQ(q.RecordCount(), std::max(0, 4 - lo));
            std::vector<std::string> ids;
            for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.Fields()[0].AsString());
            EXPECT_EQ(ids.size(), static_cast<size_t>(std::max(0, 4 - lo)));
            {
                TVOZQuery fresh;
                fresh.SetDatabaseName("D");
                fresh.SQL().SetText(run.Text);
                fresh.ParamByName("LO").SetAsInteger(lo);
                fresh.Open();
                EXPECT_EQ(DataSetRows(q), DataSetRows(fresh));
                EXPECT_EQ(q.IndexDefs().Count(), fresh.IndexDefs().Count());
            }
            if (lo <= 3) {
                EXPECT_TRUE(q.Locate("ID", db::Variant(3), 0));
                EXPECT_EQ(q.FieldByName("S").AsString(), "three");
                if (db::TField* note = q.FindField("NOTE")) {
                    EXPECT_EQ(note->AsString(), "n3");
                }
            }
            q.Close();
            EXPECT_LE(TemporaryTables(), temporary + 1);
        }
    }
    // The parameter's type changes the column: another table.
    {
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(u"SELECT :V AS X FROM P WHERE ID = 1");
        q.Prepare();
        q.ParamByName("V").SetAsInteger(5);
        q.Open();
        const std::string first = q.Handle()->TableName();
        EXPECT_EQ(q.FieldByName("X").AsInteger(), 5);
        q.Close();
        q.ParamByName("V").SetAsString("text");
        q.Open();
        EXPECT_NE(q.Handle()->TableName(), first);
        EXPECT_EQ(q.FieldByName("X").AsString(), "text");
        EXPECT_EQ(q.FieldByName("X").DataType(), db::ftString);
        q.Close();
        EXPECT_LE(TemporaryTables(), temporary + 1);
    }
    EXPECT_EQ(TemporaryTables(), temporary);
}

// A prepared query whose one column changes only in a number of its shape
// (its type, or the size a text parameter brings) from run to run: each
// run answers its own value whole, in its own type, whatever table the run
// before left; a run of the very shape of the last takes its table again.
TEST_F(QueryResultTest, AResultTableIsTakenAgainOnlyForItsOwnShape) {
    Script(u"CREATE TABLE Q (ID INTEGER)");
    Script(u"INSERT INTO Q VALUES (1)");
    const int32_t temporary = TemporaryTables();
    struct TCase {
        const char* Name;
        std::function<void(db::TParam&)> Set;
        std::string Expected;
        bool SameAsBefore;
    };
    const std::string wide(60, 'w');
    const TCase cases[] = {
        {"integer", [](db::TParam& p) { p.SetAsInteger(5); }, "5", false},
        {"integer again", [](db::TParam& p) { p.SetAsInteger(7); }, "7", true},
        {"float", [](db::TParam& p) { p.SetAsFloat(2.5); }, "2.5", false},
        {"short text", [](db::TParam& p) { p.SetAsString("ab"); }, "ab", false},
        {"long text", [&](db::TParam& p) { p.SetAsString(wide); }, wide, false},
        {"short text again", [](db::TParam& p) { p.SetAsString("cd"); }, "cd", false},
        {"integer last", [](db::TParam& p) { p.SetAsInteger(9); }, "9", false},
    };
    TVOZQuery q;
    q.SetDatabaseName("D");
    q.SQL().SetText(u"SELECT :V AS X FROM Q");
    q.Prepare();
    std::string last;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set(q.ParamByName("V"));
        q.Open();
        const std::string table = q.Handle()->TableName();
        if (c.SameAsBefore) {
            EXPECT_EQ(table, last);
        }
        last = table;
        ASSERT_EQ(q.RecordCount(), 1);
        EXPECT_EQ(q.FieldByName("X").AsString(), c.Expected);
        q.Close();
        EXPECT_LE(TemporaryTables(), temporary + 1);
    }
}

// A run that fails in the middle of its rows (a division by zero on the
// third) leaves nothing half made behind: the next runs of the prepared
// query, the same text run afresh and a join's result answer whole, and no
// temporary table is left over.
TEST_F(QueryResultTest, ARunFailingAmidItsRowsLeavesTheNextRunsWhole) {
    MakeTable("U", {{1, "u1", false, 1}, {3, "u3", false, 3}, {4, "u4", false, 4}});
    const int32_t temporary = TemporaryTables();
    const char16_t* const texts[] = {
        u"SELECT ID, NAME, 12 / (ID - :Z) AS X FROM T WHERE ID >= 1",
        u"SELECT T.ID, U.NAME, 12 / (T.ID - :Z) AS X FROM T, U WHERE T.ID = U.ID",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(text);
        q.Prepare();
        for (const int32_t z : {3, 0, 3, 3, 5, 0}) {
            SCOPED_TRACE(z);
            q.ParamByName("Z").SetAsInteger(z);
            if (z == 3) {
                EXPECT_EQ(voz_test::NativeErrorOf([&] { q.Open(); }), 30128);
                EXPECT_FALSE(q.Active());
                continue;
            }
            q.Open();
            TVOZQuery fresh;
            fresh.SetDatabaseName("D");
            fresh.SQL().SetText(text);
            fresh.ParamByName("Z").SetAsInteger(z);
            fresh.Open();
            const std::vector<std::string> rows = DataSetRows(q);
            EXPECT_EQ(rows, DataSetRows(fresh));
            EXPECT_EQ(rows.size(), std::u16string(text).find(u"U.ID") == std::u16string::npos ? 4u : 3u);
            EXPECT_EQ(q.RecordCount(), static_cast<int64_t>(rows.size()));
            fresh.Close();
            q.Close();
        }
        q.UnPrepare();
        EXPECT_EQ(TemporaryTables(), temporary);
    }
}

// A kept ordered or DISTINCT result fills its indexes row by row where a
// new table gets its order's index made over the rows once they are in:
// rows of equal keys still come out in the same order, DISTINCT drops the
// same duplicates (texts that differ only in case among them), and an
// index made on the result through its cursor does not come back with the
// next run.
TEST_F(QueryResultTest, AKeptOrderedResultGivesTheRowsOfANewOne) {
    Script(u"CREATE TABLE R (ID INTEGER, G INTEGER, S VARCHAR(8))");
    {
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName("R");
        t.Open();
        const char* const texts[] = {"a", "B", "b", "A", nullptr, "c"};
        for (int32_t i = 0; i < 400; ++i) {
            t.Append();
            t.FieldByName("ID").SetAsInteger((i * 37) % 400);
            if (i % 7 != 3) t.FieldByName("G").SetAsInteger(i % 5);
            if (const char* text = texts[i % 6]) t.FieldByName("S").SetAsString(text);
            t.Post();
        }
    }
    const int32_t temporary = TemporaryTables();
    const char16_t* const texts[] = {
        u"SELECT ID, G FROM R WHERE ID >= :LO ORDER BY G",
        u"SELECT ID, G, S FROM R WHERE ID >= :LO ORDER BY S DESC, G",
        u"SELECT TOP 30 ID, G FROM R WHERE ID >= :LO ORDER BY G DESC",
        u"SELECT DISTINCT G, S FROM R WHERE ID >= :LO",
        u"SELECT DISTINCT S FROM R WHERE ID >= :LO ORDER BY S DESC",
        u"SELECT DISTINCT G FROM R WHERE ID >= :LO ORDER BY G",
        u"SELECT G, COUNT(*) AS N FROM R WHERE ID >= :LO GROUP BY G ORDER BY N DESC, G",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(text);
        q.Prepare();
        std::string table;
        int32_t pagesForAll = -1;
        for (const int32_t lo : {0, 390, 100, 400, 0, 7}) {
            SCOPED_TRACE(lo);
            q.ParamByName("LO").SetAsInteger(lo);
            q.Open();
            if (!table.empty()) {
                EXPECT_EQ(q.Handle()->TableName(), table);
            }
            table = q.Handle()->TableName();
            // The index pages of the last run's rows were given back: the
            // same rows take as many pages again.
            auto* local = dynamic_cast<TVOZLocalCursor*>(q.Handle());
            auto* data = local ? dynamic_cast<TVOZTemporaryTableData*>(local->TableData()) : nullptr;
            ASSERT_NE(data, nullptr);
            const int32_t pages = data->TemporaryPageManager()->GetPageCount();
            if (lo == 0) {
                if (pagesForAll < 0) pagesForAll = pages;
                EXPECT_EQ(pages, pagesForAll);
            }
            TVOZQuery fresh;
            fresh.SetDatabaseName("D");
            fresh.SQL().SetText(text);
            fresh.ParamByName("LO").SetAsInteger(lo);
            fresh.Open();
            const std::vector<std::string> rows = DataSetRows(q);
            EXPECT_EQ(rows, DataSetRows(fresh));
            EXPECT_EQ(q.RecordCount(), fresh.RecordCount());
            if (!rows.empty()) {
                q.Last();
                EXPECT_EQ(q.RecNo(), static_cast<int64_t>(rows.size()));
            }
            fresh.Close();
            q.Close();
        }
        // An index of the result's own: the next run makes a new table.
        q.Open();
        const std::vector<std::string> column{q.Fields()[0].FieldName()};
        std::vector<std::string> direction, caseRule;
        bool created = false;
        for (const char* d : {"DESC", "ASC"})
            for (const char* c : {"CASE", "NO_CASE"})
                if (!created) {
                    direction = {d};
                    caseRule = {c};
                    q.Handle()->FindOrCreateIndex(column, direction, caseRule, created);
                }
        ASSERT_TRUE(created);
        q.Close();
        q.Open();
        EXPECT_NE(q.Handle()->TableName(), table);
        EXPECT_FALSE(q.Handle()->IndexExists(column, direction, caseRule));
        q.Close();
        q.UnPrepare();
        EXPECT_EQ(TemporaryTables(), temporary);
    }
}

// Whatever a reader did with the last run's result (a filter left on, a
// filter of its own, an index made on it, a search, a move to its end) is
// gone at the next run of the prepared query, which answers as the same
// text run afresh; so with calculated fields of the query's own, BLOB
// columns and an ordered result that does not show its order's column.
TEST_F(QueryResultTest, WhatAReaderDidWithTheLastResultIsGoneAtTheNextRun) {
    Script(u"CREATE TABLE W (ID INTEGER, G INTEGER, S VARCHAR(8), M MEMO)");
    for (int32_t i = 1; i <= 12; ++i)
        Script(u"INSERT INTO W VALUES (" + rtl::Cp1256ToWide(std::to_string(i)) + u", " +
               rtl::Cp1256ToWide(std::to_string(i % 3)) + u", 's" + rtl::Cp1256ToWide(std::to_string(i % 4)) +
               u"', 'memo " + rtl::Cp1256ToWide(std::to_string(i)) + u"')");
    const int32_t temporary = TemporaryTables();
    using TAction = std::function<void(TVOZQuery&)>;
    const std::pair<const char*, TAction> actions[] = {
        {"nothing", [](TVOZQuery&) {}},
        {"filter left on",
         [](TVOZQuery& q) {
             q.SetFilter(q.Fields()[0].FieldName() + " > 1");
             q.SetFiltered(true);
             DataSetRows(q);
         }},
        {"filter of its own",
         [](TVOZQuery& q) {
             q.SetOnFilterRecord([](db::TDataSet& d, bool& Accept) { Accept = d.Fields()[0].AsInteger() % 2 == 0; });
             q.SetFiltered(true);
             DataSetRows(q);
         }},
        {"index made on it",
         [](TVOZQuery& q) {
             bool created = false;
             q.Handle()->FindOrCreateIndex({q.Fields()[0].FieldName()}, {"DESC"}, {"NO_CASE"}, created);
         }},
        {"search and move",
         [](TVOZQuery& q) {
             q.Locate(q.Fields()[0].FieldName(), db::Variant(2), 0);
             q.Last();
             const db::TBookmark mark = q.GetBookmark();
             q.First();
             q.GotoBookmark(mark);
         }},
    };
    const char16_t* const texts[] = {
        u"SELECT ID, S FROM W WHERE ID >= :LO",
        u"SELECT ID, S FROM W WHERE ID >= :LO ORDER BY G DESC, S",
        u"SELECT DISTINCT G, S FROM W WHERE ID >= :LO",
        u"SELECT ID, M FROM W WHERE ID >= :LO ORDER BY S",
        u"SELECT G, COUNT(*) AS N FROM W WHERE ID >= :LO GROUP BY G",
    };
    for (const char16_t* text : texts) {
        for (const bool calculated : {false, true}) {
            SCOPED_TRACE(rtl::WideToCp1256(text) + (calculated ? " with a calculated field" : ""));
            TVOZQuery q;
            q.SetDatabaseName("D");
            q.SQL().SetText(text);
            q.Prepare();
            q.ParamByName("LO").SetAsInteger(1);
            if (calculated) {
                q.FieldDefs().Update();
                for (int32_t i = 0; i < q.FieldDefs().Count(); ++i) {
                    const db::TFieldDef& def = q.FieldDefs()[i];
                    auto f = db::CreateField(def.DataType(), def.Size());
                    f->SetFieldName(def.Name());
                    q.AddField(std::move(f));
                }
                auto twice = std::make_unique<db::TIntegerField>();
                twice->SetFieldName("TWICE");
                twice->SetFieldKind(db::fkCalculated);
                q.AddField(std::move(twice));
                q.OnCalcFields = [](db::TDataSet& d) {
                    d.FieldByName("TWICE").SetAsInteger(2 * d.Fields()[0].AsInteger());
                };
            }
            int32_t lo = 1;
            for (const auto& [name, action] : actions) {
                SCOPED_TRACE(name);
                for (int32_t run = 0; run < 2; ++run) {
                    lo = lo % 11 + 3;
                    q.ParamByName("LO").SetAsInteger(lo);
                    q.Open();
                    TVOZQuery fresh;
                    fresh.SetDatabaseName("D");
                    fresh.SQL().SetText(text);
                    fresh.ParamByName("LO").SetAsInteger(lo);
                    fresh.Open();
                    std::vector<std::string> rows = DataSetRows(q);
                    if (calculated) {
                        // The calculated column follows the query's own.
                        for (std::string& row : rows) row = row.substr(0, row.rfind('|'));
                    }
                    EXPECT_EQ(rows, DataSetRows(fresh)) << lo;
                    EXPECT_EQ(q.RecordCount(), fresh.RecordCount());
                    EXPECT_EQ(q.IndexDefs().Count(), fresh.IndexDefs().Count());
                    if (calculated && !q.IsEmpty()) {
                        q.First();
                        EXPECT_EQ(q.FieldByName("TWICE").AsInteger(), 2 * q.Fields()[0].AsInteger());
                    }
                    EXPECT_FALSE(q.CanModify());
                    action(q);
                    fresh.Close();
                    q.Close();
                    q.SetFiltered(false);
                    q.SetFilter("");
                    q.SetOnFilterRecord(nullptr);
                }
            }
            q.UnPrepare();
            EXPECT_EQ(TemporaryTables(), temporary);
        }
    }
}

// An ordered result waits in its order's index between the runs of its
// prepared query, and the next run fills it there: every run answers as
// SQLite does over the table as changed since (rows in, out and moved
// among the groups and the order).
TEST_F(QueryResultTest, AnOrderedResultRunAfterRunAnswersAsSqlite) {
    Sqlite sqlite;
    const auto both = [&](const std::string& Sql) {
        sqlite.Exec(Sql);
        Script(rtl::Cp1256ToWide(Sql));
    };
    both("CREATE TABLE O (ID INTEGER, G INTEGER, S VARCHAR(8))");
    const auto rows = [](int32_t From, int32_t To) {
        std::string values;
        for (int32_t id = From; id <= To; ++id)
            values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(id) + ", " +
                      std::to_string(id % 7) + ", 's" + std::to_string((id * 13) % 10) + "')";
        return "INSERT INTO O VALUES " + values;
    };
    both(rows(1, 60));
    const std::vector<std::string> changes = {
        "DELETE FROM O WHERE ID > 1000",  // nothing
        rows(61, 90),
        "UPDATE O SET G = 9 WHERE ID BETWEEN 10 AND 20",
        "UPDATE O SET S = 'a0' WHERE G = 3",
        "DELETE FROM O WHERE ID BETWEEN 30 AND 70",
        "DELETE FROM O WHERE ID >= 5",
        rows(5, 40),
    };
    const char* const texts[] = {
        "SELECT ID, S FROM O WHERE ID >= :LO ORDER BY S DESC, ID",
        "SELECT G, ID FROM O WHERE ID >= :LO ORDER BY G, ID DESC",
        "SELECT DISTINCT S FROM O WHERE ID >= :LO ORDER BY S DESC",
        "SELECT G, COUNT(*) AS N, SUM(ID) AS T FROM O WHERE ID >= :LO GROUP BY G ORDER BY N DESC, G",
        "SELECT ID * 2 AS X, S FROM O WHERE ID >= :LO ORDER BY X DESC",
        "SELECT ID, S FROM O WHERE ID >= :LO UNION SELECT G, S FROM O WHERE ID < :LO ORDER BY 2 DESC, 1",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(rtl::Cp1256ToWide(text));
        q.Prepare();
        const auto answers = [&](int32_t Lo) {
            std::string sql = text;
            for (size_t at; (at = sql.find(":LO")) != std::string::npos;) sql.replace(at, 3, std::to_string(Lo));
            q.ParamByName("LO").SetAsInteger(Lo);
            q.Open();
            EXPECT_EQ(DataSetRows(q), sqlite.Rows(sql)) << Lo;
        };
        for (const std::string& change : changes) {
            SCOPED_TRACE("after " + change.substr(0, 40));
            both(change);
            for (const int32_t lo : {1, 25, 1000, 3}) {
                answers(lo);
                q.Close();
            }
        }
        q.UnPrepare();
        // The same changes again for the next text.
        both("DELETE FROM O");
        both(rows(1, 60));
    }
}

// A result table waits open in the keep between two runs, its cursor set
// back as opened, and the run that takes it fills it again. A setting
// changed on that cursor while it waits, as an engine change that reached
// the kept table would change it, is seen at the take: a debug build stops
// there; a release build deletes the table and the run makes a new one.
TEST_F(QueryResultTest, AKeptResultChangedWhileItWaitsIsNotTaken) {
    Script(u"CREATE TABLE R (ID INTEGER, S VARCHAR(8))");
    const auto keep = [](TVOZResultTableKeep& Keep) {
        auto table = std::make_unique<TVOZTable>();
        table->SetDatabaseName("D");
        table->SetTableName("R");
        table->Open();
        TVOZKeptResultTable kept;
        kept.Table = std::move(table);
        kept.Open = true;
        Keep.Keep(std::move(kept), "shape");
        return Keep.KeptTable();
    };
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "changed while kept" : "as opened");
        TVOZResultTableKeep results;
        TVOZTable* table = keep(results);
        ASSERT_TRUE(table && table->Active() && table->Handle()->IsAsOpened());
        if (!behind) {
            TVOZKeptResultTable taken = results.Take("shape");
            EXPECT_EQ(taken.Table.get(), table);
            continue;
        }
        table->Handle()->SetIndexReversed(true);
#ifndef NDEBUG
        EXPECT_DEATH((void)results.Take("shape"), "changed while it was kept");
#else
        EXPECT_EQ(results.Take("shape").Table, nullptr);
        EXPECT_TRUE(results.Empty());
#endif
    }
}


// A processor that ends retires its keep: the table it holds goes at once,
// and so does every table a plan freed afterwards gives it, none of them
// emptied first for a run that will not come.
TEST_F(QueryResultTest, ARetiredKeepDeletesWhatItHoldsAndWhatItIsGiven) {
    const int32_t temporary = TemporaryTables();
    const auto made = [](const char* Name) {
        auto table = std::make_unique<TVOZTable>();
        table->SetTemporary(true);
        table->SetTableName(Name);
        table->AdvFieldDefs().Add("ID", aftInteger);
        table->CreateTable();
        table->Open();
        TVOZKeptResultTable kept;
        kept.Table = std::move(table);
        kept.Open = true;
        return kept;
    };
    TVOZResultTableKeep results;
    EXPECT_TRUE(results.Accepts());
    results.Keep(made("TEMPORARY_TABLE_KEPT_BEFORE"), "shape");
    ASSERT_FALSE(results.Empty());
    EXPECT_EQ(TemporaryTables(), temporary + 1);
    results.Retire();
    EXPECT_FALSE(results.Accepts());
    EXPECT_TRUE(results.Empty());
    EXPECT_EQ(TemporaryTables(), temporary);
    results.Keep(made("TEMPORARY_TABLE_GIVEN_AFTER"), "shape");
    EXPECT_TRUE(results.Empty());
    EXPECT_EQ(results.Take("shape").Table, nullptr);
    EXPECT_EQ(TemporaryTables(), temporary);
}

// A result read in an index of the plan's own is emptied and kept in that
// index, noted as the state it waits in, run after run without switching
// the index off, and the rows of the next run go in there and are read in
// its order. Its index switched off behind the keep's back (through the
// data set, or on the cursor alone) is seen at the take: a debug build
// stops there; a release build deletes the table and answers none.
TEST_F(QueryResultTest, AResultReadInItsOrderWaitsInIt) {
    const auto make = [] {
        auto table = std::make_unique<TVOZTable>();
        table->SetTemporary(true);
        table->AdvFieldDefs().Add("ID", aftInteger);
        table->AdvFieldDefs().Add("S", aftString, 8);
        table->SetTableName(NewTemporaryTableName(*table));
        const std::string index = NewTemporaryIndexName();
        table->AdvIndexDefs().Add(index, "S", 0, true, "S", "");
        table->CreateTable();
        table->Open();
        return std::pair{std::move(table), index};
    };
    for (const char* change : {"", "index off", "cursor's index off"}) {
        SCOPED_TRACE(change);
        auto [table, index] = make();
        TVOZResultCursorState state = ResultCursorStateOf(*table, "");
        for (int32_t run = 0; run < 3; ++run) {
            for (int32_t i = 0; i < 5 + run; ++i) {
                table->Append();
                table->FieldByName("ID").SetAsInteger(i);
                table->FieldByName("S").SetAsString("s" + std::to_string(i));
                table->Post();
            }
            if (run == 0) table->SetIndexName(index);
            table->First();
            EXPECT_EQ(table->FieldByName("S").AsString(), "s" + std::to_string(4 + run));
            ASSERT_TRUE(EmptyOpenResultTable(*table, {index}, index, state));
            EXPECT_EQ(state.OpenIndex, index);
            EXPECT_EQ(table->IndexName(), index);
            EXPECT_EQ(table->RecordCount(), 0);
            EXPECT_TRUE(table->Handle()->IsAsOpened());
        }
        TVOZTable* waiting = table.get();
        TVOZResultTableKeep results;
        results.Keep(TVOZKeptResultTable{std::move(table), {index}, index, true, state}, "shape");
        if (std::string(change).empty()) {
            TVOZKeptResultTable taken = results.Take("shape");
            EXPECT_EQ(taken.Table.get(), waiting);
            if (taken.Table) DropTemporaryResultTable(*taken.Table);
            continue;
        }
        if (std::string(change) == "index off")
            waiting->SetIndexName("");
        else
            waiting->Handle()->SetIndexName("");
#ifndef NDEBUG
        EXPECT_DEATH((void)results.Take("shape"), "changed while it was kept");
#else
        EXPECT_EQ(results.Take("shape").Table, nullptr);
        EXPECT_TRUE(results.Empty());
#endif
    }
}

}  // namespace voz_query_test
