// The probation ring of a page cache: where a page read from the storage
// for the first time waits to be wanted again.
//
// Why: a pass over a table reads thousands of pages once each. Kept in the
// cache as it was, every one of them took a buffer of its own until the
// cache was full (tens of MB), and in a fresh process each new buffer is
// memory the system hands out for the first time, which costs as much as
// the read itself. A page that waits on probation instead takes the buffer
// of the oldest page there, which leaves the cache for it: a pass then
// works in as many buffers as the ring holds, whatever it reads. A page
// that is wanted again while on probation (a B-tree's upper pages, a small
// table's pages) moves to the cache's main part, which keeps pages as the
// cache always did.
//
// A record page read again after it left the ring (a B-tree's only moves
// to the main part, see VOZPageManager.h) says that the ring may be too
// short for the workload (look-ups at random over a table the cache can
// hold come back to a page long after it entered): the ring then grows by
// GrowSlots, up to a quarter of the cache, but only while at least one in
// ComeBackShare of the pages that left lately came back. The ring never
// shrinks, and a page it keeps longer that never comes back costs a buffer
// of its own, in a fresh process fresh memory (about half of what reading
// the page again costs). Short ranges at random over a large table bring
// back about one page in eleven; grown at every page that happened to
// come back, the ring held every page they read, tens of MB. Look-ups at
// random over a table the cache can hold, or the rows of a range read
// through another index (every record page visited again and again),
// bring back far more and grow it as before. A pass reads no page again
// and keeps the ring at its first size.
//
// What it holds: the number of each page that entered, with the stamp the
// page was given as it entered, in the order they entered, at most Bound()
// of them. The ring never touches a page: the cache asks whether the page
// its slot names is still on probation by finding the page of that number
// in its list and comparing the page's stamp with the slot's (a page that
// left the list, moved to the main part or was read again since has
// another stamp or none), so no way a page leaves the cache needs to tell
// the ring. Stamps are unique for the ring's life; 0 is never one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/foundation/VOZMemory.h"

namespace voz {

class TVOZPageProbation {
public:
    // One entrant: its page number and the stamp it entered under.
    struct TSlot {
        int32_t PageNo = 0;
        uint64_t Stamp = 0;  // 0: empty
    };

    // The ring's first size for a cache of Capacity pages: RingPages, and
    // none for a cache too small for a quarter of it to hold MinRingPages
    // (such a cache keeps every page it reads, as before). The ring is as
    // large as a long pass's batch reads take in a few steps, and small
    // enough that its buffers stay within the processor's caches' reach.
    static constexpr size_t RingPages = 256;
    static constexpr size_t MinRingPages = 16;
    static constexpr size_t GrowSlots = 64;
    static constexpr size_t ComeBackShare = 8;
    static size_t FirstBoundFor(int32_t Capacity);
    // The most it grows to: a quarter of the cache (0 without a ring).
    static size_t MostFor(int32_t Capacity);

    // Empties the ring and sizes it for a cache of Capacity pages. The
    // cache takes its pages off probation first. The slots are taken as
    // pages enter, not here: a cache is made at every open of a file, most
    // opens read a few pages, and a block of a few KB taken from the heap
    // at every open would be served by the heap's slow path. They come from
    // the engine's memory manager, which makes the heap's growth present in
    // one call (the page cache's own blocks after them would otherwise
    // fault page by page in a fresh process).
    void Reset(int32_t Capacity);
    // Pages that may wait at once now (0: none enter), and the most.
    size_t Bound() const { return FBound; }
    size_t Most() const { return FMost; }
    // Room for GrowSlots more (up to Most()), taken by the next entrants
    // before the oldest has to leave: the order of those waiting stays.
    void Grow();
    // A waiting page left the cache without being wanted again.
    void NoteLeft();
    // A page that left came back: the ring grows (Grow) when at least one
    // in ComeBackShare of those that left lately came back, counting this
    // one. The counts are halved whenever as many pages left as two rings
    // hold, so that what a workload did long ago weighs less.
    void NoteCameBack();
    // The slot the next entrant takes: the oldest entrant, when the ring
    // is full and that page is still on probation.
    const TSlot& Next() const { return FCount < FBound ? FEmpty : Slot(FNext); }
    // The cache has taken the page of Next() off probation: the slot names
    // no page from now on, so that asking about it again finds no page
    // without looking in the cache's list.
    void VacateNext() {
        if (FCount >= FBound) Slot(FNext).Stamp = 0;
    }
    // Takes the room the next entrant needs, so that Enter takes none;
    // 30015 when it cannot be had.
    void PrepareEntry();
    // The page PageNo enters in the slot Next() answered, which the cache
    // has emptied; answers the stamp it gives the page.
    uint64_t Enter(int32_t PageNo);
    // Every slot taken so far, for the cache's own checks.
    std::span<const TSlot> Slots() const { return {reinterpret_cast<const TSlot*>(FMemory.get()), FCount}; }

private:
    // What Next() answers while the ring fills; never written.
    TSlot FEmpty;
    TSlot& Slot(size_t At) const { return reinterpret_cast<TSlot*>(FMemory.get())[At]; }
    // Room for Slots slots, those in use kept.
    void Reserve(size_t Slots);

    // FCount slots in use of FRoom: fewer than FBound while the ring fills,
    // the oldest first; then a ring whose next slot is FNext.
    TVOZMemBlock FMemory;
    size_t FRoom = 0;
    size_t FCount = 0;
    size_t FBound = 0;
    size_t FNext = 0;
    size_t FMost = 0;
    uint64_t FLastStamp = 0;
    // Pages that left, and of them those that came back, lately.
    size_t FLeft = 0;
    size_t FCameBack = 0;
};

}  // namespace voz
