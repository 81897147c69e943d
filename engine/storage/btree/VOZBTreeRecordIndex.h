// The index of a table: a B-tree whose leaf entries map the key of a record
// (built from the index's columns) to the record's id. Include
// "engine/storage/VOZBTreePage.h", the unit header, rather than this file.
//
// On top of the tree it offers what the table engine needs from an index:
// building, emptying and dropping the tree, keeping it in step with record
// changes, answering whether a record would repeat a unique key, the
// record before or after a cursor's record in index order, record numbers,
// positions, distinct filtering of a record bitmap, range scans and range
// estimates.
//
// Every operation gets the root and the pages it passes and puts them back
// before it returns, errors included; the key reference's compare count and
// partial compare are restored on every way out. A position (TVOZKeyPath)
// is valid only while the tree does not change.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/VOZBTree.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/page/VOZPageManager.h"
#include "engine/storage/page/VOZPageMemoTable.h"

namespace voz {

class TVOZBTreePage;
class TVOZKeyPath;
class TVOZIndexReadAhead;

// The state of one range scan (FindRecord).
class TVOZBTreeSearchInfo : public TVOZIndexSearchInfo {
public:
    TVOZBTreeSearchInfo();
    ~TVOZBTreeSearchInfo() override;
    TVOZBTreeSearchInfo* AsBTree() override { return this; }
    // Back to the state a new one has, keeping the room it holds (the
    // current position, the leaf's ids): the index keeps one given back
    // for its next search (CreateSearchInfo), which then allocates nothing.
    void Recycle();
    // Whether it is in that state (what Recycle promises; debug checks).
    bool IsAsNew() const;
    // The page a debug build's recycled path names past its count: no page
    // has that number, so a read of such an item fails.
    static constexpr int32_t PoisonedPathPageNo = INT32_MIN;

    // The direction of the first step.
    bool GoForward = false;
    bool Started = false;
    // The last entry of the range in the scan's direction; none without a
    // start condition.
    std::unique_ptr<TVOZKeyPath> EndPosition;
    std::unique_ptr<TVOZKeyPath> CurrentPosition;
    // The path of the entry of the record a scan goes on from, when the
    // caller knows it (the cursor's position cache): the scan then does not
    // look for the entry by the record's key. Nil: looked for.
    const TVOZKeyPath* KnownOwnPosition = nullptr;
    // Where the range's ends are kept between scans of one cursor, and the
    // table's state they hold for; nil: found afresh.
    TVOZIndexPositionCache* RangeCache = nullptr;
    int32_t TableState = 0;
    // The caller takes the first entry found and takes no step after it: a
    // range whose end is its start condition then needs no search for the
    // end, which cannot lie before the first entry meeting that condition.
    bool FirstEntryOnly = false;
    // Set by a caller that walks on through the range with nothing run
    // between its steps that could change the tree: the record ids of the
    // leaf the scan stands on are then read at once, and its next steps on
    // that leaf take them while the tree has had no change through the
    // index (its change count as noted). Only the entries up to the range's
    // end are read: LeafIDs holds those from LeafFirstEntryNo on.
    bool ReadsLeafIDs = false;
    int32_t LeafPageNo = -1;
    int32_t LeafFirstEntryNo = 0;
    uint64_t LeafChanges = 0;
    std::vector<TVOZPageItemID> LeafIDs;

    // Drops the end position, keeping its room for the next one.
    void DropEndPosition();
    // Room for a new end position, as a new path: the one kept or a new one.
    std::unique_ptr<TVOZKeyPath> TakeEndRoom();

private:
    // The room of the last end position dropped (nil: none): a recycled
    // state's scans then allocate no end position. Holds nothing a scan
    // reads; TakeEndRoom sets it back to a new path's state.
    std::unique_ptr<TVOZKeyPath> FEndRoom;
};

class TVOZBTreeRecordIndex : public TVOZIndex {
public:
    explicit TVOZBTreeRecordIndex(TVOZIndexHost* IndexManager);
    ~TVOZBTreeRecordIndex() override;
    TVOZBTreeRecordIndex* AsBTree() override { return this; }
    const TVOZBTreeRecordIndex* AsBTree() const override { return this; }

