// What the local cursor asks only of a disk or a temporary table: the one
// place that knows the engines' table classes.
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZLocalCursor.h"

namespace voz {

bool TVOZLocalCursor::IsFileDatabase() { return false; }

bool TVOZLocalCursor::IsDiskTable() { return false; }

bool TVOZLocalCursor::IsTemporaryTable() { return false; }

bool TVOZLocalCursor::DiskLockTable(TVOZLockType, int32_t, int32_t, bool) { return true; }

bool TVOZLocalCursor::DiskUnlockTable(TVOZLockType, bool) { return true; }

bool TVOZLocalCursor::DiskLockRecord(const TVOZPageItemID&, int32_t, int32_t) { return true; }

bool TVOZLocalCursor::DiskUnlockRecord(const TVOZPageItemID&) { return true; }

bool TVOZLocalCursor::DiskIsRecordLocked(const TVOZPageItemID&) { return false; }

void TVOZLocalCursor::DiskLoadMostUpdated() {}

void TVOZLocalCursor::DiskClearModifiedBLOBFieldsInRecordBuffer(uint8_t*) {}

void TVOZLocalCursor::DiskFreeIfNoCursorsConnected(TVOZTableData*) {}

std::unique_ptr<TVOZRecordBitmap> TVOZLocalCursor::NewRecordBitmap() {
    auto* numbering = dynamic_cast<TVOZRecordBitmapTable*>(FTableData);
    return numbering ? std::make_unique<TVOZRecordBitmap>(numbering) : nullptr;
}

}  // namespace voz
