// One table of a database file, shared by every cursor of the process that
// has it open: its three internal files (metadata, counters, lock bytes),
// its record and BLOB managers, and the writes that store a record with
// its BLOB values and index entries and commit them.
//
// Files of a table. The metadata file (page type 8, ZLIB at mode 1) holds
// the field, index and constraint definitions' streams, then the record
// page index's root page (Int32) and the BLOB page index's root page
// (Int32). The counters file (page type 9, not compressed):
//    0        N       Int32: autoincrement values kept, one per field
//    4        8 x N   the last autoincrement value of each field (Int64)
//    4 + 8N   Int32   TableState: the record manager's change counter
//    8 + 8N   Int32   RecordCount: the low 32 bits of the record count
// The locks file (page type 7) has 12 bytes per session slot.
//
// A change that fails leaves nothing behind. Outside a transaction or a
// batch an insert, update or delete either commits whole or, when any step
// fails, cancels every page it changed and reloads the counters before the
// error (or the false result) reaches the caller, so that the next commit
// of the session can never write half of it. Inside a transaction or a
// batch the changed pages stay the session's, and the caller cancels them
// (a transaction can then only be rolled back).
//
// The table's change counter never goes back, not even when the table is
// emptied: a cached page or index that remembers an old value can never
// pass as current.
//
// The table reaches its database through TVOZDiskTableDatabase; every
// operation runs under the table data's lock, which is the database's.
//
// Keeping a closed table loaded. Loading a table (its entry in the table
// list, its three files, the definitions from the compressed metadata,
// the managers) costs far more than one small statement's work, and SQL
// statements open and close their table every time. So when the last
// cursor closes, the table stays loaded ("parked") and the next open takes
// it as it is, provided nothing but this object can have changed the
// table meanwhile: a single-user file held for writing by this process,
// with one session on it, and a plain close (no exclusive cursor, no
// repair, no temporary index, no BLOB value left in the cache). Every
// change of the table's definitions or of its place in the file (delete,
// empty, rename, index changes, repair) opens the table exclusively, which
// lets a parked table go first; a roll-back lets it go too, since it may
// undo definitions that the loaded managers hold. A parked table keeps no
// table lock and no page.
//
// Counters inside a transaction. A record change of a single-user file
// inside a transaction keeps the counters' stored form in memory as the
// session's truth instead of writing the counters file each time, and
// registers with the page manager (VOZCommitWrites.h): the session's commit
// writes them first, so they reach the file in the same commit as the
// records; a roll-back drops them, and the counters are read from the file
// again. Every load for the session takes them while the registration's
// stamp still stands; a direct save of the counters (empty, repair) and the
// close of the table files write or settle them first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZErrors.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/disk/VOZCommitWrites.h"
#include "engine/storage/disk/VOZReadStep.h"

namespace voz {

class TVOZCompressedBLOBStream;
class TVOZDiskBlobManager;
class TVOZDiskPageManager;
class TVOZDiskRecordManager;
class TVOZDiskTableDatabase;
class TVOZInternalDBTransactedAccessFile;
class TVOZTableLocksFile;
class TVOZTemporaryPageManager;

class TVOZDiskTableData : public TVOZTableData, private TVOZCommitWrite {
public:
    // DatabaseData must implement TVOZDiskTableDatabase and keep a disk
    // page manager.
    explicit TVOZDiskTableData(TVOZDatabaseData* DatabaseData);
    ~TVOZDiskTableData() override;
    TVOZTableEngine Engine() const override { return TVOZTableEngine::Disk; }

    // ---- managers ----
    void CreateRecordManager() override;
    void CreateFieldManager(TVOZFieldDefs& FieldDefs) override;
    // Also makes the temporary page manager that keeps the temporary
    // indexes (temporary files allowed unless disabled).
    void CreateIndexManager(TVOZIndexDefs& IndexDefs) override;
    // 30040 for a foreign key or a constraint of no known type.
    void CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) override;
    void CreateBlobManager();
    // The disk record size of the fields; 20142 for a table without fields.
    int32_t GetDiskRecordBufferSize();

