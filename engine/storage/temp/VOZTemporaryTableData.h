// One table of the "TEMP" database: a table filled once and then read, above
// all the intermediate and final results of queries. Records are appended
// to a cache that spills to an unnamed temporary file
// (TVOZTemporaryRecordManager); index pages live in a temporary page manager
// of the table's own (memory, changed in place, then an unnamed file); BLOB
// values are
// appended to one BLOB store per table. Records can only be inserted.
//
// What the temporary files may hold: the table's records (spill file),
// index pages (page file) and compressed BLOB values (BLOB store, once past
// 1 MB) — copies of whatever data the table was filled with, in the clear.
// They live in the private temporary folder (mode 0700) and never have a
// name, so no other user can open them and nothing of them is left when the
// process ends, also when it is killed. With the creating cursor's
// DisableTempFiles set no file is ever made: records, pages and BLOB values
// stay in memory.
//
// BLOB store. Values are only appended; a changed value is appended again
// and the old bytes stay, unreferenced. A record's BLOB field holds the
// value's offset in the store (Int64, little-endian, in the first 8 bytes
// of its 10-byte slot). At that offset:
//    0   Int32   NumBlocks: blocks of the compressed BLOB stream
//    4   Int64   UncompressedSize
//   12   Int64   CompressedSize: the bytes that follow
//   20   ...     the compressed BLOB stream's bytes
// A table without BLOB fields has no store; emptying a table gives it a
// fresh one.
//
// As for the memory engine, the table's changes cannot be kept for a
// roll-back (records cannot be taken back), so an insert of a session in a
// transaction is refused with 10445; the page manager's changes are
// applied after every operation that makes any (an insert into a table
// without indexes makes none). A failed insert takes its record and its
// index entries back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/VOZErrors.h"
#include "engine/storage/core/VOZTableData.h"

namespace voz {

class TVOZBaseFieldManager;
class TVOZBaseIndexManager;
class TVOZStream;
class TVOZTemporaryPageManager;
class TVOZTemporaryRecordManager;
class TVOZComputedRecords;

class TVOZTemporaryTableData : public TVOZTableData {
public:
    // No page manager and no BLOB store until CreateTable.
    TVOZTemporaryTableData(TVOZDatabaseData* DatabaseData, int32_t AllocRecordsBy, int32_t RecordsPerPage);
    // Records, indexes and the BLOB store go before the page manager; every
    // temporary file goes with them.
    ~TVOZTemporaryTableData() override;
    TVOZTableEngine Engine() const override { return TVOZTableEngine::Temporary; }

    // ---- managers ----
    void CreateRecordManager() override;
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override;
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override;
    // 30058 for a foreign key or a constraint of no known type.
    void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) override;
    // Applied after every operation, in a transaction or not.
    void ApplyChanges(int32_t SessionID, bool InTransaction) override;
    // The page manager changes its memory pages in place (see
    // TVOZTemporaryPageManager): what an operation changed stands, whether
    // it went through or failed, and is applied like any change.
    void CancelChanges(int32_t SessionID, bool InTransaction) override;

