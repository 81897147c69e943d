// One open database file, shared by every engine session of the process
// that connects to it under one session name.
//
// The first connecting session opens the file, the last disconnecting one
// closes it: the file is open exactly while the page manager is there.
// While open, this object owns the file's system directory, sessions file,
// table list and table lock manager, hands out session numbers and keeps
// the shared table data objects.
//
// What it promises:
// - A session number is clean when it is handed out and when it is given
//   back: numbers are reused, and a new session must not inherit the lock
//   counts or counter readings of an old one.
// - A session that disconnects leaves the list of sessions even when
//   letting its session byte go fails; the failure is reported afterwards.
// - The last session to leave inside a transaction is rolled back while it
//   still holds its session number, so that no lock byte of a number that
//   another process may already use is touched.
// - Every commit is durable (the page manager's commit syncs the journal,
//   the pages and the final header); DoFlushBuffers adds a flush of the
//   file's metadata only after a commit that had nothing to write (one
//   that wrote ended with a flush of its own).
// - A database opened read-only (a file that cannot be written, or a
//   single-user database that another process holds) changes nothing:
//   every change through this object is refused with 20212 before any page
//   is touched, and CheckWritable lets the tables refuse theirs alike.
// - Every retry pause of the file's locks lets the database's lock go at
//   every level for the whole wait (the page manager's OnPause).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/VOZSecurity.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/disk/VOZDiskTableDatabase.h"
#include "engine/storage/disk/VOZInternalFiles.h"
#include "engine/storage/disk/VOZSessionsAndLocks.h"

namespace voz {

class TVOZDiskDatabaseData : public TVOZDatabaseData, public TVOZDiskTableDatabase {
public:
    // Closed: no page manager, directory, files or lock manager.
    TVOZDiskDatabaseData();
    // Closes the file when it is open.
    ~TVOZDiskDatabaseData() override;

    // ---- virtual operations of the database data ----
    // Opens the file for the first session, then gives the session its
    // number: the sessions file's lowest free one in multi-user mode, 0 in
    // single-user mode (where the first session of the process tries to
    // hold every session byte, and the database turns read-only when it
    // cannot). 20235 for a session of the other mode.
    void ConnectSession(TVOZBaseSession* Session) override;
    // Gives the session's number back and takes it off the list; the last
    // session closes the file (rolling its transaction back first).
    void DisconnectSession(TVOZBaseSession* Session) override;
    bool FreeIfNoSessionsConnected() override;
    // The names of every table of the file, from the table list as it is
    // in the file now.
    void GetTablesList(std::vector<std::string>& List) override;
    // Creates the file with the name, password, page geometry and session
    // slots set beforehand, and leaves it closed.
    void CreateDatabase() override;
    // A new disk table data object for the cursor's table, kept in the list
    // of open tables; the cursor opens or creates the table itself.
    TVOZTableData* CreateTableData(TVOZCursor* Cursor) override;
    // The page manager's next object number (the table id of a new table).
    int32_t GetNewObjectId() override;
    void Commit(int32_t SessionID, bool DoFlushBuffers) override;
    void Rollback(int32_t SessionID) override;
    // Makes everything written to the file durable, metadata included.
    void FlushBuffers() override;

    // ---- the file ----
    void OpenDatabase(TVOZBaseSession* Session, bool Exclusive, bool& RepairNeeded);
    // Frees the directory, table list, sessions file and lock manager, then
    // closes the file and wipes the password and cached key schedules.
    // Writes nothing.
    void CloseDatabase();
    bool IsOpened() const { return FPageManager != nullptr; }

    // Drops the session's changed pages and lets every open table reload
    // its counters from the file, without touching any lock: what a change
    // that failed outside a transaction undoes before its error goes on.
    void CancelChanges(int32_t SessionID);

    // 20212 when the database is open read-only.
    void CheckWritable() const;

