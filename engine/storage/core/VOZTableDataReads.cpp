// The reads a cursor asks of its table: current, next and prior records of
// its view, Locate, FindKey, record counts and record numbers.
#include <algorithm>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/core/VOZTableDataSearchImpl.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

// The cursor's bitmap, made when the cursor has none yet.
TVOZRecordBitmap& CursorBitmap(TVOZTableData& Table, TVOZCursor* Cursor) {
    // A cursor without a bitmap gets one bound to this table. Later calls return that same bitmap,
    // so callers below use the result without a null check.
    if (!Cursor->RecordBitmap()) Cursor->SetRecordBitmap(std::make_unique<TVOZRecordBitmap>(&Table));
    return *Cursor->RecordBitmap();
}

// A distinct step's copy of the current record, freed (and the cursor's
// field cleared) on every way out.
class TVOZDistinctBuffer {
public:
    // Allocates a record buffer and makes it the cursor's distinct buffer for as long as this
    // object lives.
    explicit TVOZDistinctBuffer(TVOZCursor* Cursor) : FCursor(Cursor) {
        FCursor->SetDistinctRecordBuffer(FCursor->AllocateRecordBuffer());
    }
    // The cursor's pointer is cleared before the buffer is freed, so the cursor never holds a
    // freed buffer.
    ~TVOZDistinctBuffer() {
        uint8_t* buffer = FCursor->DistinctRecordBuffer();
        FCursor->SetDistinctRecordBuffer(nullptr);
        FCursor->FreeRecordBuffer(buffer);
    }
    TVOZDistinctBuffer(const TVOZDistinctBuffer&) = delete;
    TVOZDistinctBuffer& operator=(const TVOZDistinctBuffer&) = delete;

private:
    TVOZCursor* FCursor;
};

}  // namespace

// A missing record manager, index manager or record buffer throws before any read is made.
void TVOZTableData::InternalGetRecordBuffer(int32_t SessionID, TVOZNavigationInfo& NavigationInfo, int32_t TableState,
                                            TVOZIndexPositionCache* IndexPositionCache) {
    if (!FRecordManager) throw EVOZException(err::E10015);
    if (!FIndexManager) throw EVOZException(err::E10380);
    if (!NavigationInfo.RecordBuffer) throw EVOZException(err::E10016);
    // A grmCurrent read goes by record id whatever index the cursor uses, since it needs no order.
    // Only a next or prior step with an index goes through the index manager.
    if (NavigationInfo.IndexID != -1 && NavigationInfo.GetRecordMode != grmCurrent)
        FIndexManager->GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
    else
        FRecordManager->GetRecordBuffer(SessionID, NavigationInfo);
}

// Reads under the table lock.
TVOZGetRecordResult TVOZTableData::GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode) {
    TVOZTableDataLock lock(*this);
    // An empty table answers EOF to every mode, grmCurrent and grmPrior included.
    if (FRecordManager->RecordCount() == 0) return grrEOF;
    std::unique_ptr<TVOZDistinctBuffer> distinct;
    // The distinct copy is made only for a real step from a record the cursor stands on, not for a
    // read of the current record and not from either end.
    if (Cursor->IsDistinctApplied() && GetRecordMode != grmCurrent && !Cursor->FirstPosition &&
        !Cursor->LastPosition) {
        distinct = std::make_unique<TVOZDistinctBuffer>(Cursor);
        TVOZNavigationInfo info;
        info.GetRecordMode = grmCurrent;
        info.IndexID = -1;
        info.RecordID = Cursor->CurrentRecordID;
        info.RecordBuffer = Cursor->DistinctRecordBuffer();
        FRecordManager->GetRecordBuffer(SessionIDOf(Cursor), info);
        // The step is not taken if the current record cannot be read, and the cursor keeps its
        // position.
        if (info.GetRecordResult != grrOK) return grrError;
    }
    return InternalFindOrGetRecordBuffer(Cursor, GetRecordMode, false);
}

