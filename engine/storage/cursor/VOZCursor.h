// One open table seen by one data-set component: the abstract engine
// cursor, the whole surface through which the components (and through
// them the SQL engine) read and change a table.
//
// The base class holds the cursor's settings, the table's definitions it
// reads (the table's shared snapshot, never a copy of its own, but for a
// projection's visible fields), its view (index, key range, filters, projection) and its
// position, and does the work that needs no table: field access through
// record buffers, key and position buffers, the projection of visible
// fields, key ranges and the SQL filter. Everything that touches table
// data, locks or files is the concrete cursor's.
//
// Record buffer of a table with n fields, as InternalInitFieldDefs lays it
// out (the key buffer has the same head):
//
//   0                     null flags, ceil(n / 8) bytes, field i in bit
//                         i mod 8 of byte i div 8, set = NULL
//   FFieldValuesOffset    the fields in table order, each at its memory
//                         offset with its memory size (0 without fields)
//   FBookmarkOffset       TVOZPageItemID of the record (6 bytes: page Int32,
//                         item Word), then the bookmark flag byte (3 after
//                         the cursor inserted the record)
//   FRecordSize = FRecordBufferSize = FCalculatedFieldsOffset
//                       = FBookmarkOffset + 7; the component's calculated
//                         fields follow in its own buffers.
//
//   key buffer:  FKeyOffset = FBookmarkOffset; FKeyBufferSize = FKeyOffset
//                + 6, those 6 bytes being the component's key state.
//
// Field numbers: the components address visible fields (FVisibleFieldDefs
// order, mapped through FFieldNoReference); DirectAccess addresses the
// table's fields (FFieldDefs order).
//
// Record, key and range buffers belong to the component; the cursor only
// borrows them for one call. The base class takes no lock: callers
// serialise table work through LockTableData / UnlockTableData.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/storage/defs/VOZTableDefsSnapshot.h"
#include "platform/rtl/Variants.h"

namespace voz {

class TVOZBaseSession;
class TVOZRecordBitmap;
class TVOZVariant;

// Where a cursor stands: what SavePosition keeps and RestorePosition puts
// back.
struct TVOZCursorPosition {
    bool FirstPosition = false;
    bool LastPosition = false;
    TVOZPageItemID CurrentRecordID;
};

// The component's record filter: called with a record buffer and the
// owning data set; true lets the record through.
using TVOZFilterRecordEvent = std::function<bool(uint8_t* RecordBuffer, void* Dataset)>;

// What a reader may set on an open cursor, beyond its position: its view
// (index and direction, key range, filters, DISTINCT, projection), its
// rules (read-only, batch update) and the buffers' shape. Equal settings
// read the same records the same way.
struct TVOZCursorSettings {
    std::string IndexName;
    int32_t IndexID = -1;
    bool IndexReversed = false;
    bool ReadOnly = false;
    bool Exclusive = false;
    bool PhysicalOrder = false;
    bool DisableTempFiles = false;
    bool InBatchUpdate = false;
    bool HasFilterExpression = false;
    bool HasFilterRecord = false;
    TVOZExpression* SQLFilterExpression = nullptr;
    const uint8_t* RangeStartBuffer = nullptr;
    const uint8_t* RangeEndBuffer = nullptr;
    int32_t RangeStartKeyFieldCount = 0;
    int32_t RangeEndKeyFieldCount = 0;
    bool RangeStartExclusive = false;
    bool RangeEndExclusive = false;
    int32_t DistinctFieldCount = 0;
    int32_t KeyFieldCount = 0;
    bool SettingProjection = false;
    // The visible fields: each one's name and table field number.
    std::vector<std::pair<std::string, int32_t>> VisibleFields;
    int32_t RecordBufferSize = 0;
    size_t BLOBStreamCount = 0;
    void* Dataset = nullptr;

    bool operator==(const TVOZCursorSettings&) const = default;
};

class TVOZCursor {
public:
    // Empty definitions and an empty index position cache; no index (-1).
    TVOZCursor();
    TVOZCursor(const TVOZCursor&) = delete;
    TVOZCursor& operator=(const TVOZCursor&) = delete;
    virtual ~TVOZCursor();

