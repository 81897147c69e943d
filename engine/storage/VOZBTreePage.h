// B-tree index pages and key paths.
//
// An index page (page type 12) holds behind its page header an 18-byte
// B-tree header, a page prefix and densely packed fixed-size entries:
//
//   0  IsRoot (1)        1  IsLeaf (1)         2  LeftPageNo (Int32)
//   6  RightPageNo (Int32)                     10 HasKeys (1)
//   11 HasSuffixes (1)   12 KeyPrefixSize (2)  14 EntryCount (2)
//   16 PagePrefixSize (2)
//   18 page prefix, then entry i at 18 + PagePrefixSize + i * EntrySize
//
// An entry is a short key of KeyPrefixSize bytes, a reference (the tree's
// reference size on a leaf, a 4-byte child page number on a node) and,
// when HasSuffixes is 1, a 6-byte suffix pointer.
//
// Everything a page says about its own layout is checked before it is
// used: a page read from the file whose header is out of range, or an entry
// outside the page, raises 20004 instead of touching memory past the page.
//
// A key path is the position of one entry: the (page, entry, entry count)
// of each level from the root down to the leaf, at most 32 levels.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/storage/VOZBTree.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/btree/VOZBTreeController.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace btreepage {
inline constexpr int IsRoot = 0;
inline constexpr int IsLeaf = 1;
inline constexpr int LeftPageNo = 2;
inline constexpr int RightPageNo = 6;
inline constexpr int HasKeys = 10;
inline constexpr int HasSuffixes = 11;
inline constexpr int KeyPrefixSize = 12;
inline constexpr int EntryCount = 14;
inline constexpr int PagePrefixSize = 16;
inline constexpr int HeaderSize = 18;  // sizeof TVOZBTreePageHeader
inline constexpr int SuffixPtrSize = 6;
inline constexpr int NodeReferenceSize = 4;
}  // namespace btreepage

// A short-lived view of one index page. The page belongs to the page
// manager: a view got or added is given back exactly once with
// PutIndexPage (TVOZBTreePageHold does so on every way out).
//
// The tree operations below act on the subtree of the viewed page; called
// on the root they act on the whole tree. The view hands each of them to
// its leaf or node controller, as the page is a leaf or a node.
class TVOZBTreePage : public TVOZPageController {
public:
    // A view on no page yet; AddIndexPage and GetIndexPage make views on pages.
    TVOZBTreePage(TVOZPageManager* PageManager, TVOZBTreeKeyRef* KeyRef);
    ~TVOZBTreePage() override = default;
    TVOZBTreePage(const TVOZBTreePage&) = delete;
    TVOZBTreePage& operator=(const TVOZBTreePage&) = delete;

    TVOZBTreeKeyRef* KeyRef() const { return LKeyRef; }
    TVOZPageManager* IndexPageManager() const { return LPageManager; }

    // A new index page of the session, laid out empty (Init).
    void AddIndexPage(int32_t SessionID, std::unique_ptr<TVOZBTreePage>& Page);
    // The index page PageNo (type checked, synchronised); its header is
    // checked (20004 for a page whose layout cannot be).
    void GetIndexPage(int32_t SessionID, int32_t PageNo, std::unique_ptr<TVOZBTreePage>& Page);
    // The same through a page remembered before (TVOZPageManager::
    // LendRecalled): false, and no view made, when the cache would not lend
    // that page now without a look-up. Its header was checked when it was
    // remembered and only the tree has written it since: it is asserted,
    // not checked again.
    bool GetRecalledIndexPage(int32_t SessionID, const TVOZRememberedPage& Memo, int32_t PageNo,
                              std::unique_ptr<TVOZBTreePage>& Page);
    // Gives the page back and frees the view (nothing for an empty pointer).
    void PutIndexPage(std::unique_ptr<TVOZBTreePage>& Page);

    void RemoveIndexPage(int32_t SessionID, int32_t PageNo);

