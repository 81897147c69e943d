// The temporary table's managers, table-level operations, index
// operations, record bitmap numbering and records.
#include "engine/storage/temp/VOZTemporaryTableData.h"

#include <cassert>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZErrorScope.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/core/VOZRecordBitmap.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/memory/VOZIndexRepair.h"
#include "engine/storage/session/VOZBaseSession.h"
#include "engine/storage/temp/VOZComputedRecords.h"
#include "engine/storage/temp/VOZTemporaryPageManager.h"
#include "engine/storage/temp/VOZTemporaryRecordManager.h"

namespace voz {

TVOZTemporaryTableData::TVOZTemporaryTableData(TVOZDatabaseData* DatabaseData, int32_t AllocRecordsBy,
                                               int32_t RecordsPerPage)
    : TVOZTableData(DatabaseData), FRecordsPerPage(RecordsPerPage), FAllocRecordsBy(AllocRecordsBy) {}

TVOZTemporaryTableData::~TVOZTemporaryTableData() {
    // The indexes keep pages of the page manager: they go first.
    FreeManagers();
    FBLOBFile.reset();
    FPageManager = nullptr;
    FTemporaryPageManager.reset();
}

void TVOZTemporaryTableData::FreeManagers() {
    FIndexManager.reset();
    FRecordManager.reset();
    FConstraintManager.reset();
    FFieldManager.reset();
}

TVOZTemporaryRecordManager* TVOZTemporaryTableData::TemporaryRecordManager() const {
    return static_cast<TVOZTemporaryRecordManager*>(FRecordManager.get());
}

void TVOZTemporaryTableData::SetAside(bool Value) {
    TVOZDatabaseDataLock lock(*FDatabaseData);
    FSetAside = Value;
}

void TVOZTemporaryTableData::RefuseInTransaction(const TVOZCursor* Cursor) const {
    if (Cursor && Cursor->Session() && Cursor->Session()->InTransaction())
        throw EVOZException::Fmt(err::E10445, "TEMP");
}

// ---------------------------------------------------------------------------
// Managers

std::unique_ptr<TVOZBaseIndexManager> TVOZTemporaryTableData::NewIndexManager() {
    return std::make_unique<TVOZBaseIndexManager>(this, FPageManager);
}

void TVOZTemporaryTableData::CreateRecordManager() {
    FRecordManager.reset();
    FRecordManager = std::make_unique<TVOZTemporaryRecordManager>(GetRecordBufferSize(), FRecordsPerPage,
                                                                  FAllocRecordsBy, FDisableTempFiles);
}

void TVOZTemporaryTableData::CreateFieldManager(TVOZFieldDefs& FieldDefs) {
    FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
    TVOZTableData::CreateFieldManager(FieldDefs);
}

void TVOZTemporaryTableData::CreateIndexManager(TVOZIndexDefs& IndexDefs) {
    FIndexManager.reset();
    FIndexManager = NewIndexManager();
    TVOZTableData::CreateIndexManager(IndexDefs);
}

void TVOZTemporaryTableData::CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) {
    FConstraintManager = std::make_unique<TVOZBaseConstraintManager>(this);
    TVOZTableData::CreateConstraintManager(ConstraintDefs);
}

void TVOZTemporaryTableData::ApplyChanges(int32_t SessionID, bool) {
    if (FPageManager) FPageManager->ApplyChanges(SessionID);
}

void TVOZTemporaryTableData::CancelChanges(int32_t SessionID, bool) {
    // The memory pages hold the changes already: dropping the session's
    // list of them would leave those and the file pages' copies at odds.
    if (FPageManager) FPageManager->ApplyChanges(SessionID);
}

// ---------------------------------------------------------------------------
// Table operations

void TVOZTemporaryTableData::CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                         TVOZConstraintDefs& ConstraintDefs) {
    TVOZTableDataLock lock(*this);
    if (FieldDefs.GetCount() < 1) throw EVOZException(err::E10132);
    FTableName = Cursor->TableName();
    FDisableTempFiles = Cursor->DisableTempFiles();
    // The managers of an earlier creation keep pages of the old page
    // manager.
    FreeManagers();
    FBLOBFile.reset();
    FTemporaryPageManager = std::make_unique<TVOZTemporaryPageManager>(FDisableTempFiles, true);
    FPageManager = FTemporaryPageManager.get();
    const int32_t sessionID = SessionIDOf(Cursor);
    try {
        CreateFieldManager(FieldDefs);
        CreateIndexManager(IndexDefs);
        CreateConstraintManager(ConstraintDefs);
        CreateRecordManager();
        InitCursor(Cursor);
        CreateBLOBFile();
        FIndexManager->CreateIndexesByIndexDefs(Cursor);
    } catch (...) {
        Quietly([&] { ApplyChanges(sessionID, false); });
        throw;
    }
    ApplyChanges(sessionID, false);
}

