// The table and database components of one statement.
#include "engine/sql/ddl/VOZStatementTable.h"

#include <atomic>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/sql/stmt/VOZSQLCommand.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZDataSet* QueryDataSet(const TVOZSQLQueryContext& Context) { return Context.QueryDataset(); }

TVOZDatabase& QueryDatabase(const TVOZSQLQueryContext& Context) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr || query->Database() == nullptr) throw EVOZException(err::E30482);
    return *query->Database();
}

void AddScriptFailureNote(rtl::Exception& Error, int32_t Done) {
    const std::string note = " (statement " + std::to_string(Done + 1) + " of the script failed; the " +
                             std::to_string(Done) + (Done == 1 ? " statement" : " statements") +
                             " before it keep their effects)";
    std::string message = Error.Message();
    const size_t suffix = message.rfind(" - Native error: ");
    if (suffix == std::string::npos) message += note;
    else message.insert(suffix, note);
    Error.SetMessage(message);
}

std::string EngineName(const std::u16string& Name) { return rtl::WideToCp1256(Name); }

std::string KeptTableKey(const std::u16string& TableName) { return AnsiUpperCase(EngineName(TableName)); }

TVOZStatementTable::TVOZStatementTable(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                                       const std::u16string& TableName, const std::u16string& Password,
                                       bool InMemory) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr) throw EVOZException(err::E30482);
    // Parsing has refused another file unless the engine option allows it;
    // the check stands here too, since this is where a file would open.
    if (!DatabaseFileName.empty() && !Context.AllowOtherDatabaseFiles)
        throw EVOZException::Fmt(err::E30418, EngineName(DatabaseFileName));
    TVOZSQLCommand::CreateDbAndTableComponents(query, EngineName(DatabaseFileName), EngineName(TableName), Password,
                                               InMemory, FTable, FDB);
}

TVOZStatementTable::~TVOZStatementTable() {
    // Closing may fail on a broken file; the statement's own error (if any)
    // is the one the caller sees.
    try {
        FTable->Close();
    } catch (...) {
    }
    FTable.reset();
    FDB.reset();
}

bool TVOZStatementTable::InTransaction() const {
    TVOZDatabase* database = FTable->Database();
    return database != nullptr && database->InTransaction();
}

TVOZKeptTables::~TVOZKeptTables() {
    // Each table closes in its destructor; none may stop the others.
    Tables.clear();
}

namespace {

// Whether a table of the query's own database may be kept between
// statements (see TVOZKeptTables).
bool MayKeep(const TVOZDataSet& Query, const std::u16string& DatabaseFileName, bool InMemory) {
    const TVOZDatabase* database = Query.Database();
    return DatabaseFileName.empty() && !InMemory && !Query.InMemory() && database && database->Connected() &&
           !database->Temporary() && database->KeepConnection() && !database->ReadOnly() &&
           !database->HandleShared();
}

bool MultiUser(const TVOZTable& Table) {
    const TVOZDatabase* database = Table.Database();
    return database && database->MultiUser();
}

// Multi-user: whether no process has committed since the kept table was
// last used under its lock (see TVOZKeptTables). Single-user: always.
bool NoCommitSinceNoted(const TVOZKeptTables& Kept, const std::string& Key, TVOZTable& Table) {
    if (!MultiUser(Table)) return true;
    const auto noted = Kept.CommitStates.find(Key);
    int32_t now = 0;
    try {
        return noted != Kept.CommitStates.end() && Table.Handle() && Table.Handle()->ReadFileCommitState(now) &&
               now == noted->second;
    } catch (...) {
        return false;
    }
}

// Multi-user, under the table's lock: the count the next statement compares.
void NoteCommitState(TVOZKeptTables& Kept, const std::string& Key, TVOZTable& Table) {
    if (!MultiUser(Table)) return;
    int32_t now = 0;
    bool read = false;
    try {
        read = Table.Handle() && Table.Handle()->ReadFileCommitState(now);
    } catch (...) {
    }
    if (read)
        Kept.CommitStates[Key] = now;
    else
        Kept.CommitStates.erase(Key);
}

bool MayStayOpen(TVOZTable& Table) {
    if (Table.ReadOnly() || !Table.Handle()) return false;
    for (int32_t i = 0; i < Table.FieldCount(); ++i)
        if (Table.Fields()[i].IsBlob()) return false;
    return true;
}

// The stamps of the opens of table components (see
// TVOZStatementTableUse::OpenStamp): taken in turn, never given twice.
uint64_t NewOpenStamp() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// An idle kept table closes when something needs the table to itself.
void CloseWhenReleased(TVOZTable& Table) {
    TVOZTable* table = &Table;
    Table.Handle()->SetReleaseKept([table] { table->Close(); });
}

}  // namespace