    void CreateIndex(int32_t SessionID, TVOZIndexDef& aIndexDef, const TVOZRecordEnumerator* Records) override;
    // 20119 without a tree.
    void DropIndex(int32_t SessionID) override;
    // 20120 without a tree.
    void EmptyIndex(int32_t SessionID) override;
    void OpenIndex(const TVOZIndexDef& aIndexDef) override;
    void RebuildTemporaryIndex(int32_t SessionID, const TVOZRecordEnumerator& Records) override;
    // 20053 for grmCurrent, 20123 without a tree.
    void GetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                         TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) override;
    // 20293 without a tree.
    void GetClosestRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo,
                                TVOZIndexPositionCache* IndexPositionCache, int32_t TableState) override;
    std::unique_ptr<TVOZKeyPath> CreateIndexPosition() override;
    void FreeIndexPosition(std::unique_ptr<TVOZKeyPath>& IndexPosition) override;
    // The entry a new scan of an equality on the index's first columns (all
    // of them, or a prefix of a key search) takes first going GoForward, when it takes that entry alone (the
    // caller takes no step after it): one search for that end of the
    // range, no range cache, no search for the other end, no search state.
    // Its path and record id; false when no entry meets the condition.
    // 20078 without a tree.
    bool FindEqualEntry(int32_t SessionID, bool GoForward, const TVOZScanSearchCondition& Condition,
                        TVOZKeyPath& Position, TVOZPageItemID& RecordID);
    // 20124 without a tree.
    bool GetIndexPosition(int32_t SessionID, const TVOZPageItemID& RecordID, const uint8_t* RecordBuffer,
                          TVOZKeyPath& IndexPosition) override;
    // 10384 / 10385 for a nil first / second position.
    int32_t CompareRecordPositionsInIndex(const TVOZKeyPath* RecordPosition1,
                                          const TVOZKeyPath* RecordPosition2) override;
    // -1 when the record is not in the index.
    int64_t GetRecNoByRecordID(int32_t SessionID, const TVOZPageItemID& RecordID,
                               const uint8_t* RecordBuffer) override;
    // 20074 on an empty index, 20075 for a RecNo outside 1 .. entry count.
    TVOZPageItemID GetRecordIDByRecNo(int32_t SessionID, int64_t RecNo) override;
    // 20076 for a nil bitmap.
    void ApplyDistinctToRecordBitmap(int32_t SessionID, TVOZRecordBitmap* Bitmap,
                                     int32_t DistinctFieldCount) override;
    std::unique_ptr<TVOZIndexSearchInfo> CreateSearchInfo() override;
    void FreeSearchInfo(std::unique_ptr<TVOZIndexSearchInfo>& SearchInfo) override;
    // 20077 for a nil search state, 20078 for Restart on a started search.
    bool FindRecord(int32_t SessionID, bool Restart, bool GoForward, const TVOZScanSearchCondition* StartScanCondition,
                    const TVOZScanSearchCondition* EndScanCondition, const uint8_t* RecordBuffer,
                    TVOZPageItemID& RecordID, TVOZIndexSearchInfo* SearchInfo) override;
    int32_t CompareRecordBuffersByIndex(const uint8_t* Buffer1, const uint8_t* Buffer2,
                                        int32_t IndexFieldCount) override;
    // The lower bound of a range sorts first: -1 for scGreater(Equal), 1 for
    // scLower(Equal), else 0.
    int32_t CompareConditions(const TVOZScanSearchCondition& Condition1,
                              const TVOZScanSearchCondition& Condition2) override;
    // 20125 without a tree; the estimate lies in 0 .. TableRecordCount.
    // KeepEndsIn: the range cache of the scan that may follow, given the
    // ends found (TableState: the table's change stamp).
    int64_t GetApproxRangeRecordCount(int32_t SessionID, int64_t TableRecordCount,
                                      const TVOZScanSearchCondition& RangeCondition1,
                                      const TVOZScanSearchCondition& RangeCondition2,
                                      TVOZIndexPositionCache* KeepEndsIn = nullptr, int32_t TableState = 0) override;
    // 20126 without a tree.
    bool CanInsertRecord(int32_t SessionID, const uint8_t* RecordBuffer) override;
    bool CanUpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer) override;
    // 20127 without a tree.
    void InsertRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override;
    // 20027 when the entry is not in the tree.
    void DeleteRecord(int32_t SessionID, const uint8_t* RecordBuffer, const TVOZPageItemID& RecordID) override;
    // 20250 when the old entry is not in the tree.
    void UpdateRecord(int32_t SessionID, const uint8_t* OldRecordBuffer, const uint8_t* NewRecordBuffer,
                      const TVOZPageItemID& RecordID, bool BeforeNewRecordIsStored) override;
    int32_t GetMaxEntriesPerPage() override;
    // 20068 for a path that leads to no entry of the tree.
    void GetRecordIDByIndexPosition(int32_t SessionID, const TVOZKeyPath& IndexPos, TVOZPageItemID& RecordID) override;

    TVOZRecordKeyRef* KeyRef() const { return FKeyRef.get(); }
    // The inserts that went to the leaf of the insert before them without a
    // descent from the root (see TVOZInsertLeaf), for tests.
    uint64_t NotedLeafInserts() const { return FNotedLeafInserts; }
    // Whether no two entries of the tree, as the session sees it, have
    // equal keys (on every column, compared as the tree compares). A unique
    // index may hold equal keys: an older build made unique indexes over
    // repeated values, and batch updates may run with the check off.
    // The answer is kept while the table's change stamp (ChangeStamp of its
    // record manager, which every change and roll-back moves) stays
    // TableStamp; otherwise the leaves are walked again.
    bool HasNoEqualKeys(int32_t SessionID, int32_t TableStamp);
    // Whether RecordBuffer holds NULL in one of the first FieldCount
    // columns of the index (false without a key reference).
    bool KeyHoldsNull(const uint8_t* RecordBuffer, int32_t FieldCount) const;
    // Bytes of one leaf entry: the short key and the record reference.
    int32_t KeyEntrySize() const;

    // Raises unless the tree is sound: keys in order within and across
    // pages, counts and links that agree (TVOZBTreePage::CheckIntegrity).
    // An index without a tree has nothing to check.
    void CheckIntegrity(int32_t SessionID);

    // Steps of the walks, for the table engine and tests.
    // The first / last entry; false on an empty tree. 20121 / 20122 without
    // a tree.
    bool GetFirstPosition(int32_t SessionID, TVOZKeyPath& Position);
    bool GetLastPosition(int32_t SessionID, TVOZKeyPath& Position);
    // The next / prior entry along the level links; false at the end, the
    // path unchanged. 20069 for a path without items, 20070 / 20071 for a
    // missing neighbour.
    bool GetNextPosition(int32_t SessionID, TVOZKeyPath& Position);
    bool GetPriorPosition(int32_t SessionID, TVOZKeyPath& Position);
    // The record id at a complete path; 20068 for a path without items.
    void GetRecordID(int32_t SessionID, const TVOZKeyPath& Position, TVOZPageItemID& RecordID);
    // Fills Ahead with the records of the entries that follow Position
    // (the entry of RecordID) on its leaf going GoForward, up to End (the
    // range's last entry that way; nil: none), sealed with Owner, Stamp and
    // ViewKey (TVOZIndexReadAhead::Seal); false when none is kept.
    bool FillEntriesAhead(int32_t SessionID, const TVOZKeyPath& Position, const TVOZPageItemID& RecordID,
                          const TVOZKeyPath* End, bool GoForward, const void* Owner, int32_t Stamp,
                          const std::vector<uint8_t>& ViewKey, TVOZIndexReadAhead& Ahead);
    // Whether the cache would still lend the very leaf Ahead was filled
    // from (debug builds check that its next entry is the one kept).
    bool EntriesAheadCurrent(int32_t SessionID, const TVOZIndexReadAhead& Ahead);