    void Init();
    // Lays the page out as the empty root leaf of a new tree; 20036 for a
    // key reference whose entries would not fit four to a page.
    void InitAsRoot();
    // The greatest short key a tree of these pages can take: one that
    // leaves room for four entries of either kind on a page.
    static int32_t MaxShortKeySize(int32_t PageDataSize, int32_t ReferenceSize);
    // 20036 unless the key reference's short key is at most that size.
    static void CheckKeySize(const TVOZBTreeKeyRef& KeyRef, int32_t PageDataSize);

    // Tree operations (see TVOZBTreePageController).
    void InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& KeyPath);
    bool DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& KeyPath);
    bool FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& Position);
    bool GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position);
    bool GetLastPosition(int32_t SessionID, TVOZKeyPath& Position);
    // False at once on a page without entries.
    bool FindByCondition(int32_t SessionID, bool First, const uint8_t* Key, TVOZSearchCondition Operator,
                         TVOZKeyPath& Position);
    void FreeAllPages(int32_t SessionID, bool KeepRootPage);
    void CheckIntegrity(int32_t SessionID, TVOZKeyPath& KeyPath);
    void GetFirstKey(int32_t SessionID, uint8_t* Key);
    void GetLastKey(int32_t SessionID, uint8_t* Key);
    void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference);
    void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference);
    // Node pages only: 20020 / 20024 on a leaf.
    void InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& KeyPath);
    void DeleteNodeEntry(int32_t SessionID, TVOZKeyPath& KeyPath, bool MergeWithLeft);

    // The controller that fits the page as it is now.
    TVOZBTreePageController& Controller() {
        if (IsLeaf()) return FLeafController;
        return FNodeController;
    }
    TVOZBTreeLeafController& LeafController() { return FLeafController; }
    TVOZBTreeNodeController& NodeController() { return FNodeController; }

    // The header fields in the page buffer.
    bool IsRoot() const { return Header()[btreepage::IsRoot] != 0; }
    void SetIsRoot(bool v) { Header()[btreepage::IsRoot] = v ? 1 : 0; }
    bool IsLeaf() const { return Header()[btreepage::IsLeaf] != 0; }
    void SetIsLeaf(bool v) { Header()[btreepage::IsLeaf] = v ? 1 : 0; }
    int32_t LeftPageNo() const;
    void SetLeftPageNo(int32_t v);
    int32_t RightPageNo() const;
    void SetRightPageNo(int32_t v);
    bool HasKeys() const { return Header()[btreepage::HasKeys] != 0; }
    void SetHasKeys(bool v) { Header()[btreepage::HasKeys] = v ? 1 : 0; }
    bool HasSuffixes() const { return Header()[btreepage::HasSuffixes] != 0; }
    void SetHasSuffixes(bool v) { Header()[btreepage::HasSuffixes] = v ? 1 : 0; }
    // The accessors a search calls for every entry it looks at stand here,
    // where the compiler can inline them.
    uint16_t KeyPrefixSize() const { return rtl::LoadU16(Header() + btreepage::KeyPrefixSize); }
    void SetKeyPrefixSize(uint16_t v);
    uint16_t EntryCount() const { return rtl::LoadU16(Header() + btreepage::EntryCount); }
    void SetEntryCount(uint16_t v);
    uint16_t PagePrefixSize() const { return rtl::LoadU16(Header() + btreepage::PagePrefixSize); }
    void SetPagePrefixSize(uint16_t v);

    int32_t ReferenceSize() const { return IsLeaf() ? LKeyRef->ReferenceSize() : btreepage::NodeReferenceSize; }
    static constexpr int32_t SuffixPtrSize() { return btreepage::SuffixPtrSize; }
    int32_t EntrySize() const {
        return KeyPrefixSize() + ReferenceSize() + (HasSuffixes() ? btreepage::SuffixPtrSize : 0);
    }
    int32_t EntriesOffset() const { return btreepage::HeaderSize + PagePrefixSize(); }

    // Entry i (0 <= i <= EntryCount: the place behind the last entry too)
    // and its reference; 20004 for an entry that does not lie in the page.
    uint8_t* GetPKey(int32_t i) const {
        CheckEntries(i, 1);
        return Header() + EntriesOffset() + static_cast<int64_t>(i) * EntrySize();
    }
    uint8_t* GetPReference(int32_t i) const { return GetPKey(i) + KeyPrefixSize(); }
    void UpdateKey(int32_t Position, const uint8_t* Key);
    void UpdateReference(int32_t Position, const uint8_t* Reference);

    // Entries copied between pages of one tree (20004 for entries that the
    // source does not have or that do not fit this page).
    void CopyFrom(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count);
    void AppendFrom(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count);
    void InsertFrom(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count);

    // The buffer grows for an insert that overflows the page until it splits.
    void EnlargePageBuffer(int32_t NewSize);
    // Once the entries fit the page again (a split gave half of them away),
    // the buffer goes back to a page's size (TVOZPage::FitPageBuffer).
    void FitPageBuffer();
    // Bytes of page data the buffer holds (the data area, or more once grown).
    int32_t DataCapacity() const { return FDataCapacity; }
    // Raises 20004 unless the header describes a layout that fits the page.
    void CheckLayout() const;
    // Whether it does (what CheckLayout raises on).
    bool LayoutHolds() const;

