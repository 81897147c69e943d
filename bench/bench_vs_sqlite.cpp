// This engine against SQLite on the same machine in one run, each with its
// own durable settings: SQLite with its default rollback journal and
// synchronous=FULL, this engine as every commit of a disk database is (the
// write state, then the pages, then the final state, each made durable).
//
// Table T on both sides: ID integer primary key, NAME text, VAL integer
// with an index of its own. The cases:
//   BulkInsert       100,000 rows inserted in one transaction
//   PointLookup      10,000 rows read by primary key, at random
//   RangeScan        10 % of 100,000 rows read through the VAL index
//   CommittedInsert  1,000 rows inserted, each committed on its own
// The files live in a private temporary folder, removed afterwards. At the
// end the program prints, per case, the median time of each side over the
// repetitions with their spread, and the ratio ours / SQLite.
//
// Our side works at the table level: a disk database and its disk table,
// with a minimal session and cursor of its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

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

#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/VOZDiskTable.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBuffer.h"
#include "platform/rtl/UTF.h"

using namespace voz;

namespace {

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

// A private folder (mode 0700), removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "voz-bench-XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("no temporary folder");
        FPath = templ;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string Path(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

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

    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }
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

// A session that connects, commits and rolls back through its database.
class BenchSession : public TVOZBaseSession {
public:
    explicit BenchSession(TVOZDiskDatabaseData& Database) : LDatabase(Database) { SetMultiUser(false); }

    bool GetConnected() override { return FConnected; }
    void SetConnected(bool Value) override {
        if (Value == FConnected) return;
        if (Value) {
            LDatabase.ConnectSession(this);
            FConnected = true;
        } else {
            FConnected = false;
            LDatabase.DisconnectSession(this);
        }
    }
    bool GetSuppressDBHeaderErrors() override { return false; }
    void SetSuppressDBHeaderErrors(bool) override {}
    void CreateDatabase() override {}
    void DeleteDatabase() override {}
    void RenameDatabase(const std::string&) override {}
    void GetTablesList(std::vector<std::string>& List) override { LDatabase.GetTablesList(List); }
    bool TableExists(const std::string& TableName) override { return LDatabase.TableExists(TableName); }
    void StartTransaction() override { SetInTransaction(true); }
    void Commit(bool DoFlushBuffers) override {
        LDatabase.Commit(FSessionID, DoFlushBuffers);
        SetInTransaction(false);
    }
    void Rollback() override {
        LDatabase.Rollback(FSessionID);
        SetInTransaction(false);
    }
    void FlushBuffers() override { LDatabase.FlushBuffers(); }

private:
    TVOZDiskDatabaseData& LDatabase;
    bool FConnected = false;
};

// A cursor that only holds the table's layout, buffers and position: the
// benchmark calls the table data itself.
class BenchCursor : public TVOZCursor {
public:
    TVOZFieldDef* AddField(const std::string& Name, TVOZAdvancedFieldType Type, int32_t Size = 0) {
        TVOZFieldDef* def = FFieldDefs->AddCreated();
        def->SetName(Name);
        def->SetFieldDefDataType(Type, Size);
        def->RecalcInternalSizes();
        return def;
    }
    // The record layout over the fields added, every field visible.
    void Layout() {
        FFieldDefs->RecalcFieldOffsets();
        const int32_t n = FFieldDefs->GetCount();
        FFieldValuesOffset = n > 0 ? FFieldDefs->GetDef(0)->MemoryOffset() : 0;
        FBookmarkOffset =
            n > 0 ? FFieldDefs->GetDef(n - 1)->MemoryOffset() + FFieldDefs->GetDef(n - 1)->MemoryDataSize() : 0;
        FRecordSize = FRecordBufferSize = FCalculatedFieldsOffset = FBookmarkOffset + BookmarkSize;
        FKeyOffset = FBookmarkOffset;
        FKeyBufferSize = FKeyOffset + KeyStateSize;
        FVisibleFieldDefs->Clear();
        for (int32_t i = 0; i < n; ++i) {
            TVOZFieldDef* v = FVisibleFieldDefs->AddCreated();
            v->Assign(*FFieldDefs->GetDef(i));
            v->SetFieldNoReference(i);
        }
    }

