// SQLite as the independent reference for query results: the same rows go
// into both engines and the same text (or SQLite's spelling of it) is run
// in both; rows are compared as text, numbers written one way for both.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace voz_query_test {

inline std::string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

class Sqlite {
public:
    Sqlite() { sqlite3_open(":memory:", &FDb); }
    ~Sqlite() { sqlite3_close(FDb); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void Exec(const std::string& Sql) {
        char* error = nullptr;
        if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error("sqlite: " + text + " in " + Sql);
        }
    }

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int64_t Changes() { return sqlite3_changes(FDb); }

    // Each row's columns joined by "|", NULL as "NULL", numbers as
    // NumberText.
    std::vector<std::string> Rows(const std::string& Sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(FDb) + " in " + Sql);
        std::vector<std::string> rows;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += "|";
                switch (sqlite3_column_type(stmt, i)) {
                    case SQLITE_NULL: row += "NULL"; break;
                    case SQLITE_INTEGER: row += std::to_string(sqlite3_column_int64(stmt, i)); break;
                    case SQLITE_FLOAT: row += NumberText(sqlite3_column_double(stmt, i)); break;
                    default: row += reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)); break;
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(stmt);
        return rows;
    }

private:
    sqlite3* FDb = nullptr;
};

// The rows of an open data set in the same form.
inline std::vector<std::string> DataSetRows(db::TDataSet& DataSet) {
    std::vector<std::string> rows;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
        std::string row;
        for (int32_t i = 0; i < DataSet.FieldCount(); ++i) {
            db::TField& field = DataSet.Fields()[i];
            if (i) row += "|";
            if (field.IsNull()) {
                row += "NULL";
                continue;
            }
            switch (field.DataType()) {
                case db::ftFloat:
                case db::ftCurrency:
                case db::ftBCD:
                case db::ftFMTBcd: row += NumberText(field.AsFloat()); break;
                case db::ftSmallint:
                case db::ftInteger:
                case db::ftWord:
                case db::ftAutoInc:
                case db::ftLargeint: row += std::to_string(field.AsLargeInt()); break;
                case db::ftBoolean: row += field.AsBoolean() ? "1" : "0"; break;
                default: row += field.AsString(); break;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> Sorted(std::vector<std::string> Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

}  // namespace voz_query_test
