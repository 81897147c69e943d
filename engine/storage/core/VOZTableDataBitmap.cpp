// The table data's side of its cursors' record bitmaps: numbering by index
// position, initialising, refreshing and building a cursor's bitmap.
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

bool TVOZTableData::ShowAllRecordsInBitmap(int32_t, TVOZRecordBitmap&) { return false; }

// Gives -1 when there is no record manager, and InitRecordBitmap stamps the bitmap with whatever
// this returns.
int32_t TVOZTableData::GetRecordManagerTableState() { return FRecordManager ? FRecordManager->ChangeStamp() : -1; }

// The bitmap record number is worked out from the key path and the index's maximum entries per
// page; GetIndexPositionByBitmapRecNo undoes it with the same page size, so both calls must name
// the same index.
int64_t TVOZTableData::GetBitmapRecNoByIndexPosition(int32_t IndexID, const TVOZKeyPath& IndexPos) {
    return IndexPos.GetBitmapRecNoByIndexPosition(FIndexManager->OpenIndex(IndexID)->GetMaxEntriesPerPage());
}

void TVOZTableData::GetIndexPositionByBitmapRecNo(int32_t IndexID, TVOZKeyPath& IndexPos, int64_t RecordNo) {
    IndexPos.FillItemsByBitmapRecNo(RecordNo, FIndexManager->OpenIndex(IndexID)->GetMaxEntriesPerPage());
}

// Reads the record by its ID with IndexID -1, not through any index, into a buffer of the record
// manager's size; a failed read gives false, otherwise the index finds the position from the
// record's contents.
bool TVOZTableData::GetIndexPositionByRecordID(int32_t SessionID, int32_t IndexID, const TVOZPageItemID& RecordID,
                                               TVOZKeyPath& IndexPos) {
    TVOZEngineBuffer buffer = GetEngineBuffer(FRecordManager->RecordBufferSize());
    TVOZNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = -1;
    info.RecordID = RecordID;
    info.RecordBuffer = buffer.get();
    FRecordManager->GetRecordBuffer(SessionID, info);
    if (info.GetRecordResult != grrOK) return false;
    return FIndexManager->OpenIndex(IndexID)->GetIndexPosition(SessionID, RecordID, buffer.get(), IndexPos);
}

void TVOZTableData::GetRecordIDByIndexPosition(int32_t SessionID, int32_t IndexID, const TVOZKeyPath& IndexPos,
                                               TVOZPageItemID& RecordID) {
    FIndexManager->OpenIndex(IndexID)->GetRecordIDByIndexPosition(SessionID, IndexPos, RecordID);
}

void TVOZTableData::InitRecordBitmap(TVOZRecordBitmap& RecordBitmap, int32_t IndexID) {
    RecordBitmap.Clear();
    RecordBitmap.SetTableState(GetRecordManagerTableState());
    // An IndexID of -1 marks the bitmap as not index-based.
    RecordBitmap.SetIndexBased(IndexID != -1);
}

// An active bitmap is rebuilt only once it is outdated; a missing or inactive one is built only
// when the cursor's view is restricted, so an unrestricted cursor gets none.
void TVOZTableData::RefreshCursorRecordBitmap(TVOZCursor* Cursor) {
    const TVOZRecordBitmap* bitmap = Cursor->RecordBitmap();
    if (bitmap && bitmap->Active()) {
        if (bitmap->GetOutdated()) BuildCursorRecordBitmap(Cursor);
    } else if (Cursor->IsViewRestricted()) {
        BuildCursorRecordBitmap(Cursor);
    }
}

// The table data stays locked for the whole build, and the bitmap is created on first use and then
// reused.
void TVOZTableData::BuildCursorRecordBitmap(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    if (!Cursor->RecordBitmap()) Cursor->SetRecordBitmap(std::make_unique<TVOZRecordBitmap>(this));
    TVOZRecordBitmap& bitmap = *Cursor->RecordBitmap();
    bitmap.Clear();
    // The size is set before the empty check, so an empty table still gets a sized, active bitmap.
    bitmap.SetSize(GetBitmapRecordCount(SessionIDOf(Cursor)));
    if (FRecordManager->RecordCount() == 0) {
        // Nothing to show: the empty bitmap is complete until the table
        // changes.
        InitRecordBitmap(bitmap, Cursor->IndexID());
        bitmap.SetActive(true);
        return;
    }
    // The walk starts before the first record and reads into no buffer of
    // the cursor's; both come back whatever happens.
    uint8_t* const buffer = Cursor->CurrentRecordBuffer();
    TVOZCursorPositionGuard position(Cursor);
    struct TRestoreBuffer {
        TVOZCursor* Cursor;
        uint8_t* Buffer;
        ~TRestoreBuffer() { Cursor->SetCurrentRecordBuffer(Buffer); }
    } restoreBuffer{Cursor, buffer};
    Cursor->SetCurrentRecordBuffer(nullptr);
    // With FirstPosition set, PrepareConditions adds no distinct step condition, so the walk is
    // not bounded by a previous record.
    Cursor->FirstPosition = true;
    Cursor->LastPosition = false;
    TVOZPageItemID found;
    // The walk runs forward from the first record with the bitmap passed in; the guards then
    // restore the cursor's position and buffer.
    FindRecord(Cursor, nullptr, nullptr, true, true, found, &bitmap, true);
}

void TVOZTableData::ShowOrHideInBitmap(TVOZCursor* Cursor) {
    TVOZRecordBitmap* bitmap = Cursor->RecordBitmap();
    // Only an active bitmap is kept up to date; the current record is shown or hidden by whether
    // IsRecordVisible accepts it.
    if (!bitmap || !bitmap->Active()) return;
    if (IsRecordVisible(Cursor))
        bitmap->ShowRecord(Cursor->CurrentRecordID);
    else
        bitmap->HideRecord(Cursor->CurrentRecordID);
}

}  // namespace voz
