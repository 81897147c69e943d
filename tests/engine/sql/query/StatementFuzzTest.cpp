// A seeded random loop over the statement executor: statements built from
// the shapes that meet in the planner (grouped and set-operation operands,
// derived tables of every kind in FROM, joins of them, correlated
// subqueries in WHERE, TOP, DISTINCT, aliases that share names with
// columns, INSERT ... SELECT), each run twice on one prepared query. Any
// of them may be refused; none may end the process or trip the
// sanitizers. The suite runs fixed seeds; the disabled LongRun reads
// VOZ_SQLFUZZ_SEED and VOZ_SQLFUZZ_STATEMENTS.
#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"

namespace voz_query_test {

namespace {

// Statements whose names mostly resolve: each FROM item adds its
// columns, qualified by its name, to the scope of its query, and a
// subquery also sees the scopes around it (correlation); now and then a
// bare name, which may be ambiguous or unknown, or an alias shared with a
// column.
class TFuzzStatements {
public:
    explicit TFuzzStatements(uint32_t Seed) : FRandom(Seed) {}

    std::string Next() {
        FAliases = 0;
        FScopes.clear();
        if (Pick(6) == 0) return "INSERT INTO fz_sink " + Query(2, 1, false);
        return Query(2, 0, true);
    }

private:
    using TScope = std::vector<std::string>;

    uint32_t Pick(uint32_t N) { return static_cast<uint32_t>(FRandom() % N); }
    bool Chance(uint32_t Percent) { return Pick(100) < Percent; }
    template <size_t N>
    const char* OneOf(const char* const (&Items)[N]) {
        return Items[Pick(N)];
    }

    // A column of the innermost scope, sometimes of one around it, or a
    // bare name.
    std::string Column() {
        static const char* const bare[] = {"k", "a", "b", "c", "c0", "c1"};
        if (FScopes.empty() || Chance(10)) return OneOf(bare);
        const TScope* scope = &FScopes.back();
        if (FScopes.size() > 1 && Chance(20)) scope = &FScopes[Pick(static_cast<uint32_t>(FScopes.size()))];
        if (scope->empty()) return OneOf(bare);
        return (*scope)[Pick(static_cast<uint32_t>(scope->size()))];
    }

    std::string Value(uint32_t Depth) {
        switch (Pick(Depth > 0 ? 8 : 6)) {
            case 0: return std::to_string(static_cast<int>(Pick(5)) - 1);
            case 1: return Column() + (Chance(50) ? " + " : " * ") + std::to_string(Pick(3));
            case 2: return Chance(20) ? "NULL" : Column();
            case 6: return "(" + Query(Depth - 1, 1, false) + ")";
            case 7: return "(SELECT COUNT(*) FROM " + From(Depth - 1) + ")";
            default: return Column();
        }
    }

    std::string Condition(uint32_t Depth) {
        static const char* const comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
        switch (Pick(Depth > 0 ? 9 : 5)) {
            case 0: return Column() + (Chance(50) ? " IS NULL" : " IS NOT NULL");
            case 1: return Condition(0) + (Chance(50) ? " AND " : " OR ") + Condition(0);
            case 5: return "EXISTS (" + Query(Depth - 1, 0, false) + ")";
            case 6: return "NOT EXISTS (" + Query(Depth - 1, 0, false) + ")";
            case 7: return Column() + (Chance(30) ? " NOT IN (" : " IN (") + Query(Depth - 1, 1, false) + ")";
            default: return Value(Depth) + " " + OneOf(comparisons) + " " + Value(0);
        }
    }

