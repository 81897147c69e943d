// One table of the "MEMORY" database: records in one growing block
// (TVOZMemoryRecordManager), index pages in a memory page manager of the
// table's own, every BLOB value in a block of its own (TVOZMemoryBlobRegistry).
// Nothing is ever written to a file; the table lives until it is deleted
// or its database goes, whether or not a cursor has it open.
//
// Every operation that touches records or BLOB values runs under the
// database lock (the table data's lock).
//
// Changes and failures. Records, BLOB blocks and index pages are changed in
// place at once: a memory page lent by the cache is the stored page, so
// there is nothing a page cancel could take back. A change is therefore
// made whole or undone by operations:
//   - an insert whose index entries fail takes its entries and its record
//     out again;
//   - an update removes the old entries, stores the record and adds the
//     new entries only when the store succeeded; when any step fails the
//     stored record is put back and every index holds exactly its entries
//     again (entries of the new values that made it in are taken out, the
//     old ones that went are put back);
//   - a delete frees the record's BLOB blocks only once the record is gone;
//     when the record manager refuses, the index entries are put back.
// The old BLOB block of an edited field is freed only after the update
// succeeded; a block written and then given up (a second write, a cancel,
// a buffer let go) is freed then.
//
// Transactions cannot be kept by this engine (its changes cannot be taken
// back at a roll-back), so a record change of a session that is in a
// transaction is refused with 10445 before anything changes. Table and
// index definitions change at once whatever the session does. The page
// manager's changes are applied after every operation; a cancel applies
// them as well, since the pages already hold them.
//
// Record bitmaps number records by slot: a bitmap is as long as the
// highest slot in use + 1, and a scan without conditions sets the bits of
// the live slots only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/core/VOZTableData.h"

namespace voz {

class TVOZBaseIndexManager;
class TVOZMemoryBlobRegistry;
class TVOZMemoryPageManager;
class TVOZMemoryRecordManager;

class TVOZMemoryTableData : public TVOZTableData {
public:
    // Its own memory page manager; temporary files disabled.
    TVOZMemoryTableData(TVOZDatabaseData* DatabaseData, int32_t AllocRecordsBy);
    // Records, BLOB blocks and indexes go before the page manager.
    ~TVOZMemoryTableData() override;

    // ---- managers ----
    void CreateRecordManager() override;
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override;
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override;
    // 30040 for a foreign key or a constraint of no known type.
    void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) override;
    // Memory pages already hold every change: both apply the session's
    // changes, in a transaction or not.
    void ApplyChanges(int32_t SessionID, bool InTransaction) override;
    void CancelChanges(int32_t SessionID, bool InTransaction) override;

    // ---- table operations ----
    // 10025 without fields (unless in a form designer).
    void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                     TVOZConstraintDefs& ConstraintDefs) override;
    // 20017 while cursors have the table open (unless DesignMode); then the
    // object frees itself (unless DesignMode while cursors are open): the
    // caller must not touch it afterwards.
    void DeleteTable(TVOZCursor* Cursor, bool DesignMode) override;
    // Autoincrement values restart, indexes emptied, every stored BLOB
    // block and record freed. 10445 in a transaction.
    void EmptyTable(TVOZCursor* Cursor) override;
    void OpenTable(TVOZCursor* Cursor) override;
    void CloseTable(TVOZCursor* Cursor) override;
    void AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) override;
    void DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) override;

    // ---- record bitmap numbering: the bit number is the slot ----
    // The highest slot in use + 1 (0 for an empty table).
    int64_t GetBitmapRecordCount(int32_t SessionID) override;
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) override;
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) override;
    bool ShowAllRecordsInBitmap(int32_t SessionID, TVOZRecordBitmap& RecordBitmap) override;

    // ---- records ----
    // 10010 / 10018 without record manager / current record buffer.
    bool InsertRecord(TVOZCursor*& Cursor) override;
    // 10013 without record manager.
    bool DeleteRecord(TVOZCursor* Cursor) override;
    // 10014 / 10017 without record manager / current record buffer.
    bool UpdateRecord(TVOZCursor* Cursor) override;
    // Physical record numbers; 10074 / 10033 / 10009 without record manager.
    void InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) override;
    int64_t InternalGetRecNo(TVOZCursor* Cursor) override;
    int64_t InternalGetRecordCount(TVOZCursor* Cursor) override;
    int64_t LastAutoincValue(int32_t FieldNo, TVOZBaseSession* Session) override;

    // ---- BLOB values ----
    // 10420 for a field whose block size is 0; 10112 for a stored value
    // whose block is gone.
    TVOZStream* InternalCreateBlobStream(TVOZCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                         TVOZBLOBOpenMode OpenMode) override;
    // When the stream is modified: an empty one makes the field NULL,
    // otherwise the field gets a new pending block with the compressed
    // bytes (10117 when they cannot be read). A pending block the field
    // held goes; a stored one stays for the record until the update.
    void WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) override;
    // The field becomes NULL in the buffer; a pending block it held is
    // freed, a stored record's block is not.
    void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) override;
    // Lets the buffer's pending blocks go (the buffer is being given up).
    void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) override;
    // 10511 for a stored value whose block is gone.
    void GetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
    void SetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
    void FreeDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                            TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;

    int32_t AllocRecordsBy() const { return FAllocRecordsBy; }
    TVOZMemoryPageManager* MemoryPageManager() const { return FMemoryPageManager.get(); }
    TVOZMemoryRecordManager* MemoryRecordManager() const;
    const TVOZMemoryBlobRegistry& Blobs() const { return *FBlobs; }

protected:
    // The index manager over the table's page manager; tests stand in their
    // own indexes through it.
    virtual std::unique_ptr<TVOZBaseIndexManager> NewIndexManager();
    // The record manager; tests stand in one that fails on demand.
    virtual std::unique_ptr<TVOZMemoryRecordManager> NewRecordManager(int32_t RecordBufferSize,
                                                                      int32_t AllocRecordsBy);

private:
    // Runs a definition change, then empties the page manager's change
    // lists whether it went through or failed.
    template <class Op>
    void ApplyingChanges(TVOZCursor* Cursor, Op&& op);
    // 10445 when the cursor's session is in a transaction.
    void RefuseInTransaction(const TVOZCursor* Cursor) const;
    // Every index holds, for the record RecordID, exactly the entries of
    // Keep (nil: none), and no entry of Drop (nil: nothing to take out).
    void RepairIndexEntries(int32_t SessionID, const TVOZPageItemID& RecordID, const uint8_t* Keep,
                            const uint8_t* Drop);
    // Before a record is stored from Buffer: a BLOB field that refers to a
    // stored block of another record (not Owner, the record's stored
    // version, or nil) gets a pending copy of its own; a handle no block
    // bears raises 10446.
    void OwnBlobs(uint8_t* Buffer, const uint8_t* Owner);
    // After the store succeeded: the buffer's pending blocks are kept for
    // the record, and the blocks of Old (its former version) that the
    // record no longer refers to are freed.
    void KeepBlobs(const uint8_t* Buffer, const uint8_t* Old);
    // Frees the blocks of a stored record that is gone.
    void FreeStoredBlobs(const uint8_t* Record);
    // The handle of a BLOB field that is not NULL, else 0.
    uint32_t BlobHandle(const uint8_t* RecordBuffer, int32_t FieldNo) const;
    bool HasBlobFields() const;
    void FreeManagers();

    int32_t FAllocRecordsBy;
    std::unique_ptr<TVOZMemoryPageManager> FMemoryPageManager;
    std::unique_ptr<TVOZMemoryBlobRegistry> FBlobs;
};

}  // namespace voz
