// Record ids kept ahead of a cursor's steps: the ids that follow, in the
// step's direction, the record a step has just found, served one by one.
// What is kept is true only while its owner's change stamp is the one it
// was sealed with and the page it was read from is the one the cache would
// still lend; the owner compares both at every take (through Owner(),
// Stamp() and Page()). The read-aheads of a table's records and of an
// index's entries build on this.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/page/VOZPageManager.h"

namespace voz {

template <class TOwner>
class TVOZIDsAhead {
public:
    // Forgets every id.
    void Clear() {
        FIDs.clear();
        FNext = 0;
        FStamp = -1;
        FOwner = nullptr;
        FPage = {};
    }
    // The ids added so far.
    size_t Count() const { return FIDs.size(); }
    // Whether an id is left to serve.
    bool HasNext() const { return FStamp != -1 && FNext < FIDs.size(); }
    // The record a cursor stands on when the next id kept is its next.
    const TVOZPageItemID& Before() const {
        assert(HasNext());
        return FNext == 0 ? FAfter : FIDs[FNext - 1];
    }
    const TVOZPageItemID& NextID() const {
        assert(HasNext());
        return FIDs[FNext];
    }
    void Advance() {
        assert(HasNext());
        ++FNext;
    }

    const TOwner* Owner() const { return FOwner; }
    int32_t Stamp() const { return FStamp; }
    // The page the ids were read from, as the cache remembered it.
    const TVOZRememberedPage& Page() const { return FPage; }

protected:
    // Starts a fill of the ids that follow record After.
    void StartAfter(const TVOZPageItemID& After) {
        Clear();
        FAfter = After;
    }
    // Ends a fill: what it holds is true while Owner's change stamp is
    // Stamp and the cache would lend Page. An empty fill keeps nothing.
    void SealWith(const TOwner* Owner, int32_t Stamp, const TVOZRememberedPage& Page) {
        assert(Owner && Stamp != -1);
        if (FIDs.empty()) {
            Clear();
            return;
        }
        FOwner = Owner;
        FStamp = Stamp;
        FPage = Page;
    }
    // The index of the next id to serve.
    size_t NextIndex() const { return FNext; }

    std::vector<TVOZPageItemID> FIDs;
    TVOZPageItemID FAfter;

private:
    size_t FNext = 0;
    const TOwner* FOwner = nullptr;
    // The owner's change stamp at the fill; -1: nothing kept.
    int32_t FStamp = -1;
    TVOZRememberedPage FPage;
};

}  // namespace voz
