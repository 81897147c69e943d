// The SQL engine through the components a program uses (the query component
// for SQL, the table component for keys and ranges) against SQLite on the
// same machine in one run. Our side runs twice: on a plain file and on a
// file encrypted as the program makes its database (a password, the
// default cipher, 4 KB pages, single user). SQLite runs with its rollback
// journal, synchronous=FULL and 4 KB pages.
//
// Table T on every side: ID integer primary key, A integer with an index
// of its own, S text of up to 40 characters; 100,000 rows. A is ID * 7919
// modulo 1,000: 1,000 distinct values of 100 rows each, spread over the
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
// Each round runs every workload once on each side, ours (encrypted, then
// plain) first, then SQLite's; the rounds (5, or --rounds=N) give the
// medians. Every run checks the count and a checksum of what it read or
// wrote against the values the rows are made from, so both sides answer
// alike; a wrong answer is reported and the program ends with status 1.
// At the end it prints, per workload, the median real times and the
// ratios ours / SQLite, the same for CPU times, then the syncs per open
// of OpenQuery and per commit of Committed. Each run's line shows its page
// faults.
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
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/RatioReporter.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/query/VOZQuery.h"

using namespace voz;

namespace {

using bench::gSyncs;
using bench::TempFolder;

constexpr int32_t kRows = 100000;
constexpr int32_t kGroups = 1000;
constexpr int32_t kLookups = 10000;
// The small ordered and DISTINCT look-ups: how many, and rows each.
constexpr int32_t kSmallLookups = 2000, kSmallRows = 4;
constexpr int32_t kRangeLow = 450, kRangeHigh = 550;  // A in [low, high)
constexpr int32_t kCommitted = 200;
constexpr int32_t kOpens = 20;

// ---------------------------------------------------------------------------
// The rows, the same for every side

int32_t AOf(int32_t id) { return static_cast<int32_t>((static_cast<int64_t>(id) * 7919) % kGroups); }
std::string SOf(int32_t id) { return "row number " + std::to_string(id) + " of table T"; }
std::string NameOf(int32_t id) { return "group " + std::to_string(id); }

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

// What a run read: its rows and a checksum of them.
struct Answer {
    int64_t rows = 0, sum = 0;
    bool operator==(const Answer&) const = default;
};

// The answers every side must give, from the rows themselves.
Answer ExpectedLookups() {
    Answer a;
    for (int32_t id : LookupKeys()) {
        ++a.rows;
        a.sum += AOf(id) + static_cast<int64_t>(SOf(id).size());
    }
    return a;
}
// The rows of ID in [lo, lo + kSmallRows) within the table.
int32_t SmallEnd(int32_t lo) { return std::min(lo + kSmallRows, kRows + 1); }
// Ordered: each row's A + length of S weighted by its place in the
// answer (S descending), so that the order counts too.
Answer ExpectedOrdered() {
    Answer a;
    for (int32_t n = 0; n < kSmallLookups; ++n) {
        const int32_t lo = LookupKeys()[static_cast<size_t>(n)];
        std::vector<std::string> texts;
        for (int32_t id = lo; id < SmallEnd(lo); ++id) texts.push_back(SOf(id));
        std::sort(texts.rbegin(), texts.rend());
        for (size_t i = 0; i < texts.size(); ++i) {
            ++a.rows;
            const int32_t id = std::atoi(texts[i].c_str() + std::strlen("row number "));
            a.sum += static_cast<int64_t>(i + 1) * (AOf(id) + static_cast<int64_t>(texts[i].size()));
        }
    }
    return a;
}
// DISTINCT: each distinct A once, in any order.
Answer ExpectedDistinct() {
    Answer a;
    for (int32_t n = 0; n < kSmallLookups; ++n) {
        const int32_t lo = LookupKeys()[static_cast<size_t>(n)];
        std::vector<int32_t> values;
        for (int32_t id = lo; id < SmallEnd(lo); ++id) values.push_back(AOf(id));
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        for (const int32_t v : values) {
            ++a.rows;
            a.sum += v;
        }
    }
    return a;
}
Answer ExpectedRange() {
    Answer a;
    for (int32_t id = 1; id <= kRows; ++id)
        if (AOf(id) >= kRangeLow && AOf(id) < kRangeHigh) {
            ++a.rows;
            a.sum += id + AOf(id) + static_cast<int64_t>(SOf(id).size());
        }
    return a;
}
// Per group: A + COUNT + SUM(ID).
Answer ExpectedGroups() {
    Answer a{kGroups, 0};
    for (int32_t id = 1; id <= kRows; ++id) a.sum += id + 1;
    for (int32_t g = 0; g < kGroups; ++g) a.sum += g;
    return a;
}
// Per row of the join: T.ID + length of U.NAME.
Answer ExpectedJoin() {
    Answer a;
    for (int32_t id = 1; id <= kRows; ++id) {
        ++a.rows;
        a.sum += id + static_cast<int64_t>(NameOf(AOf(id)).size());
    }
    return a;
}
// The table after an insert workload: COUNT(*) and SUM(A) + SUM(ID).
Answer ExpectedTable(int32_t rows) {
    Answer a{rows, 0};
    for (int32_t id = 1; id <= rows; ++id) a.sum += id + AOf(id);
    return a;
}

// Wrong answers seen, reported at the end.
std::vector<std::string> gFailures;

bool Check(benchmark::State& state, const std::string& what, const Answer& got, const Answer& expected) {
    if (got == expected) return true;
    const std::string text = what + ": " + std::to_string(got.rows) + " rows, sum " + std::to_string(got.sum) +
                             "; expected " + std::to_string(expected.rows) + " rows, sum " +
                             std::to_string(expected.sum);
    std::fprintf(stderr, "WRONG ANSWER %s\n", text.c_str());
    gFailures.push_back(text);
    state.SkipWithError("wrong answer");
    return false;
}

const char* const kCreateT = "CREATE TABLE T (ID INTEGER, A INTEGER, S VARCHAR(40), PRIMARY KEY (ID))";
const char* const kCreateIndex = "CREATE INDEX IX_A ON T (A)";
const char* const kCreateU = "CREATE TABLE U (ID INTEGER, NAME VARCHAR(20), PRIMARY KEY (ID))";
const char* const kInsertT = "INSERT INTO T (ID, A, S) VALUES (:ID, :A, :S)";
const char* const kInsertU = "INSERT INTO U (ID, NAME) VALUES (:ID, :NAME)";
const char* const kLookup = "SELECT A, S FROM T WHERE ID = :ID";
const char* const kRange = "SELECT ID, A, S FROM T WHERE A >= :LO AND A < :HI";
const char* const kOrdered = "SELECT A, S FROM T WHERE ID >= :LO AND ID < :HI ORDER BY S DESC";
const char* const kDistinct = "SELECT DISTINCT A FROM T WHERE ID >= :LO AND ID < :HI";
const char* const kGroupBy = "SELECT A, COUNT(*), SUM(ID) FROM T GROUP BY A";
const char* const kJoin = "SELECT T.ID, U.NAME FROM T, U WHERE T.A = U.ID";
const char* const kTotals = "SELECT COUNT(*), SUM(A) + SUM(ID) FROM T";
const char* const kScan = "SELECT ID, A FROM T";

// ---------------------------------------------------------------------------
// SQLite

// The same SQL, each ":NAME" parameter a numbered one of SQLite's.
class SqliteDb {
public:
    explicit SqliteDb(const std::string& path, bool create = false) {
        if (sqlite3_open(path.c_str(), &FDb) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
        if (create) Exec("PRAGMA page_size=4096");
        Exec("PRAGMA journal_mode=DELETE");
        Exec("PRAGMA synchronous=FULL");
        if (create) {
            Exec(kCreateT);
            Exec(kCreateIndex);
            Exec(kCreateU);
        }
    }
    ~SqliteDb() {
        for (auto& [text, stmt] : FStatements) sqlite3_finalize(stmt);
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
    void Begin() { Exec("BEGIN"); }
    void Commit() { Exec("COMMIT"); }

    void InsertT(int32_t id) {
        sqlite3_stmt* s = Statement(kInsertT);
        const std::string text = SOf(id);
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_int(s, 2, AOf(id));
        sqlite3_bind_text(s, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        Done(s);
    }
    void InsertU(int32_t id) {
        sqlite3_stmt* s = Statement(kInsertU);
        const std::string text = NameOf(id);
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_text(s, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        Done(s);
    }
    // A + length of S of row id, as one answer row.
    void Lookup(int32_t id, Answer& a) {
        sqlite3_stmt* s = Statement(kLookup);
        sqlite3_bind_int(s, 1, id);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            a.sum += sqlite3_column_int(s, 0) + Length(s, 1);
        }
        sqlite3_reset(s);
    }
    void Ordered(int32_t lo, Answer& a) {
        sqlite3_stmt* s = Statement(kOrdered);
        sqlite3_bind_int(s, 1, lo);
        sqlite3_bind_int(s, 2, lo + kSmallRows);
        for (int64_t place = 1; sqlite3_step(s) == SQLITE_ROW; ++place) {
            ++a.rows;
            a.sum += place * (sqlite3_column_int(s, 0) + Length(s, 1));
        }
        sqlite3_reset(s);
    }
    void Distinct(int32_t lo, Answer& a) {
        sqlite3_stmt* s = Statement(kDistinct);
        sqlite3_bind_int(s, 1, lo);
        sqlite3_bind_int(s, 2, lo + kSmallRows);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            a.sum += sqlite3_column_int(s, 0);
        }
        sqlite3_reset(s);
    }
    Answer Range() {
        sqlite3_stmt* s = Statement(kRange);
        sqlite3_bind_int(s, 1, kRangeLow);
        sqlite3_bind_int(s, 2, kRangeHigh);
        Answer a;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            a.sum += sqlite3_column_int64(s, 0) + sqlite3_column_int64(s, 1) + Length(s, 2);
        }
        sqlite3_reset(s);
        return a;
    }
    Answer GroupBy() { return SumOfColumns(kGroupBy); }
    Answer Scan() { return SumOfColumns(kScan); }
    Answer Join() {
        sqlite3_stmt* s = Statement(kJoin);
        Answer a;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            a.sum += sqlite3_column_int64(s, 0) + Length(s, 1);
        }
        sqlite3_reset(s);
        return a;
    }
    // COUNT(*) and the checksum of the table.
    Answer Totals() {
        sqlite3_stmt* s = Statement(kTotals);
        Answer a;
        if (sqlite3_step(s) == SQLITE_ROW) a = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
        sqlite3_reset(s);
        return a;
    }

private:
    sqlite3_stmt* Statement(const char* sql) {
        sqlite3_stmt*& stmt = FStatements[sql];
        if (!stmt) {
            std::string text = sql;
            for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at)) {
                size_t end = at + 1;
                while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                    ++end;
                text.replace(at, end - at, "?");
            }
            if (sqlite3_prepare_v2(FDb, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(FDb));
        }
        return stmt;
    }
    void Done(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(FDb));
        sqlite3_reset(s);
    }
    static int64_t Length(sqlite3_stmt* s, int column) {
        return static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(sqlite3_column_text(s, column))));
    }
    // Every row's integer columns added up.
    Answer SumOfColumns(const char* sql) {
        sqlite3_stmt* s = Statement(sql);
        Answer a;
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            for (int i = 0; i < sqlite3_column_count(s); ++i) a.sum += sqlite3_column_int64(s, i);
        }
        sqlite3_reset(s);
        return a;
    }

    sqlite3* FDb = nullptr;
    std::map<std::string, sqlite3_stmt*> FStatements;
};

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
// The sides

