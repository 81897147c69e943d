// Answers through derived tables, set operations and select-list aliases,
// against SQLite: which columns a derived table shows (only those its
// subquery selects, under the names it selects them by), where a condition
// over it holds (on the rows the subquery gives: after its TOP, over both
// operands of its set operation), correlation through its computed
// columns, ORDER BY, WHERE, ON and select items that meet an alias, a
// column selected twice, grouped operands of the set operations, and the
// query a correlated name binds in (any number of levels out; an enclosing
// table's name over a table's own name under an alias, in SELECT, UPDATE
// and DELETE alike). Each statement runs twice on one
// prepared query (the second run plans from the kept parse, over the kept
// tables), over a plain and an encrypted database file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZSession.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/SqliteOracle.h"
#include "tests/engine/storage/TempDir.h"

namespace voz_query_test {

namespace {

using namespace voz;
using TRows = std::vector<std::string>;

// One statement: our text, SQLite's spelling where it differs, whether
// ORDER BY fixes the rows' order.
struct TDerivedCase {
    std::string Ours;
    std::string Theirs = "";  // empty: the same text
    bool Ordered = false;
};

class DerivedTableAnswers : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const std::string path = Dir.Path("derived.voz");
        {
            TVOZDatabase maker;
            maker.SetDatabaseName("Maker");
            maker.SetDatabaseFileName(path);
            if (Encrypted()) maker.SetPassword("derived tables");
            maker.CreateDatabase();
        }
        Db = std::make_unique<TVOZDatabase>();
        Db->SetDatabaseName("D");
        Db->SetDatabaseFileName(path);
        Db->SetSilentMode(true);
        if (Encrypted()) Db->SetPassword("derived tables");
        Db->Open();
        // t1.b: 2, NULL, 1 (the two lowest are NULL and 1).
        Both({"CREATE TABLE t1 (k INTEGER, a INTEGER, b INTEGER)",
              "INSERT INTO t1 VALUES (1, 1, 2), (2, 1, NULL), (3, 2, 1)",
              "CREATE TABLE t2 (k INTEGER, a INTEGER, c INTEGER)",
              "INSERT INTO t2 VALUES (1, 10, 5), (2, 20, NULL), (4, 1, 7)",
              "CREATE TABLE t3 (k INTEGER, b INTEGER, c INTEGER)",
              "INSERT INTO t3 VALUES (1, 2, 3), (2, 3, 2), (3, NULL, 1)",
              "CREATE TABLE sink (v INTEGER)"});
    }
    void TearDown() override {
        Db.reset();
        VOZDefaultSession()->DropConnections();
    }

    bool Encrypted() const { return GetParam(); }

    void Both(std::initializer_list<const char*> Statements) {
        for (const char* s : Statements) {
            TVOZQuery q;
            q.SetDatabaseName("D");
            q.SQL().SetText(rtl::UTF8ToUTF16(s));
            q.ExecSQL();
            Oracle.Exec(s);
        }
    }

    // The rows of both runs of Text on one prepared query.
    std::vector<TRows> OursTwice(const std::string& Text, bool Ordered) {
        TVOZQuery q;
        q.SetDatabaseName("D");
        q.SQL().SetText(rtl::UTF8ToUTF16(Text));
        q.Prepare();
        std::vector<TRows> runs;
        for (int run = 0; run < 2; ++run) {
            q.Open();
            TRows rows = DataSetRows(q);
            q.Close();
            runs.push_back(Ordered ? rows : Sorted(rows));
        }
        return runs;
    }

    void ExpectAnswers(const std::vector<TDerivedCase>& Cases) {
        for (const TDerivedCase& c : Cases) {
            SCOPED_TRACE(c.Ours);
            const std::string theirsText = c.Theirs.empty() ? c.Ours : c.Theirs;
            const TRows theirs = c.Ordered ? Oracle.Rows(theirsText) : Sorted(Oracle.Rows(theirsText));
            try {
                const std::vector<TRows> runs = OursTwice(c.Ours, c.Ordered);
                EXPECT_EQ(runs[0], theirs);
                EXPECT_EQ(runs[1], theirs) << "second run";
            } catch (const std::exception& e) {
                ADD_FAILURE() << "refused: " << e.what();
            }
        }
    }

    // Statements both engines refuse.
    void ExpectRefused(const std::vector<const char*>& Texts) {
        for (const char* text : Texts) {
            SCOPED_TRACE(text);
            EXPECT_THROW(Oracle.Rows(text), std::exception);
            for (int run = 0; run < 2; ++run) {
                TVOZQuery q;
                q.SetDatabaseName("D");
                q.SQL().SetText(rtl::UTF8ToUTF16(text));
                EXPECT_THROW(q.Open(), std::exception);
            }
        }
    }

    voztest::TempFolder Dir;
    std::unique_ptr<TVOZDatabase> Db;
    Sqlite Oracle;
};

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, DerivedTableAnswers, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("Encrypted") : std::string("Plain");
                         });

