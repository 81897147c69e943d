#include "engine/storage/btree/VOZBTreePageIndex.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

constexpr int32_t MaxPageValue = 0xFFFF;
// Leaves the scan of the pages in between reads at most per search.
constexpr int32_t RoomScanLeaves = 2;
// Pages known to have gained room that are remembered, and looked at per
// search at most.
constexpr size_t MaxRoomPages = 64;
constexpr int32_t MaxRoomChecks = 8;

struct PageKey {
    explicit PageKey(int32_t PageNo) { rtl::StoreI32(Bytes, PageNo); }
    uint8_t Bytes[4];
};

struct PageValue {
    explicit PageValue(uint16_t Value) { rtl::StoreU16(Bytes, Value); }
    uint8_t Bytes[2];
};

}  // namespace

TVOZBTreePageIndex::TVOZBTreePageIndex(TVOZPageManager* PageManager)
    : FKeyRef(std::make_unique<TVOZPageKeyRef>()),
      LPageManager(PageManager),
      FPages(std::make_unique<TVOZBTreePage>(PageManager, FKeyRef.get())) {}

TVOZBTreePageIndex::~TVOZBTreePageIndex() = default;

void TVOZBTreePageIndex::AddIndexPage(int32_t SessionID, TVOZBTreePageHold& Page) {
    FPages->AddIndexPage(SessionID, Page.Ptr());
}

void TVOZBTreePageIndex::GetIndexPage(int32_t SessionID, int32_t PageNo, TVOZBTreePageHold& Page) {
    FPages->GetIndexPage(SessionID, PageNo, Page.Ptr());
}

void TVOZBTreePageIndex::PutIndexPage(TVOZBTreePageHold& Page) { FPages->PutIndexPage(Page.Ptr()); }

// ---------------------------------------------------------------------------
// The tree as a whole

void TVOZBTreePageIndex::CreateIndex(int32_t SessionID) {
    ++FShapeChanges;
    TVOZBTreePageHold root(*FPages);
    AddIndexPage(SessionID, root);
    root->InitAsRoot();
    root->SetIsDirty(true);
    FRootPageNo = root->PageNo();
    ResetRoomScan(false);
}

void TVOZBTreePageIndex::OpenIndex(int32_t RootPageNo) {
    ++FShapeChanges;
    FRootPageNo = RootPageNo;
    ResetRoomScan(true);
}

void TVOZBTreePageIndex::EmptyIndex(int32_t SessionID) {
    ++FShapeChanges;
    if (FRootPageNo == -1) return;
    TVOZBTreePageHold root(*FPages);
    GetIndexPage(SessionID, FRootPageNo, root);
    root->FreeAllPages(SessionID, true);
    root->InitAsRoot();
    root->SetIsDirty(true);
    ResetRoomScan(false);
}

void TVOZBTreePageIndex::DropIndex(int32_t SessionID) {
    ++FShapeChanges;
    if (FRootPageNo == -1) return;
    FreeTree(SessionID, FRootPageNo);
    FRootPageNo = -1;
    ResetRoomScan(false);
}

void TVOZBTreePageIndex::FreeTree(int32_t SessionID, int32_t RootPageNo) {
    ++FShapeChanges;
    TVOZBTreePageHold root(*FPages);
    GetIndexPage(SessionID, RootPageNo, root);
    root->FreeAllPages(SessionID, false);
}

// ---------------------------------------------------------------------------
// Positions

bool TVOZBTreePageIndex::GetPosition(int32_t SessionID, int32_t PageNo, TVOZKeyPath& Position) {
    if (FRootPageNo == -1) throw EVOZException(err::E20117);
    Position.Clear();
    TVOZBTreePageHold root(*FPages);
    GetIndexPage(SessionID, FRootPageNo, root);
    const PageKey key(PageNo);
    return root->FindByCondition(SessionID, true, key.Bytes, scEqual, Position);
}

