#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/page/VOZPageBufferPool.h"
#include "engine/storage/page/VOZPageSlabKeeper.h"

using namespace voz;

namespace {

bool SlabBytesAre(const uint8_t* p, size_t n, uint8_t v) {
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

uint8_t* ManagerBlock(size_t Bytes) { return static_cast<uint8_t*>(MemoryManager().GetMemUncleared(int64_t(Bytes))); }

void FreeManagerBlock(uint8_t* B) {
    void* p = B;
    MemoryManager().FreeAndNillMem(p);
}

// A pool that goes leaves its heap slab to the runtime's keeper with every
// buffer it handed out wiped (they held pages, some of them decrypted);
// the next pool of the same buffer size works in that very block, and a
// pool of another size does not take it.
TEST(PageSlabKeeper, APoolThatGoesLeavesItsSlabWipedToTheNextPoolOfItsSize) {
    TVOZPageSlabKeeper* keeper = PageSlabKeeper();
    ASSERT_NE(keeper, nullptr) << "the test environment starts a storage runtime";
    for (const uint32_t size : {4096u, 1024u, 3000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t*> was;
        {
            TVOZPageBufferPool pool(size);
            for (int i = 0; i < 3; ++i) {
                was.push_back(pool.TakeUncleared());
                std::memset(was.back(), 0xA5 + i, size);
            }
            pool.GiveBack(was[1]);
            for (uint8_t* b : {was[0], was[2]}) pool.GiveBack(b);
        }
        {
            // Another size first: the kept slab is not its.
            TVOZPageBufferPool other(size + 16);
            uint8_t* b = other.TakeUncleared();
            for (uint8_t* w : was) EXPECT_NE(b, w);
            other.GiveBack(b);
        }
        TVOZPageBufferPool pool(size);
        std::vector<uint8_t*> again;
        for (int i = 0; i < 3; ++i) again.push_back(pool.TakeUncleared());
        EXPECT_EQ(again, was) << "the next pool cuts its buffers from the kept slab";
        for (uint8_t* b : again) {
            EXPECT_TRUE(SlabBytesAre(b, size, 0)) << "a kept slab holds bytes of a page";
            pool.GiveBack(b);
        }
    }
}

// The keeper on its own: a take answers only a block kept for the same
// buffer size and bytes, the most recent first, and once; the keeper holds
// at most MaxSlabs blocks and MaxBytes bytes, the oldest going first, and
// refuses a block larger than all it may hold.
TEST(PageSlabKeeper, TakesMatchSizeAndTheBoundsHold) {
    TVOZPageSlabKeeper keeper;
    const int64_t before = MemoryManager().TotalMemAllocated();
    uint8_t* a = ManagerBlock(40000);
    uint8_t* b = ManagerBlock(40000);
    std::memset(a, 0, 40000);
    std::memset(b, 0, 40000);
    ASSERT_TRUE(keeper.Keep(a, 4096, 40000, 0, 40000));
    ASSERT_TRUE(keeper.Keep(b, 4096, 40000, 0, 40000));
    EXPECT_EQ(keeper.Take(1024, 40000), nullptr);
    EXPECT_EQ(keeper.Take(4096, 40001), nullptr);
    EXPECT_EQ(keeper.Take(4096, 40000), b);
    EXPECT_EQ(keeper.Take(4096, 40000), a);
    EXPECT_EQ(keeper.Take(4096, 40000), nullptr);
    EXPECT_EQ(keeper.SlabCount(), 0u);
    FreeManagerBlock(a);
    FreeManagerBlock(b);

    std::vector<uint8_t*> kept;
    for (size_t i = 0; i < TVOZPageSlabKeeper::MaxSlabs + 2; ++i) {
        kept.push_back(ManagerBlock(64));
        ASSERT_TRUE(keeper.Keep(kept.back(), 16, 64, 0, 0));
        EXPECT_LE(keeper.SlabCount(), TVOZPageSlabKeeper::MaxSlabs);
    }
    // The oldest two went back to the memory manager.
    EXPECT_EQ(keeper.Bytes(), TVOZPageSlabKeeper::MaxSlabs * 64);
    EXPECT_EQ(keeper.Take(16, 64), kept.back());

    uint8_t* big = ManagerBlock(TVOZPageSlabKeeper::MaxBytes + 1);
    EXPECT_FALSE(keeper.Keep(big, 4096, TVOZPageSlabKeeper::MaxBytes + 1, 0, 0));
    FreeManagerBlock(big);
    uint8_t* most = ManagerBlock(TVOZPageSlabKeeper::MaxBytes);
    ASSERT_TRUE(keeper.Keep(most, 4096, TVOZPageSlabKeeper::MaxBytes, 0, 0));
    EXPECT_EQ(keeper.SlabCount(), 1u) << "the bytes bound sends the others back";
    EXPECT_EQ(keeper.Bytes(), TVOZPageSlabKeeper::MaxBytes);
    FreeManagerBlock(kept.back());
    EXPECT_EQ(keeper.Take(4096, TVOZPageSlabKeeper::MaxBytes), most);
    FreeManagerBlock(most);
    EXPECT_EQ(MemoryManager().TotalMemAllocated(), before);
}

#ifndef NDEBUG
TEST(PageSlabKeeperDeathTest, ABlockKeptWithBytesOfAPageIsStopped) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TVOZPageSlabKeeper keeper;
            uint8_t* b = ManagerBlock(8192);
            std::memset(b, 0, 8192);
            b[5000] = 1;
            keeper.Keep(b, 4096, 8192, 4096, 4096);
        },
        "holds bytes of a page");
}
#endif

}  // namespace
