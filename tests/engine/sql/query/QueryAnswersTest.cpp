// Answers of statements the dialect accepts: against SQLite where the
// dialect agrees with it, against the dialect's own rules where it does not
// (NULL lowest in comparisons with a text or date constant, a NULL that
// LIKE matches as an empty text, IN over a subquery that is never NULL).
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

class QueryAnswers : public QueryTest {
protected:
    using TRows = std::vector<std::string>;

    // Runs the statements in both engines, one at a time.
    void Both(std::initializer_list<const char*> Statements) {
        for (const char* s : Statements) {
            Ours(s);
            Oracle.Exec(s);
        }
    }
    void Ours(const std::string& Statement) { NewQuery(rtl::UTF8ToUTF16(Statement), false).ExecSQL(); }

    // The rows of a SELECT, sorted.
    TRows Select(const std::string& Text, bool Live = false) {
        TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(Text), Live);
        q.Open();
        TRows rows = Sorted(DataSetRows(q));
        q.Close();
        return rows;
    }
    TRows Theirs(const std::string& Text) { return Sorted(Oracle.Rows(Text)); }

    // The K column of the rows of Table that Condition passes, live and
    // read-only alike.
    void ExpectKeys(const std::string& Table, const std::string& Condition, const TRows& Keys) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(Condition + (live ? " (live)" : " (read-only)"));
            EXPECT_EQ(Select("SELECT k FROM " + Table + " WHERE " + Condition, live), Keys);
        }
    }

    Sqlite Oracle;
};

TEST_F(QueryAnswers, LengthOfAColumnCountsItsCharactersNotItsWidth) {
    Both({"CREATE TABLE w (k INTEGER, s VARCHAR(10), ws WIDESTRING(10))",
          "INSERT INTO w VALUES (1, 'z', 'z'), (2, 'abc', 'abc'), (3, 'abcdefghij', 'abcdefghij'), (4, NULL, NULL)"});
    const struct {
        const char* Ours;
        const char* Theirs;  // nullptr: the same text
    } cases[] = {
        {"SELECT k, LENGTH(s), LENGTH(ws) FROM w WHERE s IS NOT NULL", nullptr},
        {"SELECT k FROM w WHERE LENGTH(s) = 1", nullptr},
        {"SELECT k FROM w WHERE LENGTH(ws) = 3", nullptr},
        {"SELECT k FROM w WHERE s IS NOT NULL AND LENGTH(s) = LENGTH(TRIM(ws))", nullptr},
        {"SELECT k, SUBSTRING(s FROM 2), SUBSTRING(ws FROM 2) FROM w WHERE k = 2",
         "SELECT k, substr(s, 2), substr(ws, 2) FROM w WHERE k = 2"},
    };
    for (const auto& c : cases) {
        for (bool live : {false, true}) {
            SCOPED_TRACE(std::string(c.Ours) + (live ? " (live)" : ""));
            EXPECT_EQ(Select(c.Ours, live), Theirs(c.Theirs ? c.Theirs : c.Ours));
        }
    }
}

TEST_F(QueryAnswers, NaturalJoinsMatchTheirEqualNamedColumns) {
    Both({"CREATE TABLE a (k INTEGER, j INTEGER, x INTEGER)", "CREATE TABLE b (k INTEGER, j INTEGER, y INTEGER)",
          "INSERT INTO a VALUES (1, 1, 10), (2, 1, 20), (2, 1, 21), (3, 1, 30), (3, 2, 31), (NULL, 1, 40)",
          "INSERT INTO b VALUES (2, 1, 200), (3, 1, 300), (3, 1, 301), (3, 2, 302), (4, 1, 400), (NULL, 1, 500)",
          "CREATE TABLE c (k INTEGER, z INTEGER)", "INSERT INTO c VALUES (2, 7), (3, 8), (5, 9)",
          "CREATE TABLE d (e INTEGER)", "INSERT INTO d VALUES (1), (2)"});
    const char* texts[] = {
        "SELECT x, y FROM a NATURAL JOIN b",
        "SELECT x, y FROM a NATURAL INNER JOIN b",
        "SELECT x, z FROM a NATURAL JOIN c",
        "SELECT y, z FROM c NATURAL JOIN b",
        "SELECT x, y FROM a NATURAL LEFT JOIN b",
        "SELECT x, y FROM a JOIN b USING (k, j)",
        // No equal-named columns: every row with every row.
        "SELECT z, e FROM c NATURAL JOIN d",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const TRows expected = Theirs(text);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(Select(text), expected);
    }
}

TEST_F(QueryAnswers, ARowSubqueryAssignsItsColumnsInSelectListOrder) {
    Both({"CREATE TABLE u (x INTEGER, y INTEGER, t VARCHAR(5))", "INSERT INTO u VALUES (1, 2, 'tx')",
          "CREATE TABLE w (k INTEGER, a INTEGER, c INTEGER, s VARCHAR(5))",
          "INSERT INTO w VALUES (1, 0, 0, 'p'), (2, 7, 7, 'q')"});
    const char* updates[] = {
        "UPDATE w SET (a, c) = (SELECT x + 100, y FROM u)",
        "UPDATE w SET (s, a) = (SELECT t, x * 3 FROM u) WHERE k = 1",
        "UPDATE w SET (c, s, a) = (SELECT 5, t, y FROM u) WHERE k = 2",
    };
    for (const char* update : updates) {
        SCOPED_TRACE(update);
        Both({update});
        EXPECT_EQ(Select("SELECT k, a, c, s FROM w"), Theirs("SELECT k, a, c, s FROM w"));
    }
}

