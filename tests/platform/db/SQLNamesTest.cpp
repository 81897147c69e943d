// The table a SELECT reads, as a provider finds it in the text.
#include <gtest/gtest.h>

#include "platform/db/SQLNames.h"

namespace {

// Only a SELECT whose outer FROM names exactly one table yields a name. A quoted or bracketed name
// comes back without its delimiters, and a schema prefix stays. Text in quotes or comments and
// subqueries outside FROM are ignored, while joins, comma lists and derived tables yield an empty
// string.
TEST(SQLNames, TheOneTableOfASelect) {
    const struct {
        const char* SQL;
        const char* Table;
    } cases[] = {
        {"SELECT * FROM T", "T"},
        {"select a, b from Events e where a > 1 order by b", "Events"},
        {"SELECT a FROM T AS x GROUP BY a", "T"},
        {"SELECT a FROM \"My Table\"", "My Table"},
        {"SELECT a FROM [Notes] WHERE b IN (SELECT c FROM U, V)", "Notes"},
        {"SELECT a FROM other.T;", "other.T"},
        {"SELECT 'FROM X' AS s FROM T -- FROM Y\n", "T"},
        {"SELECT (SELECT MAX(c) FROM U) FROM T", "T"},
        // Not one table, or not a SELECT.
        {"SELECT * FROM T, U", ""},
        {"SELECT * FROM T JOIN U ON T.a = U.a", ""},
        {"SELECT * FROM T x LEFT OUTER JOIN U y ON x.a = y.a", ""},
        {"SELECT * FROM T NATURAL JOIN U", ""},
        {"SELECT * FROM (SELECT * FROM T) q", ""},
        {"UPDATE T SET a = 1", ""},
        {"DELETE FROM T", ""},
        {"SELECT 1", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        EXPECT_EQ(db::GetTableNameFromSQL(c.SQL), c.Table);
    }
}

}  // namespace
