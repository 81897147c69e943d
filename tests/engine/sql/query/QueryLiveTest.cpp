// The program's path: one table with an alias and a WHERE, live (editable
// through the table's own cursor) and read-only (a copy in "TEMP").
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {

TEST_F(QueryTest, LiveResultIsTheTableItselfAndWritesIt) {
    // Live mode over one aliased table; the CRLF between clauses must still parse as whitespace.
    TVOZQuery& q = NewQuery(u"SELECT * FROM T E\r\nWHERE E.V > 2", true);
    q.Open();
    ASSERT_TRUE(q.Active());
    EXPECT_FALSE(q.ReadOnly());
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(Rows(q), (std::vector<std::string>{"2|two|2.5", "4|NULL|4.5"}));

    q.First();
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "two");
    q.Edit();
    q.FieldByName("NAME").SetAsString("deux");
    q.Post();
    q.Append();
    q.FieldByName("ID").SetAsInteger(9);
    q.FieldByName("V").SetAsFloat(9.5);
    q.Post();
    q.First();
    // After First on row 2, Next reaches ID 4; the assert guards Delete against removing the wrong
    // row.
    q.Next();  // 4
    ASSERT_EQ(q.FieldByName("ID").AsInteger(), 4);
    q.Delete();
    q.Close();

    // The table shows every change: row 2 renamed, row 9 appended with no NAME, row 4 deleted.
    EXPECT_EQ(TableRows("T"),
              (std::vector<std::string>{"1|one|1.5", "2|deux|2.5", "3|three|NULL", "9|NULL|9.5"}));
}

TEST_F(QueryTest, ReopeningRunsTheTextAgainAndClosingReleasesTheStatement) {
    TVOZQuery& q = NewQuery(u"SELECT * FROM T WHERE ID <= 2", true);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_NE(q.StmtHandle(), nullptr);
    q.Close();
    // Close frees the statement handle, so a reopen cannot reuse the old statement.
    EXPECT_EQ(q.StmtHandle(), nullptr);
    // The new text passes IDs 2, 3 and 4, so the count becomes 3.
    q.SQL().SetText(u"SELECT * FROM T WHERE ID >= 2");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 3);
}

}  // namespace voz_query_test
