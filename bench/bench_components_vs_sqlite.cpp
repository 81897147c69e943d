// The SQL engine through the components a program uses (the query component
// for SQL, the table component for keys and ranges) against SQLite on the
// same machine in one run. Our side runs twice: on a plain file and on a
// file encrypted as the program makes its database (a password, the
// default cipher, 4 KB pages, single user). SQLite runs with its rollback
// journal, synchronous=FULL and 4 KB pages.
//
// Table T on every side: ID integer primary key, A integer with an index
// of its own, S text of up to 40 characters; 100,000 rows (--rows=N; the
// figures below are for 100,000). A is ID * 7919 modulo 1,000 at every
// size: 1,000 distinct values of 100 rows each, spread over the
// table, so that a range of A is 10 % of the rows read through its index,
// GROUP BY A makes 1,000 groups and every row of T has one partner in
// table U (ID 0..999, NAME), the 1,000 rows of the join.
//
// The workloads (our SQL always through a prepared query with parameters
// where SQLite uses a prepared statement; SQLite runs the same SQL for the
// table component's cases):
//   InsertSql     100,000 INSERTs with parameters in one transaction
//   InsertTable   the same through the table's Append and Post
//   LookupSql     10,000 point look-ups, a prepared SELECT by ID
//   LookupTable   the same through the table's FindKey
//   OrderedSql    2,000 look-ups of 4 rows by a range of ID, ordered by S
//                 (no index of T gives that order), a prepared SELECT
//   DistinctSql   2,000 look-ups of the distinct A of 4 rows by a range of
//                 ID, a prepared SELECT DISTINCT
//   RangeSql      the 10,000 rows of A in [450, 550), through A's index
//   RangeTable    the same through the table's SetRange on A's index
//   GroupBy       GROUP BY A with COUNT(*) and SUM(ID)
//   Join          the 100,000 rows of T joined with U on U's key
//   OpenQuery     20 times: open the file, one point look-up, close
//   Committed     200 single-row INSERTs, each its own durable commit
//   ScanTable     every row of T in the table's own order through the table
//                 component's First and Next (SQLite: SELECT ID, A FROM T)
//
// Each round runs every workload once on each side: warm, ours (encrypted,
// then plain) first, then SQLite's; cold, the sides in another order every
// round (see ColdRunner.h). The rounds (5, or --rounds=N) give the
// medians. Every run checks the count and a checksum of what it read or
// wrote against the values the rows are made from, so both sides answer
// alike; a wrong answer is reported and the program ends with status 1.
// At the end it prints, per workload, the median real times and the
// ratios ours / SQLite, the same for CPU times and page faults (cold, also
// for the read calls and the peak memory of each run's process), the size
// of each side's file, then the syncs per open of OpenQuery and per commit
// of Committed. Each run's line shows its page faults.
//
// Warm (the default), every run is in this process and the read workloads
// share one open database per side. Cold (--cold), every run is a process
// of its own that opens the file (a copy of the empty one for the
// workloads that write), runs the workload once and reports; its time is
// the open's and the run's. The files are made once per row count, and
// kept with --data=DIR (see ColdRunner.h for the options).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ColdRunner.h"
#include "bench/ComponentsRows.h"
#include "bench/ComponentsSqliteDb.h"
#include "bench/RatioReporter.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/query/VOZQuery.h"

using namespace voz;

namespace {

using bench::gSyncs;
using bench::TempFolder;
using namespace voz::components_bench;

// ---------------------------------------------------------------------------
// This engine, through the components

constexpr const char16_t* kPassword = u"bench password 1405";

// A database component on the file, opened as the program opens its
// database; encrypted files take a password (the default cipher).
// Queries are prepared once per text and kept, as SQLite's statements are.
class OurDb {
public:
    OurDb(const std::string& name, const std::string& path, bool encrypted, bool create = false) : FName(name) {
        FDatabase.SetDatabaseName(name);
        FDatabase.SetDatabaseFileName(path);
        if (encrypted) FDatabase.SetPasswordText(kPassword);
        FDatabase.SetSilentMode(true);
        FDatabase.SetExclusive(false);
        FDatabase.SetMultiUser(false);
        FDatabase.SetPageSize(4096);
        if (create) FDatabase.CreateDatabase();
        FDatabase.Open();
        if (create) {
            for (const char* sql : {kCreateT, kCreateIndex, kCreateU}) {
                TVOZQuery& q = Query(sql);
                q.ExecSQL();
            }
            FQueries.clear();
        }
    }
    ~OurDb() {
        FQueries.clear();
        FTables.clear();
        FDatabase.Close();
    }
    OurDb(const OurDb&) = delete;
    OurDb& operator=(const OurDb&) = delete;