    // ---- changes ----
    // The base operation, then always the temporary page manager's.
    void ApplyChanges(int32_t SessionID, bool InTransaction) override;
    void CancelChanges(int32_t SessionID, bool InTransaction) override;
    // Counters reloaded, the temporary pages of the session dropped, the
    // base rollback, then the temporary pages committed.
    void Rollback(int32_t SessionID) override;

    // ---- table operations ----
    // 20128 without fields.
    void CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                     TVOZConstraintDefs& ConstraintDefs) override;
    void DeleteTable(TVOZCursor* Cursor, bool DesignMode) override;
    void EmptyTable(TVOZCursor* Cursor) override;
    void RenameTable(const std::string& NewTableName, TVOZCursor* Cursor) override;
    // 20242 for an exclusive open while other cursors of the process have
    // the table; 20208 / 20209 when the table lock cannot be had.
    void OpenTable(TVOZCursor* Cursor) override;
    void CloseTable(TVOZCursor* Cursor) override;
    void RenameField(const std::string& FieldName, const std::string& NewFieldName) override;
    void AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) override;
    void DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) override;
    // 20212 when the database is open read-only (a file that cannot be
    // written, or a single-user file another process holds): every change
    // of the table, its records and its definitions is refused with it
    // before a page is touched.
    void CheckWritable() const;
    // Frees the object when no cursor has it open and it is not kept
    // loaded (Parked); true when it did.
    bool FreeIfNoCursorsConnected();
    // Kept loaded with no cursor: see "Keeping a closed table loaded".
    bool Parked() const { return FParked; }
    // Lets a kept table go: its managers and files are freed, so that the
    // next open loads them afresh. Nothing for a table that is not kept.
    void Unpark();

    // ---- record bitmap numbering: N records per record page ----
    int64_t GetBitmapRecordCount(int32_t SessionID) override;
    int64_t GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) override;
    TVOZPageItemID GetRecordIDByBitmapRecNo(int64_t RecordNo) override;

    // ---- records ----
    // 20135 / 20136 without record manager / record buffer.
    bool InsertRecord(TVOZCursor*& Cursor) override;
    // 20137 without record manager.
    bool DeleteRecord(TVOZCursor* Cursor) override;
    // 20138 / 20139 without record manager / record buffer.
    bool UpdateRecord(TVOZCursor* Cursor) override;
    // ---- reads: in multi-user mode each is a shared read (SharedRead) ----
    // grrError when the shared table lock cannot be had.
    TVOZGetRecordResult GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode) override;
    // A record page keeps a record's memory form byte for byte, BLOB
    // fields aside (they hold a stored id there and a cache handle in
    // memory): the memory record's size, 0 for a table with BLOB fields and
    // in multi-user mode (another process may change the record between the
    // post and the read).
    int32_t RecordReadBackSize(TVOZCursor* Cursor) override;
    // 20214 / 20215 / 20218 / 20216 / 20217 when the shared table lock
    // cannot be had.
    bool Locate(TVOZCursor* Cursor, TVOZExpression* SearchExpression) override;
    bool FindKey(TVOZCursor* Cursor, TVOZSearchCondition SearchCondition) override;
    int64_t GetRecordCount(TVOZCursor* Cursor) override;
    void SetRecNo(TVOZCursor* Cursor, int64_t RecNo) override;
    int64_t GetRecNo(TVOZCursor* Cursor) override;
    // Physical record numbers and the table's own count (20219, 20220,
    // 20218 when the shared table lock cannot be had).
    void InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) override;
    int64_t InternalGetRecNo(TVOZCursor* Cursor) override;
    int64_t InternalGetRecordCount(TVOZCursor* Cursor) override;
    int64_t LastAutoincValue(int32_t FieldNo, TVOZBaseSession* Session) override;

    // ---- BLOB values ----
    void ClearBlobsCacheInRecordBuffer(uint8_t* Buffer) override;
    // The stream through which a cursor reads or writes one BLOB field: it
    // owns the temporary stream that holds the stored bytes. 20149 for a
    // field whose block size is 0, 20248 for a stored value whose plain
    // size is negative.
    TVOZStream* InternalCreateBlobStream(TVOZCursor* Cursor, bool ToInsert, int32_t FieldNo,
                                         TVOZBLOBOpenMode OpenMode) override;
    void WriteBLOBFieldToRecordBuffer(TVOZCursor* Cursor, int32_t FieldNo, TVOZStream* BLOBStream) override;
    void ClearBLOBFieldInRecordBuffer(uint8_t* RecordBuffer, int32_t FieldNo) override;
    void ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) override;
    // Drops the unsaved changes of every BLOB field of the buffer.
    void ClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer);
    void GetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
    void SetDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                           TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;
    void FreeDirectBlobData(TVOZCursor* Cursor, int32_t FieldNo, uint8_t* RecordBuffer,
                            TVOZPartialTemporaryBLOBDescriptor& BLOBDescriptor, uint8_t*& pBlobData) override;

    // ---- locks (all succeed at once in single-user mode) ----
    // Whether the table's locks do anything: only in multi-user mode,
    // where other processes share the file. Asked by a hold that would
    // otherwise take and give back a lock that is granted without a look.
    bool LocksShared() const { return DatabaseData()->MultiUser(); }
    bool LockTable(int32_t SessionID, TVOZLockType LockType, int32_t TryCount, int32_t Delay,
                   bool AllowXIRWAfterSIRW);
    bool UnlockTable(int32_t SessionID, TVOZLockType LockType, bool IgnoreIfNoLock);
    bool LockRecord(int32_t SessionID, const TVOZPageItemID& RecordID, int32_t TryCount, int32_t Delay);
    bool UnlockRecord(int32_t SessionID, const TVOZPageItemID& RecordID);
    bool IsRecordLocked(int32_t SessionID, const TVOZPageItemID& RecordID);

    // ---- table files and counters ----
    void CreateTableFiles();
    void OpenTableFiles(int32_t MetadataFilePageNo, int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo);
    void DeleteTableFiles();
    void FreeTableFiles();
    void LoadMetadataFile(int32_t SessionID);
    void SaveMetadataFile(int32_t SessionID);
    // 20176 without a counters file.
    void LoadMostUpdated(int32_t SessionID);
    // The counters as the session sees them, before the session changes
    // them (an insert): reloaded unless nothing but this session can have
    // changed them since it last loaded or saved them, i.e. a single-user
    // file held for writing by this process with no other session on it,
    // and no change of the table in memory since. The counters then count
    // as changed until the next save or load.
    void LoadMostUpdatedBeforeChange(int32_t SessionID);
    // 20164 when the counters would not fit their buffer. Written now,
    // over anything kept for the session's commit.
    void SaveMostUpdated(int32_t SessionID);
    // Counters kept in memory for the session's commit (see the top).
    bool CountersKeptForCommit(int32_t SessionID) const;
    void CleanMostUpdated(int32_t SessionID);

    // ---- repair ----
    // 10512 for a table whose disk record does not fit a page's data.
    void RebuildRecordPageIndex(int32_t SessionID);
    void ValidateRecordPageIndex(TVOZCursor* Cursor);
    // Counters and record page index checked; on any failure the index is
    // rebuilt and both files written anew, committed for the session.
    void ValidateAndRepairMostUpdatedAndRecordPageIndex(TVOZCursor* Cursor);

    int32_t TableID() const { return FTableID; }
    bool Exclusive() const { return FExclusive; }
    int32_t LastUsedTableState() const { return FLastUsedTableState; }
    // The file's commit count now (TVOZDiskPageManager::ReadCommitState),
    // under the table data's lock; false when it cannot be read.
    bool ReadFileCommitState(int32_t& State);
    TVOZDiskRecordManager* DiskRecordManager() const;
    TVOZDiskBlobManager* BlobManager() const { return FBlobManager.get(); }
    // The pages of the temporary indexes; none until the first of them
    // wants its pages.
    TVOZTemporaryPageManager* TemporaryPageManager() const { return FTemporaryPageManager.get(); }
    TVOZTableLocksFile* TableLocksFile() const { return FTableLocksFile.get(); }
    TVOZInternalDBTransactedAccessFile* TableMetadataFile() const { return FTableMetadataFile.get(); }
    TVOZInternalDBTransactedAccessFile* TableMostUpdatedFile() const { return FTableMostUpdatedFile.get(); }

