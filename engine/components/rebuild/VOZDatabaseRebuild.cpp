// The database component's rebuild operations: compact, repair, change of
// password and change of settings, each a copy of the whole database into a
// new file (VOZCopyDatabase.cpp) that then takes the database file's place
// by the protocol of VOZRebuildFiles.h.
#include <functional>
#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/rebuild/VOZRebuildFiles.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

constexpr const char* SUnknownError = "Unknown error";
constexpr const char* SBackupKept = "The original database file is kept as '%s'.\r\n";

// One row per rebuild kind: the operation name put into error messages, the wait-window text, and
// member pointers to the component's Before, Progress and After events, so that a single
// RebuildInto serves all four kinds.
struct TKindInfo {
    const char* Operation;
    const char* WaitText;
    TVOZDatabase::TNotifyEvent TVOZDatabase::*Before;
    TVOZDatabase::TProgressEvent TVOZDatabase::*Progress;
    TVOZDatabase::TNotifyEvent TVOZDatabase::*After;
};

// Kind is used as an index, so it must be 0 to 3; the rows follow the order Compact, Repair,
// ChangePassword, ChangeSettings, and the Info(0) and Info(2) calls below depend on that order.
const TKindInfo& Info(int Kind) {
    static const TKindInfo kinds[] = {
        {"CompactDatabase", "Compacting Database...", &TVOZDatabase::BeforeCompact, &TVOZDatabase::OnCompactProgress,
         &TVOZDatabase::AfterCompact},
        {"RepairDatabase", "Repairing Database...", &TVOZDatabase::BeforeRepair, &TVOZDatabase::OnRepairProgress,
         &TVOZDatabase::AfterRepair},
        {"ChangePassword", "Changing Database Password...", &TVOZDatabase::BeforeChangePassword,
         &TVOZDatabase::OnChangePasswordProgress, &TVOZDatabase::AfterChangePassword},
        {"ChangeDatabaseSettings", "Changing Database Settings...", &TVOZDatabase::BeforeChangeDatabaseSettings,
         &TVOZDatabase::OnChangeDatabaseSettingsProgress, &TVOZDatabase::AfterChangeDatabaseSettings},
    };
    return kinds[Kind];
}

}  // namespace

// Compact and repair carry over the database's own password, crypto algorithm, page size, extent
// page count and maximum connections, so the new file differs from the old one only in layout.
TVOZDatabase::TRebuildSettings TVOZDatabase::CurrentRebuildSettings() const {
    TRebuildSettings s;
    s.Password = FPassword;
    s.PageSize = FPageSize;
    s.PageCountInExtent = FPageCountInExtent;
    s.MaxConnections = FMaxConnections;
    return s;
}

// Compact requires a closed component (Inactive true); the other operations go through
// CheckConnected. Opening and closing once makes any open failure surface before a backup or a new
// file is made.
void TVOZDatabase::CheckRebuildable(bool Inactive) {
    CheckDatabaseName();
    CheckSessionName(true);
    if (Inactive)
        CheckInactive();
    else
        CheckConnected();
    Open();
    Close();
}

// PutInPlace runs only after a successful copy. If the copy throws, the new file is removed and
// the exception passes on; a false result also removes it.
bool TVOZDatabase::RebuildInto(const std::string& NewFile, std::string& Log, bool IgnoreErrors,
                               const TRebuildSettings& Settings, TRebuildKind Kind,
                               const std::function<void()>& PutInPlace) {
    const TKindInfo& info = Info(static_cast<int>(Kind));
    const bool repair = Kind == TRebuildKind::Repair;
    // A rebuild that ignores errors repairs tables in the database file as it
    // reads them: the file as it was is copied aside first, and kept unless
    // everything went well. Room for both copies is checked before either
    // is written.
    // Refused before anything is written (the copy itself refuses it too).
    if (rebuild_files::SameFile(NewFile, FDatabaseFileName))
        throw EVOZException::Fmt(err::E20014, rtl::UTF8Text{FDatabaseFileName});
    std::string backup;
    if (IgnoreErrors) {
        // Example: a 1 GB database needs more than 2 GB free, room for both the backup and the new
        // file. Free space is measured on the file system of NewFile.
        if (2 * rebuild_files::FileSize(FDatabaseFileName) > rebuild_files::FreeBytesFor(NewFile))
            throw EVOZException(err::E20303);
        backup = rebuild_files::MakeBackup(FDatabaseFileName);
    }
    bool done = false;
    try {
        // The lambdas route the copy's events to this kind's component events through the member
        // pointers. info refers to the static row, so it outlives every call.
        done = InternalCopyDatabase(
            NewFile, Log, IgnoreErrors, Settings.Password.Password, Settings.Password.CryptoAlgorithm,
            Settings.PageSize, Settings.PageCountInExtent, Settings.MaxConnections,
            [this, &info, repair](TVOZDatabase&) { RebuildBefore(this->*info.Before, info.WaitText, repair); },
            [this, &info, repair](TVOZDatabase&, int32_t Percent, bool& Continue) {
                RebuildProgress(this->*info.Progress, Percent, Continue, repair);
            },
            [this, &info](TVOZDatabase&) { RebuildAfter(this->*info.After); });
    } catch (...) {
        rebuild_files::RemoveRebuildFile(NewFile, FDatabaseFileName);
        throw;
    }
    if (!done) rebuild_files::RemoveRebuildFile(NewFile, FDatabaseFileName);
    if (done && PutInPlace) PutInPlace();
    // A failed or stopped rebuild always leaves some text in the log.
    if (!done && Log.empty()) Log = SUnknownError;
    if (!backup.empty()) {
        // The backup is deleted only when the rebuild succeeded with an empty log. A repair that
        // skipped records writes to the log, so its backup is kept and named in the log.
        if (done && Log.empty())
            rebuild_files::RemoveRebuildFile(backup, FDatabaseFileName);
        else
            Log += rtl::Format(SBackupKept, backup);
    }
    return done;
}

