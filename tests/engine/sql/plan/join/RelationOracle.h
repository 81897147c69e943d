// Two-sided relations for the combining operators' tests: the same small
// tables in our database (through table components, as the planner's
// leaves see them) and in an in-memory SQLite database (test-only), the
// rows of an operator's result and of an SQLite query as sorted lists of
// row texts, so that results compare as multisets.
#pragma once

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "tests/engine/sql/plan/PlanFixture.h"

namespace voz_plan_test {

// A cell: a value's text, or nothing for NULL.
using TCell = std::optional<std::string>;
using TCells = std::vector<TCell>;

// A column: 'i' Integer, 'd' Double, 's' WideString(20), 'b' Blob.
struct TColumn {
    std::string Name;
    char Type;
};

inline std::string FormatDouble(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// One row as text: cells joined by "|", NULL as "NULL".
inline std::string RowText(const TCells& Row) {
    std::string s;
    for (size_t i = 0; i < Row.size(); ++i) {
        if (i) s += '|';
        s += Row[i] ? *Row[i] : "NULL";
    }
    return s;
}

inline std::string ValueText(const TVOZVariant& v) {
    if (v.IsNull()) return "NULL";
    switch (v.DataType()) {
        case bftWideVarchar:
        case bftWideChar:
        case bftWideClob: return rtl::WideToCp1256(v.GetDataAsWideString());
        case bftVarchar:
        case bftChar:
        case bftClob: return v.GetDataAsAnsiString();
        case bftSingle:
        case bftDouble:
        case bftExtended:
        case bftCurrency: return FormatDouble(v.GetDataAsDouble());
        case bftBlob:
        case bftBytes:
        case bftVarBytes: return "blob:" + std::to_string(v.DataSize());
        default: return std::to_string(v.GetDataAsSignedInt64());
    }
}

// The rows of a materialised operator, read from its result table as the
// query would show them, in the table's order.
inline std::vector<std::string> OrderedResultRows(TVOZAO& AO) {
    std::vector<std::string> rows;
    TVOZTable& t = *AO.ResultDataset();
    const int32_t columns = t.Handle()->VisibleFieldDefs()->GetCount();
    TVOZVariant v;
    for (t.First(); !t.Eof(); t.Next()) {
        std::string row;
        for (int32_t i = 0; i < columns; ++i) {
            t.GetFieldValue(v, i, false);
            if (i) row += '|';
            row += ValueText(v);
        }
        rows.push_back(row);
    }
    return rows;
}

// The same, sorted (results compared as multisets).
inline std::vector<std::string> ResultRows(TVOZAO& AO) {
    std::vector<std::string> rows = OrderedResultRows(AO);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The presented column names of a materialised operator.
inline std::vector<std::string> ResultColumns(TVOZAO& AO) {
    std::vector<std::string> names;
    const TVOZFieldDefs& shown = *AO.ResultDataset()->Handle()->VisibleFieldDefs();
    for (int32_t i = 0; i < shown.GetCount(); ++i) names.push_back(shown.GetDef(i)->Name());
    return names;
}

class SqliteOracle {
public:
    SqliteOracle() { sqlite3_open(":memory:", &FDb); }
    ~SqliteOracle() { sqlite3_close(FDb); }
    SqliteOracle(const SqliteOracle&) = delete;
    SqliteOracle& operator=(const SqliteOracle&) = delete;

    void Exec(const std::string& Sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << Sql << ": " << error;
        sqlite3_free(error);
    }
    void AddTable(const std::string& Name, const std::vector<TColumn>& Columns, const std::vector<TCells>& Rows) {
        std::string ddl = "CREATE TABLE " + Name + "(";
        for (size_t i = 0; i < Columns.size(); ++i) {
            if (i) ddl += ",";
            ddl += Columns[i].Name + (Columns[i].Type == 'i' ? " INTEGER" : Columns[i].Type == 'd' ? " REAL" : " TEXT");
        }
        Exec(ddl + ")");
        for (const TCells& row : Rows) {
            std::string sql = "INSERT INTO " + Name + " VALUES(";
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) sql += ",";
                sql += !row[i] ? "NULL" : Columns[i].Type == 's' ? "'" + *row[i] + "'" : *row[i];
            }
            Exec(sql + ")");
        }
    }
    // The query's rows, sorted, formatted as ResultRows formats ours.
    std::vector<std::string> Rows(const std::string& Sql) {
        std::vector<std::string> rows = OrderedRows(Sql);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The query's rows in its order.
    std::vector<std::string> OrderedRows(const std::string& Sql) {
        std::vector<std::string> rows;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &st, nullptr), SQLITE_OK) << Sql << ": " << sqlite3_errmsg(FDb);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c) row += '|';
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL: row += "NULL"; break;
                    case SQLITE_FLOAT: row += FormatDouble(sqlite3_column_double(st, c)); break;
                    case SQLITE_INTEGER: row += std::to_string(sqlite3_column_int64(st, c)); break;
                    default: row += reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                }
            }
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        return rows;
    }

