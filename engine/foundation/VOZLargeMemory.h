// Memory for the engine's large buffers of one piece of work: the arrays a
// query builds while it runs (a join's rows), the records of a temporary
// table past its first few blocks.
//
// A buffer of many pages taken from the heap lands on pages the process
// never had: each costs a fault at its first writing, and on a virtual
// machine the host backs it only then, tens of microseconds a page. The
// store maps each block from the system on its own, laid on large-page
// boundaries (LargePageBytes) and sized in whole large pages, so that a
// system that puts large pages under every mapping fills them whole.
//
// It does not ask for large pages itself. A virtual machine that hands its
// free memory back to the host (free page reporting) hands back whole large
// pages first, and takes them again first for a mapping that asks for large
// pages: a process that starts a few seconds after another one freed its
// memory then pays for every large page as the host backs it again, about
// ten times what the same bytes cost in small pages (measured: 38 MB in
// 256-445 ms against 17-30 ms). Whether large pages are worth that is the
// system's setting to decide, not the engine's.
//
// A block given back goes back to the system at once, unless the host let
// the engine keep what it frees (EngineRuntimeOptions, SetKeptBytes): then
// up to KeptBytes() of given-back blocks wait for the next take they fit,
// so that a query run again works in memory it had. What waits is memory,
// never an answer: its bytes are handed out as old bytes (Zeroed false).
//
// The store changes nothing of the process: it maps memory of its own
// only, and leaves the heap's settings alone. Its calls may come
// from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace voz {

class TVOZLargeMemory;

// A block of the store, given back when the handle goes.
class TVOZLargeBlock {
public:
    TVOZLargeBlock() = default;
    ~TVOZLargeBlock() { Reset(); }
    TVOZLargeBlock(TVOZLargeBlock&& Other) noexcept { *this = static_cast<TVOZLargeBlock&&>(Other); }
    TVOZLargeBlock& operator=(TVOZLargeBlock&& Other) noexcept;
    TVOZLargeBlock(const TVOZLargeBlock&) = delete;
    TVOZLargeBlock& operator=(const TVOZLargeBlock&) = delete;

    uint8_t* Data() const { return FData; }
    // Whole large pages, at least what was asked for.
    size_t Bytes() const { return FBytes; }
    // Whether the bytes are still the system's zeros (a fresh mapping).
    bool Zeroed() const { return FZeroed; }
    // Makes the block present for writing up to at least UpTo bytes (at
    // most its size), a step of TVOZLargeMemory::PresentStepBytes ahead at
    // a time: a holder that fills the block from its start pays one call
    // per step rather than a fault per page.
    void MakePresent(size_t UpTo);
    // Bytes from the start made present so far.
    size_t Present() const { return FPresent; }
    explicit operator bool() const { return FData != nullptr; }
    // Gives the block back now.
    void Reset();
    // Gives the block back now, its first Dirty bytes wiped if the store
    // keeps it for a later take: for a holder whose bytes must not outlive
    // it (a page cache's, which held decrypted pages). A block unmapped
    // goes to the system, which hands out nobody's bytes.
    void ResetWiping(size_t Dirty) noexcept;

private:
    friend class TVOZLargeMemory;
    TVOZLargeMemory* FStore = nullptr;
    uint8_t* FData = nullptr;
    size_t FBytes = 0;
    // Bytes from the start made present by MakePresent.
    size_t FPresent = 0;
    bool FZeroed = false;
};

// For memory that its holder fills from the start: Present bytes of Base
// are present, and UpTo are wanted. Makes the whole system pages up to at
// least UpTo, a step of TVOZLargeMemory::PresentStepBytes past Present and
// at most End, present for writing in one call, rather than by a fault per
// page as each is first written, and answers the new mark (Present where
// UpTo is within it). A system without the call leaves the pages to those
// faults (slower, the same memory); pages present already stay as they are.
size_t MakePresentAhead(uint8_t* Base, size_t Present, size_t UpTo, size_t End);

class TVOZLargeMemory {
public:
    TVOZLargeMemory() = default;
    // Unmaps what waits; every block must have been given back.
    ~TVOZLargeMemory();
    TVOZLargeMemory(const TVOZLargeMemory&) = delete;
    TVOZLargeMemory& operator=(const TVOZLargeMemory&) = delete;

