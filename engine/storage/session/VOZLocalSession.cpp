// Connecting, creating, table lists and transactions of the local session.
#include "engine/storage/session/VOZLocalSession.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <string>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/storage/core/VOZDatabaseData.h"
#include "engine/storage/session/VOZDBDataList.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UTF.h"

namespace voz {

namespace {

constexpr const char* MemoryDatabaseName = "MEMORY";
constexpr const char* TempDatabaseName = "TEMP";

}  // namespace

TVOZLocalSession::TVOZLocalSession() : FPageSize(DefaultPageSize), FPageCountInExtent(DefaultExtentPageCount) {}

TVOZLocalSession::~TVOZLocalSession() {
    if (!FDatabaseData) return;
    try {
        Disconnect();
    } catch (...) {
        // The session is gone either way; Disconnect detached it first.
    }
}

bool TVOZLocalSession::IsProcessDatabaseName() const {
    return FDatabaseName == MemoryDatabaseName || FDatabaseName == TempDatabaseName;
}

bool TVOZLocalSession::IsAppropriateDatabaseData(TVOZDatabaseData* DBData) {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    if (IsProcessDatabaseName()) return list.FindProcessDatabase(FDatabaseName) == DBData;
    return DBData && list.FindFileDatabase(TVOZDatabaseFileKey::Of(FDatabaseFileName), FSessionName) == DBData;
}

TVOZDatabaseData* TVOZLocalSession::FindDatabaseData() {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    if (IsProcessDatabaseName()) return list.FindProcessDatabase(FDatabaseName);
    return list.FindFileDatabase(TVOZDatabaseFileKey::Of(FDatabaseFileName), FSessionName);
}

TVOZDatabaseData* TVOZLocalSession::CreateDatabaseData() {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    return CreateDatabaseData(TVOZDatabaseFileKey::Of(FDatabaseFileName));
}

TVOZDatabaseData* TVOZLocalSession::CreateDatabaseData(const TVOZDatabaseFileKey& Key) {
    // The storage carries a file's name in UTF-16 (NewFileDatabaseData): a
    // name that is no UTF-8 would come back from there as another name, so
    // it is refused before any file is touched.
    // An ASCII name is one of those: most names are, and are passed at once.
    const bool ascii = std::all_of(FDatabaseFileName.begin(), FDatabaseFileName.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && rtl::UTF16ToUTF8(rtl::UTF8ToUTF16(FDatabaseFileName)) != FDatabaseFileName)
        throw EVOZException::Fmt(err::E30364, rtl::UTF8Text{FDatabaseFileName}, EILSEQ,
                                 rtl::UTF8Text{rtl::SysErrorMessage(EILSEQ)});
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    std::unique_ptr<TVOZDatabaseData> db = NewFileDatabaseData();
    // From here on the object frees itself with its last session
    // (FreeIfNoSessionsConnected); the list only refers to it.
    TVOZDatabaseData* raw = db.release();
    list.AddFileDatabase(raw, Key, FSessionName);
    return raw;
}

TVOZDatabaseData* TVOZLocalSession::FindOrCreateDatabaseData() { return FindOrCreateDatabaseData(nullptr); }

TVOZDatabaseData* TVOZLocalSession::FindOrCreateDatabaseData(const rtl::FileLook* Look) {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    if (IsProcessDatabaseName()) {
        if (TVOZDatabaseData* db = list.FindProcessDatabase(FDatabaseName)) return db;
        // The process-wide databases are made at start and never by a session.
        throw rtl::Exception("Database " + FDatabaseName + " is not available in this process");
    }
    // One look at the file names it for the search and for the new entry:
    // the list's lock is held across both, so the file is the same one.
    const TVOZDatabaseFileKey key = Look ? TVOZDatabaseFileKey::Of(*Look) : TVOZDatabaseFileKey::Of(FDatabaseFileName);
    if (TVOZDatabaseData* db = list.FindFileDatabase(key, FSessionName)) return db;
    return CreateDatabaseData(key);
}

void TVOZLocalSession::FreeIfUnused(TVOZDatabaseData* DBData) {
    if (DBData && IsFileDatabase(DBData)) DBData->FreeIfNoSessionsConnected();
}

void TVOZLocalSession::SetConnected(bool Value) {
    if (Value == GetConnected()) return;
    if (Value)
        Connect(nullptr);
    else
        Disconnect();
}

void TVOZLocalSession::ConnectWithLook(const rtl::FileLook& Look) {
    if (!GetConnected()) Connect(&Look);
}

void TVOZLocalSession::Connect(const rtl::FileLook* Look) {
    // Refused at every connect, whether or not this one opens the file (an
    // open of a file already open takes no cache size of its own).
    if (FPageCacheSize < 0 || FPageCacheSize > MaxPageCacheSize)
        throw EVOZException::Fmt(err::E30458, std::to_string(FPageCacheSize), std::to_string(MaxPageCacheSize));
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    // One look at the file serves the search of the open databases and the
    // open's test of the read-only attribute; a file it does not find is
    // searched by its path, and the open looks again.
    rtl::FileLook own;
    if (!Look && !IsProcessDatabaseName() && rtl::LookAtFile(FDatabaseFileName, own) == 0) Look = &own;
    TVOZDatabaseData* db = FindOrCreateDatabaseData(Look);
    try {
        // The open that this connect may make takes the look, for this
        // call only.
        struct TLookLent {
            const rtl::FileLook*& Lent;
            ~TLookLent() { Lent = nullptr; }
        } lent{LConnectLook};
        LConnectLook = Look;
        db->ConnectSession(this);
    } catch (...) {
        // Never connected: the session stays detached and an object that
        // only this connect made is freed again.
        FreeIfUnused(db);
        throw;
    }
    try {
        FReadOnly = db->ReadOnly();
        if (IsFileDatabase(db)) {
            TVOZFileDatabaseSettings settings;
            GetFileDatabaseSettings(db, settings);
            if (settings.Encrypted && !settings.Password.Password.empty() &&
                settings.Password.Password != FPassword.Password)
                throw EVOZException(err::E20298);
            FPassword = settings.Password;
            FPageSize = settings.PageSize;
            FPageCountInExtent = settings.PageCountInExtent;
            FMaxSessionCount = settings.MaxSessionCount;
            // The file exists now: an object listed by path takes its
            // identity, so that every later name of the file finds it.
            list.RefreshFileKey(db, FDatabaseFileName);
        }
    } catch (...) {
        // Connected to a database it may not use: detached again at once,
        // so that the session never looks connected after a failed connect.
        try {
            db->DisconnectSession(this);
        } catch (...) {
        }
        FreeIfUnused(db);
        throw;
    }
    FDatabaseData = db;
}

void TVOZLocalSession::Disconnect() {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    TVOZDatabaseData* db = FDatabaseData;
    // Not connected afterwards in every case, and no transaction is left
    // open on a database the session no longer has.
    FDatabaseData = nullptr;
    FInTransaction = false;
    std::exception_ptr failure;
    try {
        db->DisconnectSession(this);
    } catch (...) {
        failure = std::current_exception();
    }
    FreeIfUnused(db);
    if (failure) std::rethrow_exception(failure);
}

bool TVOZLocalSession::GetSuppressDBHeaderErrors() {
    return FDatabaseData && IsFileDatabase(FDatabaseData) && GetFileSuppressDBHeaderErrors(FDatabaseData);
}

void TVOZLocalSession::SetSuppressDBHeaderErrors(bool Value) {
    if (FDatabaseData && IsFileDatabase(FDatabaseData)) SetFileSuppressDBHeaderErrors(FDatabaseData, Value);
}

void TVOZLocalSession::SetRepairMode(bool Value) {
    if (FDatabaseData && IsFileDatabase(FDatabaseData)) SetFileRepairMode(FDatabaseData, Value);
}

void TVOZLocalSession::CreateDatabase() {
    TVOZDBDataList& list = DBDataList();
    TVOZDBDataListLock lock(list);
    if (IsProcessDatabaseName() || FindDatabaseData()) throw EVOZException(err::E20092);
    TVOZDatabaseData* db = CreateDatabaseData();
    std::exception_ptr failure;
    try {
        db->CreateDatabase();
    } catch (...) {
        failure = std::current_exception();
    }
    FreeIfUnused(db);
    FDatabaseData = nullptr;
    if (failure) std::rethrow_exception(failure);
}

void TVOZLocalSession::GetTablesList(std::vector<std::string>& List) {
    ConnectedForOneCall([&](TVOZDatabaseData* db) { db->GetTablesList(List); });
}

bool TVOZLocalSession::TableExists(const std::string& TableName) {
    bool exists = false;
    ConnectedForOneCall([&](TVOZDatabaseData* db) { exists = db->TableExists(TableName); });
    return exists;
}

void TVOZLocalSession::ConnectedForOneCall(const std::function<void(TVOZDatabaseData*)>& Call) {
    if (FDatabaseData) {
        Call(FDatabaseData);
        return;
    }
    // A database object answers only while a session holds it open: the
    // session connects for the call and leaves again, so that it never
    // looks connected afterwards.
    Connect(nullptr);
    try {
        Call(FDatabaseData);
    } catch (...) {
        try {
            Disconnect();
        } catch (...) {
        }
        throw;
    }
    Disconnect();
}

void TVOZLocalSession::StartTransaction() {
    if (FDatabaseData && !FDatabaseData->SupportsTransactions())
        throw EVOZException::Fmt(err::E10445, FDatabaseData->DatabaseName());
    FInTransaction = true;
}

void TVOZLocalSession::Commit(bool DoFlushBuffers) {
    if (!FInTransaction || !FDatabaseData) {
        FInTransaction = false;
        throw EVOZException(err::E20229);
    }
    FDatabaseData->Commit(FSessionID, DoFlushBuffers);
    FInTransaction = false;
}

void TVOZLocalSession::Rollback() {
    if (!FInTransaction || !FDatabaseData) {
        FInTransaction = false;
        throw EVOZException(err::E20229);
    }
    FDatabaseData->Rollback(FSessionID);
    FInTransaction = false;
}

void TVOZLocalSession::FlushBuffers() {
    if (FDatabaseData) FDatabaseData->FlushBuffers();
}

void TVOZLocalSession::TruncateDatabase() {
    if (FDatabaseData && IsFileDatabase(FDatabaseData)) TruncateFileDatabase(FDatabaseData);
}

int32_t TVOZLocalSession::GetDBFileConnectionsCount() {
    return FDatabaseData && IsFileDatabase(FDatabaseData) ? GetFileConnectionsCount(FDatabaseData) : 0;
}

}  // namespace voz
