// BatchMove on small tables, each mode checked against what the same
// operation gives in SQLite (INSERT OR IGNORE, upsert, deletes of matched or
// unmatched rows), the records it could not move counted and logged.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "tests/engine/components/EngineTables.h"
#include "tests/engine/components/table/TableFixture.h"

namespace voz_table_test {
namespace {

using voz_components_test::CreateTableFromAdvDefs;
using MoveRow = std::pair<int32_t, std::optional<std::string>>;
using MoveRows = std::vector<MoveRow>;

// Destination: ID primary key, V required. The source's V may be NULL: a
// new key with NULL cannot be inserted into the destination.
const MoveRows DestRows = {{1, "a"}, {2, "b"}, {3, "c"}, {5, "e"}};
// Keys 2 and 3 match destination rows, 4 and 6 are new, and 1 and 5 exist only in the destination.
// So every mode has rows to update, insert, skip and delete.
const MoveRows SourceRows = {{2, "B"}, {3, "C"}, {4, "D"}, {6, std::nullopt}};

// Wraps an in-memory SQLite database. Failures are reported with EXPECT, not ASSERT, so a bad
// statement is logged with its SQL and the test still runs on.
class Sqlite {
public:
    Sqlite() { EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
    ~Sqlite() { sqlite3_close(db); }
    void Exec(const std::string& Sql) {
        char* error = nullptr;
        // SQLite allocates the error text and sqlite3_free releases it. A null pointer, left when
        // there is no error, is freed as a no-op.
        EXPECT_EQ(sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << Sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // Reads column 0 as an integer and column 1 as text. A NULL is kept as nullopt, so the
    // comparison with Read tells NULL from an empty string.
    MoveRows Select(const std::string& Sql) {
        MoveRows rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, Sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::optional<std::string> v;
            // The type is checked first because sqlite3_column_text gives a null pointer for NULL,
            // and a std::optional<std::string> cannot be built from that.
            if (sqlite3_column_type(st, 1) != SQLITE_NULL)
                v = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            rows.emplace_back(sqlite3_column_int(st, 0), v);
        }
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* db = nullptr;
};

// An absent value becomes a bare NULL, so source row 6 holds a real NULL in SQLite. Values are
// quoted as they stand, so none may hold an apostrophe.
std::string Literal(const std::optional<std::string>& V) { return V ? "'" + *V + "'" : "NULL"; }

// A database with S and D, and the same two tables in SQLite.
class World {
public:
    // Builds S and D in both engines from the same rows. S has V optional, so row 6's NULL can be
    // stored, and D has V required, matching the SQLite CREATE TABLE statements below.
    World() {
        voz_local_test::DatabaseSettings settings;
        settings.Password.clear();
        voz_local_test::CreateDatabaseFile(dir.Path("move.voz"), settings);
        db = OpenFile(dir.Path("move.voz"));
        Make("S", SourceRows, false, true);
        Make("D", DestRows, true, true);
        lite.Exec("CREATE TABLE S (ID INTEGER PRIMARY KEY, V VARCHAR(10));"
                  "CREATE TABLE D (ID INTEGER PRIMARY KEY, V VARCHAR(10) NOT NULL);");
        for (const MoveRow& r : SourceRows)
            lite.Exec("INSERT INTO S VALUES (" + std::to_string(r.first) + ", " + Literal(r.second) + ")");
        for (const MoveRow& r : DestRows)
            lite.Exec("INSERT INTO D VALUES (" + std::to_string(r.first) + ", " + Literal(r.second) + ")");
    }

    // Required makes V a required field. Key adds a primary index named PK_ plus the table name on
    // ID. A row with nullopt leaves V unset.
    void Make(const std::string& Name, const MoveRows& Content, bool Required, bool Key) {
        TVOZAdvFieldDefs fields;
        fields.Add("ID", aftInteger);
        fields.Add("V", aftString, 10, Required);
        TVOZAdvIndexDefs indexes;
        if (Key) indexes.Add("PK_" + Name, "ID", db::ixPrimary);
        CreateTableFromAdvDefs(*db->Handle(), Name, fields, indexes);
        auto t = TableOn("D", Name);
        t->Open();
        for (const MoveRow& r : Content) {
            t->Insert();
            t->FieldByName("ID").SetAsInteger(r.first);
            if (r.second) t->FieldByName("V").SetAsString(*r.second);
            t->Post();
        }
    }

    // Restores the table's open state afterwards, so reading never opens or closes it for the
    // caller. The rows are sorted by ID, then by value, as the SQLite side's ORDER BY ID gives.
    // With equal IDs, nullopt sorts first, and (4, "D") comes before (4, "old").
    MoveRows Read(TVOZTable& T) {
        MoveRows rows;
        const bool wasActive = T.Active();
        T.Open();
        for (T.First(); !T.Eof(); T.Next()) {
            std::optional<std::string> v;
            if (!T.FieldByName("V").IsNull()) v = T.FieldByName("V").AsString();
            rows.emplace_back(T.FieldByName("ID").AsInteger(), v);
        }
        if (!wasActive) T.Close();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    voztest::TempFolder dir;
    std::unique_ptr<TVOZDatabase> db;
    Sqlite lite;
};

// Each TEST_F gets a fresh World with both tables in their starting rows.
class BatchMoveTest : public ::testing::Test, public World {};


const char* const Upsert =
    "INSERT OR IGNORE INTO D SELECT ID, V FROM S WHERE true ON CONFLICT(ID) DO UPDATE SET V = excluded.V;";

// Each case builds its own World, so no mode sees another's changes. The SQL for each mode is run
// on SQLite's copy and the two destinations must match.
TEST(BatchMove, EveryModeMatchesSqlite) {
    struct Case {
        TVOZBatchMoveType Mode;
        std::string Sql;
        // The count BatchMove returns. Only source row 6, a new key with NULL, fails, and only in
        // modes that insert into the required V. For Synchronize: 2 and 3 are updated, 4 is added,
        // 6 is refused and 1 and 5 are deleted, leaving 2 B, 3 C, 4 D with 1 not moved.
        int64_t NotMoved;
    } cases[] = {
        {bmtAppend, "INSERT OR IGNORE INTO D SELECT ID, V FROM S;", 1},
        {bmtAppendUpdate, Upsert, 1},
        // The destination made anew with the source's structure.
        {bmtCopy, "DROP TABLE D; CREATE TABLE D (ID INTEGER PRIMARY KEY, V VARCHAR(10)); INSERT INTO D SELECT * FROM S;",
         0},
        {bmtDelete, "DELETE FROM D WHERE ID IN (SELECT ID FROM S);", 0},
        {bmtUpdate, "UPDATE D SET V = (SELECT V FROM S WHERE S.ID = D.ID) WHERE ID IN (SELECT ID FROM S);", 0},
        {bmtSynchronize, std::string(Upsert) + "DELETE FROM D WHERE ID NOT IN (SELECT ID FROM S);", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Mode));
        World w;
        auto dest = TableOn("D", "D");
        auto source = TableOn("D", "S");
        std::vector<int32_t> progress;
        // Records every progress percent reported. The last one must be 100 in every mode.
        dest->OnBatchMoveProgress = [&](db::TDataSet&, int32_t Percent, bool&) { progress.push_back(Percent); };
        EXPECT_EQ(dest->BatchMove(*source, c.Mode), c.NotMoved);
        w.lite.Exec(c.Sql);
        EXPECT_EQ(w.Read(*dest), w.lite.Select("SELECT ID, V FROM D ORDER BY ID"));
        // No mode changes the source.
        EXPECT_EQ(w.Read(*source), SourceRows);
        // One line per record not moved.
        EXPECT_EQ(static_cast<int64_t>(std::count(dest->BatchMoveLog().begin(), dest->BatchMoveLog().end(), '\n')),
                  c.NotMoved);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
    }
}

TEST_F(BatchMoveTest, ContinueFalseStopsAfterTheCurrentRecordAndSkipsTheDeletions) {
    auto dest = TableOn("D", "D");
    auto source = TableOn("D", "S");
    // Stops at the first report. The deletions of 1 and 5 that Synchronize would make come after
    // the loop, so they never run.
    dest->OnBatchMoveProgress = [&](db::TDataSet&, int32_t, bool& Continue) { Continue = false; };
    EXPECT_EQ(dest->BatchMove(*source, bmtSynchronize), 0);
    // Only the first source record (2) was moved; 1 and 5 are still there.
    EXPECT_EQ(Read(*dest), (MoveRows{{1, "a"}, {2, "B"}, {3, "c"}, {5, "e"}}));
}

TEST_F(BatchMoveTest, ACopyStoppedHalfwayKeepsTheTableItWouldReplace) {
    auto dest = TableOn("D", "D");
    auto source = TableOn("D", "S");
    int32_t reports = 0;
    // Continue stays true for the first report and turns false at the second, stopping the copy
    // partway.
    dest->OnBatchMoveProgress = [&](db::TDataSet&, int32_t, bool& Continue) { Continue = ++reports < 2; };
    EXPECT_EQ(dest->BatchMove(*source, bmtCopy), 0);
    EXPECT_EQ(dest->TableName(), "D");
    EXPECT_EQ(Read(*dest), DestRows);
    std::vector<std::string> tables;
    db->GetTablesList(tables);
    std::sort(tables.begin(), tables.end());
    // Only the two starting tables remain, so the stopped copy leaves no other table behind.
    EXPECT_EQ(tables, (std::vector<std::string>{"D", "S"}));
    // Run to its end, the copy replaces it.
    dest->Close();
    auto fresh = TableOn("D", "D");
    // Run to its end, the copy keeps the name D, holds the source rows, and the table list is back
    // to two.
    EXPECT_EQ(fresh->BatchMove(*source, bmtCopy), 0);
    EXPECT_EQ(fresh->TableName(), "D");
    EXPECT_EQ(Read(*fresh), SourceRows);
    db->GetTablesList(tables);
    EXPECT_EQ(tables.size(), 2u);
}

// N has no primary index and an optional V, so row 6's NULL can be inserted and nothing is
// refused.
TEST_F(BatchMoveTest, WithoutAPrimaryIndexAnIndexOnTheSharedColumnsIsMadeAndDropped) {
    Make("N", {{1, "a"}, {4, "old"}}, false, false);
    auto dest = TableOn("D", "N");
    dest->Open();
    // The index list is refreshed before counting, so the count after the move shows whether the
    // made index was dropped.
    dest->UpdateIndexDefs();
    const int32_t indexes = dest->IndexDefs().Count();
    auto source = TableOn("D", "S");
    EXPECT_EQ(dest->BatchMove(*source, bmtAppendUpdate), 0);
    // Matched on ID and V together: (4, D) is not (4, old).
    EXPECT_EQ(Read(*dest), (MoveRows{{1, "a"}, {2, "B"}, {3, "C"}, {4, "D"}, {4, "old"}, {6, std::nullopt}}));
    // Neither the table nor a new reader of it sees the index any more.
    dest->UpdateIndexDefs();
    EXPECT_EQ(dest->IndexDefs().Count(), indexes);
    dest->Close();
    auto fresh = TableOn("D", "N");
    fresh->UpdateIndexDefs();
    EXPECT_EQ(fresh->IndexDefs().Count(), indexes);
}

}  // namespace
}  // namespace voz_table_test
