// The query component around its runs: temporary tables that live with
// the open result, errors as the caller sees them, refusals that keep
// stored data, and names two inputs share.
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