    void CreateTable(TVOZFieldDefs&, TVOZIndexDefs&, TVOZConstraintDefs&) override {}
    void DeleteTable() override {}
    void EmptyTable() override {}
    void RenameTable(const std::string&) override {}
    void InternalInitFieldDefs() override { Layout(); }
    void OpenTableByFieldDefs(TVOZFieldDefs*, TVOZIndexDefs*, TVOZConstraintDefs*) override {}
    void CloseTable() override {}
    void LockTableData() override {}
    void UnlockTableData() override {}
    bool LockTable(TVOZLockType, int32_t, int32_t, bool) override { return true; }
    bool UnlockTable(TVOZLockType, bool) override { return true; }
    void AddIndex(TVOZIndexDef&) override {}
    void DeleteIndex(const std::string&) override {}
    void DeleteAllIndexes() override {}
    std::string FindOrCreateIndex(const std::vector<std::string>&, const std::vector<std::string>&,
                                  const std::vector<std::string>&, bool&) override {
        return {};
    }
    bool IndexExists(const std::vector<std::string>&, const std::vector<std::string>&,
                     const std::vector<std::string>&) override {
        return false;
    }
    void CopyFieldValue(int32_t, bool, int32_t, TVOZCursor*) override {}
    void InternalInitRecord(uint8_t*, bool) override {}
    int64_t GetRecordCount() override { return 0; }
    TVOZGetRecordResult GetRecordBuffer(TVOZGetRecordMode) override { return grrEOF; }
    void SetRecNo(int64_t) override {}
    int64_t GetRecNo() override { return 0; }
    int32_t CompareRecordsOrder(const TVOZPageItemID&, const TVOZPageItemID&) override { return 0; }
    void InternalFirst() override {}
    void InternalLast() override {}
    void InternalInsert() override {}
    void InternalEdit() override {}
    void InternalCancel(bool) override {}
    void InternalPost(bool) override {}
    void InternalDelete() override {}
    bool IsRecordLocked() override { return false; }
    void ApplyDistinct(const std::vector<std::string>&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void ActivateFilters(const std::u16string&, bool, bool) override {}
    void DeactivateFilters() override {}
    bool Locate(const std::string&, const rtl::Variant&, bool, bool) override { return false; }
    bool FindKey(TVOZSearchCondition) override { return false; }
    bool IsAnyRecordMatchCondition(const std::string&, TVOZDataOperator, const TVOZVariant&) override {
        return false;
    }
    TVOZStream* InternalCreateBlobStream(bool, bool, int32_t, TVOZBLOBOpenMode, bool) override { return nullptr; }
    void InternalCloseBLOB(int32_t) override {}
    void ClearBLOBStreams(bool) override {}
    int64_t LastAutoincValue(int32_t) override { return 0; }
    void BeginBatchUpdate() override {}
    void EndBatchUpdate() override {}
    void CancelBatchUpdate() override {}
    bool CheckConstraints(bool) override { return true; }
};

class OurDb {
public:
    // Creates the file and table T when Create, else opens them.
    OurDb(const std::string& path, bool Create) : FSession(FDb) {
        FDb.SetDatabaseName(rtl::UTF8ToUTF16(path));
        if (Create) FDb.CreateDatabase();
        FSession.SetConnected(true);
        if (Create) CreateTable();
        OpenTable();
    }
    ~OurDb() {
        if (FTable) {
            FTable->ClearBlobsCacheInRecordBuffer(FRecord.data());
            FTable->CloseTable(FCursor.get());
            FTable->FreeIfNoCursorsConnected();
        }
        FSession.SetConnected(false);
    }
    OurDb(const OurDb&) = delete;
    OurDb& operator=(const OurDb&) = delete;

    void StartTransaction() { FSession.StartTransaction(); }
    void Commit() { FSession.Commit(false); }

