// The one engine cursor of this process: one data-set component's view of
// one open table of its session's database.
//
// The cursor opens and closes its table, runs the table and index
// definition operations, lays out its record buffers, reads and positions
// records, and inserts, edits, posts and deletes them. Expected conflicts
// are reported through ErrorCode, never raised:
//   -1 / -2 / -3  the table refused the insert / update / delete
//   -4  the record was changed by another cursor since it was read (post)
//   -5  the record was changed since it was read (delete)
//   -6  the record is gone (edit, post)        -7  the record is gone (delete)
//   -8  a constraint refused the record (ErrorMessage says which)
//   -9  / -10  no edit / delete on a temporary table
//   -12 the record is locked by another session (multi-user)
//   -13 the table is locked by another session (multi-user)
// The change tests compare the re-read record field by field (null flags
// and each field's stored bytes), never BLOB cache handles or the bookmark.
//
// Locks: every table operation runs under the database data's re-entrant
// lock, every record operation under the table's (the same lock). In
// multi-user mode posts, deletes and edits take the table's and record's
// locks between processes through the disk table; a retry pause gives up
// every level of the database lock for the pause (TVOZDatabaseDataReleasedForWait).
//
// What only a disk or a temporary table does goes through the protected
// operations of VOZLocalCursorEngines.cpp, the one place that knows the
// engines' table classes; a test's cursor can stand in for them there.
//
// Files: VOZLocalCursorTables.cpp (life, table operations, definitions),
// VOZLocalCursorRecords.cpp (record buffers, reads, order),
// VOZLocalCursorChanges.cpp (edit, post, delete, cancel), VOZLocalCursorBlobs.cpp
// (BLOB streams), VOZLocalCursorSearch.cpp (filters, searches, distinct,
// batch updates), VOZLocalCursorEngines.cpp.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZMemory.h"
#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

class TVOZDatabaseData;
class TVOZLocalSession;
class TVOZTableData;

// When false, updates posted in batch mode skip the uniqueness and
// primary-key checks. True at start; the engine only reads it.
extern bool DoUniqueAndPrimaryKeysCheckOnUpdate;

// The tries and pauses of the cursor's multi-user lock waits. The values
// are the documented ones; a test may lower them for one process.
struct TVOZLocalCursorRetries {
    int32_t PostTableLockRetries = 2250;
    int32_t PostTableLockDelay = 40;  // ms, slept by the cursor
    int32_t DeleteTableLockRetries = 900;
    int32_t DeleteTableLockDelay = 100;  // ms, slept by the cursor
    int32_t EditTableLockRetries = 900;
    int32_t EditTableLockDelay = 100;  // ms, waited by the lock manager
    int32_t RecordLockRetries = 15;
    int32_t RecordLockDelay = 100;  // ms
    int32_t BlobTableLockRetries = 2250;
    int32_t BlobTableLockDelay = 40;  // ms
};
TVOZLocalCursorRetries& LocalCursorRetries();

class TVOZLocalCursor : public TVOZCursor {
public:
    TVOZLocalCursor();
    // CloseTable first.
    ~TVOZLocalCursor() override;

    // ---- tables ----
    // Creates FTableName from the definitions and leaves the cursor closed.
    // An existing table of that name is refused (30454) unless
    // ReplaceExisting, which deletes it first.
    void CreateTable(TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs, TVOZConstraintDefs& ConstraintDefs,
                     bool ReplaceExisting) override;
    void DeleteTable() override;
    void EmptyTable() override;
    // A change of letter case alone is a rename; 30452 for the identical
    // name, 30451 for another existing table's name.
    void RenameTable(const std::string& NewTableName) override;
    // Opens FTableName once: a cursor opened before returns at once.
    void OpenTableByFieldDefs(TVOZFieldDefs* FieldDefs, TVOZIndexDefs* IndexDefs,
                              TVOZConstraintDefs* ConstraintDefs) override;
    // Opens a table data object directly (for a walk over its records).
    void OpenTable(TVOZTableData* aTableData);
    // Closes the table and every BLOB stream and drops the definitions;
    // harmless on a closed cursor.
    void CloseTable() override;
    void LockTableData() override;
    void UnlockTableData() override;
    bool LockTable(TVOZLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) override;
    bool UnlockTable(TVOZLockType LockType, bool IgnoreIfNoLock) override;
    bool TableLocksMatter() override;

