// The data set: construction, state, opening and closing, the field list,
// data events and the data sources that receive them.
#include "platform/db/DataSet.h"

#include <algorithm>
#include <cassert>
#include <typeinfo>

#include "platform/db/DBConsts.h"
#include "platform/db/DBUtils.h"
#include "platform/db/DataLink.h"
#include "platform/db/DataSource.h"
#include "platform/db/FieldTypes.h"

namespace db {

namespace {
TExceptionHandler& Handler() {
    static TExceptionHandler handler;
    return handler;
}
}  // namespace

void SetExceptionHandler(TExceptionHandler NewHandler) { Handler() = std::move(NewHandler); }

void HandleException(std::exception_ptr E) {
    if (Handler()) Handler()(E);
}

TDataSet::TDataSet() : FFields(this), FFieldDefs(this) {
    FFieldDefs.SetUpdater([this] { InitFieldDefs(); });
}

TDataSet::~TDataSet() {
    // A descendant has closed the data set; here only the links go.
    for (TDataSource* s : std::vector<TDataSource*>(FDataSources)) s->SetDataSet(nullptr);
    for (auto& f : FOwnedFields) f->LDataSet = nullptr;
    for (auto& f : FKeptFields) f->LDataSet = nullptr;
}

void TDataSet::ClosedError() const { DatabaseError(SDataSetClosed, this); }

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::SetActive(bool Value) {
    if (Active() == Value) return;
    if (Value) {
        DoBeforeOpen();
        FInternalOpenComplete = false;
        try {
            SetState(dsOpening);
            OpenCursor(false);
            DoInternalOpen();
        } catch (...) {
            // A failed open closes the cursor again and leaves the data set closed.
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!FFirstReadPending && !IsEmpty()) DoAfterScroll();
    } else {
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor(bool InfoQuery) {
    if (InfoQuery) InternalInitFieldDefs();
}

void TDataSet::DoInternalOpen() {
    FDefaultFields = FieldCount() == 0;
    InternalOpen();
    FInternalOpenComplete = true;
    UpdateBufferCount();
    ClearBuffers();
    InternalFirst();
    // Nobody watches this open: its first reader reads.
    if (FDefersFirstRead && FDataSources.empty() && !AfterScroll) {
        FFirstReadPending = true;
        return;
    }
    GetNextRecords();
    FBOF = true;
    FEOF = FRecordCount == 0;
}

void TDataSet::ReadFirstRecords() {
    assert(FFirstReadPending && FState != dsInactive);
    // From the start again: the cursor may have been moved under the data
    // set since the open.
    ClearBuffers();
    InternalFirst();
    GetNextRecords();
    FBOF = true;
    FEOF = FRecordCount == 0;
}

void TDataSet::CloseCursor() {
    FInternalOpenComplete = false;
    ClearBuffers();
    if (FBuffers.empty() || !SetRecordBuffersAside(FBuffers)) SetBufListSize(0);
    assert(FBuffers.empty());
    FBufferCount = 0;
    if (IsCursorOpen()) InternalClose();
    FCalcBuffer = nullptr;
}

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    struct Closer {
        TDataSet& D;
        ~Closer() { D.CloseCursor(); }
    } closer{*this};
    OpenCursor(true);
}

void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value) return;
    FState = Value;
    FModified = false;
    DataEvent(deUpdateState);
}

void TDataSet::EndPendingEdit() {
    switch (FState) {
        case dsEdit:
        case dsInsert:
            UpdateRecord();
            if (FModified) Post();
            else Cancel();
            break;
        case dsSetKey: Post(); break;
        default: break;
    }
}

// ---- fields

TField& TDataSet::AddField(std::unique_ptr<TField> Field) {
    CheckInactive();
    if (!Field->FieldName().empty() && FindField(Field->FieldName()) != nullptr)
        DatabaseErrorFmt(SDuplicateFieldName, this, Field->FieldName());
    Field->LDataSet = this;
    // A field list of the caller's: the fields made from the definitions
    // are not the list any more, and none set aside is taken again.
    FMadeFields = {};
    DropKeptFields();
    FFields.FList.push_back(Field.get());
    FOwnedFields.push_back(std::move(Field));
    DataEvent(deFieldListChange);
    return *FOwnedFields.back();
}

