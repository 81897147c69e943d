// The plan operators over one table of 100,000 rows in the in-memory
// database: a leaf scanning with a filter in place, a leaf finding one row
// by its key, and an operator above
// it materialising its rows into a temporary table (all of them, a tenth
// of them, and all of them ordered by a column without an index).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/VOZSQLRuntime.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/lexer/VOZLexer.h"
#include "engine/sql/plan/VOZAO.h"

namespace {

using namespace voz;

constexpr int32_t kRows = 100000;

// Streams its child's rows and links, as a projection does.
class StreamAO : public TVOZAO {
public:
    explicit StreamAO(std::unique_ptr<TVOZAO> Child) {
        TVOZAO* child = Child.get();
        InternalCreate(std::move(Child), nullptr, "", "");
        for (int32_t i = 0; i < child->FieldCount(); ++i) AddFieldLink(i, false);
        FIsMaterialized = false;
    }
    void InternalFirst() override { LeftAO()->First(); }
    void InternalNext() override { LeftAO()->Next(); }
    bool InternalGetEof() override { return LeftAO()->GetEof(); }
};

void MakeTable() {
    static SQLRuntime runtime;
    static bool made = false;
    if (made) return;
    made = true;
    TVOZTable t;
    t.SetDatabaseName("MEMORY");
    t.SetTableName("BENCH_T");
    t.AdvFieldDefs().Add("ID", aftInteger);
    t.AdvFieldDefs().Add("NAME", aftWideString, 20);
    t.AdvFieldDefs().Add("VAL", aftInteger);
    t.AdvIndexDefs().Add("PK_BENCH_T", "ID", db::ixPrimary);
    t.CreateTable();
    t.Open();
    for (int32_t i = 1; i <= kRows; ++i) {
        t.Append();
        t.FieldByName("ID").SetAsInteger(i);
        t.FieldByName("NAME").SetAsWideString(u"name-" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                              std::u16string(1, char16_t(u'a' + (i / 26) % 26)));
        t.FieldByName("VAL").SetAsInteger(static_cast<int32_t>((static_cast<int64_t>(i) * 7919) % kRows));
        t.Post();
    }
    t.Close();
}

std::unique_ptr<TVOZAOTable> Leaf() {
    auto t = std::make_unique<TVOZTable>();
    t->SetDatabaseName("MEMORY");
    t->SetTableName("BENCH_T");
    return std::make_unique<TVOZAOTable>("BENCH_T", "", nullptr, std::move(t));
}

std::unique_ptr<TVOZSQLExpression> Condition(const std::u16string& Text) {
    auto e = std::make_unique<TVOZSQLExpression>();
    TVOZLexer lexer(Text, nullptr, false);
    lexer.GetNextCommand();
    ParseForBooleanExpression(*e, nullptr, lexer);
    return e;
}

void BM_LeafFilteredScan(benchmark::State& state) {
    MakeTable();
    int64_t rows = 0;
    for (auto _ : state) {
        auto leaf = Leaf();
        leaf->SetFilter(Condition(u"VAL < 10000"));
        leaf->Execute(true, nullptr, nullptr);
        TVOZVariant v;
        for (leaf->First(); !leaf->GetEof(); leaf->Next()) {
            leaf->GetFieldValue(v, 2, false, true);
            ++rows;
        }
    }
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(BM_LeafFilteredScan)->Unit(benchmark::kMillisecond);

// An equality on the primary key: the storage engine serves it from the
// index instead of reading 100,000 rows.
void BM_LeafIndexedLookup(benchmark::State& state) {
    MakeTable();
    int64_t rows = 0;
    auto leaf = Leaf();
    leaf->SetFilter(Condition(u"ID = 54321"));
    leaf->Execute(true, nullptr, nullptr);
    for (auto _ : state) {
        for (leaf->First(); !leaf->GetEof(); leaf->Next()) ++rows;
    }
    if (rows != static_cast<int64_t>(state.iterations())) state.SkipWithError("not one row per look-up");
}
BENCHMARK(BM_LeafIndexedLookup)->Unit(benchmark::kMicrosecond);

void Materialize(benchmark::State& state, const std::u16string& Filter, const char* Order) {
    MakeTable();
    for (auto _ : state) {
        auto leaf = Leaf();
        if (!Filter.empty()) leaf->SetFilter(Condition(Filter));
        auto root = std::make_unique<StreamAO>(std::move(leaf));
        TVOZFields all;
        root->SetResultFields(all, false);
        if (*Order) root->SetIndex(Order, Order, "");
        root->Execute(true, nullptr, nullptr);
        benchmark::DoNotOptimize(root->GetRecordCount());
    }
}

void BM_MaterializeTenth(benchmark::State& state) { Materialize(state, u"VAL < 10000", ""); }
void BM_MaterializeAll(benchmark::State& state) { Materialize(state, u"", ""); }
void BM_MaterializeAllOrdered(benchmark::State& state) { Materialize(state, u"", "NAME"); }
BENCHMARK(BM_MaterializeTenth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterializeAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaterializeAllOrdered)->Unit(benchmark::kMillisecond);

}  // namespace
