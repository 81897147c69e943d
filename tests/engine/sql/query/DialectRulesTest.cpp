// The dialect's rules where other SQL engines answer otherwise (each stated
// in engine/sql/README.md): the answers pinned here are this dialect's, and
// the random differential test keeps away from exactly these places.
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

class DialectRules : public QueryTest {
protected:
    using TRows = std::vector<std::string>;

    void SetUp() override {
        QueryTest::SetUp();
        for (const char* s : {"CREATE TABLE a (k INTEGER, n INTEGER, s VARCHAR(5))",
                              "INSERT INTO a VALUES (1, 2147483647, 'ab'), (2, NULL, NULL), (3, 5, 'a_c')",
                              "CREATE TABLE b (k INTEGER, m INTEGER)", "INSERT INTO b VALUES (1, 10), (4, 40)"})
            Exec(s);
    }
    void Exec(const std::string& Text) { NewQuery(rtl::UTF8ToUTF16(Text), false).ExecSQL(); }
    TRows Select(const std::string& Text, bool Ordered = false) {
        TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(Text), false);
        q.Open();
        TRows rows = DataSetRows(q);
        q.Close();
        return Ordered ? rows : Sorted(rows);
    }
};

TEST_F(DialectRules, ValuesAndTexts) {
    const struct {
        const char* Text;
        TRows Rows;
    } cases[] = {
        // A NULL part of || counts as empty; LENGTH(NULL) is 0.
        {"SELECT k, 'x' || s FROM a", {"1|xab", "2|x", "3|xa_c"}},
        {"SELECT k, LENGTH(s) FROM a WHERE k = 2", {"2|0"}},
        // Integers wrap at 32 bits.
        {"SELECT n + 1 FROM a WHERE k = 1", {"-2147483648"}},
        // ROUND rounds ties to even.
        {"SELECT ROUND(2.5), ROUND(3.5), ROUND(-2.5) FROM a WHERE k = 1", {"2|4|-2"}},
        // Integer division truncates toward zero.
        {"SELECT 7 / 2, -7 / 2 FROM a WHERE k = 1", {"3|-3"}},
        // IN over a list ignores case; = and LIKE do not.
        {"SELECT k FROM a WHERE s IN ('AB', 'x')", {"1"}},
        {"SELECT k FROM a WHERE s NOT IN ('AB', 'x')", {"3"}},
        {"SELECT k FROM a WHERE s LIKE 'AB%'", {}},
        {"SELECT k FROM a WHERE s = 'AB'", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Select(c.Text), c.Rows);
    }
}

TEST_F(DialectRules, EmptyTextIsStoredAsNull) {
    Exec("INSERT INTO a VALUES (9, 0, '')");
    EXPECT_EQ(Select("SELECT k FROM a WHERE s IS NULL"), (TRows{"2", "9"}));
}

// Division by zero raises an error; the bare name of a column USING joined
// on is ambiguous (both operands keep it).
TEST_F(DialectRules, Refusals) {
    for (const char* text : {"SELECT 1 / 0 FROM a", "SELECT n / (k - 1) FROM a", "SELECT k FROM a JOIN b USING (k)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Select(text), std::exception);
    }
}

TEST_F(DialectRules, QueriesAndJoins) {
    const struct {
        const char* Text;
        TRows Rows;
        bool Ordered;
    } cases[] = {
        // TOP n, m: n rows from the m-th, counted from 1.
        {"SELECT TOP 2, 2 k FROM a ORDER BY k", {"2", "3"}, true},
        {"SELECT TOP 2, 1 k FROM a ORDER BY k", {"1", "2"}, true},
        // INTERSECT binds tighter than UNION and EXCEPT.
        {"SELECT k FROM a UNION SELECT k FROM b INTERSECT SELECT k + 3 FROM a", {"1", "2", "3", "4"}, false},
        {"SELECT k FROM a EXCEPT SELECT k FROM b INTERSECT SELECT k FROM a", {"2", "3"}, false},
        // An ORDER BY after the last operand orders the whole answer,
        // whichever operator binds that operand.
        {"SELECT k FROM a UNION SELECT k FROM b INTERSECT SELECT k + 3 FROM a ORDER BY 1 DESC", {"4", "3", "2", "1"}, true},
        {"SELECT k FROM a EXCEPT SELECT k FROM b INTERSECT SELECT k FROM a ORDER BY 1 DESC", {"3", "2"}, true},
        {"SELECT k FROM a UNION ALL SELECT k FROM b INTERSECT SELECT k FROM a INTERSECT SELECT k FROM b ORDER BY 1 DESC",
         {"3", "2", "1", "1"},
         true},
        // A join after a join without ON binds to that join's right
        // operand: a CROSS JOIN (b RIGHT JOIN c ON ...) repeats c's
        // unmatched row for each row of a.
        {"SELECT x.k, y.k, z.k FROM a x CROSS JOIN b y RIGHT JOIN a z ON y.k = z.k WHERE x.k < 3",
         {"1|1|1", "1|NULL|2", "1|NULL|3", "2|1|1", "2|NULL|2", "2|NULL|3"},
         false},
        // A table's own name qualifies it under an alias too, where no
        // table of an enclosing query goes by that name.
        {"SELECT a.k FROM a q WHERE a.n > 5", {"1"}, false},
        {"SELECT k FROM b WHERE EXISTS (SELECT * FROM a q WHERE a.k = b.k)", {"1"}, false},
        // NATURAL and USING keep both operands' columns.
        {"SELECT * FROM a NATURAL JOIN b", {"1|2147483647|ab|1|10"}, false},
        {"SELECT * FROM a JOIN b USING (k)", {"1|2147483647|ab|1|10"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Select(c.Text, c.Ordered), c.Rows);
    }
}

// A unique index takes NULL keys as equal: a second NULL is a repeated key.
TEST_F(DialectRules, AUniqueIndexRefusesASecondNull) {
    Exec("CREATE UNIQUE INDEX u_n ON a (n)");
    EXPECT_THROW(Exec("INSERT INTO a VALUES (8, NULL, 'z')"), std::exception);
    EXPECT_EQ(Select("SELECT k FROM a WHERE n IS NULL"), (TRows{"2"}));
}

}  // namespace voz_query_test