// LIKE matches a NULL value as an empty text, so NOT LIKE passes it; a
// prefix pattern (read as a prefix comparison) must say the same.
TEST_F(QueryAnswers, NotLikePassesNullWhetherThePatternIsAPrefixOrNot) {
    Ours("CREATE TABLE p (k INTEGER, s VARCHAR(5))");
    Ours("INSERT INTO p VALUES (1, 'qa'), (2, 'xa'), (3, NULL)");
    const struct {
        const char* Condition;
        TRows Keys;
    } cases[] = {
        {"s LIKE 'q%'", {"1"}},          {"s LIKE 'q_'", {"1"}},
        {"s NOT LIKE 'q%'", {"2", "3"}}, {"s NOT LIKE 'q_'", {"2", "3"}},
        {"NOT (s LIKE 'q%')", {"2", "3"}}, {"NOT (s LIKE 'q_')", {"2", "3"}},
    };
    for (const auto& c : cases) ExpectKeys("p", c.Condition, c.Keys);
}

// IN over a subquery looks the value up among the subquery's rows, where
// NULL finds NULL; it is never NULL itself, so NOT IN is its negation.
TEST_F(QueryAnswers, ANullValueIsLookedUpInASubquery) {
    Ours("CREATE TABLE n (k INTEGER, v INTEGER)");
    Ours("INSERT INTO n VALUES (1, 1), (2, NULL), (3, 3)");
    Ours("CREATE TABLE withnull (j INTEGER, m INTEGER)");
    Ours("INSERT INTO withnull VALUES (1, 1), (2, NULL)");
    Ours("CREATE TABLE nonull (j INTEGER, m INTEGER)");
    Ours("INSERT INTO nonull VALUES (1, 1), (2, 2)");
    const struct {
        const char* Condition;
        TRows Keys;
    } cases[] = {
        {"v IN (SELECT m FROM withnull)", {"1", "2"}},
        {"v NOT IN (SELECT m FROM withnull)", {"3"}},
        {"v IN (SELECT m FROM nonull)", {"1"}},
        {"v NOT IN (SELECT m FROM nonull)", {"2", "3"}},
        // Correlated: run once per row of n.
        {"v IN (SELECT m FROM withnull WHERE withnull.j >= n.k)", {"1", "2"}},
        {"v NOT IN (SELECT m FROM withnull WHERE withnull.j >= n.k)", {"3"}},
    };
    for (const auto& c : cases) ExpectKeys("n", c.Condition, c.Keys);
}

// A comparison with a text or date constant is two-valued, NULL lower than
// every value; so is a column against the NULL keyword. Anything else meets
// a NULL operand as false, both = and <>.
TEST_F(QueryAnswers, ComparisonsWithATextOrDateConstantPutNullLowest) {
    Ours("CREATE TABLE c (k INTEGER, n INTEGER, s VARCHAR(5), d DATE)");
    Ours("INSERT INTO c VALUES (1, 1, 'a', DATE '2020-01-01'), (2, NULL, NULL, NULL), (3, 3, 'c', DATE '2020-03-01')");
    const struct {
        const char* Condition;
        TRows Keys;
    } cases[] = {
        {"s <> 'a'", {"2", "3"}},
        {"s < 'b'", {"1", "2"}},
        {"'b' > s", {"1", "2"}},
        {"s >= 'a'", {"1", "3"}},
        {"NOT (s = 'a')", {"2", "3"}},
        {"UPPER(s) <> 'A'", {"2", "3"}},
        {"s NOT LIKE 'a%'", {"2", "3"}},
        {"d <> DATE '2020-01-01'", {"2", "3"}},
        {"d < DATE '2020-02-01'", {"1", "2"}},
        {"s = NULL", {"2"}},
        {"n = NULL", {"2"}},
        {"NOT (n = NULL)", {"1", "3"}},
        // Three-valued: a number, or no column against the NULL keyword.
        {"n <> 1", {"3"}},
        {"NOT (n > 1)", {"1", "2"}},
        {"n + 0 = NULL", {}},
        {"NOT (n + 0 = NULL)", {"1", "2", "3"}},
    };
    for (const auto& c : cases) ExpectKeys("c", c.Condition, c.Keys);
}

// The ends of the CURRENCY range have no double of their own: the nearest
// one is stored, and it reads back, as itself, as text and in arithmetic.
TEST_F(QueryAnswers, CurrencyValuesAtTheEndsOfTheRangeReadBack) {
    Ours("CREATE TABLE m (k INTEGER, c CURRENCY)");
    Ours("INSERT INTO m VALUES (1, -922337203685477.5807), (2, 922337203685477.5807), (3, -922337203685477.5)");
    TVOZQuery& q = NewQuery(u"SELECT k, c, CAST(c AS VARCHAR(30)), c + 0 FROM m", false);
    q.Open();
    EXPECT_EQ(Rows(q), (TRows{"1|-922337203685477.625|-922337203685477.625|-922337203685477.625",
                              "2|922337203685477.625|922337203685477.625|922337203685477.625",
                              "3|-922337203685477.5|-922337203685477.5|-922337203685477.5"}));
    q.Close();
}

}  // namespace voz_query_test
