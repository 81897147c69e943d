// The memory table's record changes and record numbers. A change is made
// whole or undone by operations (the pages cannot be cancelled): see the
// header for what each change leaves behind when a step fails.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrorScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/memory/VOZIndexRepair.h"
#include "engine/storage/memory/VOZMemoryRecordManager.h"
#include "engine/storage/memory/VOZMemoryTableData.h"

namespace voz {

void TVOZMemoryTableData::RepairIndexEntries(int32_t SessionID, const TVOZPageItemID& RecordID, const uint8_t* Keep,
                                             const uint8_t* Drop) {
    // Everything is passed through to the shared repair helper, together with the table's index
    // manager, which may be null.
    RepairRecordIndexEntries(FIndexManager.get(), SessionID, RecordID, Keep, Drop);
}

bool TVOZMemoryTableData::InsertRecord(TVOZCursor*& Cursor) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10010);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    if (!buffer) throw EVOZException(err::E10018);
    // The record manager and the buffer are checked before the transaction check, so their errors
    // come first.
    RefuseInTransaction(Cursor);
    const int32_t sessionID = SessionIDOf(Cursor);
    // With no owner, every BLOB handle that points at a stored block gets a pending copy of its
    // own; a buffer copied from another record then does not share that record's blocks.
    OwnBlobs(buffer, nullptr);
    TVOZPageItemID id;
    if (!FRecordManager->AddRecord(sessionID, buffer, id)) return false;
    // The slot sits in PageNo, and PageItemNo is set to 0 to match the bitmap numbering.
    id.PageItemNo = 0;
    // The cursor's former position is kept so that a failure can put it back; the index manager
    // reads the new ID from the cursor.
    const TVOZPageItemID before = Cursor->CurrentRecordID;
    Cursor->CurrentRecordID = id;
    try {
        if (FIndexManager) FIndexManager->InsertRecord(Cursor);
    } catch (...) {
        // The undo runs in reverse order: first the buffer's index entries, then the stored
        // record, then the page lists; after that the cursor goes back to where it stood.
        Quietly([&] { RepairIndexEntries(sessionID, id, nullptr, buffer); });
        Quietly([&] {
            TVOZPageItemID gone = id;
            FRecordManager->DeleteRecord(sessionID, gone);
        });
        Quietly([&] { ApplyChanges(sessionID, false); });
        Cursor->CurrentRecordID = before;
        throw;
    }
    // The pending blocks are kept for the record only once the store and every index entry have
    // succeeded.
    KeepBlobs(buffer, nullptr);
    ShowOrHideInBitmap(Cursor);
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    ApplyChanges(sessionID, false);
    return true;
}

bool TVOZMemoryTableData::UpdateRecord(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10014);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    if (!buffer || !Cursor->EditRecordBuffer()) throw EVOZException(err::E10017);
    RefuseInTransaction(Cursor);
    const int32_t sessionID = SessionIDOf(Cursor);
    const TVOZPageItemID id = Cursor->CurrentRecordID;
    const uint8_t* stored = MemoryRecordManager()->RecordAt(id.PageNo);
    // A record that is not there (deleted, or a slot past the last one)
    // cannot be updated, and nothing changes.
    if (!stored) return false;
    // The stored bytes are copied before anything changes, because the update overwrites the
    // record in place and the copy is needed to undo it.
    const std::vector<uint8_t> old(stored, stored + FRecordManager->RecordBufferSize());
    // With the stored version as owner, blocks it already refers to stay shared, and blocks of
    // other records are copied.
    OwnBlobs(buffer, old.data());
    bool updated = false;
    try {
        // With true, the old entries are taken out; the new ones go in below only after the store.
        if (FIndexManager) FIndexManager->UpdateRecord(Cursor, true);
        updated = FRecordManager->UpdateRecord(sessionID, buffer, id);
        // The new entries go in only for a record that was stored.
        if (updated && FIndexManager) FIndexManager->UpdateRecord(Cursor, false);
    } catch (...) {
        // The old bytes are stored again only if the new ones were stored; then every index is
        // made to hold exactly the old record's entries.
        if (updated) Quietly([&] { FRecordManager->UpdateRecord(sessionID, old.data(), id); });
        Quietly([&] { RepairIndexEntries(sessionID, id, old.data(), buffer); });
        Quietly([&] { ApplyChanges(sessionID, false); });
        throw;
    }
    if (!updated) {
        // The store was refused: the old entries that were taken out go back, and the record is
        // unchanged.
        Quietly([&] { RepairIndexEntries(sessionID, id, old.data(), nullptr); });
        ApplyChanges(sessionID, false);
        return false;
    }
    // Blocks of the old version that the new one no longer names are freed now.
    KeepBlobs(buffer, old.data());
    ShowOrHideInBitmap(Cursor);
    ApplyChanges(sessionID, false);
    return true;
}

