#include "engine/storage/page/VOZPageSlabKeeper.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "engine/foundation/VOZMemory.h"

namespace voz {

namespace {

// Set and cleared only by the storage runtime, on the thread that starts
// and ends the program.
TVOZPageSlabKeeper* GPageSlabKeeper = nullptr;

void FreeBlock(uint8_t* Block) noexcept {
    void* block = Block;
    try {
        MemoryManager().FreeAndNillMem(block);
    } catch (...) {
        // A kept block is the manager's own; nothing wrote past it.
    }
}

}  // namespace

TVOZPageSlabKeeper* PageSlabKeeper() { return GPageSlabKeeper; }

void SetPageSlabKeeper(TVOZPageSlabKeeper* Keeper) {
    assert((!Keeper || !GPageSlabKeeper) && "a second keeper of page slabs");
    GPageSlabKeeper = Keeper;
}

TVOZPageSlabKeeper::~TVOZPageSlabKeeper() {
    for (TEntry& e : FEntries) {
        DebugCheck(e);
        FreeBlock(e.Block);
    }
}

void TVOZPageSlabKeeper::DebugCheck(const TEntry& Entry) {
#ifndef NDEBUG
    assert(MemoryManager().GetMemoryBufferSize(Entry.Block) == static_cast<int64_t>(Entry.Bytes) &&
           "a kept page slab is no longer the block it was kept as");
    assert(Entry.WipedFrom + Entry.WipedBytes <= Entry.Bytes);
    const uint8_t* wiped = Entry.Block + Entry.WipedFrom;
    assert(std::all_of(wiped, wiped + Entry.WipedBytes, [](uint8_t b) { return b == 0; }) &&
           "a kept page slab holds bytes of a page");
#else
    (void)Entry;
#endif
}

uint8_t* TVOZPageSlabKeeper::Take(uint32_t BufferSize, size_t Bytes) {
    std::lock_guard<std::mutex> guard(FLock);
    for (size_t i = FEntries.size(); i-- > 0;) {
        const TEntry& e = FEntries[i];
        if (e.BufferSize != BufferSize || e.Bytes != Bytes) continue;
        DebugCheck(e);
        uint8_t* block = e.Block;
        FBytes -= e.Bytes;
        FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(i));
        return block;
    }
    return nullptr;
}

bool TVOZPageSlabKeeper::Keep(uint8_t* Block, uint32_t BufferSize, size_t Bytes, size_t WipedFrom,
                              size_t WipedBytes) {
    if (!Block || Bytes > MaxBytes) return false;
    const TEntry entry{Block, BufferSize, Bytes, WipedFrom, WipedBytes};
    DebugCheck(entry);
    // At most every entry kept now goes; freed outside the lock.
    std::array<uint8_t*, MaxSlabs> out{};
    size_t outCount = 0;
    {
        std::lock_guard<std::mutex> guard(FLock);
        try {
            // Room for all entries once, so that a keep never grows it.
            if (FEntries.capacity() < MaxSlabs) FEntries.reserve(MaxSlabs);
        } catch (...) {
            return false;
        }
        // The oldest go until the new one fits the bounds.
        while (!FEntries.empty() && (FEntries.size() >= MaxSlabs || FBytes + Bytes > MaxBytes)) {
            out[outCount++] = FEntries.front().Block;
            FBytes -= FEntries.front().Bytes;
            FEntries.erase(FEntries.begin());
        }
        FEntries.push_back(entry);
        FBytes += Bytes;
    }
    for (size_t i = 0; i < outCount; ++i) FreeBlock(out[i]);
    return true;
}

size_t TVOZPageSlabKeeper::SlabCount() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FEntries.size();
}

size_t TVOZPageSlabKeeper::Bytes() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FBytes;
}

}  // namespace voz
