// The data set's database: found by name through its session, held while a
// use flag is set, released when the last one is cleared.
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/session/VOZSession.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

namespace {

// LockSession for a scope.
class TSessionLockGuard {
public:
    explicit TSessionLockGuard(TVOZSession& Session) : FSession(Session) { Session.LockSession(); }
    ~TSessionLockGuard() { FSession.UnlockSession(); }
    TSessionLockGuard(const TSessionLockGuard&) = delete;
    TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

private:
    TVOZSession& FSession;
};

}  // namespace

TVOZSession* TVOZDataSet::GetDBSession() const {
    if (FDatabase) return FDatabase->Session();
    if (TVOZSession* s = Sessions().FindSession(FSessionName)) return s;
    return VOZDefaultSession();
}

void TVOZDataSet::GetDatabaseNameList(std::vector<std::string>& List) const {
    List.clear();
    TVOZSession* Session = GetDBSession();
    for (int32_t i = 0; i < Session->DatabaseCount(); ++i) List.push_back(Session->GetDatabase(i)->DatabaseName());
}

TVOZDatabase* TVOZDataSet::OpenDatabase() {
    return Sessions().GetSessionByName(FSessionName)->DoOpenDatabase(FDatabaseName, LOwner);
}

void TVOZDataSet::CloseDatabase(TVOZDatabase* Database) {
    if (Database && Database->Session()) Database->Session()->CloseDatabase(Database);
}

void TVOZDataSet::CheckDBSessionName() {
    if (FSessionName.empty() || FDatabaseName.empty()) return;
    TVOZSession* session = Sessions().FindSession(FSessionName);
    if (!session || session->DoFindDatabase(FDatabaseName, LOwner)) return;
    TVOZDatabase* database = VOZDefaultSession()->DoFindDatabase(FDatabaseName, LOwner);
    if (database && database->Session() != session) database->CheckSessionName(true);
}

void TVOZDataSet::SetDBFlag(int32_t Flag, bool Value) {
    // Set and cleared at every open and close of a prepared query, whose
    // database stays held by its other flag: the holding and the release
    // are calls of their own.
    const TVOZDBFlags bit = DBFlagBit(Flag);
    if (Value) {
        if (FDBFlags & bit) return;
        if (FDBFlags == 0) HoldDatabase();
        FDBFlags |= bit;
        return;
    }
    if (!(FDBFlags & bit)) return;
    FDBFlags &= static_cast<TVOZDBFlags>(~bit);
    if (FDBFlags != 0 || !FDatabase) return;
    ReleaseDatabase();
}

void TVOZDataSet::HoldDatabase() {
    CheckDBSessionName();
    TVOZDatabase* database = OpenDatabase();
    database->AddDataSet(this);
    FDatabase = database;
}

void TVOZDataSet::ReleaseDatabase() {
    TVOZDatabase* database = FDatabase;
    TVOZSession* session = database->Session();
    if (!session) {
        database->RemoveDataSet(this);
        FDatabase = nullptr;
        return;
    }
    TSessionLockGuard lock(*session);
    database->RemoveDataSet(this);
    FDatabase = nullptr;
    CloseDatabase(database);
}

void TVOZDataSet::Disconnect() {
    Close();
    // A failed open can leave a flag behind; a disconnected data set holds
    // no database, so the database's close of its data sets always ends.
    for (int32_t flag = 0; flag < 16; ++flag) SetDBFlag(flag, false);
}

void TVOZDataSet::ForgetDatabase() {
    FDBFlags = 0;
    FDatabase = nullptr;
}

bool TVOZDataSet::PSInTransaction() const {
    return FHandle && FHandle->Session() && FHandle->Session()->InTransaction();
}

void TVOZDataSet::PSStartTransaction() {
    SetDBFlag(dbfProvider, true);
    try {
        FDatabase->StartTransaction();
    } catch (...) {
        SetDBFlag(dbfProvider, false);
        throw;
    }
}

void TVOZDataSet::PSEndTransaction(bool Commit) {
    try {
        // Without a database no transaction of this data set runs.
        if (FDatabase) {
            if (Commit) FDatabase->Commit(true);
            else FDatabase->Rollback();
        }
    } catch (...) {
        SetDBFlag(dbfProvider, false);
        throw;
    }
    SetDBFlag(dbfProvider, false);
}

void TVOZDataSet::PSReset() {
    if (!Active()) return;
    Close();
    Open();
}

void TVOZDataSet::AutoSessionInserted(TVOZSession& ASession) { FSessionName = ASession.SessionName(); }

}  // namespace voz
