// One open table, shared by every cursor on it: the abstract table data
// that the disk, memory and temporary engines fill in, with the parts of
// its operations that all engines share.
//
// A table data object owns the table's field, index, constraint and record
// managers, which the engine's factory operations create (the engine makes
// the manager, then calls the common part here to fill it). The record
// search (GetRecordBuffer, Locate, FindKey, record numbers and counts, the
// scan choice and the scans, the cursors' record bitmaps) has its base
// bodies here and reaches the records only through the record manager and
// the indexes, never through a concrete engine or cursor; the bitmap
// numbering by record is the engine's.
//
// The table's lock is its database's lock (Lock / Unlock). The common
// parts that do not take it themselves (AddIndex, DeleteIndex,
// RenameField, RenameTable, DeleteTable) are called under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZKeySearchRoom.h"

namespace voz {

class TVOZBaseConstraintManager;
class TVOZBaseFieldManager;
class TVOZBaseIndexManager;
class TVOZBaseRecordManager;
class TVOZReadAhead;
class TVOZBaseSession;
class TVOZConstraintDefs;
class TVOZTableDefsSnapshot;
class TVOZCursor;
class TVOZDatabaseData;
class TVOZExpression;
class TVOZFieldDefs;
class TVOZIndex;
class TVOZIndexDef;
class TVOZIndexDefs;
class TVOZIndexPositionCache;
class TVOZIndexReadAhead;
class TVOZKeyPath;
class TVOZMetaObjectDefs;
class TVOZPageManager;
struct TVOZPreparedRangeConditions;
class TVOZScanSearchCondition;
class TVOZScanSearchConditionArray;
class TVOZStream;

// One run of a record scan (FindRecordByScan and its four scans): the
// conditions prepared and the scan chosen, where the cursor stands, and the
// bitmap to fill.
struct TVOZRecordScan {
    // A scan of the chosen conditions ScanNo and EndNo of Conditions on
    // index IndexID (-1: the table's own order), from record From.
    TVOZRecordScan(int32_t Session, TVOZScanSearchConditionArray& Conditions_, int32_t ScanNo, int32_t EndNo,
                   int32_t IndexID, const TVOZPageItemID& From, bool Restart_, bool GoForward_)
        : SessionID(Session), Conditions(&Conditions_), ScanConditionNo(ScanNo), ScanEndConditionNo(EndNo),
          CurrentIndexID(IndexID), CurrentRecordID(From), Restart(Restart_), GoForward(GoForward_) {}

    int32_t SessionID = 0;
    TVOZScanSearchConditionArray* Conditions = nullptr;
    int32_t ScanConditionNo = -1;
    int32_t ScanEndConditionNo = -1;
    int32_t CurrentIndexID = -1;
    // The cursor whose record filter callback (FilterRecord, called with
    // its Dataset) every acceptable record must also pass; nil, or a cursor
    // without a callback: none.
    TVOZCursor* FilterCursor = nullptr;
    TVOZPageItemID CurrentRecordID;
    bool Restart = false;
    bool GoForward = true;
    TVOZRecordBitmap* RecordBitmap = nullptr;
    bool ForceFillWholeBitmap = false;
    // The cursor's cache of its record's index path: used to go on from
    // the current record and set to the record found (a scan on the
    // cursor's own index); may be nil.
    TVOZIndexPositionCache* PositionCache = nullptr;
    // Where a step of a view of ranges alone keeps the entries that follow
    // the one found on its leaf (a scan on the cursor's own index with
    // nothing else to check), under the view's key; nil: nothing kept.
    TVOZIndexReadAhead* EntriesAhead = nullptr;
    const std::vector<uint8_t>* ViewKey = nullptr;
    // Set by a caller that found, without taking the chosen conditions out
    // of their expressions (OthersNeedCheck), that no other condition asks
    // anything of a record: a scan on its condition's index or in record
    // order then tests no record, and the conditions stay in their
    // expressions, which nothing evaluates during the scan.
    bool NothingElseChecked = false;
};

// What the choice of a scan learnt of the scan it chose, for the search
// that runs it: whether a record found must still be tested for what else
// the view asks (OthersNeedCheck of the chosen conditions), where an
// estimate asked it. Known is false where nothing asked.
struct TVOZScanChoiceNote {
    bool Known = false;
    bool OthersNeedCheck = false;
    // Whether the fixed rules chose, which ask no value.
    bool ByRules = false;
    // Given by the caller (kept as the choice is made): the kept conditions
    // chosen for, whose shape's answers an estimate may keep and take.
    TVOZPreparedRangeConditions* Kept = nullptr;
};

// The engine that keeps a table, as far as the cursor must tell them apart.
enum class TVOZTableEngine : uint8_t { Other, Disk, Temporary };

// A range scan's record buffer, kept by its table for the next scan: a
// record search makes a scan at every step. A scan takes it while it runs
// (one nested in it makes its own) and gives it back; Size is the record
// buffer size it was made for, and a scan of another size makes its own.
// Taken and given back only by record searches, which run under the table's
// lock (TVOZTableDataLock, the database's): the sessions of other threads
// never meet it half taken.
struct TVOZSpareScanBuffer {
    std::unique_ptr<uint8_t[]> Buffer;
    int32_t Size = 0;
};

class TVOZTableData : public TVOZRecordBitmapTable {
public:
    // No manager yet; the engine's constructor sets the page manager.
    explicit TVOZTableData(TVOZDatabaseData* DatabaseData);
    TVOZTableData(const TVOZTableData&) = delete;
    TVOZTableData& operator=(const TVOZTableData&) = delete;
    // Frees the field, index, constraint and record managers, in that order.
    virtual ~TVOZTableData();

