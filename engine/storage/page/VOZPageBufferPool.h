// The memory of a page cache's buffers.
//
// A cache that reads pages from a file keeps every page a workload comes
// back to until it is full (pages read once share a small ring of buffers,
// VOZPageManager.h), so a fresh process that looks up thousands of pages
// takes memory for each of them. Taken from the engine's heap one block at a time, a buffer
// costs the heap's bookkeeping when taken and when freed, and its bytes
// straddle two pages of the system's memory between the blocks' headers.
//
// The pool cuts blocks of many buffers (slabs) into buffers of one size, one
// after the other, each on its own stretch of the system's pages. The first
// slabs, up to HeapSlabsBytes together, come from the engine's memory
// manager, so that a small cache opened again and again works in memory the
// process freed before; they stay few, so that the memory of a large cache
// goes back to the system with it rather than staying in the heap. A pool
// that holds more takes its further slabs from the system as mappings of
// its own, each as large as all slabs before it together (up to
// MaxMappedSlabBytes) rounded up to whole large pages of the system
// (LargePageBytes, on their boundaries; VOZLargeMemory.h tells why they are
// not advised as large pages), so that the slabs stay within about twice
// what the cache holds. The memory of every slab is made present in one
// call for a stretch of buffers ahead of the next one cut (MakePresentAhead,
// VOZLargeMemory.h) rather than by a fault per page as each buffer is first
// written; a freshly mapped slab's stretch is made present once, as the
// system hands it out zero-filled, and its buffers are handed out zeroed
// without clearing them again until one is given back. A buffer given back is the
// next one taken, before any fresh memory; the heap's slabs go, their
// handed-out buffers wiped, to the storage runtime's keeper for the next
// pool (VOZPageSlabKeeper.h), or else back to the memory manager, and the
// mapped ones to the engine's store of large blocks (VOZLargeMemory.h) when
// the pool goes: it unmaps them, or, where the host lets it keep freed
// memory, keeps them for the next pool with their handed-out buffers wiped
// (a pool that opens and closes a large cache again then finds its memory
// present). A heap slab is taken from that keeper first, a mapped one from
// that store.
//
// The pool changes nothing of the process: it maps and advises the system
// only about memory of its own, and leaves the heap's settings alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/VOZLargeMemory.h"

namespace voz {

class TVOZPageBufferPool {
public:
    // Buffers of BufferSize bytes (at least 1).
    explicit TVOZPageBufferPool(uint32_t BufferSize);
    // Frees the slabs; every buffer must have been given back.
    ~TVOZPageBufferPool();
    TVOZPageBufferPool(const TVOZPageBufferPool&) = delete;
    TVOZPageBufferPool& operator=(const TVOZPageBufferPool&) = delete;

    uint32_t BufferSize() const { return FBufferSize; }
    // A buffer for a caller that writes every byte before it reads one (a
    // page read whole from a file): its bytes are whatever the memory held.
    // 30015 when no slab can be had.
    uint8_t* TakeUncleared();
    // A buffer of zero bytes.
    uint8_t* TakeZeroed();
    // Count buffers side by side, one after the other from the first
    // (their bytes whatever the memory held), for a caller that reads many
    // pages in one call; each is given back on its own. They are cut from
    // one slab, taken as the next single buffer's would be (the heap's
    // while the pool is small, mapped after): what the last slab has left
    // of its buffers goes to the buffers given back first. 30015 when no
    // slab can be had.
    uint8_t* TakeAdjoining(size_t Count);
    // A buffer this pool handed out and nobody uses any more.
    void GiveBack(uint8_t* Buffer);

    // Buffers handed out and not given back.
    size_t Outstanding() const { return FOutstanding; }
    // Bytes of the slabs taken now.
    size_t SlabBytes() const { return FSlabBytes; }
    // Whether Buffer is the start of a buffer of one of this pool's slabs.
    bool Owns(const uint8_t* Buffer) const;

    // Whether Buffer lies in a slab the pool mapped from the system.
    bool InMappedSlab(const uint8_t* Buffer) const;

    // The first slab's buffers, the largest slab from the heap (a buffer
    // larger than that has a slab of its own), what the heap's slabs hold
    // together at most, the largest mapped slab, and how much is made
    // present at a time. The first slab holds what an open and a point
    // look-up read (seven pages): a fresh process makes no more of its
    // memory present than that, and a larger cache doubles it soon enough.
    static constexpr size_t FirstSlabBuffers = 8;
    static constexpr size_t MaxSlabBytes = size_t(256) << 10;
    static constexpr size_t HeapSlabsBytes = size_t(256) << 10;
    static constexpr size_t MaxMappedSlabBytes = size_t(32) << 20;
    // Heap slabs below this many bytes come from the C heap's main area
    // (the smallest size it ever maps a block of its own for), which the
    // memory manager makes present as it grows (rtl::HeapGrowthPrefault).
    static constexpr size_t HeapAreaBlockBytes = size_t(128) << 10;
    // The large pages a mapped slab is laid on and sized in.
    static constexpr size_t LargePageBytes = TVOZLargeMemory::LargePageBytes;

private:
    struct Slab {
        // The memory manager's block, or a block of the store of large
        // blocks (Large) of Bytes.
        uint8_t* Block = nullptr;
        size_t Bytes = 0;
        bool Mapped = false;
        TVOZLargeBlock Large;
        // The buffers not yet cut hold the system's zeros (a fresh
        // mapping); a block the store kept holds old bytes.
        bool Zeroed = false;
        uint8_t* First = nullptr;  // the first buffer, on a page boundary
        size_t Buffers = 0;
        // Buffers cut so far, from First on; the rest was never handed out.
        size_t Cut = 0;
        // Bytes from First on made present so far.
        size_t Present = 0;
#ifndef NDEBUG
        std::vector<bool> Out;  // per buffer: handed out now
#endif
    };

    // The buffers of the next slab.
    size_t NextSlabBuffers() const;
    // Takes a slab of Buffers buffers, mapped once the heap's slabs hold
    // HeapSlabsBytes; 30015 when it cannot be had.
    void AddSlab(size_t Buffers);
    // A buffer given back or else the next one cut from the last slab;
    // Zeroed tells whether its bytes are still the system's zeros.
    uint8_t* Take(bool& Zeroed);
    // Makes the slab present at least up to UpTo bytes from its first
    // buffer.
    void MakePresent(Slab& S, size_t UpTo) const;
    const Slab* SlabOf(const uint8_t* Buffer) const;
    Slab* SlabOf(const uint8_t* Buffer);
    void DebugNoteTaken(const uint8_t* Buffer);
    void DebugNoteGivenBack(const uint8_t* Buffer);

    uint32_t FBufferSize;
    size_t FSystemPageSize;
    std::vector<Slab> FSlabs;
    // Given-back buffers, the last one given back on top: the one most
    // likely still in the processor's caches is taken first. Its room is
    // taken with each slab, so that a give-back never needs memory.
    std::vector<uint8_t*> FFree;
    size_t FOutstanding = 0;
    size_t FSlabBytes = 0;
    size_t FSlabBuffers = 0;
};

}  // namespace voz
