// INSERT, UPDATE and DELETE against SQLite as the oracle: the same
// statements over the same generated tables give SQLite's changes() as
// their counts and leave the same rows (compared as sorted multisets).
// Values are integers, doubles that are exact binary fractions, non-NULL
// lowercase ASCII texts and NULLs, so that no documented difference of the
// two dialects (text collation, rounding ties) enters the comparison.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "platform/rtl/UTF.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace {

using namespace voz_script_test;

// An in-memory SQLite connection that serves as the reference. Run records a non-fatal test
// failure, naming the statement and SQLite's message, when SQLite rejects it. It still returns
// changes().
class Sqlite {
public:
    // Each instance opens its own empty database, so every loop iteration below starts from
    // nothing.
    Sqlite() { sqlite3_open(":memory:", &FDb); }
    ~Sqlite() { sqlite3_close(FDb); }
    int64_t Run(const std::string& Sql) {
        char* error = nullptr;
        if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << Sql << ": " << (error ? error : "");
            sqlite3_free(error);
        }
        // changes() counts only the most recently completed INSERT, UPDATE or DELETE. The callers
        // compare it only for single statements; counts from DDL or BEGIN scripts are discarded.
        return sqlite3_changes(FDb);
    }
    // Whether the statement is refused.
    bool Refuses(const std::string& Sql) {
        char* error = nullptr;
        // Here a failure is the expected outcome, so it is not reported. Freeing a null message is
        // a no-op in SQLite.
        const bool refused = sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK;
        sqlite3_free(error);
        return refused;
    }
    // Each row as "k|a|b|c" with NULL for NULL, doubles printed as ours.
    std::vector<std::string> Rows(const std::string& Table) {
        sqlite3_stmt* stmt = nullptr;
        // Only k, a, b and c, in that order, to match OurRows. There is no ORDER BY because the
        // list is sorted afterwards.
        sqlite3_prepare_v2(FDb, ("SELECT k, a, b, c FROM " + Table).c_str(), -1, &stmt, nullptr);
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < 4; ++i) {
                if (i) row += "|";
                if (sqlite3_column_type(stmt, i) == SQLITE_NULL) row += "NULL";
                else if (i == 2) row += Double(sqlite3_column_double(stmt, i));
                else row += reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        // Sorting turns the row list into a multiset that compares equal regardless of scan order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // %.17g round-trips any double, and the exact quarters used here print short: -25 gives "-25"
    // and 2.25 gives "2.25". GeneratedInserts writes its literals with it too.
    static std::string Double(double V) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", V);
        return buf;
    }

private:
    sqlite3* FDb = nullptr;
};