    // What a cursor asks at every post to take the steps only a disk or a
    // temporary table takes, without a type test each time; the engines
    // answer for themselves and their descendants.
    virtual TVOZTableEngine Engine() const { return TVOZTableEngine::Other; }

    // ---- virtual operations, in slot order ----
    virtual void CreateRecordManager() = 0;
    // Common parts: the engine first makes the manager, then calls these.
    // Each gives the caller's definitions new object ids first.
    virtual void CreateFieldManager(TVOZFieldDefs& FieldDefs);
    virtual void CreateIndexManager(TVOZIndexDefs& IndexDefs);
    // 30058 for a foreign key or a constraint of no known type (after the
    // ids were drawn); every definition is tied to this table's name.
    virtual void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs);
    // The cursor's record layout: the offset of the first field value and
    // the record size.
    virtual void InitCursor(TVOZCursor* Cursor);
    // Outside a transaction, the page manager applies / cancels the
    // session's changes; inside one the database's Commit / Rollback do.
    virtual void ApplyChanges(int32_t SessionID, bool InTransaction);
    virtual void CancelChanges(int32_t SessionID, bool InTransaction);
    virtual void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                             TVOZConstraintDefs& ConstraintDefs) = 0;
    // Common part: unless DesignMode, 20017 while any cursor has the table
    // open.
    virtual void DeleteTable(TVOZCursor* Cursor, bool DesignMode);
    // Common part: the autoincrement values restart, every index is
    // emptied (as the cursor's session, else the system session).
    virtual void EmptyTable(TVOZCursor* Cursor);
    // 10150 while any cursor has the table open.
    virtual void RenameTable(const std::string& NewTableName, TVOZCursor* Cursor);
    virtual void OpenTable(TVOZCursor* Cursor);
    virtual void CloseTable(TVOZCursor* Cursor);
    // 30343 for a field not there, 30344 for a new name already there; the
    // index columns follow.
    virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
    // Common part: the index is built with the cursor's position kept; a
    // permanent index of a permanent cursor brings its constraint.
    virtual void AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor);
    // Common part: a permanent index of a permanent cursor takes its
    // constraint with it; then the index is dropped.
    virtual void DeleteIndex(int32_t IndexID, TVOZCursor* Cursor);
    virtual int64_t GetBitmapRecordCount(int32_t SessionID) = 0;
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) override = 0;
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) override = 0;
    // Record search and BLOB caches of record buffers. Tables that keep no
    // BLOB data in record buffers have nothing to clear.
    virtual void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer);
    // The cursor's current, next or prior record of its view into its
    // current record buffer; the cursor's position moves with a record
    // found. Not found is an answer (grrBOF / grrEOF), never an error; a
    // reread current record that left the view answers grrError.
    virtual TVOZGetRecordResult GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode);
    // How many leading bytes of the cursor's record buffer a read of the
    // record it has just inserted gives back exactly as they were posted,
    // for as long as the record manager's change stamp stays where it was
    // after the insert: an engine that stores the record's memory form as
    // it is answers the memory record's size, so that the read after a post
    // can copy them instead. 0 (the base): the read must be made.
    virtual int32_t RecordReadBackSize(TVOZCursor* Cursor);
    // How many leading bytes of the cursor's record buffer a read fills
    // with the record as the record manager keeps it, with nothing else to
    // it (no BLOB cache to clear, no other process to ask): what a
    // read-ahead keeps per record. 0: records are not read ahead. The base
    // answers RecordReadBackSize.
    virtual int32_t ReadAheadRecordSize(TVOZCursor* Cursor);
    // Under the lock, just after a grmNext read from a record (not from
    // an end) gave the cursor its record: the records after it (on its
    // page, for a disk table) into ReadAhead, where the cursor's view is
    // the whole table in physical order and ReadAheadRecordSize is the
    // record manager's record size. Nothing kept otherwise.
    void FillReadAhead(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead);
    // Under the lock: the cursor's grmNext read served from ReadAhead (its
    // next record copied into the cursor's buffer, the cursor moved onto
    // it), when the cursor stands where the kept records follow, its view
    // is still as at the fill and the record manager says reads would give
    // what is kept. Otherwise false, and ReadAhead is let go.
    bool TakeReadAhead(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead);
    // Under the lock: up to Count grmNext reads served from ReadAhead as
    // TakeReadAhead serves one, the i-th into Buffers[i] (the cursor's
    // buffer while it is read; the last one stays) with its record's ID in
    // IDs[i]. The reads served: 0 where TakeReadAhead would refuse the
    // first.
    int32_t TakeReadAheadRun(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead, uint8_t* const* Buffers,
                             TVOZPageItemID* IDs, int32_t Count);
    // Under the lock, where ReadAhead holds records the record manager
    // lent that a take would serve (just filled or taken from): the ones
    // still to serve copied out (see TVOZReadAhead::CopyLent), so that
    // TakeCopiedReadAhead serves the steps after it without the lock.
    // Copies the manager made for the read-ahead are served so too where
    // they stay true exactly as long as its change stamp stands (records
    // made when read, VOZComputedRecords.h). Nothing done for other
    // records, or for a table with BLOB fields, whose steps clear the
    // record's BLOB cache under the lock.
    void CopyLentReadAhead(TVOZReadAhead& ReadAhead);
    // Without the lock: the cursor's grmNext read served from copies of
    // lent records, as TakeReadAhead serves one, when the cursor stands
    // where they follow, its view is still as at the fill and the record
    // manager's change stamp, as mirrored, is the one of the fill (debug
    // builds ask TakeReadAhead's question again under the lock).
    // Otherwise false, and ReadAhead is let go.
    bool TakeCopiedReadAhead(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead);
    // Under the lock: as TakeReadAheadRun, but of records ReadAhead holds
    // as copies of its own (not lent by their owner), which stay where they
    // are: Records[i] points at the i-th, valid until the cursor's next
    // read. The cursor's buffer takes the last one, as after its step.
    int32_t LendReadAheadRun(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead, const uint8_t** Records,
                             TVOZPageItemID* IDs, int32_t Count);
    // Where a cursor stands once its current record is deleted: the next
    // record of its view, else the prior one (false: none). Read through a
    // scratch buffer, so the cursor's own record and position stay.
    bool FindNeighbourOfCurrent(TVOZCursor* Cursor, TVOZPageItemID& Neighbour);
    // Under the lock: the first record of the cursor's view that the
    // expression accepts becomes current and is read; false leaves the
    // cursor where it was. 10272 for a nil expression.
    virtual bool Locate(TVOZCursor* Cursor, TVOZExpression* SearchExpression);
    // Under the lock: the first record whose key compares with the cursor's
    // key buffer as SearchCondition asks becomes current (not read); false
    // leaves the cursor where it was. 20258 without a current index.
    virtual bool FindKey(TVOZCursor* Cursor, TVOZSearchCondition SearchCondition);
    virtual void WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) = 0;
    virtual void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo);
    // ClearBLOBFieldInRecordBuffer of every BLOB field, in field order.
    virtual void ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
    virtual TVOZStream* InternalCreateBlobStream(TVOZCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                                 TVOZBLOBOpenMode OpenMode) = 0;
    virtual void GetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                   TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
    virtual void SetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                   TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
    virtual void FreeDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                                    TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) = 0;
    virtual bool InsertRecord(TVOZCursor*& Cursor) = 0;
    virtual bool DeleteRecord(TVOZCursor* Cursor) = 0;
    virtual bool UpdateRecord(TVOZCursor* Cursor) = 0;
    // Under the lock: the RecNo-th record of the view (1-based; past the
    // last goes to the last) becomes current, not read; nothing in an empty
    // view.
    virtual void SetRecNo(TVOZCursor* Cursor, int64_t RecNo);
    // Under the lock: the 1-based number of the current record in the
    // view; -1 at an end, in an empty view, or when the record is gone.
    virtual int64_t GetRecNo(TVOZCursor* Cursor);
    virtual void InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) = 0;
    virtual int64_t InternalGetRecNo(TVOZCursor* Cursor) = 0;
    virtual int64_t InternalGetRecordCount(TVOZCursor* Cursor) = 0;
    // The base knows no autoincrement values: 0.
    virtual int64_t LastAutoincValue(int32_t FieldNo, TVOZBaseSession* Session);
    // RebuildTemporaryIndexes(SessionID).
    virtual void Rollback(int32_t SessionID);

    // An engine whose bitmap bit numbers are the slots of its live records
    // sets exactly those bits (growing the bitmap as needed) and answers
    // true; the base cannot tell live slots from free ones and answers
    // false, so the records are read and shown one by one.
    virtual bool ShowAllRecordsInBitmap(int32_t SessionID, TVOZRecordBitmap& RecordBitmap);

    // ---- record search (VOZTableDataReads.cpp, VOZTableDataSearch.cpp,
    // VOZTableDataScans.cpp) ----

    // Under the lock: the number of records in the cursor's view. Virtual:
    // an engine whose table other processes change refreshes what it knows
    // of the table first.
    virtual int64_t GetRecordCount(TVOZCursor* Cursor);
    // Under the lock: the next (GoForward) or prior acceptable record of
    // the cursor's view after its current one, or the first / last with
    // Restart. SearchExpression (a locate) and KeyCondition (a key search)
    // restrict the view further. With a bitmap given, a complete active
    // one answers at once; otherwise acceptable records are shown in it,
    // and with ForceFillWholeBitmap every one is and the answer is false.
    bool FindRecord(TVOZCursor* Cursor, TVOZExpression* SearchExpression, const TVOZScanSearchCondition* KeyCondition,
                    bool Restart, bool GoForward, TVOZPageItemID& ResultRecordID, TVOZRecordBitmap* RecordBitmap,
                    bool ForceFillWholeBitmap);
    bool FindRecordByScan(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID);
    bool FindRecordByScanWithoutCondition(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID);
    bool FindRecordByScanWithConditionAndConditionIndex(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID);
    bool FindRecordByScanWithConditionAndWihtoutCurrentIndex(const TVOZRecordScan& Scan,
                                                             TVOZPageItemID& ResultRecordID);
    bool FindRecordByScanWithConditionAndNonConditionIndex(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID);
    // The first step of a scan that takes the first entry of an equality
    // alone, with nothing else to check of a record: in the table's own
    // order on the one column of a unique index (MatchesOneRecordAtMost),
    // or a key search on the cursor's index with no bitmap to fill. That
    // entry is found by one search (TVOZBTreeRecordIndex::FindEqualEntry);
    // the bitmap is left as the scan leaves it, and the position cache
    // holds the entry found, or tells of no record after a miss.
    bool FindRecordByEqualEntry(const TVOZRecordScan& Scan, TVOZPageItemID& ResultRecordID);
    // The next step of a view of ranges alone (its conditions' key
    // ViewKey) served from the entries its last step kept, when they still
    // stand: the position cache and the bitmap are set as the scan sets
    // them. False, with nothing kept any more, otherwise.
    bool TakeEntryAhead(TVOZCursor* Cursor, bool GoForward, const std::vector<uint8_t>& ViewKey,
                        TVOZRecordBitmap* RecordBitmap, TVOZPageItemID& ResultRecordID);
    // The step of a view found afresh, without anything the cursor keeps:
    // what a kept step must agree with (debug builds).
    bool FindRecordAfresh(TVOZCursor* Cursor, bool GoForward, const TVOZPageItemID& From,
                          TVOZPageItemID& ResultRecordID);
    // Whether no two records of a disk table can meet Condition: an
    // equality on every column of a unique or primary index, by a key that
    // holds no NULL (a unique index may hold several NULLs). Read from the
    // definitions as they are now.
    bool MatchesOneRecordAtMost(const TVOZScanSearchCondition& Condition);
    // The part of that answer the condition's shape and the definitions
    // give: all of it but whether the key holds NULL.
    bool IsUniqueEquality(const TVOZScanSearchCondition& Condition);
    // Whether the condition's key holds NULL in one of its columns.
    bool ConditionKeyHoldsNull(const TVOZScanSearchCondition& Condition);
    bool FindRecordByBitmapScan(int32_t SessionID, bool Restart, bool GoForward, const TVOZPageItemID& CurrentRecordID,
                                TVOZPageItemID& ResultRecordID, TVOZRecordBitmap& RecordBitmap, int32_t IndexID);
    // (VOZTableDataUnion.cpp) When an expression of Conditions offers a
    // union of index ranges (CreateIndexScanUnion) that costs less than a
    // walk of the table: the bitmap made anew for the cursor's order
    // (CurrentIndexID), every record of the ranges that passes all of
    // Conditions and FilterCursor's callback shown once, and active. False,
    // the bitmap untouched, otherwise.
    bool FillRecordBitmapByRangeUnion(int32_t SessionID, const TVOZScanSearchConditionArray& Conditions,
                                      TVOZCursor* FilterCursor, int32_t CurrentIndexID,
                                      TVOZRecordBitmap& RecordBitmap);
    // The record's key against the condition's, by the condition's index
    // over its key field count; scNone never matches, nor does a NULL in a
    // compared column under three-valued logic.
    bool IsRecordMatchCondition(const TVOZScanSearchCondition& Condition, const uint8_t* RecordBuffer);
    // Every item but the two excluded numbers (index conditions and
    // non-empty expressions, the expressions bound to RecordBuffer), then
    // the record filter callback of FilterCursor.
    bool IsRecordMatchConditions(const TVOZScanSearchConditionArray& Conditions, int32_t ExcludedConditionNo,
                                 int32_t ExcludedConditionNo2, TVOZCursor* FilterCursor, const uint8_t* RecordBuffer,
                                 const TVOZPageItemID& RecordID);
    TVOZGetRecordResult InternalFindOrGetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode,
                                                      bool ForceFillWholeBitmap);
    // A plain read: in index order (IndexID not -1, a step) through the
    // index manager, else by id or in physical order through the record
    // manager. 10015 / 10380 without record / index manager, 10016 without
    // a record buffer.
    void InternalGetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo, int32_t TableState,
                                 TVOZIndexPositionCache* IndexPositionCache);

    // ---- search conditions and scan choice (VOZTableDataConditions.cpp,
    // VOZTableDataScanChoice.cpp) ----

    // Everything that restricts the cursor's view, in order: the key
    // condition (20258 on a cursor without an index), the search
    // expression, the filter and SQL filter expressions, the key range, the
    // distinct step; then the conditions drawn from the expressions.
    void PrepareConditions(TVOZCursor* Cursor, TVOZScanSearchConditionArray& Conditions,
                           const TVOZScanSearchCondition* KeyCondition, TVOZExpression* SearchExpression,
                           bool GoForward);
    // Merges the conditions of each index and drops duplicates; the index
    // conditions come first, index by index, then the expression items.
    // Conditions that cannot all hold leave the array as it was and set
    // NonCompatibleConditions: no record matches.
    void OptimizeSearchConditions(TVOZScanSearchConditionArray& Conditions, bool& NonCompatibleConditions);
    // Condition1 becomes what both conditions (on one index) ask together,
    // when one condition can say it (HaveBeenMerged), or Incompatible.
    void MergeAndCheckSearchConditionsCompatibility(TVOZScanSearchCondition& Condition1,
                                                    const TVOZScanSearchCondition& Condition2, bool& Incompatible,
                                                    bool& HaveBeenMerged);
    // Whether conditions just merged (from PreparedIndexConditions index
    // conditions, all drawn from Filter) would merge alike for any values:
    // none was merged or dropped, each is one conjunct's on one column, and
    // two on one index are opposite bounds, one of them strict, which no
    // values merge into one (they may only contradict).
    static bool MergeHoldsForAnyValues(const TVOZScanSearchConditionArray& Conditions,
                                       size_t PreparedIndexConditions, const TVOZExpression* Filter);
    // Kept conditions refilled from the cursor's SQL filter for the values
    // it holds now, and whether they contradict each other; false (the
    // kept conditions cleared) when they must be made afresh.
    bool RefillKeptConditions(TVOZCursor* Cursor, int32_t SessionID, TVOZPreparedRangeConditions& Kept);
    bool IsEqualConditions(const TVOZScanSearchCondition& Condition1, const TVOZScanSearchCondition& Condition2);
    void RemoveDuplicateConditions(TVOZScanSearchConditionArray& Conditions);
    // The one or two conditions to scan by (-1 for none): two fixed rules,
    // else the cheapest estimate; a start and an end are put in the
    // direction of reading. KeepEndsIn (nil: none): the position cache of
    // the cursor that scans next, handed the ends a range estimate found.
    // Note (nil: none) is told what the choice learnt of the chosen scan.
    void ChooseScanConditions(int32_t SessionID, TVOZScanSearchConditionArray& Conditions, int32_t CurrentIndexID,
                              const TVOZPageItemID& CurrentRecordID, bool GoForward, bool HasFilterRecord,
                              int32_t& ScanConditionNo, int32_t& ScanEndConditionNo,
                              TVOZIndexPositionCache* KeepEndsIn = nullptr, TVOZScanChoiceNote* Note = nullptr);
    bool ChooseScanConditionsByHeuristsics(const TVOZScanSearchConditionArray& Conditions, int32_t CurrentIndexID,
                                           int32_t& ScanConditionNo, int32_t& ScanEndConditionNo);
    // Unique or primary, or its first column an autoincrement field.
    bool IsIndexUnique(int32_t IndexID);
    bool IsIndexDefUnique(const TVOZIndexDef* Def);
    void ChooseScanConditionsWithMinScanCost(int32_t SessionID, TVOZScanSearchConditionArray& Conditions,
                                             int32_t CurrentIndexID, const TVOZPageItemID& CurrentRecordID,
                                             bool HasFilterRecord, int32_t& ScanConditionNo,
                                             int32_t& ScanEndConditionNo, TVOZIndexPositionCache* KeepEndsIn = nullptr,
                                             TVOZScanChoiceNote* Note = nullptr);
    // Estimated pages read by a scan of the range; 20058 when the start
    // condition's index cannot be opened. ReadsRecords (nil: not asked):
    // whether the scan must read its records to test what else is asked;
    // Kept (nil: none), the kept conditions weighed, keeps that answer.
    double GetIndexScanCost(int32_t SessionID, TVOZScanSearchConditionArray& Conditions, int32_t StartNo,
                            int32_t EndNo, int32_t CurrentIndexID, bool HasFilterRecord,
                            TVOZIndexPositionCache* KeepEndsIn = nullptr, bool* ReadsRecords = nullptr,
                            TVOZPreparedRangeConditions* Kept = nullptr);
    double GetUnconditionalScanCost(int32_t SessionID, int32_t CurrentIndexID, const TVOZPageItemID& CurrentRecordID);
    // When the only candidate is a range of two conditions on the cursor's
    // index and even a range over every record would be chosen, chooses
    // that range without estimating its size (two descents for every record
    // a view reads): the estimate could not change the choice.
    bool ChooseSoleRangeOnCurrentIndex(int32_t SessionID, const TVOZScanSearchConditionArray& Conditions,
                                       int32_t CurrentIndexID, const TVOZPageItemID& CurrentRecordID,
                                       int32_t& ScanConditionNo, int32_t& ScanEndConditionNo);
    // Whether a record found in the scanned range must still be read and
    // tested: a record filter callback, or an item other than the two that
    // is neither drawn from an expression nor an emptied expression.
    bool NeedToCheckOtherConditions(const TVOZScanSearchConditionArray& Conditions, int32_t ExcludedConditionNo,
                                    int32_t ExcludedConditionNo2, bool HasFilterRecord);

    // ---- record bitmaps (VOZTableDataBitmap.cpp) ----

    // Cleared, stamped with the table state, index-based with an index.
    void InitRecordBitmap(TVOZRecordBitmap& RecordBitmap, int32_t IndexID);
    // An active bitmap that is outdated, or an inactive one of a restricted
    // view, is rebuilt.
    void RefreshCursorRecordBitmap(TVOZCursor* Cursor);
    // Under the lock: every visible record of the cursor's view shown in
    // its bitmap, which becomes active; the cursor's position and current
    // record buffer are kept.
    void BuildCursorRecordBitmap(TVOZCursor* Cursor);
    // The record read by id and looked up in the index; false when the
    // read fails or the index has no entry for it.
    bool GetIndexPositionByRecordID(int32_t SessionID, int32_t IndexID, const TVOZPageItemID& RecordID,
                                    TVOZKeyPath& IndexPos);
    void GetRecordIDByIndexPosition(int32_t SessionID, int32_t IndexID, const TVOZKeyPath& IndexPos,
                                    TVOZPageItemID& RecordID);
    int32_t GetRecordManagerTableState() override;
    int64_t GetBitmapRecNoByIndexPosition(int32_t IndexID, const TVOZKeyPath& IndexPos) override;
    void GetIndexPositionByBitmapRecNo(int32_t IndexID, TVOZKeyPath& IndexPos, int64_t RecordNo) override;

    // ---- the definitions stamp ----
    // A number that changes whenever the table's field, index or
    // constraint definitions change (a temporary index made or dropped
    // too). Drawn from one sequence for the process, so no two table data
    // objects, nor two states of one, ever bear the same number: whatever
    // is kept open across uses of the table (a table component the SQL
    // engine keeps between statements) notes it and compares it at every
    // take.
    uint64_t DefinitionsStamp() const { return FDefinitionsStamp; }
    // The one place the stamp moves: the field, index and constraint
    // managers call it at every change of their definitions.
    void DefinitionsChanged();
    // Whether the table has a BLOB field: asked at every record written
    // and every step read, and found again only once the definitions'
    // stamp has moved or the field manager is another (debug builds check
    // the answer kept at every take).
    bool HasBlobFields() {
        const TVOZBaseFieldManager* fields = FFieldManager.get();
        if (FBlobFieldsStamp != FDefinitionsStamp || LBlobFieldsOf != fields || !fields) return FindBlobFields();
#ifndef NDEBUG
        DebugCheckBlobFields();
#endif
        return FHasBlobFields;
    }
    // The table's definitions as they stand, shared: made once per stamp
    // (and per set of managers) and handed to every taker, who keeps it
    // only as long as the stamp it carries is the table's. Only while the
    // managers are there (the table open).
    std::shared_ptr<const TVOZTableDefsSnapshot> Definitions();
    // The managers now hold copies of Lists's lists exactly (just loaded
    // from definitions parsed once and kept): Definitions shares Lists's
    // lists instead of copying the managers' again, for as long as the
    // stamp and the managers stay the ones of now.
    void DefinitionsLoadedAs(std::shared_ptr<const TVOZTableDefsSnapshot> Lists);

    // ---- plain operations ----
    // Inline: every step of a cursor takes the lock and lets it go.
    void Lock() { FDatabaseData->Lock(); }
    void Unlock() { FDatabaseData->Unlock(); }
    // Every definition of Defs, in order, takes a new object id.
    void FillDefsByObjectId(TVOZMetaObjectDefs& Defs);
    // The memory record size of the table's fields; 10131 for a table
    // without fields unless the engine runs in a form designer.
    int32_t GetRecordBufferSize();
    // Under the lock: the index manager's EmptyIndex.
    void EmptyIndex(int32_t IndexID, int32_t SessionID);
    // DeleteIndex of the first index until none is left.
    void DeleteAllIndexes(TVOZCursor* Cursor);
    void EmptyAllIndexes(int32_t SessionID);
    // The name of an index over the columns, a new temporary one when none
    // fits (IsCreated). Outside a transaction the changes are applied, or
    // cancelled on failure; 10324 when the index found has no definition.
    std::string FindOrCreateIndex(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AscDescList,
                                  const std::vector<std::string>& CaseSensitivityList, bool& IsCreated);
    // Under the lock: whether an index fits the columns for the cursor's
    // session.
    bool IndexExists(TVOZCursor* Cursor, const std::vector<std::string>& FieldNamesList,
                     const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList);
    // The cursor's current record against its key range, by its index.
    bool IsRecordInRange(TVOZCursor* Cursor);
    // Range, filter expression, SQL filter and the component's record
    // filter, in that order, on the cursor's current record buffer.
    bool IsRecordVisible(TVOZCursor* Cursor);
    // A record just changed shows in (or leaves) the cursor's active bitmap
    // as the view's conditions say.
    void ShowOrHideInBitmap(TVOZCursor* Cursor);
    // The index manager brings the temporary indexes of every cursor of the
    // session up to date.
    void RebuildTemporaryIndexes(int32_t SessionID);
    // Whether the record would duplicate a key of index IndexID: never in
    // an empty table; otherwise the index's CanInsertRecord (ToInsert) or
    // CanUpdateRecord answer, negated.
    bool IsUniqueConstraintFailed(int32_t SessionID, int32_t IndexID, const uint8_t* NewRecordBuffer,
                                  const uint8_t* OldRecordBuffer, bool ToInsert,
                                  const TVOZPageItemID& CurrentRecordID);
    // After an insert that stored RecordBuffer: the greatest keys the
    // uniqueness test keeps (see TVOZGreatestKey) take the record's key.
    // CountBefore and StampBefore: the record manager's record count and
    // change stamp before the insert changed them.
    void KeepGreatestKeys(int32_t SessionID, const uint8_t* RecordBuffer, int64_t CountBefore, int32_t StampBefore);

    // ---- fields ----
    bool IsRepairing() const { return FIsRepairing; }
    void SetIsRepairing(bool v) { FIsRepairing = v; }
    TVOZPageManager* PageManager() const { return FPageManager; }
    void SetPageManager(TVOZPageManager* v) { FPageManager = v; }
    TVOZDatabaseData* DatabaseData() const { return FDatabaseData; }
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& v) { FTableName = v; }
    const TVOZCompression& BLOBCompression() const { return FBLOBCompression; }
    void SetBLOBCompression(const TVOZCompression& v) { FBLOBCompression = v; }
    bool Active() const { return FActive; }
    void SetActive(bool v) { FActive = v; }
    TVOZBaseFieldManager* FieldManager() const { return FFieldManager.get(); }
    TVOZBaseConstraintManager* ConstraintManager() const { return FConstraintManager.get(); }
    TVOZBaseIndexManager* IndexManager() const { return FIndexManager.get(); }
    TVOZBaseRecordManager* RecordManager() const { return FRecordManager.get(); }
    int32_t CursorCount() const { return static_cast<int32_t>(FCursorList.size()); }
    TVOZCursor* Cursor(int32_t Index) const { return FCursorList.at(static_cast<size_t>(Index)); }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    void SetDisableTempFiles(bool v) { FDisableTempFiles = v; }