    void Begin() { FDatabase.StartTransaction(); }
    void Commit() { FDatabase.Commit(); }

    void InsertT(int32_t id) {
        TVOZQuery& q = Query(kInsertT);
        q.ParamByName("ID").SetAsInteger(id);
        q.ParamByName("A").SetAsInteger(AOf(id));
        q.ParamByName("S").SetAsString(SOf(id));
        q.ExecSQL();
    }
    void InsertU(int32_t id) {
        TVOZQuery& q = Query(kInsertU);
        q.ParamByName("ID").SetAsInteger(id);
        q.ParamByName("NAME").SetAsString(NameOf(id));
        q.ExecSQL();
    }
    void AppendT(int32_t id) {
        TVOZTable& t = Table("T", "");
        t.Append();
        t.Fields()[0].SetAsInteger(id);
        t.Fields()[1].SetAsInteger(AOf(id));
        t.Fields()[2].SetAsString(SOf(id));
        t.Post();
    }
    void Lookup(int32_t id, Answer& a) {
        TVOZQuery& q = Query(kLookup);
        q.ParamByName("ID").SetAsInteger(id);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            ++a.rows;
            a.sum += q.Fields()[0].AsInteger() + static_cast<int64_t>(q.Fields()[1].AsString().size());
        }
        q.Close();
    }
    void Ordered(int32_t lo, Answer& a) {
        TVOZQuery& q = Query(kOrdered);
        q.ParamByName("LO").SetAsInteger(lo);
        q.ParamByName("HI").SetAsInteger(lo + kSmallRows);
        q.Open();
        for (int64_t place = 1; !q.Eof(); q.Next(), ++place) {
            ++a.rows;
            a.sum += place * (q.Fields()[0].AsInteger() + static_cast<int64_t>(q.Fields()[1].AsString().size()));
        }
        q.Close();
    }
    void Distinct(int32_t lo, Answer& a) {
        TVOZQuery& q = Query(kDistinct);
        q.ParamByName("LO").SetAsInteger(lo);
        q.ParamByName("HI").SetAsInteger(lo + kSmallRows);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            ++a.rows;
            a.sum += q.Fields()[0].AsInteger();
        }
        q.Close();
    }
    void FindKey(int32_t id, Answer& a) {
        TVOZTable& t = Table("T", "ID");
        if (t.FindKey({rtl::Variant(id)})) {
            ++a.rows;
            a.sum += t.Fields()[1].AsInteger() + static_cast<int64_t>(t.Fields()[2].AsString().size());
        }
    }
    Answer Range() {
        TVOZQuery& q = Query(kRange);
        q.ParamByName("LO").SetAsInteger(kRangeLow);
        q.ParamByName("HI").SetAsInteger(kRangeHigh);
        q.Open();
        Answer a;
        for (; !q.Eof(); q.Next()) {
            ++a.rows;
            a.sum += q.Fields()[0].AsLargeInt() + q.Fields()[1].AsLargeInt() +
                     static_cast<int64_t>(q.Fields()[2].AsString().size());
        }
        q.Close();
        return a;
    }
    Answer SetRange() {
        TVOZTable& t = Table("T", "A");
        t.SetRange({rtl::Variant(kRangeLow)}, {rtl::Variant(kRangeHigh - 1)});
        Answer a;
        for (t.First(); !t.Eof(); t.Next()) {
            ++a.rows;
            a.sum += t.Fields()[0].AsLargeInt() + t.Fields()[1].AsLargeInt() +
                     static_cast<int64_t>(t.Fields()[2].AsString().size());
        }
        t.CancelRange();
        return a;
    }
    Answer GroupBy() { return SumOfColumns(kGroupBy); }
    // ID + A of every row, read through the table component.
    Answer Scan() {
        TVOZTable& t = Table("T", "");
        Answer a;
        for (t.First(); !t.Eof(); t.Next()) {
            ++a.rows;
            a.sum += t.Fields()[0].AsLargeInt() + t.Fields()[1].AsLargeInt();
        }
        return a;
    }
    Answer Join() {
        TVOZQuery& q = Query(kJoin);
        q.Open();
        Answer a;
        for (; !q.Eof(); q.Next()) {
            ++a.rows;
            a.sum += q.Fields()[0].AsLargeInt() + static_cast<int64_t>(q.Fields()[1].AsString().size());
        }
        q.Close();
        return a;
    }
    Answer Totals() {
        TVOZQuery& q = Query(kTotals);
        q.Open();
        Answer a;
        if (!q.Eof()) a = {q.Fields()[0].AsLargeInt(), q.Fields()[1].AsLargeInt()};
        q.Close();
        return a;
    }

