// The record index in index order: positions and their steps, the record
// before or after a cursor's record, and record numbers.
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/btree/VOZBTreeRecordIndexImpl.h"

namespace voz {

namespace {

// Walks the record index in key order. A position is a path with one item per level (page, entry,
// entry count), built from the root through WithRoot and stepped from the deepest level that can
// still move, while the levels below follow the sibling links. The cursor's neighbour is found by
// locating its path, from the position cache or by a key search, stepping it, then reading the
// record and refreshing the cache in ReturnRecordAt. Record numbers and ids are mapped by counting
// leaf entries along the leaf links.
TVOZKeyPathItem& LevelItem(TVOZKeyPath& Path, int32_t Level) { return Path.Items[static_cast<size_t>(Level)]; }
const TVOZKeyPathItem& LevelItem(const TVOZKeyPath& Path, int32_t Level) {
    return Path.Items[static_cast<size_t>(Level)];
}

}  // namespace

// The path is cleared first because the root's descent appends one item per level; WithRoot throws
// E20121 when the index has no root.
bool TVOZBTreeRecordIndex::GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) {
    Position.Clear();
    return WithRoot(SessionID, err::E20121,
                    [&](TVOZBTreePage& root) { return root.GetFirstPosition(SessionID, Position); });
}

bool TVOZBTreeRecordIndex::GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) {
    Position.Clear();
    return WithRoot(SessionID, err::E20122,
                    [&](TVOZBTreePage& root) { return root.GetLastPosition(SessionID, Position); });
}

// Example: with a leaf item at entry 4 of 5 and the level above at entry 1 of 3, the scan stops at
// the level above, which moves to entry 2, and the leaf becomes its right neighbour at entry 0.
bool TVOZBTreeRecordIndex::GetNextPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (Position.Count < 1 || Position.Count > MaxKeyPathLevels) throw EVOZException(err::E20069);
    int32_t level = Position.Count - 1;
    while (level >= 0 && LevelItem(Position, level).EntryNo >= LevelItem(Position, level).EntryCount - 1) --level;
    if (level < 0) return false;
    // A step within the leaf follows no link.
    if (level == Position.Count - 1) {
        ++LevelItem(Position, level).EntryNo;
        return true;
    }
    // The levels below move to their right neighbours: work on a copy so
    // that a damaged link leaves the caller's path as it was.
    TVOZKeyPath moved;
    moved.Assign(Position);
    ++LevelItem(moved, level).EntryNo;
    TVOZBTreePage& pages = Pages();
    // Each lower level takes the right neighbour of its own page rather than the child the new
    // parent entry names, so this relies on the sibling links following child order.
    for (int32_t l = level + 1; l < moved.Count; ++l) {
        TVOZKeyPathItem& item = LevelItem(moved, l);
        int32_t right;
        {
            TVOZBTreePageHold page(pages);
            pages.GetIndexPage(SessionID, item.PageNo, page.Ptr());
            right = page->RightPageNo();
        }
        // A missing link, or one that points back to its own page, throws before the caller's path
        // is touched.
        if (right == -1 || right == item.PageNo) throw EVOZException(err::E20070);
        TVOZBTreePageHold page(pages);
        pages.GetIndexPage(SessionID, right, page.Ptr());
        if (page->EntryCount() == 0) throw EVOZException(err::E20070);
        item = TVOZKeyPathItem{right, 0, page->EntryCount()};
    }
    // The caller's path changes only once every lower level has moved.
    Position.Assign(moved);
    return true;
}

