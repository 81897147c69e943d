// The session component: activation, tokens, names and automatic names.
// Its database components: VOZSessionDatabases.cpp.
#include "engine/components/session/VOZSession.h"

#include <exception>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZNames.h"
#include "platform/db/DBError.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// Each message goes to db::DatabaseError with this session; in the two with %s, DatabaseErrorFmt
// fills in the clashing SessionName or the other session's component name.
constexpr const char* SSessionNameMissing = "Session name missing";
constexpr const char* SSessionActive = "Cannot perform this operation on an active session";
constexpr const char* SAutoSessionActive = "Cannot modify SessionName while AutoSessionName is enabled";
constexpr const char* SDuplicateSessionName = "Duplicate session name '%s'";
constexpr const char* SAutoSessionExclusive =
    "Cannot enable AutoSessionName property with more than one session on a form or data-module";
constexpr const char* SAutoSessionExists =
    "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled";

// Sets a flag for one scope, also when the scope ends by an exception.
class TFlagScope {
public:
    // UpdateAutoSessionName uses this so that FUpdatingAutoSessionName is cleared even when
    // SetSessionName throws, for example on a duplicate name; otherwise manual renames would stay
    // allowed.
    explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

}  // namespace

// The owner is validated before AddSession, so a rejected session never enters the list. The first
// session added becomes the default.
TVOZSession::TVOZSession(TVOZComponentOwner* AOwner) : FOwner(AOwner) {
    ValidateAutoSession(AOwner, this, false);
    Sessions().AddSession(this);
}

TVOZSession::~TVOZSession() {
    FDestroying = true;
    try {
        SetActive(false);
    } catch (...) {
        // A destructor cannot report; the databases were closed as far as
        // they could be.
    }
    // FListGone is set when CloseAll went first, and SessionsExist is false once the runtime's
    // list is gone; either way there is no list to leave.
    if (!FListGone && SessionsExist()) Sessions().RemoveSession(this);
    // Components of other owners that still name this session learn that it
    // is gone.
    std::vector<TVOZDatabase*> Left = FDatabases;
    // The walk runs over a copy, so a component that leaves FDatabases during SessionRemoved
    // cannot disturb it.
    for (auto It = Left.rbegin(); It != Left.rend(); ++It) (*It)->SessionRemoved();
    FDatabases.clear();
    FTemporaryDatabases.clear();
}

void TVOZSession::SetActive(bool Value) {
    // While a form is read, only the wanted state is stored; Loaded applies it.
    if (FLoading) {
        FStreamedActive = Value;
        return;
    }
    // Setting the state the session already has does nothing, so repeated Open or Close calls are
    // harmless.
    if (Value != Active()) StartSession(Value);
}

void TVOZSession::StartSession(bool Value) {
    // The global session lock is held for the whole switch, including the closing of every
    // database component.
    TVOZSessionLock Lock;
    if (Value) {
        // OnStartup runs before the name check, while the session is still inactive, so a handler
        // may still set SessionName.
        if (OnStartup) OnStartup(*this);
        if (FSessionName.empty()) db::DatabaseError(SSessionNameMissing, this);
        TVOZSession* Default = VOZDefaultSession();
        // A non-default session first activates the default one, which starts the engine, and only
        // then makes its own token.
        if (!FDefault && Default) Default->SetActive(true);
        if (FDefault) {
            InitializeVOZEngine();
            FHandle = VOZGetCurrentSession();
        } else {
            VOZStartSession(FOwnToken);
            FHandle = FOwnToken.get();
        }
        return;
    }
    // The closing session's token is made current so that the engine work of closing its databases
    // runs under it.
    VOZSetCurrentSession(FHandle);
    // Every database component is closed (the ones the session made are
    // freed) even when one of them fails; the first failure is reported
    // once the session is down.
    std::exception_ptr Failure;
    // The loop runs from the end, and an index past the end is skipped because closing or freeing
    // one component can shrink FDatabases.
    for (size_t i = FDatabases.size(); i-- > 0;) {
        if (i >= FDatabases.size()) continue;
        TVOZDatabase* Database = FDatabases[i];
        try {
            if (Database->Temporary())
                FreeTemporaryDatabase(Database);
            else
                Database->Close();
        } catch (...) {
            if (!Failure) Failure = std::current_exception();
        }
    }
    if (FDefault) {
        FinalizeVOZEngine();
    } else {
        VOZCloseSession(FOwnToken);
        TVOZSession* Default = VOZDefaultSession();
        // The default session's token becomes current again; it is nil when there is no default
        // session or it is inactive.
        VOZSetCurrentSession(Default ? Default->Token() : nullptr);
    }
    FHandle = nullptr;
    // FHandle is already cleared, so the session counts as inactive even when one close failed.
    if (Failure) std::rethrow_exception(Failure);
}

