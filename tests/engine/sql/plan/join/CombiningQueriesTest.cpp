// Joins, set operations, grouping and TOP written as SQL and run through
// the query component, against SQLite for the same text.

#include "engine/sql/query/VOZQuery.h"
#include "platform/db/Field.h"
#include "tests/engine/sql/plan/join/RelationOracle.h"

namespace {

using namespace voz_plan_test;

class CombiningQueries : public RelationTest {
protected:
    // The query is released before the base fixture's teardown runs.
    void TearDown() override {
        Query.reset();
        RelationTest::TearDown();
    }

    // The query's rows in its order, formatted as the oracle formats.
    std::vector<std::string> Run(const std::string& Sql) {
        // Each call replaces the previous query, so Names reports the columns of the latest Run
        // and is only valid after one.
        Query = std::make_unique<TVOZQuery>();
        Query->SetDatabaseName("D");
        Query->SQL().SetText(rtl::Cp1256ToWide(Sql));
        Query->Open();
        std::vector<std::string> rows;
        for (Query->First(); !Query->Eof(); Query->Next()) {
            std::string row;
            for (int32_t i = 0; i < Query->FieldCount(); ++i) {
                db::TField& field = Query->Fields()[i];
                if (i) row += "|";
                // NULLs and floats are written as the oracle writes them, so rows compare as equal
                // text.
                if (field.IsNull())
                    row += "NULL";
                else if (field.DataType() == db::ftFloat)
                    row += FormatDouble(field.AsFloat());
                else
                    row += field.AsString();
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Query->FieldCount(); ++i) names.push_back(Query->Fields()[i].FieldName());
        return names;
    }
    // Sorting is used where the SQL has no ORDER BY, so the rows are compared as multisets.
    static std::vector<std::string> Sorted(std::vector<std::string> Rows) {
        std::sort(Rows.begin(), Rows.end());
        return Rows;
    }

    std::unique_ptr<TVOZQuery> Query;
};

TEST_F(CombiningQueries, FullOuterJoinOfTheDocumentedTables) {
    AddTable("a", {{"K", 'i'}, {"X", 's'}}, {{"1", "A"}, {"2", "b"}, {TCell(), "n"}});
    AddTable("b", {{"K", 'i'}, {"Y", 's'}}, {{"2", "B"}, {"3", "c"}, {TCell(), "m"}});
    const std::string sql = "SELECT * FROM a FULL OUTER JOIN b ON a.K = b.K";
    EXPECT_EQ(Sorted(Run(sql)), Sqlite.Rows(sql));
    EXPECT_EQ(Names(), (std::vector<std::string>{"K", "X", "K_1", "Y"}));
}

// For g=1 (1.5, NULL) the expected row is 2, 1, 1.5, 1.5. The NULL group (4.25, 0.5) gives 2, 2,
// 4.75, 2.375, and g=2 gives 1, 0, NULL, NULL. COUNT(*) over the empty table e is still one row,
// 0.
TEST_F(CombiningQueries, GroupingWithNullKeysAndAnEmptyCount) {
    AddTable("t", {{"g", 'i'}, {"v", 'd'}}, {{"1", "1.5"}, {"1", TCell()}, {TCell(), "4.25"}, {TCell(), "0.5"}, {"2", TCell()}});
    AddTable("e", {{"g", 'i'}, {"v", 'd'}}, {});
    const std::string sql = "SELECT g, COUNT(*), COUNT(v), SUM(v), AVG(v) FROM t GROUP BY g ORDER BY g";
    EXPECT_EQ(Run(sql), Sqlite.OrderedRows(sql));
    EXPECT_EQ(Run("SELECT COUNT(*) FROM e"), (std::vector<std::string>{"0"}));
}

TEST_F(CombiningQueries, MendedBehaviourThroughSql) {
    AddTable("a", {{"K", 'i'}, {"X", 's'}}, RandomKeyed(71, 12, 3));
    AddTable("b", {{"K", 'i'}, {"Y", 's'}}, RandomKeyed(72, 9, 3));
    for (const std::string sql :
         {"SELECT COUNT(*) FROM a HAVING COUNT(*) > 100", "SELECT COUNT(*) FROM a HAVING COUNT(*) > 1",
          "SELECT K, COUNT(*) FROM a GROUP BY K HAVING COUNT(*) > 1",
          "SELECT K, COUNT(*), MIN(X) FROM a WHERE X IS NOT NULL AND X <> 'c' GROUP BY K",
          "SELECT DISTINCT K FROM a GROUP BY K, X", "SELECT K, X FROM a UNION ALL SELECT K, Y FROM b",
          "SELECT K, X FROM a INTERSECT SELECT K, Y FROM b", "SELECT K, X FROM a EXCEPT SELECT K, Y FROM b",
          "SELECT a.K, X, Y FROM a LEFT JOIN b ON a.K = b.K AND X < Y",
          "SELECT a.K, X, b.K, Y FROM a RIGHT JOIN b ON a.K = b.K"}) {
        SCOPED_TRACE(sql);
        std::vector<std::string> rows;
        // MessageOf returns an empty string when no EVOZException escapes, so a failure shows the
        // engine's message.
        EXPECT_EQ(MessageOf([&] { rows = Run(sql); }), "");
        EXPECT_EQ(Sorted(rows), Sqlite.Rows(sql));
    }
    // These are expected to fail: an unqualified K that both tables have, and a UNION of two
    // columns against one.
    for (const std::string sql : {"SELECT K FROM a JOIN b ON a.K = b.K", "SELECT K, X FROM a UNION SELECT K FROM b"}) {
        SCOPED_TRACE(sql);
        EXPECT_NE(NativeErrorOf([&] { Run(sql); }), 0);
    }
}

TEST_F(CombiningQueries, TopWindowsAsLimitAndOffset) {
    std::vector<TCells> rows;
    // Because 5 and 12 share no factor, (i × 5) % 12 gives each ID from 0 to 11 once, so ORDER BY
    // ID fixes the order completely. TOP 3,4 must then match LIMIT 3 OFFSET 3, that is IDs 3, 4
    // and 5.
    for (int32_t i = 0; i < 12; ++i) rows.push_back({std::to_string((i * 5) % 12), std::string(1, char('a' + i % 4))});
    AddTable("t", {{"ID", 'i'}, {"N", 's'}}, rows);
    EXPECT_EQ(Run("SELECT TOP 3,4 ID, N FROM t ORDER BY ID"),
              Sqlite.OrderedRows("SELECT ID, N FROM t ORDER BY ID LIMIT 3 OFFSET 3"));
    EXPECT_EQ(Run("SELECT TOP 5 ID FROM t ORDER BY ID DESC"),
              Sqlite.OrderedRows("SELECT ID FROM t ORDER BY ID DESC LIMIT 5"));
}

}  // namespace
