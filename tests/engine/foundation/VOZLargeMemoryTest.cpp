#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VOZLargeMemory.h"

using namespace voz;

namespace {

constexpr size_t kLarge = TVOZLargeMemory::LargePageBytes;

bool OnLargePage(const uint8_t* p) { return reinterpret_cast<uintptr_t>(p) % kLarge == 0; }

// The flags the system keeps for the mapping that holds At (the VmFlags
// line of /proc/self/smaps), or nothing where the system does not tell.
std::optional<std::vector<std::string>> MappingFlags(const void* At) {
    std::ifstream smaps("/proc/self/smaps");
    if (!smaps) return std::nullopt;
    const auto at = reinterpret_cast<uintptr_t>(At);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
            continue;
        }
        if (!inside || line.rfind("VmFlags:", 0) != 0) continue;
        std::istringstream words(line.substr(8));
        std::vector<std::string> flags;
        for (std::string w; words >> w;) flags.push_back(w);
        return flags;
    }
    return std::nullopt;
}

}  // namespace

// A fresh block starts on a large page's boundary, holds whole large pages
// (the fewest that hold what was asked for), reads as zeros and can be
// written from its first byte to its last; given back with nothing kept,
// nothing waits and nothing is counted as handed out.
TEST(TVOZLargeMemory, FreshBlocksAreWholeLargePagesOfZerosOnTheirBoundaries) {
    TVOZLargeMemory store;
    for (const size_t asked : {size_t{1}, size_t{4096}, kLarge - 1, kLarge, kLarge + 1, 5 * kLarge / 2}) {
        SCOPED_TRACE(asked);
        TVOZLargeBlock block = store.Take(asked);
        ASSERT_TRUE(block);
        EXPECT_TRUE(OnLargePage(block.Data()));
        EXPECT_EQ(block.Bytes(), (asked + kLarge - 1) / kLarge * kLarge);
        EXPECT_TRUE(block.Zeroed());
        EXPECT_EQ(block.Data()[0], 0);
        EXPECT_EQ(block.Data()[block.Bytes() - 1], 0);
        std::memset(block.Data(), 0x5A, block.Bytes());
        EXPECT_EQ(store.OutstandingBytes(), block.Bytes());
        block.Reset();
        EXPECT_FALSE(block);
        EXPECT_EQ(store.OutstandingBytes(), 0u);
        EXPECT_EQ(store.WaitingBytes(), 0u);
    }
}

// The store leaves the choice of large pages to the system's setting: a
// block it maps is not advised as large pages ("hg"), which on a virtual
// machine that hands free memory back to its host made a program started
// after a pause pay about ten times more for its memory.
TEST(TVOZLargeMemory, BlocksAreNotAdvisedAsLargePages) {
    TVOZLargeMemory store;
    TVOZLargeBlock block = store.Take(2 * kLarge);
    std::memset(block.Data(), 1, block.Bytes());
    const auto flags = MappingFlags(block.Data());
    if (!flags) GTEST_SKIP() << "the system does not tell a mapping's flags";
    EXPECT_EQ(std::count(flags->begin(), flags->end(), "hg"), 0);
}

// A block made present up to a byte has its pages present for writing up
// to a step past it (one call per step, not a fault per page) and no
// further; its bytes stay the system's zeros, and asking again for less
// changes nothing.
TEST(TVOZLargeMemory, MakePresentFillsPagesAStepAheadOnly) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t step = TVOZLargeMemory::PresentStepBytes;
    TVOZLargeMemory store;
    TVOZLargeBlock block = store.Take(2 * kLarge);
    const auto present = [&](size_t At) {
        unsigned char in = 0;
        return ::mincore(block.Data() + At / page * page, page, &in) == 0 && (in & 1) != 0;
    };
    block.MakePresent(5000);
    if (!present(0)) GTEST_SKIP() << "the system makes no memory present ahead of its first writing";
    // A system that puts large pages under every mapping fills the first
    // large page whole; the second is beyond the step either way.
    const bool wholeLargePages = present(kLarge - page);
    EXPECT_TRUE(present(step - page));
    if (!wholeLargePages) {
        EXPECT_FALSE(present(step + page));
    }
    EXPECT_FALSE(present(kLarge));
    EXPECT_FALSE(present(block.Bytes() - page));
    EXPECT_EQ(block.Data()[step - 1], 0);
    block.MakePresent(100);
    if (!wholeLargePages) {
        EXPECT_FALSE(present(step + page));
    }
    EXPECT_FALSE(present(kLarge));
    block.MakePresent(block.Bytes());
    EXPECT_TRUE(present(block.Bytes() - page));
    EXPECT_EQ(block.Data()[block.Bytes() - 1], 0);
}

