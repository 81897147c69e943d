// The local cursor's record-level changes: edit, cancel, post and delete,
// with their conflict tests and, in multi-user mode, their table and record
// locks.
#include <cstring>
#include <exception>
#include <memory>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZLocalCursor.h"

namespace voz {

namespace {

// Frees the cursor's record buffer copies through the memory manager that allocated them, so the
// copy in ReReadAndCompare goes on every exit, a throw from the read included.
struct TRecordBufferDeleter {
    void operator()(uint8_t* p) const { MemoryManager().FreeMem(p); }
};
using TOwnedRecordBuffer = std::unique_ptr<uint8_t, TRecordBufferDeleter>;

// The cursor's result codes.
constexpr int32_t ecInsertFailed = -1;
constexpr int32_t ecUpdateFailed = -2;
constexpr int32_t ecDeleteFailed = -3;
constexpr int32_t ecChangedBeforePost = -4;
constexpr int32_t ecChangedBeforeDelete = -5;
constexpr int32_t ecGoneBeforePost = -6;
constexpr int32_t ecGoneBeforeDelete = -7;
constexpr int32_t ecConstraintFailed = -8;
constexpr int32_t ecEditTemporary = -9;
constexpr int32_t ecDeleteTemporary = -10;
constexpr int32_t ecRecordLocked = -12;
constexpr int32_t ecTableLocked = -13;

}  // namespace

// Copies the current buffer, reads the record at CurrentRecordID over it, and compares the result
// with Before, or with the copy when Before is null. Callers set CurrentRecordID first: PostBody
// and DeleteBody load it from the buffer's bookmark, and OtherUserEditCheck uses the cursor's
// position.
TVOZGetRecordResult TVOZLocalCursor::ReReadAndCompare(const uint8_t* Before, bool& Changed) {
    Changed = false;
    TOwnedRecordBuffer copy(static_cast<uint8_t*>(MemoryManager().GetMem(FRecordBufferSize)));
    // The copy must be taken before GetRecordBuffer overwrites the buffer; it is both what the
    // buffer gets back and the comparison base when Before is null.
    std::memcpy(copy.get(), FCurrentRecordBuffer, static_cast<size_t>(FRecordBufferSize));
    // The buffer holds what it held before the read in every case; BLOB
    // data the read cached in it is let go first.
    struct TPutBack {
        TVOZLocalCursor* Cursor;
        uint8_t* Copy;
        // Runs after the return value is formed, or during a throw. The BLOB cache of the re-read
        // contents is cleared before the memcpy, because the memcpy overwrites those cache entries
        // with the old bytes.
        ~TPutBack() {
            Cursor->FTableData->ClearBlobsCacheInRecordBuffer(Cursor->FCurrentRecordBuffer);
            std::memcpy(Cursor->FCurrentRecordBuffer, Copy, static_cast<size_t>(Cursor->FRecordBufferSize));
        }
    } putBack{this, copy.get()};
    const TVOZGetRecordResult result = FTableData->GetRecordBuffer(this, grmCurrent);
    // Changed is set only for grrOK. On any other result it stays false, and callers report the
    // record as gone (-6 or -7), not as changed.
    if (result == grrOK)
        Changed = !FTableData->FieldManager()->CompareRecordBuffers(Before ? Before : copy.get(), FCurrentRecordBuffer);
    return result;
}

// Takes the table lock, then the record lock, then re-reads the record. On success both locks stay
// held for the later InternalPost or InternalCancel to release. On a failed record lock, a
// conflict or a throw, whatever was taken is released before returning.
void TVOZLocalCursor::OtherUserEditCheck() {
    // Inside a transaction the edit takes XIRW, otherwise SIRW. Post and cancel later unlock SIRW,
    // passing IgnoreIfNoLock so that a transaction's missing SIRW is not an error.
    const TVOZLockType lockType = SessionInTransaction() ? ltXIRW : ltSIRW;
    const TVOZLocalCursorRetries& retries = LocalCursorRetries();
    if (!DiskLockTable(lockType, retries.EditTableLockRetries, retries.EditTableLockDelay, true)) {
        FErrorCode = ecTableLocked;
        return;
    }
    if (!DiskLockRecord(CurrentRecordID, retries.RecordLockRetries, retries.RecordLockDelay)) {
        DiskUnlockTable(lockType, false);
        FErrorCode = ecRecordLocked;
        return;
    }
    try {
        bool changed = false;
        // A null Before compares against the buffer as it stood before the re-read, that is, the
        // record as the edit found it.
        const TVOZGetRecordResult result = ReReadAndCompare(nullptr, changed);
        if (result != grrOK)
            FErrorCode = ecGoneBeforePost;
        else if (changed)
            FErrorCode = ecChangedBeforePost;
    } catch (...) {
        DiskUnlockRecord(CurrentRecordID);
        DiskUnlockTable(lockType, false);
        throw;
    }
    // Any nonzero code means the edit does not go ahead, so neither lock may stay held.
    if (FErrorCode != 0) {
        DiskUnlockRecord(CurrentRecordID);
        DiskUnlockTable(lockType, false);
    }
}

void TVOZLocalCursor::InternalEdit() {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    FErrorCode = 0;
    if (IsTemporaryTable()) {
        FErrorCode = ecEditTemporary;
        return;
    }
    // For a single-user session or a non-disk table no check runs, and FErrorCode stays 0.
    if (IsDiskTable() && MultiUserSession()) OtherUserEditCheck();
}

void TVOZLocalCursor::InternalCancel(bool ToInsert) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    FErrorCode = 0;
    // Write streams are closed first, so their data lands in the buffer. Only then are the
    // buffer's BLOB fields cleared below.
    ClearBLOBStreams(true);
    const bool disk = IsDiskTable();
    if (disk)
        DiskClearModifiedBLOBFieldsInRecordBuffer(FCurrentRecordBuffer);
    else if (!ToInsert)
        // BLOB values written for the edit and never posted go; the stored
        // record keeps its own (the record is read again after a cancel).
        table.ClearBlobsCacheInRecordBuffer(FCurrentRecordBuffer);
    if (ToInsert) table.ClearBLOBFieldsInRecordBuffer(FCurrentRecordBuffer);
    // Releases the locks of OtherUserEditCheck; an insert took none. Inside a transaction the
    // table lock is left held.
    if (MultiUserSession() && !ToInsert && disk) {
        DiskUnlockRecord(CurrentRecordID);
        if (!SessionInTransaction()) DiskUnlockTable(ltSIRW, true);
    }
}

