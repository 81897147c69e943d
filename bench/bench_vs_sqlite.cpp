// This engine against SQLite on the same machine in one run, each with its
// own durable settings: SQLite with its default rollback journal and
// synchronous=FULL, this engine as every commit of a disk database is (its
// rollback journal, then the pages, then the final header, each made
// durable).
//
// Table T on both sides: ID integer primary key, NAME text, VAL integer
// with an index of its own. The cases:
//   BulkInsert       100,000 rows inserted in one transaction
//   PointLookup      10,000 rows read by primary key, at random
//   RangeScan        10 % of 100,000 rows read through the VAL index
//   CommittedInsert  1,000 rows inserted, each committed on its own
// The files live in a private temporary folder, removed afterwards. At the
// end the program prints, per case, the median real and CPU time of each
// side over the repetitions with their spread, and the ratios ours / SQLite,
// then the syncs (fsync and fdatasync calls, the folder's included) per
// commit of CommittedInsert on each side.
//
// Our side goes through the local session and the local cursor, as the
// database components do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"
#include "bench/BenchSupport.h"
#include "bench/SqliteExec.h"
#include "bench/RatioReporter.h"

using namespace voz;

namespace {

using bench::gSyncs;
using bench::TempFolder;

constexpr int32_t kRows = 100000;
constexpr int32_t kLookups = 10000;
constexpr int32_t kRangeRows = kRows / 10;
constexpr int32_t kCommitted = 1000;
constexpr int32_t kNameSize = 20;

// ---------------------------------------------------------------------------
// The rows, the same for both sides

// VAL of row ID: a permutation of 0..kRows-1, so that the VAL index is
// filled in an order unrelated to the primary key's.
int32_t ValOf(int32_t id) { return static_cast<int32_t>((static_cast<int64_t>(id) * 7919) % kRows); }
std::string NameOf(int32_t id) { return "name-" + std::to_string(id); }

// The keys the point look-ups read, drawn once.
const std::vector<int32_t>& LookupKeys() {
    static const std::vector<int32_t> keys = [] {
        std::mt19937 rng(2026);
        std::uniform_int_distribution<int32_t> id(1, kRows);
        std::vector<int32_t> out(kLookups);
        for (int32_t& k : out) k = id(rng);
        return out;
    }();
    return keys;
}

// The VAL range of the scan: [kRangeLow, kRangeLow + kRangeRows).
constexpr int32_t kRangeLow = 45000;

// ---------------------------------------------------------------------------
// SQLite

class SqliteDb {
public:
    // The file and table T are made when missing.
    SqliteDb(const std::string& path, bool = true) {
        if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
        Exec("PRAGMA journal_mode=DELETE");
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, name TEXT, val INTEGER)");
        Exec("CREATE INDEX IF NOT EXISTS t_val ON t(val)");
        FInsert = Prepare("INSERT INTO t(id, name, val) VALUES(?, ?, ?)");
        FLookup = Prepare("SELECT name, val FROM t WHERE id = ?");
        FRange = Prepare("SELECT id, name, val FROM t WHERE val >= ? AND val < ? ORDER BY val");
    }
    ~SqliteDb() {
        sqlite3_finalize(FInsert);
        sqlite3_finalize(FLookup);
        sqlite3_finalize(FRange);
        sqlite3_close(FDb);
    }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void Exec(const char* sql) { voz::bench::SqliteExec(FDb, sql); }
    void Insert(int32_t id) {
        const std::string name = NameOf(id);
        sqlite3_bind_int(FInsert, 1, id);
        sqlite3_bind_text(FInsert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(FInsert, 3, ValOf(id));
        if (sqlite3_step(FInsert) != SQLITE_DONE) throw std::runtime_error("insert");
        sqlite3_reset(FInsert);
    }
    // VAL of the row, with the length of its NAME added (every column read).
    int64_t Lookup(int32_t id) {
        sqlite3_bind_int(FLookup, 1, id);
        int64_t sum = -1;
        if (sqlite3_step(FLookup) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(FLookup, 0);
            sum = sqlite3_column_int(FLookup, 1) + static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(name)));
        }
        sqlite3_reset(FLookup);
        return sum;
    }
    // The rows of VAL in [low, high): their count and a checksum.
    int64_t Range(int32_t low, int32_t high, int32_t& count) {
        sqlite3_bind_int(FRange, 1, low);
        sqlite3_bind_int(FRange, 2, high);
        int64_t sum = 0;
        count = 0;
        while (sqlite3_step(FRange) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(FRange, 1);
            sum += sqlite3_column_int(FRange, 0) + sqlite3_column_int(FRange, 2) +
                   static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(name)));
            ++count;
        }
        sqlite3_reset(FRange);
        return sum;
    }

