#include "engine/components/dataset/VOZOpenKeep.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/components/defs/VOZSameDefs.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

bool SameObjectIDs(const std::vector<int32_t>& IDs, const TVOZFieldDefs& Defs) {
    if (static_cast<int32_t>(IDs.size()) != Defs.GetCount()) return false;
    for (int32_t i = 0; i < Defs.GetCount(); ++i)
        if (IDs[static_cast<size_t>(i)] != Defs.GetDef(i)->ObjectID()) return false;
    return true;
}

// List gets Made's contents unless it holds them; Holds, true when the
// list's counter says it still holds them, is true after.
template <class TList, class TSame>
void Refresh(TList& List, const TList& Made, TSame Same, bool& Holds) {
    if (Holds) {
        assert(Same(List, Made) && "a definition list changed without moving its counter");
        return;
    }
    if (!Same(List, Made)) List.Assign(Made);
    Holds = true;
}

// An engine list emptied: a list of these kinds holds nothing but its
// definitions, so an empty one is as a clear leaves it (and the clear, a
// call through the list's table, is made only where there is something to
// drop).
void ClearUnlessEmpty(TVOZMetaObjectDefs& List) {
    if (List.GetCount() > 0) List.Clear();
}

}  // namespace

void TVOZOpenKeep::ForgetSeen() noexcept {
    FAdvSeen.Forget();
    FRestructureSeen.Forget();
    FFrameworkSeen.Forget();
    FAsideAdvSeen.Forget();
}

bool TVOZOpenKeep::SameSources(const TVOZCursor& Cursor) const noexcept {
    return FVisibleFrom && FVisibleFrom.get() == Cursor.VisibleFieldDefs() && FAllFrom.get() == Cursor.FieldDefs() &&
           FConstraintsFrom.get() == Cursor.ConstraintDefs();
}

void TVOZOpenKeep::NoteSources(const TVOZCursor& Cursor) {
    FVisibleFrom = Cursor.SharedVisibleFieldDefs();
    FAllFrom = Cursor.SharedFieldDefs();
    FConstraintsFrom = Cursor.SharedConstraintDefs();
#ifndef NDEBUG
    FVisibleFromCopy.Assign(*FVisibleFrom);
#endif
}

bool TVOZOpenKeep::Restore(const TVOZCursor& Cursor, TVOZFieldDefs& VOZFieldDefs,
                           std::shared_ptr<const TVOZFieldDefs>& VOZFieldDefsDue, TVOZAdvFieldDefs& AdvFieldDefs,
                           TVOZAdvFieldDefs& RestructureFieldDefs, db::TFieldDefs& FieldDefs) {
    if (!FValid || !Cursor.VisibleFieldDefs() || !Cursor.FieldDefs() || !Cursor.ConstraintDefs()) return false;
    if (SameSources(Cursor)) {
        // The lists found to be what the conversion was made from, unchanged.
        assert(SameFieldDefsCopy(FVisibleFromCopy, *Cursor.VisibleFieldDefs()) && "a cursor's list changed in place");
        assert(SameConstraintsForFields(FConstraints, *Cursor.ConstraintDefs()));
        assert(SameObjectIDs(FAllObjectIDs, *Cursor.FieldDefs()));
        // The engine's list as a conversion leaves it: empty, its copy due
        // on the visible columns (whatever a caller did to the last copy).
        ClearUnlessEmpty(VOZFieldDefs);
        VOZFieldDefsDue = Cursor.SharedVisibleFieldDefs();
        ClearUnlessEmpty(FAsideVOZ);
    } else {
        // The copy the data set would hand out, made where it is due.
        if (VOZFieldDefsDue) {
            const std::shared_ptr<const TVOZFieldDefs> due = std::move(VOZFieldDefsDue);
            VOZFieldDefsDue.reset();
            VOZFieldDefs.Assign(*due);
        }
        if (VOZFieldDefs.GetCount() == 0) VOZFieldDefs.SwapItems(FAsideVOZ);
        // A copy left due at the close was never made: made now, of the
        // list it was due on (the one last found to match).
        if (VOZFieldDefs.GetCount() == 0 && FVisibleFrom) VOZFieldDefs.Assign(*FVisibleFrom);
        // The engine's list is the copy of the visible columns: equal to
        // them, it is what a conversion would copy, and they are what it
        // was made of.
        if (!SameFieldDefsCopy(VOZFieldDefs, *Cursor.VisibleFieldDefs())) return false;
        if (!SameConstraintsForFields(FConstraints, *Cursor.ConstraintDefs())) return false;
        if (!SameObjectIDs(FAllObjectIDs, *Cursor.FieldDefs())) return false;
        NoteSources(Cursor);
    }
    bool advHolds = FAdvSeen.Holds(AdvFieldDefs);
    if (AdvFieldDefs.Count() == 0) {
        // What waited aside is what the list held at the close.
        advHolds = FAsideAdvSeen.Holds(FAsideAdv);
        AdvFieldDefs.SwapItems(FAsideAdv);
        FAsideAdvSeen.Forget();
    }
    bool restructureHolds = FRestructureSeen.Holds(RestructureFieldDefs);
    bool frameworkHolds = FFrameworkSeen.Holds(FieldDefs);
    Refresh(AdvFieldDefs, FAdvMade, SameAdvFieldDefs, advHolds);
    FAdvSeen.Note(AdvFieldDefs);
    Refresh(RestructureFieldDefs, FAdvMade, SameAdvFieldDefs, restructureHolds);
    FRestructureSeen.Note(RestructureFieldDefs);
    Refresh(FieldDefs, FMade, SameFrameworkFieldDefs, frameworkHolds);
    FFrameworkSeen.Note(FieldDefs);
    return true;
}