const char* const DerivedSetOperations[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};

}  // namespace

// A grouped query as either operand of a set operation, alone, inside IN
// and EXISTS and as the rows of INSERT ... SELECT.
TEST_P(DerivedTableAnswers, GroupedOperandsOfSetOperations) {
    const char* const grouped[] = {
        "SELECT a FROM t1 GROUP BY a",
        "SELECT a FROM t1 GROUP BY a HAVING COUNT(*) > 1",
        "SELECT COUNT(*) FROM t1",
        "SELECT MAX(k) FROM t2 GROUP BY a",
    };
    const char* const other = "SELECT k FROM t2";
    for (const char* op : DerivedSetOperations) {
        for (const char* g : grouped) {
            for (const bool groupedFirst : {true, false}) {
                const std::string left = groupedFirst ? g : other, right = groupedFirst ? other : g;
                const std::string query = left + " " + op + " " + right;
                ExpectAnswers({{query},
                               {"SELECT k FROM t1 WHERE a IN (" + query + ")"},
                               {"SELECT k FROM t1 WHERE EXISTS (" + query + ")"},
                               {"SELECT k FROM t1 WHERE NOT EXISTS (" + query + ")"}});

                SCOPED_TRACE(query);
                const std::string insert = "INSERT INTO sink " + query;
                Both({"DELETE FROM sink", insert.c_str()});
                EXPECT_EQ(Sorted(OursTwice("SELECT v FROM sink", false)[0]), Sorted(Oracle.Rows("SELECT v FROM sink")));
            }
        }
    }
}

// A NATURAL join meets a derived table's columns by the names its
// subquery shows: not by the columns it leaves out, nor by a renamed
// column's source name.
TEST_P(DerivedTableAnswers, NaturalJoinsSeeOnlyTheColumnsADerivedTableShows) {
    ExpectAnswers({
        {"SELECT q1.k, q2.d FROM t2 q1 NATURAL JOIN (SELECT q3.k AS d FROM t2 q3) q2"},
        {"SELECT q2.d, q1.k FROM (SELECT q3.k AS d FROM t2 q3) q2 NATURAL JOIN t2 q1"},
        {"SELECT q1.k, q2.x FROM t1 q1 NATURAL JOIN (SELECT k AS x, a FROM t2) q2"},
        {"SELECT q1.k, q2.k FROM t1 q1 NATURAL JOIN (SELECT k, a * 1 AS a FROM t1 WHERE k < 3) q2"},
        {"SELECT p.x, q.y FROM (SELECT k AS x, a FROM t1) p NATURAL JOIN (SELECT k AS y, a FROM t2) q"},
        {"SELECT p.x, q.y FROM (SELECT k AS x FROM t1) p NATURAL JOIN (SELECT k AS y FROM t2) q"},
        // No shared name and an empty input: no row.
        {"SELECT q1.k FROM t2 q1 NATURAL JOIN (SELECT q3.k AS d FROM t2 q3 WHERE q3.k > 9) q2"},
        {"SELECT q2.d, q1.k FROM (SELECT q3.k AS d FROM t2 q3 WHERE q3.k > 9) q2 NATURAL JOIN t2 q1"},
        {"SELECT t1.k FROM t1 NATURAL JOIN sink"},
        {"SELECT t1.k, q.z FROM t1 NATURAL LEFT JOIN (SELECT c AS z FROM t2 WHERE c > 99) q"},
        {"SELECT t1.k, q.z FROM (SELECT c AS z FROM t2 WHERE c > 99) q NATURAL RIGHT JOIN t1"},
    });
}

// Columns a derived table does not select are not its columns: naming one
// through its alias is refused, and a bare name that only such a column
// shares with another input names the other input's column.
TEST_P(DerivedTableAnswers, ColumnsADerivedTableLeavesOutAreNotSeen) {
    ExpectRefused({
        "SELECT q.a FROM (SELECT k FROM t1) q",
        "SELECT q.k FROM (SELECT k AS d FROM t1) q",
        "SELECT d FROM (SELECT k AS d FROM t1) q WHERE q.b = 2",
        "SELECT q.x FROM (SELECT p.x AS y FROM (SELECT k AS x FROM t1) p) q",
    });
    ExpectAnswers({
        {"SELECT a FROM (SELECT k FROM t1) q, t2"},
        {"SELECT k, q.x FROM (SELECT a AS x FROM t1) q, t2"},
        {"SELECT q.k FROM (SELECT k FROM t1) q, t2 WHERE a = 20"},
        {"SELECT q.k, c FROM (SELECT k FROM t1) q JOIN t2 ON q.k = t2.k WHERE a > 1"},
        {"SELECT * FROM (SELECT k AS x FROM t1) q, (SELECT a FROM t2) r"},
        {"SELECT q.* FROM (SELECT b, k FROM t1) q"},
    });
}

