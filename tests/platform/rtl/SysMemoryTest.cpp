#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/SysMemory.h"

TEST(SysMemory, ReadsMemAvailableElseMemFree) {
    const char* full =
        "MemTotal:       24576000 kB\n"
        "MemFree:          512000 kB\n"
        "MemAvailable:   20000000 kB\n";
    EXPECT_EQ(rtl::ParseMemInfoAvailable(full), int64_t(20000000) * 1024);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("MemTotal: 100 kB\nMemFree: 42 kB\n"), 42 * 1024);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("MemAvailableX: 7 kB\nMemFree: 3 kB"), 3 * 1024);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("nothing here"), std::nullopt);
    EXPECT_EQ(rtl::ParseMemInfoAvailable("MemFree: kB\n"), std::nullopt);
}

TEST(SysMemory, TheFigureIsInjectable) {
    EXPECT_GT(rtl::AvailablePhysicalMemory(), 0);  // this machine's own
    {
        rtl::ScopedFreeMemory fixed(123456);
        EXPECT_EQ(rtl::AvailablePhysicalMemory(), 123456);
        {
            rtl::ScopedFreeMemory inner([] { return int64_t(7); });
            EXPECT_EQ(rtl::AvailablePhysicalMemory(), 7);
        }
        EXPECT_EQ(rtl::AvailablePhysicalMemory(), 123456);
    }
    EXPECT_GT(rtl::AvailablePhysicalMemory(), 123456);
}

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

// A block written whole, freed and asked for again is written again in the
// pages the process already has: a heap that hands freed memory back makes
// every page of the second block fault anew.
TEST(SysMemory, FreedMemoryServesTheNextBlocks) {
    constexpr size_t largest = size_t(32) << 20, kept = size_t(64) << 20;
    if (!rtl::KeepFreedHeapMemory(largest, kept)) GTEST_SKIP() << "this heap takes no settings";
    for (size_t size : {size_t(256) << 10, size_t(8) << 20, largest - (size_t(1) << 20)}) {
        SCOPED_TRACE(size);
        void* first = std::malloc(size);
        ASSERT_NE(first, nullptr);
        std::memset(first, 1, size);
        std::free(first);
        const long before = MinorFaults();
        void* again = std::malloc(size);
        ASSERT_NE(again, nullptr);
        std::memset(again, 2, size);
        const long faults = MinorFaults() - before;
        std::free(again);
        EXPECT_LT(faults, long(size / 4096 / 16)) << "of " << size / 4096 << " pages";
    }
}

// The pages the heap's end moved over while watched are present once the
// watch is done (mincore), each of them, before anything wrote them; without
// Done none is, and a watch over the end moving back does nothing.
TEST(SysMemory, HeapGrowthIsMadePresentAtOnce) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = 64;
    std::vector<unsigned char> present(pages + 1);
    const auto presentPages = [&](void* from) {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
        if (mincore(reinterpret_cast<void*>(start), pages * page, present.data()) != 0) return -1;
        return static_cast<int>(std::count_if(present.begin(), present.begin() + pages,
                                              [](unsigned char c) { return (c & 1) != 0; }));
    };
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched);
        void* end = nullptr;
        {
            const rtl::HeapGrowthPrefault growth;
            // Nothing between the two moves of the end may allocate.
            end = sbrk(static_cast<intptr_t>((pages + 1) * page));
            ASSERT_NE(end, reinterpret_cast<void*>(-1));
            if (watched) growth.Done();
        }
        const int seen = presentPages(end);
        const rtl::HeapGrowthPrefault shrinking;
        ASSERT_NE(sbrk(-static_cast<intptr_t>((pages + 1) * page)), reinterpret_cast<void*>(-1));
        shrinking.Done();
        EXPECT_EQ(seen, watched ? int(pages) : 0);
    }
}
