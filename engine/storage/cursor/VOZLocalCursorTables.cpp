// The local cursor's life, table operations, table locks and definitions.
#include <cassert>
#include <exception>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/VOZBTreePage.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/rtl/Sleep.h"

namespace voz {

bool DoUniqueAndPrimaryKeysCheckOnUpdate = true;

TVOZLocalCursorRetries& LocalCursorRetries() {
    static TVOZLocalCursorRetries retries;
    return retries;
}

TVOZLocalCursor::TVOZLocalCursor() = default;

TVOZLocalCursor::~TVOZLocalCursor() {
    try {
        LetGoOfTable();
    } catch (...) {
        // Nothing can report it any more; the references are dropped below.
    }
    // What CloseTable drops, in its order; the definitions go with the
    // cursor, so no empty lists are made to stand for them.
    FRecordBitmap.reset();
    FFilterExpression.reset();
    FBLOBStreams.clear();
    FOpened.reset();
}

// ---- shared steps ----

TVOZDatabaseData& TVOZLocalCursor::RefreshDatabaseData() {
    auto* session = dynamic_cast<TVOZLocalSession*>(FSession);
    FDatabaseData = session ? session->DatabaseData() : nullptr;
    if (!FDatabaseData) throw EVOZException(err::E30455);
    return *FDatabaseData;
}

int32_t TVOZLocalCursor::SessionID() const { return FSession ? FSession->SessionID() : SYSTEM_SESSION_ID; }

bool TVOZLocalCursor::MultiUserSession() const { return FSession && FSession->MultiUser(); }

bool TVOZLocalCursor::SessionInTransaction() const { return FSession && FSession->InTransaction(); }

TVOZTableData& TVOZLocalCursor::OpenTableData(const TVOZNativeError& NilError) const {
    if (!FTableData) throw EVOZException(NilError);
    return *FTableData;
}

bool TVOZLocalCursor::LockTableWithRetries(TVOZLockType LockType, int32_t Retries, int32_t Delay) {
    for (int32_t attempt = 1;; ++attempt) {
        if (DiskLockTable(LockType, 1, 0, true)) return true;
        if (attempt >= Retries) return false;
        // Other threads of the process may be finishing their work on the
        // same database: the lock is theirs for the whole pause.
        TVOZDatabaseDataReleasedForWait released(*FTableData->DatabaseData());
        rtl::Sleep(static_cast<uint32_t>(Delay));
    }
}

void TVOZLocalCursor::ReleaseKeptCursors(TVOZDatabaseData& Db) {
    TVOZTableData* table = Db.FindTableData(this);
    if (!table) return;
    // Copied first: a release closes its cursor, which leaves the list and
    // may free the table object.
    std::vector<std::function<void()>> releases;
    for (int32_t i = 0; i < table->CursorCount(); ++i) {
        const TVOZCursor* cursor = table->Cursor(i);
        if (cursor != this && cursor->ReleaseKept()) releases.push_back(cursor->ReleaseKept());
    }
    // A release that fails leaves its cursor open; the operation then meets
    // it as it would meet any other open cursor.
    for (const std::function<void()>& release : releases) {
        try {
            release();
        } catch (...) {
        }
    }
}

namespace {

// Whether a cursor on the table holds the table lock now.
bool AnyCursorHoldsTableLock(const TVOZTableData& Table) {
    for (int32_t i = 0; i < Table.CursorCount(); ++i)
        if (Table.Cursor(i)->TableLockedByCursor()) return true;
    return false;
}

}  // namespace

void TVOZLocalCursor::ReleaseKeptCursorsOfUnheldTable(TVOZDatabaseData& Db) {
    if (!Db.MultiUser()) return;
    TVOZTableData* table = Db.FindTableData(this);
    if (!table || table->Engine() != TVOZTableEngine::Disk || table->CursorCount() == 0) return;
    if (AnyCursorHoldsTableLock(*table)) return;
    ReleaseKeptCursors(Db);
    // A cursor left without a lock and without a release (a layer above
    // that keeps one and forgot to say how to close it) is a fault of the
    // engine: the open would share definitions that may be old, so it is
    // refused as a locked table is.
    table = Db.FindTableData(this);
    const bool current = !table || table->CursorCount() == 0 || AnyCursorHoldsTableLock(*table);
    assert(current && "a loaded table kept a cursor without a table lock that its release missed");
    if (!current) throw EVOZException::Fmt(err::E20209, FTableName);
}

void TVOZLocalCursor::RefreshIndexAndConstraintDefs() {
    if (!FTableData) return;
    const std::shared_ptr<const TVOZTableDefsSnapshot> defs = FTableData->Definitions();
    TakeIndexDefinitions(defs);
    FIndexDefsFrom = defs->Stamp();
    FConstraintDefs = std::shared_ptr<const TVOZConstraintDefs>(defs, &defs->Constraints());
}

std::vector<std::string> TVOZLocalCursor::TableFieldNames(const std::vector<std::string>& FieldNamesList) const {
    std::vector<std::string> names = FieldNamesList;
    for (std::string& name : names) {
        if (FFieldDefs->GetFieldDefByName(name)) continue;
        const TVOZFieldDef* visible = FVisibleFieldDefs->GetFieldDefByName(name);
        if (!visible) continue;
        const int32_t ref = visible->FieldNoReference();
        if (ref >= 0 && ref < FFieldDefs->GetCount()) name = FFieldDefs->GetDef(ref)->Name();
    }
    return names;
}

// ---- table operations ----

void TVOZLocalCursor::CreateTable(TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                  TVOZConstraintDefs& ConstraintDefs, bool ReplaceExisting) {
    TVOZDatabaseData& db = RefreshDatabaseData();
    TVOZDatabaseDataLock lock(db);
    CloseTable();
    if (db.TableExists(FTableName)) {
        // Replacing drops the table and all its data: only on request.
        if (!ReplaceExisting) throw EVOZException::Fmt(err::E30454, FTableName);
        DeleteTable();
    }
    FTableData = db.FindOrCreateTableData(this);
    if (!FTableData) throw EVOZException(err::E20151);
    try {
        FTableData->CreateTable(this, FieldDefs, IndexDefs, ConstraintDefs);
    } catch (...) {
        CloseTable();
        throw;
    }
    CloseTable();
}

void TVOZLocalCursor::DeleteTable() {
    TVOZDatabaseData& db = RefreshDatabaseData();
    TVOZDatabaseDataLock lock(db);
    CloseTable();
    if (!db.TableExists(FTableName)) throw EVOZException::Fmt(err::E20132, FTableName);
    ReleaseKeptCursors(db);
    FTableData = db.FindOrCreateTableData(this);
    if (!FTableData) throw EVOZException::Fmt(err::E10027, FTableName);
    try {
        if (FSession && FTableData->FieldManager()) {
            const TVOZFieldDefs& fields = FTableData->FieldManager()->FieldDefs();
            for (int32_t i = 0; i < fields.GetCount(); ++i) FSession->DeleteObject(fields.GetDef(i)->ObjectID());
        }
        const bool disk = IsDiskTable();
        FTableData->DeleteTable(this, false);
        // A memory or temporary table object is gone with its table.
        if (!disk) FTableData = nullptr;
    } catch (...) {
        CloseTable();
        throw;
    }
    CloseTable();
}

void TVOZLocalCursor::EmptyTable() {
    TVOZDatabaseData& db = RefreshDatabaseData();
    TVOZDatabaseDataLock lock(db);
    CloseTable();
    if (!db.TableExists(FTableName)) throw EVOZException::Fmt(err::E20133, FTableName);
    ReleaseKeptCursors(db);
    FTableData = db.FindOrCreateTableData(this);
    if (!FTableData) throw EVOZException::Fmt(err::E10073, FTableName);
    try {
        FTableData->EmptyTable(this);
    } catch (...) {
        CloseTable();
        throw;
    }
    CloseTable();
}

void TVOZLocalCursor::RenameTable(const std::string& NewTableName) {
    TVOZDatabaseData& db = RefreshDatabaseData();
    TVOZDatabaseDataLock lock(db);
    CloseTable();
    if (!db.TableExists(FTableName)) throw EVOZException::Fmt(err::E20134, FTableName);
    if (AnsiUpperCase(NewTableName) != AnsiUpperCase(FTableName) && db.TableExists(NewTableName))
        throw EVOZException::Fmt(err::E30451, NewTableName);
    if (NewTableName == FTableName) throw EVOZException::Fmt(err::E30452, FTableName);
    ReleaseKeptCursors(db);
    FTableData = db.FindOrCreateTableData(this);
    if (!FTableData) throw EVOZException::Fmt(err::E10151, FTableName);
    try {
        FTableData->RenameTable(NewTableName, this);
    } catch (...) {
        CloseTable();
        throw;
    }
    CloseTable();
    FTableName = NewTableName;
}

void TVOZLocalCursor::OpenTableByFieldDefs(TVOZFieldDefs* FieldDefs, TVOZIndexDefs* IndexDefs,
                                           TVOZConstraintDefs* ConstraintDefs) {
    if (FIsOpen) return;
    TVOZDatabaseData& db = RefreshDatabaseData();
    TVOZDatabaseDataLock lock(db);
    if (FExclusive)
        ReleaseKeptCursors(db);
    else
        ReleaseKeptCursorsOfUnheldTable(db);
    FTableData = db.FindTableData(this);
    try {
        if (!FTableData) {
            if (IsFileDatabase()) {
                FTableData = db.CreateTableData(this);
            } else {
                if (!FIsDesignMode || !FieldDefs || !IndexDefs || !ConstraintDefs)
                    throw EVOZException::Fmt(err::E10028, FTableName);
                FTableData = db.CreateTableData(this);
                FTableData->CreateTable(this, *FieldDefs, *IndexDefs, *ConstraintDefs);
            }
        }
        FTableData->SetIsRepairing(FIsRepairing);
        FTableData->OpenTable(this);
    } catch (...) {
        CloseTable();
        throw;
    }
    FirstPosition = true;
    LastPosition = false;
    TakeIndexDefs(*FTableData);
    FBLOBStreams.clear();
    FRecordBitmap = NewRecordBitmap();
    FIsOpen = true;
}

void TVOZLocalCursor::OpenTable(TVOZTableData* aTableData) {
    TVOZDatabaseDataLock lock(*aTableData->DatabaseData());
    FDatabaseData = aTableData->DatabaseData();
    FTableData = aTableData;
    aTableData->OpenTable(this);
    FirstPosition = true;
    LastPosition = false;
    TakeIndexDefs(*aTableData);
    FBLOBStreams.clear();
    InternalInitFieldDefs();
    FRecordBitmap = NewRecordBitmap();
    FIsOpen = true;
}

std::exception_ptr TVOZLocalCursor::LetGoOfTable() {
    std::exception_ptr failure;
    if (FTableData) {
        TVOZTableData* table = FTableData;
        TVOZDatabaseDataLock lock(*table->DatabaseData());
        // The BLOB streams still open are closed while the table is there;
        // a closing cursor posts nothing, so none writes into the buffer.
        while (!FBLOBStreams.empty()) {
            try {
                CloseBlobStreamAt(0, false);
            } catch (...) {
                if (!failure) failure = std::current_exception();
                FBLOBStreams.erase(FBLOBStreams.begin());
            }
        }
        try {
            table->CloseTable(this);
            if (FIsDesignMode && (FInMemory || FTemporary))
                table->DeleteTable(this, true);
            else if (IsDiskTable())
                DiskFreeIfNoCursorsConnected(table);
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        FTableData = nullptr;
    }
    return failure;
}

void TVOZLocalCursor::CloseTable() {
    const std::exception_ptr failure = LetGoOfTable();
    // The definitions go; empty lists stand for them, so that the view
    // operations of a closed cursor find nothing instead of nothing at all.
    FRecordBitmap.reset();
    FFilterExpression.reset();
    ++FSettingChanges;
    TakeNoDefinitions();
    FIndexDefsFrom = 0;
    // Streams left without a table: dropped as they are (a wrapper that is
    // still registered unregisters itself when it goes).
    FBLOBStreams.clear();
    FOpened.reset();
    FIsOpen = false;
    if (failure) std::rethrow_exception(failure);
}

void TVOZLocalCursor::LockTableData() { OpenTableData(err::E10260).Lock(); }

void TVOZLocalCursor::UnlockTableData() { OpenTableData(err::E10261).Unlock(); }

bool TVOZLocalCursor::LockTable(TVOZLockType LockType, int32_t TryCount, int32_t Delay, bool AllowXIRWAfterSIRW) {
    OpenTableData(err::E20221);
    // A query takes and gives back its tables' locks at every run: a table
    // whose locks do not matter (a single-user disk table, which grants
    // them without a look) is not asked.
    if (!TableLocksMatter()) return true;
    return IsDiskTable() ? DiskLockTable(LockType, TryCount, Delay, AllowXIRWAfterSIRW) : true;
}

bool TVOZLocalCursor::UnlockTable(TVOZLockType LockType, bool IgnoreIfNoLock) {
    OpenTableData(err::E20222);
    if (!TableLocksMatter()) return true;
    return IsDiskTable() ? DiskUnlockTable(LockType, IgnoreIfNoLock) : true;
}

// ---- definitions ----

void TVOZLocalCursor::InternalInitFieldDefs() {
    TVOZTableData& table = OpenTableData(err::E10260);
    // Lists made from the table's definitions as they stand, and not
    // changed since (a projection, a close, a rename take a new list
    // stamp), serve as they are: the open of a table makes them, and the
    // component that opened it asks again at once.
    if (FListsMadeFrom == table.DefinitionsStamp() && FListsMadeAs == FieldListsStamp()) {
        assert(ListsMatchTable() && "kept field lists differ from the table's definitions");
        LayOutRecordBuffer();
        return;
    }
    // A new stamp first: whatever the lists end as, even half made by a
    // failure below, no reader takes them for the lists it knew.
    FieldListsChanged();
    FListsMadeFrom = 0;
    // The table's snapshot, read in place: its fields are laid out and
    // shown as they stand (each referring to its own position).
    TakeDefinitions(table.Definitions());
    LayOutRecordBuffer();
    // A projection being set keeps a visible list of its own: the next
    // call makes the lists again.
    if (!FSettingProjection) {
        FListsMadeFrom = table.DefinitionsStamp();
        FListsMadeAs = FieldListsStamp();
    }
}

void TVOZLocalCursor::LayOutRecordBuffer() {
    const int32_t n = FFieldDefs->GetCount();
    FFieldValuesOffset = n > 0 ? FFieldDefs->GetDef(0)->MemoryOffset() : 0;
    FBookmarkOffset =
        n > 0 ? FFieldDefs->GetDef(n - 1)->MemoryOffset() + FFieldDefs->GetDef(n - 1)->MemoryDataSize() : 0;
    FKeyOffset = FBookmarkOffset;
    FKeyBufferSize = FBookmarkOffset + KeyStateSize;
    if (FRecordBufferSize != FBookmarkOffset + BookmarkSize) ++FSettingChanges;
    FRecordSize = FRecordBufferSize = FCalculatedFieldsOffset = FBookmarkOffset + BookmarkSize;
}

bool TVOZLocalCursor::ListsMatchTable() const {
    // The definitions themselves, not their count: a field's default or
    // storage changed without a new stamp is caught as a renamed one is.
    const TVOZFieldDefs& tableFields = FTableData->FieldManager()->FieldDefs();
    if (!SameFieldDefinitions(*FFieldDefs, tableFields) || !SameFieldDefinitions(*FVisibleFieldDefs, tableFields) ||
        !SameConstraintDefinitions(*FConstraintDefs, FTableData->ConstraintManager()->ConstraintDefs()))
        return false;
    for (int32_t i = 0; i < FVisibleFieldDefs->GetCount(); ++i)
        if (FVisibleFieldDefs->GetDef(i)->FieldNoReference() != i) return false;
    return true;
}

void TVOZLocalCursor::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    TVOZTableData& table = OpenTableData(err::E10260);
    ReleaseKeptCursors(*table.DatabaseData());
    TVOZTableDataLock lock(table);
    table.RenameField(FieldName, NewFieldName);
}

const TVOZIndexDefs* TVOZLocalCursor::GetIndexDefs() {
    if (FTableData) {
        // The snapshot taken under the table's definitions as they stand
        // serves.
        if (FIndexDefsFrom != FTableData->DefinitionsStamp()) TakeIndexDefs(*FTableData);
        assert(SameIndexDefinitions(*FIndexDefs, FTableData->IndexManager()->IndexDefs()) &&
               "kept index definitions differ from the table's");
    }
    return FIndexDefs.get();
}

void TVOZLocalCursor::TakeIndexDefs(TVOZTableData& Table) {
    const std::shared_ptr<const TVOZTableDefsSnapshot> defs = Table.Definitions();
    TakeIndexDefinitions(defs);
    FIndexDefsFrom = defs->Stamp();
}

void TVOZLocalCursor::AddIndex(TVOZIndexDef& IndexDef) {
    TVOZTableData& table = OpenTableData(err::E10260);
    ReleaseKeptCursors(*table.DatabaseData());
    TVOZTableDataLock lock(table);
    if (FIndexDefs->GetDefByName(IndexDef.Name()))
        throw EVOZException::Fmt(err::E20022, IndexDef.Name());
    table.AddIndex(IndexDef, this);
    RefreshIndexAndConstraintDefs();
}

void TVOZLocalCursor::DeleteIndex(const std::string& Name) {
    TVOZTableData& table = OpenTableData(err::E10260);
    ReleaseKeptCursors(*table.DatabaseData());
    TVOZTableDataLock lock(table);
    const TVOZMetaObjectDef* def = FIndexDefs->GetDefByName(Name);
    if (!def) throw EVOZException::Fmt(err::E20021, Name);
    table.DeleteIndex(def->ObjectID(), this);
    RefreshIndexAndConstraintDefs();
}

void TVOZLocalCursor::DeleteAllIndexes() {
    TVOZTableData& table = OpenTableData(err::E10260);
    ReleaseKeptCursors(*table.DatabaseData());
    TVOZTableDataLock lock(table);
    table.DeleteAllIndexes(this);
    RefreshIndexAndConstraintDefs();
}

std::string TVOZLocalCursor::FindOrCreateIndex(const std::vector<std::string>& FieldNamesList,
                                               const std::vector<std::string>& AscDescList,
                                               const std::vector<std::string>& CaseSensitivityList,
                                               bool& IsCreated) {
    TVOZTableData& table = OpenTableData(err::E10260);
    const std::string name =
        table.FindOrCreateIndex(this, TableFieldNames(FieldNamesList), AscDescList, CaseSensitivityList, IsCreated);
    // A new index is a change of the table's definitions, as an index
    // added by name is: the cursors kept idle close (after the change, as
    // whether one is made is known only then; they are idle, and close
    // before anything reads through them).
    if (IsCreated) ReleaseKeptCursors(*table.DatabaseData());
    TakeIndexDefs(table);
    return name;
}

uint64_t TVOZLocalCursor::TableDefinitionsStamp() const { return FTableData ? FTableData->DefinitionsStamp() : 0; }

bool TVOZLocalCursor::IndexExists(const std::vector<std::string>& FieldNamesList,
                                  const std::vector<std::string>& AscDescList,
                                  const std::vector<std::string>& CaseSensitivityList) {
    TVOZTableData& table = OpenTableData(err::E10260);
    return table.IndexExists(this, TableFieldNames(FieldNamesList), AscDescList, CaseSensitivityList);
}

std::string TVOZLocalCursor::UniqueIndexInReverse(const std::vector<std::string>& FieldNamesList,
                                                  const std::vector<std::string>& AscDescList,
                                                  const std::vector<std::string>& CaseSensitivityList,
                                                  bool& Candidate) {
    Candidate = false;
    if (!IsDiskTable()) return {};
    TVOZTableData& table = OpenTableData(err::E10260);
    TVOZTableDataLock lock(table);
    const std::vector<std::string> names = TableFieldNames(FieldNamesList);
    const TVOZIndexDefs& defs = table.IndexManager()->IndexDefs();
    const int32_t id = defs.FindUniqueIndexInReverse(&names, &AscDescList, &CaseSensitivityList, SessionID(), FFieldDefs.get());
    const TVOZMetaObjectDef* def = id == -1 ? nullptr : defs.GetDefByObjectId(id);
    if (!def) return {};
    Candidate = true;
    // Equal keys would come out the other way round, and a unique index
    // can hold them (see HasNoEqualKeys).
    TVOZIndex* index = table.IndexManager()->OpenIndex(id);
    auto* tree = index ? index->AsBTree() : nullptr;
    if (!tree || !tree->HasNoEqualKeys(SessionID(), table.GetRecordManagerTableState())) return {};
    return def->Name();
}

}  // namespace voz