private:
    TVOZQuery& Query(const char* sql) {
        std::unique_ptr<TVOZQuery>& q = FQueries[sql];
        if (!q) {
            q = std::make_unique<TVOZQuery>();
            q->SetDatabaseName(FName);
            q->SQL().SetText(std::string(sql));
            q->Prepare();
        }
        return *q;
    }
    // An open table component on T or U in the order of an index on the
    // fields (none: the table's own order).
    TVOZTable& Table(const std::string& table, const std::string& fields) {
        std::unique_ptr<TVOZTable>& t = FTables[table + "/" + fields];
        if (!t) {
            t = std::make_unique<TVOZTable>();
            t->SetDatabaseName(FName);
            t->SetTableName(table);
            if (!fields.empty()) t->SetIndexFieldNames(fields);
            t->Open();
        }
        return *t;
    }
    Answer SumOfColumns(const char* sql) {
        TVOZQuery& q = Query(sql);
        q.Open();
        Answer a;
        for (; !q.Eof(); q.Next()) {
            ++a.rows;
            for (int32_t i = 0; i < q.FieldCount(); ++i) a.sum += q.Fields()[i].AsLargeInt();
        }
        q.Close();
        return a;
    }

    std::string FName;
    TVOZDatabase FDatabase;
    std::map<std::string, std::unique_ptr<TVOZQuery>> FQueries;
    std::map<std::string, std::unique_ptr<TVOZTable>> FTables;
};

// ---------------------------------------------------------------------------
// The workloads and the sides

enum Workload {
    wlInsertSql, wlInsertTable, wlLookupSql, wlLookupTable, wlOrderedSql, wlDistinctSql, wlRangeSql,
    wlRangeTable, wlGroupBy, wlJoin, wlOpenQuery, wlCommitted, wlScanTable, wlWorkloadCount
};
const char* const kWorkloads[] = {"InsertSql", "InsertTable", "LookupSql",   "LookupTable", "OrderedSql",
                                  "DistinctSql", "RangeSql",   "RangeTable",  "GroupBy",     "Join",
                                  "OpenQuery", "Committed",   "ScanTable"};
static_assert(std::size(kWorkloads) == wlWorkloadCount);

enum Side { kEncrypted, kPlain, kSqlite, kSideCount };
const char* const kSideNames[] = {"encrypted", "plain", "sqlite"};

// The workloads that write start from a fresh file with the empty tables
// and are checked by the table they leave.
bool Writes(Workload w) { return w == wlInsertSql || w == wlInsertTable || w == wlCommitted; }

Answer Expected(Workload w) {
    switch (w) {
        case wlInsertSql: case wlInsertTable: return ExpectedTable(gRows);
        case wlCommitted: return ExpectedTable(kCommitted);
        case wlLookupSql: case wlLookupTable: return ExpectedLookups();
        case wlOrderedSql: return ExpectedOrdered();
        case wlDistinctSql: return ExpectedDistinct();
        case wlRangeSql: case wlRangeTable: return ExpectedRange();
        case wlGroupBy: return ExpectedGroups();
        case wlJoin: return ExpectedJoin();
        case wlScanTable: return ExpectedTable(gRows);
        case wlOpenQuery: {
            Answer a;
            for (int32_t n = 0; n < kOpens; ++n) {
                const int32_t id = LookupKeys()[static_cast<size_t>(n)];
                ++a.rows;
                a.sum += AOf(id) + static_cast<int64_t>(SOf(id).size());
            }
            return a;
        }
        case wlWorkloadCount: break;
    }
    throw std::logic_error("no such workload");
}