    // ---- table operations ----
    // 10132 without fields. The cursor is required; its DisableTempFiles
    // decides for the table's life whether temporary files may be made.
    void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                     TVOZConstraintDefs& ConstraintDefs) override;
    // 20017 while cursors have the table open (unless DesignMode); then the
    // object frees itself (unless DesignMode while cursors are open).
    void DeleteTable(TVOZCursor* Cursor, bool DesignMode) override;
    // Records, index entries and BLOB values go; the table gets a fresh BLOB
    // store, and its indexes stay open for the next fill. 10445 in a
    // transaction.
    void EmptyTable(TVOZCursor* Cursor) override;
    void OpenTable(TVOZCursor* Cursor) override;
    void CloseTable(TVOZCursor* Cursor) override;
    void AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) override;
    void DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) override;
    // A BLOB store when the table has BLOB fields (replacing any old one).
    void CreateBLOBFile();
    void DeleteBLOBFile();

    // ---- record bitmap numbering: the bit number is the record number ----
    int64_t GetBitmapRecordCount(int32_t SessionID) override;
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) override;
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) override;
    bool ShowAllRecordsInBitmap(int32_t SessionID, TVOZRecordBitmap& RecordBitmap) override;

    // ---- records ----
    // 10134 / 10135 without record manager / current record buffer.
    bool InsertRecord(TVOZCursor*& Cursor) override;
    // Appends Count records laid out Stride bytes apart in memory form,
    // each as InsertRecord appends the cursor's current record, and leaves
    // the cursor on the last: in one hold of the lock where appending is
    // all an insert does (no index, no record bitmap to show them in),
    // else one insert after another. False where a record is refused (the
    // ones before it stay); 10134 / 10445 as InsertRecord.
    bool AppendRecords(TVOZCursor* Cursor, const uint8_t* Records, size_t Stride, int32_t Count);
    // Whether AppendRecords takes Cursor's records in one hold of the lock
    // now (else a batch of them saves nothing).
    bool AppendsInOneHold(const TVOZCursor* Cursor);
    // Makes Records (VOZComputedRecords.h) the table's records, made when
    // read, and leaves the cursor on the last, where the table is empty
    // and appends plainly (AppendsInOneHold); else false, Records left to
    // the caller, who then appends them. True, nothing taken, for none.
    // 10134 / 10445 as InsertRecord.
    bool AppendComputed(TVOZCursor* Cursor, std::unique_ptr<TVOZComputedRecords>& Records);
    // Records of a temporary table are never changed: false.
    bool DeleteRecord(TVOZCursor* Cursor) override;
    bool UpdateRecord(TVOZCursor* Cursor) override;
    // The record size, for a table without BLOB fields: its records are
    // kept in memory form as they are.
    int32_t ReadAheadRecordSize(TVOZCursor* Cursor) override;
    // A step of a cursor that reads the whole table in its records' order
    // (a query's result read by its client) is the record manager's step
    // alone; any other read as every table takes it.
    TVOZGetRecordResult GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode) override;
    // 10136 / 10137 / 10133 without record manager.
    void InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) override;
    int64_t InternalGetRecNo(TVOZCursor* Cursor) override;
    int64_t InternalGetRecordCount(TVOZCursor* Cursor) override;

    // ---- BLOB values ----
    // 10140 without a BLOB store; 10141 / 10142 when the stored value
    // cannot be reached or read.
    TVOZStream* InternalCreateBlobStream(TVOZCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                         TVOZBLOBOpenMode OpenMode) override;
    // 10144 without a BLOB store; the value is appended (10422 / 10145).
    void WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) override;
    // 10509 / 10510 when the stored value cannot be reached or read.
    void GetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
    // 10506 without a BLOB store; the value is appended (10507 / 10508).
    void SetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
    void FreeDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                            TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;

    int32_t RecordsPerPage() const { return FRecordsPerPage; }
    int32_t AllocRecordsBy() const { return FAllocRecordsBy; }
    TVOZStream* BLOBFile() const { return FBLOBFile.get(); }
    TVOZTemporaryPageManager* TemporaryPageManager() const { return FTemporaryPageManager.get(); }
    TVOZTemporaryRecordManager* TemporaryRecordManager() const;

    // Set aside: an empty result table a keeper holds open for a later query
    // of its shape (engine/sql/plan/VOZResultTableKeeper.h). Nobody asked for
    // it by name and nobody but the keeper knows it, so the database's list
    // of tables (and TableExists) leaves it out, as it would a table already
    // dropped. Changed under the database's lock, read under it.
    void SetAside(bool Value);
    bool IsSetAside() const { return FSetAside; }

protected:
    // The index manager over the table's page manager; tests stand in their
    // own indexes through it.
    virtual std::unique_ptr<TVOZBaseIndexManager> NewIndexManager();

private:
    // Under the lock: GetRecordBuffer's grmNext from a record (neither
    // before the first nor after the last), of a table with records.
    TVOZGetRecordResult StepNext(TVOZCursor* Cursor);
    // 10445 when the cursor's session is in a transaction.
    void RefuseInTransaction(const TVOZCursor* Cursor) const;
    // AppendsInOneHold under the lock: no index, no active record bitmap.
    bool AppendsPlainly(const TVOZCursor* Cursor) const;
    // Every index emptied in place, its object left open for the next fill.
    void EmptyIndexesKeptOpen();
    // Whether a field counts on its own (AUTOINC), whose count an emptying
    // sets back: asked at every emptying of a result table, found again
    // only once the definitions' stamp has moved or the field manager is
    // another (debug builds check the answer kept at every take). A table
    // without such a field never changes its fields' counts from the start.
    bool HasAutoincFields();
    static bool FindsAutoincFields(const TVOZBaseFieldManager* Fields);
    // Appends a stored value (descriptor, then Size bytes of Data or of
    // Source from its start) and returns its offset; the codes are those of
    // the caller's positioning and writing.
    int64_t AppendBlobValue(const TVOZPartialTemporaryBLOBDescriptor& Descriptor, const uint8_t* Data,
                            rtl::TStream* Source, const TVOZNativeError& PositionError,
                            const TVOZNativeError& WriteError);
    // Reads the descriptor of the value at Offset (bounds checked against
    // the store); the store stands right after it.
    TVOZPartialTemporaryBLOBDescriptor ReadBlobDescriptor(int64_t Offset, const TVOZNativeError& PositionError,
                                                          const TVOZNativeError& ReadError);
    void FreeManagers();

    std::unique_ptr<TVOZStream> FBLOBFile;
    int32_t FRecordsPerPage;
    int32_t FAllocRecordsBy;
    std::unique_ptr<TVOZTemporaryPageManager> FTemporaryPageManager;
    bool FSetAside = false;
    // HasAutoincFields's answer, for the definitions of that stamp and that
    // field manager (none: not found yet).
    uint64_t FAutoincFieldsStamp = 0;
    const TVOZBaseFieldManager* LAutoincFieldsOf = nullptr;
    bool FHasAutoincFields = true;
};

}  // namespace voz
