// The local session's dealings with a database file's object: the one place
// that knows the disk engine's database class.
#include "engine/storage/VOZDiskDatabase.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

// This has no type check. In the session's code these operations are reached only after
// IsFileDatabase has held for the object.
TVOZDiskDatabaseData& Disk(TVOZDatabaseData* DBData) { return *static_cast<TVOZDiskDatabaseData*>(DBData); }

}  // namespace

std::unique_ptr<TVOZDatabaseData> TVOZLocalSession::NewFileDatabaseData() {
    auto db = std::make_unique<TVOZDiskDatabaseData>();
    // The UTF-8 file name is stored as UTF-16. CreateDatabaseData refuses any name that does not
    // survive that round trip before it gets here.
    db->SetDatabaseName(rtl::UTF8ToUTF16(FDatabaseFileName));
    db->SetReadOnly(FReadOnly);
    db->SetMaxSessionCount(FMaxSessionCount);
    db->SetPassword(FPassword);
    db->SetPageSize(FPageSize);
    db->SetPageCountInExtent(FPageCountInExtent);
    db->SetPageCacheSize(FPageCacheSize);
    // The session name is read as code page 1256, the same code page FindProcessDatabase uses to
    // compare names.
    db->SetSessionName(rtl::Cp1256ToWide(FSessionName));
    return db;
}

bool TVOZLocalSession::IsFileDatabase(TVOZDatabaseData* DBData) {
    // Yields false for a null pointer and for any object that is not of the disk class.
    return dynamic_cast<TVOZDiskDatabaseData*>(DBData) != nullptr;
}

void TVOZLocalSession::GetFileDatabaseSettings(TVOZDatabaseData* DBData, TVOZFileDatabaseSettings& Settings) {
    TVOZDiskDatabaseData& db = Disk(DBData);
    Settings.Password = db.Password();
    Settings.Encrypted = db.Encrypted();
    Settings.PageSize = db.PageSize();
    Settings.PageCountInExtent = db.PageCountInExtent();
    Settings.MaxSessionCount = db.MaxSessionCount();
}

bool TVOZLocalSession::GetFileSuppressDBHeaderErrors(TVOZDatabaseData* DBData) {
    return Disk(DBData).SuppressDBHeaderErrors();
}

void TVOZLocalSession::SetFileSuppressDBHeaderErrors(TVOZDatabaseData* DBData, bool Value) {
    Disk(DBData).SetSuppressDBHeaderErrors(Value);
}

void TVOZLocalSession::SetFileRepairMode(TVOZDatabaseData* DBData, bool Value) {
    // With no page manager, the repair flag is silently not set.
    if (TVOZDiskPageManager* pm = Disk(DBData).DiskPageManager()) pm->SetRepairMode(Value);
}

void TVOZLocalSession::TruncateFileDatabase(TVOZDatabaseData* DBData) { Disk(DBData).TruncateDatabase(); }

int32_t TVOZLocalSession::GetFileConnectionsCount(TVOZDatabaseData* DBData) {
    return Disk(DBData).GetDBFileConnectionsCount();
}

}  // namespace voz