// Takes one of two paths. A step in a restricted view runs a record search and then reads the
// found id by record id. Anything else navigates through the index or record manager, with
// direction and ends mirrored for a reversed index. Both paths write the resulting id and end
// flags back to the cursor.
TVOZGetRecordResult TVOZTableData::InternalFindOrGetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode,
                                                                 bool ForceFillWholeBitmap) {
    const int32_t sessionID = SessionIDOf(Cursor);
    TVOZNavigationInfo info;
    if (GetRecordMode != grmCurrent && Cursor->IsViewRestricted()) {
        const bool goForward = GetRecordMode == grmNext;
        // Past an end there is nothing further in that direction; a search
        // restarted there would come back from the other end.
        if (goForward && Cursor->LastPosition) return grrEOF;
        if (!goForward && Cursor->FirstPosition) return grrBOF;
        // Only the end opposite the direction can still be set here. For example, at FirstPosition
        // going forward, the search restarts from the start rather than from CurrentRecordID.
        const bool restart = Cursor->FirstPosition || Cursor->LastPosition;
        TVOZPageItemID found;
        // The search fills the cursor's bitmap as it goes. ForceFillWholeBitmap is passed through
        // so a caller can have the whole bitmap built.
        if (!FindRecord(Cursor, nullptr, nullptr, restart, goForward, found, &CursorBitmap(*this, Cursor),
                        ForceFillWholeBitmap))
            return goForward ? grrEOF : grrBOF;
        info.GetRecordMode = grmCurrent;
        info.IndexID = -1;
        info.RecordID = found;
        info.RecordBuffer = Cursor->CurrentRecordBuffer();
        // The found record is read by id into the cursor's current buffer.
        FRecordManager->GetRecordBuffer(sessionID, info);
    } else {
        // A cursor that reads its index backwards steps the other way, and
        // its ends are the index's other ends.
        const bool reversed = GetRecordMode != grmCurrent && Cursor->IndexReversed();
        // For example, grmNext on a reversed index becomes grmPrior, and grmCurrent is never
        // swapped.
        info.GetRecordMode = reversed ? (GetRecordMode == grmNext ? grmPrior : grmNext) : GetRecordMode;
        info.IndexID = Cursor->IndexID();
        info.RecordID = Cursor->CurrentRecordID;
        info.RecordBuffer = Cursor->CurrentRecordBuffer();
        // The end flags are swapped on the way in and swapped back on the way out, so the cursor
        // always keeps them in its own reading order.
        info.FirstPosition = reversed ? Cursor->LastPosition : Cursor->FirstPosition;
        info.LastPosition = reversed ? Cursor->FirstPosition : Cursor->LastPosition;
        InternalGetRecordBuffer(sessionID, info, FRecordManager->ChangeStamp(), Cursor->IndexPositionCache());
        if (reversed) {
            std::swap(info.FirstPosition, info.LastPosition);
            // An EOF in index order is a BOF in the cursor's order, and the reverse.
            if (info.GetRecordResult == grrEOF)
                info.GetRecordResult = grrBOF;
            else if (info.GetRecordResult == grrBOF)
                info.GetRecordResult = grrEOF;
        }
        // A record that left the view is not moved onto.
        if (info.GetRecordResult == grrOK && Cursor->IsViewRestricted() && !IsRecordVisible(Cursor)) return grrError;
    }
    // The cursor takes the reported id and end flags even when the result is EOF or BOF.
    Cursor->CurrentRecordID = info.RecordID;
    Cursor->FirstPosition = info.FirstPosition;
    Cursor->LastPosition = info.LastPosition;
    return info.GetRecordResult;
}

// A null expression throws before the lock is taken. The search always starts afresh and goes
// forward, with no bitmap.
bool TVOZTableData::Locate(TVOZCursor* Cursor, TVOZExpression* SearchExpression) {
    if (!SearchExpression) throw EVOZException(err::E10272);
    TVOZTableDataLock lock(*this);
    // Saved before the search, so a miss puts the cursor back where it stood.
    const TVOZCursorPosition saved{Cursor->FirstPosition, Cursor->LastPosition, Cursor->CurrentRecordID};
    TVOZPageItemID found;
    if (!FindRecord(Cursor, SearchExpression, nullptr, true, true, found, nullptr, false)) {
        Cursor->RestorePosition(&saved);
        return false;
    }
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    Cursor->CurrentRecordID = found;
    // Fills the cursor's current buffer. grmCurrent skips the distinct copy and reads by record
    // id.
    GetRecordBuffer(Cursor, grmCurrent);
    return true;
}

