// The data-changing and data-defining statements through the query
// component: ExecSQL runs a script and RowsAffected sums its counts; the
// SELECTs of a script read what the statements before them wrote.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sql/query/VOZQuery.h"
#include "platform/db/Field.h"
#include "tests/engine/sql/ddl/ScriptFixture.h"

namespace {

using namespace voz_script_test;

// Reads the first column of every row, from First until Eof, as text, writing a NULL as "NULL".
// The query must already be open.
std::vector<std::string> Column(TVOZQuery& Query) {
    std::vector<std::string> values;
    for (Query.First(); !Query.Eof(); Query.Next())
        values.push_back(Query.Fields()[0].IsNull() ? "NULL" : Query.Fields()[0].AsString());
    return values;
}

// Runs a script that returns no rows, so a later RowsAffected reads the counts that this ExecSQL
// summed.
void Exec(TVOZQuery& Query, const std::u16string& Text) {
    Query.SQL().SetText(Text);
    Query.ExecSQL();
}

// The first column of a live single-table SELECT's rows.
std::vector<std::string> Select(TVOZQuery& Query, const std::u16string& Text) {
    Query.SQL().SetText(Text);
    // The live flag is set before Open and cleared after Close, so later Exec calls and opens on
    // the same query run read-only again.
    Query.SetRequestLive(true);
    Query.Open();
    std::vector<std::string> values = Column(Query);
    Query.Close();
    Query.SetRequestLive(false);
    return values;
}

TEST(QueryExecSql, AScriptCountsItsRowsAndItsTableReadsBack) {
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "index on a" : "no index");
        ScriptDatabase s;
        TVOZQuery query;
        query.SetDatabaseName("D");
        // With an index, the table and its index come from a script of their own before any row
        // exists. Without one, the CREATE TABLE joins the data script.
        if (indexed) Exec(query, u"CREATE TABLE t (a INTEGER, b VARCHAR(5)); CREATE INDEX ia ON t (a)");
        Exec(query, std::u16string(indexed ? u"" : u"CREATE TABLE t (a INTEGER, b VARCHAR(5)); ") +
                        u"INSERT INTO t VALUES (1,'a'),(2,'b'); UPDATE t SET a=a+1 WHERE a>0");
        // 4 is the two inserted rows plus the two rows updated by a>0, which turns 1 and 2 into 2
        // and 3.
        EXPECT_EQ(query.RowsAffected(), 4);
        for (const bool live : {false, true}) {
            query.SQL().SetText(u"SELECT a FROM t ORDER BY 1");
            query.SetRequestLive(live);
            query.Open();
            EXPECT_EQ(Column(query), (std::vector<std::string>{"2", "3"})) << (live ? "live" : "read-only");
            query.Close();
        }
        // Cleared because the loop leaves the flag set from its last, live pass.
        query.SetRequestLive(false);
        Exec(query, u"DELETE FROM t");
        EXPECT_EQ(query.RowsAffected(), 2);
    }
}

TEST(QueryExecSql, ATransactionSpansScriptsOfTheQuery) {
    ScriptDatabase s;
    TVOZQuery query;
    query.SetDatabaseName("D");
    Exec(query, u"CREATE TABLE t (a INTEGER)");
    // The transaction started here stays open after this ExecSQL ends, as the InTransaction check
    // shows.
    Exec(query, u"START TRANSACTION; INSERT INTO t VALUES (1)");
    EXPECT_TRUE(s.Database().InTransaction());
    Exec(query, u"INSERT INTO t VALUES (2); ROLLBACK");
    // The ROLLBACK in the second script takes back the inserts of both scripts, rows 1 and 2, so
    // the table reads empty.
    EXPECT_TRUE(Select(query, u"SELECT a FROM t").empty());
}

}  // namespace