    // ---- definitions ----
    void InternalInitFieldDefs() override;
    void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
    const TVOZIndexDefs* GetIndexDefs() override;
    void AddIndex(TVOZIndexDef& IndexDef) override;
    void DeleteIndex(const std::string& Name) override;
    void DeleteAllIndexes() override;
    std::string FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AscDescList,
                                  const std::vector<std::string>& CaseSensitivityList, bool& IsCreated) override;
    bool IndexExists(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                     const std::vector<std::string>& CaseSensitivityList) override;
    bool ReadFileCommitState(int32_t& State) override;
    uint64_t TableDefinitionsStamp() const override;
    std::string UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                     const std::vector<std::string>& AscDescList,
                                     const std::vector<std::string>& CaseSensitivityList, bool& Candidate) override;

    // ---- records ----
    void InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) override;
    void CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, int32_t DestFieldNo, TVOZCursor* DestCursor) override;
    void FreeRecordBuffer(uint8_t*& Buffer) override;
    void ClearBlobsCache(uint8_t* Buffer) override;
    TVOZGetRecordResult GetRecordBuffer(TVOZGetRecordMode GetRecordMode) override;
    bool TakeNextKept(uint8_t* Buffer) override;
    int32_t LendNextRecords(uint8_t* const* Buffers, const uint8_t** Records, TVOZPageItemID* IDs, int32_t Count,
                            TVOZGetRecordResult& Result) override;
    int64_t GetRecordCount() override;
    void SetRecNo(int64_t Value) override;
    int64_t GetRecNo() override;
    int32_t CompareRecordsOrder(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalInsert() override {}
    void InternalEdit() override;
    void InternalCancel(bool ToInsert) override;
    void InternalPost(bool ToInsert) override;
    void InternalDelete() override;
    bool IsRecordLocked() override;
    bool CheckConstraints(bool ToInsert) override;

    // ---- BLOB streams, filters, searches, batch updates ----
    TVOZStream* InternalCreateBlobStream(bool ToInsert, bool ToEdit, int32_t FieldNo, TVOZBLOBOpenMode OpenMode,
                                         bool CanDoGetRecordBuffer) override;
    void InternalCloseBLOB(int32_t FieldNo) override;
    void ClearBLOBStreams(bool WriteOnly) override;
    void ActivateFilters(const std::u16string& FilterText, bool CaseInsensitive, bool PartialKey) override;
    void DeactivateFilters() override;
    bool Locate(const std::string& KeyFields, const rtl::Variant& KeyValues, bool CaseInsensitive,
                bool PartialKey) override;
    bool FindKey(TVOZSearchCondition SearchCondition) override;
    bool IsAnyRecordMatchCondition(const std::string& FieldName, TVOZDataOperator Operator,
                                   const TVOZVariant& Value) override;
    void ApplyDistinct(const std::vector<std::string>& FieldNamesList, const std::vector<std::string>& AscDescList,
                       const std::vector<std::string>& CaseSensitivityList) override;
    int64_t LastAutoincValue(int32_t FieldNo) override;
    void BeginBatchUpdate() override;
    void EndBatchUpdate() override;
    void CancelBatchUpdate() override;
    // Whether a batch update begun now would hold its changes back for one
    // commit at its end, and drop them all at a cancel: a disk table
    // outside a transaction, of a single-user or a multi-user session. (An
    // in-memory or temporary table makes each change whole or undoes it on
    // its own, batch or not; a transaction has no batch.) On a shared file
    // the batch's pages must stay the session's own until its commit: the
    // caller holds the table's write locks for the batch's length.
    bool BatchHoldsChanges();
    // The same, on a file of one user only: a batch that may run without
    // the table's write locks (a copy into a table).
    bool BatchDefersCommits();

    TVOZTableData* TableData() const { return FTableData; }
    TVOZDatabaseData* DatabaseData() const { return FDatabaseData; }

protected:
    // ---- what only a disk or a temporary table does (VOZLocalCursorEngines.cpp) ----
    virtual bool IsFileDatabase();
    virtual bool IsDiskTable();
    virtual bool IsTemporaryTable();
    // The disk table's locks; each true at once in single-user mode.
    virtual bool DiskLockTable(TVOZLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW);
    virtual bool DiskUnlockTable(TVOZLockType LockType, bool IgnoreIfNoLock);
    virtual bool DiskLockRecord(const TVOZPageItemID& RecordID, int32_t TryCount, int32_t Delay);
    virtual bool DiskUnlockRecord(const TVOZPageItemID& RecordID);
    virtual bool DiskIsRecordLocked(const TVOZPageItemID& RecordID);
    // The table's counters (autoincrement values, state, count) as the
    // session sees them, before an insert changes them: reloaded unless only
    // this session can have changed them since it last loaded or saved them.
    virtual void DiskLoadMostUpdated();
    virtual void DiskClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
    // Frees the disk table object when no cursor uses it any more.
    virtual void DiskFreeIfNoCursorsConnected(TVOZTableData* TableData);
    // A record bitmap over the open table, or nil when the engine numbers
    // no bitmaps.
    virtual std::unique_ptr<TVOZRecordBitmap> NewRecordBitmap();

    // ---- shared steps ----
    // FDatabaseData from the session, which must be connected.
    TVOZDatabaseData& RefreshDatabaseData();
    int32_t SessionID() const;
    bool MultiUserSession() const;
    bool SessionInTransaction() const;
    // 10260 / 10261 and the like without an open table.
    TVOZTableData& OpenTableData(const TVOZNativeError& NilError) const;
    // A disk table lock tried once per attempt, up to Retries attempts, with
    // the database lock given up for each pause of Delay ms.
    bool LockTableWithRetries(TVOZLockType LockType, int32_t Retries, int32_t Delay);
    // The record at CurrentRecordID read again into FCurrentRecordBuffer;
    // Changed tells whether it differs from Before field by field. The
    // buffer holds Before again afterwards in every case.
    TVOZGetRecordResult ReReadAndCompare(const uint8_t* Before, bool& Changed);
    // Refreshes the cursor's index and constraint definitions from the table.
    void RefreshIndexAndConstraintDefs();
    // Closes the kept cursors of other owners on this cursor's table (see
    // TVOZCursor::ReleaseKept) before an operation that needs the table to
    // itself; Db's lock may be held (it is recursive).
    void ReleaseKeptCursors(TVOZDatabaseData& Db);
    // Before an open shares the loaded table of this cursor's name, in
    // multi-user mode. Another user of the file (another process, or a
    // session of this process with a database object of its own) changes
    // a table's definitions through an exclusive open, which a cursor
    // holding the table lock keeps off and an idle kept cursor (no lock
    // between its owner's statements) does not. So a loaded table with a
    // cursor that holds the lock now is as current as that cursor, whose
    // lock has kept such changes off since it last checked the table (an
    // open, or a kept cursor's take: TVOZKeptTables compares the file's
    // commit count); one whose cursors all hold none may be old: they are
    // released (ReleaseKeptCursors), the table goes with its last cursor,
    // and the open loads the definitions afresh. 20209 when a cursor
    // without the lock stays (one kept without a release: asserted).
    void ReleaseKeptCursorsOfUnheldTable(TVOZDatabaseData& Db);
    // FieldNamesList with visible-field aliases replaced by the table fields
    // behind them.
    std::vector<std::string> TableFieldNames(const std::vector<std::string>& FieldNamesList) const;
    // The opening steps of a BLOB stream (the caller holds the table lock).
    TVOZStream* OpenBlobStream(bool ToInsert, int32_t FieldNo, TVOZBLOBOpenMode OpenMode);
    // Closes entry Index of the BLOB streams: its wrapper is detached, the
    // entry leaves the list and, with WriteToBuffer, a writer's data goes
    // into the current record buffer (an untouched field's cached data is
    // dropped from it).
    void CloseBlobStreamAt(size_t Index, bool WriteToBuffer);
    void PostBody(bool ToInsert);
    void DeleteBody();
    void OtherUserEditCheck();
    // After an insert: the record as the table stores it, kept for the read
    // of it that follows the post (the data set reads the record it posted
    // back at once), where the table says such a read gives back the posted
    // bytes (RecordReadBackSize).
    void KeepPostedRecord(TVOZTableData& Table);
    // The next record read: the kept record, when that read is of the
    // current record, the cursor still stands on the record it posted, its
    // view shows every record and no record of the table changed since the
    // post; whatever comes, the kept record is let go.
    bool TakePostedRecord(TVOZTableData& Table, TVOZGetRecordMode GetRecordMode);

    TVOZTableData* FTableData = nullptr;
    TVOZDatabaseData* FDatabaseData = nullptr;

private:
    // The table and its BLOB streams let go of; the first failure of a
    // stream's or the table's close is given back, not thrown.
    std::exception_ptr LetGoOfTable();
    struct TPostedRecord {
        TVOZMemBlock Bytes;
        int32_t Size = 0;
        TVOZPageItemID RecordID;
        // The record manager's change stamp after the insert; -1: nothing kept.
        int32_t Stamp = -1;
    };
    TPostedRecord FPosted;
    // Records that follow the current one (the rest of its page, for a
    // disk table), for the next steps of a walk in physical order
    // (TVOZTableData::TakeReadAhead says when; TakeCopiedReadAhead for
    // copies of records the table lent).
    TVOZReadAhead FReadAhead;
    // The table's definitions stamp and this cursor's list stamp when
    // InternalInitFieldDefs last made the lists (0: made under a projection
    // being set, or not at all).
    uint64_t FListsMadeFrom = 0;
    uint64_t FListsMadeAs = 0;
    void LayOutRecordBuffer();
    bool ListsMatchTable() const;
    // The table's definitions stamp when FIndexDefs was taken from its
    // snapshot (0: not the open table's).
    uint64_t FIndexDefsFrom = 0;
    void TakeIndexDefs(TVOZTableData& Table);
};

}  // namespace voz
