// The disk table's table-level operations: create, open, close, delete,
// empty and rename the table in the file, rename fields, add and delete
// indexes, and the repair of the counters and record page index.
#include <algorithm>
#include <exception>
#include <optional>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBase.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/VOZDiskEngineFiles.h"
#include "engine/storage/VOZDiskEngineLocks.h"
#include "engine/storage/VOZTemporaryEngine.h"
#include "engine/storage/core/VOZConstraintManager.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/core/VOZFieldManager.h"
#include "engine/storage/core/VOZIndexManager.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/disk/VOZDiskTableData.h"
#include "engine/storage/disk/VOZDiskTableDatabase.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

namespace {

// Marks the table as changing the table list for one scope.
struct ChangingTableList {
    // Sets the flag for the scope and clears it again on exit, even when an exception unwinds.
    // While it is set, OpenTable does not take the tables byte again, and neither MayPark nor
    // MayReuseParked allows parking.
    explicit ChangingTableList(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~ChangingTableList() { FFlag = false; }
    ChangingTableList(const ChangingTableList&) = delete;
    ChangingTableList& operator=(const ChangingTableList&) = delete;
    bool& FFlag;
};

// False for a null cursor or for a cursor without a session. The answer decides whether a failed
// change is dropped at once (DropFailedChange) and is passed to ApplyChanges.
bool InTransaction(const TVOZCursor* Cursor) {
    return Cursor && Cursor->Session() && Cursor->Session()->InTransaction();
}

// The cursor asks for exclusive access for the scope.
class ExclusiveForScope {
public:
    // Remembers the cursor's own exclusive setting and puts it back on exit, even when an
    // exception unwinds. An OpenTable inside the scope then asks for the X table lock, and it
    // fails while other cursors have the table open.
    explicit ExclusiveForScope(TVOZCursor* Cursor) : FCursor(Cursor), FWas(Cursor->Exclusive()) {
        FCursor->SetExclusive(true);
    }
    ~ExclusiveForScope() { FCursor->SetExclusive(FWas); }
    ExclusiveForScope(const ExclusiveForScope&) = delete;
    ExclusiveForScope& operator=(const ExclusiveForScope&) = delete;

private:
    TVOZCursor* FCursor;
    bool FWas;
};

// A change that failed outside a transaction leaves nothing for the next
// commit: the session's changes are dropped and the counters read again.
// The change's own failure is the one reported.
void DropFailedChange(TVOZDiskTableData& Table, int32_t SessionID, bool InTransaction) noexcept {
    // Inside a transaction the session's changes are left as they are. Errors of the cleanup are
    // swallowed so that the caller rethrows the change's own exception.
    if (InTransaction) return;
    try {
        Table.CancelChanges(SessionID, false);
        Table.LoadMostUpdated(SessionID);
    } catch (...) {
    }
}

}  // namespace

// Holds the tables byte for a scope. If Take is false, nothing is taken and nothing is given back,
// which OpenTable uses while DeleteTable or RenameTable already hold the byte. Release reports an
// unlock failure. The destructor only gives the byte back on paths that did not call Release, so
// an unlock error there is lost.
class TVOZDiskTableData::TablesByte {
public:
    TablesByte(TVOZDiskTableDatabase* Database, bool Take) : FDatabase(Take ? Database : nullptr) {
        if (FDatabase) FDatabase->LockTables();
    }
    ~TablesByte() {
        if (!FDatabase) return;
        try {
            FDatabase->UnlockTables();
        } catch (...) {
            // Not raised over an error already unwinding; Release raises it.
        }
    }
    // Gives the byte back now, raising a failure.
    void Release() {
        // The pointer is cleared before unlocking, so a failed UnlockTables is not tried a second
        // time by the destructor.
        TVOZDiskTableDatabase* database = FDatabase;
        FDatabase = nullptr;
        if (database) database->UnlockTables();
    }
    TablesByte(const TablesByte&) = delete;
    TablesByte& operator=(const TablesByte&) = delete;

private:
    TVOZDiskTableDatabase* FDatabase;
};

// Everything is written as the system session and made durable by the one ApplyChanges at the end.
// On any failure, the table files are freed first and then the system session's changes are
// cancelled, so no part of the table stays in the file.
void TVOZDiskTableData::CreateTable(TVOZCursor* Cursor, TVOZFieldDefs& FieldDefs, TVOZIndexDefs& IndexDefs,
                                    TVOZConstraintDefs& ConstraintDefs) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    // A table needs at least one field.
    if (FieldDefs.GetCount() < 1) throw EVOZException(err::E20128);
    FTableName = Cursor->TableName();
    FDisableTempFiles = Cursor->DisableTempFiles();
    // The id is taken before the tables byte and is used both in the table list and by the record
    // manager.
    FTableID = FDatabaseData->GetNewObjectId();
    TablesByte tables(LDatabase, true);
    try {
        CreateTableFiles();
        try {
            CreateFieldManager(FieldDefs);
            CreateIndexManager(IndexDefs);
            CreateConstraintManager(ConstraintDefs);
            CreateRecordManager();
            CreateBlobManager();
            SaveMostUpdated(SYSTEM_SESSION_ID);
            DiskRecordManager()->CreateRecordPageIndex();
            if (FBlobManager->HasBlobFields()) FBlobManager->CreateBlobPageIndex();
            // Built as the system session, so that one commit makes the
            // whole table.
            FIndexManager->CreateIndexesByIndexDefs(nullptr);
            SaveMetadataFile(SYSTEM_SESSION_ID);
            // The table list records the start pages of the metadata, counters and locks files,
            // which is how OpenTable finds them later.
            LDatabase->AddTable(FTableID, FTableName, FTableMetadataFile->StartPageNo(),
                                FTableMostUpdatedFile->StartPageNo(), FTableLocksFile->GetStartPageNo());
            FPageManager->ApplyChanges(SYSTEM_SESSION_ID);
        } catch (...) {
            FreeTableFiles();
            throw;
        }
        // Even on success the files are freed, so the table data holds no open files after a
        // create.
        FreeTableFiles();
    } catch (...) {
        FPageManager->CancelChanges(SYSTEM_SESSION_ID);
        throw;
    }
    // The byte is released, raising any failure, only after the commit. On an exception the
    // destructor gives it back silently.
    tables.Release();
}

