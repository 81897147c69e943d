// Editing: insert, edit, cancel, post, add and delete hand the record
// buffer to the cursor and raise its record-level failures through Check.
#include <cstring>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

void TVOZDataSet::InitRecord(db::TRecordBuffer Buffer) {
    db::TDataSet::InitRecord(Buffer);
    ClearBlobModifiedFlags();
    // No record yet: an id that no stored record has.
    TVOZPageItemID none;
    none.PageNo = -1;
    none.PageItemNo = 0xFFFF;
    none.SaveTo(Buffer + FHandle->BookmarkOffset());
}

void TVOZDataSet::InternalInsert() {
    if (!FReadOnly && FHandle) FHandle->InternalInsert();
}

void TVOZDataSet::InternalEdit() {
    if (FReadOnly) return;
    if (!FHandle) throw EVOZException(err::E10065);
    db::TRecordBuffer active = ActiveBuffer();
    if (!active) throw EVOZException(err::E10067);
    ClearBlobModifiedFlags();
    FEditRecordBuffer.reset(static_cast<uint8_t*>(MemoryManager().AllocMem(FHandle->RecordBufferSize())));
    std::memcpy(FEditRecordBuffer.get(), active, static_cast<size_t>(FHandle->RecordSize()));
    FHandle->SetCurrentRecordBuffer(active);
    try {
        FHandle->InternalEdit();
        Check(FHandle->ErrorCode(), FHandle->ErrorMessage());
    } catch (...) {
        FEditRecordBuffer.reset();
        throw;
    }
}

void TVOZDataSet::InternalCancel() {
    if (!FHandle) throw EVOZException(err::E10066);
    FEditRecordBuffer.reset();
    FHandle->SetEditRecordBuffer(nullptr);
    FHandle->SetCurrentRecordBuffer(EditingBuffer());
    FHandle->InternalCancel(State() == db::dsInsert);
    Check(FHandle->ErrorCode(), FHandle->ErrorMessage());
}

void TVOZDataSet::InternalPost() {
    db::TDataSet::InternalPost();  // the required fields
    if (!Active()) throw EVOZException(err::E10029);
    const bool inserting = State() == db::dsInsert;
    if (!inserting && State() != db::dsEdit) throw EVOZException(err::E10030);
    if (FReadOnly) throw EVOZException(err::E10032);
    if (!FHandle) throw EVOZException(err::E10048);
    FHandle->SetCurrentRecordBuffer(EditingBuffer());
    if (!inserting) FHandle->SetEditRecordBuffer(FEditRecordBuffer.get());
    FHandle->InternalPost(inserting);
    const int32_t code = FHandle->ErrorCode();
    if (!inserting && code == 0) {
        FHandle->SetEditRecordBuffer(nullptr);
        FEditRecordBuffer.reset();
    }
    Check(code, FHandle->ErrorMessage());
}

void TVOZDataSet::InternalAddRecord(db::TRecordBuffer Buffer, bool) {
    if (!Active()) throw EVOZException(err::E10075);
    if (State() != db::dsInsert) throw EVOZException(err::E10076);
    if (FReadOnly) throw EVOZException(err::E10077);
    if (!FHandle) throw EVOZException(err::E10078);
    FHandle->SetCurrentRecordBuffer(Buffer);
    FHandle->InternalPost(true);
    Check(FHandle->ErrorCode(), FHandle->ErrorMessage());
}

void TVOZDataSet::BeginFill() { Insert(); }

void TVOZDataSet::PostFill() {
    if (State() != db::dsInsert) throw EVOZException(err::E10030);
    InternalPost();
    InitRecord(ActiveBuffer());
    InternalInsert();
}

void TVOZDataSet::DropFill() {
    if (State() != db::dsInsert) throw EVOZException(err::E10030);
    InternalCancel();
    InitRecord(ActiveBuffer());
    InternalInsert();
}

void TVOZDataSet::EndFill() {
    if (State() != db::dsInsert) return;
    InternalCancel();
    SetState(db::dsBrowse);
    First();
}

bool TVOZDataSet::InsertUnobservedPossible() {
    // An insert aside hands the cursor back the ring's active buffer: a ring
    // an open has not read yet takes the ordinary insert, which reads it.
    if (!FHandle || State() != db::dsBrowse || FirstReadPending() || !CanModify() || CalcFieldsSize() > 0 ||
        HasObservers())
        return false;
    for (int32_t i = 0; i < Fields().Count(); ++i) {
        const db::TField& field = Fields()[i];
        if (field.FieldKind() != db::fkData || field.IsBlob() || field.OnValidate || field.OnChange) return false;
    }
    return true;
}

void TVOZDataSet::InsertUnobserved() {
    // What Insert's InitRecord and new-record step leave in the record of a
    // data set InsertUnobservedPossible admits: the cursor's blank record with
    // the columns' defaults, no record id yet, marked inserted (no
    // calculated fields to clear, no BLOB defaults or flags).
    const int32_t size = FHandle->RecordBufferSize();
    if (!FAsideRecord || FAsideSize != size) {
        FAsideRecord.reset(static_cast<uint8_t*>(MemoryManager().AllocMem(size)));
        FAsideSize = size;
    }
    uint8_t* record = FAsideRecord.get();
    FHandle->InternalInitRecord(record, true);
    TVOZPageItemID none;
    none.PageNo = -1;
    none.PageItemNo = 0xFFFF;
    none.SaveTo(record + FHandle->BookmarkOffset());
    SetBookmarkFlag(record, db::bfInserted);
    FAsideActive = true;
    SetState(db::dsInsert);
}

void TVOZDataSet::CatchUpUnobserved() {
    if (!FAsideResyncDue) return;
    FAsideResyncDue = false;
    if (Active() && State() == db::dsBrowse) Resync(0);
}

namespace {

// The end of a post or cancel aside, however it ends: the record is no
// longer the one being inserted once the step succeeded, and the cursor
// reads into the data set's buffers again.
struct TAsideStep {
    TVOZCursor* Cursor;
    db::TRecordBuffer Active;
    ~TAsideStep() {
        if (Cursor) Cursor->SetCurrentRecordBuffer(Active);
    }
};

}  // namespace

void TVOZDataSet::Post() {
    if (!FAsideActive) {
        db::TDataSet::Post();
        return;
    }
    // Post's steps without its events (none is heard: InsertUnobservedPossible)
    // and without the move to the record and the re-read around it.
    TAsideStep step{FHandle, ActiveBuffer()};
    InternalPost();
    FAsideActive = false;
    SetState(db::dsBrowse);
    CursorPosChanged();
    FAsideResyncDue = true;
}

void TVOZDataSet::Cancel() {
    if (!FAsideActive) {
        db::TDataSet::Cancel();
        return;
    }
    // As Cancel, insert state ends only once the cursor's cancel went
    // through.
    TAsideStep step{FHandle, ActiveBuffer()};
    InternalCancel();
    FAsideActive = false;
    SetState(db::dsBrowse);
    CursorPosChanged();
    FAsideResyncDue = true;
}

void TVOZDataSet::InternalDelete() {
    if (!Active()) throw EVOZException(err::E10068);
    if (FReadOnly) throw EVOZException(err::E10069);
    if (!FHandle) throw EVOZException(err::E10070);
    db::TRecordBuffer active = ActiveBuffer();
    if (!active) throw EVOZException(err::E10071);
    FHandle->SetCurrentRecordBuffer(active);
    FHandle->InternalDelete();
    Check(FHandle->ErrorCode(), FHandle->ErrorMessage());
}

}  // namespace voz
