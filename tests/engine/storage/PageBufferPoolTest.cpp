#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/page/VOZPageBufferPool.h"

using namespace voz;

namespace {

bool AllBytes(const uint8_t* p, size_t n, uint8_t v) {
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

// Buffers of several sizes (a page size, a small one, one that does not
// divide the system's page, the largest page): each whole and apart from
// every other, the slabs growing with what is held and not beyond twice
// that; all given back, the next ones come from what was given back
// without taking more.
TEST(PageBufferPool, BuffersStandApartAndTheSlabsGrowWithWhatIsHeld) {
    for (const uint32_t size : {4096u, 1024u, 3000u, 65535u}) {
        SCOPED_TRACE(size);
        TVOZPageBufferPool pool(size);
        std::vector<uint8_t*> held;
        for (size_t i = 0; i < 600; ++i) {
            uint8_t* b = pool.TakeUncleared();
            ASSERT_TRUE(pool.Owns(b));
            std::memset(b, static_cast<int>(i % 251), size);
            held.push_back(b);
            // A slab holds at least the first slab's buffers or a largest
            // slab's, and a page more than them to start them on a page;
            // a mapped one is rounded up to whole large pages.
            const size_t perSlab = std::min(TVOZPageBufferPool::FirstSlabBuffers,
                                            std::max<size_t>(TVOZPageBufferPool::MaxSlabBytes / size, 1));
            const size_t atLeast = std::max(held.size(), TVOZPageBufferPool::FirstSlabBuffers) * size;
            EXPECT_LE(pool.SlabBytes(),
                      2 * atLeast + (held.size() / perSlab + 1) * 4096 + TVOZPageBufferPool::LargePageBytes)
                << i;
        }
        EXPECT_EQ(pool.Outstanding(), held.size());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(held[0]) % 4096, 0u) << "a slab's buffers start on a page";
        for (size_t i = 0; i < held.size(); ++i)
            ASSERT_TRUE(AllBytes(held[i], size, static_cast<uint8_t>(i % 251))) << "buffer " << i << " was overwritten";
        std::vector<uint8_t*> sorted = held;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(size_t(sorted[i] - sorted[i - 1]), size_t(size));
        EXPECT_FALSE(pool.Owns(held[0] + 1));

        const size_t mapped = pool.SlabBytes();
        for (uint8_t* b : held) pool.GiveBack(b);
        EXPECT_EQ(pool.Outstanding(), 0u);
        std::vector<uint8_t*> again;
        for (size_t i = 0; i < held.size(); ++i) again.push_back(pool.TakeZeroed());
        EXPECT_EQ(pool.SlabBytes(), mapped);
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, sorted) << "the given-back buffers serve before fresh memory";
        for (uint8_t* b : again) {
            ASSERT_TRUE(AllBytes(b, size, 0));
            pool.GiveBack(b);
        }
    }
}

// The buffer given back last is the next one taken: a read keeps its old
// bytes (it overwrites them all), a zeroed take clears them.
TEST(PageBufferPool, TheLastBufferGivenBackIsTakenFirst) {
    TVOZPageBufferPool pool(4096);
    uint8_t* a = pool.TakeUncleared();
    uint8_t* b = pool.TakeZeroed();
    std::memset(a, 0xAB, 4096);
    std::memset(b, 0xCD, 4096);
    pool.GiveBack(a);
    pool.GiveBack(b);
    uint8_t* read = pool.TakeUncleared();
    EXPECT_EQ(read, b);
    EXPECT_TRUE(AllBytes(read, 4096, 0xCD));
    uint8_t* zeroed = pool.TakeZeroed();
    EXPECT_EQ(zeroed, a);
    EXPECT_TRUE(AllBytes(zeroed, 4096, 0));
    pool.GiveBack(read);
    pool.GiveBack(zeroed);
}

// Whether the system's page that holds p is present in the process.
bool Resident(const uint8_t* p) {
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    unsigned char in = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1));
    return ::mincore(start, page, &in) == 0 && (in & 1) != 0;
}

