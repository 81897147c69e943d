// The two small B-trees a disk table keeps over its own pages.
//
// A page index lists pages of the table by number, each with a 16-bit
// value: the record page index the number of records on a record page,
// the BLOB page index the bytes allocated on a small-BLOB page. A leaf
// entry is the page number (4 bytes) and the value (2 bytes); a page is
// listed from its first item until its value drops to 0. The trees are
// ordinary index pages (type 12) of the B-tree code; their root page
// numbers belong to the table's metadata.
//
// Finding a page with room first looks at the highest and the lowest
// pages (the last and the first leaf), where new and old rows gather.
// Pages in between that gain room later (deletes, or a page number the
// free space hands out again) are remembered, and after the tree is
// opened a bounded scan goes on from where the last one stopped; so a
// table whose rows are deleted refills its pages instead of growing the
// file, and no insert reads more than a few leaves to find out that every
// page is full.
//
// The last leaf is noted between searches, so that a table that grows page
// after page finds its newest page without a descent from the root (see
// TVOZNotedLeaf below).
//
// Every value read from a tree is checked before it is used: a value that
// a change would carry out of the 16-bit range, a leaf link that leads to
// no leaf, or a position off its page raises an engine error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "engine/foundation/VOZErrors.h"
#include "engine/storage/VOZBTree.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZPage.h"

namespace voz {

class TVOZPageManager;

// Where a search for room found its page: the leaf and the entry there.
// It holds only for the AddPageItem of the same operation, with no change
// of the tree in between; AddPageItem checks that the entry still lists
// the page and searches the tree when it does not.
struct TVOZPageIndexSpot {
    int32_t LeafPageNo = -1;
    int32_t EntryNo = -1;
};

class TVOZBTreePageIndex {
public:
    explicit TVOZBTreePageIndex(TVOZPageManager* PageManager);
    virtual ~TVOZBTreePageIndex();
    TVOZBTreePageIndex(const TVOZBTreePageIndex&) = delete;
    TVOZBTreePageIndex& operator=(const TVOZBTreePageIndex&) = delete;

    // The greatest value of a page that can still take an item of
    // NewItemSize: the searches for room compare each entry's value with
    // it, asked once per search.
    virtual int64_t GreatestValueWithRoom(int32_t NewItemSize) const = 0;
    // Whether a page whose value is OldValue can take an item of NewItemSize.
    bool CanAddNewItem(int32_t OldValue, int32_t NewItemSize) const {
        return OldValue <= GreatestValueWithRoom(NewItemSize);
    }
    // The smallest item there is: a page that cannot take it is full.
    virtual int32_t MinItemSize() const { return 1; }

    int32_t RootPageNo() const { return FRootPageNo; }
    TVOZPageManager* PageManager() const { return LPageManager; }

    // A new empty tree (one root leaf) of the session.
    void CreateIndex(int32_t SessionID);
    // Attaches to the tree whose root is RootPageNo; nothing is read.
    void OpenIndex(int32_t RootPageNo);
    // Every page but the root goes back to the page manager; the root is
    // an empty root leaf again.
    void EmptyIndex(int32_t SessionID);
    // Every page goes back, the root too; no tree afterwards.
    void DropIndex(int32_t SessionID);
    // Every page of the tree whose root is RootPageNo goes back: a tree
    // this index no longer uses, such as the one a rebuild replaced.
    void FreeTree(int32_t SessionID, int32_t RootPageNo);

    // The path of page PageNo's entry; false when it is not listed.
    bool GetPosition(int32_t SessionID, int32_t PageNo, TVOZKeyPath& Position);
    // The first / last entry; false for an empty tree.
    bool GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position);
    bool GetLastPosition(int32_t SessionID, TVOZKeyPath& Position);
    // The next / prior entry in page-number order; false, the path
    // unchanged, at the end.
    bool GetNextPosition(int32_t SessionID, TVOZKeyPath& Position);
    bool GetPriorPosition(int32_t SessionID, TVOZKeyPath& Position);

    // The value and the page number of the path's entry.
    uint16_t GetPageValue(int32_t SessionID, const TVOZKeyPath& Position);
    void SetPageValue(int32_t SessionID, const TVOZKeyPath& Position, uint16_t Value);
    int32_t GetPageNo(int32_t SessionID, const TVOZKeyPath& Position);