// A qualified name finds the derived table it names, never one nested in
// it that has a column of the same name.
TEST_P(DerivedTableAnswers, AQualifiedNameFindsItsOwnDerivedTable) {
    ExpectAnswers({
        {"SELECT q.x FROM (SELECT k AS x FROM (SELECT a AS x, k FROM t1) p) q"},
        {"SELECT q.x, q.y FROM (SELECT p.k AS x, p.x AS y FROM (SELECT b AS x, k FROM t1) p) q"},
        {"SELECT q.x FROM (SELECT k AS x FROM (SELECT a AS x, k FROM t1) p) q WHERE q.x > 1"},
        {"SELECT x FROM (SELECT k AS x FROM (SELECT a AS x, k FROM t1) p WHERE p.x = 1) q"},
    });
}

// A condition over a derived table holds for the rows its subquery gives:
// after its TOP, over the result of its set operation (a condition naming
// no column included), with its names meaning the derived table's columns.
TEST_P(DerivedTableAnswers, ConditionsHoldForTheRowsADerivedTableGives) {
    std::vector<TDerivedCase> cases = {
        {"SELECT d FROM (SELECT TOP 2 b AS d FROM t1 ORDER BY 1) q WHERE d > 1",
         "SELECT d FROM (SELECT b AS d FROM t1 ORDER BY 1 LIMIT 2) q WHERE d > 1"},
        {"SELECT d FROM (SELECT TOP 2 k AS d FROM t1 ORDER BY k DESC) q WHERE d < 3",
         "SELECT d FROM (SELECT k AS d FROM t1 ORDER BY k DESC LIMIT 2) q WHERE d < 3"},
        {"SELECT d, e FROM (SELECT TOP 2 k AS d, a AS e FROM t2 ORDER BY a) q WHERE e > 5",
         "SELECT d, e FROM (SELECT k AS d, a AS e FROM t2 ORDER BY a LIMIT 2) q WHERE e > 5"},
        {"SELECT TOP 1 d FROM (SELECT TOP 2 k AS d FROM t1 ORDER BY k) q WHERE d > 1",
         "SELECT d FROM (SELECT k AS d FROM t1 ORDER BY k LIMIT 2) q WHERE d > 1 LIMIT 1"},
        {"SELECT x, c FROM (SELECT k AS x FROM t1 INTERSECT SELECT a FROM t1) q, t2 WHERE x = k"},
        {"SELECT x, k FROM (SELECT a AS x FROM t1 UNION SELECT k FROM t1) q, t2 WHERE x = k"},
    };
    for (const char* op : DerivedSetOperations) {
        for (const char* condition : {"x > 1", "2 < 1", "1 < 2", "x = a", "q.x = 1 OR 1 = 2",
                                      "EXISTS (SELECT k FROM t2 WHERE c = 7)",
                                      "EXISTS (SELECT k FROM t2 WHERE c = 8)"}) {
            cases.push_back({std::string("SELECT x FROM (SELECT a AS x FROM t1 ") + op +
                             " SELECT c FROM t2) q, (SELECT 1 AS a FROM t1 WHERE k = 1) r WHERE " + condition});
        }
    }
    ExpectAnswers(cases);
}

// A condition that names no column of a derived table (a constant, an
// uncorrelated subquery, another table's column) holds for the rows the
// derived table gives, never for the rows its aggregate, grouping, TOP,
// DISTINCT or set operation reads: an aggregate over no row still gives
// its one row, which such a condition then keeps or drops.
TEST_P(DerivedTableAnswers, ConditionsNamingNoColumnOfADerivedTable) {
    struct TDerived {
        const char* Ours;
        const char* Theirs;
    };
    const TDerived derived[] = {
        {"SELECT COUNT(*) AS d FROM t1", nullptr},
        {"SELECT MAX(a) AS d FROM t1 WHERE k > 5", nullptr},
        {"SELECT SUM(b) AS d FROM t1 HAVING COUNT(*) > 1", nullptr},
        {"SELECT COUNT(*) AS d FROM t1 GROUP BY a", nullptr},
        {"SELECT TOP 2 k AS d FROM t1 ORDER BY k DESC", "SELECT k AS d FROM t1 ORDER BY k DESC LIMIT 2"},
        {"SELECT DISTINCT a AS d FROM t1", nullptr},
        {"SELECT a AS d FROM t1 EXCEPT SELECT k FROM t2", nullptr},
    };
    const char* const conditions[] = {
        "1 = 0",
        "1 = 1",
        "NOT EXISTS (SELECT k FROM t2 WHERE c = 7)",
        "(SELECT COUNT(*) FROM t2) < 3",
        "r.k = 4",
        "r.k = 4 OR 1 = 0",
    };
    std::vector<TDerivedCase> cases;
    for (const TDerived& d : derived) {
        for (const char* condition : conditions) {
            const std::string tail = std::string(") q, t2 r WHERE ") + condition;
            cases.push_back({std::string("SELECT q.d, r.k FROM (") + d.Ours + tail,
                             d.Theirs ? std::string("SELECT q.d, r.k FROM (") + d.Theirs + tail : ""});
        }
        const std::string alone = std::string(") q WHERE 1 = 0");
        cases.push_back({std::string("SELECT d FROM (") + d.Ours + alone,
                         d.Theirs ? std::string("SELECT d FROM (") + d.Theirs + alone : ""});
    }
    ExpectAnswers(cases);
}

