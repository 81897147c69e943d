// The memory of a page cache's buffers.
//
// A cache that reads pages from a file keeps every page it read until it is
// full, so a fresh process that reads thousands of pages takes memory for
// each of them. Taken from the engine's heap one block at a time, a buffer
// costs the heap's bookkeeping when taken and when freed, and its bytes
// straddle two pages of the system's memory between the blocks' headers.
//
// The pool takes blocks of many buffers (slabs) from the engine's memory
// manager, so that memory the process freed before serves again, and cuts
// them into buffers of one size, one after the other, each on its own
// stretch of the system's pages: each slab as large as all slabs before it
// together (up to MaxSlabBytes), so that the slabs stay within twice what
// the cache holds, and never more than one slab beyond it. The memory is made present in one call for a stretch of
// buffers ahead of the next one cut (PresentStepBytes) rather than by a
// fault per page as each buffer is first written. A buffer given back is
// the next one taken, before any fresh memory; the slabs go back to the
// memory manager when the pool goes.
//
// The pool changes nothing of the process: it advises the system only about
// stretches of its own slabs, and leaves the heap's settings alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // A buffer this pool handed out and nobody uses any more.
    void GiveBack(uint8_t* Buffer);

    // Buffers handed out and not given back.
    size_t Outstanding() const { return FOutstanding; }
    // Bytes of the slabs taken now.
    size_t SlabBytes() const { return FSlabBytes; }
    // Whether Buffer is the start of a buffer of one of this pool's slabs.
    bool Owns(const uint8_t* Buffer) const;

    // The first slab's buffers, the largest slab's bytes (a buffer larger
    // than that has a slab of its own), and how much is made present at a
    // time.
    static constexpr size_t FirstSlabBuffers = 16;
    static constexpr size_t MaxSlabBytes = size_t(256) << 10;
    static constexpr size_t PresentStepBytes = size_t(256) << 10;

private:
    struct Slab {
        uint8_t* Block = nullptr;  // the memory manager's block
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
    // Takes a slab of Buffers buffers; 30015 when it cannot be had.
    void AddSlab(size_t Buffers);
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