bool TVOZBTreePageIndex::GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (FRootPageNo == -1) throw EVOZException(err::E20115);
    Position.Clear();
    TVOZBTreePageHold root(*FPages);
    GetIndexPage(SessionID, FRootPageNo, root);
    return root->GetFirstPosition(SessionID, Position);
}

bool TVOZBTreePageIndex::GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (FRootPageNo == -1) throw EVOZException(err::E20116);
    Position.Clear();
    TVOZBTreePageHold root(*FPages);
    GetIndexPage(SessionID, FRootPageNo, root);
    return root->GetLastPosition(SessionID, Position);
}

bool TVOZBTreePageIndex::GetNextPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (Position.Count <= 0) throw EVOZException(err::E20099);
    // The deepest level that can move right moves; every level below it
    // goes on to the right neighbour of its page, which the level links
    // make the next child in key order.
    int32_t level = Position.Count - 1;
    while (level >= 0 && Position.Items[level].EntryNo >= Position.Items[level].EntryCount - 1) --level;
    if (level < 0) return false;
    TVOZKeyPath path;
    path.Assign(Position);
    ++path.Items[level].EntryNo;
    for (int32_t below = level + 1; below < path.Count; ++below) {
        int32_t right;
        {
            TVOZBTreePageHold page(*FPages);
            GetIndexPage(SessionID, path.Items[below].PageNo, page);
            right = page->RightPageNo();
        }
        if (right == -1) throw EVOZException(err::E20100);
        TVOZBTreePageHold neighbour(*FPages);
        GetIndexPage(SessionID, right, neighbour);
        path.Items[below] = TVOZKeyPathItem{right, 0, neighbour->EntryCount()};
    }
    Position.Assign(path);
    return true;
}

bool TVOZBTreePageIndex::GetPriorPosition(int32_t SessionID, TVOZKeyPath& Position) {
    if (Position.Count <= 0) throw EVOZException(err::E20101);
    int32_t level = Position.Count - 1;
    while (level >= 0 && Position.Items[level].EntryNo < 1) --level;
    if (level < 0) return false;
    TVOZKeyPath path;
    path.Assign(Position);
    --path.Items[level].EntryNo;
    for (int32_t below = level + 1; below < path.Count; ++below) {
        int32_t left;
        {
            TVOZBTreePageHold page(*FPages);
            GetIndexPage(SessionID, path.Items[below].PageNo, page);
            left = page->LeftPageNo();
        }
        if (left == -1) throw EVOZException(err::E20102);
        TVOZBTreePageHold neighbour(*FPages);
        GetIndexPage(SessionID, left, neighbour);
        const int32_t count = neighbour->EntryCount();
        path.Items[below] = TVOZKeyPathItem{left, count - 1, count};
    }
    Position.Assign(path);
    return true;
}

// ---------------------------------------------------------------------------
// Values

int32_t TVOZBTreePageIndex::LeafEntry(int32_t SessionID, const TVOZKeyPath& Position, TVOZBTreePageHold& Leaf,
                                      const TVOZNativeError& Code) {
    if (Position.Count <= 0) throw EVOZException(Code);
    const TVOZKeyPathItem& item = Position.Items[Position.Count - 1];
    GetIndexPage(SessionID, item.PageNo, Leaf);
    // A path that has gone stale, or was made up, must not reach past the
    // page's entries or into a node page.
    if (!Leaf->IsLeaf() || item.EntryNo < 0 || item.EntryNo >= Leaf->EntryCount()) throw EVOZException(Code);
    return item.EntryNo;
}

uint16_t TVOZBTreePageIndex::GetPageValue(int32_t SessionID, const TVOZKeyPath& Position) {
    TVOZBTreePageHold leaf(*FPages);
    const int32_t entry = LeafEntry(SessionID, Position, leaf, err::E20107);
    return rtl::LoadU16(leaf->GetPReference(entry));
}

