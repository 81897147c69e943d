// The query component around its runs: temporary tables that live with
// the open result, errors as the caller sees them, refusals that keep
// stored data, and names two inputs share.
#include "engine/components/session/VOZSession.h"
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
