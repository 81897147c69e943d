// The query component around its runs: temporary tables that live with
// the open result, errors as the caller sees them, refusals that keep
// stored data, and names two inputs share.
#include <fstream>
#include <iterator>

#include "engine/components/session/VOZSession.h"
#include "engine/sql/plan/VOZAOTempTables.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/Sleep.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/support/EngineErrors.h"

namespace voz_query_test {

namespace {

int32_t TempTableCount() {
    std::vector<std::string> names;
    VOZDefaultSession()->GetTableNames("TEMP", names);
    return static_cast<int32_t>(names.size());
}

std::string FileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(QueryTest, ReadOnlyResultIsATemporaryTableGoneWithTheQuery) {
    const int32_t before = TempTableCount();
    TVOZQuery& q = NewQuery(u"SELECT ID, NAME FROM T WHERE V > 2 ORDER BY ID DESC", false);
    q.Open();
    EXPECT_TRUE(q.ReadOnly());
    EXPECT_FALSE(q.CanModify());
    EXPECT_EQ(Rows(q), (std::vector<std::string>{"4|NULL", "2|two"}));
    EXPECT_GT(TempTableCount(), before);
    q.Close();
    EXPECT_EQ(TempTableCount(), before);
}

TEST_F(QueryTest, ErrorsReachTheCallerWithTheirTexts) {
    struct TErrorCase {
        const char16_t* Text;
        int32_t Code;
        const char* Message;  // nullptr: the code is enough
    };
    const TErrorCase cases[] = {
        {u"SELECT * FROM T u extra", 20260,
         "End of SQL command expected, but 'extra' found at line 1, column 19 - Native error: 20260"},
        {u"CREATE VIEW v", 30147, "Object type keyword expected, but 'VIEW' found at line 1, column 8 - Native error: 30147"},
        {u"DROP", 30150, "Unexpected end of SQL command found at line 1, column 1 - Native error: 30150"},
        {u"  ", 30145, "Blank SQL command - Native error: 30145"},
        {u"SELECT * FROM T ORDER BY Z", 30195, "Column 'Z' from ORDER BY clause not found - Native error: 30195"},
        {u"SELECT ID, V FROM T ORDER BY 3", 20243, "Invalid field number in ORDER BY clause: 3 - Native error: 20243"},
        {u"SELECT * FROM T WHERE NOPE = 1", 30144, nullptr},
        {u"SELECT ID FROM T HAVING ID > 1", 20244, nullptr},
    };
    for (const TErrorCase& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text));
        TVOZQuery& q = NewQuery(c.Text, false);
        try {
            q.Open();
            ADD_FAILURE() << "no error";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, c.Code);
            if (c.Message) {
                EXPECT_EQ(std::string(e.what()), c.Message);
            }
        }
        EXPECT_FALSE(q.Active());
    }
}

TEST_F(QueryTest, AWordAfterATableNameIsItsAliasNotAnError) {
    // The word after a table name is its alias; only a word after the
    // alias is one too many (20260 above).
    TVOZQuery& q = NewQuery(u"SELECT * FROM T extra", false);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 4);
    TVOZQuery& aliased = NewQuery(u"SELECT extra.ID FROM T extra WHERE extra.ID > 3", false);
    aliased.Open();
    EXPECT_EQ(Rows(aliased), (std::vector<std::string>{"4"}));
}

// Ordering, grouping, DISTINCT, joins and set operations need temporary
// tables and indexes; on a read-only database they live in "TEMP" and the
// file is left byte for byte as it was, with the same rows as when the
// database is writable.
TEST_F(QueryTest, EveryKindOfQueryRunsOnAReadOnlyDatabaseWithoutWritingTheFile) {
    MakeTable("U", {{2, "two", false, 7}, {4, "u4", false, 1}, {9, "u9", true, 0}, {6, "two", false, 1}});
    const char16_t* texts[] = {
        u"SELECT NAME, ID FROM T ORDER BY NAME DESC, ID",
        u"SELECT V, COUNT(*) FROM U GROUP BY V ORDER BY V",
        u"SELECT DISTINCT NAME FROM U",
        u"SELECT T.NAME, U.NAME FROM T JOIN U ON T.V < U.V ORDER BY 1, 2",
        u"SELECT T.ID, U.NAME FROM T LEFT JOIN U ON T.ID = U.ID ORDER BY 1, 2",
        u"SELECT ID FROM T UNION SELECT ID FROM U",
        u"SELECT TOP 2 ID FROM U ORDER BY V DESC",
        u"SELECT ID FROM T WHERE ID IN (SELECT ID FROM U)",
    };
    std::vector<std::vector<std::string>> writable;
    for (const char16_t* text : texts) {
        TVOZQuery& q = NewQuery(text, false);
        q.Open();
        writable.push_back(Rows(q));
        q.Close();
    }
    Query.reset();
    OpenDatabase(true);
    ASSERT_TRUE(Db->ReadOnly());
    const std::string before = FileBytes(Path);
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(rtl::WideToCp1256(texts[i]));
        for (bool live : {false, true}) {
            TVOZQuery& q = NewQuery(texts[i], live);
            q.Open();
            EXPECT_EQ(Rows(q), writable[i]);
            q.Close();
        }
    }
    Query.reset();
    Db->Close();
    EXPECT_EQ(FileBytes(Path), before);
}

