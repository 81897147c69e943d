/*
 * Tests the engine's guarded memory manager, where each block has a packed header ending in a
 * signature just before the caller's bytes and an end signature just past them. The manager counts
 * only the caller's bytes against an optional limit, where 0 means none. Refusals raise native
 * error codes, and errors met inside a reallocation come back wrapped in a ReallocMem error that
 * nests the inner message and code. Freeing wipes the start guard before the heap gets the base
 * back. The global manager, the move helper and the free-memory query are checked too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "platform/rtl/SysMemory.h"
#include "tests/support/EngineErrors.h"

using namespace voz;
using voz_test::Raised;

TEST(TVOZMemoryManager, BlocksAreZeroedAlignedSizedAndCounted) {
    TVOZMemoryManager mm;
    for (int64_t size : {1, 3, 16, 17, 4096, 100000}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<uint8_t*>(mm.GetMem(size));
        // Caller pointers are 16-byte aligned for every size, odd ones such as 3 and 17 included.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(mm.GetMemoryBufferSize(p), size);
        // Only the caller's bytes are counted, never the header or guards: a 17-byte block adds
        // exactly 17.
        EXPECT_EQ(mm.TotalMemAllocated(), size);
        for (int64_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << i;
        // Writing every byte up to the size must leave the end signature intact, or the free below
        // would raise.
        std::memset(p, 0x5A, size);
        // The header sits packed right before the caller's bytes.
        uint32_t sig;
        std::memcpy(&sig, p - 4, 4);
        EXPECT_EQ(sig, VOZMemorySignature);
        // FreeAndNillMem also sets the caller's pointer variable to null.
        mm.FreeAndNillMem(p);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(mm.TotalMemAllocated(), 0);
    }
    // A null pointer reports size zero instead of raising.
    EXPECT_EQ(mm.GetMemoryBufferSize(nullptr), 0);
}

// A block handed out uncleared is a block like any other: aligned, sized,
// counted against the limit, guarded at both ends.
TEST(TVOZMemoryManager, UnclearedBlocksAreGuardedAndCountedLikeOthers) {
    // The limit is 5000 bytes: with 4096 held, another 1000 would make 5096 and is refused with
    // 30004.
    TVOZMemoryManager mm(5000);
    for (int64_t size : {1, 17, 4096}) {
        SCOPED_TRACE(size);
        auto* p = static_cast<uint8_t*>(mm.GetMemUncleared(size));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(mm.GetMemoryBufferSize(p), size);
        EXPECT_EQ(mm.TotalMemAllocated(), size);
        std::memset(p, 0x5A, size);
        mm.FreeAndNillMem(p);
        EXPECT_EQ(mm.TotalMemAllocated(), 0);
    }
    void* held = mm.GetMemUncleared(4096);
    EXPECT_EQ(Raised([&] { mm.GetMemUncleared(1000); }).NativeError, 30004);
    // Zero bytes is refused with its own code, uncleared or not.
    EXPECT_EQ(Raised([&] { mm.GetMemUncleared(0); }).NativeError, 30286);
    mm.FreeMem(held);
    auto* p = static_cast<uint8_t*>(mm.GetMemUncleared(10));
    // p[10] is the first byte past the 10-byte block, where the end signature sits; the free
    // raises 30137 but still releases and uncounts the block.
    p[10] = 0xFF;
    EXPECT_EQ(Raised([&] { mm.FreeAndNillMem(p); }).NativeError, 30137);
    EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(TVOZMemoryManager, RefusedRequests) {
    struct Case {
        int64_t limit;
        int64_t size;
        int32_t code;
        const char* message;
    };
    // With no limit, the 2^31, 2^40 and INT64_MAX requests and any negative size fail as out of
    // memory; with a limit, a huge positive size fails the limit check first, a negative one still
    // counts as out of memory, and INT64_MAX plus the 8 held bytes must not overflow past the
    // check.
    const Case cases[] = {
        {0, 0, 30286, "Cannot allocate 0 bytes - Native error: 30286"},
        {0, int64_t(1) << 31, 30015, "GetMem error: Out of memory - Native error: 30015"},
        {0, int64_t(1) << 40, 30015, "GetMem error: Out of memory - Native error: 30015"},
        {0, INT64_MAX, 30015, "GetMem error: Out of memory - Native error: 30015"},
        {0, -1, 30015, "GetMem error: Out of memory - Native error: 30015"},
        {0, INT64_MIN, 30015, "GetMem error: Out of memory - Native error: 30015"},
        {100, INT64_MAX, 30004, "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004"},
        {100, -1, 30015, "GetMem error: Out of memory - Native error: 30015"},
        {INT64_MAX, INT64_MAX, 30004,
         "Memory limit exceeded (Limit = 9223372036854775807 bytes) - Native error: 30004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TVOZMemoryManager mm(c.limit);
        // A block already held, so that a careless sum with a huge request
        // would overflow.
        void* held = mm.GetMem(8);
        auto e = Raised([&] { mm.GetMem(c.size); });
        EXPECT_EQ(e.NativeError, c.code);
        EXPECT_STREQ(e.what(), c.message);
        // A refused request changes nothing: the 8 held bytes stay the only count.
        EXPECT_EQ(mm.TotalMemAllocated(), 8);
        mm.FreeMem(held);
    }
}

TEST(TVOZMemoryManager, LimitIsEnforcedAndReachingItExactlyIsGranted) {
    TVOZMemoryManager mm(100);
    // Reaching the limit exactly is granted; only a byte past it is refused.
    void* a = mm.GetMem(100);
    auto e = Raised([&] { mm.GetMem(1); });
    EXPECT_EQ(e.NativeError, 30004);
    EXPECT_STREQ(e.what(), "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004");
    mm.FreeAndNillMem(a);
    // Freeing gives the bytes back to the limit, so the full 100 can be taken again.
    void* b = mm.GetMem(100);
    EXPECT_EQ(mm.TotalMemAllocated(), 100);
    // A limit failure inside a reallocation comes back wrapped.
    auto r = Raised([&] { mm.ReallocMem(b, 150); });
    EXPECT_EQ(r.NativeError, 30014);
    EXPECT_STREQ(r.what(),
                 "ReallocMem error: Memory limit exceeded (Limit = 100 bytes) - Native error: 30004"
                 " - Native error: 30014");
    // The failed reallocation leaves b pointing at its old block with its old size.
    EXPECT_EQ(mm.GetMemoryBufferSize(b), 100);
    mm.FreeMem(b);
    EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(TVOZMemoryManager, OverrunIsReportedAfterTheBlockIsFreed) {
    TVOZMemoryManager mm;
    for (int64_t size : {1, 10, 64}) {
        auto* p = static_cast<uint8_t*>(mm.GetMem(size));
        p[size] = 0xFF;  // one byte past the end lands on the end signature
        auto e = Raised([&] { mm.FreeAndNillMem(p); });
        EXPECT_EQ(e.NativeError, 30137);
        EXPECT_STREQ(e.what(), "Memory overrun detected - Native error: 30137");
        // Even when the overrun raises, the pointer is nulled and the bytes uncounted, so nothing
        // stays held.
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(mm.TotalMemAllocated(), 0);
    }
}

TEST(TVOZMemoryManager, ForeignPointersAreRefusedAndNothingChanges) {
    TVOZMemoryManager mm;
    alignas(16) uint8_t foreign[64] = {};
    // A pointer into a stack array that the manager never handed out.
    uint8_t* p = foreign + 32;
    auto e1 = Raised([&] { mm.FreeAndNillMem(p); });
    EXPECT_EQ(e1.NativeError, 30001);
    EXPECT_STREQ(e1.what(), "Invalid pointer - Native error: 30001");
    // A refused free leaves the caller's pointer as it was.
    EXPECT_EQ(p, foreign + 32);
    void* v = p;
    // Each entry point reports its own code for a foreign pointer: 30001 on free, 30002 inside a
    // reallocation wrapped in 30014, and 30005 on a size query.
    auto e2 = Raised([&] { mm.ReallocMem(v, 10); });
    EXPECT_EQ(e2.NativeError, 30014);
    EXPECT_STREQ(e2.what(), "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
    EXPECT_EQ(v, foreign + 32);
    auto e3 = Raised([&] { mm.GetMemoryBufferSize(p); });
    EXPECT_EQ(e3.NativeError, 30005);
    EXPECT_STREQ(e3.what(), "Invalid pointer - Native error: 30005");
    void* none = nullptr;
    // Freeing a null pointer raises nothing.
    EXPECT_NO_THROW(mm.FreeAndNillMem(none));
    EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

namespace {
// Looks at each block as it goes back to the heap.
class WatchedManager : public TVOZMemoryManager {
public:
    uint32_t startSigAtRelease = 1;
    int releases = 0;

protected:
    // The hook through which each block's base goes back to the heap; the header is read before
    // the base class frees it.
    void ReleaseBlock(void* Base) override {
        // Offset 12 from the base holds the start signature, four bytes before the caller's
        // pointer.
        std::memcpy(&startSigAtRelease, static_cast<uint8_t*>(Base) + 12, 4);
        ++releases;
        TVOZMemoryManager::ReleaseBlock(Base);
    }
};
}  // namespace

TEST(TVOZMemoryManager, FreeWipesTheGuardSoAStalePointerIsNoBlock) {
    WatchedManager mm;
    void* p = mm.GetMem(8);
    mm.FreeMem(p);
    EXPECT_EQ(mm.releases, 1);
    // The start signature is already wiped when the base is released, so a stale pointer no longer
    // passes the check.
    EXPECT_NE(mm.startSigAtRelease, VOZMemorySignature);
}

TEST(TVOZMemoryManager, ReallocKeepsContentsAndZeroesTheTail) {
    TVOZMemoryManager mm;
    for (bool clearTail : {false, true}) {
        auto* p = static_cast<uint8_t*>(mm.GetMem(10));
        for (int i = 0; i < 10; ++i) p[i] = static_cast<uint8_t>(i + 1);
        // The grown tail reads as zero for both values of the flag, and the first ten bytes are
        // kept.
        mm.ReallocMem(p, 20, clearTail);
        ASSERT_EQ(mm.GetMemoryBufferSize(p), 20);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
        for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 0);
        mm.ReallocMemAndClearTail(p, 10);
        // Shrinking to 10 and then 5 keeps the leading values through both steps, and the count
        // follows the latest size.
        mm.ReallocMem(p, 5);
        ASSERT_EQ(mm.GetMemoryBufferSize(p), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], i + 1);
        EXPECT_EQ(mm.TotalMemAllocated(), 5);
        mm.FreeAndNillMem(p);
    }
    EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(TVOZMemoryManager, ReallocOfAnOverrunBlockStillHandsOverTheNewBlock) {
    TVOZMemoryManager mm;
    auto* p = static_cast<uint8_t*>(mm.GetMem(4));
    // This write lands on the 4-byte block's end signature.
    p[4] = 1;
    auto e = Raised([&] { mm.ReallocMem(p, 8); });
    EXPECT_EQ(e.NativeError, 30014);
    EXPECT_STREQ(e.what(), "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014");
    // Although the overrun raises, p already points at the new 8-byte block, so the caller can
    // still free it.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mm.GetMemoryBufferSize(p), 8);
    mm.FreeAndNillMem(p);
    EXPECT_EQ(mm.TotalMemAllocated(), 0);
}

TEST(TVOZMemoryManager, FreeMemorySizeComesFromTheSystemCappedByTheLimit) {
    // Fixes the free memory that the system reports at 6 GiB, so the results do not depend on the
    // machine.
    rtl::ScopedFreeMemory fixed(int64_t(6) << 30);
    TVOZMemoryManager unlimited;
    EXPECT_EQ(unlimited.GetFreeMemorySize(), int64_t(6) << 30);  // no 4 GB ceiling
    TVOZMemoryManager limited(1 << 20);
    // With a limit and nothing held, the smaller of the limit and the system's figure is returned.
    EXPECT_EQ(limited.GetFreeMemorySize(), 1 << 20);
    // A nested override of 4096 bytes falls below the 1 MiB limit, so the system's figure wins.
    rtl::ScopedFreeMemory little(4096);
    EXPECT_EQ(limited.GetFreeMemorySize(), 4096);
}

TEST(VOZMemory, GetMemFunctionTypeAndMoves) {
    EXPECT_EQ(GetMemFunctionType(14), gmtGetMem);
    EXPECT_EQ(GetMemFunctionType(0x7FFFFFFF), gmtGetMem);
    // Offsets from -9 to 9 move 8 bytes onto overlapping ranges in both directions; the expected
    // buffer is built from a saved copy, so overlap must be handled as memmove does.
    for (int offset = -9; offset <= 9; ++offset) {
        SCOPED_TRACE(offset);
        uint8_t buf[32];
        for (int i = 0; i < 32; ++i) buf[i] = static_cast<uint8_t>(i);
        uint8_t expected[32];
        std::memcpy(expected, buf, 32);
        uint8_t before[8];
        std::memcpy(before, buf + 12, 8);
        std::memcpy(expected + 12 + offset, before, 8);
        VOZMove(buf + 12, buf + 12 + offset, 8);
        EXPECT_EQ(std::memcmp(buf, expected, 32), 0);
    }
}

TEST(VOZMemory, TheGlobalManagerIsOneObject) {
    EXPECT_EQ(&MemoryManager(), &MemoryManager());
    // The global manager has no limit.
    EXPECT_EQ(MemoryManager().MaxMemorySize(), 0);
    void* p = MemoryManager().AllocMem(32);
    EXPECT_EQ(MemoryManager().GetMemoryBufferSize(p), 32);
    MemoryManager().FreeAndNillMem(p);
}