void TVOZTemporaryTableData::DeleteTable(TVOZCursor* Cursor, bool DesignMode) {
    // The database's lock, not the table's: the table goes inside it.
    TVOZDatabaseDataLock lock(*FDatabaseData);
    TVOZTableData::DeleteTable(Cursor, DesignMode);
    if (DesignMode && !FCursorList.empty()) return;
    // Frees this object and its files; nothing of it may be touched
    // afterwards.
    FDatabaseData->FreeTableData(this);
}

void TVOZTemporaryTableData::EmptyTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    RefuseInTransaction(Cursor);
    DeleteBLOBFile();
    try {
        if (FFieldManager && HasAutoincFields()) FFieldManager->InitLastAutoIncValues();
        EmptyIndexesKeptOpen();
        if (FRecordManager) FRecordManager->Empty(SYSTEM_SESSION_ID);
        // BLOB values written after emptying need a store to go to.
        CreateBLOBFile();
    } catch (...) {
        Quietly([&] { ApplyChanges(SYSTEM_SESSION_ID, false); });
        throw;
    }
    // A result table without an index is emptied in memory: its page
    // manager then has nothing to write (the same check AppendRecords
    // asserts after its appends).
    if (FPageManager && FPageManager->HasChangesToApply(SYSTEM_SESSION_ID)) ApplyChanges(SYSTEM_SESSION_ID, false);
}

bool TVOZTemporaryTableData::FindsAutoincFields(const TVOZBaseFieldManager* Fields) {
    if (!Fields) return false;
    const TVOZFieldDefs& defs = Fields->FieldDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        if (IsAutoincFieldType(defs.GetDef(i)->AdvancedFieldType())) return true;
    return false;
}

bool TVOZTemporaryTableData::HasAutoincFields() {
    const TVOZBaseFieldManager* fields = FFieldManager.get();
    if (FAutoincFieldsStamp != DefinitionsStamp() || LAutoincFieldsOf != fields) {
        FHasAutoincFields = FindsAutoincFields(fields);
        FAutoincFieldsStamp = DefinitionsStamp();
        LAutoincFieldsOf = fields;
    }
    assert(FHasAutoincFields == FindsAutoincFields(fields) &&
           "the table's fields changed without a new definitions stamp");
    return FHasAutoincFields;
}

void TVOZTemporaryTableData::EmptyIndexesKeptOpen() {
    if (!FIndexManager) return;
    // A table emptied to be filled again (a query's result, run after run)
    // would otherwise open every index anew for its first insert. What an
    // open index keeps between its calls (the last leaf, the answer on
    // equal keys) is stamped with its own change count, which emptying
    // moves, and with the table's state, which the records' emptying moves.
    TVOZIndexDefs& defs = FIndexManager->IndexDefs();
    for (int32_t i = 0; i < defs.GetCount(); ++i)
        FIndexManager->OpenIndex(defs.GetDef(i)->ObjectID())->EmptyIndex(SYSTEM_SESSION_ID);
}

void TVOZTemporaryTableData::OpenTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    FTableName = Cursor->TableName();
    TVOZTableData::OpenTable(Cursor);
}

void TVOZTemporaryTableData::CloseTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    TVOZTableData::CloseTable(Cursor);
}

void TVOZTemporaryTableData::AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    const int32_t sessionID = SessionIDOf(Cursor);
    try {
        TVOZTableData::AddIndex(IndexDef, Cursor);
    } catch (...) {
        Quietly([&] { ApplyChanges(sessionID, false); });
        throw;
    }
    ApplyChanges(sessionID, false);
}

void TVOZTemporaryTableData::DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    const int32_t sessionID = SessionIDOf(Cursor);
    try {
        TVOZTableData::DeleteIndex(IndexID, Cursor);
    } catch (...) {
        Quietly([&] { ApplyChanges(sessionID, false); });
        throw;
    }
    ApplyChanges(sessionID, false);
}

// ---------------------------------------------------------------------------
// Record bitmap numbering

int64_t TVOZTemporaryTableData::GetBitmapRecordCount(int32_t) {
    return FRecordManager ? FRecordManager->RecordCount() : 0;
}

int64_t TVOZTemporaryTableData::GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) {
    return TVOZTemporaryRecordManager::RecordNoOf(RecordID);
}

TVOZPageItemID TVOZTemporaryTableData::GetRecordIDByBitmapRecNo(int64_t RecordNo) {
    return TVOZTemporaryRecordManager::RecordIDOf(RecordNo);
}