bool MayKeepForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName, bool InMemory) {
    return Query && MayKeep(*Query, rtl::Cp1256ToWide(DatabaseFileName), InMemory);
}

std::unique_ptr<TVOZTable> TakeKeptTableForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName,
                                                  const std::string& TableName, bool InMemory) {
    if (!MayKeepForSelect(Query, DatabaseFileName, InMemory)) return nullptr;
    auto* kept = dynamic_cast<TVOZKeptTables*>(Query->Database()->Kept());
    if (!kept) return nullptr;
    const auto found = kept->Tables.find(AnsiUpperCase(TableName));
    if (found == kept->Tables.end()) return nullptr;
    if (!found->second || !found->second->Active()) {
        // Closed by something that needed the table to itself: the leaf
        // opens afresh and its table takes the slot when it ends.
        kept->OpenStamps.erase(found->first);
        kept->Tables.erase(found);
        return nullptr;
    }
    TVOZTable& table = *found->second;
    // A table an INSERT uses now holds its lock: it stays with the INSERT.
    if (!table.Active() || !table.Handle() || table.Handle()->TableLockedByCursor() ||
        table.SessionName() != Query->SessionName())
        return nullptr;
    const std::string key = found->first;
    // Another process may have changed it: not even its lock is taken then,
    // since a dropped table's lock bytes may be another table's by now.
    const bool current = NoCommitSinceNoted(*kept, key, table);
    std::unique_ptr<TVOZTable> taken = std::move(found->second);
    kept->Tables.erase(found);
    kept->OpenStamps.erase(key);
    TVOZCursor& cursor = *taken->Handle();
    // In use, the table is as any open one: an exclusive open elsewhere
    // waits for it instead of closing it.
    cursor.SetReleaseKept(nullptr);
    bool locked = false;
    try {
        locked = current && cursor.LockTable(ltIS, OpenTableLockRetries, OpenTableLockDelay, true);
        // A commit may have come between the look and the lock.
        if (locked && !NoCommitSinceNoted(*kept, key, *taken)) {
            cursor.UnlockTable(ltIS, true);
            locked = false;
        }
    } catch (...) {
    }
    if (!locked) {
        // Opened afresh by the caller, which then reports what an open meets.
        try {
            taken->Close();
        } catch (...) {
        }
        return nullptr;
    }
    cursor.SetTableLockedByCursor(true);
    // Rows an INSERT put in aside: the buffers show the table as after them
    // (a read that fails sends the leaf to an open of its own, as above).
    try {
        taken->CatchUpUnobserved();
    } catch (...) {
        try {
            cursor.UnlockTable(ltIS, true);
            cursor.SetTableLockedByCursor(false);
            taken->Close();
        } catch (...) {
        }
        return nullptr;
    }
    return taken;
}

void GiveBackKeptTable(std::unique_ptr<TVOZTable> Table) {
    if (!Table) return;
    try {
        TVOZDatabase* database = Table->Database();
        // Nothing is kept on a database that is no longer connected.
        if (database && !database->Connected()) database = nullptr;
        auto* kept = database ? dynamic_cast<TVOZKeptTables*>(database->Kept()) : nullptr;
        if (!kept && database) {
            auto made = std::make_unique<TVOZKeptTables>();
            kept = made.get();
            database->SetKept(std::move(made));
        }
        if (kept && Table->Active() && MayStayOpen(*Table)) {
            std::unique_ptr<TVOZTable>& slot = kept->Tables[AnsiUpperCase(Table->TableName())];
            if (!slot || !slot->Active()) {
                TVOZCursor& cursor = *Table->Handle();
                cursor.SetSQLFilter(nullptr, nullptr, nullptr);
                cursor.DisableRecordBitmap();
                const std::string key = AnsiUpperCase(Table->TableName());
                if (cursor.TableLockedByCursor()) {
                    NoteCommitState(*kept, key, *Table);
                    cursor.UnlockTable(ltIS, true);
                    cursor.SetTableLockedByCursor(false);
                } else {
                    kept->CommitStates.erase(key);
                }
                CloseWhenReleased(*Table);
                kept->OpenStamps[key] = NewOpenStamp();
                slot = std::move(Table);
                return;
            }
        }
    } catch (...) {
    }
    try {
        if (Table) Table->Close();
    } catch (...) {
    }
}

