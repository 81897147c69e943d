// One open database, shared by every session of the process that uses it:
// the abstract database data that the disk, memory and temporary engines
// fill in.
//
// One re-entrant lock serves the whole database: the table data objects'
// Lock / Unlock take it too, and engine operations that hold it call
// common parts that take it again. The table data objects are owned here
// and live until they are freed (FreeTableData) or the database data goes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/storage/core/VOZWaitableLock.h"

namespace voz {

class TVOZBaseSession;
class TVOZCursor;
class TVOZPageManager;
class TVOZTableData;

class TVOZDatabaseData {
public:
    // No page manager; 20 tries, 50 ms apart; single-user.
    TVOZDatabaseData();
    TVOZDatabaseData(const TVOZDatabaseData&) = delete;
    TVOZDatabaseData& operator=(const TVOZDatabaseData&) = delete;
    // Frees every table data object, then the page manager, then tells
    // OnDestroy (the process-wide list of open databases takes this object
    // out).
    virtual ~TVOZDatabaseData();

    // ---- virtual operations, in slot order ----
    // Under the lock: appends Session and gives it session id 0.
    virtual void ConnectSession(TVOZBaseSession* Session);
    // Under the lock: removes Session.
    virtual void DisconnectSession(TVOZBaseSession* Session);
    // Destroys this object when no session is connected any more; true
    // when it did (the caller must not touch the object again). Only for
    // an object made with new that nothing else owns: the process-wide
    // list of open databases refers to it and hears of its end through
    // OnDestroy.
    virtual bool FreeIfNoSessionsConnected();
    // Under the lock: appends the name of every open table.
    virtual void GetTablesList(std::vector<std::string>& List);
    virtual void CreateDatabase();
    // A new table data object for the cursor's table, named after it and
    // kept here (AddTableData).
    virtual TVOZTableData* CreateTableData(TVOZCursor* Cursor) = 0;
    // Under the lock: the open table of the cursor's table name, compared
    // upper-cased; nil.
    virtual TVOZTableData* FindTableData(TVOZCursor* Cursor);
    // Under the lock: FindTableData, else CreateTableData.
    virtual TVOZTableData* FindOrCreateTableData(TVOZCursor* Cursor);
    // A new object id, unique within the database.
    virtual int32_t GetNewObjectId() = 0;
    // Under the lock: the page manager's ApplyChanges when there is one.
    virtual void Commit(int32_t SessionID, bool DoFlushBuffers);
    // Under the lock: the page manager's CancelChanges when there is one,
    // then Rollback of every open table in list order.
    virtual void Rollback(int32_t SessionID);
    virtual void FlushBuffers();
    // Whether the database can keep a session's changes apart until its
    // commit or roll-back; a database that cannot refuses transactions.
    virtual bool SupportsTransactions() const { return true; }

    // ---- plain operations ----
    void Lock() { FCSect.lock(); }
    void Unlock() { FCSect.unlock(); }
    // Takes the lock only when no other thread holds it.
    bool TryLock() { return FCSect.try_lock(); }
    // For a wait inside a retry loop: the calling thread gives up every
    // level of the lock it holds and learns how many; RelockAll takes them
    // all again. See TVOZDatabaseDataReleasedForWait.
    int32_t UnlockAll() { return FCSect.UnlockAll(); }
    void RelockAll(int32_t Depth) { FCSect.RelockAll(Depth); }
    // Waits ms through the injectable pause (rtl::Sleep) with this thread's
    // hold of the lock let go at every level, and takes it back as deep:
    // the pause of every retry loop that runs under the lock.
    void PauseUnlocked(uint32_t ms);
    // Under the lock: whether GetTablesList names TableName, ignoring case.
    // An engine whose list is its open tables may answer in place.
    virtual bool TableExists(const std::string& TableName);
    // Keeps TableData and returns it.
    TVOZTableData* AddTableData(std::unique_ptr<TVOZTableData> TableData);
    // Frees a table data object kept here; nothing for another one.
    void FreeTableData(TVOZTableData* TableData);

    int32_t TableDataCount() const { return static_cast<int32_t>(FTableDataList.size()); }
    TVOZTableData* TableData(int32_t Index) const { return FTableDataList.at(static_cast<size_t>(Index)).get(); }
    int32_t SessionCount() const { return static_cast<int32_t>(FSessionList.size()); }
    TVOZBaseSession* Session(int32_t Index) const { return FSessionList.at(static_cast<size_t>(Index)); }

    const std::u16string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::u16string& v) { FDatabaseName = v; }
    TVOZPageManager* PageManager() const { return FPageManager.get(); }
    void SetPageManager(std::unique_ptr<TVOZPageManager> v);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    int32_t TryCount() const { return FTryCount; }
    void SetTryCount(int32_t v) { FTryCount = v; }
    int32_t DelayMS() const { return FDelayMS; }
    void SetDelayMS(int32_t v) { FDelayMS = v; }
    bool MultiUser() const { return FMultiUser; }
    void SetMultiUser(bool v) { FMultiUser = v; }
    const std::u16string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::u16string& v) { FSessionName = v; }

    // Told once when the object is destroyed; the list of open databases
    // sets it to take the object out.
    std::function<void(TVOZDatabaseData*)> OnDestroy;

protected:
    TVOZWaitableLock FCSect;
    std::vector<TVOZBaseSession*> FSessionList;
    std::vector<std::unique_ptr<TVOZTableData>> FTableDataList;
    std::u16string FDatabaseName;
    std::unique_ptr<TVOZPageManager> FPageManager;
    bool FReadOnly = false;
    int32_t FTryCount = 20;
    int32_t FDelayMS = 50;
    bool FMultiUser = false;
    std::u16string FSessionName;
};

// Holds a database's lock for one scope.
class TVOZDatabaseDataLock {
public:
    explicit TVOZDatabaseDataLock(TVOZDatabaseData& DatabaseData) : FDatabaseData(DatabaseData) {
        FDatabaseData.Lock();
    }
    ~TVOZDatabaseDataLock() { FDatabaseData.Unlock(); }
    TVOZDatabaseDataLock(const TVOZDatabaseDataLock&) = delete;
    TVOZDatabaseDataLock& operator=(const TVOZDatabaseDataLock&) = delete;

private:
    TVOZDatabaseData& FDatabaseData;
};

// Gives up every level of the database's lock that this thread holds for
// one scope (a retry pause), so that the other threads of the process can
// finish their work on the database meanwhile, and takes them back at its
// end, also when the scope is left by an exception.
class TVOZDatabaseDataReleasedForWait {
public:
    explicit TVOZDatabaseDataReleasedForWait(TVOZDatabaseData& DatabaseData)
        : FDatabaseData(DatabaseData), FDepth(DatabaseData.UnlockAll()) {}
    ~TVOZDatabaseDataReleasedForWait() { FDatabaseData.RelockAll(FDepth); }
    TVOZDatabaseDataReleasedForWait(const TVOZDatabaseDataReleasedForWait&) = delete;
    TVOZDatabaseDataReleasedForWait& operator=(const TVOZDatabaseDataReleasedForWait&) = delete;

private:
    TVOZDatabaseData& FDatabaseData;
    int32_t FDepth;
};

}  // namespace voz
