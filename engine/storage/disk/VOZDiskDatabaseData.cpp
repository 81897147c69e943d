// TVOZDiskDatabaseData: life, the file's open, close and creation, and the
// settings read from the open file.
#include "engine/storage/disk/VOZDiskDatabaseData.h"

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// The first page the directory gives for one of the database-wide files; a
// directory that lists none is a damaged file.
int32_t ListedFirstPage(const TVOZSystemDirectory& Directory, TVOZDBFileType FileType) {
    const int32_t page = Directory.GetFileFirstPageNo(FileType);
    if (page < 0)
        throw EVOZException::Fmt(err::E30508,
                                 rtl::Format("the system directory lists no file of type %d", static_cast<int>(FileType)));
    return page;
}

}  // namespace

TVOZDiskDatabaseData::TVOZDiskDatabaseData() = default;

TVOZDiskDatabaseData::~TVOZDiskDatabaseData() {
    // The tables still use the page manager: they go first.
    while (TableDataCount() > 0) FreeTableData(TableData(0));
    CloseDatabase();
}

TVOZDiskPageManager* TVOZDiskDatabaseData::DiskPageManager() const {
    return static_cast<TVOZDiskPageManager*>(FPageManager.get());
}

void TVOZDiskDatabaseData::OpenDatabase(TVOZBaseSession* Session, bool Exclusive, bool& RepairNeeded) {
    TVOZDatabaseDataLock lock(*this);
    auto manager = std::make_unique<TVOZDiskPageManager>();
    TVOZDiskPageManager* pm = manager.get();
    // Every retry of the file's locks waits with this database's lock let
    // go, so that the other threads of the process are not held up by it.
    pm->OnPause = [this](uint32_t ms) { PauseUnlocked(ms); };
    // A bulk insert's thousands of new pages are marked in the maps a run
    // at a time.
    pm->SetMarksAhead(true);
    SetPageManager(std::move(manager));
    FMultiUser = Session->MultiUser();
    try {
        // The connecting session's look at the file (TVOZLocalSession::Connect)
        // tells its read-only attribute.
        const rtl::FileLook* look = Session->ConnectLook();
        pm->OpenDatabase(FDatabaseName, FPassword, FReadOnly, RepairNeeded, Exclusive, FMultiUser,
                         look ? std::optional<bool>(look->ReadOnly) : std::nullopt);
        FPassword = *pm->GetPassword();
        FPageSize = pm->PageSize();
        FPageCountInExtent = pm->DBHeader()->PageCountInExtent;
        pm->SetCacheSize(FPageCacheSize);

        FSystemDir.emplace(pm);
        FSystemDir->LoadDirectory();
        FActiveSessionsFile.emplace(pm);
        FActiveSessionsFile->OpenFile(ListedFirstPage(*FSystemDir, dbftActiveSessionsList));
        FMaxSessionCount = FActiveSessionsFile->MaxSessionCount();
        FTableListFile.emplace(pm);
        FTableListFile->OpenFile(ListedFirstPage(*FSystemDir, dbftTablesList));
        FTableListFile->Load();
        FTableLockManager.emplace(FMaxSessionCount, pm);
    } catch (...) {
        CloseDatabase();
        throw;
    }
}

void TVOZDiskDatabaseData::CloseDatabase() {
    TVOZDatabaseDataLock lock(*this);
    // The sessions file goes first and with it the single-user hold: the
    // page manager's close (pages marked ahead given back) must not count
    // on it.
    if (TVOZDiskPageManager* pm = DiskPageManager()) pm->SetSoleWriter(false);
    FSystemDir.reset();
    FTableListFile.reset();
    FActiveSessionsFile.reset();
    FTableLockManager.reset();
    FSingleUserConnected = false;
    if (TVOZDiskPageManager* pm = DiskPageManager()) {
        // Closing wipes the page manager's password and every cached key
        // schedule; the closed database keeps no key either.
        pm->CloseDatabase();
        FPageManager.reset();
    }
    VOZClearCipherKeyCache();
}

void TVOZDiskDatabaseData::CreateDatabase() {
    TVOZDatabaseDataLock lock(*this);
    if (FPageSize < MinPageSize || FPageSize > UINT16_MAX || FPageCountInExtent < 1 ||
        FPageCountInExtent > UINT16_MAX)
        throw EVOZException::Fmt(err::E30508, rtl::Format("page size %d with %d pages per extent cannot be used",
                                                          FPageSize, FPageCountInExtent));
    auto pm = std::make_unique<TVOZDiskPageManager>();
    pm->OnPause = [this](uint32_t ms) { PauseUnlocked(ms); };
    // Declared after the page manager, so that they go before it.
    std::unique_ptr<TVOZSystemDirectory> directory;
    std::unique_ptr<TVOZActiveSessionsFile> sessions;
    std::unique_ptr<TVOZTableListFile> tables;
    try {
        pm->CreateAndOpenDatabase(FDatabaseName, FPassword, static_cast<uint16_t>(FPageSize),
                                  static_cast<uint16_t>(FPageCountInExtent));
        directory = std::make_unique<TVOZSystemDirectory>(pm.get());
        sessions = std::make_unique<TVOZActiveSessionsFile>(pm.get());
        tables = std::make_unique<TVOZTableListFile>(pm.get());
        // The directory is the first page added to the new file: page 2,
        // where every open looks for it.
        directory->CreateDirectory();
        directory->CreateFile(dbftActiveSessionsList, sessions->CreateFile(FMaxSessionCount));
        directory->CreateFile(dbftTablesList, tables->CreateFile());
        directory->SaveDirectory();
        pm->ApplyChanges(SYSTEM_SESSION_ID);
    } catch (...) {
        tables.reset();
        sessions.reset();
        directory.reset();
        pm->CloseDatabase();
        throw;
    }
    tables.reset();
    sessions.reset();
    directory.reset();
    pm->CloseDatabase();
}

void TVOZDiskDatabaseData::SetPassword(const TVOZPassword& Value) {
    TVOZDatabaseDataLock lock(*this);
    // The open file keeps the key its pages are coded with: a new password
    // takes effect when the file is opened (or created) next, after a copy
    // has re-coded the pages. The key schedules of the old text do not stay
    // behind either way.
    FPassword = Value;
    VOZClearCipherKeyCache();
}

bool TVOZDiskDatabaseData::Encrypted() const {
    const TVOZDiskPageManager* pm = DiskPageManager();
    return pm && pm->Encrypted();
}

void TVOZDiskDatabaseData::TruncateDatabase() {
    if (TVOZDiskPageManager* pm = DiskPageManager()) {
        CheckWritable();
        pm->TruncateDatabase();
    }
}

int32_t TVOZDiskDatabaseData::GetDBFileConnectionsCount() {
    return FActiveSessionsFile ? FActiveSessionsFile->GetDBFileConnectionsCount() : 0;
}

bool TVOZDiskDatabaseData::SuppressDBHeaderErrors() const {
    TVOZDiskPageManager* pm = DiskPageManager();
    return pm && pm->FreeSpaceManager() && pm->FreeSpaceManager()->SuppressDBHeaderErrors();
}

void TVOZDiskDatabaseData::SetSuppressDBHeaderErrors(bool Value) {
    TVOZDiskPageManager* pm = DiskPageManager();
    if (pm && pm->FreeSpaceManager()) pm->FreeSpaceManager()->SetSuppressDBHeaderErrors(Value);
}

void TVOZDiskDatabaseData::CheckWritable() const {
    if (FReadOnly) throw EVOZException::Fmt(err::E20212, FDatabaseName);
}

}  // namespace voz