// Mirrors GetNextPosition: the deepest level with an entry above 0 steps back, and each lower
// level takes its left neighbour's last entry.
bool TVOZBTreeRecordIndex::GetPriorPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (Position.Count < 1 || Position.Count > MaxKeyPathLevels) throw EVOZException(err::E20069);
    int32_t level = Position.Count - 1;
    while (level >= 0 && LevelItem(Position, level).EntryNo < 1) --level;
    if (level < 0) return false;
    if (level == Position.Count - 1) {
        --LevelItem(Position, level).EntryNo;
        return true;
    }
    TVOZKeyPath moved;
    moved.Assign(Position);
    --LevelItem(moved, level).EntryNo;
    TVOZBTreePage& pages = Pages();
    for (int32_t l = level + 1; l < moved.Count; ++l) {
        TVOZKeyPathItem& item = LevelItem(moved, l);
        int32_t left;
        {
            TVOZBTreePageHold page(pages);
            pages.GetIndexPage(SessionID, item.PageNo, page.Ptr());
            left = page->LeftPageNo();
        }
        if (left == -1 || left == item.PageNo) throw EVOZException(err::E20071);
        TVOZBTreePageHold page(pages);
        pages.GetIndexPage(SessionID, left, page.Ptr());
        if (page->EntryCount() == 0) throw EVOZException(err::E20071);
        // The entry count comes from the neighbour, so the item stays consistent if sibling pages
        // differ in size.
        item = TVOZKeyPathItem{left, page->EntryCount() - 1, page->EntryCount()};
    }
    Position.Assign(moved);
    return true;
}

// Restart jumps to the end that the direction starts from instead of stepping.
bool TVOZBTreeRecordIndex::GetPosition(int32_t SessionID, bool Restart, bool GoForward, TVOZKeyPath& Position) {
    if (Restart) return GoForward ? GetFirstPosition(SessionID, Position) : GetLastPosition(SessionID, Position);
    return GoForward ? GetNextPosition(SessionID, Position) : GetPriorPosition(SessionID, Position);
}

void TVOZBTreeRecordIndex::GetRecordID(int32_t SessionID, const TVOZKeyPath& Position, TVOZPageItemID& RecordID) {
    if (Position.Count < 1 || Position.Count > MaxKeyPathLevels) throw EVOZException(err::E20068);
    const TVOZKeyPathItem& item = LevelItem(Position, Position.Count - 1);
    // An entry read asks the cache nothing: the leaf of the last search is
    // read without lending it.
    RecordID = WithLeaf(SessionID, item.PageNo, true, [&](TVOZBTreePage& leaf) {
        // Rejects a path whose last page is no longer a leaf or whose entry lies outside it, as
        // after a split or merge.
        if (!leaf.IsLeaf() || item.EntryNo < 0 || item.EntryNo >= leaf.EntryCount())
            throw EVOZException(err::E20068);
        return TVOZPageItemID::LoadFrom(leaf.GetPReference(item.EntryNo));
    });
}

void TVOZBTreeRecordIndex::GetRecordIDByIndexPosition(int32_t SessionID, const TVOZKeyPath& IndexPos,
                                                      TVOZPageItemID& RecordID) {
    if (IndexPos.Count < 1 || IndexPos.Count > MaxKeyPathLevels) throw EVOZException(err::E20068);
    // Only the entry numbers count: paths rebuilt from bitmap numbers carry
    // no page numbers.
    int32_t pageNo = FIndexDef->RootPageNo();
    if (pageNo == -1) throw EVOZException(err::E20068);
    TVOZBTreePage& pages = Pages();
    for (int32_t level = 0; level < IndexPos.Count; ++level) {
        TVOZBTreePageHold page(pages);
        pages.GetIndexPage(SessionID, pageNo, page.Ptr());
        const int32_t entryNo = LevelItem(IndexPos, level).EntryNo;
        const bool last = level == IndexPos.Count - 1;
        // The leaf must sit exactly at the path's last level. Example: a 2-item path on a 3-level
        // tree reaches a node while last is true and throws E20068.
        if (entryNo < 0 || entryNo >= page->EntryCount() || page->IsLeaf() != last)
            throw EVOZException(err::E20068);
        if (last) {
            RecordID = TVOZPageItemID::LoadFrom(page->GetPReference(entryNo));
            return;
        }
        pageNo = page->NodeController().ChildPageNo(entryNo);
    }
}

bool TVOZBTreeRecordIndex::GetIndexPosition(int32_t SessionID, const TVOZPageItemID& RecordID,
                                            const uint8_t* RecordBuffer, TVOZKeyPath& IndexPosition) {
    // WithRoot throws E20124 when the index has no root.
    return WithRoot(SessionID, err::E20124, [&](TVOZBTreePage& root) {
        TVOZShortKey key(*FKeyRef);
        // Without a record buffer no key is built, and FindEntry gets a null key with only the
        // stored record reference.
        if (RecordBuffer) FKeyRef->MakeShortKeyFromRecordBuffer(RecordBuffer, key.get());
        uint8_t ref[TVOZPageItemID::StoredSize];
        RecordID.SaveTo(ref);
        IndexPosition.Clear();
        return root.FindEntry(SessionID, RecordBuffer ? key.get() : nullptr, ref, IndexPosition);
    });
}