    // A listed page that can take an item of ItemSize; where it is listed
    // goes into Spot when one is given (left unset for a page of the
    // middle).
    bool FindPageForNewItem(int32_t SessionID, int32_t ItemSize, int32_t& PageNo,
                            TVOZPageIndexSpot* Spot = nullptr);
    // One more item of ItemSize on page PageNo (listing it when it is
    // not). A Spot from the search of the same operation spares the
    // search for the page's entry; the stored bytes are the same.
    void AddPageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo, const TVOZPageIndexSpot* Spot = nullptr);
    // FindPageForNewItem and AddPageItem around Place, which puts the item
    // on the page found (its number; -1: none has room) and gives the
    // number of the page it went to, the page found where there was one.
    // Place changes no page of this tree. A page of the last leaf is
    // counted on that leaf as it was found, got once for both. A template:
    // Place runs once per added record.
    template <class F>
    void AddItemWhereRoom(int32_t SessionID, int32_t ItemSize, F&& Place) {
        int32_t lastLeaf = -1;
        {
            // Mostly a page of the last leaf has room: the leaf stays held
            // while the item goes on the page, and its entry is raised there.
            TVOZBTreePageHold leaf(*FPages);
            int32_t pageNo = -1;
            TVOZPageIndexSpot spot;
            if (LastLeaf(SessionID, leaf)) {
                if (FindInLeaf(*leaf, true, ItemSize, pageNo, &spot)) {
                    RaiseOnLastLeaf(*leaf, spot, ItemSize, pageNo, Place(pageNo));
                    return;
                }
                lastLeaf = leaf->PageNo();
            }
        }
        // The last leaf, full, is not looked at again; a tree with no entry
        // has no page with room.
        int32_t pageNo = -1;
        TVOZPageIndexSpot spot;
        if (lastLeaf == -1 || !FindPastLastLeaf(SessionID, ItemSize, lastLeaf, pageNo, &spot)) pageNo = -1;
        AddPageItem(SessionID, ItemSize, Place(pageNo), &spot);
    }
    // One item of ItemSize fewer (NewItemCount < 0), or the value
    // NewItemCount; a page whose value drops to 0 is no longer listed.
    void DeletePageItem(int32_t SessionID, int32_t ItemSize, int32_t PageNo, int32_t NewItemCount);

protected:
    // The page views of the tree: AddIndexPage / GetIndexPage into a hold
    // made on Pages(), which gives the page back.
    TVOZBTreePage& Pages() { return *FPages; }
    void AddIndexPage(int32_t SessionID, TVOZBTreePageHold& Page);
    void GetIndexPage(int32_t SessionID, int32_t PageNo, TVOZBTreePageHold& Page);
    void PutIndexPage(TVOZBTreePageHold& Page);

    // Calls Visit(page number, value) for every listed page in page-number
    // order until it returns false. Nothing for an empty tree.
    void ForEachListedPage(int32_t SessionID, const std::function<bool(int32_t, uint16_t)>& Visit);

    int32_t FRootPageNo = -1;
    std::unique_ptr<TVOZPageKeyRef> FKeyRef;
    TVOZPageManager* LPageManager;

private:
    // The leaf entry at the end of Position, held in Leaf; Code is the
    // caller's error for a path that names no entry.
    int32_t LeafEntry(int32_t SessionID, const TVOZKeyPath& Position, TVOZBTreePageHold& Leaf,
                      const TVOZNativeError& Code);
    // The last (FromEnd) or first leaf of the tree into Leaf, each node
    // given back once its child is got; false when the tree has no entry.
    bool EdgeLeaf(int32_t SessionID, bool FromEnd, TVOZBTreePageHold& Leaf);
    // The last leaf into Leaf: the noted one when it still holds (see
    // TVOZNotedLeaf), else by EdgeLeaf, then noted.
    bool LastLeaf(int32_t SessionID, TVOZBTreePageHold& Leaf);
    // FindPageForNewItem once the last leaf, page LastLeaf, was looked at
    // and found full: the first leaf (of a tree of one leaf, the one entry
    // the look from the end leaves out), then the pages in between.
    bool FindPastLastLeaf(int32_t SessionID, int32_t ItemSize, int32_t LastLeaf, int32_t& PageNo,
                          TVOZPageIndexSpot* Spot);
    // Counts the item that Place put on page Placed, the one found there.
    void RaiseOnLastLeaf(TVOZBTreePage& Leaf, const TVOZPageIndexSpot& Spot, int32_t ItemSize, int32_t PageNo,
                         int32_t Placed);
    // Checks the entries of one leaf from its end or its start for one
    // that can take ItemSize (all but the far end's, see the search).
    bool FindInLeaf(TVOZBTreePage& Leaf, bool FromEnd, int32_t ItemSize, int32_t& PageNo, TVOZPageIndexSpot* Spot);
    // Raises the value of the leaf's Entry (listing PageNo) by ItemSize.
    void RaisePageValue(TVOZBTreePage& Leaf, int32_t Entry, int32_t ItemSize, int32_t PageNo);
    // The pages in between (see the top of the file): those known to
    // have gained room, then a scan of a few leaves.
    bool FindInMiddle(int32_t SessionID, int32_t ItemSize, int32_t& PageNo);
    bool ScanForRoom(int32_t SessionID, int32_t ItemSize, int32_t& PageNo);
    // Page PageNo may have room now.
    void NoteRoom(int32_t PageNo);
    // Unknown: nothing is known of the pages, all may have room.
    void ResetRoomScan(bool Unknown);

    std::unique_ptr<TVOZBTreePage> FPages;
    // The last leaf as a search found it. It holds while nothing changed
    // the shape of the tree through this index (FShapeChanges as noted: an
    // entry listed or unlisted, the tree made, opened, emptied or dropped;
    // a value changed in place leaves the shape) and the page cache would
    // still lend that very page (Recall: no roll-back, commit or other
    // session's change since); the page itself must still be a leaf with
    // entries and no right neighbour. Debug builds check that a descent
    // ends on the same leaf.
    struct TVOZNotedLeaf {
        TVOZRememberedPage Page;
        int32_t PageNo = -1;
        uint64_t ShapeChanges = 0;
    };
    TVOZNotedLeaf FLastLeaf;
    uint64_t FShapeChanges = 1;
    // Pages that gained room since the tree was opened (a bounded number;
    // what does not fit goes to the scan).
    std::set<int32_t> FRoomPages;
    // The scan goes on at the first page numbered FRoomFrom or more; off
    // when no page there is known to have room.
    bool FRoomScan = false;
    int32_t FRoomFrom = INT32_MIN;
};

