// How several processes share one database file: the sessions file (one
// locked byte per connected session), each table's locks file (one byte per
// lock type and session, plus each session's record lock), and the table
// lock manager that keeps, per session, which table locks it holds.
//
// Every scan or change of a lock area happens under that area's own file
// lock (byte 0 of its first page), so that a connect and a check-and-lock
// are atomic between processes. A lock byte that could not be taken is
// never reported as taken.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/storage/core/VOZWaitableLock.h"
#include "engine/storage/disk/VOZInternalFiles.h"
#include "engine/storage/disk/VOZFileLockGuard.h"

namespace voz {

// One byte per session slot; a connected session holds its byte locked, a
// single-user process holds all of them.
class TVOZActiveSessionsFile {
public:
    explicit TVOZActiveSessionsFile(TVOZDiskPageManager* PageManager) : LPageManager(PageManager) {}
    ~TVOZActiveSessionsFile() { CloseFile(); }

    // Made by the system session (written at its commit); closed again.
    int32_t CreateFile(int32_t aMaxSessionCount);
    void OpenFile(int32_t aStartPageNo);
    void CloseFile() { FHandle.reset(); }
    int32_t GetStartPageNo() const { return FHandle ? FHandle->StartPageNo() : -1; }

    // The lowest free session number (0 without touching the file when the
    // database is not open multi-user).
    int32_t MultiUserConnect();
    void MultiUserDisconnect(int32_t SessionID);
    // True when this process now holds every session byte; false when some
    // session of any process is connected.
    bool SingleUserConnect();
    void SingleUserDisconnect();
    // Sessions connected from all processes (a single-user process counts
    // as every slot).
    int32_t GetDBFileConnectionsCount();

    int32_t MaxSessionCount() const { return FMaxSessionCount; }
    TVOZInternalDBDirectAccessFile* Handle() const { return FHandle.get(); }

private:
    TVOZInternalDBDirectAccessFile& Opened() const;
    // The file lock with the given retries; false when it was not obtained.
    bool TakeFileLock(int32_t Retries, int32_t Delay);

    TVOZDiskPageManager* LPageManager;
    std::unique_ptr<TVOZInternalDBDirectAccessFile> FHandle;
    int32_t FMaxSessionCount = 0;
};

// The lock area of one table: 12 bytes per session slot.
class TVOZTableLocksFile {
public:
    explicit TVOZTableLocksFile(TVOZDiskPageManager* PageManager) : LPageManager(PageManager) {}

    // 12 × aMaxSessionCount bytes; the file stays open.
    int32_t CreateFile(int32_t aMaxSessionCount);
    void OpenFile(int32_t aStartPageNo);
    void DeleteFile();
    void CloseFile() { FHandle.reset(); }
    int32_t GetStartPageNo() const;

    int32_t GetTableLockByteNo(int32_t SessionID, TVOZLockType LockType) const {
        return LockType * FMaxSessionCount + SessionID;
    }
    int32_t GetRecordLockByteNo(int32_t SessionID) const { return 5 * FMaxSessionCount + SessionID; }
    int32_t GetRecordLockRecordIDByteNo(int32_t SessionID) const {
        return 6 * FMaxSessionCount + 6 * SessionID;
    }

    bool LockTable(int32_t SessionID, TVOZLockType LockType);
    bool UnlockTable(int32_t SessionID, TVOZLockType LockType);
    bool IsTableLockedByAnyOtherSession(int32_t SessionID, TVOZLockType LockType);
    bool IsTableLockAllowed(int32_t SessionID, TVOZLockType LockType, bool AllowXIRWAfterSIRW);
    bool LockRecord(int32_t SessionID, const TVOZPageItemID& RecordID);
    bool UnlockRecord(int32_t SessionID, const TVOZPageItemID& RecordID);
    bool IsRecordLockedByAnyOtherSession(int32_t SessionID, const TVOZPageItemID& RecordID);
    bool LockFile();
    bool UnlockFile();

    int32_t MaxSessionCount() const { return FMaxSessionCount; }

private:
    TVOZInternalDBDirectAccessFile& Opened(const TVOZNativeError& Error) const;
    // Session numbers outside the file's slots cannot lock.
    void CheckSession(int32_t SessionID) const;