private:
    // A view on no page for this tree: a spare one when there is one.
    std::unique_ptr<TVOZBTreePage> NewView() const;
    void Attach(TVOZPage* Page);
    // The page's data area: the page header's size is fixed for the page
    // manager, the buffer may be replaced (EnlargePageBuffer).
    uint8_t* Header() const { return LPage->PageBuffer() + FHeaderSize; }
    [[noreturn]] void Corrupt() const;
    // Entries [First, First + Count) lie within the buffer.
    void CheckEntries(int64_t First, int64_t Count) const {
        if (First < 0 || Count < 0) Corrupt();
        if (EntriesOffset() + (First + Count) * EntrySize() > FDataCapacity) Corrupt();
    }
    // Source entries [StartNo, StartNo + Count) exist, are of this page's
    // entry size, and this page's entry count can take them.
    void CheckAddedEntries(const TVOZBTreePage& Source, int32_t StartNo, int32_t Count) const;

    friend class TVOZLeafNoteArm;
    friend class TVOZBTreePagePeek;
    TVOZBTreeKeyRef* LKeyRef;
    TVOZPageManager* LPageManager;
    // While a note is armed on a view (TVOZLeafNoteArm), every leaf that
    // GetIndexPage lends through it or through the views made from it is
    // remembered there: the reads that follow a search on the leaf it
    // found (the entry's record id, whether it holds a value) take that
    // leaf through the note (GetRecalledIndexPage), without the look-up.
    // Armed only by searches, so that inserts, which meet many leaves, do
    // not mark every leaf they pass as remembered.
    TVOZRememberedPage* LLeafNote = nullptr;
    int32_t FDataCapacity = 0;
    int32_t FHeaderSize = 0;
    TVOZBTreeLeafController FLeafController{this};
    TVOZBTreeNodeController FNodeController{this};
};

// Arms a leaf note on a view for one scope (see TVOZBTreePage::LeafNote)
// and puts back the one armed before, however the scope ends.
class TVOZLeafNoteArm {
public:
    TVOZLeafNoteArm(TVOZBTreePage& Owner, TVOZRememberedPage& Note) : FOwner(Owner), LBefore(Owner.LLeafNote) {
        FOwner.LLeafNote = &Note;
    }
    ~TVOZLeafNoteArm() { FOwner.LLeafNote = LBefore; }
    TVOZLeafNoteArm(const TVOZLeafNoteArm&) = delete;
    TVOZLeafNoteArm& operator=(const TVOZLeafNoteArm&) = delete;

private:
    TVOZBTreePage& FOwner;
    TVOZRememberedPage* LBefore;
};

