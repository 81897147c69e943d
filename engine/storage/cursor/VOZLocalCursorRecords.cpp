// The local cursor's record buffers, reads, positions and record order.
#include <cassert>
#include <cstring>
#include <memory>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZLocalCursor.h"

namespace voz {

namespace {

// A record buffer of the engine memory manager, freed with its scope.
struct TRecordBufferDeleter {
    void operator()(uint8_t* p) const { MemoryManager().FreeMem(p); }
};
using TOwnedRecordBuffer = std::unique_ptr<uint8_t, TRecordBufferDeleter>;

}  // namespace

void TVOZLocalCursor::InternalInitRecord(uint8_t* RecordBuffer, bool InsertMode) {
    const int32_t n = FFieldDefs->GetCount();
    const int32_t nullBytes = NullFlagsSize(n);
    // The null flags and the fields end where the bookmark starts (the
    // layout InternalInitFieldDefs gives the cursor's own definitions);
    // every row a statement builds starts here, so the size is not summed
    // over the fields again.
    const int32_t size = FBookmarkOffset;
    assert(size == FFieldDefs->GetMemoryRecordBufferSize());
    std::memset(RecordBuffer, 0xFF, static_cast<size_t>(nullBytes));
    if (size > nullBytes) std::memset(RecordBuffer + nullBytes, 0, static_cast<size_t>(size - nullBytes));
    if (InsertMode && !FTemporary && FTableData)
        FTableData->FieldManager()->ApplyDefaultValuesToRecordBuffer(FSession, RecordBuffer);
}

void TVOZLocalCursor::CopyFieldValue(int32_t SrcFieldNo, bool DirectAccess, int32_t DestFieldNo,
                                     TVOZCursor* DestCursor) {
    const TVOZFieldDefs& srcDefs = DirectAccess ? *FFieldDefs : *FVisibleFieldDefs;
    if (SrcFieldNo < 0 || SrcFieldNo >= srcDefs.GetCount())
        throw EVOZException::Fmt(err::E10501, SrcFieldNo, srcDefs.GetCount());
    const TVOZFieldDefs& destVisible = *DestCursor->VisibleFieldDefs();
    if (DestFieldNo < 0 || DestFieldNo >= destVisible.GetCount())
        throw EVOZException::Fmt(err::E10502, DestFieldNo, destVisible.GetCount());
    const int32_t srcNo = DirectAccess ? SrcFieldNo : srcDefs.GetDef(SrcFieldNo)->FieldNoReference();
    const int32_t destNo = destVisible.GetDef(DestFieldNo)->FieldNoReference();
    const TVOZFieldDef* src = FFieldDefs->GetDef(srcNo);
    const TVOZFieldDef* dest = DestCursor->FieldDefs()->GetDef(destNo);
    uint8_t* srcBuffer = FCurrentRecordBuffer;
    uint8_t* destBuffer = DestCursor->CurrentRecordBuffer();

    if (CheckNullFlag(srcNo, srcBuffer)) {
        SetNullFlag(true, destNo, destBuffer);
        return;
    }
    if (src->BaseFieldType() == dest->BaseFieldType() && !IsBLOBFieldType(src->BaseFieldType()) &&
        src->MemoryDataSize() == dest->MemoryDataSize()) {
        SetNullFlag(false, destNo, destBuffer);
        std::memcpy(destBuffer + dest->MemoryOffset(), srcBuffer + src->MemoryOffset(),
                    static_cast<size_t>(src->MemoryDataSize()));
        return;
    }
    if (IsBLOBFieldType(src->BaseFieldType())) {
        auto* destLocal = dynamic_cast<TVOZLocalCursor*>(DestCursor);
        TVOZTableData& srcTable = OpenTableData(err::E10260);
        if (!destLocal || !destLocal->TableData()) throw EVOZException(err::E10260);
        TVOZPartialTemporaryBLOBDescriptor descriptor;
        uint8_t* data = nullptr;
        srcTable.GetDirectBlobData(this, srcNo, srcBuffer, descriptor, data);
        try {
            destLocal->TableData()->SetDirectBlobData(DestCursor, destNo, destBuffer, descriptor, data);
        } catch (...) {
            srcTable.FreeDirectBlobData(this, srcNo, srcBuffer, descriptor, data);
            throw;
        }
        srcTable.FreeDirectBlobData(this, srcNo, srcBuffer, descriptor, data);
        return;
    }
    TVOZVariant value;
    GetFieldValue(value, SrcFieldNo, DirectAccess);
    DestCursor->SetFieldValue(value, DestFieldNo, false, nullptr);
}

void TVOZLocalCursor::FreeRecordBuffer(uint8_t*& Buffer) {
    if (!Buffer) return;
    if (FTableData) FTableData->ClearBlobsCacheInRecordBuffer(Buffer);
    TVOZCursor::FreeRecordBuffer(Buffer);
}

void TVOZLocalCursor::ClearBlobsCache(uint8_t* Buffer) {
    if (FTableData && FTableData->HasBlobFields()) FTableData->ClearBlobsCacheInRecordBuffer(Buffer);
}

TVOZGetRecordResult TVOZLocalCursor::GetRecordBuffer(TVOZGetRecordMode GetRecordMode) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    if (FPosted.Stamp != -1 && TakePostedRecord(table, GetRecordMode)) return grrOK;
    if (GetRecordMode != grmNext) return table.GetRecordBuffer(this, GetRecordMode);
    // A walk in physical order reads the records that follow (the rest of
    // a page) at a step from a record and takes its next steps from them.
    if (FReadAhead.HasNext() && table.TakeReadAhead(this, FReadAhead)) return grrOK;
    // Only a view of the whole table in its own order reads ahead: any
    // other cursor asks nothing more of its table.
    const bool fill = !FirstPosition && !LastPosition && IndexID() == -1 && !IsViewRestricted();
    const TVOZGetRecordResult result = table.GetRecordBuffer(this, grmNext);
    if (result == grrOK && fill) {
        table.FillReadAhead(this, FReadAhead);
        // Records the table lent, copied under this hold: the steps they
        // serve need no lock.
        table.CopyLentReadAhead(FReadAhead);
    }
    return result;
}