// With room to keep given-back blocks, the next take that one holds gets
// it again with its old bytes (the smallest that holds it), a take that
// none holds gets a fresh one, a block past the room goes back to the
// system, and lowering the room lets go of what no longer fits.
TEST(TVOZLargeMemory, KeptBlocksServeTheTakesTheyHold) {
    TVOZLargeMemory store;
    store.SetKeptBytes(4 * kLarge);
    TVOZLargeBlock small = store.Take(kLarge);
    TVOZLargeBlock big = store.Take(2 * kLarge);
    TVOZLargeBlock huge = store.Take(3 * kLarge);
    uint8_t* const smallAt = small.Data();
    uint8_t* const bigAt = big.Data();
    small.Data()[0] = 7;
    big.Data()[0] = 9;
    big.Reset();
    small.Reset();
    EXPECT_EQ(store.WaitingBytes(), 3 * kLarge);
    // Past the room: unmapped.
    huge.Reset();
    EXPECT_EQ(store.WaitingBytes(), 3 * kLarge);

    struct Case {
        size_t Asked;
        uint8_t* From;  // nullptr: a fresh block
        uint8_t Old;
    };
    // Each taken block goes back at the end of its step.
    const Case cases[] = {{100, smallAt, 7}, {kLarge + 1, bigAt, 9}, {3 * kLarge, nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Asked);
        TVOZLargeBlock block = store.Take(c.Asked);
        if (c.From) {
            EXPECT_EQ(block.Data(), c.From);
            EXPECT_FALSE(block.Zeroed());
            EXPECT_EQ(block.Data()[0], c.Old);
        } else {
            EXPECT_NE(block.Data(), smallAt);
            EXPECT_NE(block.Data(), bigAt);
            EXPECT_TRUE(block.Zeroed());
        }
    }
    // Of the blocks back, the oldest go first.
    store.SetKeptBytes(2 * kLarge);
    EXPECT_LE(store.WaitingBytes(), 2 * kLarge);
    store.SetKeptBytes(0);
    EXPECT_EQ(store.WaitingBytes(), 0u);
    EXPECT_EQ(store.OutstandingBytes(), 0u);
}

// A holder whose bytes must not outlive it gives its block back wiped up
// to what it wrote when the store keeps it, and the bytes past that are as
// they were; a block the store does not keep goes back to the system.
TEST(TVOZLargeMemory, ABlockKeptAfterAWipingGiveBackHoldsNoneOfItsBytes) {
    TVOZLargeMemory store;
    store.SetKeptBytes(kLarge);
    TVOZLargeBlock block = store.Take(kLarge);
    uint8_t* const at = block.Data();
    std::memset(at, 0x5A, 3 * 4096);
    at[kLarge - 1] = 0x11;  // past the dirty stretch: left as it was
    block.ResetWiping(3 * 4096);
    EXPECT_EQ(store.WaitingBytes(), kLarge);
    TVOZLargeBlock again = store.Take(1);
    ASSERT_EQ(again.Data(), at);
    EXPECT_FALSE(again.Zeroed());
    EXPECT_TRUE(std::all_of(at, at + 3 * 4096, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(at[kLarge - 1], 0x11);
    // More than the block: the block.
    std::memset(at, 0x66, kLarge);
    again.ResetWiping(2 * kLarge);
    TVOZLargeBlock third = store.Take(1);
    ASSERT_EQ(third.Data(), at);
    EXPECT_TRUE(std::all_of(at, at + kLarge, [](uint8_t b) { return b == 0; }));
    // Nothing kept: the block goes, nothing waits.
    store.SetKeptBytes(0);
    third.ResetWiping(kLarge);
    EXPECT_EQ(store.WaitingBytes(), 0u);
    EXPECT_EQ(store.OutstandingBytes(), 0u);
}

// A moved block is given back once, by its new holder.
TEST(TVOZLargeMemory, AMovedBlockIsGivenBackByItsNewHolder) {
    TVOZLargeMemory store;
    store.SetKeptBytes(kLarge);
    TVOZLargeBlock first = store.Take(10);
    uint8_t* const at = first.Data();
    TVOZLargeBlock second = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_EQ(second.Data(), at);
    first.Reset();
    EXPECT_EQ(store.OutstandingBytes(), kLarge);
    std::vector<TVOZLargeBlock> held;
    held.push_back(std::move(second));
    held.clear();
    EXPECT_EQ(store.OutstandingBytes(), 0u);
    EXPECT_EQ(store.WaitingBytes(), kLarge);
    store.SetKeptBytes(0);
}

// A work buffer takes few bytes from the heap and many from the store's
// large pages, as many as asked for either way; moved, it leaves nothing
// behind.
TEST(TVOZWorkBuffer, FewBytesFromTheHeapManyOnLargePages) {
    const size_t from = TVOZLargeMemory::LargeFromBytes;
    struct Case {
        size_t Bytes;
        bool Large;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{from - 1, false}, Case{from, true}, Case{3 * kLarge, true}}) {
        SCOPED_TRACE(c.Bytes);
        const size_t outstanding = LargeMemory().OutstandingBytes();
        TVOZWorkBuffer buffer(c.Bytes);
        EXPECT_EQ(buffer.Bytes(), c.Bytes);
        EXPECT_EQ(buffer.Large(), c.Large);
        EXPECT_EQ(buffer.Data() == nullptr, c.Bytes == 0);
        EXPECT_TRUE(!c.Large || OnLargePage(buffer.Data()));
        if (c.Bytes > 0) std::memset(buffer.Data(), 0x33, c.Bytes);
        TVOZWorkBuffer moved(std::move(buffer));
        EXPECT_EQ(buffer.Data(), nullptr);
        EXPECT_EQ(buffer.Bytes(), 0u);
        EXPECT_FALSE(buffer.Large());
        EXPECT_EQ(moved.Bytes(), c.Bytes);
        if (c.Bytes > 0) {
            EXPECT_EQ(moved.Data()[c.Bytes - 1], 0x33);
        }
        moved = TVOZWorkBuffer();
        EXPECT_EQ(LargeMemory().OutstandingBytes(), outstanding);
    }
}
