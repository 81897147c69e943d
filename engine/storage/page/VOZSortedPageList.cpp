#include "engine/storage/page/VOZSortedPageList.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <type_traits>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/page/VOZPage.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZSortedPageList

namespace {

constexpr size_t MinSlots = 16;

}  // namespace

int64_t TVOZSortedPageList::StampOf(const TVOZPage* Page) { return Page->FLRUCount; }

size_t TVOZSortedPageList::Home(int32_t PageNo) const {
    // Four neighbouring numbers share a run of four places (one cache line),
    // so that a walk through a table's pages in order meets its places
    // together; the multiplier spreads the runs over the whole table, so
    // that the pages of several tables, close together in number, do not
    // crowd one part of it.
    const uint32_t no = static_cast<uint32_t>(PageNo);
    const uint64_t h = uint64_t(no >> 2) * 0x9E3779B97F4A7C15ull;
    return ((static_cast<size_t>(h >> 32) << 2) | (no & 3)) & (FSlots.size() - 1);
}

size_t TVOZSortedPageList::Probe(int32_t PageNo) const {
    const size_t mask = FSlots.size() - 1;
    size_t at = Home(PageNo);
    while (FSlots[at].Page && FSlots[at].PageNo != PageNo) at = (at + 1) & mask;
    return at;
}

void TVOZSortedPageList::Rehash(size_t Capacity) {
    TVOZWorkBuffer memory(Capacity * sizeof(Slot));
    auto* const fresh = reinterpret_cast<Slot*>(memory.Data());
    // A fresh mapping holds the empty places already: an empty place is
    // all zero bytes.
    static_assert(std::is_trivially_copyable_v<Slot> && std::is_trivially_destructible_v<Slot>);
    if (!memory.Zeroed()) std::uninitialized_value_construct_n(fresh, Capacity);
    const std::span<Slot> old = FSlots;
    TVOZWorkBuffer oldMemory = std::move(FSlotsMemory);
    FSlotsMemory = std::move(memory);
    FSlots = std::span<Slot>(fresh, Capacity);
    for (const Slot& s : old)
        if (s.Page) FSlots[Probe(s.PageNo)] = s;
}

void TVOZSortedPageList::Reserve() {
    if (FSlots.empty())
        Rehash(MinSlots);
    else if (size_t(FCount + 1) * 2 > FSlots.size())
        Rehash(FSlots.size() * 2);
}

void TVOZSortedPageList::Link(TVOZPage* Page) {
    Page->FLRUCount = ++FLRUCount;
    Page->FLRUNext = nullptr;
    Page->FLRUPrev = FYoungest;
    if (FYoungest)
        FYoungest->FLRUNext = Page;
    else
        FOldest = Page;
    FYoungest = Page;
}

void TVOZSortedPageList::Unlink(TVOZPage* Page) {
    // The walk goes on from the page before, whose successor is then the one
    // that came after this page.
    if (FLRUCursor == Page) FLRUCursor = Page->FLRUPrev;
    if (Page->FLRUPrev)
        Page->FLRUPrev->FLRUNext = Page->FLRUNext;
    else
        FOldest = Page->FLRUNext;
    if (Page->FLRUNext)
        Page->FLRUNext->FLRUPrev = Page->FLRUPrev;
    else
        FYoungest = Page->FLRUPrev;
    Page->FLRUPrev = Page->FLRUNext = nullptr;
}

void TVOZSortedPageList::Insert(TVOZPage* Page) {
    assert(Find(Page->FPageNo) == nullptr && "a page number listed twice");
    // Room first, so that a failed allocation leaves the list as it was.
    Reserve();
    // A page above the highest number keeps the order sorted (pages a bulk
    // change appends come so).
    bool ordered = FOrderedAt == FChanges;
    if (ordered && FOrdered.size() > FOrderedFirst) ordered = FOrdered[FOrdered.size() - 1].PageNo < Page->FPageNo;
    // The kept order grows by doubling: a commit files thousands of pages
    // in ascending order into the cache, and room made for one more each
    // time would copy the whole order at every page.
    if (ordered && FOrdered.size() == FOrdered.capacity())
        FOrdered.reserve(std::max(MinSlots, FOrdered.capacity() * 2));
    FSlots[Probe(Page->FPageNo)] = Slot{Page->FPageNo, Page};
    ++FCount;
    ++FChanges;
    if (ordered) {
        FOrdered.push_back(Slot{Page->FPageNo, Page});
        FOrderedAt = FChanges;
    }
    Link(Page);
}

void TVOZSortedPageList::Delete(int32_t PageNo) {
    if (FCount == 0) throw EVOZException(err::E20165);
    const size_t hole = Probe(PageNo);
    TVOZPage* page = FSlots[hole].Page;
    if (!page) throw EVOZException::Fmt(err::E20166, PageNo, Count());
    TakeOutAt(hole);
}

