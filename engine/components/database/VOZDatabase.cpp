// The database component: construction, settings, name and session checks,
// attached data sets.
#include "engine/components/database/VOZDatabase.h"

#include <algorithm>
#include <exception>

#include "engine/components/session/VOZNames.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/db/DBError.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

constexpr const char* SDatabaseNameMissing = "Database name missing";
constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
constexpr const char* SDuplicateDatabaseName = "Duplicate database name '%s'";

}  // namespace

// Rounds VOZVersion to hundredths and writes the two fraction digits itself, so 7.5 gives 750,
// then "7", ".", '5', '0' and a trailing space: "7.50 ". A version such as 7.05 keeps its leading
// zero ("7.05").
std::string VOZCurrentVersionText() {
    // Written by hand: the version's text never follows the locale's
    // decimal separator.
    int32_t Hundredths = static_cast<int32_t>(VOZVersion * 100 + 0.5);
    std::string Text = std::to_string(Hundredths / 100) + ".";
    int32_t Fraction = Hundredths % 100;
    Text += static_cast<char>('0' + Fraction / 10);
    Text += static_cast<char>('0' + Fraction % 10);
    return Text + " ";
}

// Always joins the default session; AOwner only sets design mode here and is kept for
// CheckInactive's design-time close.
TVOZDatabase::TVOZDatabase(TVOZComponentOwner* AOwner) : FOwner(AOwner) {
    if (AOwner && AOwner->Designing()) IsDesignMode = true;
    Init(VOZDefaultSession());
}

// A null session falls back to the default session.
TVOZDatabase::TVOZDatabase(TVOZSession* ASession) { Init(ASession ? ASession : VOZDefaultSession()); }

// Copies the session's name so SessionName matches the session joined, and enters this component
// in the session's list; with no session, nothing is joined and the name stays empty.
void TVOZDatabase::Init(TVOZSession* ASession) {
    FSession = ASession;
    if (FSession) {
        FSessionName = FSession->SessionName();
        FSession->AddDatabase(this);
    }
}

// FDestroying is set first so that session-name changes during teardown skip CheckSessionName.
// Kept things are freed before Close so their table components close on a connection that is still
// open.
TVOZDatabase::~TVOZDatabase() {
    FDestroying = true;
    FreeKept();
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the engine session is gone whatever
        // happened (DestroyHandle).
    }
    FPassword.Clear();
    // The component leaves its session only while SessionsExist reports sessions.
    if (FSession && SessionsExist()) FSession->RemoveDatabase(this);
}

void TVOZDatabase::SessionRemoved() {
    // A default session's components stay open and keep their session.
    if (FSession && FSession->IsDefault()) return;
    try {
        Close();
    } catch (...) {
        // The session is going; nothing can report a failed close any more.
    }
    FSession = nullptr;
    FSessionName.clear();
}

void TVOZDatabase::Notification(db::TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove && AComponent == FSession) SessionRemoved();
}

// ---- settings ----

void TVOZDatabase::SetConnected(bool Value) {
    // While a form is read, the wanted state waits for Loaded.
    if (FLoading) {
        FStreamedConnected = Value;
        return;
    }
    if (Value == Connected()) return;
    if (Value)
        Open();
    else
        Close();
}

void TVOZDatabase::Loaded() {
    FLoading = false;
    // With StartDisconnected nothing opens at load; otherwise it opens, or only binds to a session
    // of its name if one exists.
    if (StartDisconnected) return;
    if (FStreamedConnected)
        Open();
    else
        CheckSessionName(false);
}

void TVOZDatabase::SetDatabaseName(const std::string& Value) {
    if (FLoading) {
        FDatabaseName = Value;
        return;
    }
    // ValidateName runs before the assignment, so a clash leaves the old name in place.
    if (Value == FDatabaseName) return;
    CheckInactive();
    ValidateName(Value);
    FDatabaseName = Value;
}

void TVOZDatabase::SetDatabaseFileName(const std::string& Value) {
    // A new file name drops the current connection, except while loading.
    if (!FLoading) Close();
    FDatabaseFileName = Value;
}

void TVOZDatabase::SetPassword(const std::string& Value) {
    // The new password keeps the current cipher.
    TVOZPassword Next(Value, FPassword.CryptoAlgorithm);
    FPassword = Next;
}

void TVOZDatabase::SetPasswordText(std::u16string_view Value) { FPassword.SetText(Value); }

void TVOZDatabase::SetSessionName(const std::string& Value) {
    if (FLoading) {
        FSessionName = Value;
        return;
    }
    // CheckInactive comes before the equality test, so even the same name raises on an open
    // database outside design mode.
    CheckInactive();
    if (Value == FSessionName) return;
    FSessionName = Value;
    if (!FDestroying) CheckSessionName(false);
}

