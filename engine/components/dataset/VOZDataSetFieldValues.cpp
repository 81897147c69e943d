// Field values of the data set's record buffers: the framework's field
// access (GetFieldData, SetFieldData) in the fields' native forms, the SQL
// engine's access in engine values (GetFieldValue, SetFieldValue), and
// copying one field between two data sets' cursors.
#include <cassert>
#include <vector>

#include "engine/components/dataset/VOZBlobStream.h"
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/dataset/VOZFieldDataConvert.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

// Final, and here with the field reads: each read of a field of a scanned
// row asks it, and takes it inline.
db::TRecordBuffer TVOZDataSet::GetActiveRecordBuffer() {
    switch (State()) {
        case db::dsBrowse:
            // Records stored unobserved left the buffers as they were: they
            // are read again (CatchUpUnobserved) before anyone reads them.
            assert(!FAsideResyncDue);
            // The framework's answer in browse state, without its call.
            assert(db::TDataSet::GetActiveRecordBuffer() == (IsEmpty() ? nullptr : ActiveBuffer()));
            return IsEmpty() ? nullptr : ActiveBuffer();
        case db::dsOldValue: return FEditRecordBuffer.get();
        case db::dsSetKey:
            // Every value of a key search is written here.
            assert(!FAsideResyncDue && db::TDataSet::GetActiveRecordBuffer() == FKeyBuffer);
            return FKeyBuffer;
        case db::dsInsert:
            if (FAsideActive) return FAsideRecord.get();
            return db::TDataSet::GetActiveRecordBuffer();
        default:
            // Records stored unobserved left the buffers as they were: they
            // are read again (CatchUpUnobserved) before anyone reads them.
            assert(!FAsideResyncDue || State() == db::dsInactive);
            return db::TDataSet::GetActiveRecordBuffer();
    }
}

bool TVOZDataSet::GetFieldData(db::TField* Field, void* Buffer) {
    // A number of a browsed record read through its kept place: the read a
    // scan makes at every row, here without a call; every other read as
    // below.
    if (State() == db::dsBrowse && Buffer != nullptr && Field->FieldKind() == db::fkData && FHandle && !IsEmpty()) {
        assert(!FAsideResyncDue);
        if (const TVOZDirectRead* read = FFieldReads.KeptNumber(*FHandle, Field->FieldNo() - 1, *Field))
            return TVOZFieldReads::ReadNumber(*read, Buffer, ActiveBuffer());
    }
    return ReadFieldValue(Field, Buffer);
}

bool TVOZDataSet::ReadFieldValue(db::TField* Field, void* Buffer) {
    if (!Active() && State() != db::dsOpening) return false;
    db::TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) return false;
    if (Field->FieldKind() != db::fkData) return db::TDataSet::GetFieldData(Field, Buffer);
    if (!FHandle) throw EVOZException(err::E10050);
    return FFieldReads.Read(*FHandle, Field->FieldNo() - 1, *Field, Buffer, record);
}

bool TVOZDataSet::GetFieldText(db::TField* Field, std::string_view& Text) {
    if (State() != db::dsBrowse || Field->FieldKind() != db::fkData || !FHandle) return false;
    // GetActiveRecordBuffer's answer in browse state, without its switch.
    assert(!FAsideResyncDue);
    const db::TRecordBuffer record = IsEmpty() ? nullptr : ActiveBuffer();
    if (!record || !FFieldReads.ReadText(*FHandle, Field->FieldNo() - 1, *Field, record, Text)) return false;
#ifndef NDEBUG
    // The characters GetFieldData leaves in the native buffer, up to the
    // first zero (none: NULL).
    std::vector<char> native(static_cast<size_t>(Field->DataSize()) + 1, 0);
    const std::string expected = GetFieldData(Field, native.data()) ? std::string(native.data()) : std::string();
    assert(Text == expected && "a text read through its kept place differs from the native read");
#endif
    return true;
}

void TVOZDataSet::SetFieldData(db::TField* Field, const void* Buffer) {
    switch (State()) {
        case db::dsEdit: case db::dsInsert: case db::dsSetKey: case db::dsCalcFields: case db::dsFilter:
        case db::dsNewValue: case db::dsInternalCalc:
            break;
        default: throw EVOZException(err::E10007);
    }
    if (State() == db::dsSetKey &&
        (Field->FieldKind() != db::fkData || (FIndexFieldCount > 0 && !GetIsIndexField(Field))))
        throw EVOZException::Fmt(err::E20019, Field->DisplayName());
    if (Field->FieldKind() != db::fkData) {
        db::TDataSet::SetFieldData(Field, Buffer);
        return;
    }
    if (!FHandle) throw EVOZException(err::E10051);
    db::TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) throw EVOZException(err::E10051);
    Field->Validate(Buffer);
    FFieldReads.Write(*FHandle, Field->FieldNo() - 1, *Field, Buffer, record);
    if (FAsideActive) {
        // A row taken aside is one no one watches (InsertUnobservedPossible
        // admitted it): of a field's change only the record's mark is left.
        assert(!HasObservers() && CalcFieldsSize() == 0 && !Field->OnChange && "a row taken aside is watched");
        SetModified(true);
        return;
    }
    if (State() != db::dsCalcFields && State() != db::dsFilter && State() != db::dsNewValue)
        DataEvent(db::deFieldChange, {Field, 0});
}