bool TVOZLocalCursor::TakeNextKept(uint8_t* Buffer) {
    // What GetRecordBuffer(grmNext) asks before it serves a step from the
    // records read ahead, without its other ways.
    if (!FReadAhead.HasNext() || FPosted.Stamp != -1 || !FTableData) return false;
    TVOZTableData& table = *FTableData;
    // Copies of records the table lent are this cursor's own: served
    // without the lock while the table's records stand.
    if (FReadAhead.StampMirror()) {
        SetCurrentRecordBuffer(Buffer);
        return table.TakeCopiedReadAhead(this, FReadAhead);
    }
    TVOZTableDataLock lock(table);
    if (table.HasBlobFields()) table.ClearBlobsCacheInRecordBuffer(Buffer);
    SetCurrentRecordBuffer(Buffer);
    return table.TakeReadAhead(this, FReadAhead);
}

int32_t TVOZLocalCursor::LendNextRecords(uint8_t* const* Buffers, const uint8_t** Records, TVOZPageItemID* IDs,
                                         int32_t Count, TVOZGetRecordResult& Result) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    Result = grrOK;
    int32_t read = 0;
    while (read < Count) {
        if (FPosted.Stamp == -1 && FReadAhead.HasNext()) {
            if (!FReadAhead.RecordsLent()) {
                // Records this cursor copied ahead are lent where they
                // are, a run of them in a call of its own (the reads before
                // it went into Buffers).
                if (read > 0) break;
                SetCurrentRecordBuffer(Buffers[0]);
                const int32_t lent = table.LendReadAheadRun(this, FReadAhead, Records, IDs, Count);
                if (lent > 0) return lent;
                continue;
            }
            // Records another owner lends the cursor are copied as ever.
            const int32_t taken = table.TakeReadAheadRun(this, FReadAhead, Buffers + read, IDs + read, Count - read);
            for (int32_t i = read; i < read + taken; ++i) Records[i] = Buffers[i];
            read += taken;
            if (taken > 0) continue;
        }
        SetCurrentRecordBuffer(Buffers[read]);
        Result = GetRecordBuffer(grmNext);
        if (Result != grrOK) break;
        IDs[read] = CurrentRecordID;
        Records[read] = Buffers[read];
        ++read;
    }
    return read;
}

void TVOZLocalCursor::KeepPostedRecord(TVOZTableData& Table) {
    FPosted.Stamp = -1;
    const int32_t size = Table.RecordReadBackSize(this);
    if (size <= 0 || size > FRecordBufferSize || !FCurrentRecordBuffer) return;
    if (FPosted.Size != size) {
        FPosted.Bytes.reset(static_cast<uint8_t*>(MemoryManager().AllocMem(size)));
        FPosted.Size = size;
    }
    std::memcpy(FPosted.Bytes.get(), FCurrentRecordBuffer, static_cast<size_t>(size));
    FPosted.RecordID = CurrentRecordID;
    FPosted.Stamp = Table.GetRecordManagerTableState();
}

