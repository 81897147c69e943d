// Runs SQL on SQLite for the benchmarks that measure against it; a failure
// throws with SQLite's own message, so a run never measures a statement
// that did nothing.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>

namespace voz::bench {

inline void SqliteExec(sqlite3* Db, const char* Sql) {
    char* error = nullptr;
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "SQLite failed without a message";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

}  // namespace voz::bench