// A derived table over a join, a grouping or a set operation, as either
// operand of an outer join: every row of the preserved side once, however
// many rows share a key or have none.
TEST_P(DerivedTableAnswers, DerivedTablesAsOuterJoinOperands) {
    const char* const derived[] = {
        "SELECT p1.k AS x, p2.a AS y FROM t1 p1, t1 p2",
        "SELECT p1.k AS x, p2.c AS y FROM t1 p1 JOIN t2 p2 ON p1.k = p2.k",
        "SELECT p1.k AS x, p2.a AS y FROM t1 p1 LEFT JOIN t2 p2 ON p1.a = p2.k",
        "SELECT a AS y, COUNT(*) AS x FROM t1 GROUP BY a",
        "SELECT a AS y, k AS x FROM t1 UNION ALL SELECT a, k FROM t2",
    };
    std::vector<TDerivedCase> cases;
    for (const char* d : derived) {
        for (const char* join : {"LEFT JOIN", "RIGHT JOIN", "FULL OUTER JOIN"}) {
            const std::string q = std::string("(") + d + ") q";
            cases.push_back({"SELECT q.x, q.y, t.k FROM " + q + " " + join + " t1 t ON q.y = t.b"});
            cases.push_back({"SELECT q.x, q.y, t.k FROM t1 t " + std::string(join) + " " + q + " ON t.b = q.y"});
            cases.push_back({"SELECT q.x, q.y, t.k FROM " + q + " " + join + " t2 t ON q.y = t.a AND q.x > 1"});
        }
    }
    ExpectAnswers(cases);
}

// A NATURAL join whose operands share no column pairs every row with every
// row: an empty operand (on either side, either one read first) leaves no
// row of an inner join, and the other side's rows with NULLs of an outer
// one; a condition naming no column empties an operand too.
TEST_P(DerivedTableAnswers, NaturalJoinsWithoutCommonColumnsOverAnEmptyOperand) {
    const char* const lefts[] = {"t1 p", "(SELECT k, b FROM t1 WHERE k > 5) p"};
    const char* const rights[] = {"(SELECT k AS x FROM t2) q", "(SELECT k AS x FROM t2 WHERE k > 5) q"};
    std::vector<TDerivedCase> cases;
    for (const char* join : {"NATURAL JOIN", "NATURAL LEFT JOIN", "NATURAL RIGHT JOIN", "NATURAL FULL OUTER JOIN"}) {
        for (const char* left : lefts) {
            for (const char* right : rights) {
                cases.push_back({std::string("SELECT p.k, q.x FROM ") + left + " " + join + " " + right});
                cases.push_back({std::string("SELECT p.k, q.x FROM ") + right + " " + join + " " + left});
            }
        }
        cases.push_back({std::string("SELECT p.k, q.x FROM t1 p ") + join + " " + rights[0] + " WHERE 1 = 0"});
        cases.push_back({std::string("SELECT COUNT(*) FROM t1 p ") + join + " " + rights[0] + " WHERE p.b > 5"});
    }
    ExpectAnswers(cases);
}

// A derived table with TOP ... ORDER BY that its query orders on, joins on,
// or both.
TEST_P(DerivedTableAnswers, DerivedTopOrderedAndJoinedOn) {
    struct TTopCase {
        const char* Top;    // the derived table, ours
        const char* Limit;  // SQLite's
    };
    const TTopCase tops[] = {
        {"SELECT TOP 2 k AS d, b FROM t1 ORDER BY k DESC", "SELECT k AS d, b FROM t1 ORDER BY k DESC LIMIT 2"},
        {"SELECT TOP 2, 2 k AS d, b FROM t1 ORDER BY 1", "SELECT k AS d, b FROM t1 ORDER BY 1 LIMIT 2 OFFSET 1"},
        {"SELECT DISTINCT TOP 2 a AS d, a + 1 AS b FROM t2 ORDER BY a",
         "SELECT DISTINCT a AS d, a + 1 AS b FROM t2 ORDER BY a LIMIT 2"},
    };
    const char* const uses[] = {
        "SELECT q.d, q.b FROM (%) q ORDER BY q.d",
        "SELECT q.d FROM (%) q ORDER BY q.b DESC, 1",
        "SELECT q.d, t.c FROM (%) q JOIN t2 t ON q.d = t.k",
        "SELECT q.d, t.c FROM t2 t LEFT JOIN (%) q ON t.k = q.d",
        "SELECT q.d, t.c FROM (%) q JOIN t2 t ON q.d = t.k ORDER BY q.d DESC",
        "SELECT q.d, t.c FROM (%) q, t2 t WHERE q.b = t.k ORDER BY t.c, q.d",
    };
    std::vector<TDerivedCase> cases;
    for (const TTopCase& top : tops) {
        for (const std::string use : uses) {
            const size_t at = use.find('%');
            const bool ordered = use.find("ORDER BY") != std::string::npos;
            cases.push_back({use.substr(0, at) + top.Top + use.substr(at + 1),
                             use.substr(0, at) + top.Limit + use.substr(at + 1), ordered});
        }
    }
    ExpectAnswers(cases);
}

