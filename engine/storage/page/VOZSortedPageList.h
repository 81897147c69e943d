// The list of cached pages, by number and by age.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/foundation/VOZLargeMemory.h"
#include "engine/storage/page/VOZPage.h"

namespace voz {

// Pages found by number, walked in ascending number order, and at the same
// time kept by age: each insert or UpdateLRU stamps the page with the
// list's next stamp and moves it to the young end of an age chain threaded
// through the pages, so walking from the oldest page costs nothing per
// step. The list does not own its pages.
//
// A cache of thousands of pages gains a page at every read from the file
// at a random number (a look-up reads an index leaf and a record page), so
// finding, adding and taking out a page cost the same whatever the list
// holds: the numbers stand in a table addressed by a hash of the number.
// The ascending order is wanted only by a commit, a roll-back or a clear
// of the cache; it is sorted when asked for and kept until the list
// changes in a way that breaks it (see Items).
class TVOZSortedPageList {
public:
    TVOZSortedPageList() = default;
    TVOZSortedPageList(const TVOZSortedPageList&) = delete;
    TVOZSortedPageList& operator=(const TVOZSortedPageList&) = delete;

    // The page's number must not be in the list yet.
    void Insert(TVOZPage* Page);
    void Delete(int32_t PageNo);
    TVOZPage* Find(int32_t PageNo) const;
    // 20167 for a page not of this list; else as Renew.
    void UpdateLRU(TVOZPage* Page);
    // The page, one of this list (asserted in debug builds), becomes the
    // youngest with a new stamp. The cache renews every page given back to
    // it, and a page just read from the storage is the youngest already
    // then: the youngest keeps its place in the chain (no neighbour is
    // written) unless the age walk stands on it.
    void Renew(TVOZPage* Page) {
        assert(Page && Find(Page->FPageNo) == Page && "a page renewed in a list that does not hold it");
        if (Page == FYoungest && Page != FLRUCursor)
            Page->FLRUCount = ++FLRUCount;
        else
            Relink(Page);
    }
    // The oldest page, then each next older one; nil at the end. Pages taken
    // out or renewed while walking do not disturb the walk.
    TVOZPage* FirstByLRU();
    TVOZPage* NextByLRU();
    // Forgets every entry; the pages are not freed.
    void Clear();
    // Takes out every page for which Keep is false, in no particular order,
    // and hands it to Gone once no longer listed (Gone may free it). Keep
    // may see a page more than once and must answer alike each time.
    // Reads no order: letting a whole cache go sorts nothing.
    void TakeOutUnless(const std::function<bool(const TVOZPage*)>& Keep, const std::function<void(TVOZPage*)>& Gone);
    // Asserts that the number table, the ascending order (when one is kept)
    // and the age chain hold exactly the list's pages (debug builds; a
    // no-op under NDEBUG).
    void CheckInvariants() const;

    int32_t Count() const { return FCount; }
    // The Index-th page in ascending number order. The order is sorted at
    // the first call after a change that broke it and kept while pages are
    // only taken out or added above the highest number; the list's change
    // counter, compared at every call, tells whether the kept order is the
    // list's own.
    TVOZPage* Items(int32_t Index) const;
    // Visits every page in no particular order, with no sorting; Visit
    // must not change the list.
    template <class Fn>
    void ForEachPage(Fn&& Visit) const {
        for (const Slot& s : FSlots)
            if (s.Page) Visit(s.Page);
    }
    int64_t LRUCount() const { return FLRUCount; }
    // The stamp of a page of this list (a larger stamp is younger).
    static int64_t StampOf(const TVOZPage* Page);

private:
    // One place of the number table: empty when Page is nil. The number is
    // kept beside the page so that a probe reads no page.
    struct Slot {
        int32_t PageNo = 0;
        TVOZPage* Page = nullptr;
    };
    size_t Home(int32_t PageNo) const;
    // The place that holds PageNo, or the empty place where a probe for it
    // ends.
    size_t Probe(int32_t PageNo) const;
    // Makes room for one more page (the table at most half full), so that
    // a failed allocation leaves the list as it was.
    void Reserve();
    void Rehash(size_t Capacity);
    // Takes out the page at place Hole of the number table.
    void TakeOutAt(size_t Hole);
    void Link(TVOZPage* Page);
    void Unlink(TVOZPage* Page);
    void Relink(TVOZPage* Page);

    // A power of two in size, or empty. A cache of a whole table's pages
    // has a table of hundreds of kilobytes, made anew at every doubling:
    // past TVOZLargeMemory::LargeFromBytes it comes from the store of large
    // blocks, a mapping of its own that goes back to the system with it.
    std::span<Slot> FSlots;
    TVOZWorkBuffer FSlotsMemory;
    int32_t FCount = 0;
    // Moves on at every insert, delete and clear.
    uint64_t FChanges = 0;
    // The places in ascending number order, as they were when FChanges was
    // FOrderedAt; sorted by the numbers kept beside the pages, so that
    // sorting reads no page.
    // The first FOrderedFirst places are pages taken out since: a commit
    // and a roll-back take out their pages lowest first.
    mutable std::vector<Slot> FOrdered;
    mutable size_t FOrderedFirst = 0;
    mutable uint64_t FOrderedAt = UINT64_MAX;
    TVOZPage* FOldest = nullptr;
    TVOZPage* FYoungest = nullptr;
    int64_t FLRUCount = 0;
    // The page last returned by the age walk; nil before the oldest.
    TVOZPage* FLRUCursor = nullptr;
};

}  // namespace voz
