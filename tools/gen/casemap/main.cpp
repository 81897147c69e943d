// Writes platform/rtl/CaseMapRuns.h to standard output: ICU's simple upper
// case, lower case and case folding of the BMP as runs of code units that
// move by the same distance, so the library can lay out its tables when it
// is compiled instead of asking ICU 196,608 times in every process.
//
//   voz_gencasemap > platform/rtl/CaseMapRuns.h
#include <unicode/uchar.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    uint32_t first, count, stride;
    int32_t delta;
};

UChar32 Map(int kind, UChar32 c) {
    return kind == 0 ? u_toupper(c) : kind == 1 ? u_tolower(c) : u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

// Units that map elsewhere, as runs: a run takes the next unit when it sits
// at the run's stride (any stride up to 2 for the run's second unit) and
// moves by the same distance.
std::vector<Run> Runs(int kind) {
    std::vector<Run> runs;
    for (UChar32 c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const UChar32 r = Map(kind, c);
        // A mapping across the BMP boundary would change a text's length.
        if (r > 0xFFFF || r == c) continue;
        const int32_t delta = r - c;
        const uint32_t u = static_cast<uint32_t>(c);
        if (!runs.empty()) {
            Run& b = runs.back();
            const uint32_t last = b.first + (b.count - 1) * b.stride;
            const bool extends = b.count == 1 ? u - last <= 2 : u == last + b.stride;
            if (b.delta == delta && extends) {
                if (b.count == 1) b.stride = u - last;
                ++b.count;
                continue;
            }
        }
        runs.push_back({u, 1, 1, delta});
    }
    return runs;
}

}  // namespace

int main() {
    UVersionInfo v;
    u_getUnicodeVersion(v);
    std::printf(
        "// Written by tools/gen/casemap (voz_gencasemap) from ICU's simple case\n"
        "// mappings of the BMP, Unicode %d.%d: {first unit, units, stride, distance}.\n"
        "// Do not edit; CaseMap.cpp lays the tables out from these runs.\n"
        "#pragma once\n\n"
        "#include <cstdint>\n\n"
        "namespace rtl::casemap {\n\n"
        "struct CaseRun {\n"
        "    uint16_t First, Count, Stride;\n"
        "    int32_t Delta;\n"
        "};\n\n"
        "inline constexpr int kUnicodeMajor = %d, kUnicodeMinor = %d;\n",
        v[0], v[1], v[0], v[1]);
    const char* names[3] = {"kUpperRuns", "kLowerRuns", "kFoldRuns"};
    for (int kind = 0; kind < 3; ++kind) {
        const auto runs = Runs(kind);
        std::printf("\ninline constexpr CaseRun %s[] = {\n", names[kind]);
        for (size_t i = 0; i < runs.size(); ++i) {
            const Run& r = runs[i];
            std::printf("%s{0x%04X, %u, %u, %d},%s", i % 4 == 0 ? "    " : " ", r.first, r.count, r.stride, r.delta,
                        i % 4 == 3 || i + 1 == runs.size() ? "\n" : "");
        }
        std::printf("};\n");
    }
    std::printf("\n}  // namespace rtl::casemap\n");
    return 0;
}