// A view of a remembered index page read without lending it
// (TVOZPageManager::Recall): no look-up by number, no use count, nothing to
// give back. The page may be read only until the cache is next asked for
// anything, so a reader takes a page so only for work that asks the cache
// nothing: a node's choice of its child (node searches never read a
// record), an entry read, a leaf's search whose keys compare in place
// (no cut part: a cut one may read records to decide).
class TVOZBTreePagePeek {
public:
    explicit TVOZBTreePagePeek(const TVOZBTreePage& Pages) : FView(Pages.LPageManager, Pages.LKeyRef) {}
    TVOZBTreePagePeek(const TVOZBTreePagePeek&) = delete;
    TVOZBTreePagePeek& operator=(const TVOZBTreePagePeek&) = delete;
    // False, and no page in view, when the cache would not lend that very
    // page now without a look-up.
    bool Recall(int32_t SessionID, const TVOZRememberedPage& Memo, int32_t PageNo);
    TVOZBTreePage* operator->() { return &FView; }
    TVOZBTreePage& operator*() { return FView; }

private:
    TVOZBTreePage FView;
};

// Puts a held index page back when it goes out of scope.
class TVOZBTreePageHold {
public:
    explicit TVOZBTreePageHold(TVOZBTreePage& Owner) : FOwner(Owner) {}
    ~TVOZBTreePageHold();
    TVOZBTreePageHold(const TVOZBTreePageHold&) = delete;
    TVOZBTreePageHold& operator=(const TVOZBTreePageHold&) = delete;
    std::unique_ptr<TVOZBTreePage>& Ptr() { return FPage; }
    TVOZBTreePage* operator->() const { return FPage.get(); }
    TVOZBTreePage& operator*() const { return *FPage; }

private:
    TVOZBTreePage& FOwner;
    std::unique_ptr<TVOZBTreePage> FPage;
};

enum TVOZKeyPathPosition : uint8_t { kppUnknown, kppOnKey, kppBeforeKey, kppAfterKey, kppBOF, kppEOF };

struct TVOZKeyPathItem {
    int32_t PageNo = 0;
    int32_t EntryNo = 0;
    int32_t EntryCount = 0;
};

inline constexpr int32_t MaxKeyPathLevels = 32;

class TVOZKeyPath {
public:
    TVOZKeyPath() { Clear(); }

    void Clear();
    void Assign(const TVOZKeyPath& KeyPath);
    // 20003 past the 32nd level (for AddItem and every level addressed).
    void AddItem(int32_t aPageNo, int32_t aEntryNo, int32_t aEntryCount);
    void DeleteLastItem();
    void IncLevel() { ++ItemNo; }
    void DecLevel() { --ItemNo; }
    int32_t GetCurrentPageNo() const;
    void SetCurrentPageNo(int32_t Value);
    bool PageExists(int32_t aPageNo) const;
    // -1, 0 or 1; 20051 for paths of different depth, 20052 for paths
    // through different pages.
    int32_t Compare(const TVOZKeyPath& aKeyPath) const;
    // The fraction of the tree's entries before the position, in [0, 1).
    double GetApproxRecNoInPercents() const;
    // The position's number in the record bitmap, 1 for the first entry;
    // 20005 for an entry number outside 0 .. MaxEntriesPerPage - 1 or a
    // number past the Int64 range.
    int64_t GetBitmapRecNoByIndexPosition(int32_t MaxEntriesPerPage) const;
    // The inverse; 20005 for RecordNo < 1, MaxEntriesPerPage < 1, a
    // number with a digit 0 (no position has one) or more digits than a
    // path has levels.
    void FillItemsByBitmapRecNo(int64_t RecordNo, int32_t MaxEntriesPerPage);

    std::array<TVOZKeyPathItem, MaxKeyPathLevels> Items{};
    int32_t Count = 0;
    int32_t ItemNo = 0;
    TVOZKeyPathPosition PositionType = kppUnknown;
    int32_t IndexState = 0;

private:
    static void CheckLevel(int32_t Level);
};

}  // namespace voz

// Scan conditions and the index position cache carry key paths between
// the record search, the indexes and the filters.
#include "engine/storage/btree/VOZScanConditions.h"
// The page indexes of a disk table are trees of these pages.
#include "engine/storage/btree/VOZBTreePageIndex.h"
// The index of a table is a tree of these pages.
#include "engine/storage/btree/VOZBTreeRecordIndex.h"