// Searches from the start, forward, using the cursor's key buffer and key field count as the key.
// A cursor with no index throws.
bool TVOZTableData::FindKey(TVOZCursor* Cursor, TVOZSearchCondition SearchCondition) {
    TVOZTableDataLock lock(*this);
    if (Cursor->IndexID() == -1) throw EVOZException(err::E20258);
    const TVOZCursorPosition saved{Cursor->FirstPosition, Cursor->LastPosition, Cursor->CurrentRecordID};
    // The key stays the cursor's.
    TVOZScanSearchCondition key(true);
    key.KeyRecordBuffer = Cursor->KeyBuffer();
    key.KeyRecordBufferSize = Cursor->KeyBufferSize();
    key.KeyFieldCount = Cursor->KeyFieldCount();
    key.IndexID = Cursor->IndexID();
    key.Condition = SearchCondition;
    TVOZPageItemID found;
    if (!FindRecord(Cursor, nullptr, &key, true, true, found, nullptr, false)) {
        Cursor->RestorePosition(&saved);
        return false;
    }
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    // Only the id and end flags are set. Unlike Locate, the record buffer is not filled here.
    Cursor->CurrentRecordID = found;
    return true;
}

// An unrestricted cursor counts the table's records. A restricted one refreshes its bitmap first
// and then counts the bitmap's records.
int64_t TVOZTableData::GetRecordCount(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    if (!Cursor->IsViewRestricted()) return InternalGetRecordCount(Cursor);
    RefreshCursorRecordBitmap(Cursor);
    return CursorBitmap(*this, Cursor).GetRecordCount();
}

// Moves the cursor to a 1-based record number in its reading order. An empty view returns without
// moving the cursor.
void TVOZTableData::SetRecNo(TVOZCursor* Cursor, int64_t RecNo) {
    TVOZTableDataLock lock(*this);
    const int64_t count = GetRecordCount(Cursor);
    if (count == 0) return;
    // A number past the end lands on the last record. For example, with count 10 and RecNo 15,
    // RecNo becomes 10, and on a reversed index 10 + 1 - 10 = 1.
    if (RecNo >= count) RecNo = count;
    // Counted from the index's end when the cursor reads it backwards.
    if (Cursor->IndexReversed() && RecNo >= 1) RecNo = count + 1 - RecNo;
    const int32_t sessionID = SessionIDOf(Cursor);
    const int32_t indexID = Cursor->IndexID();
    const bool restricted = Cursor->IsViewRestricted();
    TVOZPageItemID id;
    // Four cases: an index with or without a restricted view, and physical order with or without a
    // restricted view. A restricted view maps the number through its bitmap, by index path or by
    // record id.
    if (indexID != -1) {
        if (restricted) {
            TVOZKeyPath position;
            CursorBitmap(*this, Cursor).GetIndexPosByRecNo(indexID, position, RecNo);
            GetRecordIDByIndexPosition(sessionID, indexID, position, id);
        } else {
            id = FIndexManager->OpenIndex(indexID)->GetRecordIDByRecNo(sessionID, RecNo);
        }
    } else if (restricted) {
        id = CursorBitmap(*this, Cursor).GetRecordIDByRecNo(RecNo);
    } else {
        Cursor->FirstPosition = false;
        Cursor->LastPosition = false;
        // Only this path leaves setting CurrentRecordID to InternalSetRecNo.
        InternalSetRecNo(Cursor, RecNo);
        return;
    }
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    Cursor->CurrentRecordID = id;
}

// A result below 1 means no position and is passed through. Otherwise a reversed index maps it
// back; for example, count 10 and position 8 in index order gives 3.
int64_t TVOZTableData::GetRecNo(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    const int64_t recNo = GetRecNoInIndexOrder(Cursor);
    if (recNo < 1 || !Cursor->IndexReversed()) return recNo;
    return GetRecordCount(Cursor) + 1 - recNo;
}