private:
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(FDb, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(FDb));
        return stmt;
    }
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FInsert = nullptr;
    sqlite3_stmt* FLookup = nullptr;
    sqlite3_stmt* FRange = nullptr;
};

// ---------------------------------------------------------------------------
// This engine

// A database file reached as the database components reach it: a local
// session, and a local cursor on table T. A plain file (no password), as
// SQLite's is, in single-user mode.
class OurDb {
public:
    // Creates the file and table T when Create, else opens them.
    OurDb(const std::string& path, bool Create) {
        FSession.SetDatabaseName("BENCH");
        FSession.SetDatabaseFileName(path);
        FSession.SetMultiUser(false);
        if (Create) FSession.CreateDatabase();
        FSession.SetConnected(true);
        if (Create) CreateTable();
        OpenTable();
    }
    ~OurDb() {
        if (FCursor.TableData()) FCursor.TableData()->ClearBlobsCacheInRecordBuffer(FRecord);
        FCursor.ResetRange();
        FCursor.CloseTable();
        for (uint8_t* b : {FRecord, FEdit, FKey, FStart, FEnd}) MemoryManager().FreeMem(b);
        FSession.SetConnected(false);
    }
    OurDb(const OurDb&) = delete;
    OurDb& operator=(const OurDb&) = delete;

    void StartTransaction() { FSession.StartTransaction(); }
    void Commit() { FSession.Commit(false); }

