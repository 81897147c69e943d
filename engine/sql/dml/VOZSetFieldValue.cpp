// Storing an expression's value in a field of a table component.
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/dml/VOZDMLStatements.h"
#include "platform/db/Field.h"
#include "platform/db/FieldTypes.h"

namespace voz {

namespace {

struct TIntegerRange {
    int64_t Min;
    int64_t Max;
};

bool IsIntegerField(const db::TField& Field) {
    switch (Field.DataType()) {
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftAutoInc:
        case db::ftLargeint: return true;
        default: return false;
    }
}

// The range of the column behind an integer field: its advanced type when
// the data set knows it (a SHORTINT and a SMALLINT column share one field
// type), else the field type's.
TIntegerRange IntegerRange(const db::TField& Field) {
    TVOZAdvancedFieldType type = aftUnknown;
    if (auto* dataSet = dynamic_cast<TVOZDataSet*>(Field.DataSet()))
        if (const TVOZAdvFieldDef* def = dataSet->AdvFieldDefs().Find(Field.FieldName())) type = def->DataType();
    switch (type) {
        case aftShortint:
        case aftAutoIncShortint: return {INT8_MIN, INT8_MAX};
        case aftSmallint:
        case aftAutoIncSmallint: return {INT16_MIN, INT16_MAX};
        case aftByte:
        case aftAutoIncByte: return {0, UINT8_MAX};
        case aftWord:
        case aftAutoIncWord: return {0, UINT16_MAX};
        case aftCardinal:
        case aftAutoIncCardinal: return {0, UINT32_MAX};
        case aftInteger:
        case aftAutoInc:
        case aftAutoIncInteger: return {INT32_MIN, INT32_MAX};
        case aftLargeint:
        case aftAutoIncLargeint: return {INT64_MIN, INT64_MAX};
        default: break;
    }
    switch (Field.DataType()) {
        case db::ftSmallint: return {INT16_MIN, INT16_MAX};
        case db::ftWord: return {0, UINT16_MAX};
        case db::ftLargeint: return {INT64_MIN, INT64_MAX};
        default: return {INT32_MIN, INT32_MAX};
    }
}

[[noreturn]] void DoesNotFit(const TVOZVariant& Value, const db::TField& Field) {
    throw EVOZException::Fmt(err::E30435, Value.GetDataAsAnsiString(), Field.FieldName());
}

// The value as an integer within the target's range.
int64_t IntegerValue(const TVOZVariant& Value, const TVOZFieldTarget& Target) {
    const TVOZBaseFieldType type = Value.DataType();
    if (type == bftSingle || type == bftDouble || type == bftExtended || type == bftCurrency) {
        const long double v = Value.GetDataAsExtended();
        if (std::isnan(v) || v < static_cast<long double>(Target.Min) ||
            v >= static_cast<long double>(Target.Max) + 1.0L)
            DoesNotFit(Value, *Target.Field);
    }
    // A 32-bit value is read as it is, not converted through a new buffer.
    const int64_t v = type == bftSignedInt32 ? Value.GetDataAsSignedInt32() : Value.GetDataAsSignedInt64();
    if (type == bftUnsignedInt32 || type == bftUnsignedInt16 || type == bftUnsignedInt8) {
        // Never negative; only the maximum can be passed.
        if (v > Target.Max) DoesNotFit(Value, *Target.Field);
    } else if (v < Target.Min || v > Target.Max) {
        DoesNotFit(Value, *Target.Field);
    }
    return v;
}

// A whole number into a row inserted aside, as the field's setter would
// store it; false where the setter is to run (it raises what it raises).
bool SetAside(const TVOZFieldTarget& Target, int64_t Value) {
    uint8_t native[8] = {};
    return Target.Integer && Target.DataSet && Target.Integer->NativeOf(Value, native) &&
           Target.DataSet->SetAsideFieldData(*Target.Field, native);
}

// Text into a row inserted aside, as SetAsString would store it; false
// where the setter is to run.
bool SetAside(const TVOZFieldTarget& Target, std::string_view Text) {
    if (!Target.String || !Target.DataSet) return false;
    Target.Native.resize(static_cast<size_t>(Target.String->DataSize()));
    Target.String->NativeOf(Text, Target.Native.data());
    return Target.DataSet->SetAsideFieldData(*Target.Field, Target.Native.data());
}

}  // namespace

TVOZFieldTarget MakeFieldTarget(db::TField& Field) {
    TVOZFieldTarget target;
    target.Field = &Field;
    target.DataSet = dynamic_cast<TVOZDataSet*>(Field.DataSet());
    if (IsIntegerField(Field)) {
        target.Integer = dynamic_cast<db::TIntegerField*>(&Field);
        const TIntegerRange range = IntegerRange(Field);
        target.Min = range.Min;
        target.Max = range.Max;
    }
    if (Field.DataType() == db::ftString) target.String = dynamic_cast<db::TStringField*>(&Field);
    return target;
}

void SetVOZVariantIntoField(const TVOZVariant* Value, db::TField& Field) {
    // The range is looked up only for a value that needs it.
    if (Value == nullptr) throw EVOZException(err::E30359);
    if (Value->IsNull()) {
        Field.Clear();
        return;
    }
    SetVOZVariantIntoField(Value, MakeFieldTarget(Field));
}

void SetVOZVariantIntoField(const TVOZVariant* Value, const TVOZFieldTarget& Target) {
    db::TField& Field = *Target.Field;
    if (Value == nullptr) throw EVOZException(err::E30359);
    if (Value->IsNull()) {
        Field.Clear();
        return;
    }
    switch (Field.DataType()) {
        case db::ftSmallint:
        case db::ftInteger:
        case db::ftWord:
        case db::ftAutoInc: {
            const int64_t v = IntegerValue(*Value, Target);
            if (SetAside(Target, v)) return;
            if (v > INT32_MAX) Field.SetAsLargeInt(v);
            else Field.SetAsInteger(static_cast<int32_t>(v));
            return;
        }
        case db::ftLargeint: {
            const int64_t v = IntegerValue(*Value, Target);
            if (!SetAside(Target, v)) Field.SetAsLargeInt(v);
            return;
        }
        case db::ftDate: Field.SetAsDateTime(Value->GetDataAsTDate()); return;
        case db::ftTime: Field.SetAsDateTime(Value->GetDataAsTTime()); return;
        case db::ftDateTime:
        case db::ftTimeStamp: Field.SetAsDateTime(Value->GetDataAsTDateTime()); return;
        case db::ftBlob:
        case db::ftGraphic:
        case db::ftMemo:
        case db::ftFmtMemo:
        case db::ftWideMemo:
            if (Value->IsWideStringDataType()) {
                Field.SetAsWideString(Value->GetDataAsWideString());
            } else if (Value->IsStringDataType()) {
                Field.SetAsString(Value->GetDataAsAnsiString());
            } else {
                const auto* bytes = static_cast<const uint8_t*>(Value->pData());
                Field.SetAsBytes(std::vector<uint8_t>(bytes, bytes + Value->DataSize()));
            }
            return;
        case db::ftString:
            // What the variant would carry to the field, without the variant:
            // its characters up to the first zero, in the target's own room.
            if (Value->DataType() == bftVarchar || Value->DataType() == bftChar) {
                const auto* text = static_cast<const char*>(Value->pData());
                const int32_t size = Value->DataSize();
                const std::string_view chars =
                    !text ? std::string_view()
                          : std::string_view(text, size >= 0 ? strnlen(text, static_cast<size_t>(size)) : std::strlen(text));
                if (SetAside(Target, chars)) return;
                Target.Text.assign(chars);
                Field.SetAsString(Target.Text);
                return;
            }
            Field.SetAsVariant(Value->GetDataAsVariant());
            return;
        default: Field.SetAsVariant(Value->GetDataAsVariant()); return;
    }
}

}  // namespace voz
