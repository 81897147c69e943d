// Reading the values of an operator's current row: through a child, from a
// data set in place, or from a computed column's expression; and copying
// them into the result table while materialising.
#include <cassert>
#include <cstring>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

namespace {

// A data set positioned on no row (empty, or before its first or after its
// last row) reads as NULL.
bool OnNoRow(TVOZDataSet& Dataset) { return !Dataset.Active() || (Dataset.Bof() && Dataset.Eof()); }

}  // namespace

void TVOZAO::GetFieldValue(TVOZVariant& Value, int32_t FieldNo, bool bCopy, bool AccessToHidden) {
    FieldIndexError(err::E10307, FieldNo);
    Value.SetNull();
    const TVOZFieldLink& link = FieldLink(FieldNo);
    if (!link.Dataset && !link.AO) throw EVOZException::Fmt(err::E10309, FTableName, FieldNo);
    if (link.IsHidden && !AccessToHidden) HiddenFieldError(err::E10310, FieldNo);
    if (!FHeldValues.empty()) {
        if (const TVOZHeldValue* held = FHeldValues[static_cast<size_t>(FieldNo)]) {
            if (held->Null)
                Value.Clear(held->Type);
            else
                Value.SetData(const_cast<uint8_t*>(held->Data), held->Size, held->Type, bCopy);
            return;
        }
        // The inputs are not on the row shown: every column read of them
        // must be held.
        assert(!link.AO || link.AO == this);
    }
    if (link.IsExpression && link.Expr) {
        TVOZVariant* v = link.Expr->GetValue(true);
        if (v) Value.Assign(*v, bCopy);
        return;
    }
    if (link.AO && link.AO != this) {
        if ((link.AO == FLeftAO.get() && FLeftAONull) || (link.AO == FRightAO.get() && FRightAONull)) return;
        link.AO->GetFieldValue(Value, link.FieldNo, bCopy, true);
        return;
    }
    if (link.Dataset) {
        if (OnNoRow(*link.Dataset)) return;
        link.Dataset->GetFieldValue(Value, link.FieldNo, !UseDatasetFieldNumbering());
    }
}

bool TVOZAO::GetFieldDatsetAndFieldNo(TVOZDataSet*& SrcFieldDatset, int32_t& SrcFieldDatasetFieldNo) {
    TVOZAO* owner = nullptr;
    return FindFieldSource(SrcFieldDatset, SrcFieldDatasetFieldNo, owner);
}

bool TVOZAO::FindFieldSource(TVOZDataSet*& Dataset, int32_t& FieldNo, TVOZAO*& Owner) {
    TVOZAO* ao = this;
    int32_t no = FieldNo;
    for (;;) {
        if (no < 0 || no >= ao->FieldCount()) return false;
        const TVOZFieldLink& link = ao->FieldLink(no);
        if (link.Dataset) {
            Dataset = link.Dataset;
            FieldNo = link.FieldNo;
            Owner = ao;
            return true;
        }
        if (!link.AO || link.AO == ao || link.IsExpression) return false;
        // A value held in memory has no data set to be read from.
        if (!ao->FHeldValues.empty() && ao->FHeldValues[static_cast<size_t>(no)]) return false;
        if ((link.AO == ao->FLeftAO.get() && ao->FLeftAONull) || (link.AO == ao->FRightAO.get() && ao->FRightAONull))
            return false;
        no = link.FieldNo;
        ao = link.AO;
    }
}

TVOZDataSet* TVOZAO::CopySourceOf(int32_t SrcFieldNo, int32_t& SourceNo, bool& TableNumbering) {
    const TVOZFieldLink& link = FieldLink(SrcFieldNo);
    TVOZDataSet* source = nullptr;
    TVOZAO* owner = nullptr;
    SourceNo = SrcFieldNo;
    if (link.IsHidden || link.IsExpression || !FindFieldSource(source, SourceNo, owner) ||
        source == FResultDataset.get())
        return nullptr;
    // Numbered as the operator that holds the link reads it.
    TableNumbering = !owner->UseDatasetFieldNumbering();
    return source;
}

