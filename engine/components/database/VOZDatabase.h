// The database component: the one road of the program's data sets to one
// database, a file given by name and password or, by the database names
// "MEMORY" and "TEMP", the process's in-memory and temporary databases.
//
// Opening it makes and connects one engine session (TVOZLocalSession),
// which the component owns until it closes; data sets attach to it by its
// DatabaseName and make their cursors on that engine session. Components of
// one name with HandleShared set share one engine session: it stays alive
// until the last of them closes.
//
// Dialogs go through the user-interface hooks (platform/ui/hooks): the
// password request, the repair question and notices. With SilentMode set
// nothing is ever asked. The password lives in the component and in the
// engine session only; every copy is wiped when it is replaced or freed,
// and no message or log ever carries it.
//
// Used on the program's one thread. Open, CreateDatabase and name checks
// run under the global session lock (VOZSession.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset/VOZCopyCounts.h"
#include "engine/components/session/VOZSession.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZSecurity.h"
#include "platform/ui/hooks/WaitWindow.h"

namespace rtl {
struct FileLook;
}

namespace voz {

class TVOZLocalSession;
class TVOZDatabase;

// What a database component needs of a data set attached to it (the
// engine's data sets implement it).
class TVOZDatabaseDataSet {
public:
    virtual ~TVOZDatabaseDataSet() = default;
    // Closes the data set and releases every use flag it holds on the
    // database, which removes it from the database's list.
    virtual void Disconnect() = 0;
    // The database no longer counts this data set (it is closing and the
    // data set kept a use flag after Disconnect): drop every use flag and
    // the reference to the database without touching it.
    virtual void ForgetDatabase() = 0;
    // Query components are disconnected before the other data sets.
    virtual bool IsQuery() const { return false; }
};

// The rebuild of a database file at open (repair, or conversion of an old
// format): the rebuild operations install it. Returns the rebuild's log
// (empty when there is nothing to tell); raises when it fails.
using TVOZRepairAtOpen = std::function<std::string(TVOZDatabase& Database)>;
// Installs the rebuild at open (empty: none; an open that needs one fails
// with 20238) and returns the one installed before, so that a test can put
// it back. The components' start-up installs the repair of the rebuild
// operations (RepairDatabase).
TVOZRepairAtOpen SetRepairAtOpen(TVOZRepairAtOpen Repair);

// The database version as CurrentVersion shows it: "7.50 " whatever the
// locale's decimal separator.
std::string VOZCurrentVersionText();

// What a layer above keeps on an open database between its own uses (the
// SQL engine keeps the table components of its statements there). Freed
// whenever the database closes or stops keeping its connection, before its
// data sets close, so nothing kept outlives the connection it was made on.
class TVOZDatabaseKept {
public:
    virtual ~TVOZDatabaseKept() = default;
};

class TVOZDatabase : public db::TComponent,
                     public TVOZNotifiedComponent,
                     public TVOZSessionNamedComponent {
public:
    using TPasswordEvent = std::function<void(TVOZDatabase& Sender, bool& Continue)>;
    using TOnNeedRepairEvent = std::function<void(TVOZDatabase& Sender, bool& DoRepair)>;
    using TProgressEvent = std::function<void(TVOZDatabase& Sender, int32_t PercentDone, bool& Continue)>;
    using TNotifyEvent = std::function<void(TVOZDatabase& Sender)>;

    // The session is AOwner when that is a session, else the default
    // session; the component joins it. AOwner is the form or data module
    // that holds the component, if any (TVOZComponentOwner::Make).
    explicit TVOZDatabase(TVOZComponentOwner* AOwner = nullptr);
    // A component of a session (the session holds it; the session's
    // temporary components are made so).
    explicit TVOZDatabase(TVOZSession* ASession);
    // Closes, leaves its session.
    ~TVOZDatabase() override;

    // ---- open and close ----
    void Open();
    void Close();
    bool Connected() const { return FHandle != nullptr; }
    void SetConnected(bool Value);
    // Reading from a form: Connected is remembered until Loaded.
    void BeginLoading() { FLoading = true; }
    void Loaded();
    // Disconnects every attached data set, queries first; ends also when a
    // data set keeps a use flag.
    void CloseDataSets();

    // ---- settings ----
    const std::string& DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const std::string& Value);
    // The file's name in the system's own text (UTF-8), as the program and
    // the system carry it; unlike the component's other 8-bit texts it is
    // never code-page text, which cannot hold every letter of a folder name.
    const std::string& DatabaseFileName() const { return FDatabaseFileName; }
    void SetDatabaseFileName(const std::string& Value);
    // The 8-bit text of the password (code page bytes). Never logged.
    const std::string& Password() const { return FPassword.Password; }
    void SetPassword(const std::string& Value);
    // A password typed by the user; a character the code page cannot hold is
    // refused.
    void SetPasswordText(std::u16string_view Value);
    TVOZCryptoAlgorithm CryptoAlgorithm() const { return FPassword.CryptoAlgorithm; }
    void SetCryptoAlgorithm(TVOZCryptoAlgorithm Value) { FPassword.CryptoAlgorithm = Value; }
    const std::string& SessionName() const override { return FSessionName; }
    void SetSessionName(const std::string& Value) override;
    void AutoSessionInserted(TVOZSession& ASession) override;
    TVOZSession* Session() const { return FSession; }
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool Value);
    bool ReadOnly() const { return FReadOnly; }
    // What the program asks for; ReadOnly() is what the engine granted at
    // the last open (a file held single-user by another process opens
    // read-only), and each open asks again for what was asked.
    void SetReadOnly(bool Value) { FReadOnly = FReadOnlyRequested = Value; }
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool Value) { FExclusive = Value; }
    bool HandleShared() const { return FHandleShared; }
    void SetHandleShared(bool Value) { FHandleShared = Value; }
    bool MultiUser() const { return FMultiUser; }
    void SetMultiUser(bool Value) { FMultiUser = Value; }
    uint32_t MaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(uint32_t Value) { FMaxConnections = Value; }
    uint32_t PageSize() const { return FPageSize; }
    void SetPageSize(uint32_t Value) { FPageSize = Value; }
    uint32_t PageCountInExtent() const { return FPageCountInExtent; }
    void SetPageCountInExtent(uint32_t Value) { FPageCountInExtent = Value; }
    // The bytes of clean pages the engine caches for the file (taken at the
    // open that opens the file in this process; 64 MB unless set).
    int64_t PageCacheSize() const { return FPageCacheSize; }
    void SetPageCacheSize(int64_t Value) { FPageCacheSize = Value; }
    bool SilentMode() const { return FSilentMode; }
    void SetSilentMode(bool Value) { FSilentMode = Value; }
    bool DisableTempFiles() const { return FDisableTempFiles; }
    void SetDisableTempFiles(bool Value) { FDisableTempFiles = Value; }
    bool NoRequestAutoRepair() const { return FNoRequestAutoRepair; }
    void SetNoRequestAutoRepair(bool Value) { FNoRequestAutoRepair = Value; }
    bool Temporary() const { return FTemporary; }
    void SetTemporary(bool Value) { FTemporary = Value; }
    std::string CurrentVersion() const { return VOZCurrentVersionText(); }
    TVOZComponentOwner* Owner() const { return FOwner; }
    bool Destroying() const { return FDestroying; }

    // ---- the engine session ----
    // The engine session while open; nil while closed.
    TVOZLocalSession* Handle() const { return FHandle.get(); }
    // Takes an engine session prepared by the caller with this session's
    // token; the caller keeps it (Close does not free it). Nil closes.
    void SetHandle(TVOZLocalSession* Value);

    // ---- reference count of opens through the session ----
    int32_t RefCount() const { return FRefCount; }

    // ---- what a layer above keeps on the open database ----
    TVOZDatabaseKept* Kept() const { return FKept.get(); }
    void SetKept(std::unique_ptr<TVOZDatabaseKept> Value) { FKept = std::move(Value); }
    // Frees what is kept (its table components close); nothing when none.
    void FreeKept();

    // ---- attached data sets ----
    int32_t DataSetCount() const { return static_cast<int32_t>(FDataSets.size()); }
    TVOZDatabaseDataSet* GetDataSet(int32_t Index) const { return FDataSets.at(static_cast<size_t>(Index)); }
    // Called by a data set when it takes its first use flag / drops its last.
    void AddDataSet(TVOZDatabaseDataSet* DataSet);
    void RemoveDataSet(TVOZDatabaseDataSet* DataSet);

    // ---- database-level operations ----
    void CreateDatabase();
    // Raises when the file cannot be deleted.
    void DeleteDatabase();
    // Moves the file and its rollback journal; refused over an existing
    // file and while the file is open anywhere.
    void RenameDatabase(const std::string& NewDatabaseFileName);
    void TruncateDatabase();
    void MakeExecutableDatabase(const std::string& ExeStubFileName, const std::string& ExeDbFileName);
    int32_t GetDBFileConnectionsCount();
    void FlushBuffers();
    // The table names; raises when the database cannot be opened (the list
    // is then unchanged). Leaves the component as connected as it found it.
    void GetTablesList(std::vector<std::string>& List);
    // Whether the table exists; raises when the database cannot be opened,
    // so that "cannot tell" is never taken for "no such table". Leaves the
    // component connected.
    bool TableExists(const std::string& TableName);
    // Whether the file DatabaseFileName exists.
    bool Exists() const;
    void StartTransaction();
    void Commit(bool DoFlushBuffers = true);
    void Rollback();
    bool InTransaction() const;

    // ---- rebuild operations (engine/components/rebuild/) ----
    // Each rebuilds the whole closed database, table by table, into a new
    // file with the component's or the new settings, and leaves the
    // component closed. The new file is written and made durable before it
    // is renamed over the database file (the folder made durable after);
    // the database file is never deleted first. A rebuild that fails or is
    // stopped deletes the new file and leaves the database file untouched.
    // A rebuild that ignores errors (a repair) first copies the database file
    // to a backup beside it and keeps that backup, saying so in its log,
    // whenever anything went wrong. A new file that is the database's own
    // file (by device and inode) is refused with 20014. Progress goes to the
    // operation's events, else to the wait window (none in SilentMode).
    //
    // Into NewDatabaseFileName; 30456 with the log when the copy failed.
    bool CompactDatabase(const std::string& NewDatabaseFileName);
    // In place, through DatabaseFileName + ".tmp".
    bool CompactDatabase();
    // Errors ignored, damaged parts skipped and logged; the database file
    // stays, with a backup beside it when anything went wrong.
    bool RepairDatabase(const std::string& NewDatabaseFileName, std::string& Log);
    // In place; the log ("Unknown error" for a failure that logged nothing).
    std::string RepairDatabase();
    // What the last rebuild (a repair above all) kept of the records it
    // could not read whole, summed over its tables: records stored with
    // values NULL, those values, records not copied. Each is also a line
    // of its log.
    const TVOZCopyCounts& RebuildCounts() const { return FRebuildCounts; }
    // In place with the new password (and cipher); Password and
    // CryptoAlgorithm take the new values. A copy that fails or is stopped
    // raises (30456 with the log): a failure never reads as an empty log.
    std::string ChangePassword(const std::string& NewPassword);
    std::string ChangePassword(const std::string& NewPassword, TVOZCryptoAlgorithm NewCryptoAlgorithm);
    // In place with all new settings (20274 for NewMaxConnections <= 0).
    bool ChangeDatabaseSettings(std::string& Log, bool IgnoreErrors, const std::string& NewPassword,
                                TVOZCryptoAlgorithm NewCryptoAlgorithm, uint32_t NewPageSize,
                                uint32_t NewPageCountInExtent, int32_t NewMaxConnections);
    // The common engine: copies every table into a new database file made
    // with the given settings; true when the copy ran to its end and (unless
    // IgnoreErrors) nothing was logged. The new file stays where it is.
    bool InternalCopyDatabase(const std::string& NewDatabaseFileName, std::string& Log, bool IgnoreErrors,
                              const std::string& NewPassword, TVOZCryptoAlgorithm NewCryptoAlgorithm,
                              uint32_t NewPageSize, uint32_t NewPageCountInExtent, uint32_t NewMaxConnections,
                              const TNotifyEvent& BeforeEvent, const TProgressEvent& ProgressEvent,
                              const TNotifyEvent& AfterEvent);
    // The wait window of the rebuild under way, or nil.
    ui::TWaitWindow* frmWait() const { return FfrmWait.get(); }

    // ---- checks (database errors raised for the component) ----
    void CheckActive();
    void CheckInactive();
    void CheckConnected();
    void CheckDatabaseName();
    void CheckSessionName(bool Required);
    void ValidateName(const std::string& Name);

    // ---- events ----
    TPasswordEvent OnPassword;
    TOnNeedRepairEvent OnNeedRepair;
    TNotifyEvent BeforeRepair, AfterRepair, BeforeCompact, AfterCompact, BeforeChangePassword,
        AfterChangePassword, BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
    TProgressEvent OnRepairProgress, OnCompactProgress, OnChangePasswordProgress, OnChangeDatabaseSettingsProgress;

    void Notification(db::TComponent* AComponent, TOperation Operation) override;

    // Asks for the password again after 30445: OnPassword, else (not silent)
    // the password dialog. True: try again.
    bool GetPassword();
    void DoOnNeedRepair(bool& DoRepair);
    void DoOnNeedConvert(bool& DoRepair);

