// The table component: life, properties, definitions and its cursor.
#include "engine/components/table/VOZTable.h"

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/dataset/VOZDataSetScope.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZLocalEngine.h"
#include "platform/db/DBUtils.h"

namespace voz {

namespace {

constexpr const char* SMissingTableName = "Missing TableName property";

}  // namespace

TVOZTable::TVOZTable(TVOZComponentOwner* AOwner)
    : TVOZDataSet(AOwner), FMasterLink(std::make_unique<db::TMasterDataLink>(this)) {
    FIndexDefs.SetUpdater([this] { ReadIndexDefs(); });
    FAdvIndexDefs->SetUpdater([this] { UpdateIndexDefs(); });
    ConnectMasterLink();
}

TVOZTable::~TVOZTable() {
    // Closed while the table's own operations still exist; a destructor
    // cannot report a failed close.
    try {
        Close();
    } catch (...) {
    }
    FIndexListsDue.Drop(FIndexDefs, *FAdvIndexDefs, *FRestructureIndexDefs);
}

// ---- properties

void TVOZTable::SetTableName(const std::string& Value) {
    if (Value == FTableName) return;
    CheckInactive();
    FTableName = Value;
    DataEvent(db::dePropertyChange);
}

void TVOZTable::SetTemporary(bool Value) {
    CheckInactive();
    FTemporary = Value;
    if (Value) SetDatabaseName("TEMP");
}

bool TVOZTable::GetTableExists() {
    if (DatabaseName().empty()) return false;
    try {
        if (FDatabase) return FDatabase->TableExists(FTableName);
        TVOZDatabase* database = OpenDatabase();
        bool exists = false;
        try {
            exists = database->TableExists(FTableName);
        } catch (...) {
            CloseDatabase(database);
            throw;
        }
        CloseDatabase(database);
        return exists;
    } catch (...) {
        // Whatever kept the answer from being read, the table is not there
        // for the caller.
        return false;
    }
}

void TVOZTable::DataEvent(db::TDataEvent Event, db::TDataEventInfo Info) {
    if (Event == db::dePropertyChange) [[unlikely]]
        FIndexDefs.SetUpdated(false);
    TVOZDataSet::DataEvent(Event, Info);
}

void TVOZTable::CheckBlankTableName() {
    // Blanks and control characters alone name no table.
    for (unsigned char c : FTableName)
        if (c > ' ') return;
    db::DatabaseError(SMissingTableName, this);
}

// ---- the provider interface

void TVOZTable::PSSetCommandText(const std::string& Text) {
    if (!Text.empty()) SetTableName(Text);
}

std::string TVOZTable::PSGetKeyFields() {
    if (GetTableExists()) {
        UpdateIndexDefs();
        for (int32_t i = 0; i < FIndexDefs.Count(); ++i) {
            const db::TIndexDef& index = FIndexDefs[i];
            if (!(index.Options() & (db::ixPrimary | db::ixUnique))) continue;
            bool all = true;
            if (FieldCount() > 0)
                for (const std::string& name : db::SplitFieldNames(index.Fields())) all = all && FindField(name);
            if (all) return index.Fields();
        }
    }
    std::string names;
    for (int32_t i = 0; i < FieldCount(); ++i) names += (i ? ";" : "") + Fields()[i].FieldName();
    return names;
}

// ---- the cursor

std::unique_ptr<TVOZLocalCursor> TVOZTable::GetHandle() {
    if (!FDatabase || !FDatabase->Handle()) throw EVOZException(err::E20001);
    auto cursor = std::make_unique<TVOZLocalCursor>();
    cursor->SetSession(FDatabase->Handle());
    cursor->SetTableName(FTableName);
    cursor->SetExclusive(FExclusive);
    cursor->SetReadOnly(FReadOnlyRequested || FDatabase->ReadOnly());
    cursor->SetInMemory(FInMemory);
    cursor->SetTemporary(FTemporary);
    cursor->SetDisableTempFiles(FInMemory                ? true
                                : FDatabase->Temporary() ? FDisableTempFiles
                                                         : FDatabase->DisableTempFiles());
    cursor->SetIsDesignMode(FIgnoreDesignMode ? false : IsDesignMode);
    cursor->SetIsRepairing(FIsRepairing);
    // Persistent fields declare their columns.
    for (int32_t i = 0; i < FieldCount(); ++i) {
        db::TField& f = Fields()[i];
        if (f.FieldKind() == db::fkData && !FindFieldInFieldDefs(FieldDefs(), f.FieldName()))
            FieldDefs().Add(f.FieldName(), f.DataType(), f.Size(), f.Required());
    }
    // The definitions of a memory or temporary table travel with the open.
    if (FTemporary || FInMemory) {
        if (FieldDefs().Count() > 0) {
            VOZFieldDefs().Clear();
            ConvertFieldDefsToVOZFieldDefs(FieldDefs(), VOZFieldDefs());
        } else {
            ConvertAdvFieldDefsToFieldDefs(*FAdvFieldDefs, FieldDefs());
        }
        if (FIndexDefs.Count() > 0) {
            FVOZIndexDefs->Clear();
            ConvertIndexDefsToAdvIndexDefs(FIndexDefs, *FAdvIndexDefs);
            ConvertAdvIndexDefsToVOZIndexDefs(*FAdvIndexDefs, *FVOZIndexDefs, FieldDefs());
        }
    }
    cursor->OpenTableByFieldDefs(&VOZFieldDefs(), FVOZIndexDefs, FVOZConstraintDefs);
    // The engine may have opened the table read-only (a file another
    // process holds, a read-only file).
    FReadOnly = cursor->ReadOnly();
    return cursor;
}

TVOZCursor* TVOZTable::CreateHandle() {
    CheckBlankTableName();
    FIndexDefs.SetUpdated(false);
    if (FExternalHandle) FHandle = FExternalHandle;
    else AdoptHandle(GetHandle());
    // The open reads the field definitions from this handle right after
    // this (InternalOpen): the index definitions are read without reading
    // them first, and once, also to find the index by its fields. An open
    // that needs no index by its fields leaves the lists due on the
    // cursor's list as it stands (VOZIndexListsDue.h): they are read as
    // now when first looked at.
    const bool fieldDefsUpdated = FieldDefs().Updated();
    FieldDefs().SetUpdated(true);
    try {
        if (FFieldsIndex && !FIndexName.empty()) {
            UpdateIndexDefs();
        } else {
            FIndexListsDue.Take(FHandle->SharedIndexDefs(), FIndexDefs, *FAdvIndexDefs, *FRestructureIndexDefs);
            FIndexDefs.SetUpdated(true);
        }
        FieldDefs().SetUpdated(fieldDefsUpdated);
        const std::string name = FIndexName.empty() || !FFieldsIndex
                                     ? FIndexName
                                     : FIndexDefs.FindIndexForFields(FIndexName).Name();
        if (!name.empty()) FHandle->SetIndexName(name);
    } catch (...) {
        FieldDefs().SetUpdated(fieldDefsUpdated);
        DestroyHandle();
        throw;
    }
    return FHandle;
}

void TVOZTable::PrepareCursor() { CheckMasterRange(); }

// ---- definitions

void TVOZTable::InitFieldDefs() {
    if (FHandle) {
        InternalInitFieldDefs();
        return;
    }
    TDBFlagHold hold(*this, dbfFieldList);
    CheckBlankTableName();
    std::unique_ptr<TVOZLocalCursor> cursor = GetHandle();
    cursor->InternalInitFieldDefs();
    TVOZFieldDefs& engine = VOZFieldDefs();
    engine.Assign(*cursor->VisibleFieldDefs());
    ConvertVOZFieldDefsToFieldDefs(engine, *cursor->ConstraintDefs(), FieldDefs());
    ConvertVOZFieldDefsToAdvFieldDefs(engine, *cursor->FieldDefs(), *cursor->ConstraintDefs(),
                                      *FAdvFieldDefs);
    FRestructureFieldDefs->Assign(*FAdvFieldDefs);
}

void TVOZTable::UpdateIndexDefs() { FIndexDefs.Update(); }

void TVOZTable::ReadIndexDefs() {
    TDBFlagHold hold(*this, dbfIndexList);
    FieldDefs().Update();
    std::unique_ptr<TVOZLocalCursor> temporary;
    TVOZCursor* cursor = FHandle;
    if (!cursor) {
        temporary = GetHandle();
        cursor = temporary.get();
    }
    ConvertVOZIndexDefsToAdvIndexDefs(*cursor->GetIndexDefs(), *FAdvIndexDefs);
    ConvertAdvIndexDefsToIndexDefs(*FAdvIndexDefs, FIndexDefs);
    FRestructureIndexDefs->Assign(*FAdvIndexDefs);
}

}  // namespace voz
