// The database component's file-level operations, table lists and
// transactions.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/storage/session/VOZLocalSession.h"
#include "platform/db/DBError.h"
#include "platform/rtl/Files.h"

namespace voz {

namespace {

constexpr const char* SCannotCreateDatabase = "Cannot create database";
constexpr const char* SCannotDeleteDatabase = "Cannot delete database file '%s': %s";
constexpr const char* SCannotRenameDatabase = "Cannot rename database file '%s' to '%s': %s";
constexpr const char* SCannotReadFile = "Cannot read file '%s'";
constexpr const char* SCannotWriteFile = "Cannot write file '%s'";
constexpr const char* SCannotTellExists = "Cannot tell whether database file '%s' exists: %s";
constexpr const char* SInTransaction = "Database is already within a transaction";

// Appends the whole file to Out.
bool AppendFile(const std::string& OSPath, std::ofstream& Out) {
    std::ifstream In(OSPath, std::ios::binary);
    if (!In) return false;
    Out << In.rdbuf();
    return !In.bad();
}

}  // namespace

bool TVOZDatabase::Exists() const {
    rtl::FileId Id;
    int Error = rtl::GetFileId(FDatabaseFileName, Id);
    if (Error == 0) return true;
    if (Error == ENOENT || Error == ENOTDIR) return false;
    // "Cannot tell" is never "not there": a caller would make a new file.
    db::DatabaseErrorFmt(SCannotTellExists, this, FDatabaseFileName, rtl::SysErrorMessage(Error));
}

void TVOZDatabase::CreateDatabase() {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckConnected();
    FSession->LockSession();
    struct TUnlock {
        TVOZSession* Session;
        ~TUnlock() { Session->UnlockSession(); }
    } Unlock{FSession};
    CreateHandle();
    if (!FHandle) db::DatabaseError(SCannotCreateDatabase, this);
    try {
        FHandle->CreateDatabase();
    } catch (...) {
        try {
            DestroyHandle();
        } catch (...) {
        }
        throw;
    }
    DestroyHandle();
}

void TVOZDatabase::DeleteDatabase() {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckConnected();
    int Error = rtl::DeleteFile(FDatabaseFileName);
    if (Error != 0) db::DatabaseErrorFmt(SCannotDeleteDatabase, this, FDatabaseFileName, rtl::SysErrorMessage(Error));
}

void TVOZDatabase::RenameDatabase(const std::string& NewDatabaseFileName) {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckConnected();
    if (std::rename(FDatabaseFileName.c_str(), NewDatabaseFileName.c_str()) != 0) {
        int Error = errno;
        db::DatabaseErrorFmt(SCannotRenameDatabase, this, FDatabaseFileName, NewDatabaseFileName,
                             rtl::SysErrorMessage(Error));
    }
    FDatabaseFileName = NewDatabaseFileName;
}

void TVOZDatabase::TruncateDatabase() {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckConnected();
    Open();
    try {
        FHandle->TruncateDatabase();
    } catch (...) {
        try {
            Close();
        } catch (...) {
        }
        throw;
    }
    Close();
}

void TVOZDatabase::MakeExecutableDatabase(const std::string& ExeStubFileName, const std::string& ExeDbFileName) {
    std::ofstream Out(ExeDbFileName, std::ios::binary | std::ios::trunc);
    if (!Out) db::DatabaseErrorFmt(SCannotWriteFile, this, ExeDbFileName);
    if (!AppendFile(ExeStubFileName, Out)) db::DatabaseErrorFmt(SCannotReadFile, this, ExeStubFileName);
    if (!AppendFile(FDatabaseFileName, Out)) db::DatabaseErrorFmt(SCannotReadFile, this, FDatabaseFileName);
    Out.close();
    if (!Out) db::DatabaseErrorFmt(SCannotWriteFile, this, ExeDbFileName);
}

int32_t TVOZDatabase::GetDBFileConnectionsCount() {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckActive();
    return FHandle->GetDBFileConnectionsCount();
}

void TVOZDatabase::FlushBuffers() {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckActive();
    FHandle->FlushBuffers();
}

void TVOZDatabase::GetTablesList(std::vector<std::string>& List) {
    bool WasConnected = Connected();
    std::vector<std::string> Names;
    try {
        Open();
        FHandle->GetTablesList(Names);
    } catch (...) {
        if (!WasConnected) {
            try {
                Close();
            } catch (...) {
            }
        }
        throw;
    }
    if (!WasConnected) Close();
    List = std::move(Names);
}

bool TVOZDatabase::TableExists(const std::string& TableName) {
    Open();
    return FHandle->TableExists(TableName);
}

void TVOZDatabase::StartTransaction() {
    CheckActive();
    if (FHandle->InTransaction()) db::DatabaseError(SInTransaction);
    FHandle->StartTransaction();
}

void TVOZDatabase::Commit(bool DoFlushBuffers) {
    CheckActive();
    FHandle->Commit(DoFlushBuffers);
}

void TVOZDatabase::Rollback() {
    CheckActive();
    FHandle->Rollback();
}

bool TVOZDatabase::InTransaction() const { return FHandle && FHandle->InTransaction(); }

}  // namespace voz