bool TVOZDataSet::SetAsideFieldData(db::TField& Field, const void* Buffer) {
    if (!FAsideActive || Buffer == nullptr || Field.DataSet() != this || Field.FieldKind() != db::fkData ||
        Field.ReadOnly() || Field.OnValidate || Field.OnChange)
        return false;
    assert(State() == db::dsInsert && FHandle && GetActiveRecordBuffer() == FAsideRecord.get());
    FFieldReads.Write(*FHandle, Field.FieldNo() - 1, Field, Buffer, FAsideRecord.get());
    SetModified(true);
    return true;
}

db::TField* TVOZDataSet::FieldOfCursorField(int32_t FieldNo, bool DirectAccess) const {
    int32_t index = FieldNo;
    if (DirectAccess) {
        // The visible field standing for that table field.
        const TVOZFieldDefs& visible = *FHandle->VisibleFieldDefs();
        index = -1;
        for (int32_t i = 0; i < visible.GetCount() && index < 0; ++i)
            if (visible.GetDef(i)->FieldNoReference() == FieldNo) index = i;
    }
    return index < 0 ? nullptr : Fields().FieldByNumber(index + 1);
}

void TVOZDataSet::GetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess) {
    if (!FHandle) throw EVOZException(err::E10315);
    FHandle->SetCurrentRecordBuffer(GetActiveRecordBuffer());
    const TVOZFieldDefs& defs = DirectAccess ? *FHandle->FieldDefs() : *FHandle->VisibleFieldDefs();
    if (FieldNo < 0 || FieldNo >= defs.GetCount() || !IsBLOBFieldType(defs.GetDef(FieldNo)->BaseFieldType())) {
        FHandle->GetFieldValue(Value, FieldNo, DirectAccess);  // its own range check
        return;
    }
    Value.Clear(defs.GetDef(FieldNo)->BaseFieldType());
    db::TField* field = FieldOfCursorField(FieldNo, DirectAccess);
    if (!field) return;
    std::unique_ptr<rtl::TStream> stream = CreateBlobStream(field, db::bmRead);
    const int64_t size = stream->Size();
    if (size <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream->SetPosition(0);
    stream->ReadBuffer(bytes.data(), size);
    Value.SetData(bytes.data(), static_cast<int32_t>(size), defs.GetDef(FieldNo)->BaseFieldType(), true);
}

void TVOZDataSet::SetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess) {
    if (!FHandle) throw EVOZException(err::E10316);
    FHandle->SetCurrentRecordBuffer(GetActiveRecordBuffer());
    db::TField* field = FieldOfCursorField(FieldNo, DirectAccess);
    if (!field || !field->IsBlob() || Value.IsNull()) {
        FHandle->SetFieldValue(Value, FieldNo, DirectAccess, nullptr);
        return;
    }
    std::unique_ptr<rtl::TStream> stream = CreateBlobStream(field, db::bmWrite);
    const db::TFieldType type = field->DataType();
    if (Value.IsStringDataType() && (type == db::ftMemo || type == db::ftFmtMemo || type == db::ftWideMemo)) {
        // A text goes into a CLOB as its characters in the column's width
        // (UTF-16 little-endian for a wide one), without a closing zero.
        std::string bytes;
        if (type == db::ftWideMemo) {
            for (const char16_t unit : Value.GetDataAsWideString()) {
                bytes.push_back(static_cast<char>(unit & 0xFF));
                bytes.push_back(static_cast<char>(unit >> 8));
            }
        } else {
            bytes = Value.GetDataAsAnsiString();
        }
        if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    if (Value.DataSize() > 0) stream->WriteBuffer(Value.pData(), Value.DataSize());
}

void TVOZDataSet::CopyFieldValue(int32_t SrcFieldNo, bool UseDirectFieldAccess, TVOZDataSet* DestDataset,
                                 int32_t DestFieldNo) {
    if (!FHandle) throw EVOZException(err::E10500);
    if (!DestDataset) throw EVOZException(err::E10503);
    if (!DestDataset->FHandle) throw EVOZException(err::E10504);
    FHandle->SetCurrentRecordBuffer(GetActiveRecordBuffer());
    DestDataset->FHandle->SetCurrentRecordBuffer(DestDataset->GetActiveRecordBuffer());
    FHandle->CopyFieldValue(SrcFieldNo, UseDirectFieldAccess, DestFieldNo, DestDataset->FHandle);
}

void TVOZDataSet::CopyFieldValueToCursor(int32_t SrcFieldNo, bool UseDirectFieldAccess, TVOZCursor& DestCursor,
                                         int32_t DestFieldNo) {
    if (!FHandle) throw EVOZException(err::E10500);
    FHandle->SetCurrentRecordBuffer(GetActiveRecordBuffer());
    FHandle->CopyFieldValue(SrcFieldNo, UseDirectFieldAccess, DestFieldNo, &DestCursor);
}

}  // namespace voz
