// The table and database components of one statement.
#include "engine/sql/ddl/VOZStatementTable.h"

#include <cassert>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/sql/stmt/VOZSQLCommand.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/UTF.h"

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

// A file named in a statement, as the components and the system take it.
std::string FileName(const std::u16string& Name) { return rtl::UTF16ToUTF8(Name); }

std::string KeptTableKey(const std::u16string& TableName) { return AnsiUpperCase(EngineName(TableName)); }

TVOZStatementTable::TVOZStatementTable(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                                       const std::u16string& TableName, const std::u16string& Password,
                                       bool InMemory) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr) throw EVOZException(err::E30482);
    // Parsing has refused another file unless the engine option allows it;
    // the check stands here too, since this is where a file would open.
    if (!DatabaseFileName.empty() && !Context.AllowOtherDatabaseFiles)
        throw EVOZException::Fmt(err::E30418, DatabaseFileName);
    TVOZSQLCommand::CreateDbAndTableComponents(query, FileName(DatabaseFileName), EngineName(TableName), Password,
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

namespace {

// Whether a table of the query's own database may be kept between
// statements (see TVOZKeptTables). A database opened read-only keeps the
// tables of SELECTs (ForSelect) only: a statement that writes fails there
// anyway.
bool MayKeep(const TVOZDataSet& Query, const std::u16string& DatabaseFileName, bool InMemory, bool ForSelect) {
    const TVOZDatabase* database = Query.Database();
    return DatabaseFileName.empty() && !InMemory && !Query.InMemory() && database && database->Connected() &&
           !database->Temporary() && database->KeepConnection() && (ForSelect || !database->ReadOnly()) &&
           !database->HandleShared();
}

bool MayStayOpen(TVOZTable& Table) {
    if (!Table.Handle()) return false;
    // Read-only only because its database is (a file another process
    // holds): as a SELECT on that database opens it. One asked for
    // read-only is the program's own.
    const TVOZDatabase* database = Table.Database();
    if (Table.ReadOnly() && (Table.ReadOnlyRequested() || !database || !database->ReadOnly())) return false;
    for (int32_t i = 0; i < Table.FieldCount(); ++i)
        if (Table.Fields()[i].IsBlob()) return false;
    return true;
}

// An idle kept table closes when something needs the table to itself.
void CloseWhenReleased(TVOZTable& Table) {
    TVOZTable* table = &Table;
    Table.Handle()->SetReleaseKept([table] { table->Close(); });
}

void CloseQuietly(TVOZTable* Table) noexcept {
    try {
        if (Table) Table->Close();
    } catch (...) {
    }
}

}  // namespace

bool MayKeepForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName, bool InMemory) {
    return Query && MayKeep(*Query, rtl::UTF8ToUTF16(DatabaseFileName), InMemory, true);
}

namespace {

std::unique_ptr<TVOZTable> TakeKept(TVOZDataSet& Query, const std::string& Key, TVOZKeptEntryNote* Note) {
    TVOZKeptTables* kept = TVOZKeptTables::Of(*Query.Database(), false);
    if (!kept) return nullptr;
    const std::string& key = Key;
    TVOZKeptTable* entry = Note ? kept->Find(key, *Note) : kept->Find(key);
    if (!entry) return nullptr;
    if (!entry->Open()) {
        // Closed by something that needed the table to itself: the leaf
        // opens afresh and its table takes the slot when it ends.
        kept->Remove(key);
        return nullptr;
    }
    // A table an INSERT uses now holds its lock: it stays with the INSERT.
    if (entry->Table->Handle()->TableLockedByCursor() || entry->Table->SessionName() != Query.SessionName())
        return nullptr;
    // Another process may have changed it: not even its lock is taken then,
    // since a dropped table's lock bytes may be another table's by now.
    const bool current = TVOZKeptTables::Current(*entry);
    // The entry stays, empty, for the table to come back to when the leaf
    // ends (an empty entry is one an open fills anew, as one closed by a
    // release is).
    TVOZKeptTable taken = std::move(*entry);
    *entry = TVOZKeptTable{};
    TVOZCursor& cursor = *taken.Table->Handle();
    // In use, the table is as any open one: an exclusive open elsewhere
    // waits for it instead of closing it.
    cursor.SetReleaseKept(nullptr);
    bool locked = false;
    try {
        locked = current && cursor.LockTable(ltIS, OpenTableLockRetries, OpenTableLockDelay, true);
        // A commit may have come between the look and the lock (the
        // cursor's settings, which Current looked at, are the leaf's now).
        if (locked && !TVOZKeptTables::StillCurrent(taken)) {
            cursor.UnlockTable(ltIS, true);
            locked = false;
        }
    } catch (...) {
    }
    if (!locked) {
        // Opened afresh by the caller, which then reports what an open meets.
        CloseQuietly(taken.Table.get());
        return nullptr;
    }
    cursor.SetTableLockedByCursor(true);
    // Rows an INSERT put in aside: the buffers show the table as after them
    // (a read that fails sends the leaf to an open of its own, as above).
    try {
        taken.Table->CatchUpUnobserved();
    } catch (...) {
        try {
            cursor.UnlockTable(ltIS, true);
            cursor.SetTableLockedByCursor(false);
        } catch (...) {
        }
        CloseQuietly(taken.Table.get());
        return nullptr;
    }
    return std::move(taken.Table);
}

}  // namespace

