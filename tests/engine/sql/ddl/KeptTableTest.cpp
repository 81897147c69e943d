// INSERT keeps its table component open between statements where only this
// process can change the table, and the storage engine keeps a closed table
// loaded for the next open when nothing else can change it. Whatever a
// statement or another session changes (definitions, the table's name, its
// rows in a transaction that is rolled back) must be what the next statement
// sees, every row a statement stored must be in the file, and a table kept
// between statements must not refuse an exclusive open that a closed one
// lets through.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"
#include "tests/support/OtherProcess.h"

namespace voz_script_test {
namespace {

using Rows = std::vector<std::string>;

// Each step a script of its own, as a program's statements come.
void RunEach(ScriptDatabase& s, const std::vector<std::u16string>& Steps) {
    for (const std::u16string& step : Steps) s.Run(step);
}

// The rows the processor's SELECT answers, run now, each row's fields
// joined by "|".
Rows OpenRows(TVOZSQLProcessor& Processor) {
    Processor.OpenQuery();
    auto* result = static_cast<TVOZTable*>(Processor.CurrentStatement()->GetResultDataset());
    Rows rows;
    for (result->First(); !result->Eof(); result->Next()) {
        std::string row;
        for (int32_t i = 0; i < result->FieldCount(); ++i) {
            const db::TField& field = result->Fields()[i];
            row += (i ? "|" : "") + (field.IsNull() ? std::string("NULL") : field.AsString());
        }
        rows.push_back(row);
    }
    return rows;
}
Rows Select(TVOZDataSet& Query, const std::u16string& Text) {
    TVOZSQLProcessor processor(&Query);
    processor.PrepareStatement(Text);
    return OpenRows(processor);
}
Rows Select(ScriptDatabase& s, const std::u16string& Text) { return Select(s.Query(), Text); }

// Where a statement found its key's entry serves the keep that noted it
// while no entry has left: an entry added meanwhile keeps the note, one
// that left (any) or another keep (even one made where the first was)
// searches again.
TEST(KeptTable, ANotedEntryServesOnlyItsKeepWhileNoEntryLeft) {
    TVOZKeptEntryNote note;
    auto keep = std::make_unique<TVOZKeptTables>();
    TVOZKeptTable* a = &keep->Slot("A");
    EXPECT_EQ(keep->Find("A", note), a);
    keep->Slot("B");
    EXPECT_EQ(keep->Find("A", note), a);
    keep->Remove("B");
    EXPECT_EQ(keep->Find("A", note), a);
    keep->Remove("A");
    EXPECT_EQ(keep->Find("A", note), nullptr);
    a = &keep->Slot("A");
    EXPECT_EQ(keep->Find("A", note), a);
    keep.reset();
    keep = std::make_unique<TVOZKeptTables>();
    EXPECT_EQ(keep->Find("A", note), nullptr);
}

TEST(KeptTable, TheNextStatementSeesWhatTheLastOneChanged) {
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')",
                u"INSERT INTO t VALUES (2, 'y')"});
    // A new column, then rows that fill it.
    RunEach(s, {u"ALTER TABLE t ADD (c INTEGER)", u"INSERT INTO t VALUES (3, 'z', 30)"});
    EXPECT_EQ(s.Rows("T"), (Rows{"1|x|NULL", "2|y|NULL", "3|z|30"}));
    // A unique index made after the table was kept refuses a duplicate.
    RunEach(s, {u"CREATE UNIQUE INDEX ix ON t (a)"});
    EXPECT_NE(s.Error(u"INSERT INTO t VALUES (2, 'dup', 0)"), 0);
    EXPECT_EQ(s.Rows("T", "A").size(), 3u);
    // Dropped and made again with other columns under the same name.
    RunEach(s, {u"DROP TABLE t", u"CREATE TABLE t (p VARCHAR(3), q INTEGER, r INTEGER, s INTEGER)",
                u"INSERT INTO t VALUES ('n', 1, 2, 3)"});
    EXPECT_EQ(s.Rows("T"), (Rows{"n|1|2|3"}));
    // Renamed: the old name is gone, the new one takes rows.
    RunEach(s, {u"RENAME TABLE t TO u", u"INSERT INTO u VALUES ('m', 4, 5, 6)"});
    EXPECT_FALSE(s.Exists("T"));
    EXPECT_EQ(s.Rows("U"), (Rows{"n|1|2|3", "m|4|5|6"}));
    RunEach(s, {u"TRUNCATE TABLE u", u"INSERT INTO u VALUES ('k', 7, 8, 9)"});
    EXPECT_EQ(s.Rows("U"), (Rows{"k|7|8|9"}));
}