void TVOZAO::CopyFieldValue(int32_t SrcFieldNo, int32_t DestFieldNo) {
    FieldIndexError(err::E10307, SrcFieldNo);
    int32_t sourceNo = 0;
    bool tableNumbering = false;
    if (TVOZDataSet* source = CopySourceOf(SrcFieldNo, sourceNo, tableNumbering)) {
        if (OnNoRow(*source)) {
            FValue->SetNull();
            FResultDataset->SetFieldValue(*FValue, DestFieldNo, true);
            return;
        }
        // Data set to data set.
        source->CopyFieldValue(sourceNo, tableNumbering, FResultDataset.get(), DestFieldNo);
        return;
    }
    GetFieldValue(*FValue, SrcFieldNo, false, true);
    FResultDataset->SetFieldValue(*FValue, DestFieldNo, true);
    FValue->SetNull();
}

namespace {

// A value the operator holds, written in place where it has the field's
// type and the value box would only copy its bytes: NULL, and a text whose
// first character ends it, as a NULL field with its bytes emptied; else
// the value's bytes. False where the box converts or refuses the value (it
// does so then).
bool WriteHeldValue(const TVOZHeldValue& Held, const TVOZFieldDef& Def, int32_t FieldNo, uint8_t* Record) {
    const TVOZBaseFieldType type = Def.BaseFieldType();
    uint8_t* at = Record + Def.MemoryOffset();
    const auto size = static_cast<size_t>(Def.MemoryDataSize());
    if (Held.Null) {
        // The box empties the bytes of a NULL text only.
        if (IsStringFieldType(Held.Type) || IsWideStringFieldType(Held.Type)) std::memset(at, 0, size);
        SetNullFlag(true, FieldNo, Record);
        return true;
    }
    const bool text = IsStringFieldType(type) || IsWideStringFieldType(type);
    if (Held.Type != type || IsBLOBFieldType(type) || Held.Size > Def.MemoryDataSize()) return false;
    if (text) {
        const bool wide = IsWideStringFieldType(type);
        if (Held.Size < (wide ? 2 : 1)) return false;
        if (Held.Data[0] == 0 && (!wide || Held.Data[1] == 0)) {
            std::memset(at, 0, size);
            SetNullFlag(true, FieldNo, Record);
            return true;
        }
        // A text of one byte, its zero missing, is NULL to the box.
        if (Held.Size <= 1) return false;
    }
    std::memcpy(at, Held.Data, static_cast<size_t>(Held.Size));
    SetNullFlag(false, FieldNo, Record);
    return true;
}

}  // namespace

void TVOZAO::CopyFieldValueToRecord(int32_t SrcFieldNo, TVOZCursor& Dest, int32_t DestFieldNo, uint8_t* Record) {
    FieldIndexError(err::E10307, SrcFieldNo);
    const TVOZFieldLink& link = FieldLink(SrcFieldNo);
    if (!FHeldValues.empty() && !link.IsHidden && !link.Dataset) {
        if (const TVOZHeldValue* held = FHeldValues[static_cast<size_t>(SrcFieldNo)]) {
            const TVOZFieldDefs& defs = *Dest.FieldDefs();
            if (DestFieldNo >= 0 && DestFieldNo < defs.GetCount() &&
                WriteHeldValue(*held, *defs.GetDef(DestFieldNo), DestFieldNo, Record))
                return;
        }
    }
    int32_t sourceNo = 0;
    bool tableNumbering = false;
    if (TVOZDataSet* source = CopySourceOf(SrcFieldNo, sourceNo, tableNumbering)) {
        if (OnNoRow(*source)) {
            FValue->SetNull();
            Dest.SetFieldValue(*FValue, DestFieldNo, true, Record);
            return;
        }
        source->CopyFieldValueToCursor(sourceNo, tableNumbering, Dest, DestFieldNo);
        return;
    }
    GetFieldValue(*FValue, SrcFieldNo, false, true);
    Dest.SetFieldValue(*FValue, DestFieldNo, true, Record);
    FValue->SetNull();
}

TVOZAdvancedFieldType TVOZAO::GetFieldType(int32_t FieldNo) const {
    FieldIndexError(err::E10376, FieldNo);
    return FieldLink(FieldNo).FieldType;
}

int32_t TVOZAO::GetFieldSize(int32_t FieldNo) const {
    FieldIndexError(err::E10377, FieldNo);
    return FieldLink(FieldNo).FieldSize;
}

int32_t TVOZAO::GetFieldPrecision(int32_t FieldNo) const {
    FieldIndexError(err::E10378, FieldNo);
    return FieldLink(FieldNo).FieldPrecision;
}

}  // namespace voz
