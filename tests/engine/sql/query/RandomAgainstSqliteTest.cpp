// Random statements against SQLite: rounds of generated tables, queries and
// data changes (RandomSqlGenerator.h says which of the dialect's rules the
// generator keeps away from), each answer compared with SQLite's: as a
// multiset unless ORDER BY fixes the order, numbers by value, a data change
// by its row count and then by every row of its table.
//
// The suite runs fixed seeds. A long run: the disabled test LongRun reads
// VOZ_SQLDIFF_SEED and VOZ_SQLDIFF_ROUNDS, and VOZ_SQLDIFF_OFF, a list of
// shapes (TShapes) to leave out, separated by commas
// (scripts/sql-differential runs it on an optimised build).
#include <cstdlib>
#include <iostream>
#include <fstream>
#include <sstream>

#include "engine/sql/plan/join/VOZAOJoin.h"
#include "platform/rtl/UTF.h"
#include "tests/engine/sql/query/QueryTestSupport.h"
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"
#include "tests/engine/sql/query/SqliteOracle.h"

namespace voz_query_test {

namespace {

using voz_random_sql::TGenerator;
using voz_random_sql::TShapes;
using voz_random_sql::TStatement;

// INSERT, UPDATE and DELETE report a row count; CREATE and DROP do not.
bool ReportsRowCount(const TStatement& S) { return S.Ours.rfind("CREATE", 0) != 0 && S.Ours.rfind("DROP", 0) != 0; }

std::string AnswerLines(const std::vector<std::string>& Rows) {
    std::string text;
    for (const std::string& row : Rows) text += "    " + row + "\n";
    return text.empty() ? "    (no rows)\n" : text;
}

}  // namespace

class RandomAgainstSqlite : public QueryTest {
protected:
    // One answer of either side: its rows, or the error it raised.
    struct TAnswer {
        std::vector<std::string> Rows;
        std::string Error;
        bool operator==(const TAnswer&) const = default;
    };

    TAnswer Ours(const TStatement& S) {
        // VOZ_SQLDIFF_TRACE: each statement on the error output before it
        // runs, so that one which ends the process is known.
        static const bool trace = std::getenv("VOZ_SQLDIFF_TRACE") != nullptr;
        if (trace) std::cerr << "running: " << S.Ours << std::endl;
        TAnswer answer;
        try {
            TVOZQuery& q = NewQuery(rtl::UTF8ToUTF16(S.Ours), false);
            // The tables live in the in-memory database: no disk write, so
            // thousands of statements take seconds.
            q.SetDatabaseName("MEMORY");
            if (S.IsQuery) {
                q.Open();
                answer.Rows = DataSetRows(q);
                q.Close();
            } else {
                q.ExecSQL();
                if (ReportsRowCount(S)) answer.Rows.push_back("rows affected " + std::to_string(q.RowsAffected()));
            }
        } catch (const std::exception& e) {
            answer.Error = e.what();
        }
        Query.reset();
        if (!S.Ordered) answer.Rows = Sorted(std::move(answer.Rows));
        return answer;
    }

    TAnswer Theirs(const TStatement& S) {
        TAnswer answer;
        try {
            if (S.IsQuery) {
                answer.Rows = Oracle.Rows(S.Theirs);
            } else {
                Oracle.Exec(S.Theirs);
                if (ReportsRowCount(S)) answer.Rows.push_back("rows affected " + std::to_string(Oracle.Changes()));
            }
        } catch (const std::exception& e) {
            answer.Error = e.what();
        }
        if (!S.Ordered) answer.Rows = Sorted(std::move(answer.Rows));
        return answer;
    }

    // Runs the statement on both sides; a difference is reported with the
    // seed, both texts and both answers. True when they agree.
    // After: the data change a read follows.
    bool Compare(uint32_t Seed, const TStatement& S, const std::string& After = "") {
        ++FCompared;
        const TAnswer ours = Ours(S), theirs = Theirs(S);
        // Both refusing the statement is agreement too.
        if (ours == theirs || (!ours.Error.empty() && !theirs.Error.empty())) return true;
        // SQLite 3.40 refuses some joins after a RIGHT or FULL join inside a
        // derived table that another join holds, wrongly: the statement is
        // no test of ours.
        if (theirs.Error.find("ON clause references tables to its right") != std::string::npos) return true;
        ++FMismatches;
        std::string text = "seed " + std::to_string(Seed) + "\n";
        if (!After.empty()) text += "  after:  " + After + "\n";
        text += "  ours:   " + S.Ours + "\n";
        if (S.Theirs != S.Ours) text += "  SQLite: " + S.Theirs + "\n";
        text += "  our answer:\n" + (ours.Error.empty() ? AnswerLines(ours.Rows) : "    error: " + ours.Error + "\n");
        text += "  SQLite's answer:\n" + (theirs.Error.empty() ? AnswerLines(theirs.Rows) : "    error: " + theirs.Error + "\n");
        ADD_FAILURE() << text;
        return false;
    }

    // One round: fresh tables from the seed, then Statements statements
    // (each data change followed by a read of its table). A round stops at
    // the first difference in its tables, whose effects would make every
    // later answer differ too; a query that differs changed nothing.
    void Round(uint32_t Seed, int32_t Statements, const TShapes& Shapes) {
        TGenerator generator(Seed, Shapes);
        RunRound(Seed, generator, Statements);
        for (const char* t : {"t1", "t2", "t3"}) {
            const TStatement drop{std::string("DROP TABLE ") + t, std::string("DROP TABLE ") + t, false, false};
            Ours(drop);
            Theirs(drop);
        }
    }
    void RunRound(uint32_t Seed, TGenerator& Generator, int32_t Statements) {
        for (const TStatement& s : Generator.Setup())
            if (!Compare(Seed, s)) return;
        for (int32_t i = 0; i < Statements; ++i) {
            const TStatement s = Generator.Next();
            if (!Compare(Seed, s) && !s.IsQuery) return;
            if (!s.IsQuery && !Compare(Seed, Generator.TableRead(), s.Ours)) return;
        }
    }

