// String comparison and LIKE over one million short Persian texts, wide and
// 8-bit (Windows-1256).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VOZConverts.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Collation.h"

namespace {

constexpr size_t kCount = 1000000;

// Built once, on the first call, and shared by every benchmark; the fixed seed gives the same
// million texts on every run, so timings compare across builds.
const std::vector<std::u16string>& WideTexts() {
    static const std::vector<std::u16string> texts = [] {
        static const char16_t letters[] = u"\u0622\u0627\u0628\u067E\u062A\u062B\u062C\u0686\u062D\u062E\u062F"
                                          u"\u0630\u0631\u0632\u0698\u0633\u0634\u0635\u0636\u0637\u0638\u0639"
                                          u"\u063A\u0641\u0642\u06A9\u06AF\u0644\u0645\u0646\u0648\u0647\u06CC";
        // The array's terminating zero is not a letter, so it is left out of the count.
        const size_t letterCount = std::size(letters) - 1;
        std::mt19937 rng(1403);
        std::vector<std::u16string> v;
        v.reserve(kCount);
        for (size_t i = 0; i < kCount; ++i) {
            std::u16string s;
            // Each text has 3 to 10 letters, since rng() % 8 gives 0 to 7.
            const size_t length = 3 + rng() % 8;
            for (size_t k = 0; k < length; ++k) {
                s += letters[rng() % letterCount];
                // A blank or a zero-width non-joiner follows a letter about one time in twelve,
                // never after the last one, so no text starts or ends with one.
                if (k + 1 < length && rng() % 12 == 0) s += rng() % 2 ? u' ' : u'\u200C';
            }
            v.push_back(std::move(s));
        }
        return v;
    }();
    return texts;
}

// The same texts as WideTexts, in the same order, converted once on first use, so the wide and
// 8-bit benchmarks compare like with like.
const std::vector<std::string>& AnsiTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> v;
        v.reserve(kCount);
        for (const auto& w : WideTexts()) v.push_back(rtl::WideToCp1256(w));
        return v;
    }();
    return texts;
}

void BM_CompareWide(benchmark::State& state) {
    const auto& t = WideTexts();
    const bool ignoreCase = state.range(0) != 0;
    for (auto _ : state) {
        int sum = 0;
        // Each text is compared with its neighbour, giving kCount - 1 comparisons per iteration;
        // the results are summed so the loop cannot be dropped as unused.
        for (size_t i = 0; i + 1 < t.size(); ++i) sum += rtl::CompareWide(t[i], t[i + 1], ignoreCase);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size() - 1));
}
BENCHMARK(BM_CompareWide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CompareCp1256(benchmark::State& state) {
    const auto& t = AnsiTexts();
    const bool ignoreCase = state.range(0) != 0;
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 0; i + 1 < t.size(); ++i) sum += rtl::CompareCp1256(t[i], t[i + 1], ignoreCase);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size() - 1));
}
BENCHMARK(BM_CompareCp1256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SortWide(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each iteration copies the unsorted texts outside the timing
        // and sorts the same order.
        auto t = WideTexts();
        state.ResumeTiming();
        std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return rtl::CompareWide(a, b) < 0; });
        benchmark::DoNotOptimize(t.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCount));
}
BENCHMARK(BM_SortWide)->Unit(benchmark::kMillisecond)->Iterations(3);

// Patterns: a prefix, a contained letter pair, a suffix with "_", and a
// search-box pattern with many "%".
const std::u16string kWidePatterns[] = {
    u"\u0628%",
    u"%\u0631\u0627%",
    u"%\u0646_",
    u"%\u0627%\u0628%\u062A%\u0633%\u0645%",
};

void BM_LikeWide(benchmark::State& state) {
    const auto& t = WideTexts();
    // range(0) picks one of the four patterns; range(1) chooses case-insensitive matching.
    const auto& pattern = kWidePatterns[state.range(0)];
    const bool ignoreCase = state.range(1) != 0;
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& s : t) hits += voz::IsWideStrMatchPattern(s, pattern, false, 0, ignoreCase);
        benchmark::DoNotOptimize(hits);
    }
    // Only the last iteration's count is reported; every iteration finds the same number.
    state.counters["matches"] = double(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
// The product gives 8 runs: 4 patterns, each with and without case.
BENCHMARK(BM_LikeWide)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_LikeCp1256(benchmark::State& state) {
    const auto& t = AnsiTexts();
    // The pattern is converted once, before the timed loop.
    const std::string pattern = rtl::WideToCp1256(kWidePatterns[state.range(0)]);
    size_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const auto& s : t) hits += voz::IsStrMatchPattern(s, pattern, false, 0, false);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["matches"] = double(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
// Four runs, one per pattern at indexes 0 to 3.
BENCHMARK(BM_LikeCp1256)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