enum Side { kEncrypted, kPlain, kSqlite };
const char* const kSideNames[] = {"encrypted", "plain", "sqlite"};

// A fresh file of the side with the empty tables, for the insert workloads.
struct FreshFile {
    TempFolder folder;
    std::unique_ptr<OurDb> ours;
    std::unique_ptr<SqliteDb> sqlite;
    explicit FreshFile(Side side) {
        if (side == kSqlite)
            sqlite = std::make_unique<SqliteDb>(folder.Path("w.sqlite"), true);
        else
            ours = std::make_unique<OurDb>("WRITE", folder.Path("w.voz"), side == kEncrypted, true);
    }
};

template <class Db>
void Fill(Db& db, int32_t rows) {
    db.Begin();
    for (int32_t id = 1; id <= rows; ++id) db.InsertT(id);
    for (int32_t id = 0; id < kGroups; ++id) db.InsertU(id);
    db.Commit();
}

// The read workloads share one file per side, filled once, then opened
// afresh as a program opens a file made earlier; a copy of each is the
// file OpenQuery opens.
struct ReadFiles {
    TempFolder folder;
    std::unique_ptr<OurDb> encrypted, plain;
    std::unique_ptr<SqliteDb> sqlite;
    ReadFiles() {
        Fill(*std::make_unique<OurDb>("FILL", folder.Path("enc.voz"), true, true), kRows);
        Fill(*std::make_unique<OurDb>("FILL", folder.Path("plain.voz"), false, true), kRows);
        Fill(*std::make_unique<SqliteDb>(folder.Path("read.sqlite"), true), kRows);
        for (const char* name : {"enc.voz", "plain.voz", "read.sqlite"})
            std::filesystem::copy_file(folder.Path(name), folder.Path(std::string("open-") + name));
        encrypted = std::make_unique<OurDb>("READENC", folder.Path("enc.voz"), true);
        plain = std::make_unique<OurDb>("READPLAIN", folder.Path("plain.voz"), false);
        sqlite = std::make_unique<SqliteDb>(folder.Path("read.sqlite"));
    }
    std::string OpenPath(Side side) const {
        return folder.Path(side == kEncrypted ? "open-enc.voz" : side == kPlain ? "open-plain.voz" : "open-read.sqlite");
    }
};