void TVOZBTreePageIndex::SetPageValue(int32_t SessionID, const TVOZKeyPath& Position, uint16_t Value) {
    TVOZBTreePageHold leaf(*FPages);
    const int32_t entry = LeafEntry(SessionID, Position, leaf, err::E20108);
    const uint16_t old = rtl::LoadU16(leaf->GetPReference(entry));
    const PageValue value(Value);
    leaf->UpdateReference(entry, value.Bytes);
    leaf->SetIsDirty(true);
    if (Value < old && CanAddNewItem(Value, MinItemSize())) NoteRoom(rtl::LoadI32(leaf->GetPKey(entry)));
}

int32_t TVOZBTreePageIndex::GetPageNo(int32_t SessionID, const TVOZKeyPath& Position) {
    TVOZBTreePageHold leaf(*FPages);
    const int32_t entry = LeafEntry(SessionID, Position, leaf, err::E20103);
    return rtl::LoadI32(leaf->GetPKey(entry));
}

// ---------------------------------------------------------------------------
// Items

bool TVOZBTreePageIndex::EdgeLeaf(int32_t SessionID, bool FromEnd, TVOZBTreePageHold& Leaf) {
    if (FRootPageNo == -1) throw EVOZException(FromEnd ? err::E20116 : err::E20115);
    GetIndexPage(SessionID, FRootPageNo, Leaf);
    // The path only counts the levels: a damaged tree deeper than a path
    // holds raises as a descent through the controllers does.
    TVOZKeyPath levels;
    while (!Leaf->IsLeaf()) {
        const int32_t count = Leaf->EntryCount();
        if (count == 0) return false;
        levels.AddItem(Leaf->PageNo(), FromEnd ? count - 1 : 0, count);
        TVOZBTreePageHold child(*FPages);
        GetIndexPage(SessionID, Leaf->NodeController().ChildPageNo(FromEnd ? count - 1 : 0), child);
        std::swap(child.Ptr(), Leaf.Ptr());
    }
    if (Leaf->EntryCount() == 0) return false;
    levels.AddItem(Leaf->PageNo(), 0, Leaf->EntryCount());
    return true;
}

bool TVOZBTreePageIndex::LastLeaf(int32_t SessionID, TVOZBTreePageHold& Leaf) {
    if (FRootPageNo == -1) throw EVOZException(err::E20116);
    if (FLastLeaf.ShapeChanges == FShapeChanges &&
        FPages->GetRecalledIndexPage(SessionID, FLastLeaf.Page, FLastLeaf.PageNo, Leaf.Ptr())) {
        if (Leaf->IsLeaf() && Leaf->RightPageNo() == -1 && Leaf->EntryCount() > 0) {
#ifndef NDEBUG
            TVOZBTreePageHold descended(*FPages);
            assert(EdgeLeaf(SessionID, true, descended) && descended->PageNo() == FLastLeaf.PageNo &&
                   "the noted leaf is not the one a descent finds");
#endif
            return true;
        }
        PutIndexPage(Leaf);
    }
    FLastLeaf = {};
    if (!EdgeLeaf(SessionID, true, Leaf)) return false;
    FLastLeaf.Page = LPageManager->Remember(SessionID, Leaf->Page());
    FLastLeaf.PageNo = Leaf->PageNo();
    FLastLeaf.ShapeChanges = FShapeChanges;
    return true;
}

bool TVOZBTreePageIndex::FindInLeaf(TVOZBTreePage& Leaf, bool FromEnd, int32_t ItemSize, int32_t& PageNo,
                                    TVOZPageIndexSpot* Spot) {
    const int32_t count = Leaf.EntryCount();
    // All but the entry at the far end, which the search from the other end
    // looks at; the only entry of a leaf is looked at from both.
    const int32_t limit = std::min(count, std::max(count - 1, int32_t(1)));
    if (limit <= 0) return false;
    // A leaf whose every page is full is read whole once per new page of
    // a growing table: the entries are found once (the last one checked to
    // lie within the page), not at every step.
    Leaf.GetPKey(count - 1);
    const uint8_t* entries = Leaf.GetPKey(0);
    const int64_t entrySize = Leaf.EntrySize();
    const int32_t keySize = Leaf.KeyPrefixSize();
    const int64_t most = GreatestValueWithRoom(ItemSize);
    for (int32_t n = 0; n < limit; ++n) {
        const int32_t i = FromEnd ? count - 1 - n : n;
        const uint8_t* entry = entries + i * entrySize;
        if (rtl::LoadU16(entry + keySize) <= most) {
            assert(CanAddNewItem(rtl::LoadU16(entry + keySize), ItemSize));
            PageNo = rtl::LoadI32(entry);
            if (Spot) *Spot = TVOZPageIndexSpot{Leaf.PageNo(), i};
            return true;
        }
    }
    return false;
}