bool TVOZLocalCursor::TakePostedRecord(TVOZTableData& Table, TVOZGetRecordMode GetRecordMode) {
    const int32_t stamp = FPosted.Stamp;
    FPosted.Stamp = -1;
    // The stamp moves with every change of the table's records, a roll-back
    // or an undone change included, by any cursor of the process; with it
    // unmoved the stored record is the one this cursor wrote.
    if (GetRecordMode != grmCurrent || !FCurrentRecordBuffer || CurrentRecordID != FPosted.RecordID ||
        IsViewRestricted() || stamp == -1 || Table.GetRecordManagerTableState() != stamp ||
        Table.RecordReadBackSize(this) != FPosted.Size)
        return false;
    std::memcpy(FCurrentRecordBuffer, FPosted.Bytes.get(), static_cast<size_t>(FPosted.Size));
    FirstPosition = false;
    LastPosition = false;
    return true;
}

// What the cursor shows: a range, a filter or a distinct view counts only
// its own records.
int64_t TVOZLocalCursor::GetRecordCount() {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    return table.GetRecordCount(this);
}

void TVOZLocalCursor::SetRecNo(int64_t Value) {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    table.SetRecNo(this, Value);
}

int64_t TVOZLocalCursor::GetRecNo() {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    return table.GetRecNo(this);
}

int32_t TVOZLocalCursor::CompareRecordsOrder(const TVOZPageItemID& RecordID1, const TVOZPageItemID& RecordID2) {
    if (FIndexID != -1 && FTableData) {
        TVOZTableData& table = *FTableData;
        TVOZTableDataLock lock(table);
        TVOZCursorPositionGuard position(this);
        uint8_t* const saved = FCurrentRecordBuffer;
        // The cursor's buffer comes back whatever the reads do.
        struct TRestoreBuffer {
            TVOZLocalCursor* Cursor;
            uint8_t* Buffer;
            ~TRestoreBuffer() { Cursor->FCurrentRecordBuffer = Buffer; }
        } restore{this, saved};
        auto readInto = [&](const TVOZPageItemID& id, TOwnedRecordBuffer& buffer) {
            buffer.reset(AllocateRecordBuffer());
            FCurrentRecordBuffer = buffer.get();
            FirstPosition = false;
            LastPosition = false;
            CurrentRecordID = id;
            const bool ok = table.GetRecordBuffer(this, grmCurrent) == grrOK;
            table.ClearBlobsCacheInRecordBuffer(buffer.get());
            return ok;
        };
        TOwnedRecordBuffer first, second;
        if (!readInto(RecordID1, first)) return -1;
        if (!readInto(RecordID2, second)) return 1;
        TVOZIndex* index = table.IndexManager()->OpenIndex(FIndexID);
        const TVOZIndexDef* def = index->IndexDef();
        const int32_t byKey = index->CompareRecordBuffersByIndex(first.get(), second.get(), def->ColumnCount());
        if (byKey != 0) return (byKey < 0) != IndexReversed() ? -1 : 1;
    }
    if (RecordID1.PageNo != RecordID2.PageNo) return RecordID1.PageNo < RecordID2.PageNo ? -1 : 1;
    if (RecordID1.PageItemNo != RecordID2.PageItemNo) return RecordID1.PageItemNo < RecordID2.PageItemNo ? -1 : 1;
    return 0;
}

void TVOZLocalCursor::InternalFirst() {
    FirstPosition = true;
    LastPosition = false;
}

void TVOZLocalCursor::InternalLast() {
    FirstPosition = false;
    LastPosition = true;
}

bool TVOZLocalCursor::IsRecordLocked() {
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    CurrentRecordID = TVOZPageItemID::LoadFrom(FCurrentRecordBuffer + FBookmarkOffset);
    return IsDiskTable() && DiskIsRecordLocked(CurrentRecordID);
}

bool TVOZLocalCursor::CheckConstraints(bool ToInsert) {
    TVOZTableData& table = OpenTableData(err::E10260);
    return table.ConstraintManager()->CheckConstraints(SessionID(), FCurrentRecordBuffer, FEditRecordBuffer, ToInsert,
                                                       CurrentRecordID, false, true);
}

}  // namespace voz
