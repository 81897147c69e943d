// The data-changing SQL statements against SQLite on the same machine in
// one run, each side with its durable default settings:
//   InsertStatements  100,000 single-row INSERT statements, each its own
//                     script text, inside one transaction
//   UpdateTenPercent  UPDATE of 10 % of 100,000 rows (by a range of the
//                     primary key), outside a transaction (our side applies
//                     it as one batch; SQLite in its implicit transaction)
//   UpdateByKey       1,000 UPDATE statements of one row each, found by its
//                     primary key, inside one transaction
//   DeleteByKey       1,000 DELETE statements of one row each, found by its
//                     primary key, inside one transaction
// Table T on both sides: ID integer primary key, NAME text of 20, VAL
// integer. Our side runs the texts through the statement processor on a
// database component, as the query component does. At the end the program
// prints the median real and CPU times of each side and the ratios
// ours / SQLite.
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
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/rtl/UTF.h"

using namespace voz;

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kUpdated = kRows / 10;

using bench::TempFolder;

std::string InsertText(int32_t id) {
    return "INSERT INTO T VALUES (" + std::to_string(id) + ", 'name-" + std::to_string(id) + "', " +
           std::to_string((static_cast<int64_t>(id) * 7919) % kRows) + ")";
}
const char* const kCreate = "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20), VAL INTEGER, PRIMARY KEY (ID))";
const std::string kUpdate = "UPDATE T SET VAL = VAL + 1 WHERE ID > 40000 AND ID <= " + std::to_string(40000 + kUpdated);

class SqliteDb {
public:
    explicit SqliteDb(const std::string& Path) {
        if (sqlite3_open(Path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite open");
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), VAL INTEGER)");
    }
    ~SqliteDb() { sqlite3_close(FDb); }
    int64_t Exec(const std::string& Sql) {
        voz::bench::SqliteExec(FDb, Sql.c_str());
        return sqlite3_changes(FDb);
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
        FQuery.SetDatabaseName("BENCH");
        FQuery.SetDBFlag(dbfExecSQL, true);
        Exec(kCreate);
    }
    ~OurDb() {
        FQuery.SetDBFlag(dbfExecSQL, false);
        FDatabase.Close();
    }
    int64_t Exec(const std::string& Sql) {
        TVOZSQLProcessor processor(&FQuery);
        processor.PrepareStatement(rtl::UTF8ToUTF16(Sql));
        processor.ExecuteQuery();
        return processor.FRowsAffected;
    }

private:
    TVOZDatabase FDatabase;
    TVOZDataSet FQuery;
};

// Every row of the table inserted by its own statement inside one transaction.
template <class Db>
void FillTable(Db& db) {
    db.Exec(std::is_same_v<Db, SqliteDb> ? "BEGIN" : "START TRANSACTION");
    for (int32_t id = 1; id <= kRows; ++id) db.Exec(InsertText(id));
    db.Exec("COMMIT");
}

template <class Db>
void InsertStatements(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            TempFolder folder;
            Db db(folder.Path("insert"));
            state.ResumeTiming();
            FillTable(db);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

template <class Db>
void UpdateTenPercent(benchmark::State& state) {
    TempFolder folder;
    Db db(folder.Path("update"));
    FillTable(db);
    for (auto _ : state) {
        if (db.Exec(kUpdate) != kUpdated) {
            state.SkipWithError("the update changed another number of rows");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kUpdated);
}

// 1,000 keys spread over the table, each used once.
int32_t KeyOf(int32_t i) { return 1 + (i * 97) % kRows; }
constexpr int32_t kByKey = 1000;

template <class Db>
void UpdateByKey(benchmark::State& state) {
    TempFolder folder;
    Db db(folder.Path("updatekey"));
    FillTable(db);
    for (auto _ : state) {
        db.Exec(std::is_same_v<Db, SqliteDb> ? "BEGIN" : "START TRANSACTION");
        int64_t changed = 0;
        for (int32_t i = 0; i < kByKey; ++i)
            changed += db.Exec("UPDATE T SET VAL = VAL + 1, NAME = 'u' WHERE ID = " + std::to_string(KeyOf(i)));
        db.Exec("COMMIT");
        if (changed != kByKey) {
            state.SkipWithError("the updates changed another number of rows");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kByKey);
}

template <class Db>
void DeleteByKey(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TempFolder folder;
        auto db = std::make_unique<Db>(folder.Path("deletekey"));
        FillTable(*db);
        state.ResumeTiming();
        db->Exec(std::is_same_v<Db, SqliteDb> ? "BEGIN" : "START TRANSACTION");
        int64_t deleted = 0;
        for (int32_t i = 0; i < kByKey; ++i) deleted += db->Exec("DELETE FROM T WHERE ID = " + std::to_string(KeyOf(i)));
        db->Exec("COMMIT");
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
        if (deleted != kByKey) {
            state.SkipWithError("the deletes removed another number of rows");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kByKey);
}


void Register() {
    const auto add = [](const char* name, void (*fn)(benchmark::State&), int iterations, int reps) {
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(iterations)
            ->Repetitions(reps)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("InsertStatements/ours", InsertStatements<OurDb>, 1, 3);
    add("InsertStatements/sqlite", InsertStatements<SqliteDb>, 1, 3);
    add("UpdateTenPercent/ours", UpdateTenPercent<OurDb>, 3, 3);
    add("UpdateTenPercent/sqlite", UpdateTenPercent<SqliteDb>, 3, 3);
    add("UpdateByKey/ours", UpdateByKey<OurDb>, 3, 3);
    add("UpdateByKey/sqlite", UpdateByKey<SqliteDb>, 3, 3);
    add("DeleteByKey/ours", DeleteByKey<OurDb>, 1, 3);
    add("DeleteByKey/sqlite", DeleteByKey<SqliteDb>, 1, 3);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark, as host, has the heap keep what both engines free: a
    // run then works in the pages the last run used, on either side.
    SQLRuntime runtime(EngineRuntimeOptions{.KeepFreedHeap = true});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Register();
    bench::RatioReporter reporter({"InsertStatements", "UpdateTenPercent", "UpdateByKey", "DeleteByKey"},
                                  {{"ours", "ours"}, {"SQLite", "sqlite"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