    TVOZDiskPageManager* LPageManager;
    std::unique_ptr<TVOZInternalDBDirectAccessFile> FHandle;
    int32_t FMaxSessionCount = 0;
};

struct TVOZTableLock {
    TVOZLockType LockType = ltIS;
    int32_t LocksFilePageNo = -1;
    int32_t LockCount = 0;
    bool HasPhysicalLock = false;
    bool IsXIRWAfterSIRWAllowed = false;
    // For a record lock (ltU): the record, so that a lock granted without
    // its byte can publish the record's id when it gets the byte later.
    TVOZPageItemID RecordID;
};

// One lock type is at least as strong as another when every lock type
// compatible with the first is also compatible with the second.
bool IsLockStronger(TVOZLockType LockType1, TVOZLockType LockType2);

// The table locks one session holds, and how often.
class TVOZTableLockList {
public:
    bool FindLock(TVOZLockType LockType, int32_t LocksFilePageNo, int32_t& ItemNo) const;
    bool FindLock(TVOZLockType LockType, int32_t LocksFilePageNo, bool IsXIRWAfterSIRWAllowed, int32_t& ItemNo) const;
    bool LockExists(TVOZLockType LockType, int32_t LocksFilePageNo) const;
    bool LockExists(TVOZLockType LockType, int32_t LocksFilePageNo, bool IsXIRWAfterSIRWAllowed) const;
    void AddLock(TVOZLockType LockType, int32_t LocksFilePageNo, bool HasPhysicalLock, bool IsXIRWAfterSIRWAllowed);
    void RemoveLock(TVOZLockType LockType, int32_t LocksFilePageNo, bool& HasPhysicalLock, bool IgnoreCount);
    bool StrongerLockExists(TVOZLockType LockType, int32_t LocksFilePageNo) const;
    static bool IsLockStronger(TVOZLockType LockType1, TVOZLockType LockType2) {
        return voz::IsLockStronger(LockType1, LockType2);
    }
    void SetPhysicalLock(int32_t ItemNo) { FLockList[static_cast<size_t>(ItemNo)].HasPhysicalLock = true; }
    void SetRecordID(int32_t ItemNo, const TVOZPageItemID& RecordID) {
        FLockList[static_cast<size_t>(ItemNo)].RecordID = RecordID;
    }
    bool IsWeakerNonPhysicalLock(int32_t ItemNo, TVOZLockType LockType) const;
    // 20201 when entries are left; the destructor itself never raises.
    void Destroy() const;

    int32_t Count() const { return static_cast<int32_t>(FLockList.size()); }
    const TVOZTableLock& Items(int32_t ItemNo) const { return FLockList[static_cast<size_t>(ItemNo)]; }
    // Puts back an entry exactly as it was.
    void Restore(const TVOZTableLock& Lock) { FLockList.push_back(Lock); }

private:
    std::vector<TVOZTableLock> FLockList;
};

// The table and record locks of every session of one open database.
class TVOZDatabaseTableLockManager {
public:
    TVOZDatabaseTableLockManager(int32_t MaxSessionCount, TVOZDiskPageManager* PageManager);
    // 20201 when a session still holds locks; the destructor never raises.
    void Destroy() const;

    void Lock() { FCSect.lock(); }
    void Unlock() { FCSect.unlock(); }
    bool LockHeldByThisThread() const { return FCSect.HeldByThisThread(); }

    bool LockTable(int32_t SessionID, TVOZLockType LockType, TVOZTableLocksFile* TableLocksFile, int32_t aTryCount,
                   int32_t aDelayMS, bool NoThreadLock, bool AllowXIRWAfterSIRW);
    bool UnlockTable(int32_t SessionID, TVOZLockType LockType, TVOZTableLocksFile* TableLocksFile,
                     bool IgnoreIfNoLock, bool IgnoreCount);
    bool LockRecord(int32_t SessionID, TVOZTableLocksFile* TableLocksFile, const TVOZPageItemID& RecordID,
                    int32_t aTryCount, int32_t aDelayMS);
    bool UnlockRecord(int32_t SessionID, TVOZTableLocksFile* TableLocksFile, const TVOZPageItemID& RecordID);
    bool IsRecordLocked(int32_t SessionID, TVOZTableLocksFile* TableLocksFile, const TVOZPageItemID& RecordID);
    bool AddRWLocksBeforeCommit(int32_t SessionID);
    bool ClearTransactionLocks(int32_t SessionID);
    bool AddSIRWLocksToULocks(int32_t SessionID);
    bool SetPhysicalLockForWeakerLocks(int32_t SessionID, TVOZLockType LockType, TVOZTableLocksFile* TableLocksFile);

    int32_t MaxSessionCount() const { return FMaxSessionCount; }
    // The session's locks; an empty list for a session that never locked.
    const TVOZTableLockList& SessionLocks(int32_t SessionID) const;

    // Asserts the manager's own rules (debug builds; a no-op under NDEBUG):
    // every entry names a table and is held at least once; a session has
    // one entry per lock type and table, and at most one record lock per
    // table; no two sessions hold the exclusive lock of one table with its
    // byte. The sanitizer build runs it when a lock or unlock returns.
    void CheckInvariants() const;

private:
    // Runs CheckInvariants on every way out of a lock operation (debug).
    struct DebugCheckOnExit {
        const TVOZDatabaseTableLockManager* Manager;
        ~DebugCheckOnExit() {
#ifndef NDEBUG
            Manager->CheckInvariants();
#endif
        }
    };

    size_t ListIndex(int32_t SessionID) const;
    // The session's list, made at its first use.
    TVOZTableLockList& List(int32_t SessionID);
    // Whether the session holds X on the table, and with it the locks
    // file's own lock, which it cannot take a second time.
    bool OwnsLocksFileLock(int32_t SessionID, int32_t Table);
    // The tables (locks-file pages) of the session's entries of one type.
    std::vector<int32_t> TablesWith(int32_t SessionID, TVOZLockType LockType);

    // A slot per session up to the highest that locked something, a list
    // only for the sessions that did (a process uses a few of the hundreds
    // the file allows): every open of the file makes the manager, and a
    // slot or a list made for each session allowed would cost every open.
    std::vector<std::unique_ptr<TVOZTableLockList>> FSessionLockList;
    int32_t FMaxSessionCount;
    TVOZWaitableLock FCSect;
    TVOZDiskPageManager* LPageManager;
};

}  // namespace voz
