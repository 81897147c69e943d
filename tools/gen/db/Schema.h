// The shipped database's tables as the program uses them: every column with
// a type that fits its use and every index the program's look-ups need.
// The generator creates the tables from this list through the table
// component, and the tests check the generated file against it.
//
// Texts are wide strings (short ones with a length in characters, long ones
// wide memos); numbers and flags are 32-bit integers; coordinates doubles;
// pictures BLOBs. Keys the program never sets (a new contact, feed, group or
// timetable entry) are auto-increment columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gen::db {

enum class TColumnType { Integer, AutoInc, Double, WideString, WideMemo, Blob };

struct TColumnSpec {
    std::string Name;
    TColumnType Type = TColumnType::Integer;
    int32_t Size = 0;                     // characters of a wide string
    std::optional<int32_t> Default;       // the value of a new row's integer column
};

struct TIndexSpec {
    std::string Name;
    std::string Fields;  // separated by ";"
    bool Primary = false;
    bool Unique = false;
};

struct TTableSpec {
    std::string Name;
    std::vector<TColumnSpec> Columns;
    std::vector<TIndexSpec> Indexes;
};

// The 26 tables in the order the generator creates them.
const std::vector<TTableSpec>& Schema();

// The table of that name; raises std::out_of_range when there is none.
const TTableSpec& TableSpec(const std::string& Name);

// The number of days each daily content table keys (days of the Solar year).
inline constexpr int32_t kDaysOfYear = 366;

}  // namespace gen::db