protected:
    // Creating a table as the memory and temporary engines do it, after the
    // engine refused an empty field list with its own code: the table takes
    // the cursor's name; the field, index, constraint and record managers
    // are made in that order (the record manager needs the record size, the
    // constraints resolve names against fields and indexes); the cursor
    // takes the layout; every index is built; outside a transaction the
    // session's changes are applied.
    void CreateTableByDefinitions(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                  TVOZConstraintDefs& ConstraintDefs);
    // The session id under which a cursor works: its session's, or the
    // system session's without a cursor or session.
    static int32_t SessionIDOf(const TVOZCursor* Cursor);
    // GetRecNo counted in the index's own direction.
    int64_t GetRecNoInIndexOrder(TVOZCursor* Cursor);

    // Never entered: the table's lock is its database's.
    std::mutex FCSect;
    // Where a search by a key alone builds its condition (under the lock).
    TVOZKeySearchRoom FKeySearchRoom;
    bool FIsRepairing = false;
    // Where the table's index pages (for the disk engine all its pages)
    // live; not owned here.
    TVOZPageManager* FPageManager = nullptr;
    TVOZDatabaseData* FDatabaseData;
    std::string FTableName;
    TVOZCompression FBLOBCompression;
    bool FActive = false;
    std::unique_ptr<TVOZBaseFieldManager> FFieldManager;
    std::unique_ptr<TVOZBaseConstraintManager> FConstraintManager;
    std::unique_ptr<TVOZBaseIndexManager> FIndexManager;
    // The change stamp of the record manager that copies of its lent
    // records were taken from, as it mirrors it (-1 once it is gone);
    // declared before the manager, which writes it as it goes.
    std::atomic<int32_t> FRecordsStamp{-1};
    std::unique_ptr<TVOZBaseRecordManager> FRecordManager;
    std::vector<TVOZCursor*> FCursorList;
    bool FDisableTempFiles = false;
    TVOZSpareScanBuffer FSpareScanBuffer;