    // ---- the table list (names are 8-bit texts) ----
    // Each reads the list from the file first: another process may have
    // changed it. The changes are saved as the system session's; its commit
    // is the caller's. 20129 / 20130 / 20131 without an open table list.
    void AddTable(int32_t TableID, const std::string& TableName, int32_t MetadataFilePageNo,
                  int32_t MostUpdatedFilePageNo, int32_t LocksFilePageNo) override;
    void OpenTable(const std::string& TableName, int32_t& TableID, int32_t& MetadataFilePageNo,
                   int32_t& MostUpdatedFilePageNo, int32_t& LocksFilePageNo) override;
    void RemoveTable(const std::string& TableName) override;
    void RenameTable(const std::string& TableName, const std::string& NewTableName) override;

    // The file's tables byte, held while a table is opened, created,
    // deleted or renamed: 20210 when it cannot be had in LockTablesRetries
    // tries, 20211 when it cannot be let go.
    void LockTables() override;
    void UnlockTables() override;

    // ---- the file's settings ----
    // The password record: the session's before the file opens, the page
    // manager's copy while it is open.
    const TVOZPassword& Password() const { return FPassword; }
    // Replaces the password for the next open or create (an open file keeps
    // the key its pages are coded with) and wipes every cached key schedule.
    void SetPassword(const TVOZPassword& Value);
    bool Encrypted() const;
    // Cuts the file's free tail.
    void TruncateDatabase();
    // Sessions connected to the file from all processes.
    int32_t GetDBFileConnectionsCount();
    bool SuppressDBHeaderErrors() const;
    void SetSuppressDBHeaderErrors(bool Value);

    int32_t MaxSessionCount() const override { return FMaxSessionCount; }
    void SetMaxSessionCount(int32_t Value) { FMaxSessionCount = Value; }
    int32_t PageSize() const { return FPageSize; }
    void SetPageSize(int32_t Value) { FPageSize = Value; }
    int32_t PageCountInExtent() const { return FPageCountInExtent; }
    void SetPageCountInExtent(int32_t Value) { FPageCountInExtent = Value; }
    // The bytes of clean pages the page cache keeps, from the next open of
    // the file (see TVOZPageManager::SetCacheSize).
    int64_t PageCacheSize() const { return FPageCacheSize; }
    void SetPageCacheSize(int64_t Value) { FPageCacheSize = Value; }
    bool SingleUserConnected() const { return FSingleUserConnected; }

    TVOZDiskPageManager* DiskPageManager() const;
    TVOZSystemDirectory* SystemDir() const { return Held(FSystemDir); }
    TVOZActiveSessionsFile* ActiveSessionsFile() const { return Held(FActiveSessionsFile); }
    TVOZTableListFile* TableListFile() const { return Held(FTableListFile); }
    TVOZDatabaseTableLockManager* TableLockManager() const override { return Held(FTableLockManager); }

protected:
    // The table data object of one table of this database. The disk
    // table's unit provides it; a test may put another in its place.
    virtual std::unique_ptr<TVOZTableData> NewTableData(TVOZCursor* Cursor);

private:
    // Gives a session's number back to the sessions file.
    void ReleaseSessionNumber(TVOZBaseSession* Session);
    // The session numbers' records of which cached pages are current.
    void ClearSessionInfo(int32_t SessionID);
    TVOZTableListFile& OpenedTableList(const TVOZNativeError& Error);
    // Multi-user sessions keep table locks through a transaction.
    bool HasTableLocks(int32_t SessionID) const;

    // The object while the file is open, nil else; as the owning pointers
    // these were once, a const data object hands them out to be used.
    template <class T>
    static T* Held(const std::optional<T>& Object) {
        return Object ? const_cast<T*>(&*Object) : nullptr;
    }

    // The open file's own objects live with this object rather than on
    // the heap of their own: they come and go with every open and close,
    // and are small.
    std::optional<TVOZSystemDirectory> FSystemDir;
    std::optional<TVOZActiveSessionsFile> FActiveSessionsFile;
    std::optional<TVOZTableListFile> FTableListFile;
    TVOZPassword FPassword;
    int32_t FMaxSessionCount = DefaultMaxSessionCount;
    int32_t FPageSize = DefaultPageSize;
    int32_t FPageCountInExtent = DefaultExtentPageCount;
    int64_t FPageCacheSize = DefaultPageCacheSize;
    std::optional<TVOZDatabaseTableLockManager> FTableLockManager;
    bool FSingleUserConnected = false;
};

}  // namespace voz
