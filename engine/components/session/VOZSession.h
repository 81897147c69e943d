// The components' registry of the database engine: the current-session
// token, the list of all session components with the global session lock,
// and the session component that groups database components.
//
// Every database component belongs to one session; a data set reaches its
// database by database name through the session its SessionName names. The
// program uses only the default session "Default", which the components
// runtime (VOZComponentsRuntime.h) makes at start; named and automatically
// named sessions serve programs that open one database more than once.
//
// Making a session current stores its token in the current-session slot, so
// that engine work done under LockSession runs with that session's token.
// The default session's token is the engine's own, made when the engine
// starts (InitializeVOZEngine); every other active session owns one.
//
// Locks, always taken in this order when nested: the global session lock
// (re-entrant, process-wide; SessionLock), then DBDataList's lock (taken by
// the engine session when it connects), then one open database's lock. The
// session list's own lock guards only the list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/components/session/VOZComponentOwner.h"
#include "platform/db/Component.h"

namespace voz {

class TVOZBaseSession;
class TVOZDatabase;
class TVOZSession;

// A session token: an object without fields whose identity marks one active
// session component.
class TVOZSessionComponentManager {
public:
    TVOZSessionComponentManager() = default;
    TVOZSessionComponentManager(const TVOZSessionComponentManager&) = delete;
    TVOZSessionComponentManager& operator=(const TVOZSessionComponentManager&) = delete;

private:
    // An object of size 0 is impossible in C++; the byte only gives each
    // token an address of its own.
    [[maybe_unused]] char FIdentity = 0;
};

// What a database component is told about through its session.
enum TVOZDatabaseEvent { dbOpen = 0, dbClose = 1, dbAdd = 2, dbRemove = 3 };

// ---- engine start and current session ----

// Starts the engine once: the engine's token is made and becomes current.
void InitializeVOZEngine();
// Stops it: no token is current and the engine's token is freed.
void FinalizeVOZEngine();
bool VOZEngineInitialized();
// The default session ("Default").
TVOZSession* VOZDefaultSession();
// The current token; 20007 while the engine is not started.
TVOZSessionComponentManager* VOZGetCurrentSession();
void VOZSetCurrentSession(TVOZSessionComponentManager* Token);
// A new token of a session other than the default one, and its release.
void VOZStartSession(std::unique_ptr<TVOZSessionComponentManager>& Token);
void VOZCloseSession(std::unique_ptr<TVOZSessionComponentManager>& Token);

// When true, database components loaded from a form are not connected after
// loading. False unless the program sets it.
extern bool StartDisconnected;

// ---- the session list ----

class TVOZSessionList {
public:
    // Empty, with the global session lock ready.
    TVOZSessionList();
    TVOZSessionList(const TVOZSessionList&) = delete;
    TVOZSessionList& operator=(const TVOZSessionList&) = delete;
    // CloseAll.
    ~TVOZSessionList();

    // Called by every session when it is made: the first one becomes the
    // default session.
    void AddSession(TVOZSession* ASession);
    // Called by every session when it goes.
    void RemoveSession(TVOZSession* ASession);
    // The list holds an ownerless session (the default one, and those
    // OpenSession makes) and frees it in CloseAll.
    TVOZSession* Adopt(std::unique_ptr<TVOZSession> ASession);
    // Frees the sessions the list holds, last first. Sessions held by an
    // owner that is still alive are deactivated and forgotten.
    void CloseAll();

    int32_t Count();
    TVOZSession* Sessions(int32_t Index);
    // The first session whose token is current; nil.
    TVOZSession* CurrentSession();
    // An empty name: the default session; else the first session of that
    // name ignoring ASCII letter case; nil.
    TVOZSession* FindSession(const std::string& SessionName);
    // As FindSession, but 20002 "Invalid session name '%s'" for none.
    TVOZSession* GetSessionByName(const std::string& SessionName);
    void GetSessionNames(std::vector<std::string>& List);
    // The session of that name, or a new ownerless one; made active.
    TVOZSession* OpenSession(const std::string& SessionName);
    void SetCurrentSession(TVOZSession* ASession);

    // Automatic session numbers: the lowest free one is taken; one is given
    // back only by switching AutoSessionName off.
    int32_t TakeSessionNumber();
    void ReleaseSessionNumber(int32_t Number);

    // The global session lock (re-entrant).
    std::recursive_mutex& SessionLock() { return FCSect; }

private:
    std::recursive_mutex FCSect;
    std::recursive_mutex FLock;
    std::vector<TVOZSession*> FSessions;
    std::vector<std::unique_ptr<TVOZSession>> FAdopted;
    std::vector<bool> FSessionNumbers;
};

// The process's session list while the components runtime lives; a
// logic_error otherwise.
TVOZSessionList& Sessions();
// Whether the session list exists (a component that outlives the runtime
// leaves no list behind).
bool SessionsExist();

// Holds the global session lock for one scope.
class TVOZSessionLock {
public:
    TVOZSessionLock();
    ~TVOZSessionLock();
    TVOZSessionLock(const TVOZSessionLock&) = delete;
    TVOZSessionLock& operator=(const TVOZSessionLock&) = delete;

private:
    std::recursive_mutex* FLock;
};

// A component that takes its session by name: database components and data
// sets. An automatically named session passes its name to them.
class TVOZSessionNamedComponent {
public:
    virtual ~TVOZSessionNamedComponent() = default;
    virtual const std::string& SessionName() const = 0;
    virtual void SetSessionName(const std::string& Value) = 0;
    // An automatically named session joined the owner after this component:
    // the component now belongs to it.
    virtual void AutoSessionInserted(TVOZSession& ASession) = 0;
};

// ---- the session component ----

class TVOZSession : public db::TComponent, public TVOZNotifiedComponent {
public:
    using TDBNotifyEvent = std::function<void(TVOZDatabaseEvent, TVOZDatabase*)>;
    using TNotifyEvent = std::function<void(TVOZSession&)>;