// The table is loaded only by the first cursor, or its parked state is reused. Later cursors share
// what is already loaded and only register themselves and take their table lock.
void TVOZDiskTableData::OpenTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    // A parked table can be reused only when no cursor has it open and MayReuseParked accepts the
    // new cursor. Otherwise Unpark frees what was kept, and the table is loaded again below.
    const bool reuse = FCursorList.empty() && FParked && MayReuseParked(Cursor);
    if (reuse)
        FParked = false;
    else
        Unpark();
    // A kept table reads nothing of the table list: the tables byte is
    // wanted only to load one.
    std::optional<TablesByte> tables;
    // The byte is wanted only for a load from the table list. DeleteTable and RenameTable already
    // hold it, which the FIsChangingTableList flag shows.
    if (!reuse) tables.emplace(LDatabase, !FIsChangingTableList);
    // An exclusive open is refused with E20242 while other cursors have the table open without
    // exclusive access.
    if (!FCursorList.empty() && Cursor->Exclusive() && !FExclusive)
        throw EVOZException::Fmt(err::E20242, FTableName);
    const int32_t sessionID = SessionIDOf(Cursor);
    // On reuse the definitions stay as they are and only the counters are read again for this
    // session. A failure there frees the kept state, because the parked flag is already cleared.
    if (reuse) {
        try {
            // The counters as this session sees them; the definitions are
            // the ones loaded before.
            LoadMostUpdated(sessionID);
        } catch (...) {
            FreeManagers();
            FTemporaryPageManager.reset();
            FreeTableFiles();
            throw;
        }
        FExclusive = Cursor->Exclusive();
    } else if (FCursorList.empty()) {
        try {
            FDisableTempFiles = Cursor->DisableTempFiles();
            FTableName = Cursor->TableName();
            int32_t metadata = -1, mostUpdated = -1, locks = -1;
            // Fills the table id and the start pages of its three files from the table list, by
            // name.
            LDatabase->OpenTable(FTableName, FTableID, metadata, mostUpdated, locks);
            OpenTableFiles(metadata, mostUpdated, locks);
            TVOZFieldDefs fieldDefs;
            TVOZIndexDefs indexDefs;
            TVOZConstraintDefs constraintDefs;
            FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
            CreateIndexManager(indexDefs);
            FConstraintManager = std::make_unique<TVOZBaseConstraintManager>(this);
            // Laid out once the definitions are loaded.
            FRecordManager =
                std::make_unique<TVOZDiskRecordManager>(FPageManager, &FFieldManager->FieldDefs(), FTableID);
            CreateBlobManager();
            LoadMetadataFile(sessionID);
            const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
            // Init needs the loaded field count and buffer sizes, so it must follow
            // LoadMetadataFile.
            DiskRecordManager()->Init(GetRecordBufferSize(), GetDiskRecordBufferSize(), defs.GetCount());
            // A repairing cursor validates the counters and the record page index and rebuilds
            // them instead of failing on damage.
            if (Cursor->IsRepairing())
                ValidateAndRepairMostUpdatedAndRecordPageIndex(Cursor);
            else
                LoadMostUpdated(sessionID);
            FExclusive = Cursor->Exclusive();
        } catch (...) {
            FreeManagers();
            FTemporaryPageManager.reset();
            FreeTableFiles();
            throw;
        }
    }
    TVOZTableData::OpenTable(Cursor);
    // The lock mode follows the cursor: X for exclusive access, IS otherwise. Each failure has its
    // own error, E20208 or E20209.
    if (Cursor->Exclusive()) {
        if (!LockTable(sessionID, ltX, OpenTableLockRetries, OpenTableLockDelay, true))
            throw EVOZException::Fmt(err::E20208, FTableName);
    } else if (!LockTable(sessionID, ltIS, OpenTableLockRetries, OpenTableLockDelay, true)) {
        throw EVOZException::Fmt(err::E20209, FTableName);
    }
    Cursor->SetTableLockedByCursor(true);
    // Released only after the table lock is held. Exceptions above leave the byte to the
    // destructor.
    if (tables) tables->Release();
}

