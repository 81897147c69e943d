#include "engine/storage/page/VOZPageProbation.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace voz {

size_t TVOZPageProbation::MostFor(int32_t Capacity) {
    const size_t quarter = Capacity > 0 ? static_cast<size_t>(Capacity) / 4 : 0;
    return quarter < MinRingPages ? 0 : quarter;
}

size_t TVOZPageProbation::FirstBoundFor(int32_t Capacity) { return std::min(MostFor(Capacity), RingPages); }

void TVOZPageProbation::Reset(int32_t Capacity) {
    FSlots.clear();
    FBound = FirstBoundFor(Capacity);
    FNext = 0;
    FMost = MostFor(Capacity);
}

void TVOZPageProbation::Grow() {
    const size_t more = std::min(GrowSlots, FMost - FBound);
    if (more == 0) return;
    // A full ring gets empty slots where the next entrant goes: they are
    // taken first, and the oldest waiting page stays the oldest. One still
    // filling goes on filling.
    if (FSlots.size() == FBound)
        FSlots.insert(FSlots.begin() + static_cast<std::ptrdiff_t>(FNext), more, TSlot{});
    FBound += more;
}

uint64_t TVOZPageProbation::Enter(int32_t PageNo) {
    assert(FBound > 0 && "a page entered a cache without probation");
    if (FSlots.size() < FBound) {
        // Filling: FNext stays on the oldest, the first slot. Room for
        // what an open and a look-up read first, in one small block.
        if (FSlots.capacity() == 0) FSlots.reserve(std::min<size_t>(FBound, 16));
        FSlots.push_back({PageNo, ++FLastStamp});
        return FLastStamp;
    }
    TSlot& slot = FSlots[FNext];
    slot.PageNo = PageNo;
    slot.Stamp = ++FLastStamp;
    FNext = FNext + 1 == FSlots.size() ? 0 : FNext + 1;
    return slot.Stamp;
}

}  // namespace voz
