#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
// every page of the second block fault anew. The settings are the process's
// for good, so they are taken in a child process of their own.
TEST(SysMemory, FreedMemoryServesTheNextBlocks) {
    constexpr size_t largest = size_t(32) << 20, kept = size_t(64) << 20;
    const auto run = [&] {
        // 2: this heap takes no settings (a sanitizer's allocator).
        if (!rtl::KeepFreedHeapMemory(largest, kept)) std::_Exit(2);
        for (size_t size : {size_t(256) << 10, size_t(8) << 20, largest - (size_t(1) << 20)}) {
            void* first = std::malloc(size);
            if (!first) std::_Exit(3);
            std::memset(first, 1, size);
            std::free(first);
            const long before = MinorFaults();
            void* again = std::malloc(size);
            if (!again) std::_Exit(3);
            std::memset(again, 2, size);
            const long faults = MinorFaults() - before;
            std::free(again);
            if (faults >= long(size / 4096 / 16)) {
                std::fprintf(stderr, "%ld faults writing %zu pages again\n", faults, size / 4096);
                std::_Exit(1);
            }
        }
        std::_Exit(0);
    };
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) run();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "this heap takes no settings";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The pages the heap's end moved over while watched are present once the
// watch is done (mincore), each of them, before anything wrote them; without
// Done none is, and a watch over the end moving back does nothing.
TEST(SysMemory, HeapGrowthIsMadePresentAtOnce) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#if defined(MADV_POPULATE_WRITE)
    {
        // Kernels before 5.14 refuse the call, and the pages then fault one
        // by one as they are written: nothing to see here.
        void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const bool taken = madvise(probe, page, MADV_POPULATE_WRITE) == 0;
        munmap(probe, page);
        if (!taken) GTEST_SKIP() << "this kernel cannot make pages present in one call";
    }
#else
    GTEST_SKIP() << "built without the call that makes pages present";
#endif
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