// While loading, SetActive only records the value, so Handle then returns nil.
TVOZSessionComponentManager* TVOZSession::Handle() {
    if (FHandle)
        VOZSetCurrentSession(FHandle);
    else
        SetActive(true);
    return FHandle;
}

void TVOZSession::MakeCurrent() { Handle(); }

void TVOZSession::LockSession() {
    std::recursive_mutex& Lock = Sessions().SessionLock();
    // The lock is taken before MakeCurrent and released again if activation throws. On success the
    // caller must pair this with UnlockSession.
    Lock.lock();
    try {
        MakeCurrent();
    } catch (...) {
        Lock.unlock();
        throw;
    }
}

void TVOZSession::UnlockSession() { Sessions().SessionLock().unlock(); }

void TVOZSession::CheckInactive() {
    if (Active()) db::DatabaseError(SSessionActive, this);
}

void TVOZSession::SetSessionName(const std::string& Value) {
    if (FAutoSessionName && !FUpdatingAutoSessionName) db::DatabaseError(SAutoSessionActive, this);
    CheckInactive();
    // An empty name skips the clash check, because FindSession("") would return the default
    // session. Example: "SALES" clashes with another session named "Sales".
    if (!Value.empty()) {
        TVOZSession* Other = Sessions().FindSession(Value);
        if (Other && Other != this) db::DatabaseErrorFmt(SDuplicateSessionName, this, Value);
    }
    FSessionName = Value;
}

void TVOZSession::SetAutoSessionName(bool Value) {
    if (Value == FAutoSessionName) return;
    if (Value) {
        CheckInactive();
        ValidateAutoSession(FOwner, this, true);
        // The session number stays -1 if taking a number throws.
        FSessionNumber = -1;
        {
            TVOZSessionLock Lock;
            FSessionNumber = Sessions().TakeSessionNumber();
        }
        UpdateAutoSessionName();
    } else if (FSessionNumber >= 0) {
        TVOZSessionLock Lock;
        Sessions().ReleaseSessionNumber(FSessionNumber);
    }
    FAutoSessionName = Value;
}

void TVOZSession::UpdateAutoSessionName() {
    {
        TFlagScope Updating(FUpdatingAutoSessionName);
        // Example: a component named "Session1" with number 0 gets "Session1_1".
        SetSessionName(rtl::Format("%s_%d", Name(), FSessionNumber + 1));
    }
    SetSessionNames();
}

void TVOZSession::SetSessionNames() {
    if (!FOwner) return;
    for (int32_t i = 0; i < FOwner->ComponentCount(); ++i) {
        auto* Named = dynamic_cast<TVOZSessionNamedComponent*>(FOwner->Component(i));
        // Components of the same owner get the new name; those whose name already matches,
        // ignoring ASCII case, are not set again.
        if (Named && !SameName(Named->SessionName(), FSessionName)) Named->SetSessionName(FSessionName);
    }
}

void TVOZSession::ValidateAutoSession(TVOZComponentOwner* AOwner, TVOZSession* Self, bool Enabling) {
    if (!AOwner) return;
    for (int32_t i = 0; i < AOwner->ComponentCount(); ++i) {
        auto* Other = dynamic_cast<TVOZSession*>(AOwner->Component(i));
        if (!Other || Other == Self) continue;
        // When enabling, any other session of the owner is refused. When constructing, only an
        // owner session with AutoSessionName on is refused.
        if (Enabling) db::DatabaseError(SAutoSessionExclusive, Self);
        if (Other->AutoSessionName()) db::DatabaseErrorFmt(SAutoSessionExists, Self, Other->Name());
    }
}

void TVOZSession::SetName(const std::string& Value) {
    db::TComponent::SetName(Value);
    if (FAutoSessionName) UpdateAutoSessionName();
}

void TVOZSession::Loaded() {
    FLoading = false;
    // FLoading is cleared first so that SetActive acts, and names are passed on before activation.
    if (FAutoSessionName) SetSessionNames();
    if (FStreamedActive) SetActive(true);
}

void TVOZSession::Notification(db::TComponent* AComponent, TOperation Operation) {
    // Only insertions reach here, and only for an automatically named session; its own insertion
    // is ignored.
    if (Operation != TOperation::opInsert || !FAutoSessionName || AComponent == this) return;
    if (auto* Named = dynamic_cast<TVOZSessionNamedComponent*>(AComponent)) Named->AutoSessionInserted(*this);
}

}  // namespace voz
