// Editing: insert, edit, cancel, post, add and delete hand the record
// buffer to the cursor and raise its record-level failures through Check.
#include <cstring>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "platform/rtl/CodePage.h"

namespace voz {

void TVOZDataSet::InitRecord(db::TRecordBuffer Buffer) {
    db::TDataSet::InitRecord(Buffer);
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

// ---- filters: the cursor's filter text and the record-filter callback

void TVOZDataSet::ActivateFilters() {
    if (!FHandle) throw EVOZException(err::E10269);
    if (!Filter().empty())
        FHandle->ActivateFilters(rtl::Cp1256ToWide(Filter()), (FilterOptions() & db::foCaseInsensitive) != 0,
                                 (FilterOptions() & db::foNoPartialCompare) == 0);
    else
        FHandle->DeactivateFilters();
    if (OnFilterRecord())
        FHandle->FilterRecord = [this](uint8_t* Buffer, void*) { return DoFilterRecord(Buffer); };
    else
        FHandle->FilterRecord = nullptr;
}

void TVOZDataSet::DeactivateFilters() {
    if (!FHandle) throw EVOZException(err::E10270);
    FHandle->DeactivateFilters();
}

// ---- field values in the record buffer

bool TVOZDataSet::GetFieldData(db::TField* Field, void* Buffer) {
    if (Field->FieldKind() != db::fkData) return db::TDataSet::GetFieldData(Field, Buffer);
    db::TRecordBuffer record = GetActiveRecordBuffer();
    if (!Active() && State() != db::dsOpening) return false;
    if (!record) return false;
    if (!FHandle) throw EVOZException(err::E10050);
    return FHandle->GetFieldData(Field->FieldNo() - 1, Buffer, record);
}

void TVOZDataSet::SetFieldData(db::TField* Field, const void* Buffer) {
    switch (State()) {
        case db::dsEdit: case db::dsInsert: case db::dsSetKey: case db::dsCalcFields: case db::dsFilter:
        case db::dsNewValue: case db::dsInternalCalc:
            break;
        default: throw EVOZException(err::E10007);
    }
    if (Field->FieldKind() != db::fkData) {
        db::TDataSet::SetFieldData(Field, Buffer);
        return;
    }
    if (!FHandle) throw EVOZException(err::E10051);
    db::TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) throw EVOZException(err::E10051);
    Field->Validate(Buffer);
    FHandle->SetFieldData(Field->FieldNo() - 1, Buffer, record);
    if (State() != db::dsCalcFields && State() != db::dsFilter && State() != db::dsNewValue)
        DataEvent(db::deFieldChange, {Field, 0});
}

}  // namespace voz
