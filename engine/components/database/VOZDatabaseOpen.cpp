// The database component's open and close: the engine session, the
// password asked for again, the repair or conversion of a file at open.
#include <exception>
#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZNames.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/VOZDiskEngine.h"
#include "engine/storage/format/VOZDatabaseHeader.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/UTF.h"
#include "platform/ui/hooks/UiHooks.h"

namespace voz {

namespace {

constexpr const char* SDatabaseFileMissing = "Database file '%s' does not exist";
constexpr const char* SDatabaseOpenError = "Database open error";
constexpr const char* SHandleOtherSession = "Database handle owned by a different session";
constexpr const char* SAskRepair = "Database file was not correctly closed last time. Do you want to repair it?";
constexpr const char* SConvertNotice =
    "Database file you are opening is of old format. It will be converted to the current Vuzadova Database "
    "format now. It is recommended to make a backup of the database before continuing.";
constexpr const char* SRepairNotAvailable = "Database repair is not available";

// The rebuild at open that the components' start-up installs (the rebuild
// operations' repair); set on the program's one thread.
TVOZRepairAtOpen GRepairAtOpen;

// The header version of the file a connected engine session has open; the
// current version for the process-wide databases.
double OpenFileVersion(TVOZLocalSession& Session) {
    auto* Disk = dynamic_cast<TVOZDiskDatabaseData*>(Session.DatabaseData());
    if (!Disk || !Disk->DiskPageManager()) return VOZVersion;
    return Disk->DiskPageManager()->DBHeader()->Version;
}

// Restores a flag whatever happens.
class TRestoreFlag {
public:
    TRestoreFlag(bool& Flag, bool Value) : FFlag(Flag), FOld(Flag) { FFlag = Value; }
    ~TRestoreFlag() { FFlag = FOld; }
    TRestoreFlag(const TRestoreFlag&) = delete;
    TRestoreFlag& operator=(const TRestoreFlag&) = delete;

private:
    bool& FFlag;
    bool FOld;
};

}  // namespace

TVOZRepairAtOpen SetRepairAtOpen(TVOZRepairAtOpen Repair) {
    TVOZRepairAtOpen Old = std::move(GRepairAtOpen);
    GRepairAtOpen = std::move(Repair);
    return Old;
}

// ---- the engine session ----

void TVOZDatabase::CreateHandle() {
    auto Session = std::make_shared<TVOZLocalSession>();
    Session->SetDatabaseName(FDatabaseName);
    Session->SetDatabaseFileName(FDatabaseFileName);
    *Session->GetPassword() = FPassword;
    Session->SetPageSize(static_cast<int32_t>(FPageSize));
    Session->SetPageCountInExtent(static_cast<int32_t>(FPageCountInExtent));
    Session->SetPageCacheSize(FPageCacheSize);
    Session->SetMaxSessionCount(static_cast<int32_t>(FMaxConnections));
    Session->SetReadOnly(FReadOnlyRequested);
    Session->SetExclusive(FExclusive);
    Session->SetMultiUser(FMultiUser);
    if (FMultiUser) Session->SetSessionName(FSessionName);
    // The token lets the engine session pass only to components of the
    // same session (SetHandle).
    if (FSession) Session->SetSessionComponentManager(FSession->Token());
    FAcquiredHandle = false;
    FHandle = std::move(Session);
}

void TVOZDatabase::DestroyHandle() {
    // Nil first, so the component is closed whatever the disconnect says.
    std::shared_ptr<TVOZLocalSession> Going = std::move(FHandle);
    FHandle.reset();
    // A shared engine session stays with the components still using it;
    // the last one disconnects it.
    if (Going && Going.use_count() == 1 && !FAcquiredHandle) Going->SetConnected(false);
}

void TVOZDatabase::ConnectHandle(const rtl::FileLook* Look) {
    if (Look)
        FHandle->ConnectWithLook(*Look);
    else
        FHandle->SetConnected(true);
}

void TVOZDatabase::SetHandle(TVOZLocalSession* Value) {
    if (Connected()) Close();
    if (!Value) return;
    CheckDatabaseName();
    CheckSessionName(true);
    if (Value->SessionComponentManager() != FSession->Token()) db::DatabaseError(SHandleOtherSession, this);
    // Not ours: Close lets it go without disconnecting or freeing it.
    FHandle = std::shared_ptr<TVOZLocalSession>(Value, [](TVOZLocalSession*) {});
    FSession->DBNotification(dbOpen, this);
    FAcquiredHandle = true;
}

// ---- open ----

void TVOZDatabase::Open() {
    if (FHandle) return;
    bool DesignTime = FOwner && FOwner->Designing();
    try {
        OpenUnderSessionLock();
    } catch (const rtl::Exception& E) {
        if (!DesignTime) throw;
        ui::MessageDlg(E.what(), ui::mtError, ui::mbOK);
    }
}

void TVOZDatabase::OpenUnderSessionLock() {
    bool DesignTime = FOwner && FOwner->Designing();
    CheckDatabaseName();
    CheckSessionName(true);
    if (FHandleShared) {
        for (TVOZDatabase* Other : FSession->FDatabases) {
            if (Other == this || !Other->FHandle || !Other->HandleShared() ||
                !SameName(Other->DatabaseName(), FDatabaseName))
                continue;
            // Counted by both: the engine session lives until the last of
            // them closes.
            FHandle = Other->FHandle;
            FAcquiredHandle = false;
            if (!DesignTime) FReadOnly = FHandle->ReadOnly();
            FSession->DBNotification(dbOpen, this);
            return;
        }
    }
    FSession->LockSession();
    struct TUnlock {
        TVOZSession* Session;
        ~TUnlock() { Session->UnlockSession(); }
    } Unlock{FSession};

    // The look that finds the file there also serves the engine session's
    // connect (its identity and read-only attribute), but only the first
    // one: a second try follows a question to the user, after which the
    // file is looked at afresh.
    rtl::FileLook Look;
    const rtl::FileLook* FreshLook = nullptr;
    if (!FTemporary) {
        if (!LookAtFile(Look)) db::DatabaseErrorFmt(SDatabaseFileMissing, this, rtl::UTF8Text{FDatabaseFileName});
        FreshLook = &Look;
    }
    for (;;) {
        try {
            CreateHandle();
            if (!FHandle) db::DatabaseError(SDatabaseOpenError, this);
            const rtl::FileLook* ThisLook = FreshLook;
            FreshLook = nullptr;
            ConnectHandle(ThisLook);
            if (FHandle->RepairNeeded() && !FSilentMode && !IsDesignMode) {
                bool Convert = OpenFileVersion(*FHandle) < VOZLowestCurrentVersion;
                bool DoRepair = false;
                if (Convert)
                    DoOnNeedConvert(DoRepair);
                else
                    DoOnNeedRepair(DoRepair);
                if (DoRepair) RepairAtOpen(Convert);
            }
            break;
        } catch (const EVOZException& E) {
            try {
                DestroyHandle();
            } catch (...) {
                // The open's own error is the one to report.
            }
            if (E.NativeError == err::E30445.Code && GetPassword()) continue;
            throw;
        } catch (...) {
            try {
                DestroyHandle();
            } catch (...) {
            }
            throw;
        }
    }
    if (!DesignTime) {
        FReadOnly = FHandle->ReadOnly();
        FPassword.CryptoAlgorithm = FHandle->Password().CryptoAlgorithm;
        if (FHandle->PageSize() > 0) FPageSize = static_cast<uint32_t>(FHandle->PageSize());
        if (FHandle->PageCountInExtent() > 0) FPageCountInExtent = static_cast<uint32_t>(FHandle->PageCountInExtent());
        if (FHandle->MaxSessionCount() > 0) FMaxConnections = static_cast<uint32_t>(FHandle->MaxSessionCount());
    }
    FSession->DBNotification(dbOpen, this);
}

void TVOZDatabase::RepairAtOpen(bool Convert) {
    (void)Convert;  // one rebuild serves both: it writes the current format
    DestroyHandle();
    std::string Log;
    {
        TRestoreFlag NoQuestions(FNoRequestAutoRepair, true);
        try {
            if (!GRepairAtOpen) throw EVOZException(err::E20238.Code, SRepairNotAvailable);
            Log = GRepairAtOpen(*this);
        } catch (const std::exception& E) {
            // The cause stays readable inside the conversion's error.
            throw EVOZException::Fmt(err::E20238, rtl::UTF8Text{std::string(E.what())});
        }
    }
    if (!Log.empty()) ui::MessageDlg(Log, ui::mtWarning, ui::mbOK);
    CreateHandle();
    ConnectHandle();
}

bool TVOZDatabase::GetPassword() {
    if (OnPassword) {
        bool Continue = false;
        OnPassword(*this, Continue);
        return Continue;
    }
    if (FSilentMode) return false;
    std::string Typed;
    bool Ok = false;
    try {
        Ok = ui::UiHooks().PasswordDialog("", Typed);
        if (Ok) {
            std::u16string Wide = rtl::UTF8ToUTF16(Typed);
            try {
                SetPasswordText(Wide);
            } catch (...) {
                VOZWipe(Wide.data(), Wide.size() * sizeof(char16_t));
                throw;
            }
            VOZWipe(Wide.data(), Wide.size() * sizeof(char16_t));
        }
    } catch (...) {
        VOZWipe(Typed.data(), Typed.size());
        throw;
    }
    VOZWipe(Typed.data(), Typed.size());
    return Ok;
}

void TVOZDatabase::DoOnNeedRepair(bool& DoRepair) {
    if (FNoRequestAutoRepair) {
        DoRepair = false;
        return;
    }
    if (OnNeedRepair) {
        OnNeedRepair(*this, DoRepair);
        return;
    }
    DoRepair = ui::MessageDlg(SAskRepair, ui::mtConfirmation, ui::mbYes | ui::mbNo) == ui::mrYes;
}

void TVOZDatabase::DoOnNeedConvert(bool& DoRepair) {
    if (FNoRequestAutoRepair) {
        DoRepair = false;
        return;
    }
    ui::MessageDlg(SConvertNotice, ui::mtInformation, ui::mbOK);
    DoRepair = true;
}

// ---- close ----

void TVOZDatabase::Close() {
    if (!FHandle) return;
    if (FSession) FSession->DBNotification(dbClose, this);
    FreeKept();
    std::exception_ptr Failure;
    try {
        CloseDataSets();
    } catch (...) {
        Failure = std::current_exception();
    }
    try {
        if (FAcquiredHandle) {
            FHandle.reset();
            FAcquiredHandle = false;
        } else {
            DestroyHandle();
        }
    } catch (...) {
        if (!Failure) Failure = std::current_exception();
    }
    FHandle.reset();
    FRefCount = 0;
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace voz
