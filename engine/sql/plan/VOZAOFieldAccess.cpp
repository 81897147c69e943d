// Reading the values of an operator's current row: through a child, from a
// data set in place, or from a computed column's expression; and copying
// them into the result table while materialising.
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZExactCast.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"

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
            ScratchValue().SetNull();
            FResultDataset->SetFieldValue(*FValue, DestFieldNo, true);
            return;
        }
        // Data set to data set.
        source->CopyFieldValue(sourceNo, tableNumbering, FResultDataset.get(), DestFieldNo);
        return;
    }
    GetFieldValue(ScratchValue(), SrcFieldNo, false, true);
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
            ScratchValue().SetNull();
            Dest.SetFieldValue(*FValue, DestFieldNo, true, Record);
            return;
        }
        source->CopyFieldValueToCursor(sourceNo, tableNumbering, Dest, DestFieldNo);
        return;
    }
    GetFieldValue(ScratchValue(), SrcFieldNo, false, true);
    Dest.SetFieldValue(*FValue, DestFieldNo, true, Record);
    FValue->SetNull();
}

bool TVOZAO::SourceStaysForFill(int32_t FieldNo) const {
    const TVOZAO* ao = this;
    int32_t no = FieldNo;
    for (;;) {
        if (ao->FRightAO || !ao->FHeldValues.empty() || no < 0 || no >= ao->FieldCount()) return false;
        const TVOZFieldLink& link = ao->FieldLink(no);
        if (link.Dataset) return true;
        if (!link.AO || link.AO == ao || link.IsExpression) return false;
        no = link.FieldNo;
        ao = link.AO;
    }
}

TVOZAO::TVOZRecordCopyFor TVOZAO::RecordCopyFor(const TVOZCursor& Dest) const {
    TVOZRecordCopyFor made;
    const TVOZAO* leaf = FLeftAO.get();
    if (!leaf || FRightAO || !leaf->FIsAOTable || !leaf->FResultDataset) return made;
    const TVOZCursor* cursor = leaf->FResultDataset->Handle();
    if (!cursor) return made;
    made.Source = leaf->FResultDataset.get();
    made.SourceCursor = cursor;
    made.Definitions = cursor->TableDefinitionsStamp();
    made.Dest = &Dest;
    made.DestSize = Dest.RecordBufferSize();
    return made;
}

void TVOZAO::ForgetRecordCopy(const TVOZCursor& Dest) {
    const TVOZRecordCopyFor now = RecordCopyFor(Dest);
    if (FRecordCopyPlanned && now.Definitions != 0 && now == FRecordCopyFor) {
#ifndef NDEBUG
        const std::vector<TVOZRecordCopyColumn> stands = FRecordCopy;
        PlanRecordCopy(Dest);
        assert(FRecordCopy.size() == stands.size() && "a record copy planned again differs from the one kept");
        for (size_t i = 0; i < stands.size(); ++i) {
            const TVOZRecordCopyColumn &a = stands[i], &b = FRecordCopy[i];
            assert(a.LinkNo == b.LinkNo && a.Source == b.Source && a.SourceCursor == b.SourceCursor &&
                   a.SourceFieldNo == b.SourceFieldNo && a.DestFieldNo == b.DestFieldNo &&
                   a.SourceOffset == b.SourceOffset && a.DestOffset == b.DestOffset && a.Size == b.Size &&
                   "a record copy planned again differs from the one kept");
        }
#endif
        return;
    }
    FRecordCopyPlanned = false;
    // A fill from and into what the last one used (a kept plan's next run,
    // of a row or a few) plans at its first row: the plan serves the fills
    // to come.
    FRecordCopyFirstDone = now.Definitions != 0 && now == FRecordCopyLast;
    FRecordCopyLast = now;
    FRecordCopyFor = {};
}