// Table, alias and column names in Persian, from the text to the ordered
// result, live and read-only.
TEST_F(QueryTest, PersianNamesServeFromTheTextToTheOrderedResult) {
    MakeTable(rtl::WideToCp1256(u"جدول"), {{1, "b", false, 2}, {2, "c", false, 1}, {3, "a", false, 3}},
              rtl::WideToCp1256(u"نام"));
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "read-only");
        TVOZQuery& q = NewQuery(u"SELECT ج.ID, ج.نام FROM جدول ج WHERE ج.V > 1 ORDER BY ج.نام DESC", live);
        q.Open();
        EXPECT_EQ(Rows(q), (std::vector<std::string>{"1|b", "3|a"}));
        q.Close();
    }
}

// || takes a NULL part as empty: 'a' || x || 'b' is ab where x is NULL
// (SQLite gives NULL). The NULL keyword itself is a whole value only, not
// an operand of ||.
TEST_F(QueryTest, ConcatenationTakesANullPartAsEmpty) {
    TVOZQuery& q = NewQuery(u"SELECT ID, 'a' || NAME || 'b' AS AB, NAME || '!' AS N FROM T WHERE ID > 2 ORDER BY ID",
                            false);
    q.Open();
    EXPECT_EQ(Rows(q), (std::vector<std::string>{"3|athreeb|three!", "4|ab|!"}));
}

TEST_F(QueryTest, ASelectWaitsForItsSharedLocksByThePlansCounts) {
    Db->Close();
    Db->SetMultiUser(true);
    Db->Open();
    TVOZQuery& query = NewQuery(u"", false);
    TVOZSQLProcessor processor(&query);
    TVOZLexer lexer(u"SELECT * FROM T", nullptr, false);
    ASSERT_TRUE(processor.ParseNextCommand(lexer));
    auto& statement = dynamic_cast<TVOZSQLCursorCommand&>(*processor.CurrentStatement());
    statement.RootAO = statement.BuildAOTree(&query, false, nullptr, nullptr, false);

    // A writer's lock, taken after the plan opened its table, that admits
    // no share lock beside it.
    TVOZDatabase writer;
    writer.SetDatabaseName("W");
    writer.SetDatabaseFileName(Path);
    writer.SetSilentMode(true);
    writer.SetMultiUser(true);
    writer.Open();
    TVOZTable held;
    held.SetDatabaseName("W");
    held.SetTableName("T");
    held.Open();
    ASSERT_TRUE(held.Handle()->LockTable(ltRW, 1, 0, false));

    // The planner's attempts and pauses come from the same settings as
    // the leaves' own.
    rtl::RecordingSleeper sleeper;
    rtl::ScopedSleeper sleeping(sleeper);
    TVOZSelectLockRetries lowered;
    lowered.LeafTryCount = 1;
    lowered.LeafDelayMS = 0;
    lowered.PlanTryCount = 3;
    lowered.PlanDelayMS = 7;
    TVOZScopedSelectLockRetries retries(lowered);
    EXPECT_FALSE(statement.OpenAndLockTablesBeforeSelect());
    EXPECT_EQ(std::count(sleeper.Pauses.begin(), sleeper.Pauses.end(), 7u), 3);

    held.Handle()->UnlockTable(ltRW, false);
    EXPECT_TRUE(statement.OpenAndLockTablesBeforeSelect());
    EXPECT_TRUE(statement.UnlockTablesAfterSelect());
    statement.RootAO.reset();
    held.Close();
    writer.Close();
}

TEST_F(QueryTest, SelectIntoMakesANewTableAndRefusesAnExistingOne) {
    TVOZQuery& q = NewQuery(u"SELECT ID, V INTO T2 FROM T WHERE ID < 3", false);
    q.ExecSQL();
    EXPECT_EQ(TableRows("T2"), (std::vector<std::string>{"1|1.5", "2|2.5"}));

    for (bool live : {false, true}) {
        TVOZQuery& again = NewQuery(u"SELECT * INTO T2 FROM T", live);
        try {
            again.ExecSQL();
            ADD_FAILURE() << "an existing table was replaced";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, 30395);
        }
        EXPECT_EQ(TableRows("T2"), (std::vector<std::string>{"1|1.5", "2|2.5"}));
    }
}

TEST_F(QueryTest, ANameTwoInputsShareIsAmbiguous) {
    MakeTable("U", {{1, "x", false, 1}});
    for (const char16_t* text : {u"SELECT NAME FROM T, U", u"SELECT T.ID FROM T, U WHERE NAME = 'x'",
                                 u"SELECT T.ID FROM T JOIN U ON T.ID = U.ID WHERE V > 0"}) {
        SCOPED_TRACE(rtl::WideToCp1256(text));
        TVOZQuery& q = NewQuery(text, false);
        try {
            q.Open();
            ADD_FAILURE() << "bound to one of the inputs";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, 10404);
        }
    }
    TVOZQuery& q = NewQuery(u"SELECT T.NAME, U.NAME FROM T, U WHERE T.V > U.V", false);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
}

}  // namespace voz_query_test