// Fields are read by name, so the component's column order does not matter. b goes through AsFloat
// and Sqlite::Double to match Sqlite::Rows.
std::vector<std::string> OurRows(ScriptDatabase& S, const std::string& Table) {
    auto t = S.Table(Table);
    t->Open();
    std::vector<std::string> rows;
    for (t->First(); !t->Eof(); t->Next()) {
        std::string row;
        for (const char* name : {"k", "a", "b", "c"}) {
            db::TField& f = t->FieldByName(name);
            if (row.size()) row += "|";
            if (f.IsNull()) row += "NULL";
            else if (std::string(name) == "b") row += Sqlite::Double(f.AsFloat());
            else row += f.AsString();
        }
        rows.push_back(row);
    }
    // Sorted like Sqlite::Rows so the two vectors can be compared or diffed directly.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows that only one side has, each on a line of its own; empty when
// the two sorted lists are equal.
std::string RowDifference(const std::vector<std::string>& Ours, const std::vector<std::string>& Lite) {
    std::vector<std::string> onlyOurs, onlyLite;
    // set_difference needs both inputs sorted and respects multiplicity. A row held twice on one
    // side and once on the other is listed once for that side.
    std::set_difference(Ours.begin(), Ours.end(), Lite.begin(), Lite.end(), std::back_inserter(onlyOurs));
    std::set_difference(Lite.begin(), Lite.end(), Ours.begin(), Ours.end(), std::back_inserter(onlyLite));
    std::string text;
    for (const std::string& row : onlyOurs) text += "ours only: " + row + "\n";
    for (const std::string& row : onlyLite) text += "SQLite only: " + row + "\n";
    return text;
}

// Rows of generated values: k unique, a small integers (a fifth NULL), b
// quarters (a fifth NULL), c three-letter words (a fifth NULL).
std::vector<std::string> GeneratedInserts(uint32_t Seed, int32_t Rows, const std::string& Table = "t") {
    // A fixed seed makes the rows reproducible. The same statement texts go to both engines.
    std::mt19937 random(Seed);
    // Returns 0..n-1 by modulo, so pick(5) == 0 makes a value NULL with probability one in five.
    const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    std::vector<std::string> statements;
    std::string values;
    for (int32_t k = 1; k <= Rows; ++k) {
        // The second draw happens only for non-NULL values, so a value of a lies in -10..29.
        std::string a = pick(5) == 0 ? "NULL" : std::to_string(pick(40) - 10);
        // (pick(400) - 100) / 4.0 lies in -25..74.75 in steps of 0.25, all exact binary fractions.
        // For example, a draw of 101 gives 0.25.
        std::string b = pick(5) == 0 ? "NULL" : Sqlite::Double((pick(400) - 100) / 4.0);
        std::string c = "NULL";
        if (pick(5) != 0) {
            c = "'";
            // Letters a to d only, so 64 possible words, and conditions such as c = 'abc' or c =
            // 'dda' match some rows.
            for (int i = 0; i < 3; ++i) c += static_cast<char>('a' + pick(4));
            c += "'";
        }
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(k) + ", " + a + ", " + b + ", " + c + ")";
        // Flushes every 50 rows and at the end. 300 rows give six INSERTs; 60 rows give two, of 50
        // and 10.
        if (k % 50 == 0 || k == Rows) {
            statements.push_back("INSERT INTO " + Table + " VALUES " + values);
            values.clear();
        }
    }
    return statements;
}

TEST(DMLAgainstSqlite, CountsAndRowsEqualSqlitesOverAGeneratedTable) {
    // The same workload runs without and with secondary indexes on a and c, using different seeds,
    // so both ways of finding rows are compared.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexes on a and c" : "no index");
        ScriptDatabase s;
        Sqlite lite;
        std::vector<std::string> statements;
        s.Run(u"CREATE TABLE t (k INTEGER, a INTEGER, b FLOAT, c VARCHAR(10), PRIMARY KEY (k))");
        // INTEGER PRIMARY KEY makes k the rowid in SQLite. Both sides refuse duplicate k.
        lite.Run("CREATE TABLE t (k INTEGER PRIMARY KEY, a INTEGER, b REAL, c VARCHAR(10))");
        if (indexed) {
            s.Run(u"CREATE INDEX ia ON t (a); CREATE INDEX ic ON t (c)");
            lite.Run("CREATE INDEX ia ON t (a); CREATE INDEX ic ON t (c)");
        }
        statements = GeneratedInserts(indexed ? 7 : 11, 300);
        // Each statement depends on the rows the previous ones left. k 301 does not exist, so the
        // IN list deletes at most four rows.
        for (const char* text : {
                 "UPDATE t SET a = a + 1 WHERE a > 10",
                 "UPDATE t SET b = b * 2 WHERE c = 'abc' OR c = 'dda'",
                 "UPDATE t SET c = 'zz', a = NULL WHERE k BETWEEN 20 AND 40",
                 "DELETE FROM t WHERE a IS NULL AND b < 0",
                 "UPDATE t SET a = k WHERE c IS NULL OR a < 0",
                 "DELETE FROM t WHERE b < 3.5 AND a >= 5",
                 "DELETE FROM t WHERE k IN (1, 2, 3, 100, 301)",
                 "UPDATE t SET b = NULL WHERE b > 50",
                 "UPDATE t SET a = -a WHERE c > 'c'",
                 "UPDATE t SET a = a - 3",
                 "INSERT INTO t (k, c) VALUES (1000, 'new'), (1001, NULL)",
                 "DELETE FROM t WHERE a <> 5",
             })
            statements.push_back(text);
        for (const std::string& statement : statements) {
            SCOPED_TRACE(statement);
            // EXPECT on the count lets the row check still run. The ASSERT below stops the loop,
            // since later statements would only repeat a divergence.
            EXPECT_EQ(s.Run(rtl::UTF8ToUTF16(statement)), lite.Run(statement));
            ASSERT_EQ(OurRows(s, "t"), lite.Rows("t"));
        }
    }
}

