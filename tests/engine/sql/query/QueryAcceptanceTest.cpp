// Statements SQL defines that the dialect must accept, and answer as SQLite
// does: signs after operators, subqueries as the first operand of an
// arithmetic, derived tables under IN and USING, groupings over a join's
// second table and by an alias.
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"
#include "tests/support/EngineErrors.h"

namespace voz_query_test {

class QueryAcceptance : public QueryTest {
protected:
    using TRows = std::vector<std::string>;

    void SetUp() override {
        QueryTest::SetUp();
        Both({"CREATE TABLE t1 (k INTEGER, a INTEGER, b INTEGER)",
              "INSERT INTO t1 VALUES (1, 10, 2), (2, 20, NULL), (3, 10, 1)",
              "CREATE TABLE t2 (k INTEGER, a INTEGER, d INTEGER)",
              "INSERT INTO t2 VALUES (1, 10, 5), (3, 30, 6), (4, 10, 7), (4, 40, NULL)",
              "CREATE TABLE t3 (k INTEGER, e INTEGER)", "INSERT INTO t3 VALUES (1, 100), (4, 400)"});
    }

    void Both(std::initializer_list<const char*> Statements) {
        for (const char* s : Statements) {
            NewQuery(rtl::UTF8ToUTF16(s), false).ExecSQL();
            Oracle.Exec(s);
        }
    }

    TRows Select(const std::string& Text, bool Live) {
        TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(Text), Live);
        q.Open();
        TRows rows = Sorted(DataSetRows(q));
        q.Close();
        return rows;
    }

    struct TCase {
        const char* Ours;
        const char* Theirs;  // nullptr: the same text
    };