std::unique_ptr<ReadFiles> gFiles;

ReadFiles& Files() {
    if (!gFiles) gFiles = std::make_unique<ReadFiles>();
    return *gFiles;
}

template <class Db>
constexpr bool IsOurs = std::is_same_v<std::remove_cvref_t<Db>, OurDb>;

// Runs fn on the side's open read file.
template <class Fn>
auto OnReadFile(Side side, Fn&& fn) {
    ReadFiles& f = Files();
    if (side == kSqlite) return fn(*f.sqlite);
    return fn(side == kEncrypted ? *f.encrypted : *f.plain);
}

// ---------------------------------------------------------------------------
// The workloads; every one runs once per benchmark run (one iteration).

template <Side S>
void InsertSql(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto file = std::make_unique<FreshFile>(S);
        state.ResumeTiming();
        const auto run = [](auto& db) {
            db.Begin();
            for (int32_t id = 1; id <= kRows; ++id) db.InsertT(id);
            db.Commit();
        };
        if (S == kSqlite) run(*file->sqlite); else run(*file->ours);
        state.PauseTiming();
        Check(state, std::string("InsertSql/") + kSideNames[S],
              S == kSqlite ? file->sqlite->Totals() : file->ours->Totals(), ExpectedTable(kRows));
        file.reset();
        state.ResumeTiming();
    }
}

