#include "engine/storage/page/VOZSortedPageList.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/page/VOZPage.h"
#include "platform/rtl/Endian.h"

namespace voz {

// ---------------------------------------------------------------------------
// TVOZSortedPageList

int64_t TVOZSortedPageList::StampOf(const TVOZPage* Page) { return Page->FLRUCount; }

size_t TVOZSortedPageList::LowerBound(int32_t PageNo) const {
    return static_cast<size_t>(std::lower_bound(KeyItems.begin(), KeyItems.end(), PageNo) - KeyItems.begin());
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
    const size_t at = LowerBound(Page->FPageNo);
    assert(at == KeyItems.size() || KeyItems[at] != Page->FPageNo);
    // Room first, so that a failed allocation leaves both arrays as they
    // were rather than a number without its page.
    if (KeyItems.size() == KeyItems.capacity()) KeyItems.reserve(std::max<size_t>(16, 2 * KeyItems.capacity()));
    if (ValueItems.size() == ValueItems.capacity())
        ValueItems.reserve(std::max<size_t>(16, 2 * ValueItems.capacity()));
    KeyItems.insert(KeyItems.begin() + static_cast<std::ptrdiff_t>(at), Page->FPageNo);
    ValueItems.insert(ValueItems.begin() + static_cast<std::ptrdiff_t>(at), Page);
    Link(Page);
    FFound[static_cast<uint32_t>(Page->FPageNo) % FoundSlots] = FoundSlot{Page->FPageNo, true, Page};
}

void TVOZSortedPageList::Delete(int32_t PageNo) {
    if (KeyItems.empty()) throw EVOZException(err::E20165);
    const size_t at = LowerBound(PageNo);
    if (at == KeyItems.size() || KeyItems[at] != PageNo) throw EVOZException::Fmt(err::E20166, PageNo, Count());
    Unlink(ValueItems[at]);
    KeyItems.erase(KeyItems.begin() + static_cast<std::ptrdiff_t>(at));
    ValueItems.erase(ValueItems.begin() + static_cast<std::ptrdiff_t>(at));
    FFound[static_cast<uint32_t>(PageNo) % FoundSlots] = FoundSlot{PageNo, true, nullptr};
}

TVOZPage* TVOZSortedPageList::Search(int32_t PageNo) const {
    const size_t at = LowerBound(PageNo);
    return at < KeyItems.size() && KeyItems[at] == PageNo ? ValueItems[at] : nullptr;
}

TVOZPage* TVOZSortedPageList::Find(int32_t PageNo) const {
    FoundSlot& slot = FFound[static_cast<uint32_t>(PageNo) % FoundSlots];
    if (slot.Known && slot.PageNo == PageNo) return slot.Page;
    TVOZPage* page = Search(PageNo);
    slot = FoundSlot{PageNo, true, page};
    return page;
}

void TVOZSortedPageList::ForgetFound() { FFound.fill(FoundSlot{}); }

void TVOZSortedPageList::UpdateLRU(TVOZPage* Page) {
    if (!Page || Find(Page->FPageNo) != Page) throw EVOZException(err::E20167);
    Unlink(Page);
    Link(Page);
}

void TVOZSortedPageList::CheckInvariants() const {
#ifndef NDEBUG
    assert(KeyItems.size() == ValueItems.size());
    for (size_t i = 0; i < KeyItems.size(); ++i) {
        assert(ValueItems[i] && ValueItems[i]->FPageNo == KeyItems[i]);
        assert(i == 0 || KeyItems[i - 1] < KeyItems[i]);
    }
    size_t chained = 0;
    const TVOZPage* prev = nullptr;
    for (const TVOZPage* p = FOldest; p; prev = p, p = p->FLRUNext) {
        assert(p->FLRUPrev == prev);
        // The plain search: Find would fill the answer slots checked below
        // with fresh answers and so hide a stale one.
        assert(Search(p->FPageNo) == p);
        assert(!prev || prev->FLRUCount < p->FLRUCount);
        assert(p->FLRUCount <= FLRUCount);
        ++chained;
        assert(chained <= KeyItems.size());
    }
    assert(prev == FYoungest);
    assert(chained == KeyItems.size());
    for (const FoundSlot& slot : FFound) assert(!slot.Known || slot.Page == Search(slot.PageNo));
#endif
}

TVOZPage* TVOZSortedPageList::FirstByLRU() {
    FLRUCursor = FOldest;
    if (FLRUCursor) FLRULastFound = FLRUCursor->FLRUCount;
    return FLRUCursor;
}

TVOZPage* TVOZSortedPageList::NextByLRU() {
    TVOZPage* next = FLRUCursor ? FLRUCursor->FLRUNext : FOldest;
    if (next) {
        FLRUCursor = next;
        FLRULastFound = next->FLRUCount;
    }
    return next;
}

void TVOZSortedPageList::Clear() {
    for (TVOZPage* p : ValueItems) p->FLRUPrev = p->FLRUNext = nullptr;
    KeyItems.clear();
    ValueItems.clear();
    FOldest = FYoungest = FLRUCursor = nullptr;
    ForgetFound();
}

}  // namespace voz