private:
    // The view that gets and puts the tree's pages.
    TVOZBTreePage& Pages();
    // The leaf PageNo into Leaf: through the note of the last search's
    // leaf when that is the page, else by GetIndexPage.
    void GetLeaf(int32_t SessionID, int32_t PageNo, TVOZBTreePageHold& Leaf);
    // Runs f on a view of the root, put back on every way out; Code is
    // raised when there is no tree.
    template <class F>
    auto WithRoot(int32_t SessionID, const TVOZNativeError& Code, F&& f);
    void MakeKeyRef();
    void AddRoot(int32_t SessionID, TVOZIndexDef& aIndexDef);
    // Restart: first or last; otherwise next or prior.
    bool GetPosition(int32_t SessionID, bool Restart, bool GoForward, TVOZKeyPath& Position);
    bool GetCurrentPosition(int32_t SessionID, bool Restart, bool GoForward,
                            const TVOZScanSearchCondition* StartScanCondition, const uint8_t* RecordBuffer,
                            const TVOZPageItemID& RecordID, bool ExcludeNullKeys, TVOZBTreeSearchInfo& Info);
    bool GetEndPosition(int32_t SessionID, bool GoForward, const TVOZScanSearchCondition* StartScanCondition,
                        const TVOZScanSearchCondition* EndScanCondition, bool ExcludeNullKeys,
                        TVOZBTreeSearchInfo& Info);
    // FindByScanCondition for one end of a range. With ExcludeNullKeys the
    // range is cut to the entries whose first column is not NULL (and is
    // empty for a key holding NULL): the first entry found is never before
    // the first such entry, the last never after the last one.
    // FindRangeBound for an end of a scan's range, through the scan's range
    // cache when it has one.
    bool FindScanBound(int32_t SessionID, TVOZBTreeSearchInfo& Info, bool IsEnd, bool First,
                       const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount, bool PartialCompare,
                       bool ExcludeNullKeys, TVOZKeyPath& Position);
    // The key a range cache keeps its ends under: the index and its root,
    // the table's state, the direction and both conditions with their key
    // bytes.
    void MakeRangeKey(std::vector<uint8_t>& Key, int32_t TableState, bool GoForward,
                      const TVOZScanSearchCondition* StartScanCondition,
                      const TVOZScanSearchCondition* EndScanCondition, bool ExcludeNullKeys) const;
    // Sets the range cache's key for a scan between the two conditions
    // (and empties the cache when it held another range).
    void KeyRangeCache(TVOZBTreeSearchInfo& Info, bool GoForward, const TVOZScanSearchCondition* StartScanCondition,
                       const TVOZScanSearchCondition* EndScanCondition, bool ExcludeNullKeys);
    // Whether the entry at Position holds a value (not NULL) in the index's
    // first column; false also where that cannot be read from the leaf.
    bool EntryHoldsValue(int32_t SessionID, const TVOZKeyPath& Position);
    // The same of entry EntryNo of a leaf already held.
    bool EntryHoldsValueOn(const TVOZBTreePage& Leaf, int32_t EntryNo) const;
    // The record id of the entry a search found, when it was read off the
    // leaf while the search had that leaf in hand (Known); otherwise the
    // caller reads it at the path found (GetRecordID).
    struct TVOZFoundRecordID {
        TVOZPageItemID ID;
        bool Known = false;
    };
    // Near, when given, is a path whose leaf is searched first: the bound
    // found there, not at the leaf's edge, needs no descent. Found, when
    // given, gets the id of the entry found where the descent read it.
    bool FindRangeBound(int32_t SessionID, const TVOZNativeError& Code, bool First,
                        const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount, bool PartialCompare,
                        bool ExcludeNullKeys, TVOZKeyPath& Position, const TVOZKeyPath* Near = nullptr,
                        TVOZFoundRecordID* Found = nullptr);
    // FindByScanCondition answered on the leaf of Near alone, when the leaf
    // decides it: true with the entry found inside the leaf; false when a
    // descent must answer. HoldsValue, when given, is set to what
    // EntryHoldsValue says of the entry found, read from the leaf in hand.
    bool FindByScanConditionOnLeafOf(int32_t SessionID, bool First, const TVOZScanSearchCondition& Condition,
                                     int32_t CompareFieldCount, bool PartialCompare, const TVOZKeyPath& Near,
                                     TVOZKeyPath& Position, bool* HoldsValue = nullptr);
    // The first / last entry that satisfies Condition's operator on its
    // key, compared on CompareFieldCount columns; Code without a tree.
    bool FindByScanCondition(int32_t SessionID, const TVOZNativeError& Code, bool First,
                             const TVOZScanSearchCondition& Condition, int32_t CompareFieldCount,
                             bool PartialCompare, TVOZKeyPath& Position, TVOZFoundRecordID* Found = nullptr);
    // What the first try of a search's descent tells (DescendByCondition).
    enum class TVOZDescent : uint8_t { Found, NotFound, Undecided };
    // FindByCondition from the root with the key made, in one loop instead
    // of a call per level: at each node the first child the general search
    // would try, nodes taken through FNodeMemos without lending them.
    // Found: the entry the general search finds (it tries those children
    // first too). NotFound: no entry meets the condition (every node had
    // that one child to try). Undecided: a child other than the first may
    // hold the answer; the general search must run. Position is the path
    // found, anything else otherwise. Found, when given, gets the record id
    // of the entry found, read off the leaf in hand.
    TVOZDescent DescendByCondition(int32_t SessionID, bool First, const uint8_t* Key, TVOZSearchCondition Operator,
                                   TVOZKeyPath& Position, TVOZFoundRecordID* Found = nullptr);
    // Runs f on a view of the leaf PageNo: read without lending it when it
    // is the last search's leaf and Peek allows (f asks the cache nothing),
    // else through GetLeaf.
    template <class F>
    auto WithLeaf(int32_t SessionID, int32_t PageNo, bool Peek, F&& f);
    // The record id at the scan's current position: from the leaf's ids
    // read at once when Info reads them, else through GetRecordID.
    void GetScanRecordID(int32_t SessionID, bool GoForward, TVOZBTreeSearchInfo& Info, TVOZPageItemID& RecordID);
    // Step 4 of a fetch: the record at Position is read and the cache filled.
    void ReturnRecordAt(int32_t SessionID, const TVOZKeyPath& Position, TVOZNavigationInfo& NavigationInfo,
                        TVOZIndexPositionCache* IndexPositionCache, int32_t TableState);

    // The leaf the last insert went to. The next insert tries it first
    // (Try) when it is the tree's last leaf (keys coming in ascending
    // order), its first (descending order), or when the last two inserts
    // went to it (a run of keys, equal ones among them, inside the tree):
    // an entry that lies strictly between two entries of the leaf, or past
    // the last entry of the last leaf, or before the first of the first,
    // belongs there and goes in without the descent from the root. The note
    // holds while nothing else changed the tree through this index
    // (FChanges as noted) and the page cache would still lend that very
    // page (Recall: no roll-back, commit or other session's change has been
    // since); the page itself must still be a leaf, not the root, with
    // room. Debug builds check that a descent from the root ends on the
    // same leaf.
    struct TVOZInsertLeaf {
        TVOZRememberedPage Page;
        int32_t PageNo = -1;
        uint64_t Changes = 0;
        bool Try = false;
    };
    // Places the entry on the noted leaf; false when the note, the page or
    // the entry's place does not allow it (nothing is changed then).
    bool InsertAtNotedLeaf(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference);
    // Notes the leaf at the end of Path, the path of the insert just made;
    // WasNoted: the note before that insert held.
    void NoteInsertLeaf(int32_t SessionID, const TVOZKeyPath& Path, bool WasNoted);
    // The leaf a descent from the root finds for the entry.
    int32_t LeafOfDescent(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference);

    // The descent of an insert from the root to its leaf, which places the
    // entry there (splitting pages that overflow); KeyPath as for
    // InsertLeafEntry. Nodes it passes are lent through FNodeMemos, leaves
    // through FLeafMemos.
    void InsertByDescent(int32_t SessionID, const uint8_t* Key, const uint8_t* Reference, TVOZKeyPath& KeyPath);

    std::unique_ptr<TVOZRecordKeyRef> FKeyRef;
    std::unique_ptr<TVOZBTreePage> FPages;
    // Node pages the inserts' descents passed, and the root every other
    // operation starts from (WithRoot), by page number modulo their
    // count: a descent takes a node from its memo when the page cache
    // would lend that very page now (Recall: same number and session, no
    // roll-back, commit, eviction or change has been since) and reads it as
    // ever, so a memo spares the look-up and never a step of the descent.
    // Leaves are not remembered: inserts in the middle of the tree meet
    // many, and each one leaving the cache would make every memo void.
    static constexpr size_t NodeMemoCount = 64;
    std::array<TVOZRememberedPage, NodeMemoCount> FNodeMemos{};
    // Leaves the descents took that their session has changed already, in
    // a table of their own (made at the first such leaf) and taken back in
    // the same way. A changed page stays in the cache until its commit or
    // roll-back, which make every memo void anyway, so these never leave it
    // on their own and never void the nodes' memos; a leaf nobody changed
    // yet is not remembered.
    TVOZPageMemoTable FLeafMemos{1024};
    // Leaves the descents of searches reached, by page number modulo their
    // count (made at the first such leaf), taken back as nodes are from
    // FNodeMemos: a point look-up meets a leaf again while the cache keeps
    // it, and reads it without a look-up, nor a lend where its search asks
    // the cache nothing. A leaf that leaves the cache moves the forget
    // count of its number's slot there, which voids a memo of it wherever
    // the memo stands.
    TVOZPageMemoTable FSearchLeafMemos{512};
    // Moves at every change of the tree made through this index.
    uint64_t FChanges = 1;
    TVOZInsertLeaf FInsertLeaf;
    // The last leaf a search from the root reached (armed on the pages'
    // view by FindByScanCondition): the reads that follow on that leaf
    // take it through the note (GetLeaf).
    TVOZRememberedPage FSearchLeaf;
    // A search state given back, recycled, for the next CreateSearchInfo:
    // a record search makes one at every step.
    std::unique_ptr<TVOZIndexSearchInfo> FSpareSearchInfo;
    uint64_t FNotedLeafInserts = 0;
    // HasNoEqualKeys's last answer and the table stamp it holds for (-1:
    // none).
    bool FNoEqualKeys = false;
    int32_t FNoEqualKeysStamp = -1;
};

}  // namespace voz
