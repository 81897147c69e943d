// Throughput of the three buffer compressors on 10 MB of text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"

using namespace voz;

namespace {

// Prose-like text from a fixed vocabulary, the same every run.
const std::vector<uint8_t>& Text() {
    // The text is built only on the first call and shared by every benchmark; each benchmark calls
    // Text() before its timed loop, so the building is never timed.
    static const std::vector<uint8_t> text = [] {
        static const char* const words[] = {
            "the", "engine", "keeps", "every", "record", "in", "pages", "of", "a", "single", "file", "and",
            "reads", "them", "through", "its", "cache", "calendar", "prayer", "times", "city", "latitude",
            "longitude", "noon", "sunset", "month", "year", "day", "Solar", "Lunar", "Gregorian", "table",
            "index", "key", "value", "compression", "block", "stream", "memory", "while", "when", "before",
            "after", "with", "without", "one", "two", "three", "hundred", "thousand", "database", "session",
            "cursor", "field", "question", "answer", "reminder", "phone", "book", "news", "feed", "album"};
        const size_t count = sizeof words / sizeof words[0];
        std::mt19937 rng(2024);
        std::vector<uint8_t> out;
        // The 64 spare bytes hold the overrun of the last word, its punctuation and a number past
        // 10 MB, which the resize below trims off.
        out.reserve(10 * 1024 * 1024 + 64);
        int sentence = 0;
        while (out.size() < 10 * 1024 * 1024) {
            std::string w = words[rng() % count];
            out.insert(out.end(), w.begin(), w.end());
            // The bound is drawn anew for each word (8 to 16), so a sentence ends after at least 9
            // and at most 17 words.
            if (++sentence > 8 + static_cast<int>(rng() % 9)) {
                out.push_back('.');
                // One sentence end in four, when rng() % 4 is 0, is a newline rather than a space.
                out.push_back(rng() % 4 ? ' ' : '\n');
                sentence = 0;
            } else {
                out.push_back(' ');
            }
            // About one word in 50 is followed by a number below 100000, so the text also has
            // digits.
            if (rng() % 50 == 0) {
                std::string n = std::to_string(rng() % 100000) + " ";
                out.insert(out.end(), n.begin(), n.end());
            }
        }
        // Exactly 10 MB, so the bytes set as processed per iteration match the input.
        out.resize(10 * 1024 * 1024);
        return out;
    }();
    return text;
}

void Compress(benchmark::State& state, TVOZCompressionAlgorithm alg) {
    const auto& text = Text();
    const uint8_t mode = static_cast<uint8_t>(state.range(0));
    // Keeps the size of the last successful pass for the ratio; if the first pass fails it stays
    // 0. For example, 3 MB packed from 10 MB gives 0.3.
    int32_t packedSize = 0;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        if (!VOZInternalCompressBuffer(alg, mode, text.data(), static_cast<int32_t>(text.size()), out, packedSize)) {
            state.SkipWithError("compression failed");
            break;
        }
        // The buffer the compressor returns is freed on every pass, so memory does not grow with
        // the iterations.
        std::free(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["ratio"] = static_cast<double>(packedSize) / static_cast<double>(text.size());
}

void Decompress(benchmark::State& state, TVOZCompressionAlgorithm alg) {
    const auto& text = Text();
    const uint8_t mode = static_cast<uint8_t>(state.range(0));
    uint8_t* packed = nullptr;
    int32_t packedSize = 0;
    // Compressed once, outside the timed loop, so only decompression is measured.
    if (!VOZInternalCompressBuffer(alg, mode, text.data(), static_cast<int32_t>(text.size()), packed, packedSize)) {
        state.SkipWithError("compression failed");
        return;
    }
    for (auto _ : state) {
        uint8_t* out = nullptr;
        // n goes in as the expected size; a call that reports success but gives another length
        // still counts as a failure.
        int32_t n = static_cast<int32_t>(text.size());
        if (!VOZInternalDecompressBuffer(alg, packed, packedSize, out, n) || n != static_cast<int32_t>(text.size())) {
            state.SkipWithError("decompression failed");
            break;
        }
        std::free(out);
    }
    std::free(packed);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK_CAPTURE(Compress, ZLIB, acaZLIB)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, ZLIB, acaZLIB)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compress, BZIP, acaBZIP)->Arg(1)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, BZIP, acaBZIP)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compress, PPM, acaPPM)->Arg(1)->Arg(4)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decompress, PPM, acaPPM)->Arg(1)->Arg(4)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