// One run of a workload (OpenQuery aside) on an open database of either
// side: what it read, nothing for the workloads that write.
template <class Db>
Answer Run(Workload w, Db& db) {
    Answer a;
    switch (w) {
        case wlInsertSql: case wlInsertTable:
            db.Begin();
            for (int32_t id = 1; id <= gRows; ++id) w == wlInsertSql ? db.InsertT(id) : db.AppendT(id);
            db.Commit();
            break;
        case wlCommitted:
            for (int32_t id = 1; id <= kCommitted; ++id) db.InsertT(id);
            break;
        case wlLookupSql: case wlLookupTable:
            for (int32_t id : LookupKeys()) w == wlLookupSql ? db.Lookup(id, a) : db.FindKey(id, a);
            break;
        case wlOrderedSql: case wlDistinctSql:
            for (int32_t n = 0; n < kSmallLookups; ++n) {
                const int32_t lo = LookupKeys()[static_cast<size_t>(n)];
                w == wlOrderedSql ? db.Ordered(lo, a) : db.Distinct(lo, a);
            }
            break;
        case wlRangeSql: return db.Range();
        case wlRangeTable: return db.SetRange();
        case wlGroupBy: return db.GroupBy();
        case wlJoin: return db.Join();
        case wlScanTable: return db.Scan();
        case wlOpenQuery: case wlWorkloadCount: throw std::logic_error("not a run on an open database");
    }
    return a;
}

// Our database on the file of the side, under a name of its own among the
// databases this process has open.
std::unique_ptr<OurDb> OpenOurs(const char* name, Side side, const std::string& path, bool create = false) {
    return std::make_unique<OurDb>(name, path, side == kEncrypted, create);
}

// OpenQuery: open the file, one point look-up, close; kOpens times.
Answer OpenQueries(Side side, const std::string& path) {
    Answer a;
    for (int32_t n = 0; n < kOpens; ++n) {
        const int32_t id = LookupKeys()[static_cast<size_t>(n)];
        if (side == kSqlite)
            SqliteDb(path).Lookup(id, a);
        else
            OpenOurs("OPEN", side, path)->Lookup(id, a);
    }
    return a;
}

// The files every run starts from, on each side: the filled tables, and
// the empty ones the workloads that write copy. Made once per row count;
// in a folder of the caller's (--data=DIR) they are kept for later runs
// and found by their names, which carry the row count, once the mark
// written after the last of them is there. They are the work of the
// writer of the build that made them: a build whose writer differs needs
// a folder of its own.
class MadeFiles {
public:
    explicit MadeFiles(const std::string& dir) : FDir(dir.empty() ? FTemp.emplace().Folder() : std::filesystem::path(dir)) {
        std::filesystem::create_directories(FDir);
        for (const int32_t rows : {0, gRows}) {
            const std::filesystem::path mark = FDir / ("made-" + std::to_string(rows));
            if (std::filesystem::exists(mark)) continue;
            for (int side = 0; side < kSideCount; ++side) {
                const std::string path = Path(Side(side), rows);
                std::filesystem::remove(path);
                if (side == kSqlite) {
                    SqliteDb db(path, true);
                    if (rows) Fill(db, rows);
                } else {
                    auto db = OpenOurs("FILL", Side(side), path, true);
                    if (rows) Fill(*db, rows);
                }
            }
            std::fclose(std::fopen(mark.c_str(), "w"));
        }
    }
    std::string Folder() const { return FDir.string(); }
    std::string Full(Side side) const { return Path(side, gRows); }
    std::string Empty(Side side) const { return Path(side, 0); }

private:
    std::string Path(Side side, int32_t rows) const {
        return (FDir / (std::string(kSideNames[side]) + "-" + std::to_string(rows) +
                        (side == kSqlite ? ".sqlite" : ".voz")))
            .string();
    }
    template <class Db>
    static void Fill(Db& db, int32_t rows) {
        db.Begin();
        for (int32_t id = 1; id <= rows; ++id) db.InsertT(id);
        for (int32_t id = 0; id < kGroups; ++id) db.InsertU(id);
        db.Commit();
    }