// INSERT ... SELECT and subqueries in the WHERE and SET parts, over two
// tables; some statements read the table they change, whose subquery must
// see the table as it was before the statement.
TEST(DMLAgainstSqlite, InsertSelectAndSubqueriesEqualSqlites) {
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexes on a and c" : "no index");
        ScriptDatabase s;
        Sqlite lite;
        // t and u get identical shapes, and with indexes their names are suffixed by the table so
        // they do not clash.
        for (const char* table : {"t", "u"}) {
            const std::string name = table;
            s.Run(rtl::UTF8ToUTF16("CREATE TABLE " + name +
                                   " (k INTEGER, a INTEGER, b FLOAT, c VARCHAR(10), PRIMARY KEY (k))"));
            lite.Run("CREATE TABLE " + name + " (k INTEGER PRIMARY KEY, a INTEGER, b REAL, c VARCHAR(10))");
            if (!indexed) continue;
            const std::string indexes = "CREATE INDEX ia" + name + " ON " + name + " (a); CREATE INDEX ic" + name +
                                        " ON " + name + " (c)";
            s.Run(rtl::UTF8ToUTF16(indexes));
            lite.Run(indexes);
        }
        // t gets keys 1..150 and u gets 1..60. The offsets 500, 1000, 2000, 4000 and 5000 in the
        // statements below keep copied keys clear of existing ones.
        std::vector<std::string> statements = GeneratedInserts(indexed ? 5 : 13, 150);
        for (const std::string& text : GeneratedInserts(indexed ? 17 : 19, 60, "u")) statements.push_back(text);
        // Some statements read the table they change, for example INSERT INTO u ... FROM u and
        // DELETE FROM t WHERE a > (SELECT AVG(a) FROM t). Both engines must evaluate the subquery
        // over the rows as they stood before the statement.
        for (const char* text : {
                 "INSERT INTO u SELECT k + 500, a, b, c FROM t WHERE a > 5",
                 "INSERT INTO u (k, c, a) SELECT k + 1000, c, a FROM t WHERE c = 'abc' OR c = 'bad'",
                 "INSERT INTO u (k, a) SELECT k + 2000, a + 1 FROM u WHERE a < 0",
                 "INSERT INTO t SELECT * FROM u WHERE k > 2000",
                 "INSERT INTO u (k, a) SELECT a + 4000, COUNT(*) FROM t WHERE a IS NOT NULL GROUP BY a",
                 "INSERT INTO u (k) SELECT DISTINCT a + 5000 FROM t WHERE a < 0",
                 "INSERT INTO t (k, a, c) VALUES ((SELECT MAX(k) FROM u) + 1, (SELECT COUNT(*) FROM t), 'max')",
                 "UPDATE t SET a = 0 WHERE k IN (SELECT k - 500 FROM u WHERE b > 0)",
                 "UPDATE t SET b = (SELECT MAX(b) FROM u) WHERE c = 'aaa'",
                 "UPDATE u SET a = a + 1 WHERE a > (SELECT AVG(a) FROM t)",
                 "UPDATE t SET (a, c) = (SELECT MIN(a), MAX(c) FROM u WHERE a > 3) WHERE b < 0",
                 "UPDATE t SET (a, b) = (SELECT a, b FROM u WHERE k = -1) WHERE k < 10",
                 "UPDATE u SET c = (SELECT MIN(c) FROM t WHERE c > 'b') WHERE k > 1000",
                 "UPDATE t SET a = a * 2 WHERE a < (SELECT AVG(a) FROM t)",
                 "DELETE FROM t WHERE k IN (SELECT k - 1 FROM u WHERE a < 3)",
                 "DELETE FROM u WHERE k NOT IN (SELECT k + 500 FROM t)",
                 "DELETE FROM u WHERE EXISTS (SELECT * FROM t WHERE a = -1000)",
                 "DELETE FROM t WHERE a > (SELECT AVG(a) FROM t)",
                 "DELETE FROM t WHERE EXISTS (SELECT * FROM u WHERE a IS NULL) AND c = 'ddd'",
             })
            statements.push_back(text);
        for (const std::string& statement : statements) {
            SCOPED_TRACE(statement);
            EXPECT_EQ(s.Run(rtl::UTF8ToUTF16(statement)), lite.Run(statement));
            // RowDifference shows only the differing rows, which is easier to read than two full
            // lists.
            ASSERT_EQ(RowDifference(OurRows(s, "t"), lite.Rows("t")), "");
            ASSERT_EQ(RowDifference(OurRows(s, "u"), lite.Rows("u")), "");
        }
    }
}

