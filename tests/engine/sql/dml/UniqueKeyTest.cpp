// Unique and primary keys of whole numbers refuse every duplicate however
// the rows came: a table filled in ascending key order knows its greatest
// key and lets a greater one in without searching the index, so the cases
// here are the ones where that knowledge could be out of date.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace {

using namespace voz_script_test;

std::vector<std::string> SortedKeyRows(std::vector<std::string> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

// The text of the failure of a script, empty when it goes through.
std::string FailureOf(ScriptDatabase& S, const std::u16string& Script) {
    std::string message;
    S.Error(Script, &message);
    return message;
}

bool IsDuplicateFailure(const std::string& Message) {
    return Message.find("violated. Duplicate found.") != std::string::npos;
}

// Ascending rows inserted one statement at a time, as a program appends
// them, inside a transaction and outside one.
void InsertAscending(ScriptDatabase& S, const std::u16string& Table, int32_t First, int32_t Last) {
    for (int32_t i = First; i <= Last; ++i) {
        const std::u16string n = rtl::UTF8ToUTF16(std::to_string(i));
        S.Run(u"INSERT INTO " + Table + u" VALUES (" + n + u", " + n + u" * 10)");
    }
}

TEST(UniqueKey, AscendingInsertsRefuseEveryDuplicateOfEachKind) {
    struct Case {
        const char16_t* Create;
        const char16_t* Name;
    };
    const Case cases[] = {
        {u"CREATE TABLE k (a INTEGER, b INTEGER, PRIMARY KEY (a))", u"primary key"},
        {u"CREATE TABLE k (a LARGEINT, b INTEGER, UNIQUE INDEX ua (a))", u"unique 64-bit"},
        {u"CREATE TABLE k (a INTEGER, b INTEGER, UNIQUE INDEX ua (a DESC))", u"unique descending"},
        {u"CREATE TABLE k (a INTEGER, b INTEGER, UNIQUE INDEX uab (a, b))", u"unique over two columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rtl::UTF16ToUTF8(c.Name));
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(inTransaction ? "in a transaction" : "no transaction");
            ScriptDatabase s;
            s.Run(c.Create);
            if (inTransaction) s.Run(u"START TRANSACTION");
            InsertAscending(s, u"k", 1, 40);
            // The first, a middle and the last (greatest) key again.
            for (const char16_t* row : {u"(1, 10)", u"(17, 170)", u"(40, 400)"})
                EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES " + std::u16string(row))))
                    << rtl::UTF16ToUTF8(row);
            // Keys that are not there go in, below the greatest and past it.
            EXPECT_EQ(s.Run(u"INSERT INTO k VALUES (0, 0), (41, 410)"), 2);
            EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (41, 410)")));
            if (inTransaction) s.Run(u"COMMIT");
            EXPECT_EQ(s.Rows("k").size(), 42u);
        }
    }
}

// A key that left the table (deleted, rolled back, emptied) may come again,
// once; a key another session committed meanwhile may not.
TEST(UniqueKey, KeysThatLeftGoInAgainOnce) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE k (a INTEGER, b INTEGER, PRIMARY KEY (a))");
    InsertAscending(s, u"k", 1, 10);
    s.Run(u"DELETE FROM k WHERE a = 10");
    EXPECT_EQ(s.Run(u"INSERT INTO k VALUES (10, 1)"), 1);
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (10, 2)")));

    s.Run(u"START TRANSACTION");
    InsertAscending(s, u"k", 11, 15);
    s.Run(u"ROLLBACK");
    EXPECT_EQ(s.Run(u"INSERT INTO k VALUES (11, 1)"), 1);
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (11, 2)")));

    // Emptied and filled lower: the old greatest key is no guide.
    s.Run(u"DELETE FROM k");
    InsertAscending(s, u"k", 1, 3);
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (2, 9)")));
    EXPECT_EQ(SortedKeyRows(s.Rows("k")), (std::vector<std::string>{"1|10", "2|20", "3|30"}));
}

// The key's column moves in the record when a column before it is dropped:
// the greatest key is read from where the column is now.
TEST(UniqueKey, ADroppedColumnBeforeTheKey) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE k (x INTEGER, a INTEGER, b INTEGER, PRIMARY KEY (a))");
    s.Run(u"INSERT INTO k VALUES (1, 5, 1); DELETE FROM k; ALTER TABLE k DROP COLUMN x");
    s.Run(u"INSERT INTO k VALUES (5, 1)");
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (5, 2)")));
    EXPECT_EQ(s.Run(u"INSERT INTO k VALUES (6, 0)"), 1);
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (6, 3)")));
    EXPECT_EQ(SortedKeyRows(s.Rows("k")), (std::vector<std::string>{"5|1", "6|0"}));
}

// A second session of the process on the same file commits a key past the
// first session's greatest one: the first session's insert of it is refused.
TEST(UniqueKey, AKeyAnotherSessionCommitted) {
    ScriptDatabase s;
    s.Run(u"CREATE TABLE k (a INTEGER, b INTEGER, PRIMARY KEY (a))");
    InsertAscending(s, u"k", 1, 5);
    TVOZDatabase other;
    other.SetDatabaseName("O");
    other.SetDatabaseFileName(s.Path());
    other.SetSilentMode(true);
    other.Open();
    {
        TVOZTable t;
        t.SetDatabaseName("O");
        t.SetTableName("k");
        t.Open();
        other.StartTransaction();
        t.Append();
        t.FieldByName("a").SetAsInteger(6);
        t.FieldByName("b").SetAsInteger(7);
        t.Post();
        other.Commit();
        t.Close();
    }
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (6, 60)")));
    EXPECT_EQ(s.Run(u"INSERT INTO k VALUES (7, 70)"), 1);
    other.Close();
    EXPECT_TRUE(IsDuplicateFailure(FailureOf(s, u"INSERT INTO k VALUES (6, 60)")));
    EXPECT_EQ(s.Rows("k").size(), 7u);
}

}  // namespace
