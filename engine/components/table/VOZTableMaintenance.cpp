// Table maintenance: create, delete, empty and rename the stored table,
// rename a column, add and delete indexes, and the repair open. Create,
// delete, empty and rename work through a cursor of their own, opened
// exclusive, so the engine refuses them while another cursor has the table.
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/components/table/VOZTable.h"
#include "engine/components/table/VOZTableOps.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZLocalEngine.h"

namespace voz {

using table_ops::TDBFlagHold;

std::unique_ptr<TVOZLocalCursor> TVOZTable::MakeMaintenanceCursor(bool WithTempFilesRule) {
    if (!FDatabase || !FDatabase->Handle()) throw EVOZException(err::E20001);
    auto cursor = std::make_unique<TVOZLocalCursor>();
    cursor->SetSession(FDatabase->Handle());
    cursor->SetTableName(FTableName);
    cursor->SetInMemory(FInMemory);
    cursor->SetTemporary(FTemporary);
    cursor->SetReadOnly(false);
    cursor->SetExclusive(true);
    if (WithTempFilesRule)
        cursor->SetDisableTempFiles(FInMemory                ? true
                                    : FDatabase->Temporary() ? FDisableTempFiles
                                                             : FDatabase->DisableTempFiles());
    return cursor;
}

void TVOZTable::ReadIndexListsAgain() {
    FIndexDefs.SetUpdated(false);
    // The index lists, the restructure's among them, follow at once: lists
    // of before would undo the change at the next restructure. A query's
    // temporary table is never restructured: its lists are read when asked.
    if (!FTemporary && !FInMemory) UpdateIndexDefs();
}

void TVOZTable::CheckNotInTransaction(const TVOZNativeError& Code, const char* Operation) {
    if (FDatabase && FDatabase->Connected() && FDatabase->InTransaction())
        throw EVOZException::Fmt(Code, std::string(Operation));
}

void TVOZTable::CreateTable() {
    CheckInactive();
    CheckBlankTableName();
    TDBFlagHold hold(*this, dbfTable);
    std::unique_ptr<TVOZLocalCursor> cursor = MakeMaintenanceCursor(true);
    // Persistent fields declare their columns.
    for (int32_t i = 0; i < FieldCount(); ++i) {
        db::TField& f = Fields()[i];
        if (f.FieldKind() == db::fkData && !FindFieldInFieldDefs(FieldDefs(), f.FieldName()))
            FieldDefs().Add(f.FieldName(), f.DataType(), f.Size(), f.Required());
    }
    // The advanced definitions win when there are any.
    if (FAdvFieldDefs->Count() == 0) {
        AutoCorrectFieldDefs();
        ConvertFieldDefsToAdvFieldDefs(FieldDefs(), *FAdvFieldDefs);
        CheckAdvFieldDefs();
    } else {
        AutoCorrectAdvFieldDefs();
        CheckAdvFieldDefs();
        ConvertAdvFieldDefsToFieldDefs(*FAdvFieldDefs, FieldDefs());
    }
    if (FAdvIndexDefs->Count() == 0) ConvertIndexDefsToAdvIndexDefs(FIndexDefs, *FAdvIndexDefs);
    else ConvertAdvIndexDefsToIndexDefs(*FAdvIndexDefs, FIndexDefs);
    AutoCorrectAdvIndexDefs();
    // Indexes first: a primary or unique index brings its constraint, the
    // only way the engine keeps keys unique.
    ConvertAdvIndexDefsToVOZIndexDefs(*FAdvIndexDefs, *FVOZIndexDefs, FieldDefs());
    ConvertAdvFieldDefsToVOZFieldDefs(*FAdvFieldDefs, VOZFieldDefs(), *FVOZIndexDefs, *FVOZConstraintDefs,
                                      FTemporary);
    CheckNotInTransaction(err::E20182, "CreateTable");
    cursor->CreateTable(VOZFieldDefs(), *FVOZIndexDefs, *FVOZConstraintDefs, true);
    FIndexDefs.SetUpdated(false);
}

void TVOZTable::DeleteTable() {
    Close();
    CheckBlankTableName();
    TDBFlagHold hold(*this, dbfTable);
    std::unique_ptr<TVOZLocalCursor> cursor = MakeMaintenanceCursor(false);
    CheckNotInTransaction(err::E20183, "DeleteTable");
    cursor->DeleteTable();
}

void TVOZTable::EmptyTable() {
    CheckInactive();
    TDBFlagHold hold(*this, dbfTable);
    std::unique_ptr<TVOZLocalCursor> cursor = MakeMaintenanceCursor(false);
    // The engine's rollback would not bring the records back.
    CheckNotInTransaction(err::E20010, "EmptyTable");
    cursor->EmptyTable();
}

void TVOZTable::RenameTable(const std::string& NewTableName) {
    CheckInactive();
    CheckBlankTableName();
    {
        TDBFlagHold hold(*this, dbfTable);
        std::unique_ptr<TVOZLocalCursor> cursor = MakeMaintenanceCursor(false);
        CheckNotInTransaction(err::E20181, "RenameTable");
        cursor->RenameTable(NewTableName);
    }
    SetTableName(NewTableName);
}

void TVOZTable::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    CheckInactive();
    const bool exclusive = FExclusive;
    FExclusive = true;
    struct TRestore {
        TVOZTable& T;
        bool Exclusive;
        ~TRestore() {
            table_ops::Quietly([this] { T.Close(); });
            T.SetExclusive(Exclusive);
        }
    } restore{*this, exclusive};
    Open();
    CheckNotInTransaction(err::E20179, "RenameField");
    FHandle->RenameField(FieldName, NewFieldName);
    // The component's lists (and the restructure lists made from them) are
    // read again while the table is open: lists of before the rename would
    // give the old name back at the next restructure. Index definitions
    // name their fields, so theirs too.
    FieldDefs().SetUpdated(false);
    FieldDefs().Update();
    ReadIndexListsAgain();
}

