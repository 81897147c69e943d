// Key ranges and filters read through the record search, checked against
// SQLite on the same rows: two integer columns with duplicates and NULLs,
// an index on (A ascending, B descending). SQLite sorts NULL first going
// up and last going down, which is this index's order.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/storage/core/SearchFixture.h"

using namespace voz_search_test;

namespace {

constexpr int32_t A = 0, B = 1;

class Sqlite {
public:
    Sqlite() { EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
    ~Sqlite() { sqlite3_close(db); }
    void Exec(const std::string& sql) {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    }
    std::vector<int32_t> Ids(const std::string& sql) {
        std::vector<int32_t> ids;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        while (st && sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return ids;
    }

private:
    sqlite3* db = nullptr;
};

std::string Sql(const Value& v) { return v ? std::to_string(*v) : "NULL"; }

// Where a row's column lies against a bound value in index order, as SQL:
// ascending NULL sorts first, descending last.
std::string Above(const std::string& col, int32_t v, bool desc) {
    return desc ? "(" + col + " < " + std::to_string(v) + " OR " + col + " IS NULL)" : col + " > " + std::to_string(v);
}
std::string Below(const std::string& col, int32_t v, bool desc) {
    return desc ? col + " > " + std::to_string(v) : "(" + col + " < " + std::to_string(v) + " OR " + col + " IS NULL)";
}
std::string Equal(const std::string& col, int32_t v) { return col + " = " + std::to_string(v); }

// The key (a[, b]) against a bound over its columns: above (or at, unless
// exclusive) a start, below (or at) an end.
std::string Bound(const std::vector<int32_t>& key, bool start, bool exclusive) {
    auto beyond = [&](const std::string& col, int32_t v, bool desc) {
        return start ? Above(col, v, desc) : Below(col, v, desc);
    };
    if (key.size() == 1) {
        const std::string b = beyond("a", key[0], false);
        return exclusive ? b : "(" + b + " OR " + Equal("a", key[0]) + ")";
    }
    std::string second = beyond("b", key[1], true);
    if (!exclusive) second = "(" + second + " OR " + Equal("b", key[1]) + ")";
    return "(" + beyond("a", key[0], false) + " OR (" + Equal("a", key[0]) + " AND " + second + "))";
}

struct Rows : SearchFixture {
    Rows() : SearchFixture({"A", "B"}, {{"AB", {{"A", false}, {"B", true}}}}) { ShareIndexDefs(); }
    std::vector<int32_t> ReadIds(bool forward) {
        forward ? First() : Last();
        std::vector<int32_t> ids;
        while (ids.size() < 10000 && table->GetRecordBuffer(&cursor, forward ? grmNext : grmPrior) == grrOK)
            ids.push_back(cursor.CurrentRecordID.PageNo);
        return ids;
    }
    Bytes Key(const std::vector<int32_t>& values) {
        std::vector<Value> record = {Null, Null};
        for (size_t i = 0; i < values.size(); ++i) record[i] = values[i];
        Bytes key = Record(record);
        key.resize(static_cast<size_t>(cursor.KeyBufferSize()), 0);
        return key;
    }
};

// 2,000 rows, a tenth of each column NULL, values 0..20 (many repeats);
// rows get ids 1, 2, ... in both.
void Fill(Rows& t, Sqlite& db, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> value(0, 20), tenth(0, 9);
    db.Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b INT)");
    db.Exec("BEGIN");
    for (int32_t i = 1; i <= 2000; ++i) {
        const Value a = tenth(rng) == 0 ? Null : Value(value(rng));
        const Value b = tenth(rng) == 0 ? Null : Value(value(rng));
        ASSERT_EQ(t.Insert({a, b}).PageNo, i);
        db.Exec("INSERT INTO t VALUES(" + std::to_string(i) + ", " + Sql(a) + ", " + Sql(b) + ")");
    }
    db.Exec("COMMIT");
}

TEST(RangeOracle, KeyRangesReadForwardAndBackwardAsSqliteOrdersThem) {
    Rows t;
    Sqlite db;
    Fill(t, db, 20261212);
    t.SetIndex("AB");
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> value(-1, 21), columns(0, 2), coin(0, 1);
    for (int run = 0; run < 50; ++run) {
        std::vector<int32_t> start(static_cast<size_t>(columns(rng))), end(static_cast<size_t>(columns(rng)));
        for (int32_t& v : start) v = value(rng);
        for (int32_t& v : end) v = value(rng);
        if (start.empty() && end.empty()) start = {value(rng)};
        const bool startExclusive = coin(rng) == 1, endExclusive = coin(rng) == 1;
        Bytes startKey = t.Key(start), endKey = t.Key(end);
        t.cursor.ApplyRange(start.empty() ? nullptr : startKey.data(), end.empty() ? nullptr : endKey.data(),
                            static_cast<int32_t>(start.size()), static_cast<int32_t>(end.size()), startExclusive,
                            endExclusive);
        std::string where = "1";
        if (!start.empty()) where += " AND " + Bound(start, true, startExclusive);
        if (!end.empty()) where += " AND " + Bound(end, false, endExclusive);
        const std::vector<int32_t> expected = db.Ids("SELECT id FROM t WHERE " + where + " ORDER BY a, b DESC, id");
        const std::vector<int32_t> forward = t.ReadIds(true);
        std::vector<int32_t> backward = t.ReadIds(false);
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, expected) << where;
        EXPECT_EQ(backward, expected) << where;
        EXPECT_EQ(t.table->GetRecordCount(&t.cursor), static_cast<int64_t>(expected.size())) << where;
        t.cursor.ResetRange();
    }
}

TEST(RangeOracle, ANumericComparisonReturnsNoNullRowWithOrWithoutTheIndex) {
    Rows t;
    Sqlite db;
    Fill(t, db, 99);
    const std::vector<int32_t> expected = db.Ids("SELECT id FROM t WHERE a < 5 ORDER BY a, b DESC, id");
    ASSERT_FALSE(expected.empty());
    // In the index's order, the range drawn from the filter is scanned.
    t.SetIndex("AB");
    t.Filter().Add(A, scLower, 5);
    EXPECT_EQ(t.ReadIds(true), expected);
    std::vector<int32_t> backward = t.ReadIds(false);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);
    // In physical order the same rows, by id; the index still serves the
    // search when it is cheaper.
    t.SetIndex("");
    std::vector<int32_t> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(t.ReadIds(true), sorted);
    EXPECT_EQ(t.table->GetRecordCount(&t.cursor), static_cast<int64_t>(expected.size()));
    // And on a table without the index.
    SearchFixture plain({"A", "B"}, {});
    for (const auto& slot : t.Records().slots) plain.Records().slots.push_back(slot);
    plain.Records().SetRecordCount(static_cast<int64_t>(plain.Records().slots.size()));
    plain.Filter().Add(A, scLower, 5);
    plain.First();
    std::vector<int32_t> ids;
    while (plain.table->GetRecordBuffer(&plain.cursor, grmNext) == grrOK) ids.push_back(plain.cursor.CurrentRecordID.PageNo);
    EXPECT_EQ(ids, sorted);
    // Two-valued, NULL is lowest and the NULL rows come in.
    t.cursor.SetFilterExpression(nullptr);
    t.Filter().Add(A, scLower, 5, false);
    EXPECT_EQ(t.ReadIds(true), db.Ids("SELECT id FROM t WHERE a < 5 OR a IS NULL ORDER BY id"));
}