// Rows go in without BLOB work while the table has no BLOB column; one
// added after rows went in, and dropped again, changes what the next row
// written stores.
TEST(KeptTable, ABlobColumnAddedAfterRowsWentInTakesItsValues) {
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER)", u"INSERT INTO t VALUES (1)", u"INSERT INTO t VALUES (2)"});
    RunEach(s, {u"ALTER TABLE t ADD (m MEMO)", u"INSERT INTO t VALUES (3, 'a long text')",
                u"UPDATE t SET m = 'set later' WHERE a = 1"});
    EXPECT_EQ(s.Rows("T"), (Rows{"1|set later", "2|NULL", "3|a long text"}));
    RunEach(s, {u"ALTER TABLE t DROP COLUMN m", u"INSERT INTO t VALUES (4)"});
    EXPECT_EQ(s.Rows("T"), (Rows{"1", "2", "3", "4"}));
}

// SELECTs share the kept tables with INSERT: each must answer from the
// table as the statements before it left it, also when two leaves of one
// query read the same table.
TEST(KeptTable, ASelectSeesWhatTheStatementsBeforeItChanged) {
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
    EXPECT_EQ(Select(s, u"SELECT * FROM t WHERE a = 1"), (Rows{"1|x"}));
    RunEach(s, {u"INSERT INTO t VALUES (2, 'y')"});
    EXPECT_EQ(Select(s, u"SELECT b, a FROM t WHERE a >= 1 ORDER BY a"), (Rows{"x|1", "y|2"}));
    EXPECT_EQ(Select(s, u"SELECT b FROM t WHERE a = 2"), (Rows{"y"}));
    RunEach(s, {u"ALTER TABLE t ADD (c INTEGER)", u"INSERT INTO t VALUES (3, 'z', 30)"});
    EXPECT_EQ(Select(s, u"SELECT * FROM t WHERE a > 1"), (Rows{"2|y|NULL", "3|z|30"}));
    RunEach(s, {u"CREATE INDEX ix ON t (b)"});
    EXPECT_EQ(Select(s, u"SELECT a FROM t WHERE b = 'z'"), (Rows{"3"}));
    EXPECT_EQ(Select(s, u"SELECT x.a, y.b FROM t x, t y WHERE x.a = y.c / 10"), (Rows{"3|z"}));
    EXPECT_EQ(Select(s, u"SELECT a FROM t WHERE a IN (SELECT a FROM t WHERE b <> 'y') ORDER BY a"),
              (Rows{"1", "3"}));
    RunEach(s, {u"DROP INDEX t.ix", u"UPDATE t SET b = 'w' WHERE a = 1", u"DELETE FROM t WHERE a = 2"});
    EXPECT_EQ(Select(s, u"SELECT a, b FROM t WHERE a < 9"), (Rows{"1|w", "3|z"}));
    RunEach(s, {u"DROP TABLE t", u"CREATE TABLE t (p VARCHAR(3), q INTEGER)", u"INSERT INTO t VALUES ('n', 1)"});
    EXPECT_EQ(Select(s, u"SELECT * FROM t WHERE q = 1"), (Rows{"n|1"}));
    RunEach(s, {u"TRUNCATE TABLE t"});
    EXPECT_TRUE(Select(s, u"SELECT * FROM t WHERE q = 1").empty());
}

TEST(KeptTable, ARolledBackTransactionLeavesNothingBehind) {
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
    RunEach(s, {u"START TRANSACTION", u"INSERT INTO t VALUES (2, 'y')", u"INSERT INTO t VALUES (3, 'z')",
                u"ROLLBACK"});
    RunEach(s, {u"INSERT INTO t VALUES (4, 'w')"});
    EXPECT_EQ(s.Rows("T"), (Rows{"1|x", "4|w"}));
    RunEach(s, {u"START TRANSACTION", u"INSERT INTO t VALUES (5, 'v')", u"COMMIT"});
    EXPECT_EQ(s.Rows("T"), (Rows{"1|x", "4|w", "5|v"}));
}

