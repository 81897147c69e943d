// Statements the dialect answers that once raised an error instead:
// COUNT(*) over a join that names no column, ORDER BY a column number of
// a set operation, the NULL test of a BLOB column, LASTAUTOINC on a named
// database, concatenation with a CLOB, and a zero-length MIMETOBIN.
// Answers come from SQLite where the dialect agrees with it.
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/SqliteOracle.h"
#include "tests/support/EngineErrors.h"

namespace voz_query_test {

class AnswerDueTest : public QueryTest {
protected:
    // Runs a statement for its effect with ExecSQL and reads no rows.
    void Script(const std::u16string& Text) {
        TVOZQuery& q = NewQuery(Text, false);
        q.ExecSQL();
    }
    // The same script in both engines.
    void Both(const std::string& Sql) {
        // The engine gets wide text, while the oracle gets the text unchanged.
        Script(rtl::Cp1256ToWide(Sql));
        Oracle.Exec(Sql);
    }
    std::vector<std::string> Ours(const std::u16string& Text) {
        TVOZQuery& q = NewQuery(Text, false);
        // Rows are read while the query is open, and the query is closed before they are returned.
        q.Open();
        std::vector<std::string> rows = DataSetRows(q);
        q.Close();
        return rows;
    }
    void MakePeople() {
        Both("CREATE TABLE person (id INTEGER, name VARCHAR(10), g INTEGER)");
        Both("CREATE TABLE grp (g INTEGER, title VARCHAR(10))");
        // nobody stays empty, so any cross join with it counts 0.
        Both("CREATE TABLE nobody (x INTEGER)");
        // Person 4 has a NULL g, person 5 a g with no grp row, and grp 3 has no person. This makes
        // each outer join count differently from the inner join.
        Both("INSERT INTO person VALUES (1, 'ann', 1), (2, 'bob', 2), (3, 'cy', 1), (4, 'di', NULL), (5, 'ed', 9)");
        Both("INSERT INTO grp VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    }
    struct TOracleCase {
        const char* Sql;
        // Whether the rows must match in order rather than as sorted lists.
        bool Ordered;
    };
    void CheckAgainstOracle(const TOracleCase& Case) {
        SCOPED_TRACE(Case.Sql);
        const std::vector<std::string> expected = Oracle.Rows(Case.Sql);
        std::vector<std::string> got;
        try {
            got = Ours(rtl::Cp1256ToWide(Case.Sql));
        } catch (const EVOZException& e) {
            ADD_FAILURE() << e.what();
            return;
        }
        // Unordered cases compare sorted copies of both lists, since neither engine is held to an
        // order there.
        EXPECT_EQ(Case.Ordered ? got : Sorted(got), Case.Ordered ? expected : Sorted(expected));
    }
    Sqlite Oracle;
};

TEST_F(AnswerDueTest, CountOfEveryKindOfJoinCounts) {
    MakePeople();
    // Person with grp counts 5 × 3 = 15, with nobody 0, and the self join with grp 75. The join on
    // g matches ann, bob and cy, giving 3. LEFT gives 5, RIGHT 4 with grp 3 added, and FULL 6.
    const TOracleCase cases[] = {
        {"SELECT COUNT(*) FROM person, grp", false},
        {"SELECT COUNT(*) FROM person CROSS JOIN grp", false},
        {"SELECT COUNT(*) FROM person, grp, nobody", false},
        {"SELECT COUNT(*) FROM person a, person b, grp", false},
        {"SELECT COUNT(*) FROM person JOIN grp ON person.g = grp.g", false},
        {"SELECT COUNT(*) FROM person LEFT JOIN grp ON person.g = grp.g", false},
        {"SELECT COUNT(*) FROM person RIGHT JOIN grp ON person.g = grp.g", false},
        {"SELECT COUNT(*) FROM person FULL OUTER JOIN grp ON person.g = grp.g", false},
        {"SELECT COUNT(*) FROM person, grp WHERE person.g = grp.g", false},
        {"SELECT COUNT(*) FROM (SELECT id FROM person) p, grp", false},
        {"SELECT 'x' FROM person, grp WHERE grp.g = 2", false},
        {"SELECT COUNT(*) FROM person WHERE EXISTS (SELECT COUNT(*) FROM person p, grp)", false},
    };
    for (const TOracleCase& c : cases) CheckAgainstOracle(c);
}

TEST_F(AnswerDueTest, SetOperationsOrderByColumnNumber) {
    MakePeople();
    // ORDER BY 2, 1 sorts by the second column first, then the first.
    const TOracleCase cases[] = {
        {"SELECT id FROM person UNION SELECT g FROM grp ORDER BY 1", true},
        {"SELECT id FROM person UNION ALL SELECT g FROM grp ORDER BY 1 DESC", true},
        {"SELECT id, name FROM person UNION SELECT g, title FROM grp ORDER BY 2, 1", true},
        {"SELECT g FROM person INTERSECT SELECT g FROM grp ORDER BY 1", true},
        {"SELECT id FROM person EXCEPT SELECT g FROM grp ORDER BY 1 DESC", true},
    };
    for (const TOracleCase& c : cases) CheckAgainstOracle(c);
    // A number past the set operation's columns is still refused.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Ours(u"SELECT id FROM person UNION SELECT g FROM grp ORDER BY 2"); }),
              20243);
}

TEST_F(AnswerDueTest, NullTestOfABlobColumnReadsNoValue) {
    Script(u"CREATE TABLE pics (id INTEGER, pic BLOB, note MEMO)");
    // Row 2 has a NULL pic. Rows 1 and 3 get a value from MIMETOBIN, and their note is set only on
    // row 1.
    Script(u"INSERT INTO pics VALUES (1, MIMETOBIN('AAEC'), 'n'), (2, NULL, NULL), (3, MIMETOBIN('/w=='), NULL)");
    // U has IDs 1 and 2, so only pics row 1 both has a pic and finds a U row.
    MakeTable("U", {{1, "u1", false, 1}, {2, "u2", false, 2}});
    using V = std::vector<std::string>;
    const struct {
        const char16_t* Text;
        V Rows;
    } cases[] = {
        {u"SELECT id FROM pics WHERE pic IS NULL", V{"2"}},
        {u"SELECT id FROM pics WHERE pic IS NOT NULL ORDER BY id", V{"1", "3"}},
        {u"SELECT id FROM pics WHERE pic IS NULL OR note IS NOT NULL ORDER BY id", V{"1", "2"}},
        {u"SELECT id, CASE WHEN pic IS NULL THEN 'none' ELSE 'some' END FROM pics ORDER BY id",
         V{"1|some", "2|none", "3|some"}},
        // Through a join: the column is read from the join's result.
        {u"SELECT pics.id, U.ID FROM pics, U WHERE pics.pic IS NOT NULL AND U.ID = pics.id", V{"1|1"}},
        {u"SELECT p.id FROM (SELECT id, pic FROM pics) p WHERE p.pic IS NULL", V{"2"}},
    };
    // Each case is traced by its text converted back to narrow characters, and an exception fails
    // only that case.
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text));
        try {
            EXPECT_EQ(Ours(c.Text), c.Rows);
        } catch (const EVOZException& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The value itself is still no operand.
    EXPECT_EQ(voz_test::NativeErrorOf([&] { Ours(u"SELECT id FROM pics WHERE pic = 'x'"); }), 30199);
}

TEST_F(AnswerDueTest, LastAutoincWorksInEveryStatementOnANamedDatabase) {
    Script(u"CREATE TABLE a (id AUTOINC, n VARCHAR(5)); CREATE TABLE log (v INTEGER)");
    Script(u"INSERT INTO a (n) VALUES ('x'), ('y'), ('z')");
    // Three inserted rows leave the last AUTOINC value of a at 3, and DISTINCT reduces the rows to
    // one.
    EXPECT_EQ(Ours(u"SELECT DISTINCT LASTAUTOINC(a, id) FROM a"), std::vector<std::string>{"3"});
    Script(u"INSERT INTO log VALUES (LASTAUTOINC(a, id))");
    // v becomes 3 × 10 = 30.
    Script(u"UPDATE log SET v = LASTAUTOINC(a, id) * 10");
    EXPECT_EQ(TableRows("log"), std::vector<std::string>{"30"});
    // Deletes z, the row whose id equals the last value. The value stays 3, so ids 1 and 2 remain
    // below it.
    Script(u"DELETE FROM a WHERE id = LASTAUTOINC(a, id)");
    EXPECT_EQ(Ours(u"SELECT n FROM a WHERE id < LASTAUTOINC(a, id) ORDER BY n"),
              (std::vector<std::string>{"x", "y"}));
}

TEST_F(AnswerDueTest, ConcatenationSizesItsResultFromBothOperands) {
    Script(u"CREATE TABLE c (ch CHAR(4), me MEMO, wc WIDECHAR(4), wm WIDEMEMO)");
    // Each memo text is longer than the four characters of the CHAR and WIDECHAR columns, so each
    // expected result is longer than either fixed-width operand.
    Script(u"INSERT INTO c VALUES ('ab', 'a memo longer than four', 'cd', 'a wide memo longer than four')");
    using V = std::vector<std::string>;
    const struct {
        const char16_t* Text;
        V Rows;
    } cases[] = {
        {u"SELECT ch || me FROM c", V{"aba memo longer than four"}},
        {u"SELECT me || ch FROM c", V{"a memo longer than fourab"}},
        {u"SELECT wc || wm FROM c", V{"cda wide memo longer than four"}},
        {u"SELECT wm || wc FROM c", V{"a wide memo longer than fourcd"}},
        {u"SELECT ch || wm FROM c", V{"aba wide memo longer than four"}},
        {u"SELECT me || wc FROM c", V{"a memo longer than fourcd"}},
        {u"SELECT me || me FROM c", V{"a memo longer than foura memo longer than four"}},
        {u"SELECT ch || '-' || me || '!' FROM c", V{"ab-a memo longer than four!"}},
        {u"SELECT ch || wc FROM c", V{"abcd"}},
    };
    // An exception fails only the case that raised it.
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text));
        try {
            EXPECT_EQ(Ours(c.Text), c.Rows);
        } catch (const EVOZException& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(AnswerDueTest, NoResultColumnHasLengthZero) {
    Script(u"CREATE TABLE c (ch CHAR(4))");
    Script(u"INSERT INTO c VALUES ('ab')");
    using V = std::vector<std::string>;
    // Every expression here has length 0, and the engine answers NULL for each of them.
    const struct {
        const char16_t* Text;
        V Rows;
    } cases[] = {
        {u"SELECT MIMETOBIN('') FROM c", V{"NULL"}},
        {u"SELECT '' || '' FROM c", V{"NULL"}},
        {u"SELECT SUBSTRING(ch FROM 9 FOR 0) FROM c", V{"NULL"}},
    };
    // An exception fails only the case that raised it.
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::WideToCp1256(c.Text));
        try {
            EXPECT_EQ(Ours(c.Text), c.Rows);
        } catch (const EVOZException& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

}  // namespace voz_query_test