    // Bytes after the bookmark's record id: the flag byte.
    static constexpr int32_t BookmarkSize = TVOZPageItemID::StoredSize + 1;
    // The component's key state after FKeyOffset.
    static constexpr int32_t KeyStateSize = 6;
    // The flag the cursor writes into a buffer after inserting its record.
    static constexpr uint8_t BookmarkFlagInserted = 3;

    // ---- virtual operations, in slot order ----
    // An existing table of the name is replaced only when the caller asks
    // for it (ReplaceExisting): the callers that replace by design say so.
    virtual void CreateTable(TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                             TVOZConstraintDefs& ConstraintDefs, bool ReplaceExisting) = 0;
    virtual void DeleteTable() = 0;
    virtual void EmptyTable() = 0;
    virtual void RenameTable(const std::string& NewTableName) = 0;
    // Builds the field definitions and the record buffer layout.
    virtual void InternalInitFieldDefs() = 0;
    // Opens FTableName; the definitions serve only to create a missing
    // memory or temporary table at design time (nil otherwise).
    virtual void OpenTableByFieldDefs(TVOZFieldDefs* FieldDefs, TVOZIndexDefs* IndexDefs,
                                      TVOZConstraintDefs* ConstraintDefs) = 0;
    virtual void CloseTable() = 0;
    virtual void LockTableData() = 0;
    virtual void UnlockTableData() = 0;
    virtual bool LockTable(TVOZLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) = 0;
    virtual bool UnlockTable(TVOZLockType LockType, bool IgnoreIfNoLock) = 0;
    // False only where LockTable and UnlockTable are known to succeed at
    // once and change nothing (a table no other process shares): a hold may
    // then skip them. Asked afresh at every hold, never remembered.
    virtual bool TableLocksMatter() { return true; }
    // Renames the field in the cursor's own definitions: 30345 when
    // FieldName is not there, 30346 when NewFieldName already is.
    virtual void RenameField(const std::string& FieldName, const std::string& NewFieldName);
    virtual const TVOZIndexDefs* GetIndexDefs();
    virtual void AddIndex(TVOZIndexDef& IndexDef) = 0;
    virtual void DeleteIndex(const std::string& Name) = 0;
    virtual void DeleteAllIndexes() = 0;
    virtual std::string FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                          const std::vector<std::string>& AscDescList,
                                          const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) = 0;
    virtual bool IndexExists(const std::vector<std::string>& FieldNamesList,
                             const std::vector<std::string>& AscDescList,
                             const std::vector<std::string>& CaseSensitivityList) = 0;
    // The commit count of the cursor's database file as the file holds it
    // now (every commit of any process moves it); false where the table is
    // not a file's or the count cannot be read.
    virtual bool ReadFileCommitState(int32_t& State) {
        (void)State;
        return false;
    }
    // The name of an index that, read backwards (SetIndexReversed), lists
    // the records in exactly the order an index made for the lists would
    // list them, or "" when the table has none (or the cursor cannot tell).
    // Candidate tells whether the table's definitions alone name such an
    // index, whatever its keys hold: where they name none, the answer is ""
    // for as long as the definitions (TableDefinitionsStamp) stay.
    virtual std::string UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                             const std::vector<std::string>& AscDescList,
                                             const std::vector<std::string>& CaseSensitivityList, bool& Candidate) {
        (void)FieldNamesList;
        (void)AscDescList;
        (void)CaseSensitivityList;
        Candidate = false;
        return {};
    }
    virtual void CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, int32_t DestFieldNo, TVOZCursor* DestCursor) = 0;
    virtual void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) = 0;
    // Frees a buffer of the engine memory manager and sets it to nil.
    virtual void FreeRecordBuffer(uint8_t*& Buffer);
    // Drops what the engine cached for a buffer's BLOB fields before the
    // buffer takes another record; nothing to drop by default.
    virtual void ClearBlobsCache(uint8_t*) {}
    virtual int64_t GetRecordCount() = 0;
    virtual TVOZGetRecordResult GetRecordBuffer(TVOZGetRecordMode GetRecordMode) = 0;
    // A grmNext read into Buffer (made the current buffer, its BLOB cache
    // dropped first) served from records the cursor keeps ahead of its
    // steps, the whole step under one hold of the table's lock (or none,
    // for copies of its own whose records the table's change stamp shows
    // unchanged); false, with nothing read, where none is kept that reads
    // would still give (the caller then reads as ever). None kept by
    // default.
    virtual bool TakeNextKept(uint8_t* Buffer) {
        (void)Buffer;
        return false;
    }
    // Up to Count grmNext reads, the i-th into Buffers[i] (the cursor's
    // current buffer while it is read; the last one given stays current)
    // and its record's ID into IDs[i], Records[i] then pointing at the
    // i-th record read: at Buffers[i], or where the cursor keeps records
    // it read ahead of its steps (its own copies, lent until its next
    // read, not copied again). The reads made; Result is the result of the
    // read that stopped them (grrOK where all Count were made). Read one by
    // one into Buffers here; an engine may serve a run at once.
    virtual int32_t LendNextRecords(uint8_t* const* Buffers, const uint8_t** Records, TVOZPageItemID* IDs,
                                    int32_t Count, TVOZGetRecordResult& Result);
    virtual void SetRecNo(int64_t Value) = 0;
    virtual int64_t GetRecNo() = 0;
    virtual int32_t CompareRecordsOrder(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // The record-level changes report through ErrorCode (and ErrorMessage
    // for -8) instead of raising for expected conflicts.
    virtual void InternalInsert() = 0;
    virtual void InternalEdit() = 0;
    virtual void InternalCancel(bool ToInsert) = 0;
    virtual void InternalPost(bool ToInsert) = 0;
    virtual void InternalDelete() = 0;
    virtual bool IsRecordLocked() = 0;
    virtual void ApplyDistinct(const std::vector<std::string>& FieldNamesList,
                               const std::vector<std::string>& AscDescList,
                               const std::vector<std::string>& CaseSensitivityList) = 0;
    virtual void ActivateFilters(const std::u16string& FilterText, bool CaseInsensitive, bool PartialKey) = 0;
    virtual void DeactivateFilters() = 0;
    virtual bool Locate(const std::string& KeyFields, const rtl::Variant& KeyValues, bool CaseInsensitive,
                        bool PartialKey) = 0;
    virtual bool FindKey(TVOZSearchCondition SearchCondition) = 0;
    virtual bool IsAnyRecordMatchCondition(const std::string& FieldName, TVOZDataOperator Operator,
                                           const TVOZVariant& Value) = 0;
    // The stream stays the cursor's (BLOBStreams); nil when none is made.
    virtual TVOZStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo,
                                                 TVOZBLOBOpenMode OpenMode, bool CanDoGetRecordBuffer) = 0;
    virtual void InternalCloseBLOB(int32_t FieldNo) = 0;
    virtual void ClearBLOBStreams(bool WriteOnly) = 0;
    virtual int64_t LastAutoincValue(int32_t FieldNo) = 0;
    virtual void BeginBatchUpdate() = 0;
    virtual void EndBatchUpdate() = 0;
    virtual void CancelBatchUpdate() = 0;
    virtual bool CheckConstraints(bool ToInsert) = 0;

    // ---- field access through record buffers ----

    // Visible field FieldNo of RecordBuffer into Buffer in the components'
    // representation (the field read of the field manager); false for
    // NULL. 10005 for a field number outside the visible fields.
    bool GetFieldData(int32_t FieldNo, void* Buffer, const uint8_t* RecordBuffer);
    // The field write of the field manager into visible field FieldNo;
    // 10006 outside the visible fields.
    void SetFieldData(int32_t FieldNo, const void* Buffer, uint8_t* RecordBuffer);
    // The field of FCurrentRecordBuffer: NULL of bftUnknown when its null
    // flag is set, else a copy of its memory bytes with its base type.
    // DirectAccess numbers the table's fields (20191 outside them), else the
    // visible ones (10317).
    void GetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess);
    // Writes Value into RecordBuffer (FCurrentRecordBuffer when nil); 20192
    // / 20193 outside the fields. NULL only sets the null flag (the old
    // bytes stay); an empty text empties the field's bytes and sets it. Otherwise Value is cast in place to
    // the field's base type and copied; a value longer than the field
    // raises 20056 and leaves the field as it was.
    void SetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess, uint8_t* RecordBuffer);
    // The write SetFieldValue (DirectAccess) makes of a value that needs no
    // cast: a number, date or time of the field's own base type, not NULL,
    // no longer than the field, copied into the field of RecordBuffer and
    // its null flag cleared, Value left as it is. False, nothing written,
    // for any other value: the caller then writes it through
    // SetFieldValue. A key refilled at every run of a prepared query with
    // a parameter of the column's type is written so.
    bool SetOwnTypeFieldValue(const TVOZVariant& Value, int32_t FieldNo, uint8_t* RecordBuffer);
    // Zero-fills every text field's bytes past its terminating zero (the
    // whole value of a NULL text field), so that key buffers compare
    // meaningfully byte by byte.
    void ClearStringFieldsGarbage(uint8_t* RecordBuffer) const;

    // ---- buffers and positions ----

    // FRecordBufferSize zero bytes from the engine memory manager.
    uint8_t* AllocateRecordBuffer() const;
    // FKeyBufferSize bytes from the engine memory manager.
    uint8_t* AllocateKeyRecordBuffer() const;
    // Zero-fills FKeyBufferSize bytes, then InternalInitRecord(buffer, false).
    void InternalInitKeyBuffer(uint8_t* RecordBuffer);
    // A block of the engine memory manager holding the position.
    TVOZCursorPosition* SavePosition() const;
    void RestorePosition(const TVOZCursorPosition* Pos);
    void FreePosition(TVOZCursorPosition*& Pos) const;

    // ---- the cursor as opened (VOZCursorOpened.cpp) ----
    // A cursor kept open for a later reader (a table the SQL engine keeps
    // between statements, a result table kept for the next run) must read
    // as a fresh open would. The cursor owns that promise: its settings are
    // noted when its data set's open is complete, IsAsOpened compares, and
    // ResetToOpened sets back whatever a reader changed; a setting added to
    // the cursor must join TVOZCursorSettings (a size check stops the
    // build until it is looked at).
    TVOZCursorSettings Settings() const;
    // The settings now are the ones as opened.
    void NoteOpened();
    // Whether every setting is as noted at the open (false before one).
    bool IsAsOpened() const;
    // Every setting back as noted at the open, the record bitmap cleared so
    // that the next read builds it for that view. A setting that cannot
    // be set back (a record filter of the component, a BLOB stream still
    // open) stays; IsAsOpened then answers false.
    void ResetToOpened();
    // The stamp of the table's definitions (TVOZTableData::DefinitionsStamp)
    // as they are now; 0 where the cursor has no open table or cannot tell.
    virtual uint64_t TableDefinitionsStamp() const { return 0; }

    // ---- view ----

    // Stores the name; FIndexID becomes the object id of the index
    // definition of that name (ignoring case), or -1 (physical order). The
    // index is read forwards.
    void SetIndexName(const std::string& Value);
    // Whether the cursor shows its index's order backwards: its first record
    // is the index's last, its next the index's prior, its record numbers
    // count from the index's end. Set after SetIndexName, only on an index
    // without equal keys (UniqueIndexInReverse), whose ties cannot turn round.
    bool IndexReversed() const { return FIndexReversed && FIndexID != -1; }
    void SetIndexReversed(bool Value) { ChangeSetting(FIndexReversed, Value); }
    // Clears the record bitmap, so that the next read rebuilds it.
    void DisableRecordBitmap();
    // The visible fields become copies of the named table fields, renamed
    // after their aliases. 10321 for lists of different lengths, 10322 for
    // no field, 10323 for a name no field bears; on failure the visible
    // fields stay as they were.
    void ApplyProjection(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AliasList);
    bool IsIndexApplied() const { return FIndexID != -1; }
    bool IsDistinctApplied() const { return FDistinctFieldCount > 0; }
    bool IsFilterApplied() const {
        return FFilterExpression != nullptr || static_cast<bool>(FilterRecord) || FSQLFilterExpression != nullptr;
    }
    bool IsRangeApplied() const { return FRangeStartBuffer != nullptr || FRangeEndBuffer != nullptr; }
    bool IsViewRestricted() const { return IsFilterApplied() || IsRangeApplied() || IsDistinctApplied(); }
    // Borrows the buffers (either may be nil) until ResetRange.
    void ApplyRange(const uint8_t* StartBuffer, const uint8_t* EndBuffer, int32_t StartKeyFieldCount,
                    int32_t EndKeyFieldCount, bool StartExclusive, bool EndExclusive);
    void ResetRange();
    // Borrows FilterExpr (the caller frees it) and binds it to this cursor,
    // its correlated references to the parent query operator or cursor.
    void SetSQLFilter(TVOZExpression* FilterExpr, void* ParentQueryAO, TVOZCursor* ParentCursor);

    // ---- properties ----
    bool SettingProjection() const { return FSettingProjection; }
    void SetSettingProjection(bool v) { FSettingProjection = v; }
    const std::string& TableName() const { return FTableName; }
    void SetTableName(const std::string& v) { FTableName = v; }
    const std::string& IndexName() const { return FIndexName; }
    int32_t IndexID() const { return FIndexID; }
    void SetIndexID(int32_t v) { ChangeSetting(FIndexID, v); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool v) { ChangeSetting(FExclusive, v); }
    bool InMemory() const { return FInMemory; }
    void SetInMemory(bool v) { FInMemory = v; }
    bool Temporary() const { return FTemporary; }
    void SetTemporary(bool v) { FTemporary = v; }
    TVOZBaseSession* Session() const { return FSession; }
    void SetSession(TVOZBaseSession* v) { FSession = v; }
    bool IsOpen() const { return FIsOpen; }
    void SetIsOpen(bool v) { FIsOpen = v; }
    bool PhysicalOrder() const { return FPhysicalOrder; }
    void SetPhysicalOrder(bool v) { ChangeSetting(FPhysicalOrder, v); }
    void* CurrentRecordPositionInIndex() const { return FCurrentRecordPositionInIndex; }
    void SetCurrentRecordPositionInIndex(void* v) { FCurrentRecordPositionInIndex = v; }
    uint8_t* CurrentRecordBuffer() const { return FCurrentRecordBuffer; }
    void SetCurrentRecordBuffer(uint8_t* v) { FCurrentRecordBuffer = v; }
    uint8_t* DistinctRecordBuffer() const { return FDistinctRecordBuffer; }
    void SetDistinctRecordBuffer(uint8_t* v) { FDistinctRecordBuffer = v; }
    uint8_t* EditRecordBuffer() const { return FEditRecordBuffer; }
    void SetEditRecordBuffer(uint8_t* v) { FEditRecordBuffer = v; }
    const TVOZPassword& Password() const { return FPassword; }
    void SetPassword(const TVOZPassword& v) { FPassword = v; }
    const TVOZCompression& BLOBCompression() const { return FBLOBCompression; }
    void SetBLOBCompression(const TVOZCompression& v) { FBLOBCompression = v; }
    const TVOZConstraintDefs* ConstraintDefs() const { return FConstraintDefs.get(); }
    const TVOZFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
    const TVOZFieldDefs* VisibleFieldDefs() const { return FVisibleFieldDefs.get(); }
    // The same three lists, shared: none ever changes, so a holder may read
    // them later as they stand now (new lists replace them at a change).
    std::shared_ptr<const TVOZConstraintDefs> SharedConstraintDefs() const { return FConstraintDefs; }
    std::shared_ptr<const TVOZFieldDefs> SharedFieldDefs() const { return FFieldDefs; }
    std::shared_ptr<const TVOZFieldDefs> SharedVisibleFieldDefs() const { return FVisibleFieldDefs; }
    // The stamp of the two field lists above as they stand, unique in the
    // process: a new one at every change the cursor makes to either list,
    // so that a reader that kept what it found in them (where a field's
    // value stands in a record) can tell they are unchanged.
    uint64_t FieldListsStamp() const { return FFieldListsStamp; }
    const TVOZIndexDefs* IndexDefs() { return GetIndexDefs(); }
    // The same list, shared: it never changes, so a holder may read it
    // later as it stands now (a new list replaces it at a change).
    std::shared_ptr<const TVOZIndexDefs> SharedIndexDefs();
    std::vector<std::unique_ptr<TVOZStream>>& BLOBStreams() { return FBLOBStreams; }
    TVOZRecordBitmap* RecordBitmap() const { return FRecordBitmap.get(); }
    void SetRecordBitmap(std::unique_ptr<TVOZRecordBitmap> v);
    TVOZIndexPositionCache* IndexPositionCache() const { return FIndexPositionCache.get(); }
    bool TableLockedByCursor() const { return FTableLockedByCursor; }
    void SetTableLockedByCursor(bool v) { FTableLockedByCursor = v; }
    // A cursor that a layer above keeps open between its own statements
    // (holding no table lock meanwhile) names how to close it. Whatever
    // needs the table to itself (an exclusive open, a change of the
    // table's definitions, name or place) closes such cursors first, so a
    // kept cursor never refuses what a closed one would let through. In
    // multi-user mode an open that would share a table only such cursors
    // keep loaded closes them too: another user may have changed the
    // table behind them (TVOZLocalCursor::ReleaseKeptCursorsOfUnheldTable).
    const std::function<void()>& ReleaseKept() const { return FReleaseKept; }
    void SetReleaseKept(std::function<void()> v) { FReleaseKept = std::move(v); }
    bool InBatchUpdate() const { return FBatchUpdate; }
    void SetInBatchUpdate(bool v) { ChangeSetting(FBatchUpdate, v); }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    void SetDisableTempFiles(bool v) { ChangeSetting(FDisableTempFiles, v); }
    bool IsRepairing() const { return FIsRepairing; }
    void SetIsRepairing(bool v) { FIsRepairing = v; }
    int32_t ErrorCode() const { return FErrorCode; }
    void SetErrorCode(int32_t v) { FErrorCode = v; }
    const std::string& ErrorMessage() const { return FErrorMessage; }
    void SetErrorMessage(const std::string& v) { FErrorMessage = v; }
    bool IsDesignMode() const { return FIsDesignMode; }
    void SetIsDesignMode(bool v) { FIsDesignMode = v; }
    int32_t RecordBufferSize() const { return FRecordBufferSize; }
    void SetRecordBufferSize(int32_t v) { ChangeSetting(FRecordBufferSize, v); }
    int32_t RecordSize() const { return FRecordSize; }
    void SetRecordSize(int32_t v) { FRecordSize = v; }
    int32_t KeyBufferSize() const { return FKeyBufferSize; }
    void SetKeyBufferSize(int32_t v) { FKeyBufferSize = v; }
    int32_t KeyOffset() const { return FKeyOffset; }
    void SetKeyOffset(int32_t v) { FKeyOffset = v; }
    int32_t KeyFieldCount() const { return FKeyFieldCount; }
    void SetKeyFieldCount(int32_t v) { ChangeSetting(FKeyFieldCount, v); }
    int32_t FieldValuesOffset() const { return FFieldValuesOffset; }
    void SetFieldValuesOffset(int32_t v) { FFieldValuesOffset = v; }
    int32_t CalculatedFieldsOffset() const { return FCalculatedFieldsOffset; }
    void SetCalculatedFieldsOffset(int32_t v) { FCalculatedFieldsOffset = v; }
    int32_t BookmarkOffset() const { return FBookmarkOffset; }
    void SetBookmarkOffset(int32_t v) { FBookmarkOffset = v; }
    // The filter expression is the cursor's own; setting one frees the
    // previous.
    TVOZExpression* FilterExpression() const { return FFilterExpression.get(); }
    void SetFilterExpression(std::unique_ptr<TVOZExpression> v) { FFilterExpression = std::move(v); ++FSettingChanges; }
    TVOZExpression* SQLFilterExpression() const { return FSQLFilterExpression; }
    void SetSQLFilterExpression(TVOZExpression* v) {
        FSQLFilterExpression = v;
        ++FSQLFilterChanges;
    }
    // Moves at every setting of the SQL filter, also to the same
    // expression (which may have been made anew at the same address):
    // what is kept from a filter is kept under this count.
    uint64_t SQLFilterChanges() const { return FSQLFilterChanges; }
    uint8_t* KeyBuffer() const { return FKeyBuffer; }
    void SetKeyBuffer(uint8_t* v) { FKeyBuffer = v; }
    const uint8_t* RangeStartBuffer() const { return FRangeStartBuffer; }
    void SetRangeStartBuffer(const uint8_t* v) { ChangeSetting(FRangeStartBuffer, v); }
    const uint8_t* RangeEndBuffer() const { return FRangeEndBuffer; }
    void SetRangeEndBuffer(const uint8_t* v) { ChangeSetting(FRangeEndBuffer, v); }
    bool RangeStartExclusive() const { return FRangeStartExclusive; }
    void SetRangeStartExclusive(bool v) { ChangeSetting(FRangeStartExclusive, v); }
    bool RangeEndExclusive() const { return FRangeEndExclusive; }
    void SetRangeEndExclusive(bool v) { ChangeSetting(FRangeEndExclusive, v); }
    int32_t RangeStartKeyFieldCount() const { return FRangeStartKeyFieldCount; }
    void SetRangeStartKeyFieldCount(int32_t v) { ChangeSetting(FRangeStartKeyFieldCount, v); }
    int32_t RangeEndKeyFieldCount() const { return FRangeEndKeyFieldCount; }
    void SetRangeEndKeyFieldCount(int32_t v) { ChangeSetting(FRangeEndKeyFieldCount, v); }
    int32_t DistinctFieldCount() const { return FDistinctFieldCount; }
    void SetDistinctFieldCount(int32_t v) { ChangeSetting(FDistinctFieldCount, v); }
    int64_t RecordCount() { return GetRecordCount(); }

    // Public as the documented fields are: the table engine moves the
    // cursor with them.
    TVOZPageItemID CurrentRecordID;
    int32_t CurrentIndexID = -1;
    bool FirstPosition = false;
    bool LastPosition = false;
    TVOZFilterRecordEvent FilterRecord;
    void* Dataset = nullptr;

