// Filter evaluation as the storage engine runs it: one expression bound to
// a cursor, pointed at each of 100,000 record buffers in turn and asked for
// its result. Three filters: a comparison, a LIKE, and an AND of three
// conditions.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZRuntime.h"
#include "engine/sql/VOZExpressions.h"
#include "tests/engine/sql/expr/ExprTestCursor.h"

namespace {

using namespace voz;
using voz_test::ExprTestCursor;

constexpr int32_t kRows = 100000;

// Table (A Integer, B Integer, NAME String 20) with kRows records in memory.
struct Table {
    // Declares the three fields and lays them out before any record buffer is allocated, then
    // fills kRows buffers where row i holds A = i, B = i % 10 and NAME "N" followed by i, e.g. row
    // 42 gets 42, 2, "N42".
    Table() {
        cursor.AddField("A", aftInteger);
        cursor.AddField("B", aftInteger);
        cursor.AddField("NAME", aftString, 20);
        cursor.Layout();
        for (int32_t i = 0; i < kRows; ++i) {
            uint8_t* r = cursor.AllocateRecordBuffer();
            TVOZVariant a, b, name;
            a.SetDataAsSignedInt32(i);
            b.SetDataAsSignedInt32(i % 10);
            std::string text = "N";
            text += std::to_string(i);
            name.SetDataAsAnsiString(text);
            cursor.SetFieldValue(a, 0, true, r);
            cursor.SetFieldValue(b, 1, true, r);
            cursor.SetFieldValue(name, 2, true, r);
            rows.push_back(r);
        }
        // Leaves the cursor on the first record before any filter is bound to it.
        cursor.SetCurrentRecordBuffer(rows[0]);
    }
    ~Table() {
        // Detaches the current buffer before the buffers are freed, so the cursor keeps no pointer
        // into freed memory.
        cursor.SetCurrentRecordBuffer(nullptr);
        for (uint8_t*& r : rows) cursor.FreeRecordBuffer(r);
    }
    TVOZExprNodePtr Field(const char* name) { return std::make_unique<TVOZExprNodeField>(&cursor, name, ""); }

    ExprTestCursor cursor;
    std::vector<uint8_t*> rows;
};

// Function statics: the runtime is constructed before the table and so destroyed after it, and the
// table is built once, on the first call, then shared by all three benchmarks.
Table& TheTable() {
    static EngineRuntime runtime;
    static Table table;
    return table;
}

TVOZExprNodePtr Int(int32_t v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().SetDataAsSignedInt32(v);
    return n;
}

TVOZExprNodePtr Text(const std::string& v) {
    auto n = std::make_unique<TVOZExprNodeConst>();
    n->Value().SetDataAsAnsiString(v);
    return n;
}

// Children are added in order, value first and pattern second.
TVOZExprNodePtr Like(TVOZExprNodePtr value, const std::string& pattern) {
    auto n = std::make_unique<TVOZExprNodeBoolean>(doLIKE, false, false, u"");
    n->AddChild(std::move(value));
    n->AddChild(Text(pattern));
    return n;
}

// Rebinds the one filter to each record buffer in turn and sums GetResult over all rows; the sum
// from the last iteration becomes the matches counter.
void Run(benchmark::State& state, TVOZSQLExpression& filter) {
    Table& t = TheTable();
    int64_t matches = 0;
    for (auto _ : state) {
        // Reset each pass so the counter reflects one scan of the table, not all iterations.
        matches = 0;
        for (uint8_t* r : t.rows) {
            filter.AssignCursorBuffer(r, false);
            matches += filter.GetResult();
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Comparison(benchmark::State& state) {
    Table& t = TheTable();
    TVOZSQLExpression filter(std::make_unique<TVOZExprNodeComparison>(doGT, t.Field("A"), Int(50000), true, false,
                                                                      false));
    Run(state, filter);
}

void BM_Like(benchmark::State& state) {
    Table& t = TheTable();
    // The pattern matches any name whose digits contain 42, such as N42, N142 or N4200.
    TVOZSQLExpression filter(Like(t.Field("NAME"), "%42%"));
    Run(state, filter);
}

void BM_AndOfThree(benchmark::State& state) {
    Table& t = TheTable();
    // The AND starts with two children and takes a third below, so row 107 (A 107, NAME "N107", B
    // 7) passes all three while row 17 fails on A.
    auto both = std::make_unique<TVOZExprNodeBoolean>(
        doAND, std::make_unique<TVOZExprNodeComparison>(doGT, t.Field("A"), Int(100), true, false, false),
        Like(t.Field("NAME"), "N1%"), false, false);
    both->AddChild(std::make_unique<TVOZExprNodeComparison>(doEQ, t.Field("B"), Int(7), true, false, false));
    TVOZSQLExpression filter(std::move(both));
    Run(state, filter);
}

BENCHMARK(BM_Comparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Like)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AndOfThree)->Unit(benchmark::kMillisecond);

}  // namespace
