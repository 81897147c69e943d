// The table data's life, its managers' common parts and its table-level
// operations.
#include "engine/storage/core/VOZTableData.h"

#include <algorithm>
#include <atomic>
#include <cassert>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZPage.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordManager.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/defs/VOZTableDefsSnapshot.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

namespace {

// Names are cut to this many characters: the table name given to constraint definitions and a
// field's new name in RenameField. For example, a 300-character name keeps its first 255.
constexpr size_t MaxNameLength = 255;

// One counter serves every table data object in the process, and the atomic increment lets tables
// on different threads draw from it without a lock. Pre-increment from 0 makes the first stamp 1,
// so the initial FBlobFieldsStamp and FLoadedDefinitionsStamp of 0 never match a drawn stamp.
uint64_t NewDefinitionsStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

// The stamp is drawn at construction, so even a table whose definitions never change bears a
// number no other table data object has.
TVOZTableData::TVOZTableData(TVOZDatabaseData* DatabaseData)
    : FDatabaseData(DatabaseData), FDefinitionsStamp(NewDefinitionsStamp()) {}

// A fresh number is drawn rather than this table's own being incremented, so the stamp never comes
// back to a value an earlier state or another table held.
void TVOZTableData::DefinitionsChanged() { FDefinitionsStamp = NewDefinitionsStamp(); }

// With no field manager the kept answer is true. The stamp and manager pointer are recorded so
// HasBlobFields reuses the answer until either moves.
bool TVOZTableData::FindBlobFields() {
    const TVOZBaseFieldManager* fields = FFieldManager.get();
    FHasBlobFields = !fields || fields->FieldDefs().HasBlobFields();
    FBlobFieldsStamp = FDefinitionsStamp;
    LBlobFieldsOf = fields;
    return FHasBlobFields;
}

// Recomputes the answer and asserts it equals the kept one; it has an effect only when assertions
// are on.
void TVOZTableData::DebugCheckBlobFields() const {
    const TVOZBaseFieldManager* fields = FFieldManager.get();
    assert(FHasBlobFields == (!fields || fields->FieldDefs().HasBlobFields()) &&
           "the table's fields changed without a new definitions stamp");
    (void)fields;
}

std::shared_ptr<const TVOZTableDefsSnapshot> TVOZTableData::Definitions() {
    TVOZBaseFieldManager* fields = FFieldManager.get();
    TVOZBaseIndexManager* indexes = FIndexManager.get();
    TVOZBaseConstraintManager* constraints = FConstraintManager.get();
    assert(fields && indexes && constraints && "the definitions of a table that is not open");
    // The kept snapshot is reused only when its stamp and all three manager pointers match. The
    // pointer comparison catches a manager replaced while the stamp stayed the same.
    const bool current = FDefinitions && FDefinitions->Stamp() == FDefinitionsStamp && LDefinitionsOf[0] == fields &&
                         LDefinitionsOf[1] == indexes && LDefinitionsOf[2] == constraints;
    if (!current) {
        FDefinitions.reset();
        // Lists handed to DefinitionsLoadedAs are shared only if they were recorded for this same
        // stamp and these same managers; otherwise the managers' lists are copied into a new
        // snapshot.
        const bool loaded = FLoadedDefinitions && FLoadedDefinitionsStamp == FDefinitionsStamp &&
                            LLoadedDefinitionsOf[0] == fields && LLoadedDefinitionsOf[1] == indexes &&
                            LLoadedDefinitionsOf[2] == constraints;
        if (loaded)
            FDefinitions = std::make_shared<const TVOZTableDefsSnapshot>(FLoadedDefinitions, FDefinitionsStamp);
        else
            FDefinitions = std::make_shared<const TVOZTableDefsSnapshot>(
                fields->FieldDefs(), indexes->IndexDefs(), constraints->ConstraintDefs(), FDefinitionsStamp);
        LDefinitionsOf[0] = fields;
        LDefinitionsOf[1] = indexes;
        LDefinitionsOf[2] = constraints;
    }
    // Runs on every call, including a reused snapshot, so a definitions change that skipped
    // DefinitionsChanged is caught in debug builds.
    assert(FDefinitions->Matches(fields->FieldDefs(), indexes->IndexDefs(), constraints->ConstraintDefs()) &&
           "the table's definitions changed without a new definitions stamp");
    return FDefinitions;
}

// A null Lists clears the loaded lists, after which Definitions copies from the managers again.
void TVOZTableData::DefinitionsLoadedAs(std::shared_ptr<const TVOZTableDefsSnapshot> Lists) {
    FLoadedDefinitions = std::move(Lists);
    FLoadedDefinitionsStamp = FDefinitionsStamp;
    LLoadedDefinitionsOf[0] = FFieldManager.get();
    LLoadedDefinitionsOf[1] = FIndexManager.get();
    LLoadedDefinitionsOf[2] = FConstraintManager.get();
    assert((!FLoadedDefinitions || (FFieldManager && FIndexManager && FConstraintManager &&
                                    FLoadedDefinitions->Matches(FFieldManager->FieldDefs(), FIndexManager->IndexDefs(),
                                                                FConstraintManager->ConstraintDefs()))) &&
           "loaded from other definitions than the ones given");
}

// The resets free the managers in the order field, index, constraint, record, not in the reverse
// of declaration order. FRecordsStamp is still alive while the record manager is destroyed.
TVOZTableData::~TVOZTableData() {
    FFieldManager.reset();
    FIndexManager.reset();
    FConstraintManager.reset();
    FRecordManager.reset();
}

int32_t TVOZTableData::SessionIDOf(const TVOZCursor* Cursor) {
    // SYSTEM_SESSION_ID is used when there is no cursor or the cursor has no session.
    return Cursor && Cursor->Session() ? Cursor->Session()->SessionID() : SYSTEM_SESSION_ID;
}

void TVOZTableData::FillDefsByObjectId(TVOZMetaObjectDefs& Defs) {
    // Ids come from the database, one per definition in list order.
    for (int32_t i = 0; i < Defs.GetCount(); ++i) Defs.GetDef(i)->SetObjectID(FDatabaseData->GetNewObjectId());
}

int32_t TVOZTableData::GetRecordBufferSize() {
    const TVOZFieldDefs* defs = FFieldManager ? &FFieldManager->FieldDefs() : nullptr;
    // Throws when there is no field manager or it has zero fields, unless IsDesignMode is set; in
    // design mode the result is 0.
    if ((!defs || defs->GetCount() == 0) && !IsDesignMode) throw EVOZException(err::E10131);
    return defs ? defs->GetMemoryRecordBufferSize() : 0;
}

void TVOZTableData::CreateFieldManager(TVOZFieldDefs& FieldDefs) {
    // Ids are drawn before the manager is filled, so the manager receives definitions that already
    // carry their ids.
    FillDefsByObjectId(FieldDefs);
    FFieldManager->CreateFieldDefs(FieldDefs);
}

void TVOZTableData::CreateIndexManager(TVOZIndexDefs& IndexDefs) {
    FillDefsByObjectId(IndexDefs);
    FIndexManager->CreateIndexDefs(IndexDefs);
}

void TVOZTableData::CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) {
    FillDefsByObjectId(ConstraintDefs);
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        TVOZConstraintDef* def = ConstraintDefs.GetDef(i);
        const TVOZConstraintType type = def->ConstraintType();
        auto* tableDef = dynamic_cast<TVOZTableConstraintDef*>(def);
        // Rejects ctFK, any type outside PK, Unique, NotNull and Check, and any definition that is
        // not a TVOZTableConstraintDef. The ids were already drawn, so a rejected list still
        // consumed them.
        if (type == ctFK || (type != ctPK && type != ctUnique && type != ctNotNull && type != ctCheck) || !tableDef)
            throw EVOZException(err::E30058);
        tableDef->SetTableName(FTableName.substr(0, MaxNameLength));
    }
    FConstraintManager->CreateConstraintDefs(ConstraintDefs);
    // Linking and auto-naming run only after every definition has been accepted and created.
    FConstraintManager->LinkObjectIds();
    FConstraintManager->FillConstraintAutoNames();
}

