// Field values of record buffers read and written through the cursor's
// definitions, and the text-tail clean-up of key buffers.
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

bool IsTextBaseType(TVOZBaseFieldType t) {
    return t == bftChar || t == bftWideChar || t == bftVarchar || t == bftWideVarchar;
}

bool IsWideTextBaseType(TVOZBaseFieldType t) { return t == bftWideChar || t == bftWideVarchar; }

// Characters before the terminating zero of a text of at most Size bytes;
// a text without terminator counts as filling them all.
int32_t TextLength(const uint8_t* p, int32_t Size, bool Wide) {
    if (!Wide) {
        const void* z = std::memchr(p, 0, static_cast<size_t>(Size));
        return z ? static_cast<int32_t>(static_cast<const uint8_t*>(z) - p) : Size;
    }
    const int32_t units = Size / 2;
    for (int32_t i = 0; i < units; ++i)
        if (p[2 * i] == 0 && p[2 * i + 1] == 0) return i;
    return units;
}

}  // namespace

TVOZFieldDef* TVOZCursor::CheckedFieldDef(int32_t FieldNo, bool DirectAccess, const TVOZNativeError& DirectError,
                                          const TVOZNativeError& VisibleError) const {
    const TVOZFieldDefs& defs = DirectAccess ? *FFieldDefs : *FVisibleFieldDefs;
    // A negative number is outside the fields as much as one past the end.
    if (FieldNo < 0 || FieldNo >= defs.GetCount())
        throw EVOZException::Fmt(DirectAccess ? DirectError : VisibleError, FieldNo, defs.GetCount());
    TVOZFieldDef* def = defs.GetDef(FieldNo);
    return DirectAccess ? def : FFieldDefs->GetDef(def->FieldNoReference());
}

void TVOZCursor::GetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess) {
    const TVOZFieldDef* def = CheckedFieldDef(FieldNo, DirectAccess, err::E20191, err::E10317);
    const int32_t tableFieldNo = DirectAccess ? FieldNo : FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference();
    assert(FCurrentRecordBuffer != nullptr);
    if (CheckNullFlag(tableFieldNo, FCurrentRecordBuffer)) {
        Value.Clear(bftUnknown);
        return;
    }
    Value.SetData(FCurrentRecordBuffer + def->MemoryOffset(), def->MemoryDataSize(), def->BaseFieldType(), true);
}

void TVOZCursor::SetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool DirectAccess, uint8_t* RecordBuffer) {
    const TVOZFieldDef* def = CheckedFieldDef(FieldNo, DirectAccess, err::E20192, err::E20193);
    const int32_t tableFieldNo = DirectAccess ? FieldNo : FVisibleFieldDefs->GetDef(FieldNo)->FieldNoReference();
    uint8_t* buffer = RecordBuffer ? RecordBuffer : FCurrentRecordBuffer;
    assert(buffer != nullptr);
    // An empty text is stored as NULL, as through every field interface,
    // with the field's bytes emptied: the old bytes would make the record
    // differ from itself read back, and would reach keys built from it.
    const bool text = Value.IsStringDataType() || Value.IsWideStringDataType();
    if (Value.IsNull() && !text) {
        SetNullFlag(true, tableFieldNo, buffer);
        return;
    }
    if (!Value.IsNull()) Value.Cast(def->BaseFieldType());
    if (Value.IsNull() || Value.StrLen() == 0) {
        std::memset(buffer + def->MemoryOffset(), 0, static_cast<size_t>(def->MemoryDataSize()));
        SetNullFlag(true, tableFieldNo, buffer);
        return;
    }
    // The copy (refused when the value does not fit) comes before the null
    // flag is cleared, so that a failed write never unveils the old bytes.
    if (!Value.CopyDataToAddress(buffer + def->MemoryOffset(), def->MemoryDataSize())) {
        SetNullFlag(true, tableFieldNo, buffer);
        return;
    }
    SetNullFlag(false, tableFieldNo, buffer);
}

bool TVOZCursor::SetOwnTypeFieldValue(const TVOZVariant& Value, int32_t FieldNo, uint8_t* RecordBuffer) {
    const TVOZFieldDef* def = CheckedFieldDef(FieldNo, true, err::E20192, err::E20193);
    const TVOZBaseFieldType type = def->BaseFieldType();
    if (Value.IsNull() || Value.DataType() != type || !(IsNumericFieldType(type) || IsDateTimeFieldType(type)) ||
        Value.DataSize() > def->MemoryDataSize() || !Value.pData())
        return false;
    assert(RecordBuffer != nullptr);
#ifndef NDEBUG
    // What SetFieldValue writes into the same bytes.
    std::vector<uint8_t> written(RecordBuffer, RecordBuffer + FRecordBufferSize);
    TVOZVariant lent;
    lent.Assign(Value, false);
    SetFieldValue(lent, FieldNo, true, written.data());
#endif
    std::memcpy(RecordBuffer + def->MemoryOffset(), Value.pData(), static_cast<size_t>(Value.DataSize()));
    SetNullFlag(false, FieldNo, RecordBuffer);
#ifndef NDEBUG
    assert(std::memcmp(written.data(), RecordBuffer, written.size()) == 0 &&
           "a value written in place differs from the one SetFieldValue writes");
#endif
    return true;
}

void TVOZCursor::ClearStringFieldsGarbage(uint8_t* RecordBuffer) const {
    for (int32_t i = 0; i < FFieldDefs->GetCount(); ++i) {
        const TVOZFieldDef* def = FFieldDefs->GetDef(i);
        const TVOZBaseFieldType type = def->BaseFieldType();
        if (!IsTextBaseType(type)) continue;
        uint8_t* p = RecordBuffer + def->MemoryOffset();
        const int32_t size = def->MemoryDataSize();
        int32_t from = 0;
        if (!CheckNullFlag(i, RecordBuffer)) {
            const bool wide = IsWideTextBaseType(type);
            from = TextLength(p, size, wide) * (wide ? 2 : 1);
        }
        if (from < size) std::memset(p + from, 0, static_cast<size_t>(size - from));
    }
}

}  // namespace voz
