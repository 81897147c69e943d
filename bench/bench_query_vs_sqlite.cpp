// SELECT queries against SQLite on the same machine in one run:
//   LookUp       one row by its primary key out of 100,000
//   IndexRange   1,000 consecutive keys out of 100,000, through the key
//   FilteredScan the rows of 100,000 whose VAL is below 1,000 (no index)
//   OrderBy      the 10,000 rows of ten groups ordered by a text column
//   GroupBy      GROUP BY over 100,000 rows into 100 groups, COUNT and SUM
//   Join         two tables of 10,000 rows joined on the indexed key
// Our side opens a read-only query component and walks its rows, as the
// program does; SQLite steps a prepared statement over its rows. At the
// end the program prints the median real and CPU times of each side and
// the ratios ours / SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SqliteExec.h"
#include "bench/RatioReporter.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/query/VOZQuery.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/rtl/UTF.h"

using namespace voz;

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kJoinRows = 10000;

const char* const kLookUp = "SELECT * FROM T WHERE ID = 54321";
const char* const kIndexRange = "SELECT ID, NAME, VAL FROM T WHERE ID >= 50000 AND ID < 51000";
const char* const kIndexBetween = "SELECT ID, NAME, VAL FROM T WHERE ID BETWEEN 50000 AND 50999";
const char* const kOrderBy = "SELECT ID, NAME FROM T WHERE G < 10 ORDER BY NAME";
const char* const kFilteredScan = "SELECT ID, NAME FROM T WHERE VAL < 1000";
const char* const kGroupBy = "SELECT G, COUNT(*), SUM(VAL) FROM T GROUP BY G";
const char* const kJoin = "SELECT A.ID, B.VAL FROM A, B WHERE A.ID = B.ID";

using bench::TempFolder;

std::string Row(int32_t id) {
    return std::to_string(id) + ", 'name-" + std::to_string(id) + "', " +
           std::to_string((static_cast<int64_t>(id) * 7919) % kRows) + ", " + std::to_string(id % 100);
}
class SqliteDb {
public:
    explicit SqliteDb(const std::string& Path) {
        if (sqlite3_open(Path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
        Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), VAL INTEGER, G INTEGER)");
        Exec("CREATE TABLE A (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), VAL INTEGER, G INTEGER)");
        Exec("CREATE TABLE B (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), VAL INTEGER, G INTEGER)");
        Exec("BEGIN");
        for (int32_t id = 1; id <= kRows; ++id) Exec("INSERT INTO T VALUES (" + Row(id) + ")");
        for (int32_t id = 1; id <= kJoinRows; ++id) {
            Exec("INSERT INTO A VALUES (" + Row(id) + ")");
            Exec("INSERT INTO B VALUES (" + Row(kJoinRows + 1 - id) + ")");
        }
        Exec("COMMIT");
    }
    ~SqliteDb() { sqlite3_close(FDb); }
    void Exec(const std::string& Sql) { voz::bench::SqliteExec(FDb, Sql.c_str()); }
    // The number of rows the query returns, each row's columns read.
    int64_t Rows(const std::string& Sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &stmt, nullptr);
        int64_t rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) sqlite3_column_text(stmt, i);
            ++rows;
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* FDb = nullptr;
};

class OurDb {
public:
    explicit OurDb(const std::string& Path) {
        {
            TVOZLocalSession session;
            session.SetDatabaseName("B");
            session.SetDatabaseFileName(Path);
            session.SetPageSize(4096);
            session.CreateDatabase();
        }
        FDatabase.SetDatabaseName("BENCH");
        FDatabase.SetDatabaseFileName(Path);
        FDatabase.SetSilentMode(true);
        FDatabase.Open();
        for (const char* table : {"T", "A", "B"})
            Exec(std::string("CREATE TABLE ") + table +
                 " (ID INTEGER, NAME VARCHAR(20), VAL INTEGER, G INTEGER, PRIMARY KEY (ID))");
        Exec("START TRANSACTION");
        for (int32_t id = 1; id <= kRows; ++id) Exec("INSERT INTO T VALUES (" + Row(id) + ")");
        for (int32_t id = 1; id <= kJoinRows; ++id) {
            Exec("INSERT INTO A VALUES (" + Row(id) + ")");
            Exec("INSERT INTO B VALUES (" + Row(kJoinRows + 1 - id) + ")");
        }
        Exec("COMMIT");
    }
    ~OurDb() { FDatabase.Close(); }
    void Exec(const std::string& Sql) {
        TVOZQuery query;
        query.SetDatabaseName("BENCH");
        query.SQL().SetText(rtl::UTF8ToUTF16(Sql));
        query.ExecSQL();
    }
    int64_t Rows(const std::string& Sql) {
        TVOZQuery query;
        query.SetDatabaseName("BENCH");
        query.SQL().SetText(rtl::UTF8ToUTF16(Sql));
        query.Open();
        int64_t rows = 0;
        for (query.First(); !query.Eof(); query.Next()) {
            for (int32_t i = 0; i < query.FieldCount(); ++i) query.Fields()[i].AsString();
            ++rows;
        }
        return rows;
    }

private:
    TVOZDatabase FDatabase;
};

template <class Db>
Db& Shared() {
    static TempFolder folder;
    static Db db(folder.Path("query"));
    return db;
}

template <class Db, const char* const* Text, int64_t Expected>
void Query(benchmark::State& state) {
    Db& db = Shared<Db>();
    for (auto _ : state) {
        if (db.Rows(*Text) != Expected) {
            state.SkipWithError("another number of rows");
            break;
        }
    }
}


void Register() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&), int iterations, int reps) {
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(iterations)
            ->Repetitions(reps)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("LookUp/ours", Query<OurDb, &kLookUp, 1>, 200, 3);
    add("LookUp/sqlite", Query<SqliteDb, &kLookUp, 1>, 200, 3);
    add("IndexRange/ours", Query<OurDb, &kIndexRange, 1000>, 20, 3);
    add("IndexRange/sqlite", Query<SqliteDb, &kIndexRange, 1000>, 20, 3);
    add("IndexBetween/ours", Query<OurDb, &kIndexBetween, 1000>, 20, 3);
    add("IndexBetween/sqlite", Query<SqliteDb, &kIndexBetween, 1000>, 20, 3);
    add("FilteredScan/ours", Query<OurDb, &kFilteredScan, 1000>, 5, 3);
    add("FilteredScan/sqlite", Query<SqliteDb, &kFilteredScan, 1000>, 5, 3);
    add("OrderBy/ours", Query<OurDb, &kOrderBy, 10000>, 3, 3);
    add("OrderBy/sqlite", Query<SqliteDb, &kOrderBy, 10000>, 3, 3);
    add("GroupBy/ours", Query<OurDb, &kGroupBy, 100>, 3, 3);
    add("GroupBy/sqlite", Query<SqliteDb, &kGroupBy, 100>, 3, 3);
    add("Join/ours", Query<OurDb, &kJoin, kJoinRows>, 3, 3);
    add("Join/sqlite", Query<SqliteDb, &kJoin, kJoinRows>, 3, 3);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark, as host, has the heap keep what both engines free: a
    // run then works in the pages the last run used, on either side.
    SQLRuntime runtime(EngineRuntimeOptions{.KeepFreedHeap = true});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register();
    bench::RatioReporter reporter({"LookUp", "IndexRange", "IndexBetween", "FilteredScan", "OrderBy", "GroupBy", "Join"},
                                  {{"ours", "ours"}, {"SQLite", "sqlite"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