void TVOZOpenKeep::Forget() noexcept {
    FValid = false;
    ForgetSeen();
    FVisibleFrom.reset();
    FAllFrom.reset();
    FConstraintsFrom.reset();
    FAsideVOZ.Clear();
    FAsideAdv.Clear();
}

void TVOZOpenKeep::Remember(const TVOZCursor& Cursor, const TVOZAdvFieldDefs& AdvFieldDefs,
                            const db::TFieldDefs& FieldDefs) {
    FValid = false;
    ForgetSeen();
    if (FConversions < 2) ++FConversions;
    if (FConversions < 2) return;
    FConstraints.Assign(*Cursor.ConstraintDefs());
    const TVOZFieldDefs& all = *Cursor.FieldDefs();
    FAllObjectIDs.resize(static_cast<size_t>(all.GetCount()));
    for (int32_t i = 0; i < all.GetCount(); ++i) FAllObjectIDs[static_cast<size_t>(i)] = all.GetDef(i)->ObjectID();
    FAdvMade.Assign(AdvFieldDefs);
    FMade.Assign(FieldDefs);
    NoteSources(Cursor);
    FValid = true;
}

void TVOZOpenKeep::SetAside(TVOZFieldDefs& VOZFieldDefs, TVOZAdvFieldDefs& AdvFieldDefs) noexcept {
    const bool advHolds = FAdvSeen.Holds(AdvFieldDefs);
    FAsideVOZ.SwapItems(VOZFieldDefs);
    FAsideAdv.SwapItems(AdvFieldDefs);
    if (advHolds)
        FAsideAdvSeen.Note(FAsideAdv);
    else
        FAsideAdvSeen.Forget();
    // What was aside before (nothing, or what a caller put in while the
    // data set was closed) is not the data set's any more. Most closes
    // find nothing there: the swaps above moved both lists' counters
    // already, and a clear of an empty list would do no more.
    ClearUnlessEmpty(VOZFieldDefs);
    if (AdvFieldDefs.Count() > 0) AdvFieldDefs.Clear();
    assert(VOZFieldDefs.GetCount() == 0 && AdvFieldDefs.Count() == 0);
}

bool TVOZOpenKeep::TakeKeyBuffers(TKeyBuffers& Buffers, int32_t Size) noexcept {
    if (Size != FKeyBufferSize) return false;
    Buffers.swap(FKeyBuffers);
    for (TVOZMemBlock& b : FKeyBuffers) b.reset();
    FKeyBufferSize = -1;
    return true;
}

void TVOZOpenKeep::SetKeyBuffersAside(TKeyBuffers& Buffers) noexcept {
    // An open that made no key buffer, after one that left none here (most
    // opens: no key, no range): nothing changes hands.
    if (FKeyBufferSize < 0 && std::all_of(Buffers.begin(), Buffers.end(), [](const TVOZMemBlock& b) { return !b; })) {
        FInUseSize = -1;
        return;
    }
    for (TVOZMemBlock& b : FKeyBuffers) b.reset();
    FKeyBuffers.swap(Buffers);
    // The buffers an open never took were not made: those that were are
    // kept for the next open of this size.
    FKeyBufferSize = -1;
    for (const TVOZMemBlock& b : FKeyBuffers)
        if (b) FKeyBufferSize = FInUseSize;
    FInUseSize = -1;
}