// Each missing side throws its own error; the order comes from the paths' Compare alone.
int32_t TVOZBTreeRecordIndex::CompareRecordPositionsInIndex(const TVOZKeyPath* RecordPosition1,
                                                            const TVOZKeyPath* RecordPosition2) {
    if (!RecordPosition1) throw EVOZException(err::E10384);
    if (!RecordPosition2) throw EVOZException(err::E10385);
    return RecordPosition1->Compare(*RecordPosition2);
}

// Clears both end flags, reads the id at the path and has the key record source read that record
// with the mode forced to grmCurrent. The caller's mode is put back on success and on a throw
// alike.
void TVOZBTreeRecordIndex::ReturnRecordAt(int32_t SessionID, const TVOZKeyPath& Position,
                                          TVOZNavigationInfo& NavigationInfo,
                                          TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) {
    NavigationInfo.FirstPosition = false;
    NavigationInfo.LastPosition = false;
    NavigationInfo.GetRecordResult = grrOK;
    GetRecordID(SessionID, Position, NavigationInfo.RecordID);
    const TVOZGetRecordMode mode = NavigationInfo.GetRecordMode;
    NavigationInfo.GetRecordMode = grmCurrent;
    try {
        LIndexManager->GetKeyRecordSource()->GetRecordBuffer(SessionID, NavigationInfo);
    } catch (...) {
        NavigationInfo.GetRecordMode = mode;
        throw;
    }
    NavigationInfo.GetRecordMode = mode;
    // The cache keeps the path under the index, table state and record id, so the next step from
    // this record can skip the key search.
    if (IndexPositionCache) {
        IndexPositionCache->IndexID = FIndexDef->ObjectID();
        IndexPositionCache->TableState = TableState;
        IndexPositionCache->RecordID = NavigationInfo.RecordID;
        IndexPositionCache->Position.Assign(Position);
    }
}

namespace {

// A step off the end of the index: the cursor stands behind the last
// record (going forward) or before the first.
void SetEndReached(TVOZNavigationInfo& NavigationInfo) {
    const bool forward = NavigationInfo.GetRecordMode == grmNext;
    NavigationInfo.GetRecordResult = forward ? grrEOF : grrBOF;
    NavigationInfo.FirstPosition = !forward;
    NavigationInfo.LastPosition = forward;
}

}  // namespace

void TVOZBTreeRecordIndex::GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                                           TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) {
    // Only directional steps are served here; a current read throws E20053.
    if (NavigationInfo.GetRecordMode == grmCurrent) throw EVOZException(err::E20053);
    if (FIndexDef->RootPageNo() == -1) throw EVOZException(err::E20123);
    const bool forward = NavigationInfo.GetRecordMode == grmNext;
    TVOZKeyPath path;
    bool found;
    // The cursor stands before the first or behind the last record, so there is no own entry to
    // step from.
    if (NavigationInfo.FirstPosition || NavigationInfo.LastPosition) {
        // Before the first record only a step forward finds one, behind the
        // last only a step back, as the record managers answer.
        if (NavigationInfo.FirstPosition != forward) {
            SetEndReached(NavigationInfo);
            return;
        }
        found = forward ? GetFirstPosition(SessionID, path) : GetLastPosition(SessionID, path);
        if (!found) {
            SetEndReached(NavigationInfo);
            return;
        }
    } else {
        if (IndexPositionCache &&
            IndexPositionCache->IsValidFor(FIndexDef->ObjectID(), NavigationInfo.RecordID, TableState)) {
            path.Assign(IndexPositionCache->Position);
            found = true;
        } else {
            // A cache miss searches the cursor's record by key and id; not finding it reports
            // grrError rather than an end.
            found = GetIndexPosition(SessionID, NavigationInfo.RecordID, NavigationInfo.RecordBuffer, path);
        }
        if (!found) {
            NavigationInfo.GetRecordResult = grrError;
            return;
        }
        // Steps from the cursor's own entry, so the next record is the neighbour in index order
        // even when the key repeats.
        if (!(forward ? GetNextPosition(SessionID, path) : GetPriorPosition(SessionID, path))) {
            SetEndReached(NavigationInfo);
            return;
        }
    }
    ReturnRecordAt(SessionID, path, NavigationInfo, IndexPositionCache, TableState);
}

