// Subqueries in a WHERE: IN, EXISTS, a scalar value, ALL over an empty
// result, run once for the whole outer query.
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
    }
}

TEST_F(SubqueryTest, AScalarSubqueryOfTwoRowsAndACorrelatedOneAreRefused) {
    const struct {
        const char16_t* Text;
        int32_t Code;
    } cases[] = {
        {u"SELECT * FROM T WHERE V = (SELECT V FROM U WHERE ID > 2)", 20247},
        {u"SELECT * FROM T WHERE V = (SELECT V FROM U WHERE ID > 20)", 20249},
        {u"SELECT * FROM T WHERE EXISTS (SELECT * FROM U WHERE U.ID = T.ID)", 30419},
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