int64_t TVOZTableData::GetRecNoInIndexOrder(TVOZCursor* Cursor) {
    // Returns -1 at either end or when the view or table is empty.
    if (Cursor->FirstPosition || Cursor->LastPosition) return -1;
    const bool restricted = Cursor->IsViewRestricted();
    if (restricted) {
        RefreshCursorRecordBitmap(Cursor);
        if (CursorBitmap(*this, Cursor).GetRecordCount() == 0) return -1;
    } else if (FRecordManager->RecordCount() == 0) {
        return -1;
    }
    const int32_t sessionID = SessionIDOf(Cursor);
    const int32_t indexID = Cursor->IndexID();
    const TVOZPageItemID id = Cursor->CurrentRecordID;
    if (indexID == -1)
        return restricted ? CursorBitmap(*this, Cursor).GetRecNoByRecordID(id) : InternalGetRecNo(Cursor);
    // The index finds the record by its key, so the record is first read into a separate engine
    // buffer, leaving the cursor's own buffer untouched.
    TVOZEngineBuffer buffer = GetEngineBuffer(FRecordManager->RecordBufferSize());
    TVOZNavigationInfo info;
    info.GetRecordMode = grmCurrent;
    info.IndexID = -1;
    info.RecordID = id;
    info.RecordBuffer = buffer.get();
    FRecordManager->GetRecordBuffer(sessionID, info);
    if (info.GetRecordResult != grrOK) return -1;
    TVOZIndex* index = FIndexManager->OpenIndex(indexID);
    if (!restricted) return index->GetRecNoByRecordID(sessionID, id, buffer.get());
    TVOZKeyPath position;
    // A record the index cannot place gives -1 instead of a bitmap lookup.
    if (!index->GetIndexPosition(sessionID, id, buffer.get(), position)) return -1;
    return CursorBitmap(*this, Cursor).GetRecNoByIndexPos(indexID, position);
}

// Does nothing without a field manager or when no blob fields are present. Otherwise it clears
// each blob field by its field number.
void TVOZTableData::ClearBLOBFieldsInRecordBuffer(uint8_t* RecordBuffer) {
    if (!FFieldManager || !FFieldManager->BlobFieldsPresent()) return;
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (IsBLOBFieldType(defs.GetDef(i)->BaseFieldType())) ClearBLOBFieldInRecordBuffer(RecordBuffer, i);
}

// Finds the record next to the current one, trying next first and then prior. The reads go into a
// scratch buffer, so the cursor's own record buffer keeps its contents. Neighbour is written only
// when one is found, and CurrentRecordID is set back to the starting record either way.
bool TVOZTableData::FindNeighbourOfCurrent(TVOZCursor* Cursor, TVOZPageItemID& Neighbour) {
    uint8_t* own = Cursor->CurrentRecordBuffer();
    const TVOZPageItemID ownID = Cursor->CurrentRecordID;
    // Sized to the larger of the cursor's record size and the table's buffer size, and never zero.
    std::vector<uint8_t> scratch(static_cast<size_t>(std::max({Cursor->RecordSize(), GetRecordBufferSize(), 1})), 0);
    TVOZCursorPositionGuard position(Cursor);
    // Puts the cursor's own buffer back on every way out, including a throw from one of the reads.
    struct BufferBack {
        TVOZCursor* C;
        uint8_t* B;
        ~BufferBack() { C->SetCurrentRecordBuffer(B); }
    } back{Cursor, own};
    Cursor->SetCurrentRecordBuffer(scratch.data());
    TVOZCursorPosition saved;
    saved.FirstPosition = Cursor->FirstPosition;
    saved.LastPosition = Cursor->LastPosition;
    saved.CurrentRecordID = Cursor->CurrentRecordID;
    bool found = GetRecordBuffer(Cursor, grmNext) == grrOK;
    if (!found) {
        // A failed forward step on the index path writes the end flags back to the cursor.
        // Restoring first makes the prior step start from the current record instead of from the
        // last end.
        Cursor->RestorePosition(&saved);
        found = GetRecordBuffer(Cursor, grmPrior) == grrOK;
    }
    if (found) Neighbour = Cursor->CurrentRecordID;
    // Blob cache entries the reads made for the scratch buffer go with it.
    ClearBlobsCacheInRecordBuffer(scratch.data());
    // Set back explicitly, since both steps move CurrentRecordID.
    Cursor->CurrentRecordID = ownID;
    return found;
}

}  // namespace voz