// A subquery correlated through a column a derived table computes.
TEST_P(DerivedTableAnswers, CorrelationThroughADerivedTablesComputedColumns) {
    ExpectAnswers({
        {"SELECT k FROM t2 WHERE EXISTS (SELECT d FROM (SELECT k + 0 AS d FROM t1) q WHERE q.d = t2.k)"},
        {"SELECT k FROM t2 WHERE EXISTS (SELECT d FROM (SELECT MAX(k) AS d FROM t1) q WHERE q.d = t2.k - 1)"},
        {"SELECT k FROM t2 WHERE EXISTS (SELECT d FROM (SELECT k AS d, k AS e FROM t1) q WHERE q.e = t2.k)"},
        {"SELECT k FROM t2 WHERE k IN (SELECT d FROM (SELECT k + 0 AS d FROM t1) q WHERE q.d = t2.k)"},
        {"SELECT k FROM t2 WHERE EXISTS (SELECT s FROM (SELECT a, COUNT(*) AS s FROM t1 GROUP BY a) q "
         "WHERE q.s = t2.k)"},
        {"SELECT k, (SELECT COUNT(*) FROM (SELECT k * 2 AS d FROM t1) q WHERE q.d > t2.k) FROM t2"},
    });
}

// A name the select list shows a column under is that column: in ORDER BY
// (with DISTINCT too), and not the column another item names.
TEST_P(DerivedTableAnswers, AliasesSharingNamesWithColumns) {
    ExpectAnswers({
        {"SELECT a AS b, b FROM t1"},
        {"SELECT k AS a, a FROM t2"},
        {"SELECT b AS a, a AS b FROM t1"},
        {"SELECT x.b, x.bb FROM (SELECT a AS b, b AS bb FROM t1) x"},
        {"SELECT x.a, x.d FROM (SELECT a, a AS d FROM t1) x"},
        {"SELECT DISTINCT b AS a FROM t1 ORDER BY a", "", true},
        {"SELECT DISTINCT a AS k FROM t2 ORDER BY k DESC", "", true},
        {"SELECT b AS a FROM t1 ORDER BY a", "", true},
        {"SELECT a AS k FROM t2 ORDER BY k", "", true},
        {"SELECT DISTINCT a AS k, k AS a FROM t2 ORDER BY a", "", true},
        {"SELECT a AS k FROM t2 UNION SELECT k FROM t1 ORDER BY k", "", true},
        // WHERE reads the FROM clause's rows: a name a column has is that
        // column there; an alias answers only where no column has its name.
        {"SELECT k AS a FROM t1 WHERE a = 1"},
        {"SELECT k AS b FROM t1 WHERE b > 1"},
        {"SELECT k AS a FROM t1 WHERE COALESCE(a, 3) = k"},
        {"SELECT q.k AS c FROM t1 q, t2 WHERE c = 5"},
        {"SELECT k AS z FROM t1 WHERE z > 1"},
        {"SELECT t1.k AS b FROM t1 JOIN t2 ON b = t2.k"},
        {"SELECT t1.k AS b FROM t1 LEFT JOIN t2 ON b = t2.k"},
        // HAVING: an alias outside the aggregates, a column in their
        // arguments.
        {"SELECT a AS k, COUNT(*) FROM t1 GROUP BY a HAVING k > 1"},
        {"SELECT a AS k, COUNT(*) FROM t1 GROUP BY a HAVING MAX(k) > 2"},
        {"SELECT a AS z, COUNT(*) FROM t1 GROUP BY a HAVING MAX(z) > 1"},
    });
}

