// TVOZDiskDatabaseData: sessions connecting and leaving, commit, roll-back
// and the cancel of a failed change.
//
// A session number is a byte of the sessions file (multi-user) or 0 for
// every session of a single-user process. Numbers are reused, by this
// process and by others, so everything kept under a number (its record of
// which cached pages are current, its changed pages, its lock bytes) is
// cleaned while the number is still this session's: before it is handed
// out and before it is given back.
#include <algorithm>
#include <exception>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/disk/VOZDiskDatabaseData.h"

namespace voz {

void TVOZDiskDatabaseData::ClearSessionInfo(int32_t SessionID) {
    if (TVOZDiskPageManager* pm = DiskPageManager()) pm->TablePagesCacheManager()->ClearSessionInfo(SessionID);
}

void TVOZDiskDatabaseData::ConnectSession(TVOZBaseSession* Session) {
    TVOZDatabaseDataLock lock(*this);
    if (!IsOpened()) {
        bool repairNeeded = false;
        OpenDatabase(Session, Session->Exclusive(), repairNeeded);
        Session->SetRepairNeeded(repairNeeded);
        Session->SetMultiUser(FMultiUser);
    }
    try {
        if (Session->MultiUser() != FMultiUser) throw EVOZException(err::E20235);
        int32_t sessionID = 0;
        if (FMultiUser) {
            sessionID = FActiveSessionsFile->MultiUserConnect();
        } else if (!FSingleUserConnected) {
            // Held by another process: readable, but nothing may change.
            FSingleUserConnected = FActiveSessionsFile->SingleUserConnect();
            if (!FSingleUserConnected) FReadOnly = true;
            DiskPageManager()->SetSoleWriter(FSingleUserConnected && !FReadOnly);
        }
        // In single-user mode every session of the process is number 0:
        // only the first one starts it afresh.
        if (FMultiUser || FSessionList.empty()) ClearSessionInfo(sessionID);
        Session->SetSessionID(sessionID);
        if (FReadOnly) Session->SetReadOnly(true);
        FSessionList.push_back(Session);
    } catch (...) {
        // A file opened for a session that could not connect stays open for
        // nobody.
        if (FSessionList.empty()) CloseDatabase();
        throw;
    }
}

void TVOZDiskDatabaseData::ReleaseSessionNumber(TVOZBaseSession* Session) {
    if (FMultiUser) {
        FActiveSessionsFile->MultiUserDisconnect(Session->SessionID());
        ClearSessionInfo(Session->SessionID());
    } else if (FSingleUserConnected && FSessionList.size() == 1) {
        // Before the hold ends: others may write the file from then on.
        DiskPageManager()->SetSoleWriter(false);
        FSingleUserConnected = false;
        FActiveSessionsFile->SingleUserDisconnect();
        ClearSessionInfo(0);
    }
}

void TVOZDiskDatabaseData::DisconnectSession(TVOZBaseSession* Session) {
    TVOZDatabaseDataLock lock(*this);
    auto it = std::find(FSessionList.begin(), FSessionList.end(), Session);
    if (it == FSessionList.end()) return;
    const bool last = FSessionList.size() == 1;
    std::exception_ptr failure;
    // A transaction left open is rolled back while the session still holds
    // its number: once the number is given back, another process may hold
    // lock bytes of that number, which the roll-back would let go. Sessions
    // of a single-user process share number 0, so only the last one's
    // transaction is its own to roll back.
    if (Session->InTransaction() && (FMultiUser || last)) {
        try {
            Session->Rollback();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (IsOpened()) {
        try {
            ReleaseSessionNumber(Session);
        } catch (...) {
            if (!IsDesignMode && !failure) failure = std::current_exception();
        }
    }
    // Off the list whatever failed: a session that is gone must not keep
    // the file open or be counted.
    FSessionList.erase(std::find(FSessionList.begin(), FSessionList.end(), Session));
    if (FSessionList.empty()) CloseDatabase();
    if (failure) std::rethrow_exception(failure);
}

bool TVOZDiskDatabaseData::FreeIfNoSessionsConnected() { return TVOZDatabaseData::FreeIfNoSessionsConnected(); }

void TVOZDiskDatabaseData::Commit(int32_t SessionID, bool DoFlushBuffers) {
    TVOZDatabaseDataLock lock(*this);
    TVOZDiskPageManager* pm = DiskPageManager();
    if (!pm) return;
    const bool writes = pm->HasChangesToApply(SessionID);
    if (writes) CheckWritable();
    const bool tableLocks = HasTableLocks(SessionID);
    if (tableLocks && !FTableLockManager->AddRWLocksBeforeCommit(SessionID)) throw EVOZException(err::E20233);
    // Durable either way: the page manager's commit syncs its journal, the
    // pages and the final header, in that order. A commit that wrote has
    // flushed the file's buffers as its last step, which is what
    // DoFlushBuffers asks for: a second flush would cost a sync per commit
    // and could fail, once the commit is durable, with nothing to undo.
    TVOZDatabaseData::Commit(SessionID, DoFlushBuffers);
    if (DoFlushBuffers && !writes) FlushBuffers();
    if (tableLocks) FTableLockManager->ClearTransactionLocks(SessionID);
}

void TVOZDiskDatabaseData::Rollback(int32_t SessionID) {
    TVOZDatabaseDataLock lock(*this);
    if (HasTableLocks(SessionID)) FTableLockManager->ClearTransactionLocks(SessionID);
    TVOZDatabaseData::Rollback(SessionID);
}

bool TVOZDiskDatabaseData::HasTableLocks(int32_t SessionID) const {
    // The system session's work (directory, table list, table files) takes
    // no table lock.
    return FMultiUser && FTableLockManager && SessionID >= 0;
}

void TVOZDiskDatabaseData::CancelChanges(int32_t SessionID) { TVOZDatabaseData::Rollback(SessionID); }

void TVOZDiskDatabaseData::FlushBuffers() {
    TVOZDiskPageManager* pm = DiskPageManager();
    // A file opened for reading has nothing of ours to flush.
    if (pm && pm->IsOpened() && pm->DatabaseFile()->AccessMode() == amReadWrite) pm->FlushFileMetadata();
}

}  // namespace voz
