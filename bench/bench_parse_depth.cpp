// Reading deeply nested expressions: brackets and CASE nested up to the
// engine's bound, and a text nested far past it, which is refused at the
// bound. The time per level stays the same at every depth (the reading is
// linear in the depth; the complexity line shows it), and a refusal costs
// what reading up to the bound costs.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZRuntime.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/lexer/VOZLexer.h"
#include "engine/sql/lexer/VOZNestingLevel.h"

namespace {

using namespace voz;

std::u16string Nested(const std::u16string& Open, const std::u16string& Inner, const std::u16string& Close,
                      int64_t Depth) {
    std::u16string text;
    for (int64_t i = 0; i < Depth; ++i) text += Open;
    text += Inner;
    for (int64_t i = 0; i < Depth; ++i) text += Close;
    return text;
}

// Parses Text as a value; true when it was refused for its depth.
bool Parse(const std::u16string& Text) {
    TVOZSQLExpression e;
    TVOZLexer lexer(Text, nullptr, false);
    lexer.GetNextCommand();
    try {
        ParseForValueExpression(e, nullptr, lexer);
    } catch (const EVOZException& x) {
        if (x.NativeError == 30500) return true;
        throw;
    }
    return false;
}

void Run(benchmark::State& State, const std::u16string& Text) {
    static EngineRuntime runtime;
    bool refused = false;
    for (auto _ : State) refused = Parse(Text);
    State.SetComplexityN(State.range(0));
    State.counters["refused"] = refused ? 1 : 0;
}

void BM_NestedBrackets(benchmark::State& State) { Run(State, Nested(u"(", u"1", u")", State.range(0))); }
void BM_NestedCase(benchmark::State& State) {
    Run(State, Nested(u"CASE WHEN 1 = 1 THEN ", u"1", u" END", State.range(0)));
}

}  // namespace

// Within the bound (MaxNestingDepth levels), then far past it.
BENCHMARK(BM_NestedBrackets)->RangeMultiplier(2)->Range(16, 250)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedBrackets)->Arg(17500)->Name("BM_NestedBrackets_Refused");
BENCHMARK(BM_NestedCase)->RangeMultiplier(2)->Range(8, 120)->Complexity(benchmark::oN);
BENCHMARK(BM_NestedCase)->Arg(20000)->Name("BM_NestedCase_Refused");