std::unique_ptr<TField> TDataSet::RemoveField(TField& Field) {
    CheckInactive();
    std::unique_ptr<TField> out;
    for (auto it = FOwnedFields.begin(); it != FOwnedFields.end(); ++it)
        if (it->get() == &Field) {
            out = std::move(*it);
            FOwnedFields.erase(it);
            break;
        }
    std::erase(FFields.FList, &Field);
    FMadeFields = {};
    if (out) out->LDataSet = nullptr;
    DataEvent(deFieldListChange);
    return out;
}

void TDataSet::CreateFields() {
    if (TakeKeptFields()) return;
    DropKeptFields();
    const bool fromNone = FOwnedFields.empty();
    FMadeFields = {};
    // Room for them all at once: the lists would otherwise grow field by
    // field at every open.
    FFields.FList.reserve(FFields.FList.size() + static_cast<size_t>(FFieldDefs.Count()));
    FOwnedFields.reserve(FOwnedFields.size() + static_cast<size_t>(FFieldDefs.Count()));
    for (int32_t i = 0; i < FFieldDefs.Count(); ++i) {
        const TFieldDef& def = FFieldDefs[i];
        if (def.Attributes() & faHiddenCol) continue;
        std::unique_ptr<TField> f = CreateField(def.DataType(), def.Size());
        if (!f) continue;  // a type without a field class has no field object
        f->FFieldName = def.Name();
        f->FRequired = def.Required();
        f->FReadOnly = (def.Attributes() & faReadonly) != 0;
        if (def.InternalCalcField()) f->FFieldKind = fkInternalCalc;
        f->LDataSet = this;
        FFields.FList.push_back(f.get());
        FOwnedFields.push_back(std::move(f));
    }
    // Fields that pair with the definitions one to one may serve a later
    // open; a hidden column or a type without a field class leaves the
    // pairing to be searched, and nothing is kept.
    FMadeFields.OnePerDef = fromNone && FOwnedFields.size() == static_cast<size_t>(FFieldDefs.Count());
    FMadeFields.At = FFieldDefs.ChangeCount();
}

bool TDataSet::FieldsStillAsMade() const {
    const size_t count = FOwnedFields.size();
    if (!FMadeFields.From(FFieldDefs) || count != static_cast<size_t>(FFieldDefs.Count()) ||
        FFields.FList.size() != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        const TField& f = *FOwnedFields[i];
        if (FFields.FList[i] != &f || f.LDataSet != this) return false;
    }
    return true;
}

void TDataSet::DestroyFields() {
    DropKeptFields();
    if (FieldsStillAsMade()) {
        FKeptFields.swap(FOwnedFields);
        FKeptList.swap(FFields.FList);
        FKeptMade = FMadeFields;
    }
    FFields.FList.clear();
    FOwnedFields.clear();
    FMadeFields = {};
}

void TDataSet::DropKeptFields() noexcept {
    FKeptList.clear();
    FKeptFields.clear();
    FKeptMade = {};
}

