// Reading the values of an operator's current row: through a child, from a
// data set in place, or from a computed column's expression; and copying
// them into the result table while materialising.
#include <cassert>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"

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

void TVOZAO::CopyFieldValue(int32_t SrcFieldNo, int32_t DestFieldNo) {
    FieldIndexError(err::E10307, SrcFieldNo);
    const TVOZFieldLink& link = FieldLink(SrcFieldNo);
    TVOZDataSet* source = nullptr;
    TVOZAO* owner = nullptr;
    int32_t sourceNo = SrcFieldNo;
    if (!link.IsHidden && !link.IsExpression && FindFieldSource(source, sourceNo, owner) &&
        source != FResultDataset.get()) {
        if (OnNoRow(*source)) {
            FValue->SetNull();
            FResultDataset->SetFieldValue(*FValue, DestFieldNo, true);
            return;
        }
        // Data set to data set, numbered as the operator that holds the
        // link reads it.
        source->CopyFieldValue(sourceNo, !owner->UseDatasetFieldNumbering(), FResultDataset.get(), DestFieldNo);
        return;
    }
    GetFieldValue(*FValue, SrcFieldNo, false, true);
    FResultDataset->SetFieldValue(*FValue, DestFieldNo, true);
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