TEST(KeptTable, EveryStoredRowIsInTheFileAfterReopening) {
    std::string path;
    voztest::TempFolder keep;
    {
        ScriptDatabase s;
        RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(8), PRIMARY KEY (a))", u"START TRANSACTION"});
        for (int i = 1; i <= 300; ++i)
            s.Run(u"INSERT INTO t VALUES (" + rtl::Cp1256ToWide(std::to_string(i)) + u", 'r')");
        s.Run(u"COMMIT");
        for (int i = 301; i <= 320; ++i)
            s.Run(u"INSERT INTO t VALUES (" + rtl::Cp1256ToWide(std::to_string(i)) + u", 'c')");
        s.Run(u"UPDATE t SET b = 'u' WHERE a > 310");
        s.Run(u"DELETE FROM t WHERE a <= 10");
        s.Database().Close();
        // The file as another program would find it.
        path = keep.Path("copy.voz");
        std::filesystem::copy_file(s.Path(), path);
    }
    TVOZDatabase db;
    db.SetDatabaseName("R");
    db.SetDatabaseFileName(path);
    db.SetSilentMode(true);
    db.Open();
    TVOZTable t;
    t.SetDatabaseName("R");
    t.SetTableName("T");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 310);
    int updated = 0;
    for (t.First(); !t.Eof(); t.Next())
        if (t.FieldByName("B").AsString() == "u") ++updated;
    EXPECT_EQ(updated, 10);
    t.Close();
    db.Close();
}

// Another database component on the same file (another engine session of
// the process, or of a child process), with a query data set of its own.
using OtherSession = ScriptSession;

struct OtherChange {
    const char* Name;
    std::u16string Change;  // run by the other session
    std::u16string Insert;  // then run by the first one
    std::string Table;
    Rows Expected;          // the table's rows after both
};

// The first session has inserted into T (its table kept); another session of
// the process changes T's definitions or replaces it; the first session's
// next INSERT must see the table as it is now.
TEST(KeptTable, ChangesOfAnotherSessionReachTheNextStatement) {
    const std::vector<OtherChange> cases = {
        {"alter", u"ALTER TABLE t ADD (c INTEGER)", u"INSERT INTO t VALUES (2, 'y', 20)", "T",
         {"1|x|NULL", "2|y|20"}},
        {"drop and create",
         u"DROP TABLE t; CREATE TABLE t (p VARCHAR(3), q INTEGER, r INTEGER)",
         u"INSERT INTO t VALUES ('n', 1, 2)", "T", {"n|1|2"}},
        {"rename and create", u"RENAME TABLE t TO u; CREATE TABLE t (z INTEGER)", u"INSERT INTO t VALUES (9)", "T",
         {"9"}},
        {"truncate", u"TRUNCATE TABLE t", u"INSERT INTO t VALUES (3, 'z')", "T", {"3|z"}},
    };
    for (const OtherChange& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptDatabase s;
        RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
        {
            OtherSession other(s.Path(), "O", false);
            other.Run(c.Change);
        }
        s.Run(c.Insert);
        EXPECT_EQ(s.Rows(c.Table), c.Expected);
    }
    // An index made by the other session while the first one's table stays
    // kept: the next insert meets it.
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
    OtherSession other(s.Path(), "O", false);
    EXPECT_EQ(Select(s, u"SELECT * FROM t WHERE a = 1"), (Rows{"1|x"}));
    other.Run(u"ALTER TABLE t ADD (c INTEGER)");
    EXPECT_EQ(Select(s, u"SELECT * FROM t WHERE a = 1"), (Rows{"1|x|NULL"}));
    other.Run(u"ALTER TABLE t DROP COLUMN c");
    other.Run(u"CREATE UNIQUE INDEX ix ON t (a)");
    EXPECT_NE(s.Error(u"INSERT INTO t VALUES (1, 'dup')"), 0);
    s.Run(u"INSERT INTO t VALUES (2, 'y')");
    other.Run(u"INSERT INTO t VALUES (3, 'o')");
    s.Run(u"INSERT INTO t VALUES (4, 'w')");
    EXPECT_EQ(s.Rows("T", "A"), (Rows{"1|x", "2|y", "3|o", "4|w"}));
}