    // Statements from the file VOZ_SQLDIFF_PROBE, one a line, run on both
    // sides with their answers printed (for looking into a difference).
    void Probe() {
        std::ifstream in(std::getenv("VOZ_SQLDIFF_PROBE"));
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            // "ORDERED " before a query keeps its rows' order.
            const bool ordered = line.rfind("ORDERED ", 0) == 0;
            if (ordered) line.erase(0, 8);
            const bool query = line.rfind("SELECT", 0) == 0;
            const TStatement s{line, line, ordered, query};
            const TAnswer ours = Ours(s), theirs = Theirs(s);
            std::cout << line << "\n  ours:\n"
                      << (ours.Error.empty() ? AnswerLines(ours.Rows) : "    error: " + ours.Error + "\n")
                      << "  SQLite:\n"
                      << (theirs.Error.empty() ? AnswerLines(theirs.Rows) : "    error: " + theirs.Error + "\n");
        }
    }

    Sqlite Oracle;
    int64_t FCompared = 0;
    int64_t FMismatches = 0;
};

TEST_F(RandomAgainstSqlite, FixedSeedsAgreeWithSqlite) {
    const int64_t joinsInMemory = TVOZAOJoin::RunsInMemory();
    TShapes shapes;
    // Left out: an UPDATE whose WHERE subquery reads a column the same
    // UPDATE changes. The engine picks its rows first, against the table as
    // it was (standard SQL); SQLite tests each row after the earlier ones
    // changed, so the two answers differ by design.
    shapes.TargetInSubquery = false;
    for (uint32_t seed = 1; seed <= 24; ++seed) Round(seed, 60, shapes);
    std::cout << "compared " << FCompared << " statements, " << FMismatches << " differences, "
              << TVOZAOJoin::RunsInMemory() - joinsInMemory << " joins held in memory\n";
    // Both ways of joining are compared.
    EXPECT_GT(TVOZAOJoin::RunsInMemory(), joinsInMemory);
}

// A data change refused part-way on a table whose batch cannot be cancelled
// (the in-memory database commits each row as it goes) leaves none of its
// rows, as a refused statement does anywhere.
TEST_F(RandomAgainstSqlite, ARefusedDataChangeLeavesNoneOfItsRowsInMemory) {
    const auto run = [&](const std::string& Text, bool IsQuery) {
        return Compare(0, TStatement{Text, Text, false, IsQuery});
    };
    const char* const refused[] = {
        // The second row meets a key the table holds.
        "INSERT INTO t2 SELECT k + 3107, k, k, s FROM t1 WHERE s IN ('cc', 'b')",
        "INSERT INTO t2 VALUES (5, 1, 1, 'x'), (4209, 1, 1, 'y')",
        // Whichever row goes first, the second meets the first's new key.
        "UPDATE t1 SET k = 7, s = 'z'",
    };
    for (const char* statement : refused) {
        SCOPED_TRACE(statement);
        for (const char* setup :
             {"CREATE TABLE t1 (k INTEGER, a INTEGER, b INTEGER, s VARCHAR(8))", "CREATE UNIQUE INDEX u_t1 ON t1 (k)",
              "CREATE TABLE t2 (k INTEGER, a INTEGER, c INTEGER, s VARCHAR(8))", "CREATE UNIQUE INDEX u_t2 ON t2 (k)",
              "CREATE INDEX i_t2_a ON t2 (a)", "INSERT INTO t1 VALUES (2, 6, NULL, 'cc'), (1102, -2, 6, 'b')",
              "INSERT INTO t2 VALUES (4209, 2, 8, 'a')"})
            ASSERT_TRUE(run(setup, false));
        const TStatement change{statement, statement, false, false};
        EXPECT_FALSE(Ours(change).Error.empty());
        EXPECT_FALSE(Theirs(change).Error.empty());
        EXPECT_TRUE(run("SELECT * FROM t1", true));
        EXPECT_TRUE(run("SELECT * FROM t2", true));
        for (const char* t : {"DROP TABLE t1", "DROP TABLE t2"}) run(t, false);
    }
    EXPECT_EQ(FMismatches, 0);
}

// The long run (scripts/sql-differential): rounds from VOZ_SQLDIFF_SEED on.
TEST_F(RandomAgainstSqlite, DISABLED_LongRun) {
    const char* seedText = std::getenv("VOZ_SQLDIFF_SEED");
    const char* roundsText = std::getenv("VOZ_SQLDIFF_ROUNDS");
    const uint32_t first = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 1000;
    const uint32_t rounds = roundsText ? static_cast<uint32_t>(std::strtoul(roundsText, nullptr, 10)) : 100;
    TShapes shapes;
    if (const char* off = std::getenv("VOZ_SQLDIFF_OFF")) {
        std::stringstream list(off);
        for (std::string name; std::getline(list, name, ',');) {
            bool* flag = shapes.ByName(name);
            ASSERT_NE(flag, nullptr) << "no shape " << name;
            *flag = false;
        }
    }
    for (uint32_t seed = first; seed < first + rounds; ++seed) Round(seed, 100, shapes);
    std::cout << "compared " << FCompared << " statements in " << rounds << " rounds from seed " << first << ", "
              << FMismatches << " differences\n";
}

TEST_F(RandomAgainstSqlite, DISABLED_Probe) { Probe(); }

}  // namespace voz_query_test