    // A block of at least Bytes bytes (at least 1): the smallest one waiting
    // that holds them, else a fresh mapping. 30015 when it cannot be had.
    TVOZLargeBlock Take(size_t Bytes);

    // The most bytes of given-back blocks kept for later takes (0: none,
    // the default); lowering it unmaps what no longer fits.
    void SetKeptBytes(size_t Bytes);
    size_t KeptBytes() const;
    // Bytes of blocks waiting now, and of blocks handed out now.
    size_t WaitingBytes() const;
    size_t OutstandingBytes() const;

    static constexpr size_t LargePageBytes = size_t(2) << 20;
    // Below this, a buffer of one piece of work is better taken from the
    // heap, which serves it from memory the process had: a block of the
    // store costs a mapping of its own, and fresh pages.
    static constexpr size_t LargeFromBytes = size_t(256) << 10;
    // How far ahead of what its holder fills a block is made present.
    static constexpr size_t PresentStepBytes = size_t(256) << 10;

    // A fresh mapping of Bytes (a multiple of LargePageBytes) laid on a
    // large-page boundary; 30015 when the system has none to give. The page
    // cache's slabs come from here too.
    static uint8_t* Map(size_t Bytes);

private:
    friend class TVOZLargeBlock;
    struct TWaiting {
        uint8_t* Data;
        size_t Bytes;
    };
    // Dirty: the first bytes to wipe before the block is kept.
    void GiveBack(uint8_t* Data, size_t Bytes, size_t Dirty = 0);
    // Unmaps waiting blocks until at most Limit bytes wait; under FLock.
    void TrimTo(size_t Limit);
    static void Unmap(uint8_t* Data, size_t Bytes);

    mutable std::mutex FLock;
    std::vector<TWaiting> FWaiting;
    size_t FWaitingBytes = 0;
    size_t FOutstandingBytes = 0;
    size_t FKeptBytes = 0;
};

// The process-wide store; made on first use, never destroyed.
TVOZLargeMemory& LargeMemory();

// Bytes of one piece of work that may be many: from the heap below
// TVOZLargeMemory::LargeFromBytes, from the store from there on. Their
// contents are whatever the memory held.
class TVOZWorkBuffer {
public:
    TVOZWorkBuffer() = default;
    // Room for Bytes bytes (none for 0). 30015 when it cannot be had.
    explicit TVOZWorkBuffer(size_t Bytes);
    TVOZWorkBuffer(TVOZWorkBuffer&& Other) noexcept { *this = static_cast<TVOZWorkBuffer&&>(Other); }
    TVOZWorkBuffer& operator=(TVOZWorkBuffer&& Other) noexcept {
        if (this != &Other) {
            FHeap = std::move(Other.FHeap);
            FLarge = static_cast<TVOZLargeBlock&&>(Other.FLarge);
            FData = Other.FData;
            FBytes = Other.FBytes;
            Other.FData = nullptr;
            Other.FBytes = 0;
        }
        return *this;
    }

    uint8_t* Data() const { return FData; }
    // What was asked for.
    size_t Bytes() const { return FBytes; }
    // Whether the bytes come from the store.
    bool Large() const { return static_cast<bool>(FLarge); }
    // Whether the bytes are still the system's zeros (a fresh mapping of
    // the store), so that a caller that wants zeros need not write them.
    bool Zeroed() const { return FLarge && FLarge.Zeroed(); }
    // For a holder that writes the bytes from the start (or all at once):
    // bytes of the store made present up to at least UpTo, a step ahead
    // (TVOZLargeBlock::MakePresent), and the bytes present now, all of
    // them for the heap's. A holder compares the mark at each write and
    // asks for more past it, rather than a fault per page.
    void MakePresent(size_t UpTo) {
        if (FLarge) FLarge.MakePresent(std::min(UpTo, FBytes));
    }
    size_t Present() const { return FLarge ? std::min(FLarge.Present(), FBytes) : FBytes; }

private:
    std::unique_ptr<uint8_t[]> FHeap;
    TVOZLargeBlock FLarge;
    uint8_t* FData = nullptr;
    size_t FBytes = 0;
};

}  // namespace voz
