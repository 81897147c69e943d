// The disk table's reads: the record search's entry points and the record
// numbers, each a shared read in multi-user mode, and the numbering of the
// cursors' record bitmaps.
//
// In multi-user mode another process may have committed changes to the
// table since this one last looked: records added or removed, the counters
// moved on. A read therefore holds the table's shared lock for its whole
// run (no process can change the table meanwhile), reloads the counters
// first (so that the record count, the change counter that dates bitmaps
// and temporary indexes, and the autoincrement values are the file's), and
// brings the cursor's temporary indexes up to date before it walks them.
// While the lock is held and the counter was read under it, the page cache
// may trust the pages it last used under that counter.
//
// Reads nest (SetRecNo counts first, Locate reads the record it found): the
// shared lock and the work on the table are counted, so an inner read only
// adds to what the outer one holds.
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZTemporaryEngine.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/disk/VOZDiskTableData.h"

namespace voz {

namespace {

// The shared table lock let go on every way out; a failure to let it go
// must not hide the read's own outcome.
class TSharedTableLock {
public:
    TSharedTableLock(TVOZDiskTableData& Table, int32_t SessionID) : FTable(Table), FSessionID(SessionID) {}
    ~TSharedTableLock() {
        try {
            FTable.UnlockTable(FSessionID, ltS, true);
        } catch (...) {
        }
    }
    TSharedTableLock(const TSharedTableLock&) = delete;
    TSharedTableLock& operator=(const TSharedTableLock&) = delete;

private:
    TVOZDiskTableData& FTable;
    int32_t FSessionID;
};

// The page cache told that work on the table runs, for a scope.
class TTableWork {
public:
    TTableWork(TVOZDiskTablePagesCacheManager* Tracking, int32_t SessionID, int32_t TableID)
        : FTracking(Tracking), FSessionID(SessionID), FTableID(TableID) {
        if (FTracking) FTracking->BeginWorkWithTable(FSessionID, FTableID);
    }
    ~TTableWork() {
        if (FTracking) FTracking->EndWorkWithTable(FSessionID, FTableID);
    }
    TTableWork(const TTableWork&) = delete;
    TTableWork& operator=(const TTableWork&) = delete;

private:
    TVOZDiskTablePagesCacheManager* FTracking;
    int32_t FSessionID, FTableID;
};

}  // namespace

// Out of line: inlined, its frame (the locks, the work announced) would be
// set up and taken down by a search or a record read in single-user mode
// too, which passes it by.
[[gnu::noinline]] bool TVOZDiskTableData::SharedRead(TVOZCursor* Cursor, int32_t TryCount, int32_t Delay,
                                                     const TVOZNativeError* LockError, bool CountOnly,
                                                     bool SyncIndexes, TVOZReadStep Op) {
    if (!FDatabaseData->MultiUser()) {
        Op();
        return true;
    }
    TVOZTableDataLock lock(*this);
    const int32_t sessionID = SessionIDOf(Cursor);
    if (!LockTable(sessionID, ltS, TryCount, Delay, true)) {
        if (LockError) throw EVOZException(*LockError);
        return false;
    }
    TSharedTableLock shared(*this, sessionID);
    LoadMostUpdated(sessionID);
    TTableWork work(CountOnly ? nullptr : DiskPageManager()->TablePagesCacheManager(), sessionID, FTableID);
    if (SyncIndexes && Cursor && FIndexManager) {
        bool changed = false;
        FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
        if (changed && FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(sessionID);
    }
    Op();
    return true;
}

// ---------------------------------------------------------------------------
// The record search's entry points

TVOZGetRecordResult TVOZDiskTableData::GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode) {
    // A walk reads every record through here: without a shared read to
    // wrap, none is built per record.
    if (!FDatabaseData->MultiUser()) return TVOZTableData::GetRecordBuffer(Cursor, GetRecordMode);
    TVOZGetRecordResult result = grrError;
    // A read that cannot have the table is an answer, not an error.
    SharedRead(Cursor, GetRecordTableLockRetries, GetRecordTableLockDelay, nullptr, false, true,
               [&] { result = TVOZTableData::GetRecordBuffer(Cursor, GetRecordMode); });
    return result;
}

int32_t TVOZDiskTableData::RecordReadBackSize(TVOZCursor*) {
    if (FDatabaseData->MultiUser() || !FRecordManager || !FFieldManager || HasBlobFields())
        return 0;
    return FRecordManager->RecordBufferSize();
}

bool TVOZDiskTableData::Locate(TVOZCursor* Cursor, TVOZExpression* SearchExpression) {
    bool found = false;
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20214, false, true,
               [&] { found = TVOZTableData::Locate(Cursor, SearchExpression); });
    return found;
}