// Runs Child in a child that stands for another process (it opens the file
// through database objects of its own); its exit status (0 when it went
// through).
int InChildProcess(const std::function<void()>& Child) {
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid == 0) {
        int rc = 0;
        try {
            Child();
        } catch (...) {
            rc = 2;
        }
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Between two INSERTs of the first session, the table opens exclusively:
// in another session of the process and in another process, single-user
// (the other process gets the file read-only) and multi-user alike.
TEST(KeptTable, AnExclusiveOpenBetweenStatementsGoesThrough) {
    for (const bool multiUser : {false, true}) {
        SCOPED_TRACE(multiUser ? "multi-user" : "single-user");
        ScriptDatabase s;
        if (multiUser) {
            s.Query().SetDBFlag(dbfExecSQL, false);
            s.Database().Close();
            s.Database().SetMultiUser(true);
            s.Database().Open();
            s.Query().SetDBFlag(dbfExecSQL, true);
        }
        RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
        const auto openExclusively = [&](const std::string& Name) {
            OtherSession other(s.Path(), Name, multiUser);
            TVOZTable t;
            t.SetDatabaseName(Name);
            t.SetTableName("T");
            t.SetExclusive(true);
            t.Open();
            const int32_t count = t.RecordCount();
            t.Close();
            if (count < 1) throw std::runtime_error("no rows");
        };
        EXPECT_NO_THROW(openExclusively("O"));
        s.Run(u"INSERT INTO t VALUES (2, 'y')");
        EXPECT_EQ(InChildProcess([&] { openExclusively("P"); }), 0);
        s.Run(u"INSERT INTO t VALUES (3, 'z')");
        EXPECT_EQ(s.Rows("T"), (Rows{"1|x", "2|y", "3|z"}));
        // The same between two SELECTs.
        EXPECT_EQ(Select(s, u"SELECT b FROM t WHERE a = 2"), (Rows{"y"}));
        EXPECT_NO_THROW(openExclusively("Q"));
        EXPECT_EQ(Select(s, u"SELECT b FROM t WHERE a = 3"), (Rows{"z"}));
        EXPECT_EQ(InChildProcess([&] { openExclusively("R"); }), 0);
        EXPECT_EQ(Select(s, u"SELECT b FROM t WHERE a = 1"), (Rows{"x"}));
    }
}

// The file opened again in multi-user mode.
void ReopenMultiUser(ScriptDatabase& s) {
    s.Query().SetDBFlag(dbfExecSQL, false);
    s.Database().Close();
    s.Database().SetMultiUser(true);
    s.Database().Open();
    s.Query().SetDBFlag(dbfExecSQL, true);
}

// The table component kept for a table of the database, or nullptr.
TVOZTable* KeptTable(TVOZDatabase& Database, const std::string& Name) {
    TVOZKeptTables* kept = TVOZKeptTables::Of(Database, false);
    TVOZKeptTable* entry = kept ? kept->Find(Name) : nullptr;
    return entry ? entry->Table.get() : nullptr;
}
TVOZTable* KeptTable(ScriptDatabase& s, const std::string& Name) { return KeptTable(s.Database(), Name); }

// Multi-user: another process changes the table's shape between two
// statements of this one, while this one keeps the table and while it does
// not (a failed statement closed it); the next SELECT and INSERT see the
// table as it is now. A table no other process changed stays kept.
TEST(KeptTable, AnotherProcessChangesReachTheNextStatementMultiUser) {
    // The child's own session: under its parent's session it would use the
    // database object it inherited (with its open file and locks).
    TVOZSession session;
    session.SetSessionName("OTHER");
    struct TCase {
        const char* Name;
        std::u16string Change;  // by the other process
        std::u16string Select;  // then by this one
        Rows Selected;
        std::u16string Insert;
        std::string Table;
        Rows Expected;  // the table's rows after both
    } cases[] = {
        {"alter", u"ALTER TABLE t ADD (c INTEGER)", u"SELECT * FROM t WHERE a = 1", {"1|x|NULL"},
         u"INSERT INTO t VALUES (2, 'y', 20)", "T", {"1|x|NULL", "2|y|20"}},
        {"drop a column", u"ALTER TABLE t DROP COLUMN b", u"SELECT * FROM t WHERE a >= 1", {"1"},
         u"INSERT INTO t VALUES (2)", "T", {"1", "2"}},
        {"drop and create", u"DROP TABLE t; CREATE TABLE t (p VARCHAR(3), q INTEGER, r INTEGER)",
         u"SELECT * FROM t WHERE q = 1", {}, u"INSERT INTO t VALUES ('n', 1, 2)", "T", {"n|1|2"}},
        {"rename and create", u"RENAME TABLE t TO u; CREATE TABLE t (z INTEGER)", u"SELECT * FROM t WHERE z > 0",
         {}, u"INSERT INTO t VALUES (9)", "T", {"9"}},
        {"truncate and insert", u"TRUNCATE TABLE t; INSERT INTO t VALUES (7, 'o')", u"SELECT b FROM t WHERE a = 7",
         {"o"}, u"INSERT INTO t VALUES (3, 'z')", "T", {"7|o", "3|z"}},
    };
    for (const TCase& c : cases) {
        for (const bool keptAtChange : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (keptAtChange ? ", kept" : ", not kept"));
            ScriptDatabase s;
            ReopenMultiUser(s);
            RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
            ASSERT_NE(KeptTable(s, "T"), nullptr);
            if (!keptAtChange) {
                EXPECT_NE(s.Error(u"INSERT INTO t VALUES (1, 'x', 'too many')"), 0);
                ASSERT_EQ(KeptTable(s, "T"), nullptr);
            }
            ASSERT_EQ(InChildProcess([&] {
                          OtherSession other(s.Path(), "P", true, "OTHER");
                          other.Run(c.Change);
                      }),
                      0);
            EXPECT_EQ(Select(s, c.Select), c.Selected);
            s.Run(c.Insert);
            EXPECT_EQ(s.Rows(c.Table), c.Expected);
        }
    }
    // Nothing changed elsewhere: INSERT and SELECT go on with the kept table.
    ScriptDatabase s;
    ReopenMultiUser(s);
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
    TVOZTable* kept = KeptTable(s, "T");
    ASSERT_NE(kept, nullptr);
    s.Run(u"INSERT INTO t VALUES (2, 'y')");
    EXPECT_EQ(Select(s, u"SELECT b FROM t WHERE a = 2"), (Rows{"y"}));
    s.Run(u"INSERT INTO t VALUES (3, 'z')");
    EXPECT_EQ(KeptTable(s, "T"), kept);
    // A unique index made by another process refuses the next duplicate.
    ASSERT_EQ(InChildProcess([&] {
                  OtherSession other(s.Path(), "P", true, "OTHER");
                  other.Run(u"CREATE UNIQUE INDEX ix ON t (a)");
              }),
              0);
    EXPECT_NE(s.Error(u"INSERT INTO t VALUES (2, 'dup')"), 0);
    s.Run(u"INSERT INTO t VALUES (4, 'w')");
    EXPECT_EQ(s.Rows("T", "A"), (Rows{"1|x", "2|y", "3|z", "4|w"}));
}

