// Statements open and close their table each time; the storage engine keeps
// a closed table loaded for the next open when nothing else can change it.
// Whatever a statement changes (definitions, the table's name, its rows in
// a transaction that is rolled back) must be what the next statement sees,
// and every row a statement stored must be in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace voz_script_test {
namespace {

using Rows = std::vector<std::string>;

// Each step a script of its own, as a program's statements come.
void RunEach(ScriptDatabase& s, const std::vector<std::u16string>& Steps) {
    for (const std::u16string& step : Steps) s.Run(step);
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
    voztest::TempDir keep;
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

}  // namespace
}  // namespace voz_script_test
