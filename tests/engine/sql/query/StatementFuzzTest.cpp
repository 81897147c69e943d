// A seeded random loop over the statement executor: statements built from
// the shapes that meet in the planner (grouped and set-operation operands,
// derived tables of every kind in FROM, joins of them, correlated
// subqueries in WHERE, TOP, DISTINCT, aliases that share names with
// columns, INSERT ... SELECT), each run twice on one prepared query. Any
// of them may be refused; none may end the process or trip the
// sanitizers. The suite runs fixed seeds; the disabled LongRun reads
// VOZ_SQLFUZZ_SEED and VOZ_SQLFUZZ_STATEMENTS.
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {

namespace {

class TFuzzStatements {
public:
    explicit TFuzzStatements(uint32_t Seed) : FRandom(Seed) {}

    std::string Next() {
        FAliases = 0;
        switch (Pick(6)) {
            case 0: return "INSERT INTO fz_sink " + Query(2, 1);
            default: return Query(2, 0);
        }
    }

private:
    uint32_t Pick(uint32_t N) { return static_cast<uint32_t>(FRandom() % N); }
    bool Chance(uint32_t Percent) { return Pick(100) < Percent; }
    template <size_t N>
    const char* OneOf(const char* const (&Items)[N]) {
        return Items[Pick(N)];
    }

    std::string Column() {
        static const char* const names[] = {"k", "a", "b", "c", "x", "d"};
        static const char* const tables[] = {"fz1", "fz2", "q0", "q1", "q2", "r0"};
        std::string name = OneOf(names);
        return Chance(30) ? std::string(OneOf(tables)) + "." + name : name;
    }

    std::string Value(uint32_t Depth) {
        switch (Pick(Depth > 0 ? 7 : 5)) {
            case 0: return std::to_string(static_cast<int>(Pick(5)) - 1);
            case 1: return Column() + " + " + std::to_string(Pick(3));
            case 2: return "NULL";
            case 5: return "(SELECT " + Column() + " FROM " + From(Depth - 1) + " WHERE " + Condition(0) + ")";
            case 6: return "(SELECT COUNT(*) FROM " + From(Depth - 1) + ")";
            default: return Column();
        }
    }

    std::string Condition(uint32_t Depth) {
        static const char* const comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
        switch (Pick(Depth > 0 ? 8 : 5)) {
            case 0: return Value(0) + " IS NULL";
            case 1: return Condition(0) + (Chance(50) ? " AND " : " OR ") + Condition(0);
            case 5: return "EXISTS (" + Query(Depth - 1, 0) + ")";
            case 6: return "NOT EXISTS (" + Query(Depth - 1, 0) + ")";
            case 7: return Value(0) + (Chance(30) ? " NOT IN (" : " IN (") + Query(Depth - 1, 1) + ")";
            default: return Value(Depth) + " " + OneOf(comparisons) + " " + Value(0);
        }
    }

    std::string Alias() { return "q" + std::to_string(FAliases++ % 3); }

    std::string FromItem(uint32_t Depth) {
        if (Depth > 0 && Chance(40)) return "(" + Query(Depth - 1, 0) + ") " + Alias();
        static const char* const tables[] = {"fz1", "fz2", "fz1 r0", "fz2 r0", "fz1 q1", "fz2 q2"};
        return OneOf(tables);
    }

    std::string From(uint32_t Depth) {
        std::string from = FromItem(Depth);
        switch (Pick(6)) {
            case 0: return from + ", " + FromItem(Depth);
            case 1: return from + " NATURAL JOIN " + FromItem(Depth);
            case 2: return from + " JOIN " + FromItem(Depth) + " ON " + Condition(0);
            case 3: return from + " LEFT JOIN " + FromItem(Depth) + " ON " + Condition(0);
            default: return from;
        }
    }

    std::string SelectItem(bool Grouped) {
        static const char* const aggregates[] = {"COUNT(*)", "MAX(k)", "MIN(a)", "SUM(k)", "COUNT(b)"};
        std::string item;
        switch (Pick(Grouped ? 4 : 3)) {
            case 0: item = Value(0); break;
            case 3: item = OneOf(aggregates); break;
            default: item = Column(); break;
        }
        static const char* const aliases[] = {"k", "a", "b", "x", "d"};
        return Chance(40) ? item + " AS " + OneOf(aliases) : item;
    }

    // A query of Columns columns (0: any number).
    std::string Query(uint32_t Depth, uint32_t Columns) {
        std::string query = Specification(Depth, Columns);
        if (Chance(30)) {
            static const char* const operations[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
            query += std::string(" ") + OneOf(operations) + " " + Specification(Depth, Columns ? Columns : 1);
        }
        return query;
    }

    std::string Specification(uint32_t Depth, uint32_t Columns) {
        const bool grouped = Chance(30);
        std::string text = "SELECT ";
        if (Chance(15)) text += "DISTINCT ";
        const bool top = Chance(15);
        if (top) text += "TOP " + std::to_string(Pick(3) + 1) + " ";
        const uint32_t count = Columns ? Columns : Pick(3) + 1;
        for (uint32_t i = 0; i < count; ++i) text += (i ? ", " : "") + SelectItem(grouped);
        text += " FROM " + From(Depth);
        if (Chance(50)) text += " WHERE " + Condition(Depth);
        if (grouped) {
            text += " GROUP BY " + Column();
            if (Chance(30)) text += " HAVING COUNT(*) > " + std::to_string(Pick(2));
        }
        if (top || Chance(10)) text += " ORDER BY " + std::to_string(Pick(count) + 1);
        return text;
    }

    std::mt19937 FRandom;
    uint32_t FAliases = 0;
};

}  // namespace

class StatementFuzz : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        for (const char* s : {"CREATE TABLE fz1 (k INTEGER, a INTEGER, b INTEGER)",
                              "INSERT INTO fz1 VALUES (1, 1, 2), (2, 1, NULL), (3, 2, 1), (4, NULL, 1)",
                              "CREATE TABLE fz2 (k INTEGER, a INTEGER, c INTEGER)",
                              "INSERT INTO fz2 VALUES (1, 10, 5), (2, 20, NULL), (4, 1, 7)",
                              "CREATE TABLE fz_sink (v INTEGER)"})
            NewQuery(rtl::UTF8ToUTF16(s), false).ExecSQL();
    }

    // Runs Count statements from Seed; answers how many ran (the rest
    // were refused).
    int64_t Run(uint32_t Seed, int32_t Count) {
        TFuzzStatements statements(Seed);
        int64_t ran = 0;
        for (int32_t i = 0; i < Count; ++i) {
            const std::string text = statements.Next();
            SCOPED_TRACE(text);
            TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(text), false);
            try {
                q.Prepare();
                for (int run = 0; run < 2; ++run) {
                    if (text.rfind("SELECT", 0) == 0) {
                        q.Open();
                        Rows(q);
                        q.Close();
                    } else {
                        q.ExecSQL();
                    }
                }
                ++ran;
            } catch (const std::exception&) {
            }
            Query.reset();
        }
        return ran;
    }
};

TEST_F(StatementFuzz, FixedSeedsRunOrAreRefused) {
    int64_t ran = 0;
    for (uint32_t seed = 1; seed <= 4; ++seed) ran += Run(seed, 150);
    std::cout << "ran " << ran << " of 600 random statements\n";
    // The shapes are not all refused: the loop reaches the executor.
    EXPECT_GT(ran, 0);
}

TEST_F(StatementFuzz, DISABLED_LongRun) {
    const char* seedText = std::getenv("VOZ_SQLFUZZ_SEED");
    const char* countText = std::getenv("VOZ_SQLFUZZ_STATEMENTS");
    const uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 1000;
    const int32_t count = countText ? static_cast<int32_t>(std::strtol(countText, nullptr, 10)) : 10000;
    const int64_t ran = Run(seed, count);
    std::cout << "ran " << ran << " of " << count << " random statements from seed " << seed << "\n";
}

}  // namespace voz_query_test