TVOZStatementTableUse::TVOZStatementTableUse(const TVOZSQLQueryContext& Context,
                                             const std::u16string& DatabaseFileName, const std::u16string& TableName,
                                             const std::u16string& Password, bool InMemory)
    : TVOZStatementTableUse(Context, DatabaseFileName, TableName, KeptTableKey(TableName), Password, InMemory) {}

TVOZStatementTableUse::TVOZStatementTableUse(const TVOZSQLQueryContext& Context,
                                             const std::u16string& DatabaseFileName, const std::u16string& TableName,
                                             const std::string& Key, const std::u16string& Password, bool InMemory) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr || !MayKeep(*query, DatabaseFileName, InMemory)) {
        FOwn.emplace(Context, DatabaseFileName, TableName, Password, InMemory);
        LTable = &FOwn->Table();
        LTable->Open();
        FOpenStamp = NewOpenStamp();
        return;
    }
    TVOZDatabase& database = *query->Database();
    LKept = dynamic_cast<TVOZKeptTables*>(database.Kept());
    if (!LKept) {
        auto kept = std::make_unique<TVOZKeptTables>();
        LKept = kept.get();
        database.SetKept(std::move(kept));
    }
    FKey = Key;
    // A kept table another process may have changed is opened afresh (see
    // TVOZKeptTables); its lock is not even taken.
    const auto found = LKept->Tables.find(FKey);
    if (found != LKept->Tables.end() && found->second && found->second->Active() && found->second->Handle() &&
        !NoCommitSinceNoted(*LKept, FKey, *found->second))
        Drop();
    if (const std::unique_ptr<TVOZTable>& kept = LKept->Tables[FKey]; kept && kept->Active() && kept->Handle()) {
        LTable = kept.get();
        // The lock an open takes, for this statement.
        TVOZCursor& cursor = *LTable->Handle();
        bool locked = false;
        try {
            locked = cursor.LockTable(ltIS, OpenTableLockRetries, OpenTableLockDelay, true);
        } catch (...) {
            Drop();
            throw;
        }
        if (!locked) {
            Drop();
            throw EVOZException::Fmt(err::E20209, EngineName(TableName));
        }
        cursor.SetTableLockedByCursor(true);
        if (NoCommitSinceNoted(*LKept, FKey, *LTable)) {
            uint64_t& stamp = LKept->OpenStamps[FKey];
            if (stamp == 0) stamp = NewOpenStamp();
            FOpenStamp = stamp;
            return;
        }
        // A commit came between the look and the lock.
        try {
            cursor.UnlockTable(ltIS, true);
        } catch (...) {
        }
        cursor.SetTableLockedByCursor(false);
        Drop();
    }
    std::unique_ptr<TVOZTable>& slot = LKept->Tables[FKey];
    if (!slot) {
        std::unique_ptr<TVOZDatabase> none;
        TVOZSQLCommand::CreateDbAndTableComponents(query, "", EngineName(TableName), Password, false, slot, none);
    }
    LTable = slot.get();
    try {
        LTable->Open();
    } catch (...) {
        Drop();
        throw;
    }
    FOpenStamp = NewOpenStamp();
    if (!MayStayOpen(*LTable)) {
        // Used once, as a table of the statement's own would be.
        auto own = std::move(slot);
        LKept->Tables.erase(FKey);
        LKept->OpenStamps.erase(FKey);
        LKept = nullptr;
        FOwnTable = std::move(own);
        return;
    }
    LKept->OpenStamps[FKey] = FOpenStamp;
    CloseWhenReleased(*LTable);
}

TVOZStatementTableUse::~TVOZStatementTableUse() {
    if (FDone) return;
    if (LKept) {
        Drop();
        return;
    }
    // Closing may fail on a broken file; the statement's own error is the
    // one the caller sees.
    try {
        if (LTable) LTable->Close();
    } catch (...) {
    }
}

void TVOZStatementTableUse::Done() {
    FDone = true;
    if (!LKept) {
        LTable->Close();
        return;
    }
    TVOZCursor* cursor = LTable->Handle();
    if (!cursor || !cursor->TableLockedByCursor()) return;
    NoteCommitState(*LKept, FKey, *LTable);
    try {
        cursor->UnlockTable(ltIS, true);
    } catch (...) {
        Drop();
        throw;
    }
    cursor->SetTableLockedByCursor(false);
}

void TVOZStatementTableUse::Drop() {
    LKept->OpenStamps.erase(FKey);
    auto found = LKept->Tables.find(FKey);
    if (found == LKept->Tables.end()) return;
    std::unique_ptr<TVOZTable> table = std::move(found->second);
    LKept->Tables.erase(found);
    LTable = nullptr;
    try {
        table->Close();
    } catch (...) {
    }
}

}  // namespace voz