    // Validates the owner (no other session of the owner may have
    // AutoSessionName on), joins the session list; KeepConnections true,
    // inactive. The owner, when given, is to hold the session
    // (TVOZComponentOwner::Make).
    explicit TVOZSession(TVOZComponentOwner* AOwner = nullptr);
    // Deactivates the session (closing its database components, freeing the
    // ones it made), leaves the list; the database components still in it
    // learn that their session is gone.
    ~TVOZSession() override;

    bool Active() const { return FHandle != nullptr; }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool AutoSessionName() const { return FAutoSessionName; }
    void SetAutoSessionName(bool Value);
    bool KeepConnections() const { return FKeepConnections; }
    void SetKeepConnections(bool Value) { FKeepConnections = Value; }
    const std::string& SessionName() const { return FSessionName; }
    void SetSessionName(const std::string& Value);
    // The component's name; an automatically named session renames itself.
    void SetName(const std::string& Value);
    bool IsDefault() const { return FDefault; }
    TVOZComponentOwner* Owner() const { return FOwner; }
    int32_t SessionNumber() const { return FSessionNumber; }

    // The token, made current; an inactive session is activated first.
    TVOZSessionComponentManager* Handle();
    // The token as it is (nil while inactive), nothing made current.
    TVOZSessionComponentManager* Token() const { return FHandle; }
    void MakeCurrent();
    // Enters the global session lock and makes the session current.
    void LockSession();
    void UnlockSession();

    int32_t DatabaseCount() const { return static_cast<int32_t>(FDatabases.size()); }
    TVOZDatabase* GetDatabase(int32_t Index) const { return FDatabases.at(static_cast<size_t>(Index)); }
    void AddDatabase(TVOZDatabase* Database);
    void RemoveDatabase(TVOZDatabase* Database);
    void DBNotification(TVOZDatabaseEvent Event, TVOZDatabase* Database);

    // The database component of that name (ignoring ASCII letter case); an
    // empty name finds only a temporary component with an empty name.
    TVOZDatabase* FindDatabase(const std::string& DatabaseName);
    // With an owner: its first shared component of that name; else
    // FindDatabase.
    TVOZDatabase* DoFindDatabase(const std::string& DatabaseName, TVOZComponentOwner* AOwner);
    // The database component of that name, made (temporary, silent) when
    // none exists, opened, its reference count raised by one. A component
    // made here is freed again when the open fails.
    TVOZDatabase* DoOpenDatabase(const std::string& DatabaseName, TVOZComponentOwner* AOwner);
    TVOZDatabase* OpenDatabase(const std::string& DatabaseName) { return DoOpenDatabase(DatabaseName, nullptr); }
    // Gives back one reference; at 0 without KeepConnection a component is
    // closed, a temporary one freed.
    void CloseDatabase(TVOZDatabase* Database);
    // Frees every temporary component that nothing references.
    void DropConnections();
    // The engine session of the first open shared component of that name.
    TVOZBaseSession* FindDatabaseHandle(const std::string& DatabaseName);
    void GetDatabaseNames(std::vector<std::string>& List);
    void GetTableNames(const std::string& DatabaseName, std::vector<std::string>& List);

    // Reading from a form: Active is remembered until Loaded.
    void BeginLoading() { FLoading = true; }
    void Loaded();

    void Notification(db::TComponent* AComponent, TOperation Operation) override;

    TNotifyEvent OnStartup;
    TDBNotifyEvent OnDBNotify;

private:
    friend class TVOZSessionList;
    friend class TVOZDatabase;

    void StartSession(bool Value);
    void CheckInactive();
    void UpdateAutoSessionName();
    void SetSessionNames();
    static void ValidateAutoSession(TVOZComponentOwner* AOwner, TVOZSession* Self, bool Enabling);
    // Frees a temporary database component the session holds.
    void FreeTemporaryDatabase(TVOZDatabase* Database);
    // Called by the list when it goes before the session.
    void ForgetList() { FListGone = true; }

    TVOZComponentOwner* FOwner;
    TVOZSessionComponentManager* FHandle = nullptr;
    std::unique_ptr<TVOZSessionComponentManager> FOwnToken;
    std::vector<TVOZDatabase*> FDatabases;
    // The temporary database components this session made.
    std::vector<std::unique_ptr<TVOZDatabase>> FTemporaryDatabases;
    bool FStreamedActive = false;
    bool FKeepConnections = true;
    bool FDefault = false;
    bool FAutoSessionName = false;
    bool FUpdatingAutoSessionName = false;
    bool FLoading = false;
    bool FDestroying = false;
    bool FListGone = false;
    std::string FSessionName;
    int32_t FSessionNumber = -1;
};

}  // namespace voz