protected:
    // A read in multi-user mode: under the table data's lock, a shared
    // table lock (LockError raised when it cannot be had; without one the
    // answer is false and Op does not run), the counters reloaded, work on
    // the table announced (unless CountOnly) and the temporary indexes
    // brought up to date (when SyncIndexes); Op runs, and everything is
    // given back on every path. Single-user: Op alone.
    bool SharedRead(TVOZCursor* Cursor, int32_t TryCount, int32_t Delay, const TVOZNativeError* LockError,
                    bool CountOnly, bool SyncIndexes, TVOZReadStep Op);
    // The index manager, its temporary indexes' pages asked of
    // TemporaryPages; tests stand in their own indexes through it.
    virtual std::unique_ptr<TVOZBaseIndexManager> NewIndexManager(
        std::function<TVOZPageManager*()> TemporaryPages);
    // The temporary page manager, made at the first call.
    TVOZPageManager* TemporaryIndexPages();
    // The page manager of the database, as the disk engine's.
    TVOZDiskPageManager* DiskPageManager() const;
    TVOZDiskTableDatabase* Database() const { return LDatabase; }

private:
    // The common end of a change outside a transaction or batch that
    // failed: the pages it changed are dropped and the counters reloaded.
    void UndoFailedChange(TVOZCursor* Cursor);
    // Commits the change unless the cursor is in a batch.
    void FinishChange(TVOZCursor* Cursor);
    // The counters' stored form into Buf (32 bytes per field and one more);
    // its size.
    int32_t CountersBytes(std::vector<uint8_t>& Buf) const;
    // The counters kept for the session's commit instead of written.
    void KeepCountersForCommit(int32_t SessionID);
    // The entry kept for the session; nil when none is.
    struct KeptCounters;
    KeptCounters* FindKept(int32_t SessionID);
    // What is kept for the session goes into the counters file now / is
    // dropped; the registration ends either way.
    void WriteKeptCounters(int32_t SessionID);
    void ForgetKeptCounters(int32_t SessionID);
    void WriteAtCommit(int32_t SessionID) override;
    void DropAtCancel(int32_t SessionID) noexcept override;
    void FreeManagers();
    // Whether the table, whose last cursor Cursor is closing, may stay
    // loaded for the next open.
    bool MayPark(const TVOZCursor* Cursor) const;
    // Whether a kept table may serve Cursor's open as it stands.
    bool MayReuseParked(const TVOZCursor* Cursor) const;
    // The tables byte held for a scope (unless the table list is already
    // being changed by an outer operation).
    class TablesByte;

    TVOZDiskTableDatabase* LDatabase;
    int32_t FTableID = 0;
    std::unique_ptr<TVOZTableLocksFile> FTableLocksFile;
    std::unique_ptr<TVOZInternalDBTransactedAccessFile> FTableMetadataFile;
    std::unique_ptr<TVOZInternalDBTransactedAccessFile> FTableMostUpdatedFile;
    std::unique_ptr<TVOZDiskBlobManager> FBlobManager;
    std::unique_ptr<TVOZTemporaryPageManager> FTemporaryPageManager;
    bool FExclusive = false;
    bool FIsChangingTableList = false;
    bool FParked = false;
    int32_t FLastUsedTableState = -1;
    // The session whose view of the counters file the counters in memory
    // match, as of table state FCountersTableState; -1 when not known.
    int32_t FCountersSessionID = -1;
    int32_t FCountersTableState = 0;
    // The counters kept for a session's commit, with the stamp of their
    // registration with the page manager.
    struct KeptCounters {
        int32_t SessionID = 0;
        uint64_t Stamp = 0;
        std::vector<uint8_t> Bytes;
    };
    std::vector<KeptCounters> FKeptCounters;
    // The buffer the counters are put together in, kept for the next time.
    std::vector<uint8_t> FCountersBuffer;
};

}  // namespace voz
