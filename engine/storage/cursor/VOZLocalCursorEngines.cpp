// What the local cursor asks only of a disk or a temporary table: the one
// place that knows the engines' table classes.
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/VOZDiskTable.h"
#include "engine/storage/VOZTemporaryEngine.h"

namespace voz {

namespace {

TVOZDiskTableData* AsDiskTable(TVOZTableData* TableData) {
    return TableData && TableData->Engine() == TVOZTableEngine::Disk ? static_cast<TVOZDiskTableData*>(TableData)
                                                                     : nullptr;
}

}  // namespace

bool TVOZLocalCursor::IsFileDatabase() { return dynamic_cast<TVOZDiskTableDatabase*>(FDatabaseData) != nullptr; }

bool TVOZLocalCursor::IsDiskTable() { return AsDiskTable(FTableData) != nullptr; }

bool TVOZLocalCursor::IsTemporaryTable() {
    return FTableData && FTableData->Engine() == TVOZTableEngine::Temporary;
}

bool TVOZLocalCursor::TableLocksMatter() {
    // Only a disk table of a single-user database is known to grant its
    // locks without a look; anything else (no table, a table standing in
    // for a disk one) takes the lock calls as ever.
    const TVOZDiskTableData* disk = AsDiskTable(FTableData);
    return !disk || disk->LocksShared();
}

bool TVOZLocalCursor::DiskLockTable(TVOZLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) {
    return AsDiskTable(FTableData)->LockTable(SessionID(), LockType, TryCount, Delay, AllowXIRWAfterSIRW);
}

bool TVOZLocalCursor::DiskUnlockTable(TVOZLockType LockType, bool IgnoreIfNoLock) {
    return AsDiskTable(FTableData)->UnlockTable(SessionID(), LockType, IgnoreIfNoLock);
}

bool TVOZLocalCursor::DiskLockRecord(const TVOZPageItemID& RecordID, int32_t TryCount, int32_t Delay) {
    return AsDiskTable(FTableData)->LockRecord(SessionID(), RecordID, TryCount, Delay);
}

bool TVOZLocalCursor::DiskUnlockRecord(const TVOZPageItemID& RecordID) {
    return AsDiskTable(FTableData)->UnlockRecord(SessionID(), RecordID);
}

bool TVOZLocalCursor::DiskIsRecordLocked(const TVOZPageItemID& RecordID) {
    return AsDiskTable(FTableData)->IsRecordLocked(SessionID(), RecordID);
}

bool TVOZLocalCursor::ReadFileCommitState(int32_t& State) {
    TVOZDiskTableData* disk = AsDiskTable(FTableData);
    return disk && disk->ReadFileCommitState(State);
}

void TVOZLocalCursor::DiskLoadMostUpdated() { AsDiskTable(FTableData)->LoadMostUpdatedBeforeChange(SessionID()); }

void TVOZLocalCursor::DiskClearModifiedBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
    AsDiskTable(FTableData)->ClearModifiedBLOBFieldsInRecordBuffer(RecordBuffer);
}

void TVOZLocalCursor::DiskFreeIfNoCursorsConnected(TVOZTableData* TableData) {
    if (TVOZDiskTableData* disk = AsDiskTable(TableData)) disk->FreeIfNoCursorsConnected();
}

std::unique_ptr<TVOZRecordBitmap> TVOZLocalCursor::NewRecordBitmap() {
    auto* numbering = dynamic_cast<TVOZRecordBitmapTable*>(FTableData);
    return numbering ? std::make_unique<TVOZRecordBitmap>(numbering) : nullptr;
}

}  // namespace voz
