// Editing: insert, edit, cancel, post, add and delete hand the record
// buffer to the cursor and raise its record-level failures through Check.
#include <cstring>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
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
    FHandle->SetCurrentRecordBuffer(ActiveBuffer());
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
    FHandle->SetCurrentRecordBuffer(ActiveBuffer());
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