bool TVOZMemoryTableData::DeleteRecord(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager || !Cursor->CurrentRecordBuffer()) throw EVOZException(err::E10013);
    RefuseInTransaction(Cursor);
    const int32_t sessionID = SessionIDOf(Cursor);
    const TVOZPageItemID deletedID = Cursor->CurrentRecordID;
    const uint8_t* stored = MemoryRecordManager()->RecordAt(deletedID.PageNo);
    // Deleted already (by another cursor): nothing to do.
    if (!stored) return false;
    const std::vector<uint8_t> old(stored, stored + FRecordManager->RecordBufferSize());

    // Where the cursor stands afterwards: its next record, else its prior
    // one, else before the first.
    TVOZPageItemID neighbour;
    // The neighbour is looked up while the record and its index entries still exist.
    const bool neighbourFound = FindNeighbourOfCurrent(Cursor, neighbour);

    int32_t stateBefore = 0;
    bool deleted = false;
    try {
        if (FIndexManager) FIndexManager->DeleteRecord(Cursor);
        // The change stamp is read just before the record goes, so it can show below whether the
        // cursor's bitmap was up to date.
        stateBefore = FRecordManager->ChangeStamp();
        TVOZPageItemID id = deletedID;
        deleted = FRecordManager->DeleteRecord(sessionID, id);
    } catch (...) {
        // The record is still there, so its entries are put back; the cursor keeps the deleted
        // record's ID.
        if (!deleted) Quietly([&] { RepairIndexEntries(sessionID, deletedID, old.data(), nullptr); });
        Quietly([&] { ApplyChanges(sessionID, false); });
        Cursor->CurrentRecordID = deletedID;
        throw;
    }
    if (!deleted) {
        // The record stays, and so do its entries and BLOB values.
        Quietly([&] { RepairIndexEntries(sessionID, deletedID, old.data(), nullptr); });
        ApplyChanges(sessionID, false);
        return false;
    }
    // The BLOB blocks are freed only after the record manager has let the record go.
    FreeStoredBlobs(old.data());
    TVOZRecordBitmap* bitmap = Cursor->RecordBitmap();
    if (bitmap && bitmap->Active()) {
        bitmap->HideRecord(deletedID);
        // A bitmap that matched the table before the delete already reflects it once the bit is
        // hidden, so it is moved to the new stamp; a stale bitmap, or one with distinct applied,
        // keeps its old stamp.
        if (bitmap->TableState() == stateBefore && !Cursor->IsDistinctApplied())
            bitmap->SetTableState(FRecordManager->ChangeStamp());
    }
    if (neighbourFound) {
        Cursor->CurrentRecordID = neighbour;
        Cursor->FirstPosition = false;
        Cursor->LastPosition = false;
    } else {
        // With no neighbour, the cursor is placed before the first record.
        Cursor->FirstPosition = true;
        Cursor->LastPosition = false;
    }
    ApplyChanges(sessionID, false);
    return true;
}

void TVOZMemoryTableData::InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10074);
    // RecNo counts from 1 and FindRecord from 0; for example, RecNo 1 looks up position 0. A
    // result of -1 leaves the cursor where it was.
    const int64_t slot = MemoryRecordManager()->FindRecord(RecNo - 1);
    if (slot != -1) Cursor->CurrentRecordID = TVOZPageItemID{static_cast<int32_t>(slot), 0};
}

int64_t TVOZMemoryTableData::InternalGetRecNo(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10033);
    // The position is found from the slot held in the cursor's PageNo.
    return MemoryRecordManager()->GetTablePositionByRecordID(Cursor->CurrentRecordID.PageNo);
}

int64_t TVOZMemoryTableData::InternalGetRecordCount(TVOZCursor*) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10009);
    // The count is the number of records, not the highest slot plus one as in bitmap numbering.
    return FRecordManager->RecordCount();
}

int64_t TVOZMemoryTableData::LastAutoincValue(int32_t FieldNo, TVOZBaseSession* Session) {
    return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

}  // namespace voz