// A statement refused part-way, on a duplicate key, leaves none of its
// changes: outside a transaction nothing of it stays; inside one the
// transaction's earlier work and its later statements stay, and commit.
TEST(DMLAgainstSqlite, ARefusedStatementLeavesNoneOfItsChanges) {
    // Each statement collides on k part-way through. Rows 1, 2 and 4 plus 2 give 3, 4 and 6, and 4
    // already exists. The third statement repeats 10 within itself, and the UPDATEs set two rows
    // to 7.
    const char* const refused[] = {
        "INSERT INTO t SELECT k + 2, a, b, c FROM t",
        "INSERT INTO t VALUES (10, 1, NULL, NULL), (1, 1, NULL, NULL)",
        "INSERT INTO t VALUES (10, 1, NULL, NULL), (11, 1, NULL, NULL), (10, 2, NULL, NULL)",
        "UPDATE t SET k = 7, a = 0 WHERE k <= 2",
        "UPDATE t SET k = 7 WHERE k >= 2",
    };
    const std::string columns = "k INTEGER, a INTEGER, b FLOAT, c VARCHAR(10)";
    // The duplicate is refused once by a primary key and once by a unique index on k, each outside
    // and inside a transaction.
    for (const bool primaryKey : {false, true}) {
        for (const bool inTransaction : {false, true}) {
            for (const char* statement : refused) {
                SCOPED_TRACE(std::string(primaryKey ? "primary key" : "unique index") +
                             (inTransaction ? ", in a transaction: " : ": ") + statement);
                // Fresh databases for each case, so one refused statement cannot affect the next.
                ScriptDatabase s;
                Sqlite lite;
                std::vector<std::string> before = {"CREATE TABLE t (" + columns +
                                                   (primaryKey ? ", PRIMARY KEY (k))" : ")")};
                if (!primaryKey) before.push_back("CREATE UNIQUE INDEX u ON t (k)");
                before.push_back("INSERT INTO t VALUES (1, 1, 0.5, 'x'), (2, 2, NULL, 'y'), (4, 4, 1.5, NULL)");
                for (const std::string& text : before) {
                    s.Run(rtl::UTF8ToUTF16(text));
                    lite.Run(text);
                }
                if (inTransaction) {
                    // Row 20 is the transaction's earlier work, which must survive the refused
                    // statement.
                    s.Run(u"START TRANSACTION; INSERT INTO t VALUES (20, 20, NULL, NULL)");
                    lite.Run("BEGIN; INSERT INTO t VALUES (20, 20, NULL, NULL)");
                }
                EXPECT_TRUE(lite.Refuses(statement));
                // Error returns nonzero for any error this engine raises, whether it carries a
                // native code or not.
                EXPECT_NE(s.Error(rtl::UTF8ToUTF16(statement)), 0);
                if (inTransaction) {
                    // The later insert and the commit must still work. The end state is the three
                    // original rows plus 20 and 21, compared with SQLite's.
                    s.Run(u"INSERT INTO t VALUES (21, 21, NULL, NULL); COMMIT");
                    lite.Run("INSERT INTO t VALUES (21, 21, NULL, NULL); COMMIT");
                }
                EXPECT_EQ(RowDifference(OurRows(s, "t"), lite.Rows("t")), "");
            }
        }
    }
}

}  // namespace
