// The table's definitions before a create: sizes and values corrected to
// each column's type, the checks that refuse a definition the engine could
// not store, and the index definitions made and corrected for the engine.
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// The value given as text that is empty: no value at all.
bool HasEmptyText(const TVOZVariant& Value) {
    return !Value.IsNull() && Value.IsStringDataType() && Value.GetDataAsAnsiString().empty();
}

// NULL, or empty text, becomes a NULL of the column's type; any other value
// is converted to it.
void CorrectLimit(TVOZVariant& Value, TVOZBaseFieldType Base) {
    if (Value.IsNull() || HasEmptyText(Value)) Value.Clear(Base);
    else Value.Cast(Base);
}

bool KeepsSize(TVOZBaseFieldType Base) {
    return IsStringFieldType(Base) || Base == bftBytes || Base == bftVarBytes;
}

}  // namespace

void TVOZTable::AutoCorrectFieldDefs() {
    for (int32_t i = 0; i < FieldDefs().Count(); ++i)
        if (FieldDefs()[i].DataType() == db::ftGuid) FieldDefs()[i].SetSize(38);
}

void TVOZTable::AutoCorrectAdvFieldDefs() {
    for (int32_t i = 0; i < FAdvFieldDefs->Count(); ++i) {
        TVOZAdvFieldDef& def = (*FAdvFieldDefs)[i];
        const TVOZBaseFieldType base = AdvancedFieldTypeToBaseFieldType(def.DataType());
        TVOZVariant& value = def.DefaultValue();
        if (HasEmptyText(value)) {
            value.Clear(base);
        } else if (!value.IsNull()) {
            // A default such as NOW stays the text it is evaluated from.
            bool expression = false;
            try {
                expression = IsNonConstantExpression(value);
            } catch (...) {
                expression = false;
            }
            if (!expression) value.Cast(base);
        }
        CorrectLimit(def.MinValue(), base);
        CorrectLimit(def.MaxValue(), base);
        if (def.Size() != 0 && !KeepsSize(base)) def.SetSize(0);
        if (def.DataType() == aftGuid) def.SetSize(38);
    }
}

void TVOZTable::CheckAdvFieldDefs() {
    for (int32_t i = 0; i < FAdvFieldDefs->Count(); ++i) {
        const TVOZAdvFieldDef& def = (*FAdvFieldDefs)[i];
        if (def.Name().empty()) throw EVOZException::Fmt(err::E30499, i, FTableName);
        const TVOZAdvancedFieldType type = def.DataType();
        if ((IsStringFieldType(type) || IsBytesFieldType(type)) && def.Size() <= 0)
            throw EVOZException::Fmt(err::E30453, FTableName, def.Name(),
                                     BftToStr(AdvancedFieldTypeToBaseFieldType(type)), def.Size());
        if (IsBLOBFieldType(type) && def.BLOBCompressionAlgorithm() != caNone &&
            (def.BLOBCompressionMode() == 0 || def.BLOBCompressionMode() > 9))
            throw EVOZException::Fmt(err::E20257, def.Name(), FTableName);
    }
}

void TVOZTable::AutoCorrectAdvIndexDefs() {
    for (int32_t i = 0; i < FAdvIndexDefs->Count(); ++i) {
        TVOZAdvIndexDef& adv = (*FAdvIndexDefs)[i];
        TVOZIndexDef index;
        ConvertAdvIndexDefToVOZIndexDef(adv, index, FieldDefs());
        bool corrected = false;
        for (int32_t c = 0; c < index.GetColumnCount(); ++c) {
            TVOZIndexColumn& column = *index.GetIndexColumn(c);
            const TVOZAdvFieldDef* field = FAdvFieldDefs->Find(rtl::WideToCp1256(column.FieldName()));
            const bool sizeable = !field || IsSizebleFieldType(field->DataType());
            if (column.MaxIndexedSize() > 0 && sizeable) continue;
            if (column.MaxIndexedSize() != 20) {
                column.SetMaxIndexedSize(20);
                corrected = true;
            }
        }
        if (corrected) ConvertVOZIndexDefToAdvIndexDef(index, adv);
    }
}

}  // namespace voz