// Past the heap's slabs the pool maps memory of its own, on large-page
// boundaries: a zeroed buffer cut from it is handed out as the system's
// zeros, one given back with other bytes is cleared again, a read's buffer
// keeps what it was given, and the mapping is made present as the buffers
// reach it (a large page at most ahead of them), not at once.
TEST(PageBufferPool, MappedSlabsHandOutZerosOnlyWhereNobodyWrote) {
    constexpr size_t large = TVOZPageBufferPool::LargePageBytes;
    TVOZPageBufferPool pool(4096);
    std::vector<uint8_t*> held;
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;  // the first buffer of the next mapped slab
    for (size_t i = 0; !second && i <= TVOZPageBufferPool::HeapSlabsBytes / 4096 + 2 * large / 4096; ++i) {
        const size_t before = pool.SlabBytes();
        uint8_t* b = pool.TakeZeroed();
        ASSERT_TRUE(AllBytes(b, 4096, 0)) << i;
        std::memset(b, 0x5A, 4096);
        held.push_back(b);
        if (!pool.InMappedSlab(b) || pool.SlabBytes() == before) continue;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % large, 0u) << "a mapped slab starts on a large page";
        (first ? second : first) = b;
    }
    ASSERT_NE(first, nullptr) << "a pool beyond the heap's slabs maps its own";
    ASSERT_NE(second, nullptr) << "a full mapped slab is followed by another";
    EXPECT_TRUE(Resident(first + 4095));
    EXPECT_TRUE(Resident(second + 4095));
    EXPECT_FALSE(Resident(second + large + 4095)) << "a mapped slab is made present only ahead of its buffers";
    uint8_t* fresh = pool.TakeZeroed();
    EXPECT_TRUE(pool.InMappedSlab(fresh));
    EXPECT_TRUE(AllBytes(fresh, 4096, 0));
    pool.GiveBack(held.back());
    held.pop_back();
    uint8_t* again = pool.TakeZeroed();
    EXPECT_EQ(again, second);
    EXPECT_TRUE(AllBytes(again, 4096, 0)) << "a buffer given back with bytes is cleared again";
    std::memset(again, 0x77, 4096);
    pool.GiveBack(again);
    uint8_t* read = pool.TakeUncleared();
    EXPECT_EQ(read, second);
    EXPECT_TRUE(AllBytes(read, 4096, 0x77));
    for (size_t i = 0; i < held.size(); ++i) ASSERT_TRUE(AllBytes(held[i], 4096, 0x5A)) << i;
    for (uint8_t* b : held) pool.GiveBack(b);
    pool.GiveBack(fresh);
    pool.GiveBack(read);
    EXPECT_EQ(pool.Outstanding(), 0u);
}

// Where the host lets the engine keep freed memory, a pool's mapped slab
// goes to the store of large blocks and the next pool takes it again (its
// memory present), with none of the bytes the old pool's buffers held;
// its buffers are then old bytes, cleared where a zeroed one is asked for.
// Where nothing is kept the slab goes back to the system.
TEST(PageBufferPool, AMappedSlabKeptForTheNextPoolHoldsNoPageOfTheLast) {
    TVOZLargeMemory& store = LargeMemory();
    const size_t keptBefore = store.KeptBytes();
    store.SetKeptBytes(size_t(64) << 20);
    const auto fill = [](TVOZPageBufferPool& pool, std::vector<uint8_t*>& held, uint8_t value) {
        uint8_t* mapped = nullptr;
        while (!mapped) {
            uint8_t* b = pool.TakeUncleared();
            std::memset(b, value, 4096);
            held.push_back(b);
            if (pool.InMappedSlab(b)) mapped = b;
        }
        return mapped;
    };
    uint8_t* oldMapped = nullptr;
    {
        TVOZPageBufferPool pool(4096);
        std::vector<uint8_t*> held;
        oldMapped = fill(pool, held, 0x5A);
        // A few more in the mapped slab.
        for (int i = 0; i < 5; ++i) {
            uint8_t* b = pool.TakeUncleared();
            std::memset(b, 0x5A, 4096);
            held.push_back(b);
        }
        for (uint8_t* b : held) pool.GiveBack(b);
    }
    EXPECT_GE(store.WaitingBytes(), TVOZPageBufferPool::LargePageBytes);
    {
        TVOZPageBufferPool pool(4096);
        std::vector<uint8_t*> held;
        uint8_t* mapped = fill(pool, held, 0x00);
        held.pop_back();
        pool.GiveBack(mapped);
        EXPECT_EQ(mapped, oldMapped) << "the kept slab serves the next pool";
        // What the old pool's buffers held is gone, read uncleared.
        for (int i = 0; i < 8; ++i) {
            uint8_t* b = pool.TakeUncleared();
            held.push_back(b);
            EXPECT_TRUE(AllBytes(b, 4096, 0)) << i;
            std::memset(b, 0x77, 4096);
        }
        // A kept slab's bytes are old bytes: a zeroed buffer is cleared.
        pool.GiveBack(held.back());
        held.pop_back();
        uint8_t* zeroed = pool.TakeZeroed();
        EXPECT_TRUE(AllBytes(zeroed, 4096, 0));
        held.push_back(zeroed);
        for (uint8_t* b : held) pool.GiveBack(b);
    }
    store.SetKeptBytes(0);
    {
        TVOZPageBufferPool pool(4096);
        std::vector<uint8_t*> held;
        fill(pool, held, 0x33);
        for (uint8_t* b : held) pool.GiveBack(b);
    }
    EXPECT_EQ(store.WaitingBytes(), 0u) << "nothing kept: the slab went back to the system";
    store.SetKeptBytes(keptBefore);
}