    // Each statement answers SQLite's rows, read-only and live; an engine
    // error fails the case with its message.
    void ExpectSqliteRows(std::initializer_list<TCase> Cases) {
        for (const TCase& c : Cases) {
            const TRows expected = Sorted(Oracle.Rows(c.Theirs ? c.Theirs : c.Ours));
            for (bool live : {false, true}) {
                SCOPED_TRACE(std::string(c.Ours) + (live ? " (live)" : " (read-only)"));
                try {
                    EXPECT_EQ(Select(c.Ours, live), expected);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
            }
        }
    }

    Sqlite Oracle;
};

// A sign may follow a binary operator, and signs may follow each other:
// each minus negates what follows it, a plus leaves it as it is.
TEST_F(QueryAcceptance, ASignAfterAnOperatorSignsTheOperandAfterIt) {
    ExpectSqliteRows({
        {"SELECT 1 + -2 FROM t3 WHERE k = 1", nullptr},
        {"SELECT k - -1 FROM t1", nullptr},
        {"SELECT k + +2 FROM t1", nullptr},
        {"SELECT k + -+-2, k - +-2 FROM t1", nullptr},
        {"SELECT - -k, -(-k), - - -k FROM t1", nullptr},
        {"SELECT k * -2, k / -1, -k * - -3 FROM t1", nullptr},
        {"SELECT k FROM t1 WHERE b + -1 = 0", nullptr},
        {"SELECT k FROM t1 WHERE -b - -1 < 0", nullptr},
        {"SELECT k FROM t1 WHERE k - -1 IN (2, 4)", nullptr},
        {"SELECT k FROM t1 WHERE k BETWEEN - -1 AND +2", nullptr},
        {"SELECT SUM(-k), SUM(k) + -1 FROM t1", nullptr},
    });
}

// A subquery may start an operand that goes on after it.
TEST_F(QueryAcceptance, ASubqueryStartsAnOperandThatGoesOn) {
    ExpectSqliteRows({
        {"SELECT k FROM t1 WHERE (SELECT MAX(d) FROM t2) * 2 > k * 5", nullptr},
        {"SELECT k FROM t1 WHERE (SELECT MIN(k) FROM t3) + k = 2", nullptr},
        {"SELECT k FROM t1 WHERE (SELECT MAX(d) FROM t2) - k IN (6, 5)", nullptr},
        {"SELECT k FROM t1 WHERE ((SELECT MAX(d) FROM t2)) / 7 = 1", nullptr},
        {"SELECT k FROM t1 WHERE k < (SELECT MAX(d) FROM t2) - 5", nullptr},
        {"SELECT k FROM t1 WHERE (SELECT MAX(d) FROM t2) = 7", nullptr},
    });
}

// IN takes a subquery of one column whatever its FROM is.
TEST_F(QueryAcceptance, InTakesASubqueryOverADerivedTable) {
    ExpectSqliteRows({
        {"SELECT k FROM t1 WHERE a IN (SELECT a FROM (SELECT a, d FROM t2) q)", nullptr},
        {"SELECT k FROM t1 WHERE a NOT IN (SELECT q.a FROM (SELECT k, a, d FROM t2) q WHERE q.d > 5)", nullptr},
        {"SELECT k FROM t1 WHERE k IN (SELECT q.k FROM (SELECT k, a FROM t2 WHERE a = 10) q)", nullptr},
        {"SELECT k FROM t1 WHERE a IN (SELECT a FROM (SELECT a, COUNT(*) AS n FROM t2 GROUP BY a) q WHERE n > 1)",
         nullptr},
    });
}

// A grouping column of either table of a join may stand in an expression
// with an aggregate.
TEST_F(QueryAcceptance, AGroupingColumnOfEitherJoinedTableMixesWithAggregates) {
    ExpectSqliteRows({
        {"SELECT q2.a + COUNT(*) FROM t1 q1 JOIN t2 q2 ON q1.k = q2.k GROUP BY q2.a", nullptr},
        {"SELECT q1.a + COUNT(*) FROM t1 q1 JOIN t2 q2 ON q1.k = q2.k GROUP BY q1.a", nullptr},
        {"SELECT q2.a, q2.a * 2 + SUM(q1.k) FROM t1 q1, t2 q2 WHERE q1.k = q2.k GROUP BY q2.a", nullptr},
        {"SELECT d + MAX(q1.b) FROM t1 q1 JOIN t2 q2 ON q1.a = q2.a GROUP BY d", nullptr},
    });
}

// GROUP BY an expression's alias leaves room for constant items.
TEST_F(QueryAcceptance, GroupingByAnAliasTakesConstantItems) {
    ExpectSqliteRows({
        {"SELECT k + 1 AS e, (SELECT MAX(d) FROM t2) FROM t1 GROUP BY e", nullptr},
        {"SELECT a * 2 AS e, 5, COUNT(*) FROM t1 GROUP BY e", nullptr},
        {"SELECT a * 2 AS e, 'x' FROM t1 GROUP BY e", nullptr},
    });
}

// USING joins any two operands on their equal-named columns (both columns
// kept, as the dialect keeps them).
TEST_F(QueryAcceptance, UsingJoinsAnyTwoOperands) {
    ExpectSqliteRows({
        {"SELECT q.a, t2.d FROM (SELECT k, a FROM t1) q JOIN t2 USING (k)", nullptr},
        {"SELECT q.a, r.e FROM (SELECT k, a FROM t1) q JOIN (SELECT k, e FROM t3) r USING (k)", nullptr},
        {"SELECT t2.d, r.e FROM t2 LEFT JOIN (SELECT k, e FROM t3) r USING (k)", nullptr},
        {"SELECT x.k, x.a, y.b FROM t1 x JOIN t1 y USING (a)", nullptr},
        {"SELECT x.k, y.k FROM t1 x JOIN t1 y USING (k, a)", nullptr},
        {"SELECT q.n, t2.d FROM (SELECT a, COUNT(*) AS n FROM t1 GROUP BY a) q JOIN t2 USING (a)", nullptr},
    });
}

// What the grouping refuses, and that it groups NULL keys together in any
// order the rows come in, through an index or in memory.
TEST_F(QueryAcceptance, GroupingRefusesItemsOutsideItsGroupsAndGroupsNullKeysTogether) {
    const struct {
        const char* Text;
        int32_t Code;
    } refused[] = {
        {"SELECT COUNT(*) FROM t1 GROUP BY nosuch", 20245},
        {"SELECT COUNT(*) AS n FROM t1 GROUP BY n", 20245},
        {"SELECT a, b FROM t1 GROUP BY a", 10342},
        {"SELECT a + b FROM t1 GROUP BY a", 20269},
        {"SELECT a, SUM(k) + b FROM t1 GROUP BY a", 20269},
        {"SELECT k + 1 AS e, k * 2 FROM t1 GROUP BY e", 10342},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(voz_test::NativeErrorOf([&] { Select(c.Text, false); }), c.Code);
    }
    Both({"INSERT INTO t1 VALUES (5, NULL, 7), (6, 10, NULL), (7, NULL, NULL)"});
    ExpectSqliteRows({
        {"SELECT a, COUNT(*), SUM(k) FROM t1 GROUP BY a", nullptr},
        {"SELECT b, a, COUNT(*) FROM t1 GROUP BY b, a", nullptr},
        {"SELECT a, MIN(b), MAX(b) FROM t1 WHERE k > 1 GROUP BY a HAVING COUNT(*) > 1", nullptr},
    });
}

// A number past the double's range is an engine error wherever it is met:
// in the text (at its place), or made by arithmetic.
TEST_F(QueryAcceptance, ANumberPastTheDoubleRangeIsAnEngineError) {
    const struct {
        const char* Text;
        int32_t Code;
    } cases[] = {
        {"SELECT 1e309 FROM t1", 30420},
        {"SELECT k FROM t1 WHERE k < 2e400", 30420},
        {"SELECT 1e308 * 10 FROM t1", 30421},
        {"SELECT -1e308 - 1e308 FROM t1", 30421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(voz_test::NativeErrorOf([&] { Select(c.Text, false); }), c.Code);
    }
}

}  // namespace voz_query_test