bool TVOZBTreePageIndex::FindPageForNewItem(int32_t SessionID, int32_t ItemSize, int32_t& PageNo,
                                            TVOZPageIndexSpot* Spot) {
    if (Spot) *Spot = TVOZPageIndexSpot{};
    // Each end's leaf is got once: the descent leaves it held for the look
    // at its entries.
    int32_t lastLeaf;
    {
        TVOZBTreePageHold leaf(*FPages);
        if (!LastLeaf(SessionID, leaf)) return false;
        if (FindInLeaf(*leaf, true, ItemSize, PageNo, Spot)) return true;
        lastLeaf = leaf->PageNo();
    }
    return FindPastLastLeaf(SessionID, ItemSize, lastLeaf, PageNo, Spot);
}

bool TVOZBTreePageIndex::FindPastLastLeaf(int32_t SessionID, int32_t ItemSize, int32_t LastLeaf, int32_t& PageNo,
                                          TVOZPageIndexSpot* Spot) {
    {
        TVOZBTreePageHold leaf(*FPages);
        if (!EdgeLeaf(SessionID, false, leaf)) return false;
        if (leaf->PageNo() == LastLeaf) {
            // A tree of one leaf has been looked at whole but for its first
            // entry (unless that was its only one).
            if (leaf->EntryCount() < 2 || rtl::LoadU16(leaf->GetPReference(0)) > GreatestValueWithRoom(ItemSize))
                return false;
            PageNo = rtl::LoadI32(leaf->GetPKey(0));
            if (Spot) *Spot = TVOZPageIndexSpot{leaf->PageNo(), 0};
            return true;
        }
        if (FindInLeaf(*leaf, false, ItemSize, PageNo, Spot)) return true;
    }
    return FindInMiddle(SessionID, ItemSize, PageNo);
}

bool TVOZBTreePageIndex::FindInMiddle(int32_t SessionID, int32_t ItemSize, int32_t& PageNo) {
    // First the pages that gained room lately, lowest first; a page that
    // is gone or full is forgotten.
    int32_t checks = 0;
    for (auto it = FRoomPages.begin(); it != FRoomPages.end() && checks < MaxRoomChecks; ++checks) {
        TVOZKeyPath position;
        if (!GetPosition(SessionID, *it, position)) {
            it = FRoomPages.erase(it);
            continue;
        }
        const uint16_t value = GetPageValue(SessionID, position);
        if (CanAddNewItem(value, ItemSize)) {
            PageNo = *it;
            return true;
        }
        it = CanAddNewItem(value, MinItemSize()) ? std::next(it) : FRoomPages.erase(it);
    }
    return ScanForRoom(SessionID, ItemSize, PageNo);
}