bool TDataSet::TakeKeptFields() {
    // Set aside one per definition: the same count of definitions, and
    // none changed since (the change count never comes back to a value).
    const size_t count = FKeptFields.size();
    if (count == 0 || !FKeptMade.From(FFieldDefs) || !FOwnedFields.empty() ||
        count != static_cast<size_t>(FFieldDefs.Count()))
        return false;
    assert(FKeptList.size() == count && FFields.FList.empty());
    // A caller may have kept a field's pointer over the close and changed
    // it since: each must still be what its definition makes, or none is
    // taken.
    bool allData = true;
    for (size_t i = 0; i < count; ++i) {
        TField& f = *FKeptFields[i];
        const TFieldDef& def = FFieldDefs.At(i);
        if (f.DataType() != def.DataType() || f.Size() != MadeFieldSize(def.DataType(), def.Size()) ||
            !f.HoldsMadeSettings(def)) {
            DropKeptFields();
            return false;
        }
        assert(FKeptList[i] == &f);
        // Unbound, as a new field is until BindFields (fields of a take
        // that fails are freed, bound or not).
        f.FFieldNo = 0;
        f.FOffset = 0;
        allData = allData && f.FFieldKind == fkData;
    }
    FOwnedFields.swap(FKeptFields);
    FFields.FList.swap(FKeptList);
    FMadeFields = FKeptMade;
    FKeptMade = {};
    // Checked above against their definitions, in their order: the binding
    // that follows need not check them again.
    FMadeFields.TakenAsData = allData;
#ifndef NDEBUG
    // Each field taken is what CreateFields would make of its definition.
    for (size_t i = 0; i < count; ++i) {
        const TField& kept = *FOwnedFields[i];
        const TFieldDef& def = FFieldDefs.At(i);
        const std::unique_ptr<TField> fresh = CreateField(def.DataType(), def.Size());
        assert(fresh && typeid(*fresh) == typeid(kept) && !(def.Attributes() & faHiddenCol));
        assert(fresh->DataType() == kept.DataType() && fresh->Size() == kept.Size() &&
               fresh->DataSize() == kept.DataSize());
        assert(kept.HoldsMadeSettings(def) && kept.LDataSet == this);
    }
#endif
    return true;
}

void TDataSet::BindFieldList(bool Binding) {
    FCalcFieldsSize = 0;
    const bool takenAsData = FMadeFields.TakenAsData;
    FMadeFields.TakenAsData = false;
    // Data fields just taken, each of its definition's type, bound in order
    // at an earlier binding: each is bound to its own place, and none has a
    // calculated value. (A field added or removed since, or definitions
    // changed, leave the made fields' record: From is false then.)
    if (Binding && takenAsData && FMadeFields.BoundInOrder && FMadeFields.From(FFieldDefs) &&
        FFields.FList.size() == FOwnedFields.size()) {
        for (size_t k = 0; k < FFields.FList.size(); ++k) {
            TField* f = FFields.FList[k];
            // What the general binding below finds for it.
            assert(f == FOwnedFields[k].get() && f->FFieldKind == fkData && f->FFieldNo == 0);
            assert(FFieldDefs.FindDef(f->FieldName()) == &FFieldDefs.At(k));
            assert(FFieldDefs.At(k).DataType() == f->DataType());
            f->FFieldNo = static_cast<int32_t>(k) + 1;
        }
        return;
    }
    // Fields made from the definitions as they stand, found at their own
    // places at an earlier binding, are there again: their names and the
    // list are what they were.
    const bool inOrder = Binding && FMadeFields.BoundInOrder && FMadeFields.From(FFieldDefs);
    bool allInOrder = Binding && FMadeFields.From(FFieldDefs);
    for (size_t k = 0; k < FFields.FList.size(); ++k) {
        TField* f = FFields.FList[k];
        if (!Binding) {
            f->FFieldNo = 0;
            f->FOffset = 0;
            continue;
        }
        if (f->FFieldKind == fkData || f->FFieldKind == fkInternalCalc) {
            // The definition's number is its place in the list, found here
            // once (TFieldDef::FieldNo looks for it again).
            const int32_t at = inOrder ? static_cast<int32_t>(k) : FFieldDefs.IndexOf(f->FieldName());
            allInOrder = allInOrder && at == static_cast<int32_t>(k);
            const TFieldDef* def = at < 0 ? nullptr : &FFieldDefs.At(static_cast<size_t>(at));
            assert(def == FFieldDefs.FindDef(f->FieldName()));
            if (def == nullptr) {
                if (f->FFieldKind == fkData) DatabaseErrorFmt(SFieldNotFound, this, f->DisplayName());
            } else {
                if (def->DataType() != f->DataType() &&
                    !(f->DataType() == ftWideString && def->DataType() == ftFixedWideChar))
                    DatabaseErrorFmt(SFieldTypeMismatch, this, f->DisplayName(), FieldTypeName(f->DataType()),
                                     FieldTypeName(def->DataType()));
                assert(def->FieldNo() == at + 1);
                f->FFieldNo = at + 1;
                if (f->FFieldKind == fkData) continue;
            }
        }
        if (f->FFieldKind == fkLookup &&
            (f->LLookupDataSet == nullptr || f->FKeyFields.empty() || f->FLookupKeyFields.empty() ||
             f->FLookupResultField.empty()))
            DatabaseErrorFmt(SLookupInfoError, this, f->DisplayName());
        // Calculated, lookup and internal-calc values: a has-value byte, then the value.
        f->FOffset = FCalcFieldsSize;
        FCalcFieldsSize += 1 + f->DataSize();
    }
    if (Binding) FMadeFields.BoundInOrder = allInOrder;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& FieldNames) const {
    std::vector<TField*> list;
    for (const std::string& name : SplitFieldNames(FieldNames)) list.push_back(&FieldByName(name));
    return list;
}