bool TVOZDiskTableData::FindKey(TVOZCursor* Cursor, TVOZSearchCondition SearchCondition) {
    // A search in single-user mode has no shared read to wrap.
    if (!FDatabaseData->MultiUser()) return TVOZTableData::FindKey(Cursor, SearchCondition);
    bool found = false;
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20215, false, true,
               [&] { found = TVOZTableData::FindKey(Cursor, SearchCondition); });
    return found;
}

int64_t TVOZDiskTableData::GetRecordCount(TVOZCursor* Cursor) {
    int64_t count = 0;
    // A restricted view counts through its bitmap, which a search of the
    // records fills: the whole read, not only the counter.
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20218, false, true,
               [&] { count = TVOZTableData::GetRecordCount(Cursor); });
    return count;
}

// ---------------------------------------------------------------------------
// Record numbers

void TVOZDiskTableData::SetRecNo(TVOZCursor* Cursor, int64_t RecNo) {
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20216, false, true,
               [&] { TVOZTableData::SetRecNo(Cursor, RecNo); });
}

int64_t TVOZDiskTableData::GetRecNo(TVOZCursor* Cursor) {
    int64_t recNo = -1;
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20217, false, true,
               [&] { recNo = TVOZTableData::GetRecNo(Cursor); });
    return recNo;
}

void TVOZDiskTableData::InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) {
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20219, false, false, [&] {
        DiskRecordManager()->SetRecNo(SessionIDOf(Cursor), Cursor->CurrentRecordID, RecNo);
    });
}

int64_t TVOZDiskTableData::InternalGetRecNo(TVOZCursor* Cursor) {
    int64_t recNo = -1;
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20220, false, false, [&] {
        DiskRecordManager()->GetRecNo(SessionIDOf(Cursor), Cursor->CurrentRecordID, recNo);
    });
    return recNo;
}

int64_t TVOZDiskTableData::InternalGetRecordCount(TVOZCursor* Cursor) {
    int64_t count = 0;
    SharedRead(Cursor, SearchTableLockRetries, SearchTableLockDelay, &err::E20218, true, false,
               [&] { count = FRecordManager->RecordCount(); });
    return count;
}

// ---------------------------------------------------------------------------
// Record bitmap numbering: bit PageNo x N + slot, N records per page

int64_t TVOZDiskTableData::GetBitmapRecordCount(int32_t SessionID) {
    TVOZDiskRecordManager* records = DiskRecordManager();
    int32_t lastPage = -1;
    if (!records->RecordPageIndex().GetLastRecordPage(SessionID, lastPage)) return 1;
    // In 32 bits, as the bitmap numbers are.
    return static_cast<int32_t>(static_cast<uint32_t>(lastPage + 1) *
                                static_cast<uint32_t>(records->MaxRecordsOnPage()));
}

int64_t TVOZDiskTableData::GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) {
    return int64_t(RecordID.PageNo) * DiskRecordManager()->MaxRecordsOnPage() + RecordID.PageItemNo;
}

TVOZPageItemID TVOZDiskTableData::GetRecordIDByBitmapRecNo(int64_t RecordNo) {
    const int32_t n = DiskRecordManager()->MaxRecordsOnPage();
    return TVOZPageItemID{static_cast<int32_t>(RecordNo / n), static_cast<uint16_t>(RecordNo % n)};
}

}  // namespace voz