    std::optional<TempFolder> FTemp;
    std::filesystem::path FDir;
};

void PrintFileSizes(const MadeFiles& files) {
    std::printf("\nFile of %d rows:", gRows);
    for (int side = 0; side < kSideCount; ++side)
        std::printf(" %s %.1f MB", kSideNames[side],
                    double(std::filesystem::file_size(files.Full(Side(side)))) / (1024 * 1024));
    std::printf("\n");
}

// The syncs per open and close of OpenQuery, and per commit of Committed,
// of each side's last run.
std::map<std::string, double> gSyncsPerOpen, gSyncsPerCommit;

void NoteSyncs(Workload w, Side side, int64_t syncs) {
    if (w == wlOpenQuery) gSyncsPerOpen[kSideNames[side]] = double(syncs) / kOpens;
    if (w == wlCommitted) gSyncsPerCommit[kSideNames[side]] = double(syncs) / kCommitted;
}

void PrintSyncs() {
    for (const auto& [side, syncs] : gSyncsPerOpen)
        std::printf("OpenQuery    %-9s %.2f syncs per open and close\n", side.c_str(), syncs);
    for (const auto& [side, syncs] : gSyncsPerCommit)
        std::printf("Committed    %-9s %.2f syncs per commit\n", side.c_str(), syncs);
}

// ---------------------------------------------------------------------------
// Warm: every workload several times in this process, the read workloads on
// one open database per side; the open and the making of a fresh file are
// not timed.

std::unique_ptr<MadeFiles> gMade;

// The open databases of the read workloads, and copies of the files for
// OpenQuery, which opens its file while the other is open. The read
// databases are copies of this process's own too: a made file another
// run has open at the same time (a second benchmark on the same --data
// folder) opens read-only, and that open takes other paths than a
// program's open of its own file.
struct ReadFiles {
    TempFolder copies;
    std::unique_ptr<OurDb> encrypted, plain;
    std::unique_ptr<SqliteDb> sqlite;
    ReadFiles() {
        for (int side = 0; side < kSideCount; ++side) {
            std::filesystem::copy_file(gMade->Full(Side(side)), OpenPath(Side(side)));
            std::filesystem::copy_file(gMade->Full(Side(side)), ReadPath(Side(side)));
        }
        encrypted = OpenOurs("READENC", kEncrypted, ReadPath(kEncrypted));
        plain = OpenOurs("READPLAIN", kPlain, ReadPath(kPlain));
        sqlite = std::make_unique<SqliteDb>(ReadPath(kSqlite));
    }
    std::string OpenPath(Side side) const { return copies.Path(kSideNames[side]); }
    std::string ReadPath(Side side) const { return copies.Path(std::string("read-") + kSideNames[side]); }
};

std::unique_ptr<ReadFiles> gFiles;

ReadFiles& Files() {
    if (!gFiles) gFiles = std::make_unique<ReadFiles>();
    return *gFiles;
}

// A fresh file of the side with the empty tables, for the workloads that
// write.
struct FreshFile {
    TempFolder folder;
    std::unique_ptr<OurDb> ours;
    std::unique_ptr<SqliteDb> sqlite;
    explicit FreshFile(Side side) {
        if (side == kSqlite)
            sqlite = std::make_unique<SqliteDb>(folder.Path("w.sqlite"), true);
        else
            ours = OpenOurs("WRITE", side, folder.Path("w.voz"), true);
    }
};

// Expected is the answer the run must give, worked out before the clock
// starts: at 1,000,000 rows the join's takes milliseconds, which would
// count on both sides alike and pull every ratio towards 1.
void Warm(benchmark::State& state, Workload w, Side side, const Answer& expected) {
    const int64_t syncs = gSyncs.load();
    Answer a;
    if (Writes(w)) {
        state.PauseTiming();
        auto file = std::make_unique<FreshFile>(side);
        const int64_t start = gSyncs.load();
        state.ResumeTiming();
        side == kSqlite ? Run(w, *file->sqlite) : Run(w, *file->ours);
        state.PauseTiming();
        NoteSyncs(w, side, gSyncs.load() - start);
        a = side == kSqlite ? file->sqlite->Totals() : file->ours->Totals();
        file.reset();
        state.ResumeTiming();
    } else if (w == wlOpenQuery) {
        a = OpenQueries(side, Files().OpenPath(side));
        NoteSyncs(w, side, gSyncs.load() - syncs);
    } else {
        ReadFiles& f = Files();
        a = side == kSqlite ? Run(w, *f.sqlite) : Run(w, side == kEncrypted ? *f.encrypted : *f.plain);
    }
    if (!Check(std::string(kWorkloads[w]) + "/" + kSideNames[side], a, expected)) state.SkipWithError("wrong answer");
}