template <Side S>
void InsertTable(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto file = std::make_unique<FreshFile>(S);
        state.ResumeTiming();
        if constexpr (S == kSqlite) {
            file->sqlite->Begin();
            for (int32_t id = 1; id <= kRows; ++id) file->sqlite->InsertT(id);
            file->sqlite->Commit();
        } else {
            file->ours->Begin();
            for (int32_t id = 1; id <= kRows; ++id) file->ours->AppendT(id);
            file->ours->Commit();
        }
        state.PauseTiming();
        Check(state, std::string("InsertTable/") + kSideNames[S],
              S == kSqlite ? file->sqlite->Totals() : file->ours->Totals(), ExpectedTable(kRows));
        file.reset();
        state.ResumeTiming();
    }
}

template <Side S, bool Table>
void Lookups(benchmark::State& state) {
    Files();
    for (auto _ : state) {
        const Answer a = OnReadFile(S, [](auto& db) {
            Answer a;
            for (int32_t id : LookupKeys()) {
                if constexpr (Table && IsOurs<decltype(db)>)
                    db.FindKey(id, a);
                else
                    db.Lookup(id, a);
            }
            return a;
        });
        Check(state, std::string(Table ? "LookupTable/" : "LookupSql/") + kSideNames[S], a, ExpectedLookups());
    }
}