void TVOZBTreeRecordIndex::GetClosestRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                                                  TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) {
    const bool forward = NavigationInfo.GetRecordMode == grmNext;
    TVOZKeyPath path;
    // WithRoot throws E20293 when the index has no root.
    const bool found = WithRoot(SessionID, err::E20293, [&](TVOZBTreePage& root) {
        TVOZShortKey key(*FKeyRef);
        FKeyRef->MakeShortKeyFromRecordBuffer(NavigationInfo.RecordBuffer, key.get());
        // Searches from the record buffer's key, scGreater going forward and scLower going back;
        // First follows the direction, so forward takes the first match from the left.
        return root.FindByCondition(SessionID, forward, key.get(), forward ? scGreater : scLower, path);
    });
    // Nothing beyond the key in this direction counts as an end, not as an error.
    if (!found) {
        SetEndReached(NavigationInfo);
        return;
    }
    ReturnRecordAt(SessionID, path, NavigationInfo, IndexPositionCache, TableState);
}

// Returns -1 when the record is not found. Example: entry 2 on its leaf, with leaves of 10 and 7
// entries to the left, gives 3 + 17 = 20.
int64_t TVOZBTreeRecordIndex::GetRecNoByRecordID(int32_t SessionID, const TVOZPageItemID& RecordID,
                                                 const uint8_t* RecordBuffer) {
    TVOZKeyPath path;
    if (!GetIndexPosition(SessionID, RecordID, RecordBuffer, path)) return -1;
    const TVOZKeyPathItem& leafItem = LevelItem(path, path.Count - 1);
    int64_t recNo = int64_t(leafItem.EntryNo) + 1;
    TVOZBTreePage& pages = Pages();
    TVOZBTreeLinkWalk walk;
    // Every page number is passed to walk.Step before the page is read, the start leaf included.
    walk.Step(leafItem.PageNo);
    int32_t no;
    {
        TVOZBTreePageHold leaf(pages);
        pages.GetIndexPage(SessionID, leafItem.PageNo, leaf.Ptr());
        no = leaf->LeftPageNo();
    }
    while (no != -1) {
        walk.Step(no);
        TVOZBTreePageHold leaf(pages);
        pages.GetIndexPage(SessionID, no, leaf.Ptr());
        recNo += leaf->EntryCount();
        no = leaf->LeftPageNo();
    }
    return recNo;
}

// Example: with leaves of 10 and 7 entries, RecNo 14 passes the first leaf (14 > 10), leaves 4,
// and returns entry 3 of the second leaf.
TVOZPageItemID TVOZBTreeRecordIndex::GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) {
    TVOZKeyPath first;
    // An index with no root or no first position throws E20074 before the number is checked.
    if (FIndexDef->RootPageNo() == -1 || !GetFirstPosition(SessionID, first)) throw EVOZException(err::E20074);
    // Record numbers count from 1: nothing lies before the first record.
    if (RecNo < 1) throw EVOZException(err::E20075);
    int64_t remaining = RecNo;
    TVOZBTreePage& pages = Pages();
    TVOZBTreeLinkWalk walk;
    for (int32_t no = LevelItem(first, first.Count - 1).PageNo; no != -1;) {
        walk.Step(no);
        TVOZBTreePageHold leaf(pages);
        pages.GetIndexPage(SessionID, no, leaf.Ptr());
        if (remaining <= leaf->EntryCount())
            return TVOZPageItemID::LoadFrom(leaf->GetPReference(static_cast<int32_t>(remaining - 1)));
        remaining -= leaf->EntryCount();
        no = leaf->RightPageNo();
    }
    // A number past the last leaf's entries throws the same error as one below 1.
    throw EVOZException(err::E20075);
}

}  // namespace voz