void TVOZDiskTableData::CloseTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    // Only a cursor in the list had its table lock taken by OpenTable, so only such a cursor gives
    // it back here.
    const bool listed = std::find(FCursorList.begin(), FCursorList.end(), Cursor) != FCursorList.end();
    if (listed && FTableLocksFile && Cursor->TableLockedByCursor()) {
        UnlockTable(SessionIDOf(Cursor), Cursor->Exclusive() ? ltX : ltIS, true);
        Cursor->SetTableLockedByCursor(false);
    }
    TVOZTableData::CloseTable(Cursor);
    // Other cursors still use the managers and files.
    if (!FCursorList.empty()) return;
    // A parked table keeps its managers and files for the next OpenTable of the same table.
    if (listed && MayPark(Cursor)) {
        FParked = true;
        return;
    }
    FParked = false;
    // This is read before FreeManagers frees the BLOB manager. The error is raised only after
    // everything is freed, so the table closes anyway.
    const bool entriesLeft = FBlobManager && FBlobManager->CacheCount() > 0;
    FreeManagers();
    FTemporaryPageManager.reset();
    FreeTableFiles();
    // A changed BLOB value that no record took is lost; say so.
    if (entriesLeft) throw EVOZException(err::E20150);
}

// Parking is allowed only when all of the following hold: single-user, writable, one session, no
// exclusive use and no repair. The table must also have all its managers and files, no BLOB cache
// entries left and no temporary index.
bool TVOZDiskTableData::MayPark(const TVOZCursor* Cursor) const {
    if (FIsChangingTableList || Cursor->Exclusive() || FExclusive || Cursor->IsRepairing()) return false;
    if (!FRecordManager || !FIndexManager || !FTableLocksFile || !FTableMetadataFile || !FTableMostUpdatedFile)
        return false;
    if (FBlobManager && FBlobManager->CacheCount() > 0) return false;
    const TVOZIndexDefs& indexes = FIndexManager->IndexDefs();
    for (int32_t i = 0; i < indexes.GetCount(); ++i)
        if (indexes.GetIndexDef(i)->Temporary()) return false;
    return !FDatabaseData->MultiUser() && !FDatabaseData->ReadOnly() && FDatabaseData->SessionCount() == 1;
}