private:
    sqlite3* FDb = nullptr;
};

// The plan fixture with tables made on both sides.
class RelationTest : public PlanTest {
protected:
    void AddTable(const std::string& Name, const std::vector<TColumn>& Columns, const std::vector<TCells>& Rows) {
        TVOZTable t;
        t.SetDatabaseName("D");
        t.SetTableName(Name);
        for (const TColumn& c : Columns) {
            switch (c.Type) {
                case 'i': t.AdvFieldDefs().Add(c.Name, aftInteger); break;
                case 'd': t.AdvFieldDefs().Add(c.Name, aftDouble); break;
                case 'b': t.AdvFieldDefs().Add(c.Name, aftBlob); break;
                default: t.AdvFieldDefs().Add(c.Name, aftWideString, 20); break;
            }
        }
        t.CreateTable();
        t.Open();
        for (const TCells& row : Rows) {
            t.Append();
            for (size_t i = 0; i < row.size(); ++i) {
                if (!row[i]) continue;
                db::TField& f = t.FieldByName(Columns[i].Name);
                switch (Columns[i].Type) {
                    case 'i': f.SetAsInteger(std::stoi(*row[i])); break;
                    case 'd': f.SetAsFloat(std::stod(*row[i])); break;
                    default: f.SetAsWideString(rtl::Cp1256ToWide(*row[i])); break;
                }
            }
            t.Post();
        }
        t.Close();
        if (std::none_of(Columns.begin(), Columns.end(), [](const TColumn& c) { return c.Type == 'b'; }))
            Sqlite.AddTable(Name, Columns, Rows);
    }

    // Drops a table on both sides.
    void DropTable(const std::string& Name) {
        TableComponent(Name)->DeleteTable();
        Sqlite.Exec("DROP TABLE IF EXISTS " + Name);
    }

    // A leaf with the named columns as its select list.
    std::unique_ptr<TVOZAO> Select(const std::string& Table, const std::vector<std::string>& Columns,
                                   const std::string& Alias = "") {
        auto leaf = Leaf(Table, Alias);
        TVOZFields list;
        for (const std::string& c : Columns) list.push_back(Column(c));
        leaf->SetResultFields(list, false);
        return leaf;
    }

    SqliteOracle Sqlite;
};

// Random rows of (K Integer, X WideString): keys from a small range with
// NULLs (many-to-many matches), lowercase texts.
inline std::vector<TCells> RandomKeyed(uint32_t Seed, int32_t Count, int32_t KeyRange) {
    std::mt19937 gen(Seed);
    std::vector<TCells> rows;
    for (int32_t i = 0; i < Count; ++i) {
        TCells row;
        const int32_t k = static_cast<int32_t>(gen() % static_cast<uint32_t>(KeyRange + 1));
        row.push_back(k == KeyRange ? TCell() : TCell(std::to_string(k)));
        std::string x(1, static_cast<char>('a' + gen() % 6));
        row.push_back(gen() % 7 == 0 ? TCell() : TCell(x));
        rows.push_back(row);
    }
    return rows;
}

inline int32_t NativeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
    return 0;
}

inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVOZException& e) {
        return e.Message();
    }
    return "";
}

}  // namespace voz_plan_test
