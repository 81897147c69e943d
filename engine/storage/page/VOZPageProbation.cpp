#include "engine/storage/page/VOZPageProbation.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace voz {

size_t TVOZPageProbation::MostFor(int32_t Capacity) {
    const size_t quarter = Capacity > 0 ? static_cast<size_t>(Capacity) / 4 : 0;
    return quarter < MinRingPages ? 0 : quarter;
}

size_t TVOZPageProbation::FirstBoundFor(int32_t Capacity) { return std::min(MostFor(Capacity), RingPages); }

void TVOZPageProbation::Reserve(size_t Slots) {
    if (Slots <= FRoom) return;
    static_assert(std::is_trivially_copyable_v<TSlot>);
    ResizeMemBlock(FMemory, static_cast<int64_t>(Slots * sizeof(TSlot)));
    FRoom = Slots;
}

void TVOZPageProbation::Reset(int32_t Capacity) {
    FCount = 0;
    FLeft = 0;
    FCameBack = 0;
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
    if (FCount == FBound) {
        // The room doubles (up to the most the ring holds): a ring that
        // grows slot group by slot group from a pass of look-ups would
        // otherwise move its slots to a new block at every growth.
        Reserve(std::min(FMost, std::max(FCount + more, 2 * FRoom)));
        TSlot* const slots = &Slot(0);
        std::memmove(slots + FNext + more, slots + FNext, (FCount - FNext) * sizeof(TSlot));
        std::fill(slots + FNext, slots + FNext + more, TSlot{});
        FCount += more;
    }
    FBound += more;
}

void TVOZPageProbation::NoteLeft() {
    if (++FLeft < 2 * std::max<size_t>(FBound, 1)) return;
    FLeft /= 2;
    FCameBack /= 2;
}

void TVOZPageProbation::NoteCameBack() {
    // A page that left before the last halving counts as one that left
    // lately, so that the share never exceeds one.
    ++FCameBack;
    FLeft = std::max(FLeft, FCameBack);
    if (FCameBack * ComeBackShare >= FLeft) Grow();
}

void TVOZPageProbation::PrepareEntry() {
    // Room for what an open and a look-up read first, in one small block,
    // then twice as much at a time.
    if (FCount < FBound && FCount == FRoom) Reserve(std::min(FBound, std::max<size_t>(16, 2 * FRoom)));
}

uint64_t TVOZPageProbation::Enter(int32_t PageNo) {
    assert(FBound > 0 && "a page entered a cache without probation");
    if (FCount < FBound) {
        // Filling: FNext stays on the oldest, the first slot.
        PrepareEntry();
        Slot(FCount++) = {PageNo, ++FLastStamp};
        return FLastStamp;
    }
    TSlot& slot = Slot(FNext);
    slot.PageNo = PageNo;
    slot.Stamp = ++FLastStamp;
    FNext = FNext + 1 == FCount ? 0 : FNext + 1;
    return slot.Stamp;
}

}  // namespace voz