// A column of an enclosing query binds at any depth, and a table given an
// alias is not found by its own name where an enclosing query names a
// table so: there the name is the enclosing query's table.
TEST_P(DerivedTableAnswers, CorrelatedNamesFindTheirQuery) {
    ExpectAnswers({
        {"SELECT k FROM t1 WHERE EXISTS (SELECT * FROM t2 WHERE t2.k = t1.k AND "
         "EXISTS (SELECT * FROM t3 WHERE t3.k = t1.k AND t3.c >= t2.k))"},
        {"SELECT k FROM t1 WHERE EXISTS (SELECT * FROM t2 WHERE EXISTS (SELECT * FROM t3 WHERE t3.c = t1.k + t2.k))"},
        {"SELECT k, (SELECT COUNT(*) FROM t2 WHERE EXISTS (SELECT * FROM t3 WHERE t3.b = t1.b AND t3.k <= t2.k)) "
         "FROM t1"},
        {"SELECT k FROM t1 WHERE k IN (SELECT k FROM t2 WHERE EXISTS (SELECT * FROM t3 WHERE t3.b > t1.a))"},
        {"SELECT k FROM t1 WHERE EXISTS (SELECT * FROM t1 q WHERE q.k = t1.k + 1)"},
        {"SELECT k FROM t1 WHERE NOT EXISTS (SELECT * FROM t1 q WHERE q.k = t1.k + 1)"},
        {"SELECT k, (SELECT MAX(q.b) FROM t1 q WHERE q.k < t1.k) FROM t1"},
        // Another table of the same FROM clause goes by the name too.
        {"SELECT t1.k, q.k FROM t1 JOIN t1 q ON t1.a = q.k"},
        {"SELECT t1.k AS z FROM t1 JOIN t1 q ON z = q.k"},
        {"SELECT t1.b, q.b FROM t1, t1 q WHERE t1.k = q.a"},
        {"SELECT k FROM t1 WHERE EXISTS (SELECT * FROM t2 WHERE EXISTS (SELECT * FROM t1 q WHERE q.k = t1.k + 1))"},
        // Three levels out; through a derived table; under a join, whose
        // rows the subquery reads through the join.
        {"SELECT k FROM t1 WHERE EXISTS (SELECT * FROM t2 WHERE EXISTS (SELECT * FROM t3 WHERE "
         "EXISTS (SELECT * FROM t1 r WHERE r.a = t1.a AND r.k < t3.k AND t3.c >= t2.k)))"},
        {"SELECT k FROM t1 WHERE EXISTS (SELECT * FROM (SELECT k FROM t2) d WHERE "
         "EXISTS (SELECT * FROM t3 WHERE t3.k = d.k AND t3.c > t1.a))"},
        {"SELECT t1.k, t2.k FROM t1, t2 WHERE t1.k = t2.k AND EXISTS (SELECT * FROM t3 WHERE t3.k = t1.k AND "
         "EXISTS (SELECT * FROM t2 r WHERE r.k = t2.k AND r.a > t3.b))"},
    });
    for (const char* change : {"UPDATE t1 SET b = (SELECT MAX(q.b) FROM t1 q WHERE q.k = t1.k + 1)",
                               "UPDATE t2 SET c = (SELECT MIN(q.a) FROM t2 q WHERE q.k > t2.k)",
                               "DELETE FROM t2 WHERE EXISTS (SELECT * FROM t2 q WHERE q.k = t2.k + 1)",
                               // Each row is tested against the table as it
                               // was, not without the rows deleted so far.
                               "DELETE FROM t1 WHERE EXISTS (SELECT * FROM t1 q WHERE q.k = t1.k - 1)",
                               "DELETE FROM t3 WHERE 0 < (SELECT MAX(k) FROM t3 q WHERE q.c = t3.b)"}) {
        SCOPED_TRACE(change);
        Both({change});
    }
    ExpectAnswers({{"SELECT k, a, b FROM t1"}, {"SELECT k, a, c FROM t2"}, {"SELECT k, b, c FROM t3"}});
}

// One column a derived table selects twice, under two names or one: each
// position is a column of its own, found by the name it is shown under,
// plain, grouped, ordered and in a condition.
TEST_P(DerivedTableAnswers, AColumnSelectedTwiceIsTwoColumns) {
    ExpectAnswers({
        {"SELECT d FROM (SELECT a AS d, a FROM t1) q"},
        {"SELECT a FROM (SELECT a AS d, a FROM t1) q"},
        {"SELECT d, a FROM (SELECT a AS d, a FROM t1) q"},
        {"SELECT q.a, q.d FROM (SELECT a, a AS d FROM t1) q WHERE q.d > 1"},
        {"SELECT y FROM (SELECT k AS x, k AS y FROM t1) q WHERE x > 1"},
        {"SELECT q.k FROM (SELECT t1.k AS d, t2.k FROM t1, t2 WHERE t1.k = t2.k) q"},
        {"SELECT q.d, q.d, COUNT(*) FROM (SELECT a AS d FROM t1) q GROUP BY q.d"},
        {"SELECT q.d, q.a, COUNT(*) FROM (SELECT a AS d, a FROM t1) q GROUP BY q.d, q.a"},
        {"SELECT b, b, b + 1 AS e, COUNT(*) FROM t1 GROUP BY b, b, e"},
        {"SELECT q.d, q.d, q.d + 1 AS e, (SELECT COUNT(*) FROM t2), MAX(k) FROM (SELECT a AS d, k FROM t1) q "
         "GROUP BY q.d, e"},
        {"SELECT t1.a, t1.a, t1.a + 1 AS e, SUM(t2.c) FROM t1 JOIN t2 ON t1.k = t2.k GROUP BY t1.a, e"},
        {"SELECT q.d AS c0, q.c AS c1, q.d AS c2 FROM (SELECT c AS d, c FROM t2) q ORDER BY c0", "", true},
        {"SELECT q.c, q.d FROM (SELECT c AS d, c FROM t2) q ORDER BY q.d DESC", "", true},
        {"SELECT DISTINCT a, d FROM (SELECT a AS d, a FROM t1) q"},
        {"SELECT a, d FROM (SELECT a AS d, a FROM t1 GROUP BY a) q"},
        {"SELECT a FROM (SELECT a AS d, a FROM t1 UNION SELECT k, c FROM t2) q"},
        {"SELECT a FROM (SELECT TOP 2 a AS d, a FROM t1 ORDER BY k) q",
         "SELECT a FROM (SELECT a AS d, a FROM t1 ORDER BY k LIMIT 2) q"},
        {"SELECT q.a, r.k FROM (SELECT a AS d, a FROM t1) q JOIN t2 r ON q.a = r.k"},
    });
}

