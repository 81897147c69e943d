// The disk table's record changes: a record is stored with its BLOB values
// and index entries and committed, or, outside a transaction or batch, a
// change that fails leaves no page, counter or record buffer changed.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZTemporaryEngine.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/disk/VOZDiskTableData.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

namespace {

bool InTransaction(const TVOZCursor* Cursor) {
    return Cursor->Session() && Cursor->Session()->InTransaction();
}

// The cursor's record buffer as it stood before a change, with the
// unsaved BLOB values it refers to: writing a record's BLOB values releases
// their cache entries and puts the new stored ids in the buffer, and a
// change that is undone must give the cursor back what it had, so that the
// record can be posted again.
class RecordBufferSnapshot {
public:
    RecordBufferSnapshot(TVOZDiskBlobManager& Blobs, const TVOZFieldDefs& Defs, uint8_t* Buffer, int32_t Size)
        : FBlobs(Blobs), FBuffer(Buffer), FBytes(Buffer, Buffer + Size) {
        for (int32_t i = 0; i < Defs.GetCount(); ++i) {
            if (!IsBLOBFieldType(Defs.GetDef(i)->BaseFieldType())) continue;
            TVOZPageItemID id;
            TVOZDiskBLOBCache* cache = nullptr;
            Blobs.GetBlobInfo(Buffer, i, id, cache);
            if (!cache || !cache->Modified) continue;
            Value v;
            v.FieldNo = i;
            v.Descriptor.NumBlocks = cache->NumBlocks;
            v.Descriptor.UncompressedSize = cache->UncompressedSize;
            v.Descriptor.CompressedSize = cache->BlobSize;
            if (cache->BlobData && cache->BlobSize > 0)
                v.Data.assign(cache->BlobData.get(), cache->BlobData.get() + cache->BlobSize);
            FValues.push_back(std::move(v));
        }
    }
    void Restore() {
        std::memcpy(FBuffer, FBytes.data(), FBytes.size());
        for (const Value& v : FValues)
            FBlobs.SetDirectBlobInfoFromRecordBuffer(SYSTEM_SESSION_ID, FBuffer, v.Data.data(), v.Descriptor,
                                                     v.FieldNo);
    }

private:
    struct Value {
        int32_t FieldNo = 0;
        TVOZPartialTemporaryBLOBDescriptor Descriptor;
        std::vector<uint8_t> Data;
    };
    TVOZDiskBlobManager& FBlobs;
    uint8_t* FBuffer;
    std::vector<uint8_t> FBytes;
    std::vector<Value> FValues;
};

// Runs Change; when it fails, runs Undo and lets the change's failure go
// on: that failure, not one of the undo, is the one to report.
template <class Undo, class Change>
bool UndoneOnFailure(Undo& undo, Change&& change) {
    try {
        return change();
    } catch (...) {
        try {
            undo();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

void TVOZDiskTableData::UndoFailedChange(TVOZCursor* Cursor) {
    const int32_t sessionID = SessionIDOf(Cursor);
    CancelChanges(sessionID, false);
    LoadMostUpdated(sessionID);
}

void TVOZDiskTableData::FinishChange(TVOZCursor* Cursor) {
    const int32_t sessionID = SessionIDOf(Cursor);
    const bool inTransaction = InTransaction(Cursor);
    // Inside a transaction only the commit needs the counters stored (see
    // VOZDiskTableData.h); in multi-user mode every change writes them.
    if (inTransaction && !FDatabaseData->MultiUser())
        KeepCountersForCommit(sessionID);
    else
        SaveMostUpdated(sessionID);
    if (!Cursor->InBatchUpdate()) ApplyChanges(sessionID, inTransaction);
}

bool TVOZDiskTableData::InsertRecord(TVOZCursor*& Cursor) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    if (!FRecordManager) throw EVOZException(err::E20135);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    if (!buffer) throw EVOZException(err::E20136);
    const int32_t sessionID = SessionIDOf(Cursor);
    const bool undoOnFailure = !InTransaction(Cursor) && !Cursor->InBatchUpdate();
    // Only a change that is undone needs the buffer as it was.
    std::optional<RecordBufferSnapshot> before;
    if (undoOnFailure)
        before.emplace(*FBlobManager, FFieldManager->FieldDefs(), buffer, FRecordManager->RecordBufferSize());
    const TVOZPageItemID oldID = Cursor->CurrentRecordID;
    auto undo = [&] {
        if (!undoOnFailure) return;
        UndoFailedChange(Cursor);
        before->Restore();
        Cursor->CurrentRecordID = oldID;
    };
    return UndoneOnFailure(undo, [&] {
        if (FDatabaseData->MultiUser()) {
            bool changed = false;
            FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
        }
        if (HasBlobFields()) FBlobManager->WriteBlobs(sessionID, buffer);
        const int64_t countBefore = FRecordManager->RecordCount();
        const int32_t stampBefore = FRecordManager->ChangeStamp();
        if (!FRecordManager->AddRecord(sessionID, buffer, Cursor->CurrentRecordID)) {
            undo();
            return false;
        }
        ShowOrHideInBitmap(Cursor);
        FIndexManager->InsertRecord(Cursor);
        Cursor->FirstPosition = false;
        Cursor->LastPosition = false;
        FinishChange(Cursor);
        KeepGreatestKeys(sessionID, buffer, countBefore, stampBefore);
        return true;
    });
}

bool TVOZDiskTableData::UpdateRecord(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    if (!FRecordManager) throw EVOZException(err::E20138);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    if (!buffer) throw EVOZException(err::E20139);
    const int32_t sessionID = SessionIDOf(Cursor);
    const bool undoOnFailure = !InTransaction(Cursor) && !Cursor->InBatchUpdate();
    std::optional<RecordBufferSnapshot> before;
    if (undoOnFailure)
        before.emplace(*FBlobManager, FFieldManager->FieldDefs(), buffer, FRecordManager->RecordBufferSize());
    auto undo = [&] {
        if (!undoOnFailure) return;
        UndoFailedChange(Cursor);
        before->Restore();
    };
    return UndoneOnFailure(undo, [&] {
        if (FDatabaseData->MultiUser()) {
            LoadMostUpdated(sessionID);
            bool changed = false;
            FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
        }
        FIndexManager->UpdateRecord(Cursor, true);
        if (HasBlobFields()) FBlobManager->WriteBlobs(sessionID, buffer);
        const bool updated = FRecordManager->UpdateRecord(sessionID, buffer, Cursor->CurrentRecordID);
        FIndexManager->UpdateRecord(Cursor, false);
        if (!updated) {
            undo();
            return false;
        }
        ShowOrHideInBitmap(Cursor);
        FinishChange(Cursor);
        return true;
    });
}

bool TVOZDiskTableData::DeleteRecord(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    if (!FRecordManager) throw EVOZException(err::E20137);
    const int32_t sessionID = SessionIDOf(Cursor);
    const bool undoOnFailure = !InTransaction(Cursor) && !Cursor->InBatchUpdate();
    if (FDatabaseData->MultiUser()) {
        LoadMostUpdated(sessionID);
        bool changed = false;
        FIndexManager->SynchronizeTemporaryIndexes(Cursor, changed);
    }

    // Where the cursor stands afterwards: its next record, else its prior
    // one, else before the first.
    TVOZPageItemID neighbour;
    const bool neighbourFound = FindNeighbourOfCurrent(Cursor, neighbour);

    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    RecordBufferSnapshot before(*FBlobManager, FFieldManager->FieldDefs(), buffer, FRecordManager->RecordBufferSize());
    const TVOZPageItemID deletedID = Cursor->CurrentRecordID;
    bool deleted = false;
    int32_t stateBefore = 0;
    try {
        ClearBLOBFieldsInRecordBuffer(buffer);
        FBlobManager->DeleteBlobs(sessionID, buffer);
        FIndexManager->DeleteRecord(Cursor);
        stateBefore = FRecordManager->ChangeStamp();
        TVOZPageItemID id = deletedID;
        deleted = FRecordManager->DeleteRecord(sessionID, id);
        if (!deleted) {
            if (undoOnFailure) {
                UndoFailedChange(Cursor);
                before.Restore();
            }
            return false;
        }
        FinishChange(Cursor);
    } catch (...) {
        if (undoOnFailure) {
            try {
                UndoFailedChange(Cursor);
                before.Restore();
            } catch (...) {
            }
            Cursor->CurrentRecordID = deletedID;
        }
        throw;
    }
    TVOZRecordBitmap* bitmap = Cursor->RecordBitmap();
    if (bitmap && bitmap->Active()) {
        bitmap->HideRecord(deletedID);
        if (bitmap->TableState() == stateBefore && !Cursor->IsDistinctApplied())
            bitmap->SetTableState(FRecordManager->ChangeStamp());
    }
    if (neighbourFound) {
        Cursor->CurrentRecordID = neighbour;
        Cursor->FirstPosition = false;
        Cursor->LastPosition = false;
    } else {
        Cursor->FirstPosition = true;
        Cursor->LastPosition = false;
    }
    return true;
}

}  // namespace voz
