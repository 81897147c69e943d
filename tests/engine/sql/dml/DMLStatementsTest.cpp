// INSERT, UPDATE and DELETE through scripts: counts, the rows they leave,
// defaults, their failures and transactions.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Sleep.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace {

using namespace voz_script_test;

std::vector<std::string> Sorted(std::vector<std::string> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

TEST(DMLStatements, UpdateChangesEachMatchingRowOnceWithOrWithoutAnIndex) {
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "index on a" : "no index");
        ScriptDatabase s;
        if (indexed) s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(5), INDEX ia (a))");
        const int64_t count = s.Run(std::u16string(indexed ? u"" : u"CREATE TABLE t (a INTEGER, b VARCHAR(5)); ") +
                                    u"INSERT INTO t VALUES (1,'a'),(2,'b'); UPDATE t SET a=a+1 WHERE a>0");
        EXPECT_EQ(count, 4);
        EXPECT_EQ(Sorted(s.Rows("t")), (std::vector<std::string>{"2|a", "3|b"}));
    }
}

TEST(DMLStatements, CountsAndRowsOfEachStatement) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER)");
    EXPECT_EQ(s.Run(u"INSERT INTO t VALUES (1, 'x', 10), (2, 'y', NULL), (3, NULL, 30)"), 3);
    EXPECT_EQ(s.Run(u"INSERT INTO t (b, a) VALUES ('z', 4)"), 1);
    EXPECT_EQ(s.Run(u"UPDATE t SET c = 0 WHERE c IS NULL"), 2);
    // Every value comes from the row as it was: the two columns swap.
    EXPECT_EQ(s.Run(u"UPDATE t SET a = c, c = a WHERE b = 'x'"), 1);
    EXPECT_EQ(s.Run(u"UPDATE t SET t.b = 'w' WHERE a = 3"), 1);
    EXPECT_EQ(Sorted(s.Rows("t")), (std::vector<std::string>{"10|x|1", "2|y|0", "3|w|30", "4|z|0"}));
    EXPECT_EQ(s.Run(u"DELETE FROM t WHERE a >= 4"), 2);
    EXPECT_EQ(s.Run(u"DELETE FROM t"), 2);
    EXPECT_TRUE(s.Rows("t").empty());
}

// SET (columns) = (subquery): the columns take the subquery's first row by
// position, NULLs when it has none; a row shorter than the column list
// fails before anything changes.
TEST(DMLStatements, UpdateSetsColumnsFromARowSubquery) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER); CREATE TABLE s (x INTEGER, y VARCHAR(10));"
          u"INSERT INTO t VALUES (1, 'p', 10), (2, 'q', 20), (3, 'r', 30); INSERT INTO s VALUES (7, 'seven')");
    EXPECT_EQ(s.Run(u"UPDATE t SET (a, b) = (SELECT x, y FROM s) WHERE c > 10"), 2);
    EXPECT_EQ(s.Run(u"UPDATE t SET (t.c) = (SELECT MAX(c) + 1 FROM t) WHERE a = 1"), 1);
    EXPECT_EQ(Sorted(s.Rows("t")), (std::vector<std::string>{"1|p|31", "7|seven|20", "7|seven|30"}));
    EXPECT_EQ(s.Run(u"UPDATE t SET (b, a) = (SELECT y, x FROM s WHERE x < 0) WHERE c = 20"), 1);
    EXPECT_EQ(Sorted(s.Rows("t")), (std::vector<std::string>{"1|p|31", "7|seven|30", "NULL|NULL|20"}));

    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper guard(sleeper);
    const struct {
        const char16_t* Text;
        int32_t Code;
    } cases[] = {
        {u"UPDATE t SET (a, b c) = (SELECT x, y FROM s)", 30494},
        {u"UPDATE t SET (a, b) (SELECT x, y FROM s)", 30495},
        {u"UPDATE t SET (a, b) = (1, 2)", 30357},
        {u"UPDATE t SET (a, b) = (SELECT x, y FROM s) c = 1", 30246},
        {u"UPDATE t SET (a, b, c) = (SELECT x, y FROM s)", 30359},
    };
    for (const auto& c : cases) EXPECT_EQ(s.Error(c.Text), c.Code) << rtl::WideToCp1256(c.Text);
    EXPECT_EQ(Sorted(s.Rows("t")), (std::vector<std::string>{"1|p|31", "7|seven|30", "NULL|NULL|20"}));
}