std::unique_ptr<TVOZTable> TakeKeptTableForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName,
                                                  const std::string& TableName, bool InMemory) {
    if (!MayKeepForSelect(Query, DatabaseFileName, InMemory)) return nullptr;
    return TakeKept(*Query, AnsiUpperCase(TableName), nullptr);
}

std::unique_ptr<TVOZTable> TakeKeptTableForSelect(TVOZDataSet* Query, const std::string& Key, bool InMemory,
                                                  TVOZKeptEntryNote& Note) {
    if (!Query || !MayKeep(*Query, std::u16string(), InMemory, true)) return nullptr;
    return TakeKept(*Query, Key, &Note);
}

void GiveBackKeptTable(std::unique_ptr<TVOZTable> Table) {
    std::string key;
    TVOZKeptEntryNote note;
    GiveBackKeptTable(std::move(Table), key, note);
}

void GiveBackKeptTable(std::unique_ptr<TVOZTable> Table, std::string& Key, TVOZKeptEntryNote& Note) {
    if (!Table) return;
    TVOZKeptTable noted;
    try {
        TVOZDatabase* database = Table->Database();
        // Nothing is kept on a database that is no longer connected.
        if (database && !database->Connected()) database = nullptr;
        TVOZKeptTables* kept = database ? TVOZKeptTables::Of(*database, true) : nullptr;
        if (Key.empty()) Key = AnsiUpperCase(Table->TableName());
        assert(Key == AnsiUpperCase(Table->TableName()) && "a kept table's key is another table's");
        const std::string& key = Key;
        // Looked up once: the entry a take left empty is there to be filled.
        TVOZKeptTable* entry = kept ? kept->Find(key, Note) : nullptr;
        const uint64_t removals = kept ? kept->Removals() : 0;
        if (kept && Table->Active() && MayStayOpen(*Table) && !(entry && entry->Open())) {
            TVOZCursor& cursor = *Table->Handle();
            // Whatever the leaf set on the cursor goes, so that the next
            // statement finds it as an open leaves it; a cursor that cannot
            // be set back is closed.
            cursor.ResetToOpened();
            if (cursor.IsAsOpened()) {
                const bool locked = cursor.TableLockedByCursor();
                noted.Table = std::move(Table);
                TVOZKeptTables::NoteUse(noted, locked);
                if (locked) {
                    cursor.UnlockTable(ltIS, true);
                    cursor.SetTableLockedByCursor(false);
                }
                CloseWhenReleased(*noted.Table);
                noted.OpenStamp = TVOZKeptTables::NewOpenStamp();
                // Entries never move; one found stays while none leaves.
                (entry && kept->Removals() == removals ? *entry : kept->Slot(key)) = std::move(noted);
                return;
            }
        }
    } catch (...) {
    }
    CloseQuietly(Table ? Table.get() : noted.Table.get());
}

TVOZStatementTableUse::TVOZStatementTableUse(const TVOZSQLQueryContext& Context,
                                             const std::u16string& DatabaseFileName, const std::u16string& TableName,
                                             const std::u16string& Password, bool InMemory)
    : TVOZStatementTableUse(Context, DatabaseFileName, TableName, KeptTableKey(TableName), Password, InMemory) {}