// The small ordered (Distinct false) or DISTINCT look-ups.
template <Side S, bool Distinct>
void SmallLookups(benchmark::State& state) {
    Files();
    for (auto _ : state) {
        const Answer a = OnReadFile(S, [](auto& db) {
            Answer a;
            for (int32_t n = 0; n < kSmallLookups; ++n) {
                const int32_t lo = LookupKeys()[static_cast<size_t>(n)];
                if constexpr (Distinct)
                    db.Distinct(lo, a);
                else
                    db.Ordered(lo, a);
            }
            return a;
        });
        Check(state, std::string(Distinct ? "DistinctSql/" : "OrderedSql/") + kSideNames[S], a,
              Distinct ? ExpectedDistinct() : ExpectedOrdered());
    }
}

template <Side S, bool Table>
void Range(benchmark::State& state) {
    Files();
    for (auto _ : state) {
        const Answer a = OnReadFile(S, [](auto& db) {
            if constexpr (Table && IsOurs<decltype(db)>)
                return db.SetRange();
            else
                return db.Range();
        });
        Check(state, std::string(Table ? "RangeTable/" : "RangeSql/") + kSideNames[S], a, ExpectedRange());
    }
}

template <Side S>
void GroupBy(benchmark::State& state) {
    Files();
    for (auto _ : state)
        Check(state, std::string("GroupBy/") + kSideNames[S], OnReadFile(S, [](auto& db) { return db.GroupBy(); }),
              ExpectedGroups());
}

template <Side S>
void Join(benchmark::State& state) {
    Files();
    for (auto _ : state)
        Check(state, std::string("Join/") + kSideNames[S], OnReadFile(S, [](auto& db) { return db.Join(); }),
              ExpectedJoin());
}

template <Side S>
void ScanTable(benchmark::State& state) {
    Files();
    for (auto _ : state)
        Check(state, std::string("ScanTable/") + kSideNames[S], OnReadFile(S, [](auto& db) { return db.Scan(); }),
              ExpectedTable(kRows));
}

// The syncs per open and close, and per commit, of the last OpenQuery and
// Committed runs of each side.
std::map<std::string, double> gSyncsPerOpen, gSyncsPerCommit;

template <Side S>
void OpenQuery(benchmark::State& state) {
    const std::string path = Files().OpenPath(S);
    for (auto _ : state) {
        Answer a, expected;
        const int64_t syncs = gSyncs.load();
        for (int32_t n = 0; n < kOpens; ++n) {
            const int32_t id = LookupKeys()[static_cast<size_t>(n)];
            if constexpr (S == kSqlite) {
                SqliteDb db(path);
                db.Lookup(id, a);
            } else {
                OurDb db("OPEN", path, S == kEncrypted);
                db.Lookup(id, a);
            }
            ++expected.rows;
            expected.sum += AOf(id) + static_cast<int64_t>(SOf(id).size());
        }
        gSyncsPerOpen[kSideNames[S]] = double(gSyncs.load() - syncs) / kOpens;
        Check(state, std::string("OpenQuery/") + kSideNames[S], a, expected);
    }
}

template <Side S>
void Committed(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto file = std::make_unique<FreshFile>(S);
        const int64_t syncs = gSyncs.load();
        state.ResumeTiming();
        for (int32_t id = 1; id <= kCommitted; ++id) {
            if constexpr (S == kSqlite)
                file->sqlite->InsertT(id);
            else
                file->ours->InsertT(id);
        }
        state.PauseTiming();
        gSyncsPerCommit[kSideNames[S]] = double(gSyncs.load() - syncs) / kCommitted;
        Check(state, std::string("Committed/") + kSideNames[S],
              S == kSqlite ? file->sqlite->Totals() : file->ours->Totals(), ExpectedTable(kCommitted));
        file.reset();
        state.ResumeTiming();
    }
}