void TVOZTable::AddIndex(const std::string& Name, const std::string& Fields, db::TIndexOptions Options,
                         const std::string& DescFields, const std::string& CaseInsFields) {
    FieldDefs().Update();
    TDBFlagHold hold(*this, dbfIndexList);
    std::unique_ptr<TVOZLocalCursor> temporary;
    TVOZCursor* cursor = FHandle;
    if (cursor) {
        CheckBrowseMode();
        CursorPosChanged();
    } else {
        temporary = GetHandle();
        cursor = temporary.get();
    }
    if (Name.empty()) throw EVOZException::Fmt(err::E20046, Name);
    if (Fields.empty()) throw EVOZException::Fmt(err::E20047, Fields);
    CheckNotInTransaction(err::E20175, "AddIndex");
    TVOZIndexDef index;
    FillVOZIndexDef(index, Name, Fields, Options, false, DescFields, CaseInsFields, "", FieldDefs());
    cursor->InternalInitFieldDefs();
    if (!cursor->LockTable(ltX, 50, 100, true)) throw EVOZException::Fmt(err::E20228, FTableName);
    try {
        cursor->AddIndex(index);
    } catch (...) {
        table_ops::Quietly([cursor] { cursor->UnlockTable(ltX, false); });
        throw;
    }
    cursor->UnlockTable(ltX, false);
    ReadIndexListsAgain();
}

void TVOZTable::DeleteIndex(const std::string& Name) {
    TDBFlagHold hold(*this, dbfIndexList);
    std::unique_ptr<TVOZLocalCursor> temporary;
    TVOZCursor* cursor = FHandle;
    if (cursor) {
        CheckBrowseMode();
    } else {
        temporary = GetHandle();
        cursor = temporary.get();
    }
    CheckNotInTransaction(err::E20177, "DeleteIndex");
    cursor->InternalInitFieldDefs();
    cursor->DeleteIndex(Name);
    ReadIndexListsAgain();
}

void TVOZTable::DeleteAllIndexes() {
    TDBFlagHold hold(*this, dbfIndexList);
    std::unique_ptr<TVOZLocalCursor> temporary;
    TVOZCursor* cursor = FHandle;
    if (cursor) {
        CheckBrowseMode();
    } else {
        temporary = GetHandle();
        cursor = temporary.get();
    }
    CheckNotInTransaction(err::E20178, "DeleteAllIndexes");
    cursor->InternalInitFieldDefs();
    cursor->DeleteAllIndexes();
    ReadIndexListsAgain();
}

void TVOZTable::ValidateAndRepairMostUpdatedAndRecordPageIndex() {
    TDBFlagHold hold(*this, dbfRepair);
    const bool repairing = FIsRepairing;
    FIsRepairing = true;
    struct TRestore {
        bool& Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore{FIsRepairing, repairing};
    std::unique_ptr<TVOZLocalCursor> cursor = GetHandle();
}

}  // namespace voz
