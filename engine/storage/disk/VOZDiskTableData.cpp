// The disk table's managers, files, counters and metadata, its commits and
// roll-backs, and its table and record locks.
#include "engine/storage/disk/VOZDiskTableData.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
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
#include "engine/storage/disk/VOZDiskTableDatabase.h"
#include "engine/storage/session/VOZBaseSession.h"
#include "platform/db/BytesStream.h"
#include "platform/rtl/UTF.h"

namespace voz {

// The dynamic_cast checks the kind of database, and the assert stops a debug build when it is not
// a disk one. FPageManager is the database's page manager, which this object does not own;
// DiskPageManager later static_casts it.
TVOZDiskTableData::TVOZDiskTableData(TVOZDatabaseData* DatabaseData)
    : TVOZTableData(DatabaseData), LDatabase(dynamic_cast<TVOZDiskTableDatabase*>(DatabaseData)) {
    assert(LDatabase && "a disk table belongs to a disk database");
    FPageManager = DatabaseData->PageManager();
}

TVOZDiskTableData::~TVOZDiskTableData() {
    // Counters kept for a commit go into the session's pages (the table
    // files are given back, and so written, before a table goes; this is
    // the last chance).
    while (!FKeptCounters.empty()) {
        const int32_t sessionID = FKeptCounters.front().SessionID;
        // A destructor must not throw, so a failed write is swallowed.
        try {
            if (FTableMostUpdatedFile) WriteKeptCounters(sessionID);
        } catch (...) {
        }
        // The entry is forgotten whether or not the write succeeded, so each pass shrinks
        // FKeptCounters and the loop ends.
        ForgetKeptCounters(sessionID);
    }
    // The index manager keeps pages of the temporary page manager: it goes
    // first.
    FreeManagers();
    FTemporaryPageManager.reset();
}

void TVOZDiskTableData::FreeManagers() {
    // The record manager goes before the field manager, because it was built with a pointer to the
    // field definitions.
    FRecordManager.reset();
    FConstraintManager.reset();
    FIndexManager.reset();
    FFieldManager.reset();
    if (FBlobManager) {
        // Entries left by cursors that never posted are dropped with them.
        FBlobManager.reset();
    }
}

TVOZDiskPageManager* TVOZDiskTableData::DiskPageManager() const {
    // An unchecked cast that relies on the constructor's rule that the database is a disk
    // database.
    return static_cast<TVOZDiskPageManager*>(FPageManager);
}

TVOZDiskRecordManager* TVOZDiskTableData::DiskRecordManager() const {
    // Null until CreateRecordManager has run.
    return static_cast<TVOZDiskRecordManager*>(FRecordManager.get());
}

// ---------------------------------------------------------------------------
// Managers

void TVOZDiskTableData::CreateFieldManager(TVOZFieldDefs& FieldDefs) {
    // The manager exists before the base CreateFieldManager runs with FieldDefs.
    FFieldManager = std::make_unique<TVOZBaseFieldManager>(this);
    TVOZTableData::CreateFieldManager(FieldDefs);
}

void TVOZDiskTableData::CreateIndexManager(TVOZIndexDefs& IndexDefs) {
    // The old index manager keeps pages of the old temporary page manager.
    FIndexManager.reset();
    FTemporaryPageManager.reset();
    // The lambda keeps this and asks for the temporary page manager only when an index first wants
    // pages. It is held by the index manager, which the table owns.
    FIndexManager = NewIndexManager([this] { return TemporaryIndexPages(); });
    TVOZTableData::CreateIndexManager(IndexDefs);
}

std::unique_ptr<TVOZBaseIndexManager> TVOZDiskTableData::NewIndexManager(
    std::function<TVOZPageManager*()> TemporaryPages) {
    return std::make_unique<TVOZBaseIndexManager>(this, std::move(TemporaryPages));
}

TVOZPageManager* TVOZDiskTableData::TemporaryIndexPages() {
    // Most opens of a table make no temporary index: the manager (and the
    // memory limit it takes from the free memory) waits for the first.
    if (!FTemporaryPageManager) FTemporaryPageManager = std::make_unique<TVOZTemporaryPageManager>(FDisableTempFiles);
    return FTemporaryPageManager.get();
}

void TVOZDiskTableData::CreateConstraintManager(TVOZConstraintDefs& ConstraintDefs) {
    // Every definition is checked before anything is replaced, so a refused set leaves the current
    // constraint manager in place. The check relies on the order of the enumeration: ctFK and
    // every type after ctCheck are refused.
    for (int32_t i = 0; i < ConstraintDefs.GetCount(); ++i) {
        const TVOZConstraintType type = ConstraintDefs.GetDef(i)->ConstraintType();
        if (type == ctFK || type > ctCheck) throw EVOZException(err::E30040);
    }
    FConstraintManager = std::make_unique<TVOZBaseConstraintManager>(this);
    TVOZTableData::CreateConstraintManager(ConstraintDefs);
}

void TVOZDiskTableData::CreateRecordManager() {
    const TVOZFieldDefs& defs = FFieldManager->FieldDefs();
    // Built in a local and moved into FRecordManager only after Init succeeds; if
    // GetDiskRecordBufferSize throws 20142, the old manager stays.
    auto manager = std::make_unique<TVOZDiskRecordManager>(FPageManager, &defs, FTableID);
    manager->Init(GetRecordBufferSize(), GetDiskRecordBufferSize(), defs.GetCount());
    FRecordManager = std::move(manager);
}

void TVOZDiskTableData::CreateBlobManager() {
    // Takes DiskRecordManager() as it stands at this point, so CreateRecordManager must have run
    // first, or the BLOB manager gets a null record manager.
    if (FBlobManager) FBlobManager->Destroy();
    FBlobManager =
        std::make_unique<TVOZDiskBlobManager>(FPageManager, &FFieldManager->FieldDefs(), DiskRecordManager());
}

int32_t TVOZDiskTableData::GetDiskRecordBufferSize() {
    const TVOZFieldDefs* defs = FFieldManager ? &FFieldManager->FieldDefs() : nullptr;
    if (!defs || defs->GetCount() == 0) throw EVOZException(err::E20142);
    return defs->GetDiskRecordBufferSize();
}

// ---------------------------------------------------------------------------
// Changes

void TVOZDiskTableData::CheckWritable() const {
    if (FDatabaseData->ReadOnly())
        throw EVOZException::Fmt(err::E20212, FDatabaseData->DatabaseName());
}

void TVOZDiskTableData::ApplyChanges(int32_t SessionID, bool InTransaction) {
    TVOZTableData::ApplyChanges(SessionID, InTransaction);
    // Most changes touch no temporary index: nothing of theirs to apply.
    if (FTemporaryPageManager && FTemporaryPageManager->HasChangesToApply(SessionID))
        FTemporaryPageManager->ApplyChanges(SessionID);
}

void TVOZDiskTableData::CancelChanges(int32_t SessionID, bool InTransaction) {
    // The counters in memory stop counting as the session's view, so the next
    // LoadMostUpdatedBeforeChange reads them again.
    FCountersSessionID = -1;
    TVOZTableData::CancelChanges(SessionID, InTransaction);
    if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(SessionID);
}

void TVOZDiskTableData::Rollback(int32_t SessionID) {
    // The roll-back may undo definitions that a kept table holds loaded.
    Unpark();
    // The counters are reloaded before the base roll-back runs.
    if (FTableMostUpdatedFile) LoadMostUpdated(SessionID);
    if (FTemporaryPageManager) FTemporaryPageManager->CancelChanges(SessionID);
    TVOZTableData::Rollback(SessionID);
    if (FTemporaryPageManager) FTemporaryPageManager->ApplyChanges(SessionID);
    // Reset after the base roll-back, which may have changed the record manager's state.
    FCountersSessionID = -1;
}

// ---------------------------------------------------------------------------
// Table files

void TVOZDiskTableData::CreateTableFiles() {
    TVOZDiskPageManager* pm = DiskPageManager();
    FTableLocksFile = std::make_unique<TVOZTableLocksFile>(pm);
    // The locks file gets one slot per session the database allows; the metadata and counters
    // files are created by the system session.
    FTableLocksFile->CreateFile(LDatabase->MaxSessionCount());
    FTableMetadataFile = std::make_unique<TVOZInternalDBTransactedAccessFile>(pm, ptTableMetaDataFile);
    FTableMetadataFile->CreateFile(SYSTEM_SESSION_ID);
    FTableMostUpdatedFile = std::make_unique<TVOZInternalDBTransactedAccessFile>(pm, ptTableMostUpdatedFile);
    FTableMostUpdatedFile->CreateFile(SYSTEM_SESSION_ID);
}

void TVOZDiskTableData::OpenTableFiles(int32_t MetadataFilePageNo, int32_t MostUpdatedFilePageNo,
                                       int32_t LocksFilePageNo) {
    TVOZDiskPageManager* pm = DiskPageManager();
    FTableLocksFile = std::make_unique<TVOZTableLocksFile>(pm);
    FTableLocksFile->OpenFile(LocksFilePageNo);
    FTableMetadataFile = std::make_unique<TVOZInternalDBTransactedAccessFile>(pm, ptTableMetaDataFile);
    FTableMetadataFile->OpenFile(MetadataFilePageNo);
    FTableMostUpdatedFile = std::make_unique<TVOZInternalDBTransactedAccessFile>(pm, ptTableMostUpdatedFile);
    FTableMostUpdatedFile->OpenFile(MostUpdatedFilePageNo);
}

void TVOZDiskTableData::DeleteTableFiles() {
    // Counters of a table that is no more count nothing.
    while (!FKeptCounters.empty()) ForgetKeptCounters(FKeptCounters.front().SessionID);
    if (FTableLocksFile) FTableLocksFile->DeleteFile();
    if (FTableMetadataFile) FTableMetadataFile->DeleteFile(SYSTEM_SESSION_ID, -1);
    if (FTableMostUpdatedFile) FTableMostUpdatedFile->DeleteFile(SYSTEM_SESSION_ID, -1);
}

void TVOZDiskTableData::FreeTableFiles() {
    // The counters file goes: what is kept for a commit is written first.
    while (!FKeptCounters.empty()) WriteKeptCounters(FKeptCounters.front().SessionID);
    FTableLocksFile.reset();
    FTableMetadataFile.reset();
    FTableMostUpdatedFile.reset();
}

// ---------------------------------------------------------------------------
// Counters and metadata

bool TVOZDiskTableData::ReadFileCommitState(int32_t& State) {
    TVOZTableDataLock lock(*this);
    TVOZDiskPageManager* pages = DiskPageManager();
    // False both when there is no page manager and when the read fails.
    return pages && pages->ReadCommitState(State);
}

int32_t TVOZDiskTableData::CountersBytes(std::vector<uint8_t>& Buf) const {
    const int32_t fieldCount = FFieldManager->FieldDefs().GetCount();
    // Example, with the layout given in the header: 3 fields give a capacity of 32 × 4 = 128
    // bytes, and a size of (4 + 24) + 8 = 36 bytes. The 8 are the record manager's TableState and
    // RecordCount.
    const int32_t capacity = 32 * (fieldCount + 1);
    const int32_t size = FFieldManager->MostUpdatedSize() + 8;
    if (size > capacity) throw EVOZException(err::E20164);
    // Every byte up to size is written below, so none is cleared first: a
    // change inside a transaction puts the counters together at every row.
    Buf.resize(static_cast<size_t>(size));
    // The field part is written first and the record part second, the same order LoadMostUpdated
    // reads them in; each Save moves offset on.
    int32_t offset = 0;
    FFieldManager->SaveMostUpdated(Buf.data(), offset);
    DiskRecordManager()->SaveMostUpdated(Buf.data(), offset);
    assert(offset == size && "counters of another size than announced");
    return offset;
}

void TVOZDiskTableData::SaveMostUpdated(int32_t SessionID) {
    // Written now: what was kept for the commit is older.
    ForgetKeptCounters(SessionID);
    // FCountersBuffer is reused between calls so that no new buffer is allocated for each save.
    const int32_t size = CountersBytes(FCountersBuffer);
    FTableMostUpdatedFile->WriteFile(SessionID, FCountersBuffer.data(), size, acaNone, 0);
    FLastUsedTableState = FRecordManager->TableState();
    FCountersSessionID = SessionID;
    FCountersTableState = FLastUsedTableState;
}

TVOZDiskTableData::KeptCounters* TVOZDiskTableData::FindKept(int32_t SessionID) {
    // A linear search. KeepCountersForCommit adds an entry only when none exists, so each session
    // has at most one.
    for (KeptCounters& kept : FKeptCounters)
        if (kept.SessionID == SessionID) return &kept;
    return nullptr;
}

bool TVOZDiskTableData::CountersKeptForCommit(int32_t SessionID) const {
    return std::any_of(FKeptCounters.begin(), FKeptCounters.end(),
                       [&](const KeptCounters& kept) { return kept.SessionID == SessionID; });
}

void TVOZDiskTableData::KeepCountersForCommit(int32_t SessionID) {
    if (!FTableMostUpdatedFile) throw EVOZException(err::E20176);
    // The counters go straight into what is kept; the only failure, counters
    // too large for their file, comes before a byte is written, so the kept
    // form stays whole either way, and a fresh entry is registered only
    // once its bytes stand.
    if (KeptCounters* kept = FindKept(SessionID)) {
        // An existing entry's registration must still stand. Its bytes are rewritten in place and
        // its stamp is kept.
        assert(DiskPageManager()->CommitWrites().Holds(SessionID, this, kept->Stamp));
        CountersBytes(kept->Bytes);
    } else {
        KeptCounters fresh;
        fresh.SessionID = SessionID;
        CountersBytes(fresh.Bytes);
        FKeptCounters.push_back(std::move(fresh));
        try {
            // If registration fails, the entry is taken back out, so no entry is ever kept without
            // a stamp.
            FKeptCounters.back().Stamp = DiskPageManager()->CommitWrites().Keep(SessionID, this);
        } catch (...) {
            FKeptCounters.pop_back();
            throw;
        }
    }
    FLastUsedTableState = FRecordManager->TableState();
    FCountersSessionID = SessionID;
    FCountersTableState = FLastUsedTableState;
}

void TVOZDiskTableData::WriteKeptCounters(int32_t SessionID) {
    KeptCounters* kept = FindKept(SessionID);
    // Nothing kept means nothing to write. A missing file raises 20176 before anything is written,
    // and the entry stays.
    if (!kept) return;
    if (!FTableMostUpdatedFile) throw EVOZException(err::E20176);
    FTableMostUpdatedFile->WriteFile(SessionID, kept->Bytes.data(), static_cast<int32_t>(kept->Bytes.size()), acaNone,
                                     0);
    ForgetKeptCounters(SessionID);
}

void TVOZDiskTableData::ForgetKeptCounters(int32_t SessionID) {
    // The early return means the page manager's Forget is called only for a session that has an
    // entry.
    if (!FindKept(SessionID)) return;
    std::erase_if(FKeptCounters, [&](const KeptCounters& kept) { return kept.SessionID == SessionID; });
    DiskPageManager()->CommitWrites().Forget(SessionID, this);
}

void TVOZDiskTableData::WriteAtCommit(int32_t SessionID) {
    // Called by the page manager at the session's commit. WriteKeptCounters then ends the
    // registration through ForgetKeptCounters.
    assert(FindKept(SessionID) && "a commit write registered for counters no longer kept");
    WriteKeptCounters(SessionID);
}

void TVOZDiskTableData::DropAtCancel(int32_t SessionID) noexcept {
    // The entry is dropped without calling CommitWrites().Forget. FCountersSessionID becomes -1,
    // so the next load reads the file.
    std::erase_if(FKeptCounters, [&](const KeptCounters& kept) { return kept.SessionID == SessionID; });
    FCountersSessionID = -1;
}

void TVOZDiskTableData::LoadMostUpdated(int32_t SessionID) {
    if (!FTableMostUpdatedFile) throw EVOZException(err::E20176);
    FCountersSessionID = -1;
    // The counters kept for the session's commit are its truth, as long as
    // their registration stands.
    std::vector<uint8_t> buf;
    int32_t plain = 0;
    bool fromKept = false;
    if (KeptCounters* kept = FindKept(SessionID)) {
        // Kept bytes are used only while their stamp holds. Otherwise the entry is erased locally
        // without Forget, since its registration is already gone.
        const bool holds = DiskPageManager()->CommitWrites().Holds(SessionID, this, kept->Stamp);
        assert(holds && "counters kept for a commit that was settled without them");
        if (holds) {
            buf = kept->Bytes;
            plain = static_cast<int32_t>(buf.size());
            fromKept = true;
        } else {
            std::erase_if(FKeptCounters, [&](const KeptCounters& k) { return k.SessionID == SessionID; });
        }
    }
    TVOZDiskTablePagesCacheManager* tracking = DiskPageManager()->TablePagesCacheManager();
    if (!fromKept) {
        const bool loaded = tracking && tracking->GetIsMostUpdatedLoaded(SessionID, FTableID);
        int32_t stored = 0;
        TVOZCompressionAlgorithm algorithm = acaNone;
        bool changed = false;
        FTableMostUpdatedFile->GetFileSize(SessionID, stored, plain, algorithm, changed, !loaded);
        // The buffer is zero-filled, and a negative plain size gives an empty buffer.
        buf.assign(static_cast<size_t>(std::max(plain, 0)), 0);
        if (plain > 0) FTableMostUpdatedFile->ReadFile(SessionID, buf.data(), plain, changed || !loaded);
    }
    int32_t offset = 0;
    FFieldManager->LoadMostUpdated(buf.data(), offset, plain);
    // The record part must be there in full: a cut file is a damaged one.
    if (plain - offset < 8) throw EVOZException(err::E20164);
    DiskRecordManager()->LoadMostUpdated(buf.data(), offset);
    FLastUsedTableState = FRecordManager->TableState();
    // Only a read from the file is recorded in the page cache's tracking; kept bytes are not the
    // file's state.
    if (tracking && !fromKept) tracking->SetIsMostUpdatedLoaded(SessionID, FTableID, FLastUsedTableState);
    FCountersSessionID = SessionID;
    FCountersTableState = FLastUsedTableState;
}

void TVOZDiskTableData::LoadMostUpdatedBeforeChange(int32_t SessionID) {
    // Every condition must hold to skip the reload. For example, a second session, or any change
    // of the table state since FCountersTableState, forces LoadMostUpdated.
    const bool ownCounters = !FDatabaseData->MultiUser() && !FDatabaseData->ReadOnly() &&
                             FDatabaseData->SessionCount() == 1 && SessionID != SYSTEM_SESSION_ID &&
                             FCountersSessionID == SessionID && FRecordManager &&
                             FCountersTableState == FRecordManager->TableState();
    if (!ownCounters) LoadMostUpdated(SessionID);
    FCountersSessionID = -1;
}

void TVOZDiskTableData::CleanMostUpdated(int32_t SessionID) {
    if (!FTableMostUpdatedFile) throw EVOZException(err::E20176);
    // Kept bytes are forgotten first, so a later commit cannot write them over the freshly
    // initialized header.
    ForgetKeptCounters(SessionID);
    FCountersSessionID = -1;
    FTableMostUpdatedFile->InitFileHeader(SessionID);
}

// ---------------------------------------------------------------------------
// Locks

bool TVOZDiskTableData::LockTable(int32_t SessionID, TVOZLockType LockType, int32_t TryCount, int32_t Delay,
                                  bool AllowXIRWAfterSIRW) {
    if (!FDatabaseData->MultiUser()) return true;
    TVOZDatabaseTableLockManager* locks = LDatabase->TableLockManager();
    // The lock manager's own lock is held only around LockTable and is released on both the normal
    // path and the error path.
    locks->Lock();
    bool done = false;
    try {
        done = locks->LockTable(SessionID, LockType, FTableLocksFile.get(), TryCount, Delay, false,
                                AllowXIRWAfterSIRW);
    } catch (...) {
        locks->Unlock();
        throw;
    }
    locks->Unlock();
    TVOZDiskTablePagesCacheManager* tracking = DiskPageManager()->TablePagesCacheManager();
    // The page cache's tracking hears only of S and RW locks that were actually granted.
    if (done && tracking) {
        if (LockType == ltS) tracking->TableIsSLocked(SessionID, FTableID);
        if (LockType == ltRW) tracking->TableIsRWLocked(SessionID, FTableID);
    }
    return done;
}

bool TVOZDiskTableData::UnlockTable(int32_t SessionID, TVOZLockType LockType, bool IgnoreIfNoLock) {
    if (!FDatabaseData->MultiUser()) return true;
    const bool done =
        LDatabase->TableLockManager()->UnlockTable(SessionID, LockType, FTableLocksFile.get(), IgnoreIfNoLock, false);
    TVOZDiskTablePagesCacheManager* tracking = DiskPageManager()->TablePagesCacheManager();
    // The page cache's tracking is told only when the unlock succeeded.
    if (done && tracking) {
        if (LockType == ltS) tracking->TableIsSUnlocked(SessionID, FTableID);
        if (LockType == ltRW) tracking->TableIsRWUnlocked(SessionID, FTableID);
    }
    return done;
}

bool TVOZDiskTableData::LockRecord(int32_t SessionID, const TVOZPageItemID& RecordID, int32_t TryCount,
                                   int32_t Delay) {
    // In single-user mode no other process shares the file, so a record lock is granted at once
    // and IsRecordLocked below answers false.
    if (!FDatabaseData->MultiUser()) return true;
    return LDatabase->TableLockManager()->LockRecord(SessionID, FTableLocksFile.get(), RecordID, TryCount, Delay);
}

bool TVOZDiskTableData::UnlockRecord(int32_t SessionID, const TVOZPageItemID& RecordID) {
    if (!FDatabaseData->MultiUser()) return true;
    return LDatabase->TableLockManager()->UnlockRecord(SessionID, FTableLocksFile.get(), RecordID);
}

bool TVOZDiskTableData::IsRecordLocked(int32_t SessionID, const TVOZPageItemID& RecordID) {
    if (!FDatabaseData->MultiUser()) return false;
    return LDatabase->TableLockManager()->IsRecordLocked(SessionID, FTableLocksFile.get(), RecordID);
}

// ---------------------------------------------------------------------------
// Autoincrement values

int64_t TVOZDiskTableData::LastAutoincValue(int32_t FieldNo, TVOZBaseSession* Session) {
    // Asked of the field manager for the given session.
    return FFieldManager->GetLastAutoinc(Session, FieldNo);
}

}  // namespace voz
