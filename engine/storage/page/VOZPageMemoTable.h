// Pages a reader remembered, by page number: the slot of a number holds the
// memo of the page last put there, which the cache's recall check then
// accepts or not (TVOZPageManager::Recall).
//
// A table starts with 64 slots when its first memo is put and doubles (up
// to its most) only once memos of other pages have pushed out more of its
// memos than it has slots: a table or index of a few pages, as most of a
// program's are, keeps 2 KB, and one read here and there over thousands of
// pages grows to its most. The memos are only memos: one
// pushed out or lost in a growth costs a look-up in the cache, never a
// wrong page.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/storage/page/VOZPageManager.h"

namespace voz {

class TVOZPageMemoTable {
public:
    // MostSlots a power of two, at least FirstSlots.
    explicit TVOZPageMemoTable(size_t MostSlots) : FMost(MostSlots) {
        assert(MostSlots >= FirstSlots && (MostSlots & (MostSlots - 1)) == 0);
    }

    // The memo standing in PageNo's slot (of another page maybe, or empty);
    // null before the first memo is put.
    const TVOZRememberedPage* Find(int32_t PageNo) const {
        return FSlots ? &FSlots[Slot(PageNo, FCount)] : nullptr;
    }
    // An empty memo (a cache that remembers nothing, as a multi-user one)
    // is not put: the table would be taken for nothing.
    void Put(int32_t PageNo, const TVOZRememberedPage& Memo) {
        if (!Memo.Page) return;
        if (!FSlots) {
            FSlots = std::make_unique<TVOZRememberedPage[]>(FirstSlots);
            FCount = FirstSlots;
        }
        TVOZRememberedPage* slot = &FSlots[Slot(PageNo, FCount)];
        if (slot->Page && slot->PageNo != PageNo && ++FPushedOut > FCount && FCount < FMost) {
            Grow();
            slot = &FSlots[Slot(PageNo, FCount)];
        }
        *slot = Memo;
    }
    size_t SlotCount() const { return FCount; }

private:
    static constexpr size_t FirstSlots = 64;
    static size_t Slot(int32_t PageNo, size_t Count) { return static_cast<uint32_t>(PageNo) & (Count - 1); }
    void Grow() {
        const size_t count = FCount * 2;
        auto grown = std::make_unique<TVOZRememberedPage[]>(count);
        for (size_t i = 0; i < FCount; ++i)
            if (FSlots[i].Page) grown[Slot(FSlots[i].PageNo, count)] = FSlots[i];
        FSlots = std::move(grown);
        FCount = count;
        FPushedOut = 0;
    }

    std::unique_ptr<TVOZRememberedPage[]> FSlots;
    size_t FCount = 0;
    const size_t FMost;
    // Memos pushed out by another page's since the last growth.
    size_t FPushedOut = 0;
};

}  // namespace voz