TVOZStatementTableUse::TVOZStatementTableUse(const TVOZSQLQueryContext& Context,
                                             const std::u16string& DatabaseFileName, const std::u16string& TableName,
                                             const std::string& Key, const std::u16string& Password, bool InMemory,
                                             TVOZKeptEntryNote* Note)
    : LNote(Note) {
    TVOZDataSet* query = QueryDataSet(Context);
    if (query == nullptr || !MayKeep(*query, DatabaseFileName, InMemory, false)) {
        OpenOwn(Context, DatabaseFileName, TableName, Password, InMemory);
        return;
    }
    LKept = TVOZKeptTables::Of(*query->Database(), true);
    FKey = Key;
    if (UseKept(TableName)) return;
    OpenIntoKeep(*query, TableName, Password);
}

void TVOZStatementTableUse::OpenOwn(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                                    const std::u16string& TableName, const std::u16string& Password,
                                    bool InMemory) {
    FOwn.emplace(Context, DatabaseFileName, TableName, Password, InMemory);
    LTable = &FOwn->Table();
    LTable->Open();
    FOpenStamp = TVOZKeptTables::NewOpenStamp();
}

bool TVOZStatementTableUse::UseKept(const std::u16string& TableName) {
    TVOZKeptTable* entry = LNote ? LKept->Find(FKey, *LNote) : LKept->Find(FKey);
    if (!entry || !entry->Open()) return false;
    // A kept table another process may have changed is opened afresh (see
    // TVOZKeptTables); its lock is not even taken.
    if (!TVOZKeptTables::Current(*entry)) {
        Drop();
        return false;
    }
    LTable = entry->Table.get();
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
    if (TVOZKeptTables::StillCurrent(*entry)) {
        if (entry->OpenStamp == 0) entry->OpenStamp = TVOZKeptTables::NewOpenStamp();
        FOpenStamp = entry->OpenStamp;
        LEntry = entry;
        FEntryRemovals = LKept->Removals();
        return true;
    }
    // A commit came between the look and the lock.
    try {
        cursor.UnlockTable(ltIS, true);
    } catch (...) {
    }
    cursor.SetTableLockedByCursor(false);
    Drop();
    return false;
}

void TVOZStatementTableUse::OpenIntoKeep(TVOZDataSet& Query, const std::u16string& TableName,
                                         const std::u16string& Password) {
    TVOZKeptTable& entry = LKept->Slot(FKey);
    // A component closed by a release opens again.
    if (!entry.Table) {
        std::unique_ptr<TVOZDatabase> none;
        TVOZSQLCommand::CreateDbAndTableComponents(&Query, "", EngineName(TableName), Password, false, entry.Table,
                                                   none);
    }
    LTable = entry.Table.get();
    try {
        LTable->Open();
    } catch (...) {
        Drop();
        throw;
    }
    FOpenStamp = TVOZKeptTables::NewOpenStamp();
    if (!MayStayOpen(*LTable)) {
        // Used once, as a table of the statement's own would be.
        FOwnTable = LKept->Remove(FKey);
        LKept = nullptr;
        return;
    }
    entry.OpenStamp = FOpenStamp;
    // The commit count follows at Done, under the lock this open holds.
    TVOZKeptTables::NoteUse(entry, false);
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
    CloseQuietly(LTable);
}

void TVOZStatementTableUse::Done() {
    FDone = true;
    if (!LKept) {
        LTable->Close();
        return;
    }
    TVOZCursor* cursor = LTable->Handle();
    if (!cursor || !cursor->TableLockedByCursor()) return;
    // The entry taken at the start, unless one has left the keep since.
    TVOZKeptTable* entry = LEntry && LKept->Removals() == FEntryRemovals ? LEntry : LKept->Find(FKey);
    assert(entry == LKept->Find(FKey) && "a kept entry moved while no entry left the keep");
    if (entry && entry->Open()) TVOZKeptTables::NoteUse(*entry, true);
    try {
        cursor->UnlockTable(ltIS, true);
    } catch (...) {
        Drop();
        throw;
    }
    cursor->SetTableLockedByCursor(false);
}

void TVOZStatementTableUse::Drop() {
    LKept->Drop(FKey);
    LTable = nullptr;
}

}  // namespace voz