// A derived table over a join or a grouping shows only what it selects:
// a column of an input it leaves out, with the name of one it shows, is
// never read in its place, also when the derived table is an operand of
// an outer join.
TEST_P(DerivedTableAnswers, ColumnsADerivedJoinOrGroupingLeavesOut) {
    ExpectAnswers({
        {"SELECT q4.k FROM (SELECT q2.c AS k FROM t3 q1 RIGHT JOIN t3 q2 ON q1.b = q2.b) q4, t1 q5"},
        {"SELECT q4.k FROM (SELECT q2.c AS k FROM t3 q1 JOIN t3 q2 ON q1.b = q2.b) q4 LEFT JOIN t1 q5 "
         "ON q4.k = q5.b"},
        {"SELECT q5.c FROM t3 q1 RIGHT JOIN (SELECT q4.c, MIN(q2.c) AS d0 FROM t3 q2 JOIN t3 q4 ON q2.k = q4.b "
         "GROUP BY q4.c) q5 ON q1.k = q5.d0"},
        {"SELECT q4.k FROM (SELECT q2.c AS k, q3.a AS d1 FROM t3 q1 RIGHT JOIN t3 q2 ON q1.b = q2.b, t2 q3) q4 "
         "LEFT JOIN t1 q5 ON q4.d1 = q5.b"},
        {"SELECT d1, AVG(q2.k) FROM (SELECT b AS d0, COUNT(*) AS k, SUM(b) AS d1 FROM t1 q1 GROUP BY b) q2 "
         "GROUP BY d1"},
        {"SELECT q2.k FROM (SELECT b AS d0, COUNT(*) AS k FROM t1 q1 GROUP BY b) q2"},
        {"SELECT q3.k, q3.d0 FROM (SELECT q2.k, MIN(q1.k) AS d0 FROM t3 q1, t2 q2 GROUP BY q2.k) q3"},
        {"SELECT q.k FROM (SELECT q2.k FROM t3 q1 JOIN t2 q2 ON q1.k = q2.a) q"},
        {"SELECT k FROM (SELECT q2.k FROM t3 q1 JOIN t2 q2 ON q1.k = q2.a) q"},
    });
}

// DISTINCT over a range on an indexed column keeps every distinct row, a
// NULL in another selected column included: alone, in a derived table,
// counted, ordered and joined.
TEST_P(DerivedTableAnswers, DistinctOverAnIndexedRange) {
    Both({"CREATE INDEX i_a ON t1 (a)", "INSERT INTO t1 VALUES (4, 2, NULL), (5, NULL, 3), (6, 2, 1)"});
    std::vector<TDerivedCase> cases;
    for (const char* range : {"a >= 1", "a > 0", "a BETWEEN 1 AND 2", "a <= 2", "a >= 1 AND a < 3"}) {
        const std::string distinct = std::string("SELECT DISTINCT a, b FROM t1 WHERE ") + range;
        cases.push_back({distinct});
        cases.push_back({distinct + " ORDER BY a, b", "", true});
        cases.push_back({distinct + " ORDER BY b DESC, a", "", true});
        cases.push_back({"SELECT a, b FROM (" + distinct + ") q"});
        cases.push_back({"SELECT COUNT(*) FROM (" + distinct + ") q"});
        cases.push_back({"SELECT q.a, q.b, t2.k FROM (" + distinct + ") q JOIN t2 ON q.a = t2.a"});
        cases.push_back({std::string("SELECT DISTINCT a, b FROM t1 JOIN (SELECT k AS j FROM t2) r ON k >= j WHERE ") + range});
        cases.push_back({std::string("SELECT DISTINCT b FROM t1 WHERE ") + range});
    }
    ExpectAnswers(cases);
}