    void Insert(int32_t id) {
        FCursor.InternalInsert();
        FCursor.InternalInitRecord(FRecord, true);
        SetInt(0, id, FRecord);
        TVOZVariant name;
        name.SetAsAnsiString(NameOf(id));
        FCursor.SetFieldValue(name, 1, true, FRecord);
        SetInt(2, ValOf(id), FRecord);
        FCursor.InternalPost(true);
        if (FCursor.ErrorCode() != 0) throw std::runtime_error("insert refused");
    }
    int64_t Lookup(int32_t id) {
        UseIndex("PK_T");
        FCursor.InternalInitKeyBuffer(FKey);
        SetInt(0, id, FKey);
        FCursor.SetKeyBuffer(FKey);
        FCursor.SetKeyFieldCount(1);
        int64_t sum = -1;
        if (FCursor.FindKey(scEqual) && FCursor.GetRecordBuffer(grmCurrent) == grrOK) sum = RowSum(false);
        FCursor.SetKeyBuffer(nullptr);
        return sum;
    }
    int64_t Range(int32_t low, int32_t high, int32_t& count) {
        UseIndex("IX_VAL");
        FCursor.InternalInitKeyBuffer(FStart);
        FCursor.InternalInitKeyBuffer(FEnd);
        SetInt(2, low, FStart);
        SetInt(2, high - 1, FEnd);
        FCursor.ApplyRange(FStart, FEnd, 1, 1, false, false);
        FCursor.InternalFirst();
        int64_t sum = 0;
        count = 0;
        while (FCursor.GetRecordBuffer(grmNext) == grrOK) {
            sum += RowSum(true);
            ++count;
        }
        FCursor.ResetRange();
        return sum;
    }

private:
    void CreateTable() {
        TVOZFieldDefs fields;
        const auto field = [&](const char* name, TVOZAdvancedFieldType type, int32_t size) {
            TVOZFieldDef* def = fields.AddCreated();
            def->SetName(name);
            def->SetFieldDefDataType(type, size);
            def->RecalcInternalSizes();
        };
        field("ID", aftInteger, 0);
        field("NAME", aftString, kNameSize);
        field("VAL", aftInteger, 0);
        TVOZIndexDefs indexes;
        TVOZIndexDef* pk = indexes.AddCreated();
        pk->SetName("PK_T");
        pk->AssignByNames({"ID"}, {"ASC"}, {"CASE"});
        pk->SetUnique(true);
        pk->SetPrimary(true);
        TVOZIndexDef* val = indexes.AddCreated();
        val->SetName("IX_VAL");
        val->AssignByNames({"VAL"}, {"ASC"}, {"CASE"});
        TVOZConstraintDefs constraints;
        TVOZLocalCursor c;
        c.SetSession(&FSession);
        c.SetTableName("T");
        c.CreateTable(fields, indexes, constraints, false);
    }
    void OpenTable() {
        FCursor.SetSession(&FSession);
        FCursor.SetTableName("T");
        FCursor.OpenTableByFieldDefs(nullptr, nullptr, nullptr);
        FCursor.InternalInitFieldDefs();
        FRecord = FCursor.AllocateRecordBuffer();
        FEdit = FCursor.AllocateRecordBuffer();
        FKey = FCursor.AllocateKeyRecordBuffer();
        FStart = FCursor.AllocateKeyRecordBuffer();
        FEnd = FCursor.AllocateKeyRecordBuffer();
        FCursor.SetCurrentRecordBuffer(FRecord);
        FCursor.SetEditRecordBuffer(FEdit);
        FCursor.InternalFirst();
    }
    void UseIndex(const std::string& name) {
        if (FCursor.IndexName() == name) return;
        FCursor.SetIndexName(name);
        FCursor.DisableRecordBitmap();
    }
    void SetInt(int32_t field, int32_t value, uint8_t* buffer) {
        TVOZVariant v;
        v.SetDataAsSignedInt32(value);
        FCursor.SetFieldValue(v, field, true, buffer);
    }
    int64_t RowSum(bool withId) {
        TVOZVariant id, name, val;
        if (withId) FCursor.GetFieldValue(id, 0, true);
        FCursor.GetFieldValue(name, 1, true);
        FCursor.GetFieldValue(val, 2, true);
        return (withId ? id.AsInteger() : 0) + val.AsInteger() + static_cast<int64_t>(name.AsAnsiString().size());
    }

    TVOZLocalSession FSession;
    TVOZLocalCursor FCursor;
    uint8_t* FRecord = nullptr;
    uint8_t* FEdit = nullptr;
    uint8_t* FKey = nullptr;
    uint8_t* FStart = nullptr;
    uint8_t* FEnd = nullptr;
};

// ---------------------------------------------------------------------------
// The read cases share one file per side, filled once.

struct ReadFiles {
    TempFolder folder;
    std::unique_ptr<SqliteDb> sqlite;
    std::unique_ptr<OurDb> ours;
    ReadFiles() {
        {
            SqliteDb fill(folder.Path("read.sqlite"));
            fill.Exec("BEGIN");
            for (int32_t id = 1; id <= kRows; ++id) fill.Insert(id);
            fill.Exec("COMMIT");
        }
        {
            OurDb fill(folder.Path("read.voz"), true);
            fill.StartTransaction();
            for (int32_t id = 1; id <= kRows; ++id) fill.Insert(id);
            fill.Commit();
        }
        // Opened afresh, as a program that reads a file it made earlier.
        sqlite = std::make_unique<SqliteDb>(folder.Path("read.sqlite"));
        ours = std::make_unique<OurDb>(folder.Path("read.voz"), false);
    }
};

std::unique_ptr<ReadFiles> gFiles;

ReadFiles& Files() {
    if (!gFiles) gFiles = std::make_unique<ReadFiles>();
    return *gFiles;
}

// The expected sums, from the rows themselves.
int64_t ExpectedLookupSum() {
    int64_t sum = 0;
    for (int32_t id : LookupKeys()) sum += ValOf(id) + static_cast<int64_t>(NameOf(id).size());
    return sum;
}
int64_t ExpectedRangeSum() {
    int64_t sum = 0;
    for (int32_t id = 1; id <= kRows; ++id) {
        const int32_t val = ValOf(id);
        if (val >= kRangeLow && val < kRangeLow + kRangeRows) sum += id + val + static_cast<int64_t>(NameOf(id).size());
    }
    return sum;
}

