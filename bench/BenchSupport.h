// What the comparisons with SQLite share: a private temporary folder, the
// count of every fsync and fdatasync of the program (SQLite's included) and
// the median of a series of times.
//
// The sync counters define fsync and fdatasync for the whole program, so
// this header goes into one source file of a program only (every bench
// program is one source file).
#pragma once

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/TempFolder.h"

namespace voz::bench {

// Every fsync and fdatasync the program made so far.
inline std::atomic<int64_t> gSyncs{0};

template <class Fn>
Fn RealCall(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

using voztest::TempFolder;

struct Spread {
    double median, min, max;
};

inline Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {0, 0, 0};
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

}  // namespace voz::bench

// The library's calls bind to the program's definitions first, so SQLite's
// syncs are counted too.
extern "C" int fsync(int fd) {
    static const auto real = voz::bench::RealCall<int (*)(int)>("fsync");
    ++voz::bench::gSyncs;
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = voz::bench::RealCall<int (*)(int)>("fdatasync");
    ++voz::bench::gSyncs;
    return real(fd);
}
