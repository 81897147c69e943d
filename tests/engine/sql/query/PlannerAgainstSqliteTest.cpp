// Query results against SQLite over generated tables: integers, doubles
// that never round to a tie, lowercase ASCII text and NULLs. Results are
// compared as multisets, or in order where the query orders by a unique
// key.
//
// Differences of the dialect left out of the comparison by construction:
// - TOP n, m is LIMIT n OFFSET m - 1 (m counts rows from 1);
// - x > ALL (an empty subquery) is false here (true in SQLite);
// - || takes a NULL part as empty ('a' || NULL is 'a', NULL in SQLite); the
//   cases join only texts that are not NULL;
// - a comparison with NULL is false, never NULL, so NOT (x = NULL) holds;
//   the cases use no NOT over a comparison that can meet a NULL;
// - a comparison with a text constant is two-valued, NULL lower than every
//   text (S <> 'c' passes a NULL S); SQLite's spelling of those cases says
//   OR S IS NULL;
// - text compares and orders with the engine's collation; the cases use
//   lowercase ASCII text only, where both agree;
// - column names of a join: a second K is K_1 here;
// - NOT IN is the negation of IN, so a NULL on either side does not make it
//   unknown; the cases use NOT IN over columns without NULLs;
// - IN over a subquery looks a NULL value up among the rows, where it finds
//   a NULL; SQLite's spelling of those cases says so with an OR;
// - a scalar subquery compared in a condition must give exactly one row
//   (20249 for none); those cases use an aggregate, which always gives one;
// - ALL and ANY are not SQLite's; their own tests cover them.
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

namespace {

struct TCol {
    const char* Name;
    TVOZAdvancedFieldType Type;
    const char* SqlType;
};

// Rows as texts, nullptr for NULL.
using TValues = std::vector<std::vector<const char*>>;

struct TCase {
    const char16_t* Ours;
    const char* Theirs;  // nullptr: the same text
    bool Ordered;
};

}  // namespace

class PlannerVsSqlite : public QueryTest {
protected:
    void MakeBoth(const std::string& Name, const std::vector<TCol>& Cols, const TValues& Rows) {
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName(Name);
        std::string create = "CREATE TABLE " + Name + " (";
        for (size_t i = 0; i < Cols.size(); ++i) {
            t.AdvFieldDefs().Add(Cols[i].Name, Cols[i].Type, Cols[i].Type == aftWideString ? 20 : 0);
            create += std::string(i ? ", " : "") + Cols[i].Name + " " + Cols[i].SqlType;
        }
        t.CreateTable();
        Oracle.Exec(create + ")");
        t.Open();
        for (const auto& row : Rows) {
            t.Append();
            std::string insert = "INSERT INTO " + Name + " VALUES (";
            for (size_t i = 0; i < Cols.size(); ++i) {
                insert += i ? ", " : "";
                if (!row[i]) {
                    insert += "NULL";
                    continue;
                }
                db::TField& f = t.FieldByName(Cols[i].Name);
                if (Cols[i].Type == aftWideString) {
                    f.SetAsString(row[i]);
                    insert += "'" + std::string(row[i]) + "'";
                } else {
                    if (Cols[i].Type == aftDouble) f.SetAsFloat(std::stod(row[i]));
                    else f.SetAsInteger(std::stoi(row[i]));
                    insert += row[i];
                }
            }
            t.Post();
            Oracle.Exec(insert + ")");
        }
    }

    void Check(const TCase& Case) {
        SCOPED_TRACE(rtl::WideToCp1256(Case.Ours));
        const std::string theirs = Case.Theirs ? Case.Theirs : rtl::WideToCp1256(Case.Ours);
        const std::vector<std::string> expected = Oracle.Rows(theirs);
        TVOZQuery& q = NewQuery(Case.Ours, false);
        q.Open();
        const std::vector<std::string> got = DataSetRows(q);
        if (Case.Ordered)
            EXPECT_EQ(got, expected);
        else
            EXPECT_EQ(Sorted(got), Sorted(expected));
        q.Close();
    }