// Short ranges of the index read in physical order, a step at a time both
// ways: each step walks the index range from a leaf entry to the range's
// end, on the leaf or past it, and finds the rows SQLite finds.
TEST(RangeOracle, ShortIndexRangesReadInPhysicalOrderBothWays) {
    Rows t;
    Sqlite db;
    Fill(t, db, 515);
    t.SetIndex("");
    for (int32_t low = -1; low <= 21; ++low)
        for (int32_t width : {0, 1, 3}) {
            for (const bool open : {false, true}) {
                t.cursor.SetFilterExpression(nullptr);
                t.Filter().Add(A, open ? scGreater : scGreaterEqual, low);
                t.Filter().Add(A, open ? scLower : scLowerEqual, low + width);
                const std::string where = "a " + std::string(open ? ">" : ">=") + " " + std::to_string(low) +
                                          " AND a " + (open ? "<" : "<=") + " " + std::to_string(low + width);
                const std::vector<int32_t> expected = db.Ids("SELECT id FROM t WHERE " + where + " ORDER BY id");
                EXPECT_EQ(t.ReadIds(true), expected) << where;
                std::vector<int32_t> backward = t.ReadIds(false);
                std::reverse(backward.begin(), backward.end());
                EXPECT_EQ(backward, expected) << where;
            }
        }
}

// A scan that goes on from record to record keeps what it found of the
// range's ends only while the table is unchanged: rows added or removed in
// the middle of the scan, inside the range and just beyond either end, are
// seen as a fresh scan from the current row would see them.
TEST(RangeOracle, RowsAddedAndRemovedDuringARangeScanAreSeen) {
    struct Case {
        const char* name;
        bool filter;  // the range drawn from a filter, else applied to the cursor
    };
    for (const Case c : {Case{"applied range", false}, Case{"filter", true}}) {
        SCOPED_TRACE(c.name);
        Rows t;
        Sqlite db;
        Fill(t, db, 4242);
        t.SetIndex("AB");
        Bytes startKey = t.Key({5}), endKey = t.Key({10});
        if (c.filter) {
            t.Filter().Add(A, scGreaterEqual, 5);
            t.Filter().Add(A, scLowerEqual, 10);
        } else {
            t.cursor.ApplyRange(startKey.data(), endKey.data(), 1, 1, false, false);
        }
        const std::string range = "SELECT id FROM t WHERE a >= 5 AND a <= 10 ORDER BY a, b DESC, id";
        t.First();
        std::vector<int32_t> seen;
        for (int i = 0; i < 20 && t.table->GetRecordBuffer(&t.cursor, grmNext) == grrOK; ++i)
            seen.push_back(t.cursor.CurrentRecordID.PageNo);
        ASSERT_EQ(seen.size(), 20u);
        // The range's last row goes; rows come at both ends, inside and out.
        const int32_t last = db.Ids(range).back();
        t.Delete(TVOZPageItemID{last, 0});
        db.Exec("DELETE FROM t WHERE id = " + std::to_string(last));
        int32_t id = 2000;
        for (const auto& [a, b] : std::vector<std::pair<Value, Value>>{
                 {10, Null}, {10, 21}, {11, 0}, {9, 3}, {4, 20}, {5, Null}, {Null, 1}}) {
            ASSERT_EQ(t.Insert({a, b}).PageNo, ++id);
            db.Exec("INSERT INTO t VALUES(" + std::to_string(id) + ", " + Sql(a) + ", " + Sql(b) + ")");
        }
        std::vector<int32_t> rest;
        while (rest.size() < 10000 && t.table->GetRecordBuffer(&t.cursor, grmNext) == grrOK)
            rest.push_back(t.cursor.CurrentRecordID.PageNo);
        const std::vector<int32_t> all = db.Ids(range);
        const auto at = std::find(all.begin(), all.end(), seen.back());
        ASSERT_NE(at, all.end());
        EXPECT_EQ(rest, std::vector<int32_t>(at + 1, all.end()));
        EXPECT_EQ(t.ReadIds(true), all);
    }
}

}  // namespace