// DiskLoadMostUpdated runs before the autoincrements, so the new values come from the file's
// current counters. The autoincrements run before the constraint check, so the check sees final
// values. Example: an update in batch mode with DoUniqueAndPrimaryKeysCheckOnUpdate false passes
// false and skips the unique checks; an insert always passes true.
void TVOZLocalCursor::PostBody(bool ToInsert) {
    TVOZTableData& table = *FTableData;
    try {
        if (ToInsert) {
            if (IsDiskTable()) DiskLoadMostUpdated();
            table.FieldManager()->ApplyAutoincsToRecordBuffer(FSession, FCurrentRecordBuffer);
        }
        if (!IsTemporaryTable())
            table.ConstraintManager()->CheckConstraints(SessionID(), FCurrentRecordBuffer, FEditRecordBuffer, ToInsert,
                                                        CurrentRecordID, true,
                                                        ToInsert || !FBatchUpdate || DoUniqueAndPrimaryKeysCheckOnUpdate);
    } catch (const std::exception& e) {
        // Any std::exception from these steps ends the post with -8 and its message. Nothing has
        // been written to the table yet.
        FErrorCode = ecConstraintFailed;
        FErrorMessage = e.what();
        return;
    }
    // Open write streams are put into the buffer before the table stores it, so the stored record
    // carries their data.
    ClearBLOBStreams(true);
    if (ToInsert) {
        TVOZCursor* self = this;
        FErrorCode = table.InsertRecord(self) ? 0 : ecInsertFailed;
        // The bookmark and its inserted flag are written even when the insert failed. Only a
        // successful insert is kept for the read-back.
        CurrentRecordID.SaveTo(FCurrentRecordBuffer + FBookmarkOffset);
        FCurrentRecordBuffer[FBookmarkOffset + TVOZPageItemID::StoredSize] = BookmarkFlagInserted;
        if (FErrorCode == 0) KeepPostedRecord(table);
        return;
    }
    CurrentRecordID = TVOZPageItemID::LoadFrom(FCurrentRecordBuffer + FBookmarkOffset);
    bool changed = false;
    // Compared with FEditRecordBuffer, the record as the edit began. The buffer gets the edited
    // values back afterwards, so UpdateRecord writes them.
    const TVOZGetRecordResult result = ReReadAndCompare(FEditRecordBuffer, changed);
    if (result != grrOK)
        FErrorCode = ecGoneBeforePost;
    else if (changed)
        FErrorCode = ecChangedBeforePost;
    else
        FErrorCode = table.UpdateRecord(this) ? 0 : ecUpdateFailed;
}

