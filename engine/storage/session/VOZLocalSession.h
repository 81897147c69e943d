// The engine session of this process: connects a database component's
// session to the database data object that serves it, a database file's
// (TVOZDiskDatabaseData) or one of the process-wide "MEMORY" and "TEMP".
//
// All sessions of the process on one file under one session name share one
// database data object, found in DBDataList (VOZDBDataList.h) by the file's
// identity. The session carries the settings with which a file is created
// or opened (password, page size, pages per extent, maximum session count)
// and its transaction flag; a session that joins an open file takes the
// file's actual settings.
//
// What only a file database answers (its password and geometry, the header
// error flag, truncation, the count of connections) goes through the
// protected operations of VOZLocalSessionDisk.cpp, the one place that knows
// the disk engine's class; a test's session can stand in for a file there.
//
// Lock order: the components' global session lock, DBDataList's lock, the
// database object's lock. The session itself takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZSecurity.h"
#include "engine/storage/session/VOZBaseSession.h"

namespace voz {

class TVOZDatabaseData;
struct TVOZDatabaseFileKey;

// What a file database holds once open, which a joining session takes over.
struct TVOZFileDatabaseSettings {
    TVOZPassword Password;
    bool Encrypted = false;
    int32_t PageSize = 0;
    int32_t PageCountInExtent = 0;
    int32_t MaxSessionCount = 0;
};

class TVOZLocalSession : public TVOZBaseSession {
public:
    TVOZLocalSession();
    // Disconnects first when still connected (errors of that are dropped:
    // nothing can report them any more).
    ~TVOZLocalSession() override;

    bool GetConnected() override { return FDatabaseData != nullptr; }
    // Connect and disconnect hold DBDataList's lock throughout. A connect
    // that fails leaves the session disconnected; a disconnect leaves it
    // disconnected even when the database reports an error, which it then
    // raises.
    void SetConnected(bool Value) override;
    // SetConnected(true) with a look at the database file that the caller
    // took just now (the database component's check that the file is
    // there): the connect takes the file's identity and read-only attribute
    // from it rather than asking the system again. Used for this connect
    // only.
    void ConnectWithLook(const rtl::FileLook& Look);
    bool GetSuppressDBHeaderErrors() override;
    void SetSuppressDBHeaderErrors(bool Value) override;
    // A new database file with the session's settings: 20092 while the file
    // (or the named process-wide database) is open in this process. The
    // session is not connected afterwards, whatever happened.
    void CreateDatabase() override;
    void DeleteDatabase() override {}
    void RenameDatabase(const std::string&) override {}
    // The session's database answers; a session that is not connected
    // connects for the call and is not connected afterwards.
    void GetTablesList(std::vector<std::string>& List) override;
    bool TableExists(const std::string& TableName) override;

    // 10445 on a database that cannot keep a transaction ("MEMORY", "TEMP"),
    // and the session stays out of one.
    void StartTransaction() override;
    // 20229 outside a transaction (and on a session not connected, which
    // has none). A commit or rollback that raises leaves the transaction
    // open.
    void Commit(bool DoFlushBuffers) override;
    void Rollback() override;
    void FlushBuffers() override;

    // The session's password record: the component writes the text and the
    // cipher before connecting and reads the cipher back after.
    TVOZPassword* GetPassword() { return &FPassword; }
    // A file database truncated after its last used page; nothing otherwise.
    void TruncateDatabase();
    // Sessions of all processes on the file; 0 without a file database.
    int32_t GetDBFileConnectionsCount();
    // Repair mode of the file database's commits: a repair mends tables in
    // a file that asks for repair, which refuses other writes. Nothing
    // without a file database.
    void SetRepairMode(bool Value);

    // Whether a database data object serves this session.
    bool IsAppropriateDatabaseData(TVOZDatabaseData* DBData);
    // Under DBDataList's lock: the object serving this session, or nil.
    TVOZDatabaseData* FindDatabaseData();
    // A new file database object for the session's file and settings,
    // listed in DBDataList.
    TVOZDatabaseData* CreateDatabaseData();
    // The same for the file Key names (its key as the caller took it under
    // DBDataList's lock).
    TVOZDatabaseData* CreateDatabaseData(const TVOZDatabaseFileKey& Key);
    // Under DBDataList's lock across both steps.
    TVOZDatabaseData* FindOrCreateDatabaseData();
    // The same for a file database that Look (nil: none) found.
    TVOZDatabaseData* FindOrCreateDatabaseData(const rtl::FileLook* Look);

    TVOZDatabaseData* DatabaseData() const { return FDatabaseData; }
    const TVOZPassword& Password() const { return FPassword; }
    int32_t PageSize() const { return FPageSize; }
    void SetPageSize(int32_t v) { FPageSize = v; }
    int32_t PageCountInExtent() const { return FPageCountInExtent; }
    void SetPageCountInExtent(int32_t v) { FPageCountInExtent = v; }
    // The page cache's size in bytes for a file this session opens first.
    int64_t PageCacheSize() const { return FPageCacheSize; }
    void SetPageCacheSize(int64_t v) { FPageCacheSize = v; }

    // The session's database name asks for a process-wide database: exactly
    // "MEMORY" or "TEMP" (a name in other letter case is a file's).
    bool IsProcessDatabaseName() const;

protected:
    // ---- the disk engine's part (VOZLocalSessionDisk.cpp) ----
    // A new file database object named after the session's file, with the
    // session's read-only flag, maximum session count, password, page size,
    // pages per extent, page cache size and session name.
    virtual std::unique_ptr<TVOZDatabaseData> NewFileDatabaseData();
    virtual bool IsFileDatabase(TVOZDatabaseData* DBData);
    virtual void GetFileDatabaseSettings(TVOZDatabaseData* DBData, TVOZFileDatabaseSettings& Settings);
    virtual bool GetFileSuppressDBHeaderErrors(TVOZDatabaseData* DBData);
    virtual void SetFileSuppressDBHeaderErrors(TVOZDatabaseData* DBData, bool Value);
    virtual void SetFileRepairMode(TVOZDatabaseData* DBData, bool Value);
    virtual void TruncateFileDatabase(TVOZDatabaseData* DBData);
    virtual int32_t GetFileConnectionsCount(TVOZDatabaseData* DBData);

private:
    // Look: as ConnectWithLook, or nil.
    void Connect(const rtl::FileLook* Look);
    void ConnectedForOneCall(const std::function<void(TVOZDatabaseData*)>& Call);
    void Disconnect();
    // Frees a file database object that no session uses any more.
    void FreeIfUnused(TVOZDatabaseData* DBData);

    TVOZDatabaseData* FDatabaseData = nullptr;
    TVOZPassword FPassword;
    int32_t FPageSize = 0;
    int32_t FPageCountInExtent = 0;
    int64_t FPageCacheSize = DefaultPageCacheSize;
};

}  // namespace voz
