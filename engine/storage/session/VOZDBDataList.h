// The process-wide list of open databases (DBDataList): every database data
// object that a session of this process uses, so that all sessions on one
// file under one session name share one object.
//
// A database file is known by the identity of the file (device and inode,
// after the path is resolved), never by its name: "./x.db" and the same
// file by its full path are one database, "A.db" and "a.db" are two files
// on Linux and so two databases. A file that does not exist yet (a create
// that failed, a connect that is about to fail) has no identity; such an
// entry is known by its absolute, normalised path until a connect finds the
// file, and then takes the file's identity.
//
// The list takes over the process-wide databases "MEMORY" and "TEMP" for the
// life of the process (the storage runtime puts them in at start). File
// databases free themselves with their last session
// (TVOZDatabaseData::FreeIfNoSessionsConnected) and leave the list through
// their OnDestroy notice; the list only refers to them.
//
// Lock order: the global session lock of the components, then this list's
// lock, then a database object's lock. The lock is re-entrant, so that a
// find-or-create and a connect can hold it across their steps.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/Files.h"

namespace voz {

class TVOZDatabaseData;

// Where a database file lives: its identity when the file exists, else its
// absolute normalised path.
struct TVOZDatabaseFileKey {
    bool HasFileId = false;
    rtl::FileId FileId;
    std::string Path;

    // The key of the file an OS path (UTF-8) names now.
    static TVOZDatabaseFileKey Of(const std::string& OSPath);
    // The key of the file a look just found.
    static TVOZDatabaseFileKey Of(const rtl::FileLook& Look);
    // Same identity, or (both without one) the same path.
    bool SameFile(const TVOZDatabaseFileKey& Other) const;
};

class TVOZDBDataList {
public:
    TVOZDBDataList() = default;
    TVOZDBDataList(const TVOZDBDataList&) = delete;
    TVOZDBDataList& operator=(const TVOZDBDataList&) = delete;
    // Frees the process-wide databases; file databases still open are only
    // forgotten (their sessions would free them).
    ~TVOZDBDataList();

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    // Keeps a process-wide database ("MEMORY", "TEMP") until the list goes.
    TVOZDatabaseData* AddProcessDatabase(std::unique_ptr<TVOZDatabaseData> DatabaseData);
    // Refers to a file database; it leaves the list when it is destroyed.
    void AddFileDatabase(TVOZDatabaseData* DatabaseData, const TVOZDatabaseFileKey& Key,
                         const std::string& SessionName);
    // Forgets a database without freeing it; nothing for one not listed.
    void Remove(TVOZDatabaseData* DatabaseData);

    // The first process-wide database whose name upper-cased is Name.
    TVOZDatabaseData* FindProcessDatabase(const std::string& Name);
    // The first file database of that file and that session name (compared
    // upper-cased).
    TVOZDatabaseData* FindFileDatabase(const TVOZDatabaseFileKey& Key, const std::string& SessionName);
    // A file database listed without identity takes its file's identity
    // once the file exists (after the first connect opened it).
    void RefreshFileKey(TVOZDatabaseData* DatabaseData, const std::string& OSPath);

    int32_t Count();
    TVOZDatabaseData* Item(int32_t Index);
    bool Contains(TVOZDatabaseData* DatabaseData);

private:
    struct TEntry {
        TVOZDatabaseData* Data = nullptr;
        bool ProcessWide = false;
        TVOZDatabaseFileKey Key;
        std::string SessionNameUpper;
    };

    std::recursive_mutex FLock;
    std::vector<TEntry> FEntries;
    std::vector<std::unique_ptr<TVOZDatabaseData>> FProcessDatabases;
};

// The one list of the process, which the storage runtime makes and frees
// (VOZStorageRuntime.h); a logic_error while no runtime exists.
TVOZDBDataList& DBDataList();

// Holds the list's lock for one scope.
class TVOZDBDataListLock {
public:
    explicit TVOZDBDataListLock(TVOZDBDataList& List) : FList(List) { FList.Lock(); }
    ~TVOZDBDataListLock() { FList.Unlock(); }
    TVOZDBDataListLock(const TVOZDBDataListLock&) = delete;
    TVOZDBDataListLock& operator=(const TVOZDBDataListLock&) = delete;

private:
    TVOZDBDataList& FList;
};

}  // namespace voz
