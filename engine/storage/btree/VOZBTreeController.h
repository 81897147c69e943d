// The controllers that carry out every operation of a B-tree. Include
// "engine/storage/VOZBTreePage.h", the unit header, rather than this file.
//
// Each index page view owns one controller of each kind and hands a tree
// operation to the one that fits its page: the leaf controller works on
// the entries of a leaf, the node controller picks the children to look at
// and calls the same operation on them, so an operation runs from the root
// down. A node controller never holds more than one child at a time and
// gives every page it got back on every way out, errors included.
//
// Trees are read from files that may be damaged: a descent never goes
// deeper than a key path can record, a page is never merged with itself,
// and walks along the level links stop at a cycle (TVOZBTreeLinkWalk), so
// a damaged tree raises an engine error and never loops or recurses
// without end.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/VOZTypes.h"

namespace voz {

class TVOZBTreePage;
class TVOZBTreeKeyRef;
class TVOZKeyPath;
enum TVOZKeyPathPosition : uint8_t;

// Which of several entries with an equal key a page search returns.
enum TVOZKeySearchType : uint8_t { kstFirst, kstLast, kstAny };

class TVOZBTreePageController {
public:
    explicit TVOZBTreePageController(TVOZBTreePage* aPage) : FPage(aPage) {}
    virtual ~TVOZBTreePageController() = default;
    TVOZBTreePageController(const TVOZBTreePageController&) = delete;
    TVOZBTreePageController& operator=(const TVOZBTreePageController&) = delete;

    // Key1 (with Reference1) against entry Entry2Index, used by page
    // searches to order equal keys: the leaf compares references, the node
    // the first entry of the child's subtree.
    virtual int32_t CompareEntries(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key1,
                                   const uint8_t* Reference1, int32_t Entry2Index) = 0;
    // Puts the leaf entry (Key, Reference) into the subtree of this page,
    // splitting pages that overflow. KeyPath is empty at the root; without
    // a split it ends as the path of the new entry.
    virtual void InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                 TVOZKeyPath& KeyPath) = 0;
    // Removes the leaf entry (Key, Reference), merging pages that underflow;
    // false when the subtree has no such entry.
    virtual bool DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                                 TVOZKeyPath& KeyPath) = 0;
    // Returns every page of the subtree, the root page only when
    // KeepRootPage is false.
    virtual void FreeAllPages(int32_t SessionID, bool KeepRootPage) = 0;
    // Raises at the first fault of the subtree (20028-20034, 20194).
    virtual void CheckIntegrity(int32_t SessionID, TVOZKeyPath& KeyPath) = 0;
    // The exact entry (Key, Reference); Key may be nil (the reference alone
    // decides on a leaf). Position gets the entry's path.
    virtual bool FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                           TVOZKeyPath& Position) = 0;
    virtual bool GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) = 0;
    virtual bool GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) = 0;
    // The first (First) or last entry whose key stands in relation Operator
    // to Key (scNone: any entry).
    virtual bool FindByCondition(int32_t SessionID, bool First, const uint8_t* Key, TVOZSearchCondition Operator,
                                 TVOZKeyPath& Position) = 0;
    // The first or last key / entry of the subtree, copied into Key
    // (KeyPrefixSize bytes) and Reference (the tree's reference size).
    virtual void GetFirstKey(int32_t SessionID, uint8_t* Key) = 0;
    virtual void GetLastKey(int32_t SessionID, uint8_t* Key) = 0;
    virtual void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) = 0;
    virtual void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) = 0;

    TVOZBTreePage* Page() const { return FPage; }
    TVOZBTreeKeyRef* GetKeyRef() const;
    uint8_t* GetPKey(int32_t i) const;
    uint8_t* GetPReference(int32_t i) const;

    // Key1 against the key of entry Key2Index, whose reference stands for
    // the record of the second key.
    int32_t CompareKeys(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key1, int32_t Key2Index);
    // Reference1 against the reference of entry Reference2Index, at this
    // page's reference size.
    int32_t CompareReferences(const uint8_t* Reference1, int32_t Reference2Index);
    // Binary search from StartPosition: an entry equal to Key (and, when
    // given, to Reference) with PositionType kppOnKey (the first or last of
    // equal keys for kstFirst / kstLast), else the first greater entry with
    // kppBeforeKey; 0 with kppEOF on an empty page. PositionType may be nil.
    uint16_t GetKeyPosition(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                            int32_t StartPosition, TVOZKeyPathPosition* PositionType, TVOZKeySearchType SearchType);

    // One more entry would not fit / the page holds more than fits / the
    // page is less than half full / both pages' entries fit one page.
    bool CanAddEntry() const;
    bool IsOverflow() const;
    bool CanUnderflow() const;
    bool CanMergeWithPage(const TVOZBTreePage& Page) const;
    // Room for the one entry an insert may add before its page splits.
    void EnlargePageBuffer();
    // Places (Key, Reference) at Position (a nil Key leaves zeros).
    void InsertEntry(const uint8_t* Key, const uint8_t* Reference, int32_t Position);
    // 20025 on an empty page.
    void DeleteEntry(int32_t Position);

    // InsertedAt is the entry the insert that overflowed the page placed
    // (-1: not known). An entry placed last on the last page of its level
    // is an append at the tree's right edge: the page then keeps all but
    // that entry, so that a tree filled in ascending order stays full
    // rather than half full. A leaf whose entries before the new one are
    // all of the new entry's key, the new one placed right after them,
    // splits behind it (before it when it ends the leaf), so that long runs
    // of equal keys growing at their ends leave full leaves behind. Every
    // other split, and every root split, is in the middle.
    void Split(int32_t SessionID, TVOZKeyPath& KeyPath, int32_t InsertedAt = -1);
    bool TryMerge(int32_t SessionID, TVOZKeyPath& KeyPath);
    bool TryMergeWithPage(int32_t SessionID, int32_t PageNo, TVOZKeyPath& KeyPath);
    void MergeWithLeftPage(int32_t SessionID, TVOZBTreePage& LeftPage, TVOZKeyPath& KeyPath);
    void MergeWithRightPage(int32_t SessionID, TVOZBTreePage& RightPage, TVOZKeyPath& KeyPath);