bool TVOZTemporaryTableData::ShowAllRecordsInBitmap(int32_t SessionID, TVOZRecordBitmap& RecordBitmap) {
    if (!FRecordManager) return false;
    // Every record number below the count is a record.
    RecordBitmap.SetSize(GetBitmapRecordCount(SessionID));
    RecordBitmap.SetAllBits();
    return true;
}

// ---------------------------------------------------------------------------
// Records

bool TVOZTemporaryTableData::InsertRecord(TVOZCursor*& Cursor) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10134);
    uint8_t* buffer = Cursor->CurrentRecordBuffer();
    if (!buffer) throw EVOZException(err::E10135);
    RefuseInTransaction(Cursor);
    const int32_t sessionID = SessionIDOf(Cursor);
    TVOZPageItemID id;
    if (!FRecordManager->AddRecord(sessionID, buffer, id)) return false;
    const TVOZPageItemID before = Cursor->CurrentRecordID;
    Cursor->CurrentRecordID = id;
    // The records are not kept in pages: a table without indexes (a join's
    // or a projection's rows) changes no page, and has none to apply.
    const bool indexed = FIndexManager && FIndexManager->IndexDefs().GetCount() > 0;
    try {
        if (indexed) FIndexManager->InsertRecord(Cursor);
    } catch (...) {
        Quietly([&] { RepairRecordIndexEntries(FIndexManager.get(), sessionID, id, nullptr, buffer); });
        TemporaryRecordManager()->RemoveLastRecord();
        Quietly([&] { ApplyChanges(sessionID, false); });
        Cursor->CurrentRecordID = before;
        throw;
    }
    ShowOrHideInBitmap(Cursor);
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    if (indexed) ApplyChanges(sessionID, false);
    assert(!FPageManager || !FPageManager->HasChangesToApply(sessionID));
    return true;
}

bool TVOZTemporaryTableData::AppendsPlainly(const TVOZCursor* Cursor) const {
    const TVOZRecordBitmap* bitmap = Cursor->RecordBitmap();
    return !(FIndexManager && FIndexManager->IndexDefs().GetCount() > 0) && !(bitmap && bitmap->Active());
}

bool TVOZTemporaryTableData::AppendsInOneHold(const TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    return AppendsPlainly(Cursor);
}

bool TVOZTemporaryTableData::AppendComputed(TVOZCursor* Cursor, std::unique_ptr<TVOZComputedRecords>& Records) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10134);
    RefuseInTransaction(Cursor);
    if (!AppendsPlainly(Cursor) || FRecordManager->RecordCount() != 0) return false;
    // None to append: nothing changes, as for an empty batch.
    if (Records && Records->Count() == 0) return true;
    TVOZPageItemID id = Cursor->CurrentRecordID;
    if (!TemporaryRecordManager()->TakeComputed(Records, id)) return false;
    Cursor->CurrentRecordID = id;
    Cursor->FirstPosition = false;
    Cursor->LastPosition = false;
    assert(!FPageManager || !FPageManager->HasChangesToApply(SessionIDOf(Cursor)));
    return true;
}

bool TVOZTemporaryTableData::AppendRecords(TVOZCursor* Cursor, const uint8_t* Records, size_t Stride, int32_t Count) {
    if (Count <= 0) return true;
    {
        TVOZTableDataLock lock(*this);
        if (!FRecordManager) throw EVOZException(err::E10134);
        RefuseInTransaction(Cursor);
        if (AppendsPlainly(Cursor)) {
            const int32_t sessionID = SessionIDOf(Cursor);
            TVOZPageItemID id = Cursor->CurrentRecordID;
            const bool added = TemporaryRecordManager()->AddRecords(sessionID, Records, Stride, Count, id);
            Cursor->CurrentRecordID = id;
            if (!added) return false;
            Cursor->FirstPosition = false;
            Cursor->LastPosition = false;
            assert(!FPageManager || !FPageManager->HasChangesToApply(sessionID));
            return true;
        }
    }
    // An index to add each record to, or a bitmap that looks at each: the
    // insert of each record as the cursor's current one.
    uint8_t* const current = Cursor->CurrentRecordBuffer();
    struct TRestore {
        TVOZCursor* Cursor;
        uint8_t* Buffer;
        ~TRestore() { Cursor->SetCurrentRecordBuffer(Buffer); }
    } restore{Cursor, current};
    for (int32_t r = 0; r < Count; ++r) {
        Cursor->SetCurrentRecordBuffer(const_cast<uint8_t*>(Records + static_cast<size_t>(r) * Stride));
        if (!InsertRecord(Cursor)) return false;
    }
    return true;
}