// ---- data events

void TDataSet::DispatchDataEvent(TDataEvent Event, TDataEventInfo Info) {
    // The two events that change the data set itself are a call of their
    // own.
    if (Event == deFieldChange || Event == dePropertyChange) [[unlikely]] {
        ApplyDataEvent(Event, Info);
        return;
    }
    PassDataEvent(Event, Info);
}

inline void TDataSet::PassDataEvent(TDataEvent Event, TDataEventInfo Info) {
    if (FDisableCount == 0) {
        // Most data sets have no source, and are told of every row they
        // step to: the telling is a call of its own.
        if (!FDataSources.empty()) [[unlikely]]
            NotifyDataSources(Event, Info);
    } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
        FEnableEvent = deLayoutChange;
    }
}

[[gnu::noinline]] void TDataSet::ApplyDataEvent(TDataEvent Event, TDataEventInfo Info) {
    switch (Event) {
        case deFieldChange:
            if (Info.Field != nullptr) {
                if (Info.Field->FieldKind() == fkData || Info.Field->FieldKind() == fkInternalCalc)
                    FModified = true;
                // Most records have no calculated field and most fields no
                // handler (a key's field, set at every search): neither
                // call is made then.
                if (FCalcFieldsSize > 0) UpdateCalcFields();
                if (Info.Field->OnChange) Info.Field->Change();
            }
            break;
        case dePropertyChange: FFieldDefs.SetUpdated(false); break;
        default: break;
    }
    PassDataEvent(Event, Info);
}

[[gnu::noinline]] void TDataSet::NotifyDataSources(TDataEvent Event, TDataEventInfo Info) {
    // A source may leave the list while told (hence the copy).
    for (TDataSource* s : std::vector<TDataSource*>(FDataSources)) s->DataEvent(Event, Info);
}

void TDataSet::DisableControls() {
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount == 0) {
        if (FDisableState != FState) DataEvent(deUpdateState);
        if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent);
    }
}

bool TDataSet::IsLinkedTo(TDataSource* DataSource) {
    // Follows the master links from DataSource; a bound on the walk keeps a
    // circle made some other way from looping.
    for (int guard = 0; DataSource != nullptr && guard < 10000; ++guard) {
        TDataSet* ds = DataSource->DataSet();
        if (ds == nullptr) break;
        if (ds == this) return true;
        DataSource = ds->GetDataSource();
    }
    return false;
}

void TDataSet::AddDataSource(TDataSource* Source) {
    SettleFirstRead();
    FDataSources.push_back(Source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
    std::erase(FDataSources, Source);
    UpdateBufferCount();
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen() || !FInternalOpenComplete) return;
    int32_t count = 1;
    for (TDataSource* s : FDataSources)
        for (TDataLink* l : s->DataLinks()) count = std::max(count, l->BufferCount());
    SetBufferCount(count);
}

void TDataSet::InternalHandleException() { HandleException(std::current_exception()); }

}  // namespace db