// ---------------------------------------------------------------------------
// The ratios

const char* const kWorkloads[] = {"InsertSql", "InsertTable", "LookupSql",   "LookupTable", "OrderedSql",
                                  "DistinctSql", "RangeSql",   "RangeTable",  "GroupBy",     "Join",
                                  "OpenQuery", "Committed",   "ScanTable"};

// One round: every workload once on each side, ours first.
void RegisterRound() {
    using Fn = void (*)(benchmark::State&);
    const auto add = [](const char* workload, Fn encrypted, Fn plain, Fn sqlite) {
        const Fn fns[] = {encrypted, plain, sqlite};
        for (int side = 0; side < 3; ++side)
            benchmark::RegisterBenchmark((std::string(workload) + "/" + kSideNames[side]).c_str(),
                                         [fn = fns[side]](benchmark::State& state) {
                                             const long faults = bench::MinorFaults();
                                             fn(state);
                                             state.counters["faults"] = double(bench::MinorFaults() - faults);
                                         })
                ->Iterations(1)
                ->Repetitions(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    };
    add("InsertSql", InsertSql<kEncrypted>, InsertSql<kPlain>, InsertSql<kSqlite>);
    add("InsertTable", InsertTable<kEncrypted>, InsertTable<kPlain>, InsertTable<kSqlite>);
    add("LookupSql", Lookups<kEncrypted, false>, Lookups<kPlain, false>, Lookups<kSqlite, false>);
    add("LookupTable", Lookups<kEncrypted, true>, Lookups<kPlain, true>, Lookups<kSqlite, true>);
    add("OrderedSql", SmallLookups<kEncrypted, false>, SmallLookups<kPlain, false>, SmallLookups<kSqlite, false>);
    add("DistinctSql", SmallLookups<kEncrypted, true>, SmallLookups<kPlain, true>, SmallLookups<kSqlite, true>);
    add("RangeSql", Range<kEncrypted, false>, Range<kPlain, false>, Range<kSqlite, false>);
    add("RangeTable", Range<kEncrypted, true>, Range<kPlain, true>, Range<kSqlite, true>);
    add("GroupBy", GroupBy<kEncrypted>, GroupBy<kPlain>, GroupBy<kSqlite>);
    add("Join", Join<kEncrypted>, Join<kPlain>, Join<kSqlite>);
    add("OpenQuery", OpenQuery<kEncrypted>, OpenQuery<kPlain>, OpenQuery<kSqlite>);
    add("Committed", Committed<kEncrypted>, Committed<kPlain>, Committed<kSqlite>);
    add("ScanTable", ScanTable<kEncrypted>, ScanTable<kPlain>, ScanTable<kSqlite>);
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark, as host, has the heap keep what both engines free: a
    // run then works in the pages the last run used, on either side.
    SQLRuntime runtime(EngineRuntimeOptions{.KeepFreedHeap = true});
    int rounds = 5;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    for (int round = 0; round < rounds; ++round) RegisterRound();
    std::vector<bench::RatioReporter::Side> sides;
    for (const char* side : kSideNames) sides.push_back({side, side});
    bench::RatioReporter reporter(std::vector<std::string>(std::begin(kWorkloads), std::end(kWorkloads)),
                                  std::move(sides));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    for (const auto& [side, syncs] : gSyncsPerOpen)
        std::printf("OpenQuery    %-9s %.2f syncs per open and close\n", side.c_str(), syncs);
    for (const auto& [side, syncs] : gSyncsPerCommit)
        std::printf("Committed    %-9s %.2f syncs per commit\n", side.c_str(), syncs);
    gFiles.reset();
    benchmark::Shutdown();
    for (const std::string& failure : gFailures) std::fprintf(stderr, "WRONG ANSWER %s\n", failure.c_str());
    return gFailures.empty() ? 0 : 1;
}
