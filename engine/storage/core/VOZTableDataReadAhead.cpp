// A cursor's read-ahead on its table: filled after a step in physical
// order, served at the steps that follow while the cursor, its view and
// the table's records are as they were at the fill (see VOZReadAhead.h).
#include <cassert>
#include <cstring>
#include <new>

#include "engine/storage/core/VOZReadAhead.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/core/VOZTableData.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

// A view of the whole table in physical order, read forwards.
bool WholeTableInPhysicalOrder(const TVOZCursor& Cursor) {
    return Cursor.IndexID() == -1 && !Cursor.IndexReversed() && !Cursor.IsViewRestricted() &&
           Cursor.CurrentRecordBuffer() != nullptr;
}

}  // namespace

int32_t TVOZTableData::ReadAheadRecordSize(TVOZCursor* Cursor) { return RecordReadBackSize(Cursor); }

void TVOZTableData::FillReadAhead(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead) {
    ReadAhead.Clear();
    if (!FRecordManager || !WholeTableInPhysicalOrder(*Cursor) || Cursor->FirstPosition || Cursor->LastPosition) return;
    const int32_t size = ReadAheadRecordSize(Cursor);
    if (size <= 0 || size != FRecordManager->RecordBufferSize()) return;
    try {
        FRecordManager->FillReadAhead(SessionIDOf(Cursor), Cursor->CurrentRecordID, ReadAhead);
    } catch (const std::bad_alloc&) {
        // The step itself has succeeded; without room its next steps read
        // as if nothing were kept.
        ReadAhead.Clear();
    }
    assert(!ReadAhead.HasNext() || ReadAhead.RecordSize() == size);
}

bool TVOZTableData::ReadAheadHolds(TVOZCursor* Cursor, const TVOZReadAhead& ReadAhead) {
    return ReadAhead.HasNext() && FRecordManager && !Cursor->FirstPosition && !Cursor->LastPosition &&
           Cursor->CurrentRecordID == ReadAhead.Before() && WholeTableInPhysicalOrder(*Cursor) &&
           FRecordManager->RecordBufferSize() == ReadAhead.RecordSize() &&
           FRecordManager->ReadAheadCurrent(SessionIDOf(Cursor), ReadAhead);
}

bool TVOZTableData::TakeReadAhead(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead) {
    if (!ReadAheadHolds(Cursor, ReadAhead)) {
        ReadAhead.Clear();
        return false;
    }
    std::memcpy(Cursor->CurrentRecordBuffer(), ReadAhead.NextRecord(), static_cast<size_t>(ReadAhead.RecordSize()));
    Cursor->CurrentRecordID = ReadAhead.NextID();
    ReadAhead.Advance();
    return true;
}

int32_t TVOZTableData::TakeReadAheadRun(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead, uint8_t* const* Buffers,
                                        TVOZPageItemID* IDs, int32_t Count) {
    assert(Count > 0);
    Cursor->SetCurrentRecordBuffer(Buffers[0]);
    if (!TakeReadAhead(Cursor, ReadAhead)) return 0;
    IDs[0] = Cursor->CurrentRecordID;
    // The run is taken under the one hold of the lock its first take was
    // checked under, with nothing between its takes: what held for the
    // first holds for the rest, which are copied without asking again.
    const auto size = static_cast<size_t>(ReadAhead.RecordSize());
    int32_t taken = 1;
    for (; taken < Count && ReadAhead.HasNext(); ++taken) {
        Cursor->SetCurrentRecordBuffer(Buffers[taken]);
        assert(ReadAheadHolds(Cursor, ReadAhead) && "a run of kept records changed while it was taken");
        std::memcpy(Buffers[taken], ReadAhead.NextRecord(), size);
        IDs[taken] = ReadAhead.NextID();
        Cursor->CurrentRecordID = IDs[taken];
        ReadAhead.Advance();
    }
    return taken;
}

void TVOZTableData::CopyLentReadAhead(TVOZReadAhead& ReadAhead) {
    if (!ReadAhead.HasNext() || !FRecordManager || HasBlobFields() || ReadAhead.StampMirror()) return;
    const bool copies = !ReadAhead.RecordsLent();
    if (copies && !FRecordManager->CopiesStandWithStamp()) return;
    assert(ReadAhead.Owner() == FRecordManager.get() && ReadAhead.Stamp() == FRecordManager->ChangeStamp() &&
           "kept records served without the lock that a take would refuse");
    FRecordManager->MirrorChangeStamp(FRecordsStamp);
    if (copies)
        ReadAhead.MirrorCopies(FRecordsStamp);
    else
        ReadAhead.CopyLent(FRecordsStamp);
}

bool TVOZTableData::TakeCopiedReadAhead(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead) {
    assert(ReadAhead.StampMirror() && !ReadAhead.RecordsLent());
    // The cursor's own state first; the records' stamp last, read once:
    // whatever changes the records after it is read comes after this step.
    if (!ReadAhead.HasNext() || ReadAhead.StampMirror() != &FRecordsStamp || Cursor->FirstPosition ||
        Cursor->LastPosition || !(Cursor->CurrentRecordID == ReadAhead.Before()) ||
        !WholeTableInPhysicalOrder(*Cursor) || FRecordsStamp.load(std::memory_order_acquire) != ReadAhead.Stamp()) {
        ReadAhead.Clear();
        return false;
    }
#ifndef NDEBUG
    {
        TVOZTableDataLock lock(*this);
        assert(ReadAheadHolds(Cursor, ReadAhead) && !HasBlobFields() && "copies of lent records served after a change");
    }
#endif
    std::memcpy(Cursor->CurrentRecordBuffer(), ReadAhead.NextRecord(), static_cast<size_t>(ReadAhead.RecordSize()));
    Cursor->CurrentRecordID = ReadAhead.NextID();
    ReadAhead.Advance();
    return true;
}

int32_t TVOZTableData::LendReadAheadRun(TVOZCursor* Cursor, TVOZReadAhead& ReadAhead, const uint8_t** Records,
                                        TVOZPageItemID* IDs, int32_t Count) {
    assert(Count > 0 && !ReadAhead.RecordsLent());
    if (!ReadAheadHolds(Cursor, ReadAhead)) {
        ReadAhead.Clear();
        return 0;
    }
    // As in TakeReadAheadRun: what held for the first holds for the rest,
    // taken under the same hold of the lock with nothing between.
    int32_t taken = 0;
    for (; taken < Count && ReadAhead.HasNext(); ++taken) {
        assert((taken == 0 || ReadAheadHolds(Cursor, ReadAhead)) && "a run of kept records changed while it was lent");
        Records[taken] = ReadAhead.NextRecord();
        IDs[taken] = ReadAhead.NextID();
        Cursor->CurrentRecordID = IDs[taken];
        ReadAhead.Advance();
    }
    std::memcpy(Cursor->CurrentRecordBuffer(), Records[taken - 1], static_cast<size_t>(ReadAhead.RecordSize()));
    return taken;
}

}  // namespace voz