// Same database conditions as MayPark, and the new cursor must also match the parked name and
// DisableTempFiles setting, since those are not loaded again.
bool TVOZDiskTableData::MayReuseParked(const TVOZCursor* Cursor) const {
    return !Cursor->Exclusive() && !Cursor->IsRepairing() && !FIsChangingTableList &&
           Cursor->DisableTempFiles() == FDisableTempFiles && Cursor->TableName() == FTableName &&
           !FDatabaseData->MultiUser() && !FDatabaseData->ReadOnly() && FDatabaseData->SessionCount() == 1;
}

void TVOZDiskTableData::Unpark() {
    if (!FParked) return;
    FParked = false;
    FreeManagers();
    FTemporaryPageManager.reset();
    FreeTableFiles();
}

bool TVOZDiskTableData::FreeIfNoCursorsConnected() {
    // A parked table stays allocated, to be reused or unparked.
    if (!FCursorList.empty() || FParked) return false;
    FDatabaseData->FreeTableData(this);
    return true;
}

// Order: tables byte, then flag, then exclusive open. The nested OpenTable therefore neither takes
// the byte twice nor parks, and it fails while the table is open elsewhere. The data is deleted as
// the system session.
void TVOZDiskTableData::DeleteTable(TVOZCursor* Cursor, bool DesignMode) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    TVOZTableData::DeleteTable(Cursor, DesignMode);
    TablesByte tables(LDatabase, true);
    ChangingTableList changing(FIsChangingTableList);
    ExclusiveForScope exclusive(Cursor);
    OpenTable(Cursor);
    std::exception_ptr failure;
    try {
        DeleteAllIndexes(nullptr);
        FBlobManager->Delete(SYSTEM_SESSION_ID);
        DiskRecordManager()->Delete(SYSTEM_SESSION_ID);
        // The table lock lives in the locks file, so it is given back before DeleteTableFiles
        // removes that file.
        UnlockTable(SessionIDOf(Cursor), ltX, true);
        Cursor->SetTableLockedByCursor(false);
        DeleteTableFiles();
        FreeTableFiles();
    } catch (...) {
        failure = std::current_exception();
    }
    // The table leaves the list whatever failed above: a table that cannot
    // be deleted whole must not stay half there.
    try {
        CloseTable(Cursor);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    LDatabase->RemoveTable(FTableName);
    FPageManager->ApplyChanges(SYSTEM_SESSION_ID);
    // The first failure is reported only after the entry is removed and committed. The byte then
    // goes back through the destructor.
    if (failure) std::rethrow_exception(failure);
    tables.Release();
}

// The table is emptied under an exclusive open in the cursor's session. Outside a transaction, a
// failure drops the session's changes. A failure in the close is ignored so that the emptying
// error is the one rethrown.
void TVOZDiskTableData::EmptyTable(TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    ExclusiveForScope exclusive(Cursor);
    OpenTable(Cursor);
    const int32_t sessionID = SessionIDOf(Cursor);
    const bool inTransaction = InTransaction(Cursor);
    try {
        TVOZTableData::EmptyTable(Cursor);
        FBlobManager->Empty(sessionID);
        DiskRecordManager()->Empty(sessionID);
        SaveMostUpdated(sessionID);
        ApplyChanges(sessionID, inTransaction);
    } catch (...) {
        DropFailedChange(*this, sessionID, inTransaction);
        try {
            CloseTable(Cursor);
        } catch (...) {
        }
        throw;
    }
    CloseTable(Cursor);
}