TEST(DMLStatements, InsertSelectCopiesBySelectListPosition) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE s (x INTEGER, y VARCHAR(10)); INSERT INTO s VALUES (1, 'a'), (2, 'b');"
          u"CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER)");
    // The computed column comes first in the select list and first in the
    // target, whatever order the plan keeps its columns in.
    EXPECT_EQ(s.Run(u"INSERT INTO t SELECT x * 10, y, x FROM s"), 2);
    EXPECT_EQ(s.Run(u"INSERT INTO t (c, b) SELECT x + 100, 'n' || y FROM s WHERE x = 2"), 1);
    EXPECT_EQ(s.Run(u"INSERT INTO t (c) (SELECT COUNT(*) FROM t)"), 1);
    const std::vector<std::string> rows{"10|a|1", "20|b|2", "NULL|NULL|3", "NULL|nb|102"};
    EXPECT_EQ(Sorted(s.Rows("t")), rows);
    // A second column with no name in the list: nothing is inserted.
    EXPECT_EQ(s.Error(u"INSERT INTO t (a) SELECT x, y FROM s"), 20259);
    EXPECT_EQ(Sorted(s.Rows("t")), rows);
    EXPECT_EQ(s.Run(u"START TRANSACTION; INSERT INTO t SELECT * FROM t; ROLLBACK"), 4);
    EXPECT_EQ(Sorted(s.Rows("t")), rows);
}

// With a condition, DELETE counts the matching rows into its finding
// cursor's record bitmap and deletes through that cursor; inside a
// transaction the same, without a batch.
TEST(DMLStatements, DeleteWithAConditionInAndOutOfATransaction) {
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "index on a" : "no index");
        ScriptDatabase s;
        s.Run(indexed ? u"CREATE TABLE t (a INTEGER, b INTEGER, INDEX ia (a))" : u"CREATE TABLE t (a INTEGER, b INTEGER)");
        std::u16string values;
        for (int i = 1; i <= 300; ++i)
            values += (values.empty() ? u"" : u", ") + rtl::UTF8ToUTF16("(" + std::to_string(i % 7) + ", " +
                                                                          std::to_string(i) + ")");
        s.Run(u"INSERT INTO t VALUES " + values);
        EXPECT_EQ(s.Run(u"START TRANSACTION; DELETE FROM t WHERE a = 3 OR b > 290; ROLLBACK"), 52);
        EXPECT_EQ(s.Rows("t").size(), 300u);
        EXPECT_EQ(s.Run(u"DELETE FROM t WHERE a = 3 OR b > 290"), 52);
        EXPECT_EQ(s.Run(u"DELETE FROM t WHERE a = 3"), 0);
        EXPECT_EQ(s.Run(u"START TRANSACTION; DELETE FROM t WHERE a > 4; COMMIT"), 82);
        const std::vector<std::string> rows = s.Rows("t");
        EXPECT_EQ(rows.size(), 166u);
        for (const std::string& row : rows) EXPECT_TRUE(row[0] < '3' || row[0] == '4') << row;
    }
}

TEST(DMLStatements, DefaultsComeBackAsWritten) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b VARCHAR(20) NOT NULL DEFAULT 'x', "
          u"c WIDESTRING(30) DEFAULT 'it''s \"q\" ''' , d INTEGER DEFAULT 7, PRIMARY KEY (a))");
    s.Run(u"INSERT INTO t (a) VALUES (1); INSERT INTO t (a) VALUES (2)");
    EXPECT_EQ(s.Rows("t"), (std::vector<std::string>{"1|x|it's \"q\" '|7", "2|x|it's \"q\" '|7"}));
}