    // R (ID unique, N 0..4 or NULL, D double or NULL, S text or NULL) and
    // Q (ID, N, W), with many rows per N value on both sides.
    void MakeGenerated() {
        static std::vector<std::string> texts;
        texts.clear();
        texts.reserve(400);
        TValues r, qRows;
        uint32_t seed = 12345;
        const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        const auto keep = [&](std::string s) {
            texts.push_back(std::move(s));
            return texts.back().c_str();
        };
        for (int i = 1; i <= 40; ++i) {
            const uint32_t a = next(), b = next(), c = next();
            r.push_back({keep(std::to_string(i)), a % 6 == 5 ? nullptr : keep(std::to_string(a % 5)),
                         b % 7 == 0 ? nullptr : keep(std::to_string(b % 50) + ".25"),
                         c % 8 == 0 ? nullptr : keep(std::string(1, char('a' + c % 6)))});
        }
        for (int i = 1; i <= 15; ++i) {
            const uint32_t a = next(), b = next();
            qRows.push_back({keep(std::to_string(i)), a % 5 == 4 ? nullptr : keep(std::to_string(a % 6)),
                             keep(std::string(1, char('p' + b % 4)))});
        }
        MakeBoth("R", {{"ID", aftInteger, "INTEGER"}, {"N", aftInteger, "INTEGER"}, {"D", aftDouble, "REAL"},
                       {"S", aftWideString, "TEXT"}},
                 r);
        MakeBoth("Q", {{"ID", aftInteger, "INTEGER"}, {"N", aftInteger, "INTEGER"}, {"W", aftWideString, "TEXT"}},
                 qRows);
    }

    Sqlite Oracle;
};

TEST_F(PlannerVsSqlite, SingleTableQueries) {
    MakeGenerated();
    const TCase cases[] = {
        {u"SELECT * FROM R WHERE N > 2 AND S <> 'c'", nullptr, false},
        // A NULL text is lower than every text constant.
        {u"SELECT ID FROM R WHERE S <> 'c'", "SELECT ID FROM R WHERE S <> 'c' OR S IS NULL", false},
        {u"SELECT ID FROM R WHERE S < 'c' OR UPPER(S) > 'D'",
         "SELECT ID FROM R WHERE S < 'c' OR S IS NULL OR UPPER(S) > 'D'", false},
        // LIKE matches a NULL as an empty text, a prefix pattern too.
        {u"SELECT ID FROM R WHERE S NOT LIKE 'b%'", "SELECT ID FROM R WHERE S NOT LIKE 'b%' OR S IS NULL", false},
        {u"SELECT r.ID, r.S FROM R r WHERE r.D < 20 OR r.N = 1", nullptr, false},
        {u"SELECT ID, D * 2 AS DD, S || 'x' AS SX FROM R WHERE D IS NOT NULL AND S IS NOT NULL", nullptr, false},
        {u"SELECT DISTINCT N FROM R", nullptr, false},
        {u"SELECT DISTINCT N, S FROM R WHERE ID > 5", nullptr, false},
        {u"SELECT ID, S FROM R ORDER BY S DESC, ID", nullptr, true},
        {u"SELECT ID, N FROM R ORDER BY 2, 1 DESC", "SELECT ID, N FROM R ORDER BY 2, 1 DESC", true},
        {u"SELECT TOP 5 ID FROM R ORDER BY ID", "SELECT ID FROM R ORDER BY ID LIMIT 5", true},
        {u"SELECT TOP 4, 3 ID, S FROM R ORDER BY ID", "SELECT ID, S FROM R ORDER BY ID LIMIT 4 OFFSET 2", true},
        {u"SELECT N, COUNT(*), COUNT(D), SUM(D), AVG(D), MIN(S), MAX(S) FROM R GROUP BY N", nullptr, false},
        {u"SELECT N, COUNT(*) FROM R GROUP BY N HAVING COUNT(*) > 7", nullptr, false},
        {u"SELECT N, SUM(D) FROM R WHERE S IN ('a', 'b') GROUP BY N ORDER BY N", nullptr, true},
        {u"SELECT COUNT(*), MIN(ID), MAX(D) FROM R", nullptr, false},
        {u"SELECT DISTINCT COUNT(*) FROM R GROUP BY N", nullptr, false},
    };
    for (const TCase& c : cases) Check(c);
}

