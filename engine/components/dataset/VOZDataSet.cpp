// The data set's life, properties, opening and closing.
#include "engine/components/dataset/VOZDataSet.h"

#include "engine/components/dataset/VOZColumnsDue.h"
#include "engine/components/dataset/VOZOpenKeep.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "engine/storage/VOZBaseEngine.h"
#include "platform/db/DBConsts.h"
#include "platform/db/DBUtils.h"

namespace voz {

namespace {
constexpr const char* SDatabaseNameBlank = "DatabaseName property is blank";
}

struct TVOZDataSet::TOwnLists {
    explicit TOwnLists(db::TDataSet* Owner) : AdvIndexDefs(Owner), RestructureIndexDefs(Owner) {}

    // What the restructure copy an open left due is made from (first: it
    // outlives the lists).
    TVOZColumnsDue ColumnsDue;
    TVOZFieldDefs VOZFieldDefs;
    TVOZIndexDefs VOZIndexDefs;
    TVOZConstraintDefs VOZConstraintDefs;
    TVOZAdvIndexDefs AdvIndexDefs;
    TVOZAdvFieldDefs AdvFieldDefs;
    TVOZAdvIndexDefs RestructureIndexDefs;
    TVOZAdvFieldDefs RestructureFieldDefs;
    TVOZOpenKeep OpenKeep;
    // The visible list VOZFieldDefs is due on, or none.
    std::shared_ptr<const TVOZFieldDefs> VOZFieldDefsDue;
};

namespace {

// Whether no two definitions have one name (compared as a list's copy
// compares them).
bool NamesUnique(const TVOZFieldDefs& Defs) {
    for (int32_t i = 0; i < Defs.GetCount(); ++i)
        if (Defs.GetDefNumberByName(Defs.GetDef(i)->Name()) != i) return false;
    return true;
}

}  // namespace

TVOZFieldDefs& TVOZDataSet::VOZFieldDefs() {
    if (FOwnLists->VOZFieldDefsDue) {
        const std::shared_ptr<const TVOZFieldDefs> due = std::move(FOwnLists->VOZFieldDefsDue);
        FOwnLists->VOZFieldDefsDue.reset();
        FVOZFieldDefs->Assign(*due);
    }
    return *FVOZFieldDefs;
}

TVOZDataSet::TVOZDataSet(TVOZComponentOwner* AOwner)
    : FIndexDefs(this),
      FOwnLists(std::make_unique<TOwnLists>(this)),
      FVOZIndexDefs(&FOwnLists->VOZIndexDefs),
      FVOZConstraintDefs(&FOwnLists->VOZConstraintDefs),
      FAdvIndexDefs(&FOwnLists->AdvIndexDefs),
      FAdvFieldDefs(&FOwnLists->AdvFieldDefs),
      FRestructureIndexDefs(&FOwnLists->RestructureIndexDefs),
      FRestructureFieldDefs(&FOwnLists->RestructureFieldDefs),
      LOwner(AOwner),
      FVOZFieldDefs(&FOwnLists->VOZFieldDefs),
      FOpenKeep(&FOwnLists->OpenKeep) {
    // Made in a form designer: the engine works in design mode from now on.
    if (AOwner && AOwner->Designing()) IsDesignMode = true;
}

TVOZDataSet::~TVOZDataSet() {
    FEditRecordBuffer.reset();
    // A destructor cannot report a failed close; the data set lets go of its
    // database whatever happened, so that no database keeps a reference to
    // a data set that is gone.
    try {
        SetActive(false);
    } catch (...) {
    }
    // (Here the call is this class's own, which does nothing for a flag
    // not set.)
    for (int32_t flag = 0; flag < 16 && FDBFlags != 0; ++flag) {
        if (!(FDBFlags & DBFlagBit(flag))) continue;
        try {
            SetDBFlag(flag, false);
        } catch (...) {
        }
    }
    DestroyHandle();
}

// ---- properties

void TVOZDataSet::SetDatabaseName(const std::string& Value) {
    if (Value == FDatabaseName) return;
    CheckInactive();
    if (FDatabase) db::DatabaseError("Cannot perform this operation on an open database", this);
    FDatabaseName = Value;
    FInMemory = db::SameText(FDatabaseName, "MEMORY");
    DataEvent(db::dePropertyChange);
}

void TVOZDataSet::SetSessionName(const std::string& Value) {
    CheckInactive();
    FSessionName = Value;
    DataEvent(db::dePropertyChange);
}

void TVOZDataSet::SetInMemory(bool Value) {
    CheckInactive();
    if (Value) SetDatabaseName("MEMORY");
    FInMemory = Value;
}

bool TVOZDataSet::GetCanModify() { return db::TDataSet::GetCanModify() && !FReadOnly; }

void TVOZDataSet::SetActive(bool Value) {
    // A pending edit goes before the cursor closes: the engine refuses to
    // close a table with an unsaved BLOB in the buffer.
    if (!Value && Active() && (State() == db::dsEdit || State() == db::dsInsert)) InternalCancel();
    db::TDataSet::SetActive(Value);
}

// ---- the cursor

TVOZCursor* TVOZDataSet::CreateHandle() { return nullptr; }

TVOZCursor* TVOZDataSet::AdoptHandle(std::unique_ptr<TVOZCursor> Cursor) {
    FOwnedHandle = std::move(Cursor);
    FHandle = FOwnedHandle.get();
    return FHandle;
}

void TVOZDataSet::DestroyHandle() {
    std::unique_ptr<TVOZCursor> own = std::move(FOwnedHandle);
    FHandle = nullptr;
    FExternalHandle = nullptr;
    if (own) {
        own->SetSettingProjection(false);
        // Closed here so that a failure to close is reported; the cursor
        // goes in any case.
        own->CloseTable();
    }
}

// ---- opening and closing

void TVOZDataSet::OpenCursor(bool InfoQuery) {
    if (FDatabaseName.empty()) db::DatabaseError(SDatabaseNameBlank, this);
    SetDBFlag(dbfOpened, true);
    if (!FHandle) {
        TVOZCursor* cursor = CreateHandle();
        if (!FHandle) FHandle = cursor;
    }
    if (!FHandle) throw EVOZException(err::E20001);
    db::TDataSet::OpenCursor(InfoQuery);
}

void TVOZDataSet::CloseCursor() {
    try {
        db::TDataSet::CloseCursor();
    } catch (...) {
        // The first failure is the one reported; the cursor and the
        // database are let go all the same.
        try {
            DestroyHandle();
            SetDBFlag(dbfOpened, false);
        } catch (...) {
        }
        throw;
    }
    try {
        DestroyHandle();
    } catch (...) {
        SetDBFlag(dbfOpened, false);
        throw;
    }
    SetDBFlag(dbfOpened, false);
}

void TVOZDataSet::InternalOpen() {
    if (!FHandle) return;
    SetBookmarkSize(VOZBookmarkSize);
    // The definitions made again (the framework's Update with its updater
    // out of date, called here without the detour).
    FieldDefs().SetUpdated(false);
    InitFieldDefs();
    FieldDefs().SetUpdated(true);
    GetIndexInfo();
    FEditRecordBuffer.reset();
    for (int32_t i = 0; i < FieldDefs().Count(); ++i) {
        // (Only where it differs: a change moves the list's change count,
        // and the fields made from the list would not serve again.)
        const db::TFieldDef& def = FieldDefs().At(static_cast<size_t>(i));
        if (def.DataType() == db::ftGuid && def.Size() != 38) FieldDefs()[i].SetSize(38);
    }
    if (DefaultFields()) CreateFields();
    BindFields(true);
    FHandle->Dataset = this;
    if (CalcFieldsSize() > 0) FHandle->SetRecordBufferSize(FHandle->RecordBufferSize() + CalcFieldsSize());
    if (Filtered()) ActivateFilters();
    else DeactivateFilters();
    AllocKeyBuffers();
    ResetCursorRange();
    PrepareCursor();
    // What a later reader of a kept cursor compares and sets back
    // (TVOZCursor::ResetToOpened): the cursor as its owner opened it, not
    // as another data set that reads through it (a query's result, a
    // projection's reopen) finds it.
    if (!FExternalHandle) FHandle->NoteOpened();
}

void TVOZDataSet::InternalInitFieldDefs() {
    if (!FHandle) {
        FieldDefs().Clear();
        return;
    }
    if (!FIgnoreDesignMode) FHandle->SetIsDesignMode(IsDesignMode);
    try {
        FHandle->InternalInitFieldDefs();
    } catch (...) {
        FieldDefs().Clear();
        throw;
    }
    // Definitions read again while open: the buffers keep their room for
    // the calculated fields.
    if (Active() && CalcFieldsSize() > 0)
        FHandle->SetRecordBufferSize(FHandle->RecordBufferSize() + CalcFieldsSize());
    // The same columns as at the last conversion: its lists serve again.
    if (FOpenKeep->Restore(*FHandle, *FVOZFieldDefs, FOwnLists->VOZFieldDefsDue, *FAdvFieldDefs,
                           *FRestructureFieldDefs, FieldDefs()))
        return;
    FOpenKeep->Forget();
    FieldDefs().Clear();
    // The engine's copy of the visible columns is due on them (they never
    // change), copied when first asked for; the conversions read them
    // where they are. Columns the copy refuses (two of one name) are
    // copied now, to raise as ever.
    const TVOZFieldDefs& visible = *FHandle->VisibleFieldDefs();
    FOwnLists->VOZFieldDefsDue.reset();
    if (NamesUnique(visible)) {
        FVOZFieldDefs->Clear();
        FOwnLists->VOZFieldDefsDue = FHandle->SharedVisibleFieldDefs();
    } else {
        FVOZFieldDefs->Assign(visible);
    }
    ConvertVOZFieldDefsToFieldDefs(visible, *FHandle->ConstraintDefs(), FieldDefs());
    ConvertVOZFieldDefsToAdvFieldDefs(visible, *FHandle->FieldDefs(), *FHandle->ConstraintDefs(), *FAdvFieldDefs);
    // The restructure copy is what that conversion made, and few read it:
    // it is due on the cursor's lists the conversion read (VOZColumnsDue.h).
    if (!FOwnLists->ColumnsDue.Take(*FHandle, *FRestructureFieldDefs)) FRestructureFieldDefs->Assign(*FAdvFieldDefs);
    FOpenKeep->Remember(*FHandle, *FAdvFieldDefs, FieldDefs());
}

void TVOZDataSet::InternalClose() {
    // Closed, the buffers are gone: nothing is left to read again.
    FAsideResyncDue = false;
    if (FHandle) {
        // The cursor borrows the edit and key buffers: it lets go first.
        FHandle->SetEditRecordBuffer(nullptr);
        FHandle->ResetRange();
        FHandle->SetKeyBuffer(nullptr);
        FEditRecordBuffer.reset();
        // Kept for the next open, as the definitions below are.
        FOpenKeep->SetKeyBuffersAside(FKeyBuffers);
        FKeyBuffer = nullptr;
        FKeyBufferSize = -1;
    }
    FAsideRecord.reset();
    FAsideSize = 0;
    FAsideActive = FAsideResyncDue = false;
    // Fields the data set made go first (unbound when they are taken
    // again): the unbinding is then only the calculated area's.
    if (DefaultFields()) DestroyFields();
    BindFields(false);
    // An engine copy still due is not made: the keep holds the list it is
    // due on, and makes it where the next open needs it to compare.
    FOwnLists->VOZFieldDefsDue.reset();
    FOpenKeep->SetAside(*FVOZFieldDefs, *FAdvFieldDefs);
    FAdvIndexDefs->Clear();
    FVOZIndexDefs->Clear();
    FIndexFieldCount = 0;
    FIndexFieldMap.clear();
    FKeySize = 0;
}

void TVOZDataSet::InternalRefresh() {
    if (FHandle && Filtered() && OnFilterRecord()) FHandle->DisableRecordBitmap();
}

void TVOZDataSet::InternalHandleException() { db::TDataSet::InternalHandleException(); }

}  // namespace voz