    std::string FromItem(uint32_t Depth, TScope& Scope) {
        if (Depth > 0 && Chance(45)) {
            uint32_t columns = Pick(3) + 1;
            const std::string query = Query(Depth - 1, columns, false);
            const std::string alias = "q" + std::to_string(FAliases++);
            for (uint32_t i = 0; i < columns; ++i) Scope.push_back(alias + ".c" + std::to_string(i));
            return "(" + query + ") " + alias;
        }
        const bool first = Chance(50);
        const std::string table = first ? "fz1" : "fz2";
        std::string name = table;
        std::string text = table;
        if (Chance(60)) {
            name = "r" + std::to_string(FAliases++);
            text += " " + name;
        }
        for (const char* column : {"k", "a", first ? "b" : "c"}) Scope.push_back(name + "." + column);
        return text;
    }

    // The FROM clause of the innermost query; its columns go into Scope.
    std::string From(uint32_t Depth, TScope& Scope) {
        std::string from = FromItem(Depth, Scope);
        switch (Pick(7)) {
            case 0: return from + ", " + FromItem(Depth, Scope);
            case 1: return from + " NATURAL JOIN " + FromItem(Depth, Scope);
            case 2:
            case 3: {
                std::string right = FromItem(Depth, Scope);
                // Scope is the innermost one here, which Column reads.
                std::string on = Column() + " = " + Column();
                return from + (Chance(70) ? " JOIN " : " LEFT JOIN ") + right + " ON " + on;
            }
            default: return from;
        }
    }
    std::string From(uint32_t Depth) {
        TScope scope;
        return From(Depth, scope);
    }

    // A query of Columns columns (0: any number, 1 to 3); Named: its
    // columns get aliases that may share names with columns, else c0, c1...
    std::string Query(uint32_t Depth, uint32_t Columns, bool Named) {
        const uint32_t count = Columns ? Columns : Pick(3) + 1;
        std::string query = Specification(Depth, count, Named);
        if (Chance(30)) {
            static const char* const operations[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
            query += std::string(" ") + OneOf(operations) + " " + Specification(Depth, count, Named);
        }
        return query;
    }

    std::string Specification(uint32_t Depth, uint32_t Count, bool Named) {
        FScopes.emplace_back();
        std::string from = From(Depth, FScopes.back());
        const bool grouped = Chance(30);
        std::string text = "SELECT ";
        if (Chance(15)) text += "DISTINCT ";
        const bool top = Chance(20);
        if (top) text += "TOP " + std::to_string(Pick(3) + 1) + " ";
        const std::string groupColumn = Column();
        static const char* const aggregates[] = {"COUNT(*)", "MAX(", "MIN(", "SUM(", "COUNT("};
        static const char* const names[] = {"k", "a", "b", "c0", "c1", "x"};
        for (uint32_t i = 0; i < Count; ++i) {
            std::string item;
            if (grouped && i == 0) {
                item = groupColumn;
            } else if (grouped) {
                const std::string aggregate = OneOf(aggregates);
                item = aggregate == "COUNT(*)" ? aggregate : aggregate + Column() + ")";
            } else {
                item = Chance(70) ? Column() : Value(0);
            }
            if (!Named)
                item += " AS c" + std::to_string(i);
            else if (Chance(40))
                item += std::string(" AS ") + OneOf(names);
            text += (i ? ", " : "") + item;
        }
        text += " FROM " + from;
        if (Chance(50)) text += " WHERE " + Condition(Depth);
        if (grouped) {
            text += " GROUP BY " + groupColumn;
            if (Chance(30)) text += " HAVING COUNT(*) > " + std::to_string(Pick(2));
        }
        if (top || Chance(10)) text += " ORDER BY " + std::to_string(Pick(Count) + 1);
        FScopes.pop_back();
        return text;
    }

    std::mt19937 FRandom;
    uint32_t FAliases = 0;
    // A deque: a scope being filled stays where it is while the
    // subqueries of its FROM push and pop theirs.
    std::deque<TScope> FScopes;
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
    for (uint32_t seed = 1; seed <= 4; ++seed) ran += Run(seed, 100);
    std::cout << "ran " << ran << " of 400 random statements\n";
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
