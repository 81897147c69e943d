// The list of cached pages, by number and by age.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voz {

class TVOZPage;

// Pages ordered by number (binary search), and at the same time by age: each
// insert or UpdateLRU stamps the page with the list's next stamp and moves it
// to the young end of an age chain threaded through the pages, so walking
// from the oldest page costs nothing per step. The list does not own its
// pages.
class TVOZSortedPageList {
public:
    TVOZSortedPageList() = default;
    TVOZSortedPageList(const TVOZSortedPageList&) = delete;
    TVOZSortedPageList& operator=(const TVOZSortedPageList&) = delete;

    // The page's number must not be in the list yet.
    void Insert(TVOZPage* Page);
    void Delete(int32_t PageNo);
    TVOZPage* Find(int32_t PageNo) const;
    void UpdateLRU(TVOZPage* Page);
    // The oldest page, then each next older one; nil at the end. Pages taken
    // out or renewed while walking do not disturb the walk.
    TVOZPage* FirstByLRU();
    TVOZPage* NextByLRU();
    // Forgets every entry; the pages are not freed.
    void Clear();
    // Asserts that the number order and the age chain hold exactly the
    // list's pages (debug builds; a no-op under NDEBUG).
    void CheckInvariants() const;

    int32_t Count() const { return static_cast<int32_t>(KeyItems.size()); }
    // The Index-th page in ascending number order.
    TVOZPage* Items(int32_t Index) const { return ValueItems[static_cast<size_t>(Index)]; }
    int64_t LRUCount() const { return FLRUCount; }
    // The stamp of a page of this list (a larger stamp is younger).
    static int64_t StampOf(const TVOZPage* Page);

private:
    size_t LowerBound(int32_t PageNo) const;
    // The page of that number by binary search alone, the answer slots
    // neither read nor written.
    TVOZPage* Search(int32_t PageNo) const;
    void Link(TVOZPage* Page);
    void Unlink(TVOZPage* Page);
    void ForgetFound();

    // The answers of recent look-ups, by the low bits of the page number:
    // a bulk change asks a list of thousands of pages for the same few
    // pages (the trees' roots and right edges, the record page, the
    // counters) several times per record. A slot tells what the list
    // holds for its number, a page or none: Insert and Delete set the slot
    // of their number, Clear forgets them all.
    struct FoundSlot {
        int32_t PageNo = 0;
        bool Known = false;
        TVOZPage* Page = nullptr;
    };
    static constexpr size_t FoundSlots = 64;
    mutable std::array<FoundSlot, FoundSlots> FFound{};

    std::vector<int32_t> KeyItems;  // ascending page numbers
    std::vector<TVOZPage*> ValueItems;
    TVOZPage* FOldest = nullptr;
    TVOZPage* FYoungest = nullptr;
    int64_t FLRUCount = 0;
    int64_t FLRULastFound = 0;
    // The page last returned by the age walk; nil before the oldest.
    TVOZPage* FLRUCursor = nullptr;
};

}  // namespace voz