TEST(DMLStatements, DateWordDefaultsAreEvaluatedAtInsert) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, d DATETIME DEFAULT NOW, e DATE DEFAULT 'CURRENT_DATE')");
    s.Run(u"INSERT INTO t (a) VALUES (1)");
    auto t = s.Table("t");
    t->Open();
    EXPECT_FALSE(t->FieldByName("d").IsNull());
    EXPECT_FALSE(t->FieldByName("e").IsNull());
    EXPECT_GT(t->FieldByName("d").AsDateTime(), rtl::EncodeDate(2000, 1, 1));
}

// Tables of the in-memory database: the same statements, UPDATE in one
// attempt (a memory table's changes cannot be cancelled as a batch).
TEST(DMLStatements, InMemoryTables) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE MEMORY m (a INTEGER); INSERT INTO MEMORY m VALUES (1), (2), (3)");
    EXPECT_EQ(s.Run(u"UPDATE MEMORY m SET a = a * 10 WHERE a > 1"), 2);
    EXPECT_EQ(s.Run(u"DELETE FROM MEMORY m WHERE a = 20"), 1);
    TVOZTable m;
    m.SetInMemory(true);
    m.SetTableName("m");
    m.Open();
    std::vector<std::string> rows;
    for (m.First(); !m.Eof(); m.Next()) rows.push_back(m.FieldByName("a").AsString());
    m.Close();
    EXPECT_EQ(Sorted(rows), (std::vector<std::string>{"1", "30"}));
    s.Run(u"DROP TABLE MEMORY m");
}

TEST(DMLStatements, RefusedTexts) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER, b INTEGER)");
    const struct {
        const char16_t* Text;
        int32_t Code;
    } cases[] = {
        {u"INSERT INTO t (a, b) VALUES (1)", 20259},
        {u"INSERT INTO t (a) VALUES (1), (2, 3)", 20259},
        {u"INSERT INTO t VALUES ()", 30357},
        {u"INSERT INTO t", 30213},
        {u"INSERT t VALUES (1)", 30206},
        {u"INSERT INTO t VALUES 1", 30214},
        {u"INSERT INTO t (a b) VALUES (1)", 30212},
        {u"INSERT INTO t VALUES (1, 2) extra", 30246},
        {u"UPDATE t x SET x.a = 1", 30221},
        {u"UPDATE t SET a = 1 b = 2", 30222},
        {u"UPDATE t a = 1", 30220},
        {u"DELETE t", 30440},
        {u"DELETE", 30224},
        {u"DELETE FROM t a = 1", 30246},
    };
    for (const auto& c : cases) EXPECT_EQ(s.Error(c.Text), c.Code) << rtl::WideToCp1256(c.Text);
    std::string message;
    s.Error(u"INSERT INTO t (a, b) VALUES (1)", &message);
    EXPECT_EQ(message.rfind("Number of field names does not equal the number of field values: 2 <> 1.", 0), 0u)
        << message;
    EXPECT_TRUE(s.Rows("t").empty());
}

TEST(DMLStatements, ValuesThatDoNotFitTheirIntegerFieldRaise) {
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper guard(sleeper);
    ScriptDatabase s;
    s.Run(u"CREATE TABLE n (s SMALLINT, i INTEGER, y BYTE, l LARGEINT)");
    for (const char16_t* text : {u"INSERT INTO n (s) VALUES (40000)", u"INSERT INTO n (i) VALUES (3000000000)",
                                 u"INSERT INTO n (y) VALUES (-1)", u"INSERT INTO n (i) VALUES (1e12)"})
        EXPECT_EQ(s.Error(text), 30435) << rtl::WideToCp1256(text);
    s.Run(u"INSERT INTO n (s, i, y, l) VALUES (-32768, 2147483647, 255, 9000000000)");
    EXPECT_EQ(s.Error(u"UPDATE n SET s = i"), 30435);
    EXPECT_EQ(s.Error(u"UPDATE n SET y = s"), 30435);
    EXPECT_EQ(s.Rows("n"), std::vector<std::string>{"-32768|2147483647|255|9000000000"});
}

