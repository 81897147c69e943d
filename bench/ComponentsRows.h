// The rows every side of the components benchmark holds, the answers each
// workload must give from them, and the SQL both sides run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace voz::components_bench {

// The rows of T (--rows=N); the groups, look-ups and commits stay as they
// are at every size, so that a larger table shows what the size alone costs.
inline int32_t gRows = 100000;
constexpr int32_t kGroups = 1000;
constexpr int32_t kLookups = 10000;
// The small ordered and DISTINCT look-ups: how many, and rows each.
constexpr int32_t kSmallLookups = 2000, kSmallRows = 4;
constexpr int32_t kRangeLow = 450, kRangeHigh = 550;  // A in [low, high)
constexpr int32_t kCommitted = 200;
constexpr int32_t kOpens = 20;

// ---------------------------------------------------------------------------
// The rows, the same for every side

inline int32_t AOf(int32_t id) { return static_cast<int32_t>((static_cast<int64_t>(id) * 7919) % kGroups); }
inline std::string SOf(int32_t id) { return "row number " + std::to_string(id) + " of table T"; }
inline std::string NameOf(int32_t id) { return "group " + std::to_string(id); }

inline const std::vector<int32_t>& LookupKeys() {
    static const std::vector<int32_t> keys = [] {
        std::mt19937 rng(2026);
        std::uniform_int_distribution<int32_t> id(1, gRows);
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
inline Answer ExpectedLookups() {
    Answer a;
    for (int32_t id : LookupKeys()) {
        ++a.rows;
        a.sum += AOf(id) + static_cast<int64_t>(SOf(id).size());
    }
    return a;
}
// The rows of ID in [lo, lo + kSmallRows) within the table.
inline int32_t SmallEnd(int32_t lo) { return std::min(lo + kSmallRows, gRows + 1); }
// Ordered: each row's A + length of S weighted by its place in the
// answer (S descending), so that the order counts too.
inline Answer ExpectedOrdered() {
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
inline Answer ExpectedDistinct() {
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
inline Answer ExpectedRange() {
    Answer a;
    for (int32_t id = 1; id <= gRows; ++id)
        if (AOf(id) >= kRangeLow && AOf(id) < kRangeHigh) {
            ++a.rows;
            a.sum += id + AOf(id) + static_cast<int64_t>(SOf(id).size());
        }
    return a;
}
// Per group: A + COUNT + SUM(ID).
inline Answer ExpectedGroups() {
    Answer a{kGroups, 0};
    for (int32_t id = 1; id <= gRows; ++id) a.sum += id + 1;
    for (int32_t g = 0; g < kGroups; ++g) a.sum += g;
    return a;
}
// Per row of the join: T.ID + length of U.NAME.
inline Answer ExpectedJoin() {
    Answer a;
    for (int32_t id = 1; id <= gRows; ++id) {
        ++a.rows;
        a.sum += id + static_cast<int64_t>(NameOf(AOf(id)).size());
    }
    return a;
}
// The table after an insert workload: COUNT(*) and SUM(A) + SUM(ID).
inline Answer ExpectedTable(int32_t rows) {
    Answer a{rows, 0};
    for (int32_t id = 1; id <= rows; ++id) a.sum += id + AOf(id);
    return a;
}

// Wrong answers seen, reported at the end.
inline std::vector<std::string> gFailures;

inline bool Check(const std::string& what, const Answer& got, const Answer& expected) {
    if (got == expected) return true;
    const std::string text = what + ": " + std::to_string(got.rows) + " rows, sum " + std::to_string(got.sum) +
                             "; expected " + std::to_string(expected.rows) + " rows, sum " +
                             std::to_string(expected.sum);
    std::fprintf(stderr, "WRONG ANSWER %s\n", text.c_str());
    gFailures.push_back(text);
    return false;
}

inline const char* const kCreateT = "CREATE TABLE T (ID INTEGER, A INTEGER, S VARCHAR(40), PRIMARY KEY (ID))";
inline const char* const kCreateIndex = "CREATE INDEX IX_A ON T (A)";
inline const char* const kCreateU = "CREATE TABLE U (ID INTEGER, NAME VARCHAR(20), PRIMARY KEY (ID))";
inline const char* const kInsertT = "INSERT INTO T (ID, A, S) VALUES (:ID, :A, :S)";
inline const char* const kInsertU = "INSERT INTO U (ID, NAME) VALUES (:ID, :NAME)";
inline const char* const kLookup = "SELECT A, S FROM T WHERE ID = :ID";
inline const char* const kRange = "SELECT ID, A, S FROM T WHERE A >= :LO AND A < :HI";
inline const char* const kOrdered = "SELECT A, S FROM T WHERE ID >= :LO AND ID < :HI ORDER BY S DESC";
inline const char* const kDistinct = "SELECT DISTINCT A FROM T WHERE ID >= :LO AND ID < :HI";
inline const char* const kGroupBy = "SELECT A, COUNT(*), SUM(ID) FROM T GROUP BY A";
inline const char* const kJoin = "SELECT T.ID, U.NAME FROM T, U WHERE T.A = U.ID";
inline const char* const kTotals = "SELECT COUNT(*), SUM(A) + SUM(ID) FROM T";
inline const char* const kScan = "SELECT ID, A FROM T";

}  // namespace voz::components_bench