void TVOZDatabase::AutoSessionInserted(TVOZSession& ASession) {
    if (FSession == &ASession) return;
    // Leaves the old session's list before joining the new one, so the component is listed in only
    // one.
    if (FSession) FSession->RemoveDatabase(this);
    FSession = &ASession;
    FSessionName = ASession.SessionName();
    FSession->AddDatabase(this);
}

void TVOZDatabase::SetKeepConnection(bool Value) {
    if (Value == FKeepConnection) return;
    FKeepConnection = Value;
    // What is kept holds uses of the connection that no caller asked for.
    if (!Value) FreeKept();
    // Closes only when no open through the session is still counted.
    if (!Value && FRefCount == 0) Close();
}

// ---- checks ----

void TVOZDatabase::CheckActive() {
    if (!FHandle) db::DatabaseError(SDatabaseClosed, this);
}

void TVOZDatabase::CheckInactive() {
    if (!FHandle) return;
    // At design time an open database is closed instead of refused.
    if (FOwner && FOwner->Designing())
        Close();
    else
        db::DatabaseError(SDatabaseOpen, this);
}

void TVOZDatabase::CheckConnected() {
    if (FHandle) db::DatabaseError(SDatabaseOpen, this);
}

void TVOZDatabase::CheckDatabaseName() {
    // A temporary database may go without a name.
    if (FDatabaseName.empty() && !FTemporary) db::DatabaseError(SDatabaseNameMissing, this);
}

void TVOZDatabase::CheckSessionName(bool Required) {
    // Required uses GetSessionByName; otherwise FindSession, whose null result leaves the session
    // as it is.
    TVOZSession* NewSession =
        Required ? Sessions().GetSessionByName(FSessionName) : Sessions().FindSession(FSessionName);
    if (NewSession && NewSession != FSession) {
        if (FSession) FSession->RemoveDatabase(this);
        FSession = NewSession;
        FSession->AddDatabase(this);
        // The name is checked again in the new session; on a clash it is cleared so the component
        // holds no duplicate, and the error still propagates.
        try {
            ValidateName(FDatabaseName);
        } catch (...) {
            FDatabaseName.clear();
            throw;
        }
    }
    // Only a required check makes the session active.
    if (Required && FSession) FSession->SetActive(true);
}

void TVOZDatabase::ValidateName(const std::string& Name) {
    if (Name.empty() || !FSession) return;
    FSession->LockSession();
    // The guard unlocks on every exit, including a raised duplicate error.
    struct TUnlock {
        TVOZSession* Session;
        ~TUnlock() { Session->UnlockSession(); }
    } Unlock{FSession};
    TVOZDatabase* Other = FSession->FindDatabase(Name);
    // Two components of one name may coexist only when both share their handle.
    if (!Other || Other == this || (Other->HandleShared() && FHandleShared)) return;
    // An unused temporary database of that name is freed to make room; any other holder is a
    // duplicate.
    if (!Other->Temporary() || Other->RefCount() != 0) db::DatabaseErrorFmt(SDuplicateDatabaseName, this, Name);
    FSession->FreeTemporaryDatabase(Other);
}

// ---- attached data sets ----

void TVOZDatabase::AddDataSet(TVOZDatabaseDataSet* DataSet) {
    // Each data set is listed once, however often it is added.
    if (std::find(FDataSets.begin(), FDataSets.end(), DataSet) == FDataSets.end()) FDataSets.push_back(DataSet);
}

void TVOZDatabase::RemoveDataSet(TVOZDatabaseDataSet* DataSet) {
    FDataSets.erase(std::remove(FDataSets.begin(), FDataSets.end(), DataSet), FDataSets.end());
}

void TVOZDatabase::FreeKept() {
    // Taken out first: freeing closes table components, which may come
    // back here through the database's close.
    std::unique_ptr<TVOZDatabaseKept> kept = std::move(FKept);
    kept.reset();
}

void TVOZDatabase::CloseDataSets() {
    // Queries first: their plans hold table components of their own on
    // this database. A data set that keeps a use flag after Disconnect (an
    // open that failed half-way) is let go by force, so the loop always
    // ends; the first failure is reported once all are let go.
    std::exception_ptr Failure;
    auto DisconnectOne = [&](TVOZDatabaseDataSet* DataSet) {
        try {
            DataSet->Disconnect();
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
        }
        // A data set still listed after Disconnect is taken out here, so each call shortens the
        // list.
        if (std::find(FDataSets.begin(), FDataSets.end(), DataSet) != FDataSets.end()) {
            RemoveDataSet(DataSet);
            DataSet->ForgetDatabase();
        }
    };
    for (;;) {
        // The search restarts after each disconnect because removal invalidates the iterators.
        auto Query = std::find_if(FDataSets.begin(), FDataSets.end(), [](auto* D) { return D->IsQuery(); });
        if (Query == FDataSets.end()) break;
        DisconnectOne(*Query);
    }
    while (!FDataSets.empty()) DisconnectOne(FDataSets.back());
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace voz
