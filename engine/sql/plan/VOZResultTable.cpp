#include "engine/sql/plan/VOZResultTable.h"

#include <cassert>
#include <memory>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/defs/VOZAdvDefs.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZLocalEngine.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/session/VOZLocalSession.h"

namespace voz {

// The cursor's design mode is what ties the table to it: the data set,
// left to itself, would set it from the program's design mode at every
// reading of the definitions.
TVOZResultTable::TVOZResultTable() { SetIgnoreDesignMode(true); }

void TVOZResultTable::MakeAtOpen() {
    CheckInactive();
    assert(Temporary() && "only a table of \"TEMP\" lives with its cursor");
    FMakeAtOpen = true;
    FGoesWithClose = true;
}

void TVOZResultTable::OutliveClose() {
    if (!FGoesWithClose) return;
    FGoesWithClose = false;
    FMakeAtOpen = false;
    if (FHandle) FHandle->SetIsDesignMode(false);
}

void TVOZResultTable::PrepareEngineDefinitions() {
    // Persistent fields would declare columns of their own; a plan's table
    // has none, its columns are its definitions.
    assert(FieldCount() == 0 && "a result table declares its columns through its definitions only");
    AutoCorrectAdvFieldDefs();
    CheckAdvFieldDefs();
    // The framework's field list serves only the index conversions here:
    // the open reads the fields back from the cursor.
    const bool indexed = FAdvIndexDefs->Count() > 0;
    if (indexed) {
        ConvertAdvFieldDefsToFieldDefs(*FAdvFieldDefs, FieldDefs());
        ConvertAdvIndexDefsToIndexDefs(*FAdvIndexDefs, FIndexDefs);
        AutoCorrectAdvIndexDefs();
    } else {
        FIndexDefs.Clear();
    }
    // Indexes first: a primary or unique index brings its constraint.
    ConvertAdvIndexDefsToVOZIndexDefs(*FAdvIndexDefs, *FVOZIndexDefs, FieldDefs());
    ConvertAdvFieldDefsToVOZFieldDefs(*FAdvFieldDefs, VOZFieldDefs(), *FVOZIndexDefs, *FVOZConstraintDefs, true);
}

TVOZCursor* TVOZResultTable::CreateHandle() {
    if (!FMakeAtOpen) return TVOZTable::CreateHandle();
    CheckBlankTableName();
    TVOZDatabase* database = Database();
    if (!database || !database->Handle() || !database->Handle()->DatabaseData()) throw EVOZException(err::E20001);
    PrepareEngineDefinitions();
    CheckNotInTransaction(err::E20182, "CreateTable");
    auto cursor = std::make_unique<TVOZLocalCursor>();
    cursor->SetSession(database->Handle());
    cursor->SetTableName(FTableName);
    cursor->SetExclusive(FExclusive);
    cursor->SetReadOnly(FReadOnlyRequested || database->ReadOnly());
    cursor->SetInMemory(false);
    cursor->SetTemporary(true);
    cursor->SetDisableTempFiles(database->Temporary() ? FDisableTempFiles : database->DisableTempFiles());
    cursor->SetIsDesignMode(true);
    {
        // The look and the making in one hold of the database's lock.
        TVOZDatabaseData& data = *database->Handle()->DatabaseData();
        TVOZDatabaseDataLock lock(data);
        if (data.TableExists(FTableName)) throw EVOZException::Fmt(err::E30454, FTableName);
        FMakeAtOpen = false;
        cursor->OpenTableByFieldDefs(&VOZFieldDefs(), FVOZIndexDefs, FVOZConstraintDefs);
    }
    FReadOnly = cursor->ReadOnly();
    AdoptHandle(std::move(cursor));
    // The rest is the table component's own open of a cursor it was handed
    // (its index lists, its index); a failure there closes the cursor, and
    // the table goes with it.
    FExternalHandle = FHandle;
    try {
        TVOZTable::CreateHandle();
    } catch (...) {
        FExternalHandle = nullptr;
        throw;
    }
    FExternalHandle = nullptr;
    return FHandle;
}

void TVOZResultTable::DestroyHandle() {
    if (FGoesWithClose && FHandle) FHandle->SetIsDesignMode(true);
    TVOZTable::DestroyHandle();
}

}  // namespace voz