TEST_F(PlannerVsSqlite, JoinsAndSetOperations) {
    MakeGenerated();
    const TCase cases[] = {
        {u"SELECT R.ID, Q.ID FROM R, Q WHERE R.N = Q.N", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R JOIN Q ON R.N = Q.N AND Q.W <> 'q'", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R CROSS JOIN Q WHERE R.ID < 4", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R LEFT JOIN Q ON R.N = Q.N", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R RIGHT JOIN Q ON R.N = Q.N", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R FULL OUTER JOIN Q ON R.N = Q.N", nullptr, false},
        // WHERE's equality between the two tables of an inner join holds
        // after the outer join around it too: the rows an outer join fills
        // with NULLs for the inner join's side fail it.
        {u"SELECT a.ID, Q.ID FROM R a JOIN R b ON a.ID = b.ID FULL OUTER JOIN Q ON b.N = Q.N AND Q.W = 'zz' "
         u"WHERE a.ID = b.ID",
         nullptr, false},
        {u"SELECT a.ID, Q.ID FROM R a JOIN R b ON a.ID = b.ID RIGHT JOIN Q ON b.N = Q.N WHERE a.N = b.N", nullptr,
         false},
        {u"SELECT a.ID, Q.ID FROM R a JOIN R b ON a.ID = b.ID LEFT JOIN Q ON b.N = Q.N WHERE a.N = b.N", nullptr,
         false},
        // A position in ORDER BY names its own column, not the first of
        // its name.
        {u"SELECT a.N, b.N, a.ID FROM R a JOIN R b ON a.ID = b.ID + 1 ORDER BY 2 DESC, 1, 3", nullptr, true},
        {u"SELECT a.N, b.N, COUNT(*) FROM R a JOIN R b ON a.ID = b.ID + 1 GROUP BY a.N, b.N ORDER BY 2, 1", nullptr,
         true},
        {u"SELECT TOP 4 a.N, b.N, COUNT(*) FROM R a JOIN R b ON a.ID = b.ID + 1 GROUP BY a.N, b.N ORDER BY 2, 1",
         "SELECT a.N, b.N, COUNT(*) FROM R a JOIN R b ON a.ID = b.ID + 1 GROUP BY a.N, b.N ORDER BY 2, 1 LIMIT 4", true},
        // Joins whose key columns the result may or may not carry: shown
        // under another name, read by ORDER BY, DISTINCT, a residual
        // condition, a computed column or a correlated subquery, all
        // columns, and an inner join's column as the key of the join above.
        {u"SELECT R.ID AS A, Q.N AS B FROM R, Q WHERE R.N = Q.N", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R, Q WHERE R.N = Q.N ORDER BY R.N DESC, R.ID, Q.ID", nullptr, true},
        {u"SELECT DISTINCT Q.W FROM R, Q WHERE R.N = Q.N", nullptr, false},
        // DISTINCT over a join and another item: rows of the inner join
        // that differ only in a column that a computed column reads stay
        // apart.
        {u"SELECT DISTINCT c.ID AS C0, a.ID + c.N AS C1 FROM Q a JOIN Q b ON a.N = b.ID, Q c", nullptr, false},
        {u"SELECT R.ID, Q.ID FROM R, Q WHERE R.N = Q.N AND R.ID > Q.ID", nullptr, false},
        {u"SELECT R.ID, R.N * 2 AS NN FROM R, Q WHERE R.N = Q.N", nullptr, false},
        {u"SELECT R.ID, (SELECT COUNT(*) FROM Q c WHERE c.N = R.N) AS C FROM R, Q WHERE R.N = Q.N", nullptr, false},
        {u"SELECT * FROM R, Q WHERE R.N = Q.N", nullptr, false},
        {u"SELECT a.ID, c.ID FROM R a, Q b, Q c WHERE a.N = b.N AND b.ID = c.N", nullptr, false},
        {u"SELECT ID FROM R WHERE ID IN (SELECT Q.ID FROM R r2, Q WHERE r2.N = Q.N)", nullptr, false},
        {u"SELECT x.QI, COUNT(*) FROM (SELECT Q.ID AS QI FROM R, Q WHERE R.N = Q.N) x GROUP BY x.QI", nullptr, false},
        {u"SELECT N FROM R UNION SELECT N FROM Q", nullptr, false},
        {u"SELECT N FROM R UNION ALL SELECT N FROM Q", nullptr, false},
        {u"SELECT N FROM R INTERSECT SELECT N FROM Q", nullptr, false},
        {u"SELECT N FROM R EXCEPT SELECT N FROM Q", nullptr, false},
        // A join inside an operand whose WHERE or ON reads a column it
        // does not show.
        {u"SELECT R.ID FROM R LEFT JOIN Q ON R.N = Q.ID WHERE Q.N > 2 UNION SELECT ID FROM Q", nullptr, false},
        {u"SELECT ID FROM R EXCEPT SELECT R.ID FROM R JOIN Q ON R.N = Q.ID AND Q.N > 2", nullptr, false},
        {u"SELECT b.ID FROM R a JOIN Q b ON a.N = b.N UNION ALL SELECT ID FROM Q ORDER BY 1", nullptr, true},
        // Two columns of one name in the first operand.
        {u"SELECT a.N, b.N FROM R a JOIN R b ON a.ID = b.ID + 1 EXCEPT SELECT N, ID FROM Q", nullptr, false},
        {u"SELECT a.N, b.N FROM R a JOIN R b ON a.ID = b.ID + 1 UNION ALL SELECT N, ID FROM Q ORDER BY 1, 2 DESC",
         nullptr, true},
        {u"SELECT x.N, COUNT(*) FROM (SELECT N FROM R WHERE ID > 10) x GROUP BY x.N", nullptr, false},
        // A derived table's column renamed with AS, filtered from outside:
        // the condition goes down to the table, where the column has its
        // own name.
        {u"SELECT x.M, x.T FROM (SELECT N AS M, S AS T FROM R) x WHERE x.M > 2 AND x.T <> 'c'", nullptr, false},
        {u"SELECT M FROM (SELECT ID, N AS M FROM R WHERE ID > 5) x WHERE M = 1", nullptr, false},
    };
    for (const TCase& c : cases) Check(c);
}

TEST_F(PlannerVsSqlite, Subqueries) {
    MakeGenerated();
    const TCase cases[] = {
        // Uncorrelated. IN over a subquery looks a NULL up too: it finds a
        // NULL row.
        {u"SELECT ID FROM R WHERE N IN (SELECT N FROM Q WHERE W = 'p')",
         "SELECT ID FROM R WHERE N IN (SELECT N FROM Q WHERE W = 'p') OR (R.N IS NULL AND EXISTS (SELECT * FROM Q "
         "WHERE W = 'p' AND Q.N IS NULL))",
         false},
        {u"SELECT ID FROM R WHERE EXISTS (SELECT * FROM Q WHERE W = 's')", nullptr, false},
        {u"SELECT ID FROM R WHERE D > (SELECT AVG(D) FROM R)", nullptr, false},
        {u"SELECT ID, (SELECT MAX(ID) FROM Q WHERE W = 'q') AS M FROM R", nullptr, false},
        // Correlated, in WHERE.
        {u"SELECT ID FROM R WHERE EXISTS (SELECT * FROM Q WHERE Q.N = R.N)", nullptr, false},
        {u"SELECT ID FROM R WHERE NOT EXISTS (SELECT * FROM Q WHERE Q.N = R.N AND Q.W <> 'q')", nullptr, false},
        {u"SELECT ID FROM R WHERE ID IN (SELECT Q.ID FROM Q WHERE Q.N = R.N)", nullptr, false},
        {u"SELECT ID FROM R WHERE ID NOT IN (SELECT Q.ID FROM Q WHERE Q.N = R.N)", nullptr, false},
        {u"SELECT ID FROM R WHERE S IN (SELECT Q.W FROM Q WHERE Q.N <> R.N)", nullptr, false},
        {u"SELECT x.ID FROM R x WHERE x.D > (SELECT AVG(y.D) FROM R y WHERE y.N = x.N)", nullptr, false},
        {u"SELECT ID FROM R WHERE N = (SELECT MIN(Q.N) FROM Q WHERE Q.ID > R.ID) AND S <> 'c'", nullptr, false},
        // In the select list, in HAVING, and over both inputs of a join.
        {u"SELECT ID, (SELECT COUNT(*) FROM Q WHERE Q.N = R.N) AS C FROM R", nullptr, false},
        {u"SELECT ID, (SELECT SUM(Q.ID) FROM Q WHERE Q.N < R.N) AS C FROM R", nullptr, false},
        {u"SELECT N, COUNT(*) FROM R GROUP BY N HAVING COUNT(*) > (SELECT COUNT(*) FROM Q WHERE Q.N = R.N)", nullptr,
         false},
        {u"SELECT a.ID, b.ID FROM R a, Q b WHERE a.N = b.N AND EXISTS (SELECT * FROM Q c WHERE c.N = b.N AND "
         u"c.ID > a.ID)",
         nullptr, false},
        {u"SELECT ID FROM R WHERE (SELECT COUNT(*) FROM Q WHERE Q.N = R.N) > 1 OR ID = 3", nullptr, false},
        {u"SELECT ID FROM R WHERE EXISTS (SELECT N FROM Q WHERE Q.N = R.N UNION SELECT N FROM Q WHERE Q.ID = R.ID)",
         nullptr, false},
        {u"SELECT ID FROM R WHERE N IN (SELECT Q.N FROM Q WHERE Q.ID < R.ID GROUP BY Q.N HAVING COUNT(*) > 1)",
         "SELECT ID FROM R WHERE N IN (SELECT Q.N FROM Q WHERE Q.ID < R.ID GROUP BY Q.N HAVING COUNT(*) > 1) OR (R.N IS "
         "NULL AND (SELECT COUNT(*) FROM Q WHERE Q.ID < R.ID AND Q.N IS NULL) > 1)",
         false},
        {u"SELECT a.ID, b.ID FROM R a LEFT JOIN Q b ON a.N = b.N WHERE NOT EXISTS (SELECT * FROM Q c WHERE c.ID = b.ID "
         u"AND c.W = 'p')",
         nullptr, false},
        {u"SELECT ID, (SELECT MAX(Q.W) FROM Q WHERE Q.N = R.N) AS M FROM R ORDER BY M DESC, ID", nullptr, true},
        // Naming a derived table's renamed column: the condition goes down
        // to the table's cursor, which knows the column by its own name.
        {u"SELECT x.M FROM (SELECT N AS M FROM R) x WHERE EXISTS (SELECT * FROM Q c WHERE c.N = x.M)", nullptr,
         false},
        {u"SELECT x.I, x.M FROM (SELECT ID AS I, N AS M FROM R WHERE ID > 3) x WHERE x.I > (SELECT COUNT(*) FROM Q "
         u"c WHERE c.N = x.M)",
         nullptr, false},
        // Naming a table inside a join that makes its result before the
        // subquery runs: in the select list, where the column is not
        // shown otherwise, and in WHERE.
        {u"SELECT b.ID, (SELECT MAX(c.ID) FROM Q c WHERE c.N = a.N) AS M FROM R a JOIN Q b ON a.S = b.W CROSS JOIN Q d",
         nullptr, false},
        {u"SELECT a.ID FROM R a, Q b, Q d WHERE a.N = b.N AND d.ID > (SELECT COUNT(*) FROM Q c WHERE c.N = a.N)",
         nullptr, false},
    };
    for (const TCase& c : cases) Check(c);
}

TEST_F(PlannerVsSqlite, GroupingWithNulls) {
    MakeBoth("G", {{"g", aftInteger, "INTEGER"}, {"v", aftInteger, "INTEGER"}},
             {{"1", "10"}, {"1", nullptr}, {nullptr, "5"}, {nullptr, nullptr}, {"2", "7"}});
    MakeBoth("E", {{"g", aftInteger, "INTEGER"}}, {});
    Check({u"SELECT g, COUNT(*), COUNT(v), SUM(v), AVG(v) FROM G GROUP BY g ORDER BY g", nullptr, true});
    Check({u"SELECT COUNT(*) FROM E", nullptr, false});
    Check({u"SELECT DISTINCT COUNT(*) FROM G GROUP BY g", nullptr, false});
}

TEST_F(PlannerVsSqlite, FullOuterJoinNamesTheSecondKeyK_1) {
    MakeBoth("a", {{"K", aftInteger, "INTEGER"}, {"X", aftWideString, "TEXT"}},
             {{"1", "A"}, {"2", "b"}, {nullptr, "n"}});
    MakeBoth("b", {{"K", aftInteger, "INTEGER"}, {"Y", aftWideString, "TEXT"}},
             {{"2", "B"}, {"3", "c"}, {nullptr, "m"}});
    Check({u"SELECT * FROM a FULL OUTER JOIN b ON a.K = b.K", nullptr, false});
    TVOZQuery& q = NewQuery(u"SELECT * FROM a FULL OUTER JOIN b ON a.K = b.K", false);
    q.Open();
    ASSERT_EQ(q.FieldCount(), 4);
    EXPECT_EQ(q.Fields()[0].FieldName(), "K");
    EXPECT_EQ(q.Fields()[1].FieldName(), "X");
    EXPECT_EQ(q.Fields()[2].FieldName(), "K_1");
    EXPECT_EQ(q.Fields()[3].FieldName(), "Y");
    EXPECT_EQ(q.RecordCount(), 5);
}

// The second of two a.K is shown as K_1, the name the join also gives b.K.
TEST_F(PlannerVsSqlite, AColumnShownTwiceOverAJoinWhoseTablesShareItsName) {
    MakeBoth("a", {{"K", aftInteger, "INTEGER"}}, {{"1"}, {"2"}});
    MakeBoth("b", {{"K", aftInteger, "INTEGER"}}, {{"2"}, {"3"}});
    Check({u"SELECT a.K, a.K FROM a JOIN b ON a.K = b.K", nullptr, false});
    Check({u"SELECT a.K, a.K FROM a, b UNION SELECT K, K FROM b", nullptr, false});
    TVOZQuery& q = NewQuery(u"SELECT a.K, a.K FROM a JOIN b ON a.K = b.K", false);
    q.Open();
    ASSERT_EQ(q.FieldCount(), 2);
    EXPECT_EQ(q.Fields()[0].FieldName(), "K");
    EXPECT_EQ(q.Fields()[1].FieldName(), "K_1");
}

}  // namespace voz_query_test