bool TVOZDatabase::RebuildInPlace(std::string& Log, bool IgnoreErrors, const TRebuildSettings& Settings,
                                  TRebuildKind Kind) {
    // Any leftover .tmp file is cleared first. That is safe because RemoveRebuildFile never
    // deletes a file that is the database file itself.
    const std::string newFile = FDatabaseFileName + ".tmp";
    // Left by a rebuild that was cut short; never the database itself.
    rebuild_files::RemoveRebuildFile(newFile, FDatabaseFileName);
    return RebuildInto(newFile, Log, IgnoreErrors, Settings, Kind,
                       [&] { rebuild_files::ReplaceFile(newFile, FDatabaseFileName); });
}

// ---- compact

bool TVOZDatabase::CompactDatabase(const std::string& NewDatabaseFileName) {
    CheckRebuildable(true);
    std::string log;
    // IgnoreErrors is false, so a table error throws from the copy. A false result here means the
    // user stopped the copy, and it is reported as E30456.
    if (!RebuildInto(NewDatabaseFileName, log, false, CurrentRebuildSettings(), TRebuildKind::Compact))
        throw EVOZException::Fmt(err::E30456, std::string(Info(0).Operation),
                                 rtl::UTF8Text{log.empty() ? SUnknownError : log});
    return true;
}

bool TVOZDatabase::CompactDatabase() {
    CheckRebuildable(true);
    std::string log;
    if (!RebuildInPlace(log, false, CurrentRebuildSettings(), TRebuildKind::Compact))
        throw EVOZException::Fmt(err::E30456, std::string(Info(0).Operation), rtl::UTF8Text{log});
    return true;
}

// ---- repair

bool TVOZDatabase::RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log) {
    CheckRebuildable(false);
    // Errors are ignored: the result tells whether the copy succeeded, and Log holds what was
    // skipped.
    return RebuildInto(NewDatabaseFileName, Log, true, CurrentRebuildSettings(), TRebuildKind::Repair);
}

std::string TVOZDatabase::RepairDatabase() {
    CheckRebuildable(false);
    std::string log;
    // The boolean result is dropped. Callers, including the repair at open, learn of a failure
    // only from the log, which then holds text.
    RebuildInPlace(log, true, CurrentRebuildSettings(), TRebuildKind::Repair);
    return log;
}

// ---- password and settings

std::string TVOZDatabase::ChangePassword(const std::string& NewPassword) {
    // Keeps the current crypto algorithm and changes only the password.
    return ChangePassword(NewPassword, FPassword.CryptoAlgorithm);
}

std::string TVOZDatabase::ChangePassword(const std::string& NewPassword, TVOZCryptoAlgorithm NewCryptoAlgorithm) {
    CheckRebuildable(false);
    TRebuildSettings settings = CurrentRebuildSettings();
    settings.Password = TVOZPassword(NewPassword, NewCryptoAlgorithm);
    std::string log;
    // Stopped or failed, the database keeps its password: that is reported,
    // never an empty log that reads as success.
    if (!RebuildInPlace(log, false, settings, TRebuildKind::ChangePassword))
        throw EVOZException::Fmt(err::E30456, std::string(Info(2).Operation), rtl::UTF8Text{log});
    // The component takes the new password only after the new file has replaced the old one, so it
    // can open the file that now has that name.
    FPassword = settings.Password;
    return log;
}

bool TVOZDatabase::ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                                          TVOZCryptoAlgorithm NewCryptoAlgorithm, uint32_t NewPageSize,
                                          uint32_t NewPageCountInExtent, int32_t NewMaxConnections) {
    CheckRebuildable(false);
    // The value is checked before the cast to unsigned, where -1 would become 4294967295.
    if (NewMaxConnections <= 0) throw EVOZException(err::E20274);
    TRebuildSettings settings;
    settings.Password = TVOZPassword(NewPassword, NewCryptoAlgorithm);
    settings.PageSize = NewPageSize;
    settings.PageCountInExtent = NewPageCountInExtent;
    settings.MaxConnections = static_cast<uint32_t>(NewMaxConnections);
    Log.clear();
    // On failure FPassword stays as it was, matching the file that is still in place.
    if (!RebuildInPlace(Log, IgnoreErrors, settings, TRebuildKind::ChangeSettings)) return false;
    FPassword = settings.Password;
    return true;
}

}  // namespace voz