#ifndef NDEBUG
// Buffers side by side (a read run's): cut one after the other from one
// slab, the heap's while the pool is small (a small cache never maps a
// large page for a run) and a mapped one after, whatever was held before
// (none, a few of the heap's first slab, a mapped slab nearly used up, one
// with room left); what the last slab had not cut is taken next, before
// fresh memory; each goes back on its own and is taken again.
TEST(PageBufferPool, AdjoiningBuffersComeFromOneSlab) {
    constexpr uint32_t size = 4096;
    constexpr size_t count = 32;
    const size_t mappedSlab = TVOZPageBufferPool::LargePageBytes / size;
    struct Case {
        const char* name;
        size_t heldBefore;
        bool mapped;
        // Buffers that must come after the run before any fresh memory.
        size_t takenWithoutMore;
    };
    const size_t firstSlab = TVOZPageBufferPool::FirstSlabBuffers;
    const Case cases[] = {
        {"nothing held before", 0, false, 0},
        {"a few of the heap's", 3, false, firstSlab - 3},
        {"a mapped slab nearly used up", mappedSlab + TVOZPageBufferPool::HeapSlabsBytes / size - 5, true, 5},
        {"a mapped slab with room", TVOZPageBufferPool::HeapSlabsBytes / size + 10, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVOZPageBufferPool pool(size);
        std::vector<uint8_t*> held;
        for (size_t i = 0; i < c.heldBefore; ++i) held.push_back(pool.TakeUncleared());
        uint8_t* run = pool.TakeAdjoining(count);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_TRUE(pool.Owns(run + i * size)) << i;
            EXPECT_EQ(pool.InMappedSlab(run + i * size), c.mapped) << i;
            EXPECT_EQ(std::count(held.begin(), held.end(), run + i * size), 0) << i;
        }
        if (!c.mapped) {
            // No buffer at all of a mapped slab.
            EXPECT_LT(pool.SlabBytes(), TVOZPageBufferPool::LargePageBytes);
        }
        std::memset(run, 0x5A, count * size);
        EXPECT_EQ(pool.Outstanding(), c.heldBefore + count);
        // The next buffers: none of the run's, and none of fresh memory
        // while the slab before had buffers left.
        const size_t slabBytesThen = pool.SlabBytes();
        for (size_t i = 0; i < c.takenWithoutMore; ++i) {
            uint8_t* b = pool.TakeUncleared();
            EXPECT_TRUE(b < run || b >= run + count * size) << i;
            EXPECT_EQ(std::count(held.begin(), held.end(), b), 0) << i;
            held.push_back(b);
        }
        EXPECT_EQ(pool.SlabBytes(), slabBytesThen);
        EXPECT_TRUE(AllBytes(run, count * size, 0x5A));
        for (size_t i = 0; i < count; ++i) pool.GiveBack(run + i * size);
        for (uint8_t* b : held) pool.GiveBack(b);
        EXPECT_EQ(pool.Outstanding(), 0u);
        // Given back, the run's buffers are taken again as any other.
        std::vector<uint8_t*> again;
        for (size_t i = 0; i < count; ++i) again.push_back(pool.TakeUncleared());
        EXPECT_EQ(pool.SlabBytes(), slabBytesThen);
        for (uint8_t* b : again) pool.GiveBack(b);
    }
}

TEST(PageBufferPoolDeathTest, ABufferGivenBackTwiceOrNotHandedOutIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TVOZPageBufferPool pool(4096);
            uint8_t* a = pool.TakeUncleared();
            pool.TakeUncleared();
            pool.GiveBack(a);
            pool.GiveBack(a);
        },
        "given back twice");
    EXPECT_DEATH(
        {
            TVOZPageBufferPool pool(4096);
            uint8_t* a = pool.TakeUncleared();
            pool.GiveBack(a + 16);
        },
        "did not hand out");
    EXPECT_DEATH(
        {
            TVOZPageBufferPool pool(4096);
            pool.TakeUncleared();
        },
        "outlives its pool");
}
#endif

}  // namespace