void TVOZTableData::CreateTableByDefinitions(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                             TVOZConstraintDefs& ConstraintDefs) {
    // Cursor is dereferenced without a check and must not be null.
    FTableName = Cursor->TableName();
    CreateFieldManager(FieldDefs);
    CreateIndexManager(IndexDefs);
    CreateConstraintManager(ConstraintDefs);
    CreateRecordManager();
    InitCursor(Cursor);
    FIndexManager->CreateIndexesByIndexDefs(Cursor);
    const TVOZBaseSession* session = Cursor->Session();
    // Inside a transaction the changes are left for the database's commit or rollback.
    if (!(session && session->InTransaction()) && FPageManager) FPageManager->ApplyChanges(SessionIDOf(Cursor));
}

void TVOZTableData::InitCursor(TVOZCursor* Cursor) {
    const TVOZFieldDefs* defs = FFieldManager ? &FFieldManager->FieldDefs() : nullptr;
    // With no fields the offset is 0; GetRecordBufferSize may then still throw outside design
    // mode.
    Cursor->SetFieldValuesOffset(defs && defs->GetCount() > 0 ? defs->GetDef(0)->MemoryOffset() : 0);
    Cursor->SetRecordSize(GetRecordBufferSize());
}

void TVOZTableData::ApplyChanges(int32_t SessionID, bool InTransaction) {
    if (!InTransaction && FPageManager) FPageManager->ApplyChanges(SessionID);
}

