// A cursor's read-ahead through an index range: the record ids of the
// entries that follow, on the same leaf and within the range, the entry a
// step of the cursor's view has just found, read out of the leaf under the
// hold of the table's lock that found it.
//
// A view of a range steps entry by entry, and each step would choose its
// scan again, set it up and find its way back into the leaf. The cursor
// serves its next steps from here instead, while a step would find the
// very same entries: the table's records are as they were (the record
// manager's change stamp, which moves with every change and roll-back, is
// the one of the fill), the view is the same (the key of its range
// conditions: definitions, session, index, both ends), the step goes the
// same way from the record the last one found, and the page cache would
// still lend the very leaf the ids were read from (a leaf that joins a
// session's changed pages, or leaves the cache, ends that). Anything else
// drops what is kept. Include "engine/storage/VOZBTreePage.h", the unit
// header, rather than this file.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/VOZTypes.h"
#include "engine/storage/core/VOZIDsAhead.h"
#include "engine/storage/page/VOZPageManager.h"

namespace voz {

class TVOZIndexReadAhead : public TVOZIDsAhead<void> {
public:
    // Starts a fill of the entries that follow, going GoForward, the entry
    // at From, which holds record After.
    void Start(const TVOZKeyPath& From, const TVOZPageItemID& After, bool GoForward) {
        StartAfter(After);
        assert(From.Count >= 1 && From.Count <= MaxKeyPathLevels);
        FFrom.Assign(From);
        FGoForward = GoForward;
    }
    // The record of the next entry.
    void Add(const TVOZPageItemID& ID) { FIDs.push_back(ID); }
    // Ends a fill: what it holds is true while Owner's change stamp is
    // Stamp, the view's key is ViewKey and the cache would lend Leaf.
    void Seal(const void* Owner, int32_t Stamp, const TVOZRememberedPage& Leaf, const std::vector<uint8_t>& ViewKey) {
        SealWith(Owner, Stamp, Leaf);
        if (HasNext()) FViewKey.assign(ViewKey.begin(), ViewKey.end());
    }

    // Whether the next entry kept is the next step of a view with key
    // ViewKey going GoForward from record Current, as far as the owner's
    // stamp tells (the leaf is the index's to ask).
    bool Holds(const void* Owner, int32_t Stamp, const std::vector<uint8_t>& ViewKey, bool GoForward,
               const TVOZPageItemID& Current) const {
        return HasNext() && Owner == this->Owner() && Stamp == this->Stamp() && GoForward == FGoForward &&
               Current == Before() && ViewKey == FViewKey;
    }
    // The leaf's entry number of the next entry.
    int32_t NextEntryNo() const {
        assert(HasNext());
        const int32_t from = FFrom.Items[static_cast<size_t>(FFrom.Count - 1)].EntryNo;
        const int32_t step = static_cast<int32_t>(NextIndex()) + 1;
        return FGoForward ? from + step : from - step;
    }
    // The path of the next entry: the fill's path with its leaf entry moved.
    void NextPosition(TVOZKeyPath& Position) const {
        Position.Assign(FFrom);
        Position.Items[static_cast<size_t>(Position.Count - 1)].EntryNo = NextEntryNo();
    }

    const TVOZRememberedPage& Leaf() const { return Page(); }
    int32_t LeafPageNo() const { return FFrom.Items[static_cast<size_t>(FFrom.Count - 1)].PageNo; }

private:
    TVOZKeyPath FFrom;
    bool FGoForward = true;
    std::vector<uint8_t> FViewKey;
};

}  // namespace voz
