// The record index's read-ahead through a range: the record ids of a
// leaf's entries that follow a step's entry, and whether they still stand
// (see VOZIndexReadAhead.h); the ids of a leaf a scan walks through.
#include <algorithm>
#include <cassert>

#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZBTreeRecordIndexImpl.h"
#include "engine/storage/btree/VOZIndexReadAhead.h"

namespace voz {

bool TVOZBTreeRecordIndex::FillEntriesAhead(int32_t SessionID, const TVOZKeyPath& Position,
                                            const TVOZPageItemID& RecordID, const TVOZKeyPath* End, bool GoForward,
                                            const void* Owner, int32_t Stamp, const std::vector<uint8_t>& ViewKey,
                                            TVOZIndexReadAhead& Ahead) {
    Ahead.Clear();
    if (Position.Count < 1 || Position.Count > MaxKeyPathLevels || (End && End->Count != Position.Count)) return false;
    TVOZBTreePage& pages = Pages();
    TVOZBTreePageHold leaf(pages);
    GetLeaf(SessionID, Position.Items[static_cast<size_t>(Position.Count - 1)].PageNo, leaf);
    const TVOZRememberedPage memo = pages.IndexPageManager()->Remember(SessionID, leaf->Page());
    // Without a memo (a multi-user file) nothing tells later that the leaf
    // is unchanged.
    if (!memo.Page || !leaf->IsLeaf()) return false;
    const int32_t count = leaf->EntryCount();
    const int32_t from = Position.Items[static_cast<size_t>(Position.Count - 1)].EntryNo;
    if (from < 0 || from >= count) return false;
    // The last entry of the range on this leaf: the range's end when it
    // lies here, else the leaf's end.
    int32_t last = GoForward ? count - 1 : 0;
    if (End) {
        TVOZKeyPath candidate;
        candidate.Assign(Position);
        int32_t& entry = candidate.Items[static_cast<size_t>(candidate.Count - 1)].EntryNo;
        entry = last;
        if (GoForward ? candidate.Compare(*End) > 0 : candidate.Compare(*End) < 0) {
            const TVOZKeyPathItem& end = End->Items[static_cast<size_t>(End->Count - 1)];
            // A range that ends before the leaf's end ends on this leaf.
            entry = end.EntryNo;
            if (end.PageNo != candidate.Items[static_cast<size_t>(candidate.Count - 1)].PageNo ||
                candidate.Compare(*End) != 0)
                return false;
            last = end.EntryNo;
        }
    }
    Ahead.Start(Position, RecordID, GoForward);
    for (int32_t e = GoForward ? from + 1 : from - 1; GoForward ? e <= last : e >= last; e += GoForward ? 1 : -1)
        Ahead.Add(TVOZPageItemID::LoadFrom(leaf->GetPReference(e)));
    Ahead.Seal(Owner, Stamp, memo, ViewKey);
    return Ahead.HasNext();
}

void TVOZBTreeRecordIndex::GetScanRecordID(int32_t SessionID, bool GoForward, TVOZBTreeSearchInfo& Info,
                                           TVOZPageItemID& RecordID) {
    const TVOZKeyPath& position = *Info.CurrentPosition;
    if (!Info.ReadsLeafIDs || position.Count < 1 || position.Count > MaxKeyPathLevels) {
        GetRecordID(SessionID, position, RecordID);
        return;
    }
    const TVOZKeyPathItem& item = position.Items[static_cast<size_t>(position.Count - 1)];
    const auto held = [&] {
        return item.EntryNo >= Info.LeafFirstEntryNo &&
               item.EntryNo - Info.LeafFirstEntryNo < static_cast<int64_t>(Info.LeafIDs.size());
    };
    if (Info.LeafPageNo != item.PageNo || Info.LeafChanges != FChanges || !held()) {
        Info.LeafPageNo = -1;
        Info.LeafIDs.clear();
        // Reading the ids asks the cache nothing: the leaf of the last
        // search is read without lending it.
        Info.LeafFirstEntryNo = WithLeaf(SessionID, item.PageNo, true, [&](TVOZBTreePage& leaf) {
            if (!leaf.IsLeaf()) throw EVOZException(err::E20068);
            const int32_t count = leaf.EntryCount();
            if (item.EntryNo < 0 || item.EntryNo >= count) throw EVOZException(err::E20068);
            // The entries the walk can still reach on this leaf: up to the
            // range's end when it lies here (a short range reads a few ids
            // of a full leaf), else to the leaf's end in the walk's
            // direction.
            int32_t bound = GoForward ? count - 1 : 0;
            if (Info.EndPosition && Info.EndPosition->Count == position.Count) {
                const TVOZKeyPathItem& end = Info.EndPosition->Items[static_cast<size_t>(position.Count - 1)];
                if (end.PageNo == item.PageNo) bound = std::clamp(end.EntryNo, 0, count - 1);
            }
            const int32_t from = std::min(item.EntryNo, bound), to = std::max(item.EntryNo, bound);
            Info.LeafIDs.reserve(static_cast<size_t>(to - from + 1));
            for (int32_t e = from; e <= to; ++e)
                Info.LeafIDs.push_back(TVOZPageItemID::LoadFrom(leaf.GetPReference(e)));
            return from;
        });
        Info.LeafPageNo = item.PageNo;
        Info.LeafChanges = FChanges;
    }
    RecordID = Info.LeafIDs[static_cast<size_t>(item.EntryNo - Info.LeafFirstEntryNo)];
#ifndef NDEBUG
    TVOZPageItemID read;
    GetRecordID(SessionID, position, read);
    assert(read == RecordID && "a leaf's id read at once that the leaf does not hold now");
#endif
}

bool TVOZBTreeRecordIndex::EntriesAheadCurrent(int32_t SessionID, const TVOZIndexReadAhead& Ahead) {
    TVOZBTreePage& pages = Pages();
    if (!pages.IndexPageManager()->Recall(Ahead.Leaf(), SessionID, Ahead.LeafPageNo())) return false;
#ifndef NDEBUG
    // With the stamp and the leaf unmoved, the next entry kept is the one
    // the leaf holds now.
    TVOZBTreePageHold leaf(pages);
    pages.GetIndexPage(SessionID, Ahead.LeafPageNo(), leaf.Ptr());
    const int32_t entry = Ahead.NextEntryNo();
    assert(leaf->IsLeaf() && entry >= 0 && entry < leaf->EntryCount() &&
           TVOZPageItemID::LoadFrom(leaf->GetPReference(entry)) == Ahead.NextID() &&
           "a kept index entry that the leaf does not hold");
#endif
    return true;
}

}  // namespace voz