bool TVOZBTreePageIndex::ScanForRoom(int32_t SessionID, int32_t ItemSize, int32_t& PageNo) {
    if (!FRoomScan) return false;
    TVOZKeyPath path;
    {
        TVOZBTreePageHold root(*FPages);
        GetIndexPage(SessionID, FRootPageNo, root);
        const PageKey from(FRoomFrom);
        if (!root->FindByCondition(SessionID, true, from.Bytes, scGreaterEqual, path)) {
            FRoomScan = false;
            return false;
        }
    }
    int32_t leafNo = path.Items[path.Count - 1].PageNo;
    int32_t entry = path.Items[path.Count - 1].EntryNo;
    // The scan moves on past full pages only: a page with too little room
    // for this item may still take a smaller one.
    bool passedRoom = false;
    for (int32_t leaves = 0; leaves < RoomScanLeaves; ++leaves) {
        TVOZBTreePageHold leaf(*FPages);
        GetIndexPage(SessionID, leafNo, leaf);
        if (!leaf->IsLeaf()) throw EVOZException::Fmt(err::E20109, leafNo);
        const int32_t count = leaf->EntryCount();
        for (int32_t i = std::max(entry, int32_t(0)); i < count; ++i) {
            const int32_t page = rtl::LoadI32(leaf->GetPKey(i));
            const uint16_t value = rtl::LoadU16(leaf->GetPReference(i));
            if (CanAddNewItem(value, ItemSize)) {
                if (!passedRoom) FRoomFrom = page;  // the next search starts here
                PageNo = page;
                return true;
            }
            if (passedRoom) continue;
            if (CanAddNewItem(value, MinItemSize())) {
                passedRoom = true;
                FRoomFrom = page;
            } else if (page == INT32_MAX) {
                FRoomScan = false;
                return false;
            } else {
                FRoomFrom = page + 1;  // keys grow along the level
            }
        }
        leafNo = leaf->RightPageNo();
        if (leafNo == -1) {
            FRoomScan = passedRoom;
            return false;
        }
        entry = 0;
    }
    return false;
}

void TVOZBTreePageIndex::NoteRoom(int32_t PageNo) {
    FRoomPages.insert(PageNo);
    if (FRoomPages.size() <= MaxRoomPages) return;
    // Too many to remember: the highest goes to the scan instead.
    const auto highest = std::prev(FRoomPages.end());
    if (!FRoomScan || *highest < FRoomFrom) FRoomFrom = *highest;
    FRoomScan = true;
    FRoomPages.erase(highest);
}

void TVOZBTreePageIndex::ResetRoomScan(bool Unknown) {
    // Nothing is known of a tree just opened: the first searches look at
    // all of it, a few leaves at a time. A new tree's pages make
    // themselves known.
    FRoomPages.clear();
    FRoomScan = Unknown;
    FRoomFrom = INT32_MIN;
}

void TVOZBTreePageIndex::RaisePageValue(TVOZBTreePage& Leaf, int32_t Entry, int32_t ItemSize, int32_t PageNo) {
    const int32_t value = rtl::LoadU16(Leaf.GetPReference(Entry));
    if (!CanAddNewItem(value, ItemSize)) throw EVOZException(err::E20106);
    if (ItemSize < 1 || value + int64_t(ItemSize) > MaxPageValue)
        throw EVOZException::Fmt(err::E20098, PageNo, value, ItemSize);
    const PageValue raised(static_cast<uint16_t>(value + ItemSize));
    Leaf.UpdateReference(Entry, raised.Bytes);
    Leaf.SetIsDirty(true);
}

void TVOZBTreePageIndex::AddPageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo,
                                     const TVOZPageIndexSpot* Spot) {
    if (FRootPageNo == -1) throw EVOZException(err::E20118);
    if (Spot && Spot->LeafPageNo != -1) {
        // The entry the search for room found, when it still lists the
        // page: a leaf of this tree holds each page number once, so it is
        // the entry the search below would find.
        // Mostly the last leaf, which the search has just remembered.
        TVOZBTreePageHold leaf(*FPages);
        if (!FPages->GetRecalledIndexPage(SessionID, FLastLeaf.Page, Spot->LeafPageNo, leaf.Ptr()))
            GetIndexPage(SessionID, Spot->LeafPageNo, leaf);
        if (leaf->IsLeaf() && Spot->EntryNo >= 0 && Spot->EntryNo < leaf->EntryCount() &&
            rtl::LoadI32(leaf->GetPKey(Spot->EntryNo)) == PageNo) {
            RaisePageValue(*leaf, Spot->EntryNo, ItemSize, PageNo);
            return;
        }
    }
    TVOZKeyPath path;
    if (!GetPosition(SessionID, PageNo, path)) {
        // A value must fit its 16 bits and list the page (0 would not).
        if (ItemSize < 1 || ItemSize > MaxPageValue) throw EVOZException::Fmt(err::E20098, PageNo, 0, ItemSize);
        const PageKey key(PageNo);
        const PageValue value(static_cast<uint16_t>(ItemSize));
        TVOZKeyPath insertPath;
        ++FShapeChanges;
        {
            TVOZBTreePageHold root(*FPages);
            GetIndexPage(SessionID, FRootPageNo, root);
            root->InsertLeafEntry(SessionID, key.Bytes, value.Bytes, insertPath);
        }
        // A page number the free space hands out again may land among the
        // full pages in the middle.
        if (CanAddNewItem(ItemSize, MinItemSize())) NoteRoom(PageNo);
        return;
    }
    // The value is read and raised on the leaf the search found, got once.
    TVOZBTreePageHold leaf(*FPages);
    const int32_t entry = LeafEntry(SessionID, path, leaf, err::E20107);
    RaisePageValue(*leaf, entry, ItemSize, PageNo);
}