TEST(DMLStatements, FailuresLeaveTheDocumentedRows) {
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper guard(sleeper);
    ScriptDatabase s;
    s.Run(u"CREATE TABLE u (a INTEGER, UNIQUE INDEX ua (a)); INSERT INTO u VALUES (1), (2), (3)");

    // A unique index refuses the update on every attempt: 15 attempts, a
    // 100 ms pause after each failed one but the last, nothing changed.
    EXPECT_EQ(s.Error(u"UPDATE u SET a = 5"), -1);
    EXPECT_EQ(std::count(sleeper.Pauses.begin(), sleeper.Pauses.end(), 100u), 14);
    EXPECT_EQ(Sorted(s.Rows("u")), (std::vector<std::string>{"1", "2", "3"}));

    // VALUES rows are posted one by one, and the rows before the failing
    // one are taken back.
    EXPECT_EQ(s.Error(u"INSERT INTO u VALUES (10), (11), (1), (12)"), -1);
    EXPECT_EQ(Sorted(s.Rows("u")), (std::vector<std::string>{"1", "2", "3"}));
    s.Run(u"INSERT INTO u VALUES (10), (11)");

    EXPECT_EQ(s.Run(u"START TRANSACTION; INSERT INTO u VALUES (20); DELETE FROM u WHERE a < 3; ROLLBACK"), 3);
    EXPECT_EQ(Sorted(s.Rows("u")), (std::vector<std::string>{"1", "10", "11", "2", "3"}));

    // A script stopped by a failing statement says which one failed.
    std::string message;
    EXPECT_EQ(s.Error(u"INSERT INTO u VALUES (40); DROP TABLE nosuch", &message), 30426);
    EXPECT_EQ(message,
              "Cannot drop table. Table 'nosuch' does not exist (statement 2 of the script failed; the 1 statement "
              "before it keep their effects) - Native error: 30426");
    EXPECT_EQ(s.Rows("u").size(), 6u);
}

// An UPDATE whose first attempt fails after changing a row, and whose
// second goes through once the row in its way has moved (another writer,
// during the pause between the attempts): RowsAffected is the second
// attempt's count, not the sum of both.
TEST(DMLStatements, RowsAffectedOfAnUpdateIsTheCountOfTheAttemptThatWentThrough) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE u (a INTEGER, UNIQUE INDEX ua (a)); INSERT INTO u VALUES (1), (2), (9)");
    class MoveTheRowInTheWay final : public rtl::Sleeper {
    public:
        explicit MoveTheRowInTheWay(ScriptDatabase& S) : LS(S) {}
        void Sleep(uint32_t Ms) override {
            Pauses.push_back(Ms);
            if (Pauses.size() > 1) return;
            auto t = LS.Table("u");
            t->Open();
            for (t->First(); !t->Eof(); t->Next())
                if (t->FieldByName("a").AsInteger() == 9) {
                    t->Edit();
                    t->FieldByName("a").SetAsInteger(50);
                    t->Post();
                    break;
                }
            t->Close();
        }
        std::vector<uint32_t> Pauses;

    private:
        ScriptDatabase& LS;
    } mover(s);
    rtl::ScopedSleeper guard(mover);
    // 1 becomes 8 and 2 would become 9: the first attempt fails on its
    // second row, the second changes both.
    EXPECT_EQ(s.Run(u"UPDATE u SET a = a + 7 WHERE a < 3"), 2);
    EXPECT_EQ(mover.Pauses, std::vector<uint32_t>{100});
    EXPECT_EQ(Sorted(s.Rows("u")), (std::vector<std::string>{"50", "8", "9"}));
}