// ---------------------------------------------------------------------------
// The cases

template <class Db>
void BulkInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            TempFolder folder;
            auto db = std::make_unique<Db>(folder.Path("bulk"), true);
            state.ResumeTiming();
            if constexpr (std::is_same_v<Db, SqliteDb>) {
                db->Exec("BEGIN");
                for (int32_t id = 1; id <= kRows; ++id) db->Insert(id);
                db->Exec("COMMIT");
            } else {
                db->StartTransaction();
                for (int32_t id = 1; id <= kRows; ++id) db->Insert(id);
                db->Commit();
            }
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The syncs per commit of the last CommittedInsert run of each side.
std::map<std::string, double> gSyncsPerCommit;

template <class Db>
void CommittedInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            TempFolder folder;
            auto db = std::make_unique<Db>(folder.Path("committed"), true);
            const int64_t syncs = gSyncs.load();
            state.ResumeTiming();
            for (int32_t id = 1; id <= kCommitted; ++id) db->Insert(id);
            state.PauseTiming();
            gSyncsPerCommit[std::is_same_v<Db, SqliteDb> ? "sqlite" : "ours"] =
                double(gSyncs.load() - syncs) / kCommitted;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCommitted);
}

template <class Db>
Db& ReadDb() {
    if constexpr (std::is_same_v<Db, SqliteDb>)
        return *Files().sqlite;
    else
        return *Files().ours;
}

template <class Db>
void PointLookup(benchmark::State& state) {
    Db& db = ReadDb<Db>();
    const int64_t expected = ExpectedLookupSum();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t id : LookupKeys()) sum += db.Lookup(id);
        if (sum != expected) {
            state.SkipWithError("look-ups read wrong rows");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

template <class Db>
void RangeScan(benchmark::State& state) {
    Db& db = ReadDb<Db>();
    const int64_t expected = ExpectedRangeSum();
    for (auto _ : state) {
        int32_t count = 0;
        const int64_t sum = db.Range(kRangeLow, kRangeLow + kRangeRows, count);
        if (count != kRangeRows || sum != expected) {
            state.SkipWithError("the range read wrong rows");
            break;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRangeRows);
}

void Register() {
    const int reps = 5;
    const auto add = [&](const char* name, void (*fn)(benchmark::State&), int iterations) {
        benchmark::RegisterBenchmark(name, fn)
            ->Iterations(iterations)
            ->Repetitions(reps)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    add("BulkInsert/ours", BulkInsert<OurDb>, 1);
    add("BulkInsert/sqlite", BulkInsert<SqliteDb>, 1);
    add("PointLookup/ours", PointLookup<OurDb>, 5);
    add("PointLookup/sqlite", PointLookup<SqliteDb>, 5);
    add("RangeScan/ours", RangeScan<OurDb>, 5);
    add("RangeScan/sqlite", RangeScan<SqliteDb>, 5);
    add("CommittedInsert/ours", CommittedInsert<OurDb>, 1);
    add("CommittedInsert/sqlite", CommittedInsert<SqliteDb>, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark, as host, has the heap keep what both engines free: a
    // run then works in the pages the last run used, on either side.
    StorageRuntime runtime(EngineRuntimeOptions{.KeepFreedHeap = true});
    // The repetitions of the two sides are interleaved at random, so that a
    // change of the machine's load falls on both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Register();
    bench::RatioReporter reporter({"BulkInsert", "PointLookup", "RangeScan", "CommittedInsert"},
                                  {{"ours", "ours"}, {"SQLite", "sqlite"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    for (const auto& [side, syncs] : gSyncsPerCommit)
        std::printf("CommittedInsert  %-6s %.2f syncs per commit\n", side.c_str(), syncs);
    // The shared read files go before the program ends.
    gFiles.reset();
    benchmark::Shutdown();
    return 0;
}