void TVOZLocalCursor::InternalPost(bool ToInsert) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    FErrorCode = 0;
    FErrorMessage.clear();
    const bool disk = IsDiskTable();
    if (!MultiUserSession() || !disk) {
        // A table of no other process: nothing to lock between processes.
        PostBody(ToInsert);
        return;
    }
    const bool inTransaction = SessionInTransaction();
    const TVOZLockType lockType = inTransaction ? ltXIRW : ltRW;
    const TVOZLocalCursorRetries& retries = LocalCursorRetries();
    if (!LockTableWithRetries(lockType, retries.PostTableLockRetries, retries.PostTableLockDelay)) {
        FErrorCode = ecTableLocked;
        return;
    }
    // The failure is held rather than rethrown at once, so the table and record locks below are
    // released first.
    std::exception_ptr failure;
    try {
        PostBody(ToInsert);
    } catch (...) {
        failure = std::current_exception();
    }
    // The edit's locks stay after a constraint refusal: the record is still
    // being edited.
    if (!ToInsert && FErrorCode != ecConstraintFailed) {
        // Releases the record lock and the SIRW taken by OtherUserEditCheck. IgnoreIfNoLock is
        // true in a transaction, where the edit held XIRW instead.
        DiskUnlockRecord(CurrentRecordID);
        DiskUnlockTable(ltSIRW, inTransaction);
    }
    // Outside a transaction the post's RW lock goes now. Inside one, XIRW stays held.
    if (!inTransaction) DiskUnlockTable(ltRW, false);
    if (failure) std::rethrow_exception(failure);
}

void TVOZLocalCursor::DeleteBody() {
    if (IsTemporaryTable()) {
        FErrorCode = ecDeleteTemporary;
        return;
    }
    // The ID comes from the bookmark, the same one InternalDelete locked, so the re-read and the
    // delete hit that record.
    CurrentRecordID = TVOZPageItemID::LoadFrom(FCurrentRecordBuffer + FBookmarkOffset);
    bool changed = false;
    // Compared field by field as an edit is: the cached BLOB data and the
    // bookmark's flag byte of the buffer say nothing about the record.
    const TVOZGetRecordResult result = ReReadAndCompare(nullptr, changed);
    if (result != grrOK)
        FErrorCode = ecGoneBeforeDelete;
    else if (changed)
        FErrorCode = ecChangedBeforeDelete;
    else
        FErrorCode = FTableData->DeleteRecord(this) ? 0 : ecDeleteFailed;
}

void TVOZLocalCursor::InternalDelete() {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    FErrorCode = 0;
    const bool disk = IsDiskTable();
    if (!MultiUserSession() || !disk) {
        DeleteBody();
        return;
    }
    const bool inTransaction = SessionInTransaction();
    const TVOZLockType lockType = inTransaction ? ltXIRW : ltRW;
    const TVOZLocalCursorRetries& retries = LocalCursorRetries();
    if (!LockTableWithRetries(lockType, retries.DeleteTableLockRetries, retries.DeleteTableLockDelay)) {
        FErrorCode = ecTableLocked;
        return;
    }
    // Read before DeleteBody runs, so the unlock below releases exactly the record that was
    // locked.
    const TVOZPageItemID recordID = TVOZPageItemID::LoadFrom(FCurrentRecordBuffer + FBookmarkOffset);
    if (!DiskLockRecord(recordID, retries.RecordLockRetries, retries.RecordLockDelay)) {
        DiskUnlockTable(lockType, false);
        FErrorCode = ecRecordLocked;
        return;
    }
    std::exception_ptr failure;
    try {
        DeleteBody();
    } catch (...) {
        failure = std::current_exception();
    }
    DiskUnlockRecord(recordID);
    // The record lock is released in every case. The table's RW lock is released only outside a
    // transaction; inside one the XIRW lock stays held.
    if (!inTransaction) DiskUnlockTable(ltRW, false);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace voz