void TVOZBTreePageIndex::RaiseOnLastLeaf(TVOZBTreePage& Leaf, const TVOZPageIndexSpot& Spot, int32_t ItemSize,
                                         int32_t PageNo, int32_t Placed) {
    assert(Placed == PageNo && Spot.LeafPageNo == Leaf.PageNo() &&
           rtl::LoadI32(Leaf.GetPKey(Spot.EntryNo)) == PageNo && "the found entry moved under its hold");
    (void)Placed;
    RaisePageValue(Leaf, Spot.EntryNo, ItemSize, PageNo);
}

void TVOZBTreePageIndex::DeletePageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo, int32_t NewItemCount) {
    if (FRootPageNo == -1) throw EVOZException(err::E20110);
    TVOZKeyPath path;
    if (!GetPosition(SessionID, PageNo, path)) throw EVOZException(err::E20111);
    const int32_t value = GetPageValue(SessionID, path);
    int64_t newValue;
    if (NewItemCount < 0) {
        if (value == 0) throw EVOZException(err::E20112);
        newValue = int64_t(value) - ItemSize;
    } else {
        newValue = NewItemCount;
    }
    // Taking more than the page holds would wrap the 16-bit value round to
    // a page that looks nearly full, and lose the page for good.
    if (newValue < 0 || newValue > MaxPageValue)
        throw EVOZException::Fmt(err::E20098, PageNo, value, NewItemCount < 0 ? -ItemSize : NewItemCount);
    if (newValue != 0) {
        SetPageValue(SessionID, path, static_cast<uint16_t>(newValue));
        return;
    }
    const PageKey key(PageNo);
    const PageValue stored(static_cast<uint16_t>(value));
    TVOZKeyPath deletePath;
    ++FShapeChanges;
    TVOZBTreePageHold root(*FPages);
    GetIndexPage(SessionID, FRootPageNo, root);
    if (!root->DeleteLeafEntry(SessionID, key.Bytes, stored.Bytes, deletePath)) throw EVOZException(err::E20111);
}

// ---------------------------------------------------------------------------
// Walks

void TVOZBTreePageIndex::ForEachListedPage(int32_t SessionID, const std::function<bool(int32_t, uint16_t)>& Visit) {
    TVOZKeyPath path;
    if (!GetFirstPosition(SessionID, path)) return;
    int32_t leafNo = path.Items[path.Count - 1].PageNo;
    TVOZBTreeLinkWalk walk;
    while (leafNo != -1) {
        TVOZBTreePageHold leaf(*FPages);
        GetIndexPage(SessionID, leafNo, leaf);
        if (!leaf->IsLeaf()) throw EVOZException::Fmt(err::E20109, leafNo);
        const int32_t count = leaf->EntryCount();
        for (int32_t i = 0; i < count; ++i)
            if (!Visit(rtl::LoadI32(leaf->GetPKey(i)), rtl::LoadU16(leaf->GetPReference(i)))) return;
        leafNo = leaf->RightPageNo();
        walk.Step(leafNo);
    }
}

}  // namespace voz
