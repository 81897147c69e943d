// The database component's file-level operations, table lists and
// transactions.
#include <cerrno>
#include <fstream>
#include <vector>

#include "engine/components/database/VOZDatabase.h"
#include "engine/storage/format/VOZJournalLayout.h"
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

// Renames From to To, never over an existing file and never while the file
// is open anywhere (the probe keeps every other open out until the file has
// moved); an errno value, and in Moved whether the file now lies at To. A
// journal beside the file may hold the undo of a commit a crash cut short,
// which the next open applies: it takes the new name as well, a second
// name first and the old one dropped only once the file has moved, so that
// at every moment the file lies beside it under one of its names. A journal applies to no other database's file (its head
// names the database), so a name of it that a crash leaves behind is
// harmless, and so is one that stands at To before.
int RenameWithJournal(const std::string& From, const std::string& To, bool& Moved) {
    Moved = false;
    rtl::File Probe;
    if (int Error = Probe.Open(From, rtl::FileAccess::Read, rtl::FileShare::Exclusive)) return Error;
    if (rtl::FileExists(To)) return EEXIST;
    const std::string FromJournal = From + VOZJournalSuffix;
    const std::string ToJournal = To + VOZJournalSuffix;
    rtl::FileId JournalId;
    const int Looked = rtl::GetFileId(FromJournal, JournalId);
    if (Looked != 0 && Looked != ENOENT && Looked != ENOTDIR) return Looked;
    const bool Journal = Looked == 0;
    if (Journal) {
        if (int Error = rtl::UnlinkName(ToJournal); Error != 0 && Error != ENOENT) return Error;
        if (int Error = rtl::AddName(FromJournal, ToJournal)) return Error;
    }
    // Once moved, the file is at To whatever is said: Moved tells the
    // caller so even when the move may not yet last a power cut.
    const int Error = rtl::MoveFileNoReplace(From, To, Moved);
    if (Journal) rtl::UnlinkName(Moved ? FromJournal : ToJournal);
    return Error;
}

}  // namespace

bool TVOZDatabase::Exists() const {
    rtl::FileLook Look;
    return LookAtFile(Look);
}

bool TVOZDatabase::LookAtFile(rtl::FileLook& Look) const {
    int Error = rtl::LookAtFile(FDatabaseFileName, Look);
    if (Error == 0) return true;
    if (Error == ENOENT || Error == ENOTDIR) return false;
    // "Cannot tell" is never "not there": a caller would make a new file.
    db::DatabaseErrorFmt(SCannotTellExists, this, rtl::UTF8Text{FDatabaseFileName},
                         rtl::UTF8Text{rtl::SysErrorMessage(Error)});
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
    if (Error != 0) db::DatabaseErrorFmt(SCannotDeleteDatabase, this, rtl::UTF8Text{FDatabaseFileName},
                                         rtl::UTF8Text{rtl::SysErrorMessage(Error)});
}

void TVOZDatabase::RenameDatabase(const std::string& NewDatabaseFileName) {
    CheckDatabaseName();
    CheckSessionName(true);
    CheckConnected();
    const std::string OldName = FDatabaseFileName;
    bool Moved = false;
    const int Error = RenameWithJournal(OldName, NewDatabaseFileName, Moved);
    // A move whose folders could not be synced has still happened.
    if (Moved) FDatabaseFileName = NewDatabaseFileName;
    if (Error != 0)
        db::DatabaseErrorFmt(SCannotRenameDatabase, this, rtl::UTF8Text{OldName}, rtl::UTF8Text{NewDatabaseFileName},
                             rtl::UTF8Text{rtl::SysErrorMessage(Error)});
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
    if (!Out) db::DatabaseErrorFmt(SCannotWriteFile, this, rtl::UTF8Text{ExeDbFileName});
    if (!AppendFile(ExeStubFileName, Out)) db::DatabaseErrorFmt(SCannotReadFile, this, rtl::UTF8Text{ExeStubFileName});
    if (!AppendFile(FDatabaseFileName, Out)) db::DatabaseErrorFmt(SCannotReadFile, this,
                                                                  rtl::UTF8Text{FDatabaseFileName});
    Out.close();
    if (!Out) db::DatabaseErrorFmt(SCannotWriteFile, this, rtl::UTF8Text{ExeDbFileName});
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