// A derived table that is a UNION ALL with an operand holding a RIGHT or
// FULL join: every operand keeps its own WHERE, and a condition of the
// enclosing query holds for every operand's rows. The answers are worked
// out by hand, since SQLite 3.40 gives the rows of the operands before
// such an operand without their conditions here.
TEST_P(DerivedTableAnswers, UnionAllOperandsWithOuterJoinsKeepTheirConditions) {
    // t2 RIGHT JOIN t1 ON p.k = r.k gives p.k 1, 2, NULL (t1's k = 3 has no
    // match); the FULL join gives 4 (t2's unmatched row) besides.
    const std::string rightJoin = "SELECT p.k FROM t2 p RIGHT JOIN t1 r ON p.k = r.k";
    const std::string fullJoin = "SELECT p.k FROM t2 p FULL OUTER JOIN t1 r ON p.k = r.k";
    struct THandCase {
        std::string Sql;
        TRows Rows;  // sorted
    };
    const THandCase cases[] = {
        // t3.b > 2 keeps 3 alone.
        {"SELECT x FROM (SELECT b AS x FROM t3 WHERE b > 2 UNION ALL " + rightJoin + ") q", {"1", "2", "3", "NULL"}},
        {"SELECT x FROM (SELECT b AS x FROM t3 WHERE b > 2 UNION ALL " + fullJoin + ") q",
         {"1", "2", "3", "4", "NULL"}},
        // Of 2, 3, NULL and the join's 1, 2, NULL, 4 only 4 passes.
        {"SELECT x FROM (SELECT b AS x FROM t3 UNION ALL " + fullJoin + ") q WHERE x > 3", {"4"}},
        {"SELECT x FROM (SELECT b AS x FROM t3 UNION ALL " + rightJoin + ") q WHERE x > 3", {}},
        // No row passes x > 5: the EXISTS is false for every row of t1.
        {"SELECT k FROM t1 WHERE EXISTS (SELECT x FROM (SELECT b AS x FROM t3 UNION ALL " + rightJoin +
             ") q WHERE x > 5)",
         {}},
        // The join's ON is false on every row (t1.a is at most 2): its rows
        // are all NULL and its WHERE drops them, so q holds 3 alone, which
        // no t2.a equals.
        {"SELECT x FROM (SELECT b AS x FROM t3 WHERE b > 2 UNION ALL SELECT p.k FROM t2 p RIGHT JOIN t1 r ON "
         "p.k = r.k AND r.a > 5 WHERE p.k IS NOT NULL) q WHERE (SELECT COUNT(*) FROM t2 WHERE t2.a = q.x) = 0",
         {"3"}},
        // An EXISTS over an empty EXCEPT (t3 has no k above 5) keeps no row,
        // NATURAL FULL joins in the operands or not.
        {"SELECT x FROM (SELECT r.c AS x FROM t2 p NATURAL FULL OUTER JOIN t3 r UNION ALL SELECT p.k FROM t2 p "
         "NATURAL FULL OUTER JOIN t1 r) q WHERE EXISTS (SELECT k FROM t3 WHERE k > 5 EXCEPT SELECT k FROM t1)",
         {}},
    };
    for (const THandCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        try {
            const std::vector<TRows> runs = OursTwice(c.Sql, false);
            EXPECT_EQ(runs[0], c.Rows);
            EXPECT_EQ(runs[1], c.Rows) << "second run";
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// TOP over a join that follows a LEFT join, ordered by the last table's
// indexed column: the rows come from the whole ordered answer. Worked out
// by hand, as SQLite 3.40 answers rows from past the first ones here: the
// nine rows (t1's three, each with its one t2 row or none, times t3's
// three) order r.c as 3, 3, 3, 2, 2, 2, 1, 1, 1.
TEST_P(DerivedTableAnswers, TopOverAJoinAfterALeftJoinTakesTheFirstRows) {
    Both({"CREATE INDEX i_t3_c ON t3 (c)"});
    struct THandCase {
        std::string Sql;
        TRows Rows;  // in order
    };
    const std::string from = " r.c FROM t1 p LEFT JOIN t2 q ON p.k = q.k CROSS JOIN t3 r ORDER BY 1 ";
    const THandCase cases[] = {
        {"SELECT TOP 3" + from + "DESC", {"3", "3", "3"}},
        {"SELECT TOP 3, 3" + from + "DESC", {"3", "2", "2"}},
        {"SELECT TOP 2" + from, {"1", "1"}},
        {"SELECT TOP 4 r.c FROM t1 p LEFT JOIN t2 q ON p.k = q.k JOIN t3 r ON 1 = 1 ORDER BY 1 DESC",
         {"3", "3", "3", "2"}},
    };
    for (const THandCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        try {
            const std::vector<TRows> runs = OursTwice(c.Sql, true);
            EXPECT_EQ(runs[0], c.Rows);
            EXPECT_EQ(runs[1], c.Rows) << "second run";
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

}  // namespace voz_query_test