uint8_t* TVOZOpenKeep::TakeRecordBuffer(int32_t Size) noexcept {
    if (FRecordBuffers.empty()) return nullptr;
    if (Size != FRecordBufferSize) {
        FRecordBuffers.clear();
        FRecordBufferSize = -1;
        return nullptr;
    }
    uint8_t* buffer = FRecordBuffers.back().release();
    FRecordBuffers.pop_back();
    assert(MemoryManager().GetMemoryBufferSize(buffer) == Size && "a record buffer kept under another size");
    std::memset(buffer, 0, static_cast<size_t>(Size));
    return buffer;
}

void TVOZOpenKeep::SetRecordBufferAside(uint8_t* Buffer) noexcept {
    TVOZMemBlock block(Buffer);
    if (!block) return;
    int64_t size = -1;
    try {
        size = MemoryManager().GetMemoryBufferSize(Buffer);
    } catch (...) {
        // Not a block of the allocator: the block's free reports nothing.
        return;
    }
    if (size != FRecordBufferSize) {
        FRecordBuffers.clear();
        FRecordBufferSize = size;
    }
    if (FRecordBuffers.size() >= MostRecordBuffersAside) return;
    try {
        // Room for all at the first: a close sets its buffers aside one by
        // one.
        if (FRecordBuffers.capacity() == 0) FRecordBuffers.reserve(MostRecordBuffersAside);
        FRecordBuffers.push_back(std::move(block));
    } catch (...) {
        // No room to note it: freed as it would have been.
    }
}

TVOZOpenKeep::~TVOZOpenKeep() { FreeRing(); }

void TVOZOpenKeep::FreeRing() noexcept {
    for (uint8_t* b : FRing) TVOZMemBlockFree{}(b);
    FRing.clear();
    FRingSize = -1;
}

bool TVOZOpenKeep::SetRingAside(std::vector<uint8_t*>& Buffers) noexcept {
    const int64_t made = FRingMade;
    FRingMade = -1;
    // A ring whose filling failed halfway holds an empty place: it goes
    // its own way.
    if (Buffers.empty() || std::find(Buffers.begin(), Buffers.end(), nullptr) != Buffers.end()) return false;
    int64_t size = made;
    if (size < 0) {
        try {
            const TVOZMemoryManager& memory = MemoryManager();
            for (const uint8_t* b : Buffers) {
                const int64_t bytes = b ? memory.GetMemoryBufferSize(b) : -1;
                if (bytes < 0 || (size >= 0 && bytes != size)) return false;
                size = bytes;
            }
        } catch (...) {
            // Not all blocks of the allocator: each goes its own way.
            return false;
        }
    }
#ifndef NDEBUG
    for (const uint8_t* b : Buffers)
        assert(b && MemoryManager().GetMemoryBufferSize(b) == size && "a ring block of another size than noted");
#endif
    if (!FRing.empty()) FreeRing();
    FRing.swap(Buffers);
    FRingSize = size;
    return true;
}

void TVOZOpenKeep::TakeRing(std::vector<uint8_t*>& Buffers, int32_t Count, int32_t Size) noexcept {
    assert(Buffers.empty());
    // The ring starts from empty: its blocks are noted from here on.
    FRingMade = -1;
    if (FRing.empty()) return;
    if (Size != FRingSize) {
        FreeRing();
        return;
    }
    if (static_cast<int32_t>(FRing.size()) <= Count) {
        Buffers.swap(FRing);
    } else {
        // More than asked for: the rest waits for a later take.
        try {
            Buffers.reserve(static_cast<size_t>(Count));
        } catch (...) {
            return;
        }
        Buffers.assign(FRing.end() - Count, FRing.end());
        FRing.resize(FRing.size() - static_cast<size_t>(Count));
    }
    for (uint8_t* b : Buffers) {
        assert(MemoryManager().GetMemoryBufferSize(b) == Size && "a record buffer kept under another size");
        std::memset(b, 0, static_cast<size_t>(Size));
    }
    if (!Buffers.empty()) FRingMade = Size;
}

}  // namespace voz
