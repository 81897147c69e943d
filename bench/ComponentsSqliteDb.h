// The SQLite side of the components benchmark: the same rows and SQL,
// rollback journal, synchronous=FULL, 4 KB pages.
#pragma once

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>

#include "bench/ComponentsRows.h"
#include "bench/SqliteExec.h"

namespace voz::components_bench {

// The same SQL, each ":NAME" parameter a numbered one of SQLite's.
class SqliteDb {
public:
    // The page size is set only on creation, since SQLite applies page_size only before the file
    // has content. Journal mode and synchronous are set on every open, so a reopened file runs
    // with rollback journal and full syncs too.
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
    // Statements are finalized before the close, since sqlite3_close refuses a connection that
    // still has unfinalized statements.
    ~SqliteDb() {
        for (auto& [text, stmt] : FStatements) sqlite3_finalize(stmt);
        sqlite3_close(FDb);
    }
    // Copies are deleted because two owners would finalize the same statements and close the same
    // connection twice.
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void Exec(const char* sql) { voz::bench::SqliteExec(FDb, sql); }
    void Begin() { Exec("BEGIN"); }
    void Commit() { Exec("COMMIT"); }

    void InsertT(int32_t id) {
        sqlite3_stmt* s = Statement(kInsertT);
        const std::string text = SOf(id);
        // Bind indexes start at 1 and follow the order of the ":NAME" parameters, since Statement
        // turns each one into a plain "?".
        sqlite3_bind_int(s, 1, id);
        sqlite3_bind_int(s, 2, AOf(id));
        // SQLITE_TRANSIENT makes SQLite copy the text, because text is destroyed when the method
        // returns.
        sqlite3_bind_text(s, 3, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        Done(s);
    }
    // The table component's cases run the same SQL.
    void AppendT(int32_t id) { InsertT(id); }
    void FindKey(int32_t id, Answer& a) { Lookup(id, a); }
    Answer SetRange() { return Range(); }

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
        // Lookup adds to the caller's Answer, and an absent id adds nothing. For id 1: A = 7919 %
        // 1000 = 919 and S "row number 1 of table T" is 23 bytes, so sum grows by 942.
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++a.rows;
            a.sum += sqlite3_column_int(s, 0) + Length(s, 1);
        }
        // The reset lets the cached statement run again with new bindings on the next call.
        sqlite3_reset(s);
    }
    void Ordered(int32_t lo, Answer& a) {
        sqlite3_stmt* s = Statement(kOrdered);
        sqlite3_bind_int(s, 1, lo);
        // HI is lo + kSmallRows; IDs past the table's end are simply absent, as SmallEnd expects.
        sqlite3_bind_int(s, 2, lo + kSmallRows);
        // Each row is weighted by its place, starting at 1. A wrong ORDER BY S DESC then changes
        // the sum, as in ExpectedOrdered.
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
    // SumOfColumns adds up A, COUNT and SUM(ID) for each group; for Scan it adds ID and A.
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
        // COUNT(*) always yields one row; on an empty table SUM is NULL, which
        // sqlite3_column_int64 reads as 0.
        if (sqlite3_step(s) == SQLITE_ROW) a = {sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1)};
        sqlite3_reset(s);
        return a;
    }

private:
    sqlite3_stmt* Statement(const char* sql) {
        // operator[] inserts a null pointer for unseen SQL, so each text is prepared once and then
        // reused.
        sqlite3_stmt*& stmt = FStatements[sql];
        if (!stmt) {
            std::string text = sql;
            // Each ':' and the name after it become "?", so ":ID" becomes "?". The search resumes
            // at at, where the '?' now stands.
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
        // Any step result but SQLITE_DONE, such as a duplicate primary key, throws with SQLite's
        // message.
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
    // The statements are keyed by their SQL text before the rewrite; they are owned here and
    // finalized by the destructor.
    std::map<std::string, sqlite3_stmt*> FStatements;
};

}  // namespace voz::components_bench