    void Insert(int32_t id) {
        std::memset(FRecord.data(), 0, FRecord.size());
        const TVOZFieldDefs& defs = Defs();
        SetFieldData(0, defs, &id, FRecord.data());
        char name[kNameSize + 1] = {};
        const std::string text = NameOf(id);
        std::memcpy(name, text.data(), std::min<size_t>(text.size(), kNameSize));
        SetFieldData(1, defs, name, FRecord.data());
        const int32_t val = ValOf(id);
        SetFieldData(2, defs, &val, FRecord.data());
        TVOZCursor* c = FCursor.get();
        if (!FTable->InsertRecord(c)) throw std::runtime_error("insert refused");
    }
    int64_t Lookup(int32_t id) {
        UseIndex("PK_T");
        std::memset(FKey.data(), 0, FKey.size());
        SetFieldData(0, Defs(), &id, FKey.data());
        FCursor->SetKeyBuffer(FKey.data());
        FCursor->SetKeyFieldCount(1);
        int64_t sum = -1;
        if (FTable->FindKey(FCursor.get(), scEqual) && FTable->GetRecordBuffer(FCursor.get(), grmCurrent) == grrOK)
            sum = RowSum(false);
        FCursor->SetKeyBuffer(nullptr);
        return sum;
    }
    int64_t Range(int32_t low, int32_t high, int32_t& count) {
        UseIndex("IX_VAL");
        std::vector<uint8_t> start(FKey.size(), 0), end(FKey.size(), 0);
        SetFieldData(2, Defs(), &low, start.data());
        const int32_t last = high - 1;
        SetFieldData(2, Defs(), &last, end.data());
        FCursor->ApplyRange(start.data(), end.data(), 1, 1, false, false);
        FCursor->DisableRecordBitmap();
        FCursor->FirstPosition = true;
        FCursor->LastPosition = false;
        int64_t sum = 0;
        count = 0;
        while (FTable->GetRecordBuffer(FCursor.get(), grmNext) == grrOK) {
            sum += RowSum(true);
            ++count;
        }
        FCursor->ResetRange();
        FCursor->DisableRecordBitmap();
        return sum;
    }

private:
    std::unique_ptr<BenchCursor> NewCursor() {
        auto c = std::make_unique<BenchCursor>();
        c->SetTableName("T");
        c->SetSession(&FSession);
        c->AddField("ID", aftInteger);
        c->AddField("NAME", aftString, kNameSize);
        c->AddField("VAL", aftInteger);
        c->Layout();
        return c;
    }
    void CreateTable() {
        auto cursor = NewCursor();
        auto* t = static_cast<TVOZDiskTableData*>(FDb.CreateTableData(cursor.get()));
        TVOZFieldDefs fields;
        fields.Assign(*cursor->FieldDefs());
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
        t->CreateTable(cursor.get(), fields, indexes, constraints);
        FDb.FreeTableData(t);
    }
    void OpenTable() {
        FCursor = NewCursor();
        FTable = static_cast<TVOZDiskTableData*>(FDb.FindOrCreateTableData(FCursor.get()));
        FTable->OpenTable(FCursor.get());
        FTable->InitCursor(FCursor.get());
        FCursor->IndexDefs()->Assign(FTable->IndexManager()->IndexDefs());
        FRecord.assign(static_cast<size_t>(FCursor->RecordSize()) + 64, 0);
        FEdit.assign(FRecord.size(), 0);
        FKey.assign(static_cast<size_t>(std::max(FCursor->KeyBufferSize(), FCursor->RecordSize())) + 64, 0);
        FCursor->SetCurrentRecordBuffer(FRecord.data());
        FCursor->SetEditRecordBuffer(FEdit.data());
    }
    void UseIndex(const std::string& name) {
        if (FCursor->IndexName() == name) return;
        FCursor->SetIndexName(name);
        FCursor->DisableRecordBitmap();
    }
    const TVOZFieldDefs& Defs() const { return FTable->FieldManager()->FieldDefs(); }
    int64_t RowSum(bool withId) {
        int32_t id = 0, val = 0;
        char name[kNameSize + 8] = {};
        const TVOZFieldDefs& defs = Defs();
        if (withId) GetFieldData(0, defs, &id, FRecord.data());
        GetFieldData(1, defs, name, FRecord.data());
        GetFieldData(2, defs, &val, FRecord.data());
        return id + val + static_cast<int64_t>(std::strlen(name));
    }

    TVOZDiskDatabaseData FDb;
    BenchSession FSession;
    std::unique_ptr<BenchCursor> FCursor;
    TVOZDiskTableData* FTable = nullptr;
    std::vector<uint8_t> FRecord, FEdit, FKey;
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

template <class Db>
void CommittedInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            TempFolder folder;
            auto db = std::make_unique<Db>(folder.Path("committed"), true);
            state.ResumeTiming();
            for (int32_t id = 1; id <= kCommitted; ++id) db->Insert(id);
            state.PauseTiming();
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

// ---------------------------------------------------------------------------
// The ratios

// Keeps the real time of every repetition of every case, by its name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                FTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\n%-16s %26s %26s %8s\n", "case (ms)", "ours median [min-max]", "SQLite median [min-max]",
                    "ratio");
        for (const char* name : {"BulkInsert", "PointLookup", "RangeScan", "CommittedInsert"}) {
            const auto ours = FTimes.find(std::string(name) + "/ours");
            const auto sqlite = FTimes.find(std::string(name) + "/sqlite");
            if (ours == FTimes.end() || sqlite == FTimes.end()) continue;
            const Spread a = SpreadOf(ours->second), b = SpreadOf(sqlite->second);
            std::printf("%-16s %10.2f [%6.2f-%6.2f] %10.2f [%6.2f-%6.2f] %8.2f\n", name, a.median, a.min, a.max,
                        b.median, b.min, b.max, a.median / b.median);
        }
    }

private:
    struct Spread {
        double median, min, max;
    };
    static Spread SpreadOf(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        return {median, v.front(), v.back()};
    }
    std::map<std::string, std::vector<double>> FTimes;
};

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
    // The repetitions of the two sides are interleaved at random, so that a
    // change of the machine's load falls on both alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Register();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    // The shared read files go before the program ends.
    gFiles.reset();
    benchmark::Shutdown();
    return 0;
}
