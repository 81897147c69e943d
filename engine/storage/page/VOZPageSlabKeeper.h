// The heap slabs of page buffer pools that went, kept for the next pools.
//
// Why: every open of a database makes a page manager, and with it a pool of
// page buffers and one of page objects, each of whose first slabs is a
// block of tens of KB taken from the heap and given back at the close. A
// block that large is served and freed by the heap's slow paths, which at
// every open merge the heap's small free chunks (the C heap consolidates
// before it serves a large block and when it frees one); and the next open
// works in memory the processor's caches no longer hold. Kept here, the
// next pool takes the block the last one gave back: no heap call, and
// memory the processor just used.
//
// What it promises: a take answers a block of the memory manager of
// exactly the bytes asked for, kept for buffers of exactly the size asked
// for, whose buffers the giver handed out are zero (the giver wipes them:
// a page buffer held a decrypted page, and the keeper holds no page's
// bytes beyond its pool's life). Each entry carries the stamp it was kept
// under (its buffer size, its bytes and its wiped stretch); a take
// compares it, and debug builds check that the block is still the memory
// manager's of that size and that its wiped stretch is zero.
//
// Bounded (a few slabs, a few hundred KB, the oldest out); made and freed
// by the storage runtime, so without a runtime nothing is kept. Safe from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace voz {

class TVOZPageSlabKeeper {
public:
    static constexpr size_t MaxSlabs = 8;
    static constexpr size_t MaxBytes = size_t(256) << 10;

    TVOZPageSlabKeeper() = default;
    // Gives every kept block back to the memory manager.
    ~TVOZPageSlabKeeper();
    TVOZPageSlabKeeper(const TVOZPageSlabKeeper&) = delete;
    TVOZPageSlabKeeper& operator=(const TVOZPageSlabKeeper&) = delete;

    // A kept block of Bytes bytes kept for buffers of BufferSize bytes, the
    // most recently kept first; nil when none is kept. The caller owns it.
    uint8_t* Take(uint32_t BufferSize, size_t Bytes);
    // Keeps Block, a block of the memory manager of Bytes bytes that held
    // buffers of BufferSize bytes, whose bytes from WipedFrom on for
    // WipedBytes the caller has zeroed (every buffer it handed out). False
    // when the block is not kept: the caller frees it.
    bool Keep(uint8_t* Block, uint32_t BufferSize, size_t Bytes, size_t WipedFrom, size_t WipedBytes);

    // For tests: blocks kept now, and their bytes.
    size_t SlabCount() const;
    size_t Bytes() const;

private:
    struct TEntry {
        uint8_t* Block = nullptr;
        // The stamp the block was kept under.
        uint32_t BufferSize = 0;
        size_t Bytes = 0;
        size_t WipedFrom = 0;
        size_t WipedBytes = 0;
    };
    // The entry's block is what its stamp says (debug builds).
    static void DebugCheck(const TEntry& Entry);

    mutable std::mutex FLock;
    // Oldest first.
    std::vector<TEntry> FEntries;
    size_t FBytes = 0;
};

// The keeper of the storage runtime alive now; nil without one.
TVOZPageSlabKeeper* PageSlabKeeper();
// Set and cleared by the storage runtime only.
void SetPageSlabKeeper(TVOZPageSlabKeeper* Keeper);

}  // namespace voz