protected:
    // The table field behind a field number (visible or direct), after the
    // range check with the given codes.
    TVOZFieldDef* CheckedFieldDef(int32_t FieldNo, bool DirectAccess, const TVOZNativeError& DirectError,
                                  const TVOZNativeError& VisibleError) const;

    bool FSettingProjection = false;
    std::string FTableName;
    std::string FIndexName;
    int32_t FIndexID = -1;
    bool FIndexReversed = false;
    bool FReadOnly = false;
    bool FExclusive = false;
    bool FInMemory = false;
    bool FTemporary = false;
    TVOZBaseSession* FSession = nullptr;
    bool FIsOpen = false;
    bool FPhysicalOrder = false;
    void* FCurrentRecordPositionInIndex = nullptr;
    uint8_t* FCurrentRecordBuffer = nullptr;
    uint8_t* FDistinctRecordBuffer = nullptr;
    uint8_t* FEditRecordBuffer = nullptr;
    TVOZPassword FPassword;
    TVOZCompression FBLOBCompression;
    // The lists read: parts of a table's snapshot (TakeDefinitions), of the
    // empty one while no table is open, or (the visible fields of a
    // projection) a list of the cursor's own; never changed in place, only
    // replaced.
    std::shared_ptr<const TVOZConstraintDefs> FConstraintDefs;
    std::shared_ptr<const TVOZFieldDefs> FFieldDefs;
    std::shared_ptr<const TVOZFieldDefs> FVisibleFieldDefs;
    // Taken anew (FieldListsChanged) with every change of FFieldDefs or
    // FVisibleFieldDefs.
    uint64_t FFieldListsStamp;
    void FieldListsChanged();
    std::shared_ptr<const TVOZIndexDefs> FIndexDefs;
    // The lists of Defs from now on: its fields (shown as they are unless
    // a projection is being set), indexes and constraints.
    void TakeDefinitions(const std::shared_ptr<const TVOZTableDefsSnapshot>& Defs);
    void TakeIndexDefinitions(const std::shared_ptr<const TVOZTableDefsSnapshot>& Defs);
    // The empty lists, for a cursor without a table (one set for every
    // cursor: they never change).
    void TakeNoDefinitions();
    std::vector<std::unique_ptr<TVOZStream>> FBLOBStreams;
    std::unique_ptr<TVOZRecordBitmap> FRecordBitmap;
    std::unique_ptr<TVOZIndexPositionCache> FIndexPositionCache;
    bool FTableLockedByCursor = false;
    std::function<void()> FReleaseKept;
    bool FBatchUpdate = false;
    bool FDisableTempFiles = false;
    bool FIsRepairing = false;
    int32_t FErrorCode = 0;
    std::string FErrorMessage;
    bool FIsDesignMode = false;
    int32_t FRecordBufferSize = 0;
    int32_t FRecordSize = 0;
    int32_t FKeyBufferSize = 0;
    int32_t FKeyOffset = 0;
    int32_t FKeyFieldCount = 0;
    int32_t FFieldValuesOffset = 0;
    int32_t FCalculatedFieldsOffset = 0;
    int32_t FBookmarkOffset = 0;
    std::unique_ptr<TVOZExpression> FFilterExpression;
    TVOZExpression* FSQLFilterExpression = nullptr;
    uint64_t FSQLFilterChanges = 0;
    uint8_t* FKeyBuffer = nullptr;
    const uint8_t* FRangeStartBuffer = nullptr;
    const uint8_t* FRangeEndBuffer = nullptr;
    bool FRangeStartExclusive = false;
    bool FRangeEndExclusive = false;
    int32_t FRangeStartKeyFieldCount = 0;
    int32_t FRangeEndKeyFieldCount = 0;
    int32_t FDistinctFieldCount = 0;
    // The settings noted at the open; none before it.
    std::unique_ptr<TVOZCursorSettings> FOpened;
    // With FOpened: whether the settings the count covers (below) stand as
    // noted, and the visible fields set back as noted.
    bool CountedSettingsAsOpened() const;
    void ResetFieldListsToOpened();
    // Whether the visible fields are the ones noted at the open.
    bool VisibleFieldsAsOpened() const;
    // A setting takes its new value; the count moves only when the value
    // does, so that a reader that writes what stands costs no comparison.
    template <typename T, typename V>
    void ChangeSetting(T& Setting, V&& Value) {
        if (Setting == Value) return;
        Setting = std::forward<V>(Value);
        ++FSettingChanges;
    }
    // The field lists' stamp when they were noted: while it stands, the
    // visible fields are the ones noted.
    uint64_t FOpenedFieldListsStamp = 0;
    // Moves at every change of a setting TVOZCursorSettings holds, but for
    // the ones a caller may write past the cursor (Dataset, FilterRecord),
    // the ones a statement sets and sets back at every run (ReadOnly, the
    // projection flag, the SQL filter), which are compared as they stand,
    // and the ones with a count of their own (the BLOB streams, the field
    // lists' stamp). A kept cursor is given back and taken at every run of
    // a statement: while the count stands where it was noted (or set back),
    // the settings it covers are as noted and are not compared one by one.
    uint64_t FSettingChanges = 0;
    uint64_t FOpenedSettingChanges = 0;
};

// Saves a cursor's position and, whatever happens in between, restores
// and frees it when it goes out of scope. A nil cursor saves nothing.
class TVOZCursorPositionGuard {
public:
    explicit TVOZCursorPositionGuard(TVOZCursor* Cursor);
    ~TVOZCursorPositionGuard();
    TVOZCursorPositionGuard(const TVOZCursorPositionGuard&) = delete;
    TVOZCursorPositionGuard& operator=(const TVOZCursorPositionGuard&) = delete;

private:
    TVOZCursor* FCursor;
    TVOZCursorPosition* FPosition;
};

}  // namespace voz
