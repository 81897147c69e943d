// The memory table's managers, table-level operations, index operations
// and record bitmap numbering.
#include "engine/storage/memory/VOZMemoryTableData.h"

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/memory/VOZMemoryBlobRegistry.h"
#include "engine/storage/memory/VOZMemoryPageManager.h"
#include "engine/storage/memory/VOZMemoryRecordManager.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

// The base class is handed the database data; AllocRecordsBy is only stored here and passed on to
// each record manager that CreateRecordManager builds.
TVOZMemoryTableData::TVOZMemoryTableData(TVOZDatabaseData* DatabaseData, int32_t AllocRecordsBy)
    : TVOZTableData(DatabaseData),
      FAllocRecordsBy(AllocRecordsBy),
      FMemoryPageManager(std::make_unique<TVOZMemoryPageManager>()),
      FBlobs(std::make_unique<TVOZMemoryBlobRegistry>()) {
    // FMemoryPageManager owns the page manager, while FPageManager is the base class's plain view
    // of it; NewIndexManager and ApplyChanges reach the pages through FPageManager.
    FPageManager = FMemoryPageManager.get();
    FDisableTempFiles = true;
}

TVOZMemoryTableData::~TVOZMemoryTableData() {
    // The indexes keep pages of the page manager: they go first.
    FreeManagers();
    // The BLOB registry goes after the record manager, so no record outlives the blocks its
    // handles name.
    FBlobs.reset();
    // The plain pointer is cleared before its owner frees the page manager, so it never points at
    // a freed object.
    FPageManager = nullptr;
    FMemoryPageManager.reset();
}

void TVOZMemoryTableData::FreeManagers() {
    // The index manager goes first because its indexes keep pages of the page manager; the records
    // and the field and constraint managers follow.
    FIndexManager.reset();
    FRecordManager.reset();
    FConstraintManager.reset();
    FFieldManager.reset();
}

TVOZMemoryRecordManager* TVOZMemoryTableData::MemoryRecordManager() const {
    // The cast relies on FRecordManager holding what CreateRecordManager put there, a
    // TVOZMemoryRecordManager; a null manager stays null.
    return static_cast<TVOZMemoryRecordManager*>(FRecordManager.get());
}

void TVOZMemoryTableData::RefuseInTransaction(const TVOZCursor* Cursor) const {
    // A null cursor, or one without a session, is let through, so only a session that is in a
    // transaction is refused.
    if (Cursor && Cursor->Session() && Cursor->Session()->InTransaction())
        throw EVOZException::Fmt(err::E10445, "MEMORY");
}

// ---------------------------------------------------------------------------
// Managers

std::unique_ptr<TVOZBaseIndexManager> TVOZMemoryTableData::NewIndexManager() {
    return std::make_unique<TVOZBaseIndexManager>(this, FPageManager);
}

std::unique_ptr<TVOZMemoryRecordManager> TVOZMemoryTableData::NewRecordManager(int32_t RecordBufferSize,
                                                                              int32_t AllocRecordsBy) {
    return std::make_unique<TVOZMemoryRecordManager>(RecordBufferSize, AllocRecordsBy);
}

void TVOZMemoryTableData::CreateRecordManager() {
    // The new manager is built before the old one is replaced, so if building it throws, the old
    // records and their BLOB values stay as they were.
    std::unique_ptr<TVOZMemoryRecordManager> manager = NewRecordManager(GetRecordBufferSize(), FAllocRecordsBy);
    // The records of a manager replaced take their BLOB values with them.
    FRecordManager = std::move(manager);
    FBlobs->FreeStored();
}

void TVOZMemoryTableData::CreateFieldManager(TVOZFieldDefs& FieldDefs) {
    FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
    TVOZTableData::CreateFieldManager(FieldDefs);
}

void TVOZMemoryTableData::CreateIndexManager(TVOZIndexDefs& IndexDefs) {
    // The old index manager and its pages go before the new one is made, so two index managers
    // never share the page manager.
    FIndexManager.reset();
    FIndexManager = NewIndexManager();
    TVOZTableData::CreateIndexManager(IndexDefs);
}

void TVOZMemoryTableData::CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) {
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintType type = ConstraintDefs.GetDef(i)->ConstraintType();
        // Every definition is checked before any manager is made: a single foreign key, or any
        // type ordered after ctCheck, refuses the whole set and leaves the current constraint
        // manager in place.
        if (type == ctFK || type > ctCheck) throw EVOZException(err::E30040);
    }
    FConstraintManager = std::make_unique<TVOZBaseConstraintManager>(this);
    TVOZTableData::CreateConstraintManager(ConstraintDefs);
}

void TVOZMemoryTableData::ApplyChanges(int32_t SessionID, bool) {
    // The transaction flag is ignored, since the memory pages already hold every change.
    if (FPageManager) FPageManager->ApplyChanges(SessionID);
}

void TVOZMemoryTableData::CancelChanges(int32_t SessionID, bool) {
    // The stored pages hold the changes; dropping the session's list of
    // them would only make the page manager forget which numbers it gave.
    if (FPageManager) FPageManager->ApplyChanges(SessionID);
}

// ---------------------------------------------------------------------------
// Table operations