private:
    friend class TVOZSession;

    void Init(TVOZSession* ASession);
    void CreateHandle();
    void DestroyHandle();
    // Look: a look at the file taken just now (LookAtFile), which the
    // engine session takes instead of looking again; nil: none.
    void ConnectHandle(const rtl::FileLook* Look = nullptr);
    // Exists, with what the look found of a file that is there.
    bool LookAtFile(rtl::FileLook& Look) const;
    void RepairAtOpen(bool Convert);
    void OpenUnderSessionLock();
    void IncRefCount() { ++FRefCount; }
    void DecRefCount() { if (FRefCount > 0) --FRefCount; }
    // The session went away: close and forget it.
    void SessionRemoved();
    // The rebuild operations' handlers: the operation's event when assigned,
    // else the wait window (none in SilentMode); Repair shows it at once.
    void RebuildBefore(const TNotifyEvent& Event, const char* Text, bool Repair);
    void RebuildProgress(const TProgressEvent& Event, int32_t PercentDone, bool& Continue, bool Repair);
    void RebuildAfter(const TNotifyEvent& Event);
    enum class TRebuildKind { Compact, Repair, ChangePassword, ChangeSettings };
    struct TRebuildSettings {
        TVOZPassword Password;
        uint32_t PageSize = 0;
        uint32_t PageCountInExtent = 0;
        uint32_t MaxConnections = 0;
    };
    TRebuildSettings CurrentRebuildSettings() const;
    // The checks of a rebuild of a closed database, and one open and close
    // that proves file and password.
    void CheckRebuildable(bool Inactive);
    // InternalCopyDatabase into NewFile with the operation's handlers; the
    // new file is deleted when that raises or returns false, else
    // PutInPlace (when given) runs. With IgnoreErrors the database file is
    // first copied to a backup, kept (and named in the log) unless all went
    // well. False ("Unknown error" when nothing was logged) when the copy
    // did not run to its end.
    bool RebuildInto(const std::string& NewFile, std::string& Log, bool IgnoreErrors,
                     const TRebuildSettings& Settings, TRebuildKind Kind,
                     const std::function<void()>& PutInPlace = {});
    // A rebuild through DatabaseFileName + ".tmp" put in place when it ran
    // to its end (see the rebuild operations above); false, with the log
    // telling why ("Unknown error" when nothing was logged), when it did not.
    bool RebuildInPlace(std::string& Log, bool IgnoreErrors, const TRebuildSettings& Settings, TRebuildKind Kind);

    std::vector<TVOZDatabaseDataSet*> FDataSets;
    std::unique_ptr<TVOZDatabaseKept> FKept;
    TVOZCopyCounts FRebuildCounts;
    bool FKeepConnection = true;
    bool FTemporary = false;
    bool FStreamedConnected = false;
    bool FAcquiredHandle = false;
    bool FHandleShared = false;
    bool FReadOnly = false;
    bool FReadOnlyRequested = false;
    bool FExclusive = false;
    int32_t FRefCount = 0;
    // Shared with the other components of the name when HandleShared.
    std::shared_ptr<TVOZLocalSession> FHandle;
    TVOZSession* FSession = nullptr;
    TVOZComponentOwner* FOwner = nullptr;
    std::string FSessionName;
    std::string FDatabaseName;
    std::string FDatabaseFileName;
    // The password text and the cipher of a new or re-encrypted database.
    TVOZPassword FPassword;
    uint32_t FPageSize = 4096;
    uint32_t FPageCountInExtent = 8;
    int64_t FPageCacheSize = DefaultPageCacheSize;
    bool FNoRequestAutoRepair = false;
    bool FSilentMode = false;
    bool FMultiUser = false;
    uint32_t FMaxConnections = 500;
    bool FDisableTempFiles = false;
    bool FLoading = false;
    bool FDestroying = false;
    std::unique_ptr<ui::TWaitWindow> FfrmWait;
};

}  // namespace voz
