// Field access on the active record buffer, calculated and lookup fields,
// filter-record calls, and the generic searches (Locate, Lookup, the Find
// family) over the cursor hooks.
#include <algorithm>
#include <cstring>

#include "platform/db/DBConsts.h"
#include "platform/db/DataSet.h"

namespace db {

// The buffer field access works on: the active record in browse (none
// when the data set is empty), edit, insert and new-value states; the
// calculation buffer while calculating; the record under test while
// filtering; the key buffer while a key is edited.
TRecordBuffer TDataSet::GetActiveRecordBuffer() {
    // Asked at every field read. Only the ring's records need a pending
    // first read made: a key, filter or calculation buffer written
    // meanwhile (a master's range set on an index switch) leaves it to the
    // first reader.
    switch (FState) {
        case dsBrowse:
            SettleFirstRead();
            return FActiveRecord >= FRecordCount ? nullptr : FBuffers[FActiveRecord];
        case dsEdit: case dsInsert: case dsNewValue:
            SettleFirstRead();
            return FBuffers.empty() ? nullptr : FBuffers[FActiveRecord];
        case dsCalcFields: case dsInternalCalc: return FCalcBuffer;
        case dsFilter: return FFilterBuffer;
        case dsSetKey: return FKeyBuffer;
        default: return nullptr;
    }
}

bool TDataSet::GetFieldData(TField* Field, void* Buffer) {
    if (Field->FieldKind() != fkData) return GetCalcFieldData(Field, Buffer);
    return false;
}

bool TDataSet::GetFieldText(TField*, std::string_view&) { return false; }

void TDataSet::SetFieldData(TField* Field, const void* Buffer) {
    CheckWriteState(Field);
    SetCalcFieldData(Field, Buffer);
    if (FState != dsCalcFields && FState != dsFilter && FState != dsNewValue)
        DataEvent(deFieldChange, {Field, 0});
}

void TDataSet::CheckWriteState(TField*) {
    switch (FState) {
        case dsEdit: case dsInsert: case dsSetKey: case dsCalcFields: case dsFilter: case dsNewValue:
        case dsInternalCalc:
            return;
        default: DatabaseError(SNotEditing, this);
    }
}

std::unique_ptr<rtl::TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

// ---- the calculation area: per field a has-value byte, then the value
// (wide texts inline, so clearing the area frees nothing and a copy out is
// bounded by the field's data size).

bool TDataSet::GetCalcFieldData(TField* Field, void* Buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr || FCalcFieldsSize <= 0) return false;
    const uint8_t* slot = record + CalcFieldsOffset() + Field->Offset();
    if (slot[0] == 0) return false;
    if (Buffer != nullptr) std::memcpy(Buffer, slot + 1, static_cast<size_t>(Field->DataSize()));
    return true;
}