// Memory pages are the stored pages: what a definition change did stands,
// whether it went through or failed, and the page manager's lists are
// emptied either way (a failure keeps its own error).
template <class Op>
void TVOZMemoryTableData::ApplyingChanges(TVOZCursor* Cursor, Op&& op) {
    // The session is read before op runs, so the apply afterwards uses the same session whatever
    // op does to the cursor.
    const int32_t sessionID = SessionIDOf(Cursor);
    try {
        op();
    } catch (...) {
        // An error from the apply during unwinding is dropped, so the rethrow carries op's own
        // error.
        try {
            ApplyChanges(sessionID, false);
        } catch (...) {
        }
        throw;
    }
    ApplyChanges(sessionID, false);
}

void TVOZMemoryTableData::CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                      TVOZConstraintDefs& ConstraintDefs) {
    TVOZTableDataLock lock(*this);
    // For example, zero field definitions outside design mode raise 10025 before anything changes,
    // so no apply is needed.
    if (FieldDefs.GetCount() < 1 && !IsDesignMode) throw EVOZException(err::E10025);
    ApplyingChanges(Cursor, [&] { CreateTableByDefinitions(Cursor, FieldDefs, IndexDefs, ConstraintDefs); });
}

void TVOZMemoryTableData::DeleteTable(TVOZCursor* Cursor, bool DesignMode) {
    // The database's lock, not the table's: the table goes inside it.
    TVOZDatabaseDataLock lock(*FDatabaseData);
    TVOZTableData::DeleteTable(Cursor, DesignMode);
    // In design mode, while cursors still have the table open, the object stays alive; otherwise
    // it is freed.
    if (DesignMode && !FCursorList.empty()) return;
    // Frees this object; its records, BLOB values, indexes and pages go
    // with it. Nothing of it may be touched afterwards (the lock guard
    // holds the database, not the table).
    FDatabaseData->FreeTableData(this);
}

void TVOZMemoryTableData::EmptyTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    RefuseInTransaction(Cursor);
    try {
        // The base is given no cursor, and the record manager below is emptied as the system
        // session, so the emptying does not run under the cursor's session.
        TVOZTableData::EmptyTable(nullptr);
        FBlobs->FreeStored();
        if (FRecordManager) FRecordManager->Empty(SYSTEM_SESSION_ID);
    } catch (...) {
        try {
            ApplyChanges(SYSTEM_SESSION_ID, false);
        } catch (...) {
        }
        throw;
    }
    // The same apply-on-both-paths pattern as ApplyingChanges, but with the system session.
    ApplyChanges(SYSTEM_SESSION_ID, false);
}

void TVOZMemoryTableData::OpenTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    // The name is taken from the cursor before the base opens the table.
    FTableName = Cursor->TableName();
    TVOZTableData::OpenTable(Cursor);
}

void TVOZMemoryTableData::CloseTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    TVOZTableData::CloseTable(Cursor);
}

void TVOZMemoryTableData::AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    ApplyingChanges(Cursor, [&] { TVOZTableData::AddIndex(IndexDef, Cursor); });
}

void TVOZMemoryTableData::DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    ApplyingChanges(Cursor, [&] { TVOZTableData::DeleteIndex(IndexID, Cursor); });
}

// ---------------------------------------------------------------------------
// Record bitmap numbering

int64_t TVOZMemoryTableData::GetBitmapRecordCount(int32_t) {
    const TVOZMemoryRecordManager* records = MemoryRecordManager();
    if (!records || records->RecordCount() == 0) return 0;
    // The count comes from the last slot, not the number of records; for example, with live slots
    // 0, 3 and 7 it is 8, and an empty table gives 0 whatever LastRecordID reports.
    return int64_t(records->LastRecordID()) + 1;
}

// A memory record ID carries its slot in PageNo, with PageItemNo always 0, so the slot is the bit
// number.
int64_t TVOZMemoryTableData::GetBitmapRecNoByRecordID(const TVOZPageItemID& RecordID) { return RecordID.PageNo; }

TVOZPageItemID TVOZMemoryTableData::GetRecordIDByBitmapRecNo(int64_t RecordNo) {
    // The inverse of the mapping above: bit 5 gives slot 5 with item 0.
    return TVOZPageItemID{static_cast<int32_t>(RecordNo), 0};
}

bool TVOZMemoryTableData::ShowAllRecordsInBitmap(int32_t SessionID, TVOZRecordBitmap& RecordBitmap) {
    const TVOZMemoryRecordManager* records = MemoryRecordManager();
    if (!records) return false;
    const int64_t size = GetBitmapRecordCount(SessionID);
    // The bitmap only ever grows here; a longer bitmap keeps its size.
    if (RecordBitmap.GetSize() < size) RecordBitmap.SetSize(size);
    // An empty table still reports success, with no bits set.
    if (records->RecordCount() == 0) return true;
    // Deleted slots between the first and the last are skipped by IsLive, so their bits stay as
    // they were.
    for (int64_t slot = records->FirstRecordID(); slot <= records->LastRecordID(); ++slot)
        if (records->IsLive(slot)) RecordBitmap.ShowRecord(TVOZPageItemID{static_cast<int32_t>(slot), 0});
    return true;
}

}  // namespace voz