private:
    // Whether ReadAhead serves the cursor's next grmNext read (see
    // TakeReadAhead).
    bool ReadAheadHolds(TVOZCursor* Cursor, const TVOZReadAhead& ReadAhead);

    // The greatest key of a unique index whose columns are all whole
    // numbers (32- and 64-bit integers, dates, times: keys kept whole and
    // compared as plain numbers), known while the one session of a
    // single-user database has made every change of the table's records
    // since it last saw that key, each an insert that went through
    // KeepGreatestKeys: a key past it is in no record, and its insert needs
    // no search of the index for a duplicate. An ascending key (a counter,
    // a date) is inserted so a row at a time.
    struct TVOZGreatestKey {
        struct TPart {
            int32_t FieldNo;
            int32_t Offset;
            bool Wide;  // 64 bits
            bool Descending;
        };
        int32_t IndexID = -1;
        // Empty: the index has a column of another kind.
        std::vector<TPart> Parts;
        std::vector<int64_t> Greatest;
        // The change stamp and session the key holds for; -1: not known.
        int32_t Stamp = -1;
        int32_t SessionID = -1;
    };
    // The entry of the index, made on first use.
    TVOZGreatestKey* GreatestKeyOf(int32_t IndexID);
    // The key's parts from the index's definition and the table's fields;
    // none for an index that is not unique, is not defined or has a column
    // of another kind.
    void FindGreatestKeyParts(TVOZGreatestKey& Key);
    // Whether only this session can change the table's records.
    bool SessionOwnsRecords(int32_t SessionID) const;
    std::vector<TVOZGreatestKey> FGreatestKeys;
    uint64_t FDefinitionsStamp;
    // HasBlobFields's answer found and kept; the kept answer checked
    // against the fields.
    bool FindBlobFields();
    void DebugCheckBlobFields() const;
    // HasBlobFields's answer, for the definitions of that stamp and that
    // field manager (none: not found yet).
    uint64_t FBlobFieldsStamp = 0;
    const TVOZBaseFieldManager* LBlobFieldsOf = nullptr;
    bool FHasBlobFields = true;
    // Definitions's last answer, and the managers it was made from.
    std::shared_ptr<const TVOZTableDefsSnapshot> FDefinitions;
    const void* LDefinitionsOf[3] = {nullptr, nullptr, nullptr};
    // DefinitionsLoadedAs's lists, the stamp and the managers they stand for.
    std::shared_ptr<const TVOZTableDefsSnapshot> FLoadedDefinitions;
    uint64_t FLoadedDefinitionsStamp = 0;
    const void* LLoadedDefinitionsOf[3] = {nullptr, nullptr, nullptr};
};

// Holds a table's lock (its database's) for one scope.
class TVOZTableDataLock {
public:
    explicit TVOZTableDataLock(TVOZTableData& TableData) : FTableData(TableData) { FTableData.Lock(); }
    ~TVOZTableDataLock() { FTableData.Unlock(); }
    TVOZTableDataLock(const TVOZTableDataLock&) = delete;
    TVOZTableDataLock& operator=(const TVOZTableDataLock&) = delete;

private:
    TVOZTableData& FTableData;
};

}  // namespace voz
