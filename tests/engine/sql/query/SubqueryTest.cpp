// Subqueries: IN, EXISTS, a scalar value, ALL and ANY; uncorrelated ones
// run once for the whole outer query, correlated ones once per outer row
// from a single parse, in WHERE, the select list and HAVING.
#include "engine/sql/select/VOZExprNodeSubquery.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {

class SubqueryTest : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        MakeTable("U", {{2, "u2", false, 2.5}, {4, "u4", false, 9}, {7, "u7", true, 0}});
    }
    std::vector<std::string> Ids(const std::u16string& Text, bool Live) {
        TVOZQuery& q = NewQuery(Text, Live);
        q.Open();
        std::vector<std::string> ids;
        for (q.First(); !q.Eof(); q.Next()) ids.push_back(q.FieldByName("ID").AsString());
        q.Close();
        return ids;
    }
};

TEST_F(SubqueryTest, UncorrelatedSubqueriesAnswerEveryOuterRow) {
    using V = std::vector<std::string>;
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "read-only");
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE ID IN (SELECT ID FROM U)", live), (V{"2", "4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE ID NOT IN (SELECT ID FROM U WHERE V > 5)", live), (V{"1", "2", "3"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE EXISTS (SELECT * FROM U WHERE V > 5)", live), (V{"1", "2", "3", "4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE EXISTS (SELECT * FROM U WHERE V > 50)", live), V{});
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V = (SELECT V FROM U WHERE ID = 2)", live), (V{"2"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V < ALL (SELECT V FROM U WHERE V IS NOT NULL)", live), (V{"1"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V > ANY (SELECT V FROM U)", live), (V{"4"}));
        // ALL over an empty result is false in this dialect.
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V > ALL (SELECT V FROM U WHERE 1 = 0)", live), V{});
        // Brackets around a subquery: only those that close right after it
        // are its own, the others belong to the expression around it.
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE ID = ((SELECT MIN(ID) FROM U) * 2)", live), (V{"4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE ID = (((SELECT MIN(ID) FROM U)) + 1)", live), (V{"3"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE ID IN ((SELECT ID FROM U))", live), (V{"2", "4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE (SELECT MIN(ID) FROM U WHERE (ID > 3)) = ID", live), (V{"4"}));
    }
}

TEST_F(SubqueryTest, CorrelatedSubqueriesSeeEachOuterRow) {
    using V = std::vector<std::string>;
    for (bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "read-only");
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE EXISTS (SELECT * FROM U WHERE U.ID = T.ID)", live), (V{"2", "4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE NOT EXISTS (SELECT * FROM U WHERE U.ID = T.ID)", live), (V{"1", "3"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE ID IN (SELECT ID FROM U WHERE U.V > T.V)", live), (V{"4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V < (SELECT MAX(V) FROM U WHERE U.ID = T.ID)", live), (V{"4"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V >= ALL (SELECT V FROM U WHERE U.ID <= T.ID)", live), (V{"2"}));
        EXPECT_EQ(Ids(u"SELECT * FROM T WHERE V > ANY (SELECT V FROM U WHERE U.ID <= T.ID)", live), (V{"4"}));
    }
    // In the select list (counted per outer row) and in HAVING (against
    // the group's column).
    TVOZQuery& q = NewQuery(u"SELECT ID, (SELECT COUNT(*) FROM U WHERE U.ID <= T.ID) AS C FROM T", false);
    q.Open();
    EXPECT_EQ(Rows(q), (V{"1|0", "2|1", "3|1", "4|2"}));
    q.Close();
    EXPECT_EQ(Ids(u"SELECT ID, COUNT(*) FROM T GROUP BY ID HAVING COUNT(*) < (SELECT COUNT(*) FROM U WHERE U.ID <= T.ID)",
                  false),
              (V{"4"}));
}

TEST_F(SubqueryTest, ACorrelatedSubqueryIsParsedOnceAndRunsForEveryOuterRow) {
    // Parsed here, once; the run plans a fresh copy for every outer row.
    TVOZQuery& query = NewQuery(u"", false);
    TVOZSQLProcessor processor(&query);
    TVOZLexer lexer(u"SELECT * FROM T WHERE EXISTS (SELECT * FROM U WHERE U.ID = T.ID)", nullptr, false);
    ASSERT_TRUE(processor.ParseNextCommand(lexer));
    auto& statement = dynamic_cast<TVOZSQLUnion&>(*processor.CurrentStatement());
    TVOZExprNode* exists = statement.SingleSelect()->SearchCondition->Root();
    auto* subquery = dynamic_cast<TVOZExprNodeSubquery*>(exists->Child(0));
    ASSERT_NE(subquery, nullptr);
    // Live: the plan is the table itself, with the condition (and the
    // subquery node) as its filter, tested as the rows are read.
    bool readOnly = false;
    statement.ExecSQL(&query, true, true, readOnly, nullptr, nullptr);
    auto* result = static_cast<TVOZDataSet*>(statement.GetResultDataset());
    ASSERT_NE(result, nullptr);
    int rows = 0;
    for (result->First(); !result->Eof(); result->Next()) ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(subquery->Correlated());
    EXPECT_EQ(subquery->RunCount(), 4);
    // The parsed statement itself was never planned: it still holds its
    // condition.
    ASSERT_NE(subquery->Query().SingleSelect()->SearchCondition, nullptr);
    EXPECT_FALSE(subquery->Query().SingleSelect()->SearchCondition->IsEmpty());
}

TEST_F(SubqueryTest, AScalarSubqueryOfTwoRowsOrNoneIsRefused) {
    const struct {
        const char16_t* Text;
        int32_t Code;
    } cases[] = {
        {u"SELECT * FROM T WHERE V = (SELECT V FROM U WHERE ID > 2)", 20247},
        {u"SELECT * FROM T WHERE V = (SELECT V FROM U WHERE ID > 20)", 20249},
        {u"SELECT * FROM T WHERE V = (SELECT V FROM U WHERE U.ID >= T.ID)", 20247},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text));
        TVOZQuery& q = NewQuery(c.Text, true);
        try {
            q.Open();
            ADD_FAILURE() << "no error";
        } catch (const EVOZException& e) {
            EXPECT_EQ(e.NativeError, c.Code);
        }
    }
}

}  // namespace voz_query_test