// The open and close only prove that no other cursor or process has the table. The rename itself
// is a table list change committed as the system session.
void TVOZDiskTableData::RenameTable(const std::string& NewTableName, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    TablesByte tables(LDatabase, true);
    ChangingTableList changing(FIsChangingTableList);
    {
        ExclusiveForScope exclusive(Cursor);
        // Fails while another cursor or process has the table open.
        OpenTable(Cursor);
        CloseTable(Cursor);
    }
    LDatabase->RenameTable(FTableName, NewTableName);
    FPageManager->ApplyChanges(SYSTEM_SESSION_ID);
    TVOZTableData::RenameTable(NewTableName, Cursor);
    tables.Release();
}

void TVOZDiskTableData::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    // The base renames in memory first. The metadata file is then rewritten and committed as the
    // system session.
    TVOZTableData::RenameField(FieldName, NewFieldName);
    try {
        SaveMetadataFile(SYSTEM_SESSION_ID);
        FPageManager->ApplyChanges(SYSTEM_SESSION_ID);
    } catch (...) {
        FPageManager->CancelChanges(SYSTEM_SESSION_ID);
        throw;
    }
}

// The metadata file is written in the cursor's session only after the base accepted and built the
// index. Outside a transaction, ApplyChanges then applies it.
void TVOZDiskTableData::AddIndex(TVOZIndexDef& IndexDef, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    CheckWritable();
    const int32_t sessionID = SessionIDOf(Cursor);
    const bool inTransaction = InTransaction(Cursor);
    try {
        TVOZTableData::AddIndex(IndexDef, Cursor);
    } catch (...) {
        // A refused index (a unique one over repeated keys) gave its pages
        // back.
        DropFailedChange(*this, sessionID, inTransaction);
        throw;
    }
    SaveMetadataFile(sessionID);
    ApplyChanges(sessionID, inTransaction);
}

void TVOZDiskTableData::DeleteIndex(int32_t IndexID, TVOZCursor* Cursor) {
    TVOZTableDataLock lock(*this);
    // An id without a definition counts as not temporary, so it still needs a writable table.
    const auto* def = static_cast<const TVOZIndexDef*>(FIndexManager->IndexDefs().GetDefByObjectId(IndexID));
    const bool temporary = def && def->Temporary();
    // A temporary index lives outside the file: a reader may drop its own.
    if (!temporary) CheckWritable();
    TVOZTableData::DeleteIndex(IndexID, Cursor);
    // Without a cursor there is no session, so nothing is saved or applied here.
    if (!Cursor) return;
    const int32_t sessionID = SessionIDOf(Cursor);
    if (!temporary) SaveMetadataFile(sessionID);
    ApplyChanges(sessionID, InTransaction(Cursor));
}

// ---------------------------------------------------------------------------
// Repair

void TVOZDiskTableData::RebuildRecordPageIndex(int32_t SessionID) {
    // The rebuild needs a record buffer that fits in a page's data area; otherwise E10512 is
    // raised.
    if (GetDiskRecordBufferSize() >= FPageManager->PageDataSize())
        throw EVOZException::Fmt(err::E10512, FTableName);
    DiskRecordManager()->RebuildRecordPageIndex(SessionID);
}

void TVOZDiskTableData::ValidateRecordPageIndex(TVOZCursor* Cursor) {
    DiskRecordManager()->ValidateRecordPageIndex(SessionIDOf(Cursor));
}

// Only an rtl::Exception from loading the counters or validating the page index leads to a
// rebuild. Any other exception propagates.
void TVOZDiskTableData::ValidateAndRepairMostUpdatedAndRecordPageIndex(TVOZCursor* Cursor) {
    const int32_t sessionID = SessionIDOf(Cursor);
    try {
        LoadMostUpdated(sessionID);
        ValidateRecordPageIndex(Cursor);
        return;
    } catch (const rtl::Exception&) {
        // Repaired below.
    }
    // The metadata file is saved again because it holds the record page index roots. The counters
    // are cleaned and saved, and all of this is applied at once, outside any transaction. A
    // failure cancels the session's changes.
    try {
        RebuildRecordPageIndex(sessionID);
        SaveMetadataFile(sessionID);
        CleanMostUpdated(sessionID);
        SaveMostUpdated(sessionID);
        ApplyChanges(sessionID, false);
    } catch (...) {
        CancelChanges(sessionID, false);
        throw;
    }
}

}  // namespace voz