int32_t TVOZTemporaryTableData::ReadAheadRecordSize(TVOZCursor* Cursor) {
    // A last row left alone is read as it is asked for: the fields are
    // looked at only where a fill would keep records.
    if (!FRecordManager || FRecordManager->RecordCount() - TVOZTemporaryRecordManager::RecordNoOf(Cursor->CurrentRecordID) - 1 <
                               TVOZTemporaryRecordManager::ReadAheadLeast)
        return 0;
    if (!FFieldManager || TVOZTableData::HasBlobFields()) return 0;
    return FRecordManager->RecordBufferSize();
}

TVOZGetRecordResult TVOZTemporaryTableData::GetRecordBuffer(TVOZCursor* Cursor, TVOZGetRecordMode GetRecordMode) {
    // What the general read comes to for such a cursor: no index to step
    // through, nothing of the view to search or check, the step taken by
    // the records' numbers (its errors and ends the same).
    if (Cursor->IndexID() != -1 || Cursor->IndexReversed() || Cursor->IsViewRestricted() || !FRecordManager ||
        !FIndexManager)
        return TVOZTableData::GetRecordBuffer(Cursor, GetRecordMode);
    TVOZTableDataLock lock(*this);
    if (FRecordManager->RecordCount() == 0) return grrEOF;
    if (GetRecordMode == grmNext && !Cursor->FirstPosition && !Cursor->LastPosition) return StepNext(Cursor);
    TVOZNavigationInfo info;
    info.GetRecordMode = GetRecordMode;
    info.IndexID = -1;
    info.RecordID = Cursor->CurrentRecordID;
    info.RecordBuffer = Cursor->CurrentRecordBuffer();
    info.FirstPosition = Cursor->FirstPosition;
    info.LastPosition = Cursor->LastPosition;
    if (!info.RecordBuffer) throw EVOZException(err::E10016);
    FRecordManager->GetRecordBuffer(SessionIDOf(Cursor), info);
    Cursor->CurrentRecordID = info.RecordID;
    Cursor->FirstPosition = info.FirstPosition;
    Cursor->LastPosition = info.LastPosition;
    return info.GetRecordResult;
}

TVOZGetRecordResult TVOZTemporaryTableData::StepNext(TVOZCursor* Cursor) {
    // Records are only ever appended, each under the next number, and the
    // count is read under the lock: the record after the cursor's is the
    // next number's, or none when the cursor stands on the last (a step
    // past the end of a small result costs a comparison).
    uint8_t* const buffer = Cursor->CurrentRecordBuffer();
    if (!buffer) throw EVOZException(err::E10016);
    TVOZTemporaryRecordManager& records = *TemporaryRecordManager();
    const int64_t current = TVOZTemporaryRecordManager::RecordNoOf(Cursor->CurrentRecordID);
#ifndef NDEBUG
    // The record manager's own step, into a buffer of its own, gives the
    // same answer, record and position.
    std::vector<uint8_t> fresh(static_cast<size_t>(records.RecordBufferSize()));
    TVOZNavigationInfo info;
    info.GetRecordMode = grmNext;
    info.IndexID = -1;
    info.RecordID = Cursor->CurrentRecordID;
    info.RecordBuffer = fresh.data();
    records.GetRecordBuffer(SessionIDOf(Cursor), info);
    const bool past = current >= records.RecordCount() - 1;
    assert(info.GetRecordResult == (past ? grrEOF : grrOK) && "a temporary table's step answers otherwise");
#endif
    if (current >= records.RecordCount() - 1) return grrEOF;
    // A record that cannot be read is an error, as the general step tells it.
    if (!records.ReadRecord(buffer, current + 1)) return grrError;
    Cursor->CurrentRecordID = TVOZTemporaryRecordManager::RecordIDOf(current + 1);
#ifndef NDEBUG
    assert(info.RecordID == Cursor->CurrentRecordID && !info.FirstPosition && !info.LastPosition &&
           std::memcmp(fresh.data(), buffer, fresh.size()) == 0 && "a temporary table's step reads another record");
#endif
    return grrOK;
}

bool TVOZTemporaryTableData::DeleteRecord(TVOZCursor*) { return false; }

bool TVOZTemporaryTableData::UpdateRecord(TVOZCursor*) { return false; }

void TVOZTemporaryTableData::InternalSetRecNo(TVOZCursor* Cursor, int64_t RecNo) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10136);
    Cursor->CurrentRecordID = TVOZTemporaryRecordManager::RecordIDOf(RecNo <= 1 ? 0 : RecNo - 1);
}

int64_t TVOZTemporaryTableData::InternalGetRecNo(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10137);
    return TVOZTemporaryRecordManager::RecordNoOf(Cursor->CurrentRecordID) + 1;
}

int64_t TVOZTemporaryTableData::InternalGetRecordCount(TVOZCursor*) {
    TVOZTableDataLock lock(*this);
    if (!FRecordManager) throw EVOZException(err::E10133);
    return FRecordManager->RecordCount();
}

}  // namespace voz