void TVOZTableData::CancelChanges(int32_t SessionID, bool InTransaction) {
    if (!InTransaction && FPageManager) FPageManager->CancelChanges(SessionID);
}

void TVOZTableData::DeleteTable(TVOZCursor*, bool DesignMode) {
    // The base only performs this check and removes nothing.
    if (!DesignMode && !FCursorList.empty()) throw EVOZException::Fmt(err::E20017, FTableName);
}

void TVOZTableData::EmptyTable(TVOZCursor* Cursor) {
    // Autoincrement values restart before any index is emptied.
    if (FFieldManager) FFieldManager->InitLastAutoIncValues();
    EmptyAllIndexes(SessionIDOf(Cursor));
}

void TVOZTableData::RenameTable(const std::string& NewTableName, TVOZCursor*) {
    if (!FCursorList.empty()) throw EVOZException::Fmt(err::E10150, FTableName);
    FTableName = NewTableName;
}

// Nothing stops the same cursor being listed twice; each CloseTable call removes only the first
// match.
void TVOZTableData::OpenTable(TVOZCursor* Cursor) { FCursorList.push_back(Cursor); }

void TVOZTableData::CloseTable(TVOZCursor* Cursor) {
    auto it = std::find(FCursorList.begin(), FCursorList.end(), Cursor);
    if (it != FCursorList.end()) FCursorList.erase(it);
}

void TVOZTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    // FFieldManager is used without a null check. The name it returns, not NewFieldName itself, is
    // what goes to the index manager.
    const std::string newName = FFieldManager->RenameField(FieldName, NewFieldName.substr(0, MaxNameLength));
    // The index columns name the field as it is now stored.
    if (FIndexManager) FIndexManager->RenameField(FieldName, newName);
}

void TVOZTableData::ClearBlobsCacheInRecordBuffer(uint8_t*) {}

int32_t TVOZTableData::RecordReadBackSize(TVOZCursor*) { return 0; }

void TVOZTableData::ClearBLOBFieldInRecordBuffer(uint8_t*, int32_t) {}

int64_t TVOZTableData::LastAutoincValue(int32_t, TVOZBaseSession*) { return 0; }

// Rollback in the base does nothing but rebuild the session's temporary indexes.
void TVOZTableData::Rollback(int32_t SessionID) { RebuildTemporaryIndexes(SessionID); }

void TVOZTableData::RebuildTemporaryIndexes(int32_t SessionID) {
    if (!FIndexManager) return;
    // A rebuild may read records through the cursor; walk a copy so that a
    // cursor list changed meanwhile cannot invalidate the walk.
    const std::vector<TVOZCursor*> cursors = FCursorList;
    for (TVOZCursor* cursor : cursors) {
        // Cursors without a session, or of another session, are skipped.
        if (!cursor->Session() || cursor->Session()->SessionID() != SessionID) continue;
        bool isChanged = false;
        // The changed flag is not used here.
        FIndexManager->SynchronizeTemporaryIndexes(cursor, isChanged);
    }
}

}  // namespace voz