// The record pages of a table and the number of records on each.
class TVOZBTreeRecordPageIndex : public TVOZBTreePageIndex {
public:
    using TVOZBTreePageIndex::TVOZBTreePageIndex;

    // A page takes a record while it holds fewer than MaxRecordsOnPage.
    int64_t GreatestValueWithRoom(int32_t) const override { return int64_t(FMaxRecordsOnPage) - 1; }
    int32_t MaxRecordsOnPage() const { return FMaxRecordsOnPage; }
    void SetMaxRecordsOnPage(int32_t Value) { FMaxRecordsOnPage = Value; }

    uint16_t GetPageRecordCount(int32_t SessionID, const TVOZKeyPath& Position) {
        return GetPageValue(SessionID, Position);
    }
    bool FindPageForNewRecord(int32_t SessionID, int32_t& PageNo, TVOZPageIndexSpot* Spot = nullptr) {
        return FindPageForNewItem(SessionID, 1, PageNo, Spot);
    }
    void AddRecord(int32_t SessionID, int32_t PageNo, int32_t AddCount, const TVOZPageIndexSpot* Spot = nullptr) {
        AddPageItem(SessionID, AddCount, PageNo, Spot);
    }
    // AddItemWhereRoom for one record.
    template <class F>
    void AddRecordWhereRoom(int32_t SessionID, F&& Place) {
        AddItemWhereRoom(SessionID, 1, std::forward<F>(Place));
    }
    // NewItemCount -1: one record fewer; otherwise the page's new count.
    void DeleteRecord(int32_t SessionID, int32_t PageNo, int32_t NewItemCount) {
        DeletePageItem(SessionID, 1, PageNo, NewItemCount);
    }

    // The lowest / highest listed page; false for an empty index.
    bool GetFirstRecordPage(int32_t SessionID, int32_t& PageNo);
    bool GetLastRecordPage(int32_t SessionID, int32_t& PageNo);
    // The next higher / lower listed page; 20104 / 20105 when
    // CurrentPageNo is not listed.
    bool GetNextRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& NextPageNo);
    bool GetPriorRecordPage(int32_t SessionID, int32_t CurrentPageNo, int32_t& PriorPageNo);

    // Record RecNo (0-based, over the records in page-number order) as its
    // page and its 0-based rank on the page; 20113 when there is none.
    void GetRecordByRecNo(int32_t SessionID, int64_t RecNo, int32_t& PageNo, int32_t& RecNoOnPage);
    // The inverse: the records on the pages below PageNo plus RecNoOnPage;
    // 20114 when PageNo is not listed.
    void GetRecNoByRecord(int32_t SessionID, int32_t PageNo, int32_t RecNoOnPage, int64_t& RecNo);
    // 20292 unless the counts add up to StoredRecordCount.
    void Validate(int32_t SessionID, int64_t StoredRecordCount);

private:
    int32_t FMaxRecordsOnPage = 0;
};

// The small-BLOB pages of a table and the bytes allocated on each.
class TVOZBTreeBlobPageIndex : public TVOZBTreePageIndex {
public:
    using TVOZBTreePageIndex::TVOZBTreePageIndex;

    // Room while the allocated bytes stay below the page data size less
    // the page's 2-byte value count.
    int64_t GreatestValueWithRoom(int32_t NewItemSize) const override;
    // A stored value takes its 22-byte header and at least one byte.
    int32_t MinItemSize() const override { return 23; }

    bool FindPageForNewBlob(int32_t SessionID, int32_t BlobSize, int32_t& PageNo) {
        return FindPageForNewItem(SessionID, BlobSize, PageNo);
    }
    void AddBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo) { AddPageItem(SessionID, BlobSize, PageNo); }
    void DeleteBlob(int32_t SessionID, int32_t BlobSize, int32_t PageNo) {
        DeletePageItem(SessionID, BlobSize, PageNo, -1);
    }
    // The bytes allocated on the page; -1 when it is not listed.
    int32_t GetBlobPageAllocatedSpace(int32_t SessionID, int32_t PageNo);
};

}  // namespace voz
