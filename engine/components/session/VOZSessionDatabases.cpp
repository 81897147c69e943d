// The session's database components: finding, opening through the session
// with a reference count, closing and freeing the ones it made.
#include <algorithm>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZNames.h"
#include "engine/components/session/VOZSession.h"
#include "engine/storage/session/VOZLocalSession.h"

namespace voz {

namespace {

// LockSession and UnlockSession for one scope.
class TSessionLockScope {
public:
    // LockSession also makes the session current. Because the global lock is re-entrant, nested
    // scopes, as in DoFindDatabase calling FindDatabase, do not block.
    explicit TSessionLockScope(TVOZSession& ASession) : FSession(ASession) { FSession.LockSession(); }
    ~TSessionLockScope() { FSession.UnlockSession(); }
    TSessionLockScope(const TSessionLockScope&) = delete;
    TSessionLockScope& operator=(const TSessionLockScope&) = delete;

private:
    TVOZSession& FSession;
};

}  // namespace

void TVOZSession::AddDatabase(TVOZDatabase* Database) {
    FDatabases.push_back(Database);
    DBNotification(dbAdd, Database);
}

// FDatabases changes under the global lock, and OnDBNotify runs after that lock is released.
void TVOZSession::RemoveDatabase(TVOZDatabase* Database) {
    {
        TVOZSessionLock Lock;
        FDatabases.erase(std::remove(FDatabases.begin(), FDatabases.end(), Database), FDatabases.end());
    }
    DBNotification(dbRemove, Database);
}

void TVOZSession::DBNotification(TVOZDatabaseEvent Event, TVOZDatabase* Database) {
    if (OnDBNotify) OnDBNotify(Event, Database);
}

TVOZDatabase* TVOZSession::FindDatabase(const std::string& DatabaseName) {
    TSessionLockScope Lock(*this);
    for (TVOZDatabase* Database : FDatabases)
        if ((!Database->DatabaseName().empty() || Database->Temporary()) &&
            SameName(Database->DatabaseName(), DatabaseName))
            return Database;
    return nullptr;
}

TVOZDatabase* TVOZSession::DoFindDatabase(const std::string& DatabaseName, TVOZComponentOwner* AOwner) {
    TSessionLockScope Lock(*this);
    // The owner's own shared component comes before the session-wide search.
    if (AOwner)
        for (TVOZDatabase* Database : FDatabases)
            if (Database->Owner() == AOwner && Database->HandleShared() &&
                SameName(Database->DatabaseName(), DatabaseName))
                return Database;
    return FindDatabase(DatabaseName);
}

TVOZDatabase* TVOZSession::DoOpenDatabase(const std::string& DatabaseName, TVOZComponentOwner* AOwner) {
    TSessionLockScope Lock(*this);
    TVOZDatabase* Database = DoFindDatabase(DatabaseName, AOwner);
    bool Made = false;
    if (!Database) {
        FTemporaryDatabases.push_back(std::make_unique<TVOZDatabase>(this));
        Database = FTemporaryDatabases.back().get();
        Made = true;
    }
    try {
        // A new component is configured before Open so that it opens silently as a temporary
        // component that follows the session's KeepConnections.
        if (Made) {
            Database->SetDatabaseName(DatabaseName);
            Database->SetKeepConnection(FKeepConnections);
            Database->SetTemporary(true);
            Database->SetSilentMode(true);
        }
        Database->Open();
        // The reference count rises only after a successful Open, so a failed open leaves it
        // unchanged.
        Database->IncRefCount();
    } catch (...) {
        if (Made) FreeTemporaryDatabase(Database);
        throw;
    }
    return Database;
}

void TVOZSession::CloseDatabase(TVOZDatabase* Database) {
    if (!Database) return;
    Database->DecRefCount();
    // Example: a count of 1 drops to 0 without KeepConnection, so a normal component is closed and
    // a temporary one freed; one already being destroyed is left alone.
    if (Database->RefCount() != 0 || Database->KeepConnection()) return;
    if (!Database->Temporary())
        Database->Close();
    else if (!Database->Destroying())
        FreeTemporaryDatabase(Database);
}

void TVOZSession::FreeTemporaryDatabase(TVOZDatabase* Database) {
    auto Held = std::find_if(FTemporaryDatabases.begin(), FTemporaryDatabases.end(),
                             [Database](const auto& D) { return D.get() == Database; });
    if (Held != FTemporaryDatabases.end()) {
        // The entry is erased before the component is destroyed, so FTemporaryDatabases no longer
        // holds it while its destructor runs.
        std::unique_ptr<TVOZDatabase> Going = std::move(*Held);
        FTemporaryDatabases.erase(Held);
        Going.reset();
        return;
    }
    // A component marked temporary by whoever made it: its owner frees it,
    // one held by the program's code is only closed.
    if (Database->Owner())
        Database->Owner()->Free(Database);
    else
        Database->Close();
}

void TVOZSession::DropConnections() {
    // The walk runs from the end, and the index guard skips entries removed when freeing shrinks
    // FDatabases.
    for (size_t i = FDatabases.size(); i-- > 0;) {
        if (i >= FDatabases.size()) continue;
        TVOZDatabase* Database = FDatabases[i];
        if (Database->Temporary() && Database->RefCount() == 0) FreeTemporaryDatabase(Database);
    }
}

TVOZBaseSession* TVOZSession::FindDatabaseHandle(const std::string& DatabaseName) {
    for (TVOZDatabase* Database : FDatabases)
        if (Database->Handle() && Database->HandleShared() && SameName(Database->DatabaseName(), DatabaseName))
            return Database->Handle();
    return nullptr;
}

void TVOZSession::GetDatabaseNames(std::vector<std::string>& List) {
    List.clear();
    for (TVOZDatabase* Database : FDatabases) List.push_back(Database->DatabaseName());
    // The sort compares plain chars, so case matters here: "Zeta" sorts before "alpha".
    std::sort(List.begin(), List.end());
}

void TVOZSession::GetTableNames(const std::string& DatabaseName, std::vector<std::string>& List) {
    List.clear();
    // An empty name gives an empty list without opening anything.
    if (DatabaseName.empty()) return;
    TVOZDatabase* Database = OpenDatabase(DatabaseName);
    try {
        Database->Handle()->GetTablesList(List);
    } catch (...) {
        // The reference taken by OpenDatabase is given back on both paths, so a temporary
        // component made for the listing is freed again.
        CloseDatabase(Database);
        throw;
    }
    CloseDatabase(Database);
}

}  // namespace voz