// Another session's writer lock: UPDATE and DELETE try ltRW 1125 times,
// pausing 80 ms between tries through the injected pause, then 20223;
// INSERT ... SELECT the same, then 20224.
TEST(DMLStatements, AWriterOfAnotherSessionMakesUpdateDeleteAndInsertSelectWaitThenFail) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1); CREATE TABLE s (x INTEGER); INSERT INTO s VALUES (5)");
    s.Query().SetDBFlag(dbfExecSQL, false);
    s.Database().Close();
    s.Database().SetMultiUser(true);
    s.Database().Open();
    s.Query().SetDBFlag(dbfExecSQL, true);
    TVOZDatabase writer;
    writer.SetDatabaseName("W");
    writer.SetDatabaseFileName(s.Path());
    writer.SetSilentMode(true);
    writer.SetMultiUser(true);
    writer.Open();
    TVOZTable held;
    held.SetDatabaseName("W");
    held.SetTableName("t");
    held.Open();
    ASSERT_TRUE(held.Handle()->LockTable(ltRW, 1, 0, false));

    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeping(sleeper);
    std::string message;
    EXPECT_EQ(s.Error(u"UPDATE t SET a = 2", &message), 20223);
    EXPECT_EQ(message, "Table is locked - Native error: 20223");
    EXPECT_EQ(std::count(sleeper.Pauses.begin(), sleeper.Pauses.end(), 80u), 1124);
    EXPECT_EQ(s.Error(u"DELETE FROM t"), 20223);
    sleeper.Pauses.clear();
    EXPECT_EQ(s.Error(u"INSERT INTO t SELECT x FROM s"), 20224);
    EXPECT_EQ(std::count(sleeper.Pauses.begin(), sleeper.Pauses.end(), 80u), 1124);

    held.Handle()->UnlockTable(ltRW, false);
    EXPECT_EQ(s.Run(u"UPDATE t SET a = 2"), 1);
    EXPECT_EQ(s.Run(u"INSERT INTO t SELECT x FROM s"), 1);
    EXPECT_EQ(s.Rows("t"), (std::vector<std::string>{"2", "5"}));
    held.Close();
    writer.Close();
}

TEST(DMLStatements, AnOpenTransactionEndsWithItsSession) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE u (a INTEGER)");
    s.Run(u"START TRANSACTION; INSERT INTO u VALUES (1)");
    s.Run(u"INSERT INTO u VALUES (2)");
    EXPECT_TRUE(s.Database().InTransaction());
    EXPECT_EQ(Sorted(s.Rows("u")), (std::vector<std::string>{"1", "2"}));
    s.Query().SetDBFlag(dbfExecSQL, false);
    s.Database().Close();
    s.Database().Open();
    s.Query().SetDBFlag(dbfExecSQL, true);
    EXPECT_FALSE(s.Database().InTransaction());
    EXPECT_TRUE(s.Rows("u").empty());
}

// The other file is named with Persian yeh and a ZWNJ: a statement names
// it in its own letters, and that file (no other) is read and written.
TEST(DMLStatements, OtherDatabaseFilesOnlyWhenTheOptionAllows) {
    ScriptDatabase s;
    ScriptDatabase other("\u062f\u0641\u062a\u0631 \u06cc\u0627\u062f\u062f\u0627\u0634\u062a\u200c\u0647\u0627.voz",
                         "E");
    other.Run(u"CREATE TABLE t (a INTEGER)");
    const std::u16string name = u"'" + rtl::UTF8ToUTF16(other.Path()) + u"'";
    std::string message;
    EXPECT_EQ(s.Error(u"INSERT INTO " + name + u".t VALUES (1)", &message), 30418);
    EXPECT_NE(message.find("'" + other.Path() + "'"), std::string::npos) << message;
    EXPECT_EQ(s.Error(u"DELETE FROM " + name + u".t"), 30418);
    EXPECT_EQ(s.Run(u"INSERT INTO " + name + u".t VALUES (1)", true), 1);
    EXPECT_EQ(other.Rows("t"), std::vector<std::string>{"1"});
    s.Run(u"CREATE TABLE c (a INTEGER)");
    EXPECT_EQ(s.Run(u"INSERT INTO c SELECT a + 1 FROM " + name + u".t", true), 1);
    EXPECT_EQ(s.Rows("c"), std::vector<std::string>{"2"});
    EXPECT_EQ(s.Run(u"DELETE FROM " + name + u".t", true), 1);
    EXPECT_TRUE(other.Rows("t").empty());
}

}  // namespace