void TVOZSortedPageList::TakeOutAt(size_t Hole) {
    size_t hole = Hole;
    TVOZPage* const page = FSlots[hole].Page;
    const int32_t PageNo = FSlots[hole].PageNo;
    Unlink(page);
    // Every later page of the probe run that may stand in the hole moves
    // into it, so that no probe stops short of its page (no tombstones).
    const size_t mask = FSlots.size() - 1;
    for (size_t at = (hole + 1) & mask; FSlots[at].Page; at = (at + 1) & mask) {
        const size_t home = Home(FSlots[at].PageNo);
        // The page may move back to the hole when its home is not in the
        // cyclic range (hole, at].
        const bool homeBetween = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
        if (!homeBetween) {
            FSlots[hole] = FSlots[at];
            hole = at;
        }
    }
    FSlots[hole] = Slot{};
    --FCount;
    const bool ordered = FOrderedAt == FChanges;
    ++FChanges;
    if (ordered) {
        const auto first = FOrdered.begin() + static_cast<std::ptrdiff_t>(FOrderedFirst);
        const auto at =
            std::lower_bound(first, FOrdered.end(), PageNo, [](const Slot& s, int32_t No) { return s.PageNo < No; });
        assert(at != FOrdered.end() && at->Page == page);
        if (at != first) {
            FOrdered.erase(at);
        } else if (++FOrderedFirst * 2 > FOrdered.size()) {
            // The places taken out go once they are the greater part, so
            // that a walk that adds pages at the top and lets the lowest go
            // keeps the order in room of its own size.
            FOrdered.erase(FOrdered.begin(), FOrdered.begin() + static_cast<std::ptrdiff_t>(FOrderedFirst));
            FOrderedFirst = 0;
        }
        FOrderedAt = FChanges;
    }
}

void TVOZSortedPageList::TakeOutUnless(const std::function<bool(const TVOZPage*)>& Keep,
                                       const std::function<void(TVOZPage*)>& Gone) {
    // The kept order is let go first: taken out one by one, each page
    // would be looked for in it and the rest moved up.
    FOrdered.clear();
    FOrderedFirst = 0;
    FOrderedAt = UINT64_MAX;
    ++FChanges;
    // A page taken out pulls later pages of its probe run back into its
    // place, so the place is looked at again; pulled back across the end,
    // a page already kept is looked at once more. No page moves to a place
    // the walk has passed but one it kept, so every page is looked at.
    for (size_t at = 0; at < FSlots.size();) {
        TVOZPage* const page = FSlots[at].Page;
        if (!page || Keep(page)) {
            ++at;
            continue;
        }
        TakeOutAt(at);
        Gone(page);
    }
}

TVOZPage* TVOZSortedPageList::Find(int32_t PageNo) const {
    if (FCount == 0) return nullptr;
    return FSlots[Probe(PageNo)].Page;
}

TVOZPage* TVOZSortedPageList::Items(int32_t Index) const {
    assert(Index >= 0 && Index < FCount);
    if (FOrderedAt != FChanges) {
        FOrdered.clear();
        FOrderedFirst = 0;
        FOrdered.reserve(static_cast<size_t>(FCount));
        for (const Slot& s : FSlots)
            if (s.Page) FOrdered.push_back(s);
        std::sort(FOrdered.begin(), FOrdered.end(), [](const Slot& a, const Slot& b) { return a.PageNo < b.PageNo; });
        FOrderedAt = FChanges;
    }
    TVOZPage* page = FOrdered[FOrderedFirst + static_cast<size_t>(Index)].Page;
    assert(FOrdered.size() - FOrderedFirst == size_t(FCount) && Find(page->FPageNo) == page &&
           "a kept order the list has left");
    return page;
}

void TVOZSortedPageList::UpdateLRU(TVOZPage* Page) {
    if (!Page || Find(Page->FPageNo) != Page) throw EVOZException(err::E20167);
    Renew(Page);
}

void TVOZSortedPageList::Relink(TVOZPage* Page) {
    Unlink(Page);
    Link(Page);
}

void TVOZSortedPageList::CheckInvariants() const {
#ifndef NDEBUG
    int32_t listed = 0;
    for (const Slot& s : FSlots) {
        if (!s.Page) continue;
        ++listed;
        assert(s.Page->FPageNo == s.PageNo);
        assert(FSlots[Probe(s.PageNo)].Page == s.Page);
    }
    assert(listed == FCount);
    assert(FSlots.empty() || size_t(FCount) * 2 <= FSlots.size());
    if (FOrderedAt == FChanges) {
        assert(FOrdered.size() - FOrderedFirst == size_t(FCount));
        for (size_t i = FOrderedFirst; i < FOrdered.size(); ++i) {
            assert(FOrdered[i].Page->FPageNo == FOrdered[i].PageNo && Find(FOrdered[i].PageNo) == FOrdered[i].Page);
            assert(i == FOrderedFirst || FOrdered[i - 1].PageNo < FOrdered[i].PageNo);
        }
    }
    int32_t chained = 0;
    const TVOZPage* prev = nullptr;
    for (const TVOZPage* p = FOldest; p; prev = p, p = p->FLRUNext) {
        assert(p->FLRUPrev == prev);
        assert(Find(p->FPageNo) == p);
        assert(!prev || prev->FLRUCount < p->FLRUCount);
        assert(p->FLRUCount <= FLRUCount);
        ++chained;
        assert(chained <= FCount);
    }
    assert(prev == FYoungest);
    assert(chained == FCount);
#endif
}

TVOZPage* TVOZSortedPageList::FirstByLRU() {
    FLRUCursor = FOldest;
    return FLRUCursor;
}

TVOZPage* TVOZSortedPageList::NextByLRU() {
    TVOZPage* next = FLRUCursor ? FLRUCursor->FLRUNext : FOldest;
    if (next) FLRUCursor = next;
    return next;
}

void TVOZSortedPageList::Clear() {
    for (Slot& s : FSlots) {
        if (s.Page) s.Page->FLRUPrev = s.Page->FLRUNext = nullptr;
        s = Slot{};
    }
    FCount = 0;
    FOrdered.clear();
    FOrderedFirst = 0;
    FOrderedAt = ++FChanges;
    FOldest = FYoungest = FLRUCursor = nullptr;
}

}  // namespace voz