protected:
    void RootSplit(int32_t SessionID, TVOZKeyPath& KeyPath);
    void NonRootSplit(int32_t SessionID, TVOZKeyPath& KeyPath, int32_t InsertedAt);
    // The count of entries a non-root page that overflowed from the entry
    // at InsertedAt keeps; the rest go to its new right neighbour.
    int32_t SplitPoint(int32_t InsertedAt);
    // The parent of this page on KeyPath (one level up, DecLevel done).
    void GetParent(int32_t SessionID, TVOZKeyPath& KeyPath, std::unique_ptr<TVOZBTreePage>& Parent);

    TVOZBTreePage* FPage;
};

class TVOZBTreeLeafController : public TVOZBTreePageController {
public:
    using TVOZBTreePageController::TVOZBTreePageController;

    int32_t CompareEntries(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key1, const uint8_t* Reference1,
                           int32_t Entry2Index) override;
    void InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                         TVOZKeyPath& KeyPath) override;
    bool DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                         TVOZKeyPath& KeyPath) override;
    void FreeAllPages(int32_t SessionID, bool KeepRootPage) override;
    void CheckIntegrity(int32_t SessionID, TVOZKeyPath& KeyPath) override;
    bool FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& Position) override;
    bool GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) override;
    bool GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) override;
    bool FindByCondition(int32_t SessionID, bool First, const uint8_t* Key, TVOZSearchCondition Operator,
                         TVOZKeyPath& Position) override;
    void GetFirstKey(int32_t SessionID, uint8_t* Key) override;
    void GetLastKey(int32_t SessionID, uint8_t* Key) override;
    void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;
    void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;

    // The entry holding exactly (Key, Reference); EntryNo -1 when none.
    bool FindEntryOnPage(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, int32_t& EntryNo);
    // The first / last entry of this page that satisfies the condition;
    // EntryNo -1 when none.
    bool FindFirstByCondition(int32_t SessionID, const uint8_t* Key, TVOZSearchCondition Operator,
                              int32_t& EntryNo);
    bool FindLastByCondition(int32_t SessionID, const uint8_t* Key, TVOZSearchCondition Operator, int32_t& EntryNo);