// One round: every workload once on each side, ours first.
void RegisterRound() {
    for (int w = 0; w < wlWorkloadCount; ++w)
        for (int side = 0; side < kSideCount; ++side)
            benchmark::RegisterBenchmark((std::string(kWorkloads[w]) + "/" + kSideNames[side]).c_str(),
                                         [w, side](benchmark::State& state) {
                                             if (!Writes(Workload(w)) && Workload(w) != wlOpenQuery) Files();
                                             const Answer expected = Expected(Workload(w));
                                             const long faults = bench::MinorFaults();
                                             for (auto _ : state) Warm(state, Workload(w), Side(side), expected);
                                             state.counters["faults"] = double(bench::MinorFaults() - faults);
                                         })
                ->Iterations(1)
                ->Repetitions(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark, as host, has the heap keep what both engines free: a
    // run then works in the pages the last run used, on either side.
    SQLRuntime runtime(EngineRuntimeOptions{.KeepFreedHeap = true});
    bench::ColdOptions cold;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (!cold.Parse(argv[i])) args.push_back(argv[i]);
    gRows = cold.Rows;
    const bench::ColdRunner runner(kWorkloads, kSideNames, cold);
    if (!cold.RunOnce.empty()) {
        // A child of the cold mode: one workload, once, on a fresh open.
        const auto [w, side] = runner.Find(cold.RunOnce);
        const MadeFiles made(cold.Data);
        TempFolder scratch;
        std::string path = made.Full(Side(side));
        if (Writes(Workload(w))) {
            path = scratch.Path("w");
            std::filesystem::copy_file(made.Empty(Side(side)), path);
        }
        // The look-up keys are the harness's, not the workload's: drawn
        // before the clock starts, as the warm runs draw them once.
        LookupKeys();
        Answer a;
        bench::ColdSample sample = bench::ColdSample::Start();
        if (Workload(w) == wlOpenQuery) {
            a = OpenQueries(Side(side), path);
            sample.Stop();
        } else if (side == kSqlite) {
            SqliteDb db(path);
            a = Run(Workload(w), db);
            sample.Stop();
            if (Writes(Workload(w))) a = db.Totals();
        } else {
            auto db = OpenOurs("RUN", Side(side), path);
            a = Run(Workload(w), *db);
            sample.Stop();
            if (Writes(Workload(w))) a = db->Totals();
        }
        sample.Report();
        return Check(cold.RunOnce, a, Expected(Workload(w))) ? 0 : 1;
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    gMade = std::make_unique<MadeFiles>(cold.Data);
    std::vector<bench::RatioReporter::Side> sides;
    for (const char* side : kSideNames) sides.push_back({side, side});
    bench::RatioReporter reporter(std::vector<std::string>(std::begin(kWorkloads), std::end(kWorkloads)),
                                  std::move(sides));
    if (cold.Cold) {
        // The children find the files the parent made in its folder.
        // Each child's file held by the system before it starts (see
        // ColdRunner.h): the full one it reads, or the empty one it copies.
        runner.Run(
            gMade->Folder(), reporter,
            [](int w, int side, const bench::ColdSample& s) { NoteSyncs(Workload(w), Side(side), s.Syncs); },
            gFailures,
            [](int w, int side) {
                bench::ReadThrough(Writes(Workload(w)) ? gMade->Empty(Side(side)) : gMade->Full(Side(side)));
            });
    } else {
        for (int round = 0; round < cold.Rounds; ++round) RegisterRound();
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    reporter.PrintRatios();
    PrintFileSizes(*gMade);
    PrintSyncs();
    gFiles.reset();
    gMade.reset();
    benchmark::Shutdown();
    for (const std::string& failure : gFailures) std::fprintf(stderr, "WRONG ANSWER %s\n", failure.c_str());
    return gFailures.empty() ? 0 : 1;
}