// Single-user: a second process gets the file read-only while this one holds
// it. Its SELECTs keep their table as a writable open's do, and a commit of
// the holder makes the kept table one the next statement does not use: it
// opens the table afresh, as every statement did before.
TEST(KeptTable, AReadOnlyOpenKeepsItsTableUntilTheHolderCommits) {
    TVOZSession session;
    session.SetSessionName("READER");
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = voztest::ForkOtherProcess();
    if (pid == 0) {
        // Each side holds only its own ends: a side that leaves ends the
        // other's wait.
        close(toChild[1]);
        close(toParent[0]);
        int rc = 0;
        try {
            OtherSession reader(s.Path(), "R", false, "READER");
            const auto select = [&](const std::u16string& Text) { return Select(reader.Query(), Text); };
            const auto current = [&] {
                TVOZKeptTables* keep = TVOZKeptTables::Of(reader.Database(), false);
                TVOZKeptTable* entry = keep ? keep->Find("T") : nullptr;
                return entry && entry->Open() && TVOZKeptTables::Current(*entry);
            };
            char c = 0;
            if (!reader.Database().ReadOnly()) rc = 3;
            // Nothing changed: the second and third SELECT use the table
            // the first one left.
            if (!rc && select(u"SELECT b FROM t WHERE a = 1") != Rows{"x"}) rc = 4;
            TVOZTable* kept = KeptTable(reader.Database(), "T");
            if (!rc && (!kept || !current())) rc = 5;
            if (!rc && (select(u"SELECT b FROM t WHERE a = 1") != Rows{"x"} ||
                        select(u"SELECT a FROM t WHERE b = 'x'") != Rows{"1"}))
                rc = 6;
            if (!rc && (KeptTable(reader.Database(), "T") != kept || !current())) rc = 7;
            // The holder commits.
            if (!rc && (write(toParent[1], "s", 1) != 1 || read(toChild[0], &c, 1) != 1)) rc = 8;
            if (!rc && current()) rc = 9;
            // The next SELECT opens the table afresh and keeps it again.
            if (!rc) select(u"SELECT a FROM t WHERE a = 1");
            if (!rc && !current()) rc = 10;
        } catch (...) {
            rc = 2;
        }
        _exit(rc);
    }
    ASSERT_GT(pid, 0);
    close(toChild[0]);
    close(toParent[1]);
    char c = 0;
    if (read(toParent[0], &c, 1) == 1) {
        s.Run(u"INSERT INTO t VALUES (2, 'y')");
        EXPECT_EQ(write(toChild[1], "s", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 3: not read-only; 4-7: the SELECTs while kept; 9: kept past the
    // holder's commit; 10: not kept again.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(toChild[1]);
    close(toParent[0]);
}

// The table's definitions change while a kept table is open on it: through
// an operation that releases the kept tables first, as every one must, and
// behind the keep's back, as an operation that forgot the release would
// (the table data changed directly). The next statement that takes the
// table, an INSERT or a SELECT, sees the new definitions; in a debug build
// the forgotten release stops it at the take instead.
TEST(KeptTable, DefinitionsChangedWithoutTheReleaseAreCaughtAtTheNextTake) {
    using TChange = std::function<void(TVOZTable& Other, TVOZLocalCursor& Cursor)>;
    struct TCase {
        const char* Name;
        TChange Released;  // Other is open; closed afterwards
        TChange Behind;
        std::u16string Next;  // sees the change
        Rows Expected;        // then the rows of T
    } cases[] = {
        {"a field renamed",
         [](TVOZTable& Other, TVOZLocalCursor&) {
             Other.Close();
             Other.RenameField("B", "C");
         },
         [](TVOZTable&, TVOZLocalCursor& Cursor) { Cursor.TableData()->RenameField("B", "C"); },
         u"INSERT INTO t (a, c) VALUES (2, 'y')", {"1|x", "2|y"}},
        {"an index made for a search",
         [](TVOZTable&, TVOZLocalCursor& Cursor) {
             bool created = false;
             Cursor.FindOrCreateIndex({"B"}, {"ASC"}, {"CASE"}, created);
             ASSERT_TRUE(created);
         },
         [](TVOZTable&, TVOZLocalCursor& Cursor) {
             bool created = false;
             Cursor.TableData()->FindOrCreateIndex(&Cursor, {"B"}, {"ASC"}, {"CASE"}, created);
             ASSERT_TRUE(created);
         },
         u"INSERT INTO t VALUES (2, 'y')", {"1|x", "2|y"}},
    };
    for (const TCase& c : cases) {
        for (const bool selectFirst : {false, true}) {
            for (const bool behind : {false, true}) {
                SCOPED_TRACE(std::string(c.Name) + (selectFirst ? ", then a SELECT" : ", then an INSERT") +
                             (behind ? ", behind the keep's back" : ", released"));
                ScriptDatabase s;
                RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')"});
                ASSERT_NE(KeptTable(s, "T"), nullptr);
                {
                    auto other = s.Table("T");
                    other->Open();
                    auto* cursor = dynamic_cast<TVOZLocalCursor*>(other->Handle());
                    ASSERT_NE(cursor, nullptr);
                    (behind ? c.Behind : c.Released)(*other, *cursor);
                    other->Close();
                }
                const auto next = [&] {
                    if (selectFirst) {
                        EXPECT_EQ(Select(s, u"SELECT * FROM t WHERE a = 1").size(), 1u);
                    }
                    s.Run(c.Next);
                };
#ifndef NDEBUG
                if (behind) {
                    EXPECT_DEATH(next(), "definitions changed without its release");
                    continue;
                }
#endif
                next();
                EXPECT_EQ(s.Rows("T"), c.Expected);
            }
        }
    }
}

// A leaf's table goes back to the keep with whatever the leaf set on its
// cursor set back, and the next SELECT reads every row. A setting changed
// while the table sits in the keep, as a reader that kept a hold on it
// would, is seen at the next take: a debug build stops there, a release
// build opens the table afresh.
TEST(KeptTable, ACursorSetByALeafIsSetBackAndOneChangedWhileKeptIsCaught) {
    ScriptDatabase s;
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"INSERT INTO t VALUES (1, 'x')",
                u"INSERT INTO t VALUES (2, 'y')", u"INSERT INTO t VALUES (3, 'z')"});
    const Rows all = {"1", "2", "3"};
    EXPECT_EQ(Select(s, u"SELECT a FROM t WHERE a >= 1"), all);
    std::unique_ptr<TVOZTable> leaf = TakeKeptTableForSelect(&s.Query(), "", "T", false);
    ASSERT_NE(leaf, nullptr);
    TVOZCursor& cursor = *leaf->Handle();
    cursor.ActivateFilters(u"A > 2", false, false);
    cursor.SetIndexReversed(true);
    cursor.SetReadOnly(true);
    EXPECT_FALSE(cursor.IsAsOpened());
    GiveBackKeptTable(std::move(leaf));
    ASSERT_NE(KeptTable(s, "T"), nullptr);
    EXPECT_TRUE(KeptTable(s, "T")->Handle()->IsAsOpened());
    EXPECT_EQ(Select(s, u"SELECT a FROM t WHERE a >= 1"), all);

    KeptTable(s, "T")->Handle()->ActivateFilters(u"A > 2", false, false);
#ifndef NDEBUG
    EXPECT_DEATH(Select(s, u"SELECT a FROM t WHERE a >= 1"), "changed while it was kept");
#else
    EXPECT_EQ(Select(s, u"SELECT a FROM t WHERE a >= 1"), all);
#endif
}

// Multi-user, two users of one file: this session has T open between its
// statements (a kept table, prepared statements that ran once), and the
// other user of the file, a session of this process or another process,
// changes T's definitions, through SQL or through a table component. This
// session's next statement works with the table as it is now: never with
// the old definitions, never failing with an engine error.
struct TStaleCase {
    const char* Name;
    std::function<void(ScriptSession& Other)> Change;
    std::u16string Next;  // then run by this session
    Rows Expected;        // the rows of T after both
    bool KeepsColumns;    // T still has its columns A and B
};

std::vector<TStaleCase> StaleCases() {
    const auto sql = [](std::u16string Text) { return [Text](ScriptSession& Other) { Other.Run(Text); }; };
    const auto component = [](std::function<void(TVOZTable&)> Change) {
        return [Change](ScriptSession& Other) {
            TVOZTable t;
            t.SetSessionName(Other.Database().SessionName());
            t.SetDatabaseName(Other.Database().DatabaseName());
            t.SetTableName("T");
            Change(t);
        };
    };
    return {
        {"an index made", sql(u"CREATE INDEX byname ON t (b)"), u"DROP INDEX t.byname", {"1|x"}, true},
        {"a column added", sql(u"ALTER TABLE t ADD (extra INTEGER)"), u"UPDATE t SET extra = 10 WHERE a = 1",
         {"1|x|10"}, true},
        {"the unique index dropped", sql(u"DROP INDEX t.ux"), u"INSERT INTO t VALUES (1, 'y')", {"1|x", "1|y"}, true},
        {"dropped and made again", sql(u"DROP TABLE t; CREATE TABLE t (a VARCHAR(3), q INTEGER, r INTEGER)"),
         u"INSERT INTO t VALUES ('n', 1, 2)", {"n|1|2"}, false},
        {"renamed and made again", sql(u"RENAME TABLE t TO u; CREATE TABLE t (a INTEGER)"),
         u"INSERT INTO t VALUES (9)", {"9"}, false},
        {"an index made by a table component",
         component([](TVOZTable& t) { t.AddIndex("BYNAME", "B", {}); }), u"DROP INDEX t.byname", {"1|x"}, true},
        {"the unique index dropped by a table component", component([](TVOZTable& t) { t.DeleteIndex("UX"); }),
         u"INSERT INTO t VALUES (1, 'y')", {"1|x", "1|y"}, true},
        {"restructured by a table component",
         component([](TVOZTable& t) {
             t.FieldDefs().Update();
             t.RestructureFieldDefs().Add("EXTRA", aftInteger, 0, false);
             if (!t.RestructureTable()) throw std::runtime_error("restructure failed");
         }),
         u"INSERT INTO t VALUES (2, 'y', 20)", {"1|x|NULL", "2|y|20"}, true},
    };
}

// This session's file, multi-user, with T (a unique index on A) and one row
// inserted: its table kept.
void MakeStaleFixture(ScriptDatabase& s) {
    ReopenMultiUser(s);
    RunEach(s, {u"CREATE TABLE t (a INTEGER, b VARCHAR(5))", u"CREATE UNIQUE INDEX ux ON t (a)",
                u"INSERT INTO t VALUES (1, 'x')"});
}

TEST(KeptTable, AnotherUsersDefinitionChangeReachesTheNextStatementMultiUser) {
    TVOZSession session;
    session.SetSessionName("OTHER");
    for (const TStaleCase& c : StaleCases()) {
        enum TWhere { Component, Session, Process };
        for (const TWhere where : {Component, Session, Process}) {
            SCOPED_TRACE(std::string(c.Name) + (where == Component ? ", another database component"
                                                : where == Session ? ", another session"
                                                                   : ", another process"));
            ScriptDatabase s;
            MakeStaleFixture(s);
            ASSERT_NE(KeptTable(s, "T"), nullptr);
            if (where == Process) {
                ASSERT_EQ(InChildProcess([&] {
                              OtherSession other(s.Path(), "P", true, "OTHER");
                              c.Change(other);
                          }),
                          0);
            } else {
                OtherSession other(s.Path(), "O", true, where == Session ? "OTHER" : "");
                c.Change(other);
            }
            std::string message;
            EXPECT_EQ(s.Error(c.Next, &message), 0) << message;
            EXPECT_EQ(s.Rows("T"), c.Expected);
        }
    }
}

// The same with statements this session prepared and ran once before the
// change (the other user a session of this process that stays connected):
// each runs again on the table as it is now.
TEST(KeptTable, APreparedStatementRunsOnAnotherUsersChangedTableMultiUser) {
    struct TPrepared {
        const char* Name;
        std::u16string Text;
        bool Selects;  // answers the rows of T at each run
    } prepared[] = {
        {"insert", u"INSERT INTO t (a, b) VALUES (5, 'p')", false},
        {"select", u"SELECT * FROM t WHERE a >= 1 ORDER BY a", true},
        {"update", u"UPDATE t SET b = 'u' WHERE a = 1", false},
        {"delete", u"DELETE FROM t WHERE a = 5", false},
    };
    TVOZSession session;
    session.SetSessionName("OTHER");
    for (const TStaleCase& c : StaleCases()) {
        // A table replaced by one of other columns fails a statement on
        // the old columns, as it must.
        if (!c.KeepsColumns) continue;
        for (const TPrepared& p : prepared) {
            SCOPED_TRACE(std::string(c.Name) + ", prepared " + p.Name);
            ScriptDatabase s;
            MakeStaleFixture(s);
            OtherSession other(s.Path(), "O", true, "OTHER");
            TVOZSQLProcessor processor(&s.Query());
            processor.PrepareStatement(p.Text);
            const auto run = [&] {
                if (p.Selects)
                    EXPECT_EQ(OpenRows(processor), s.Rows("T"));
                else
                    processor.ExecuteQuery();
            };
            run();
            s.Run(u"DELETE FROM t WHERE a = 5");
            c.Change(other);
            EXPECT_NO_THROW(run());
            std::string message;
            EXPECT_EQ(s.Error(c.Next, &message), 0) << message;
        }
    }
}

// A kept table that cannot be released (kept without saying how to close
// it, as a layer above that forgot would) holds no lock between statements,
// so another user may have changed the table behind it: the next open that
// would share its loaded definitions stops in a debug build and is refused
// in a release build, instead of reading with definitions that may be old.
TEST(KeptTable, AKeptTableWithoutItsReleaseIsCaughtAtTheNextOpenMultiUser) {
    ScriptDatabase s;
    MakeStaleFixture(s);
    ASSERT_NE(KeptTable(s, "T"), nullptr);
    KeptTable(s, "T")->Handle()->SetReleaseKept(nullptr);
    TVOZSession session;
    session.SetSessionName("OTHER");
    ASSERT_EQ(InChildProcess([&] {
                  OtherSession other(s.Path(), "P", true, "OTHER");
                  other.Run(u"ALTER TABLE t ADD (extra INTEGER)");
              }),
              0);
#ifndef NDEBUG
    EXPECT_DEATH(s.Rows("T"), "without a table lock that its release missed");
#else
    EXPECT_EQ(voz_test::NativeErrorOf([&] { s.Rows("T"); }), 20209);
#endif
}

}  // namespace
}  // namespace voz_script_test