void TVOZAO::PlanRecordCopy(const TVOZCursor& Dest) {
    FRecordCopy.clear();
    FRecordCopyPlanned = true;
    FRecordCopyFor = RecordCopyFor(Dest);
    const TVOZFieldDefs* destVisible = Dest.VisibleFieldDefs();
    const TVOZFieldDefs* destDefs = Dest.FieldDefs();
    int32_t destNo = 0;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        if (FieldLink(i).IsHidden) continue;
        TVOZRecordCopyColumn& column = FRecordCopy.emplace_back();
        column.LinkNo = i;
        column.DestFieldNo = destNo++;
        // The held values and the computed columns have no record to copy.
        if (!SourceStaysForFill(i)) continue;
        int32_t sourceNo = 0;
        bool tableNumbering = false;
        TVOZDataSet* source = CopySourceOf(i, sourceNo, tableNumbering);
        TVOZCursor* cursor = source ? source->Handle() : nullptr;
        // A base table's own cursor, whose copy moves the bytes as below.
        if (!cursor || !ExactOrDynamicCast<TVOZLocalCursor>(cursor) || !destVisible || !destDefs) continue;
        const TVOZFieldDefs* srcVisible = tableNumbering ? cursor->FieldDefs() : cursor->VisibleFieldDefs();
        const TVOZFieldDefs* srcDefs = cursor->FieldDefs();
        if (!srcVisible || !srcDefs || sourceNo < 0 || sourceNo >= srcVisible->GetCount() ||
            column.DestFieldNo >= destVisible->GetCount())
            continue;
        const int32_t srcNo = tableNumbering ? sourceNo : srcVisible->GetDef(sourceNo)->FieldNoReference();
        const int32_t destTableNo = destVisible->GetDef(column.DestFieldNo)->FieldNoReference();
        if (srcNo < 0 || srcNo >= srcDefs->GetCount() || destTableNo < 0 || destTableNo >= destDefs->GetCount())
            continue;
        const TVOZFieldDef* src = srcDefs->GetDef(srcNo);
        const TVOZFieldDef* dest = destDefs->GetDef(destTableNo);
        if (src->BaseFieldType() != dest->BaseFieldType() || IsBLOBFieldType(src->BaseFieldType()) ||
            src->MemoryDataSize() != dest->MemoryDataSize())
            continue;
        column.Source = source;
        column.SourceCursor = cursor;
        column.SourceFieldNo = srcNo;
        column.SourceOffset = src->MemoryOffset();
        column.DestFieldNo = destTableNo;
        column.DestOffset = dest->MemoryOffset();
        column.Size = src->MemoryDataSize();
        // A column of another source: the plan is this fill's only.
        if (source != FRecordCopyFor.Source) FRecordCopyFor = {};
    }
}

void TVOZAO::CopyRowToRecord(TVOZCursor& Dest, uint8_t* Record) {
    if (!FRecordCopyPlanned) {
        // A fill of one row (a look-up's) would spend more on the plan
        // than it saves: the first row is copied the general way.
        if (!FRecordCopyFirstDone) {
            FRecordCopyFirstDone = true;
            int32_t dest = 0;
            for (int32_t i = 0; i < FieldCount(); ++i)
                if (!FieldLink(i).IsHidden) CopyFieldValueToRecord(i, Dest, dest++, Record);
            return;
        }
        PlanRecordCopy(Dest);
    }
    int32_t destNo = 0;
    for (const TVOZRecordCopyColumn& column : FRecordCopy) {
        const int32_t visibleNo = destNo++;
        // A source browsing a row reads it from its active buffer; any
        // other state takes the general copy.
        if (!column.Source || OnNoRow(*column.Source) || column.Source->State() != db::dsBrowse ||
            column.Source->IsEmpty()) {
            CopyFieldValueToRecord(column.LinkNo, Dest, visibleNo, Record);
            continue;
        }
        // As the source's copy reads it: its active record made the
        // cursor's current one, into the result cursor's current record.
        uint8_t* from = column.Source->ActiveBuffer();
        column.SourceCursor->SetCurrentRecordBuffer(from);
        uint8_t* to = Dest.CurrentRecordBuffer();
        if (CheckNullFlag(column.SourceFieldNo, from)) {
            SetNullFlag(true, column.DestFieldNo, to);
        } else {
            SetNullFlag(false, column.DestFieldNo, to);
            std::memcpy(to + column.DestOffset, from + column.SourceOffset, static_cast<size_t>(column.Size));
        }
#ifndef NDEBUG
        {
            const size_t size = static_cast<size_t>(Dest.RecordBufferSize());
            const std::vector<uint8_t> fast(to, to + size);
            CopyFieldValueToRecord(column.LinkNo, Dest, visibleNo, Record);
            assert(Dest.CurrentRecordBuffer() == to && std::memcmp(fast.data(), to, size) == 0 &&
                   "a column copied as its bytes differs from its general copy");
        }
#endif
    }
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