void TDataSet::SetCalcFieldData(TField* Field, const void* Buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (record == nullptr || FCalcFieldsSize <= 0) return;
    uint8_t* slot = record + CalcFieldsOffset() + Field->Offset();
    slot[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(slot + 1, Buffer, static_cast<size_t>(Field->DataSize()));
    else std::memset(slot + 1, 0, static_cast<size_t>(Field->DataSize()));
}

void TDataSet::ClearCalcFields(TRecordBuffer Buffer) {
    if (FCalcFieldsSize > 0 && Buffer != nullptr)
        std::memset(Buffer + CalcFieldsOffset(), 0, static_cast<size_t>(FCalcFieldsSize));
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
    if (FCalcFieldsSize <= 0) return;
    const TDataSetState old = SetTempState(dsCalcFields);
    struct Restore {
        TDataSet& D;
        TDataSetState S;
        ~Restore() { D.RestoreState(S); }
    } restore{*this, old};
    CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
    FCalcBuffer = Buffer;
    if (FState != dsInternalCalc) {
        ClearCalcFields(Buffer);
        for (TField* f : FFields.FList)
            if (f->FieldKind() == fkLookup) CalcLookupValue(*f);
    }
    DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField& Field) {
    TDataSet* ds = Field.LookupDataSet();
    if (ds == nullptr || !ds->Active()) return;
    const Variant keys = FieldValues(Field.KeyFields());
    if (VarIsNull(keys)) return;
    const Variant v = ds->Lookup(Field.LookupKeyFields(), keys, Field.LookupResultField());
    if (VarIsNull(v)) Field.SetData(nullptr);
    else Field.SetAsVariant(v);
}

void TDataSet::UpdateCalcFields() {
    if (FState != dsSetKey && FAutoCalcFields && FCalcFieldsSize > 0 && !FBuffers.empty() &&
        (FState == dsEdit || FState == dsInsert))
        GetCalcFields(ActiveBuffer());
}

Variant TDataSet::FieldValues(const std::string& FieldNames) const {
    const std::vector<TField*> list = GetFieldList(FieldNames);
    if (list.size() == 1) return list[0]->AsVariant();
    std::vector<Variant> values;
    for (TField* f : list) values.push_back(f->AsVariant());
    return VarArrayOf(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& FieldNames, const Variant& Value) {
    const std::vector<TField*> list = GetFieldList(FieldNames);
    if (list.size() == 1) {
        list[0]->SetAsVariant(Value);
        return;
    }
    if (!Value.IsArray() || Value.ArrayItems().size() != list.size())
        DatabaseErrorFmt(SFieldCountMismatch, this, static_cast<int32_t>(list.size()),
                         Value.IsArray() ? static_cast<int32_t>(Value.ArrayItems().size()) : 1);
    for (size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(Value.ArrayItems()[i]);
}

bool TDataSet::DoFilterRecord(TRecordBuffer Buffer) {
    if (!FOnFilterRecord) return true;
    bool accept = true;
    const TDataSetState old = SetTempState(dsFilter);
    TRecordBuffer oldFilter = FFilterBuffer;
    FFilterBuffer = Buffer;
    try {
        FOnFilterRecord(*this, accept);
    } catch (...) {
        // The scan goes on; the record is judged by Accept as it stands.
        InternalHandleException();
    }
    FFilterBuffer = oldFilter;
    RestoreState(old);
    return accept;
}

// ---- generic searches

bool TDataSet::LocateScan(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    const std::vector<TField*> fields = GetFieldList(KeyFields);
    if (fields.empty()) return false;
    if (fields.size() > 1 && (!KeyValues.IsArray() || KeyValues.ArrayItems().size() != fields.size()))
        DatabaseErrorFmt(SFieldCountMismatch, this, static_cast<int32_t>(fields.size()),
                         KeyValues.IsArray() ? static_cast<int32_t>(KeyValues.ArrayItems().size()) : 1);
    TRecordBuffer scratch = FBuffers[FRecordCount];
    CursorPosChanged();
    InternalFirst();
    const TDataSetState old = SetTempState(dsFilter);
    TRecordBuffer oldFilter = FFilterBuffer;
    FFilterBuffer = scratch;
    bool found = false;
    try {
        while (!found && GetRecord(scratch, gmNext, true) == grOK) {
            found = true;
            for (size_t i = 0; i < fields.size() && found; ++i) {
                const Variant& key = fields.size() == 1 ? KeyValues : KeyValues.ArrayItems()[i];
                const Variant value = fields[i]->AsVariant();
                if ((Options & loPartialKey) && !VarIsNull(key) && !VarIsNull(value)) {
                    const std::u16string k = VarToWideStr(key), v = VarToWideStr(value);
                    found = v.size() >= k.size() &&
                            VarSameValue(Variant(v.substr(0, k.size())), Variant(k), Options & loCaseInsensitive);
                } else {
                    found = VarSameValue(value, key, Options & loCaseInsensitive);
                }
            }
        }
    } catch (...) {
        FFilterBuffer = oldFilter;
        RestoreState(old);
        throw;
    }
    FFilterBuffer = oldFilter;
    RestoreState(old);
    return found;
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    DoBeforeScroll();
    const bool found = LocateScan(KeyFields, KeyValues, Options);
    if (found) {
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return found;
}

Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
    CheckBrowseMode();
    Variant result = Variant::Null();
    if (LocateScan(KeyFields, KeyValues, 0)) {
        // The values of the record found, with its calculated fields; the
        // visible position does not change.
        TRecordBuffer scratch = FBuffers[FRecordCount];
        const TDataSetState old = SetTempState(dsCalcFields);
        TRecordBuffer oldCalc = FCalcBuffer;
        try {
            CalculateFields(scratch);
            result = FieldValues(ResultFields);
        } catch (...) {
            FCalcBuffer = oldCalc;
            RestoreState(old);
            throw;
        }
        FCalcBuffer = oldCalc;
        RestoreState(old);
    }
    CursorPosChanged();
    return result;
}

void TDataSet::ForEachRecord(const std::function<bool(const TBookmark& Bookmark)>& Visit) {
    CheckActive();
    // The scratch buffer is free in every state: an insert swaps it into the
    // ring and leaves the displaced buffer in its place.
    TRecordBuffer scratch = FBuffers[FRecordCount];
    CursorPosChanged();
    InternalFirst();
    const TDataSetState old = SetTempState(dsFilter);
    TRecordBuffer oldFilter = FFilterBuffer;
    FFilterBuffer = scratch;
    struct Restore {
        TDataSet& D;
        TRecordBuffer Filter;
        TDataSetState State;
        ~Restore() {
            D.FFilterBuffer = Filter;
            D.RestoreState(State);
            // The cursor sits wherever the walk ended; the next move puts it
            // back on the active record.
            D.CursorPosChanged();
        }
    } restore{*this, oldFilter, old};
    TBookmark bookmark(static_cast<size_t>(std::max(FBookmarkSize, 0)), 0);
    while (GetRecord(scratch, gmNext, true) == grOK) {
        if (!bookmark.empty()) GetBookmarkData(scratch, bookmark.data());
        if (!Visit(bookmark)) break;
    }
}

bool TDataSet::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    if (!Restart) UpdateCursorPos();
    CursorPosChanged();
    if (Restart) {
        if (GoForward) InternalFirst();
        else InternalLast();
    }
    TRecordBuffer scratch = FBuffers[FRecordCount];
    bool found = false;
    while (!found && GetRecord(scratch, GoForward ? gmNext : gmPrior, true) == grOK) found = DoFilterRecord(scratch);
    if (found) {
        Resync(rmExact | rmCenter);
        DoAfterScroll();
    }
    return found;
}

}  // namespace db