private:
    // Entry i, which must exist (20004 on an empty page).
    void CopyEntry(int32_t i, uint8_t* Key, uint8_t* Reference) const;
};

class TVOZBTreeNodeController : public TVOZBTreePageController {
public:
    using TVOZBTreePageController::TVOZBTreePageController;

    int32_t CompareEntries(bool MayUseFullKeys, int32_t SessionID, const uint8_t* Key1, const uint8_t* Reference1,
                           int32_t Entry2Index) override;
    void InsertLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                         TVOZKeyPath& KeyPath) override;
    bool DeleteLeafEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference,
                         TVOZKeyPath& KeyPath) override;
    void FreeAllPages(int32_t SessionID, bool KeepRootPage) override;
    void CheckIntegrity(int32_t SessionID, TVOZKeyPath& KeyPath) override;
    bool FindEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& Position) override;
    bool GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position) override;
    bool GetLastPosition(int32_t SessionID, TVOZKeyPath& Position) override;
    bool FindByCondition(int32_t SessionID, bool First, const uint8_t* Key, TVOZSearchCondition Operator,
                         TVOZKeyPath& Position) override;
    void GetFirstKey(int32_t SessionID, uint8_t* Key) override;
    void GetLastKey(int32_t SessionID, uint8_t* Key) override;
    void GetFirstEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;
    void GetLastEntry(int32_t SessionID, uint8_t* Key, uint8_t* Reference) override;

    // One step of an insert's descent: the child whose subtree takes the
    // leaf entry (Key, Reference), its item added to KeyPath.
    int32_t InsertStep(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& KeyPath);
    // After a child split: the entry (Key, child page Reference) goes right
    // behind the entry the descent followed (KeyPath's current item).
    void InsertNodeEntry(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& KeyPath);
    // After a child merged away: its entry (KeyPath's current item) goes,
    // the separator above the changed subtree is corrected, and this page
    // merges or the tree shrinks as needed.
    void DeleteNodeEntry(int32_t SessionID, TVOZKeyPath& KeyPath, bool MergeWithLeft);
    // The root with one child takes over the child's content.
    void DecreaseTreeDepth(int32_t SessionID);

    // The children that may hold entries in relation Condition to Key (all
    // of them for a nil Key or scNone).
    void GetChildPagesToCheck(int32_t SessionID, const uint8_t* Key, TVOZSearchCondition Condition,
                              int32_t& StartEntryNo, int32_t& EndEntryNo);
    bool FindEntryOnOneOfPages(int32_t SessionID, int32_t StartEntryNo, int32_t EndEntryNo, const uint8_t* Key,
                               const uint8_t* Reference, TVOZKeyPath& Position);
    bool FindByConditionOnOneOfPages(int32_t SessionID, bool First, int32_t StartEntryNo, int32_t EndEntryNo,
                                     const uint8_t* Key, TVOZSearchCondition Operator, TVOZKeyPath& Position);

    // The child page of entry i (its reference).
    int32_t ChildPageNo(int32_t i) const;

private:
    // The first (Last false) or last entry of the subtree, walked down
    // without recursion; Key / Reference may be nil.
    void GetEdgeEntry(int32_t SessionID, bool Last, uint8_t* Key, uint8_t* Reference);
    void FreeSubtree(int32_t SessionID, bool KeepRootPage, int32_t Level);
};

// Follows the level links of one tree level and raises 20035 when the
// walk comes back to a page it has passed: a damaged file never makes a
// walk loop. Constant memory (the pages are not remembered): a cycle is
// found within a few rounds of it.
class TVOZBTreeLinkWalk {
public:
    TVOZBTreeLinkWalk() = default;
    // The walk moved on to PageNo (-1: the level ended).
    void Step(int32_t PageNo);
    int64_t Steps() const { return FSteps; }

private:
    int32_t FMark = -1;
    int64_t FSteps = 0;
    int64_t FPower = 1;
    int64_t FLength = 0;
};

}  // namespace voz
