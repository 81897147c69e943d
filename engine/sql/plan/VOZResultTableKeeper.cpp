/*
 * Holds emptied result tables handed on by ending statement processors, so that a later run asking
 * for the same shape can reuse one instead of making a table. Keep admits a table only when
 * MayWait passes, marks it set aside and appends it; past MaxTables the oldest entry is dropped.
 * Take searches for an equal shape, rechecks the table with StillAsKept, clears the mark and
 * returns it or drops it. FLock guards only the list: every drop runs after the lock is released.
 * One process-wide pointer, set by the runtime, names the keeper alive now.
 */
#include "engine/sql/plan/VOZResultTableKeeper.h"

#include <cassert>
#include <utility>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/session/VOZSession.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/plan/VOZResultTable.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/temp/VOZTemporaryRecordManager.h"
#include "engine/storage/temp/VOZTemporaryTableData.h"

namespace voz {

namespace {

// The keeper set through SetResultTableKeeper; nullptr when none has been set or it was cleared.
TVOZResultTableKeeper* GKeeper = nullptr;

// Nullptr when the table is missing, closed, or not backed by temporary table data through a local
// cursor; callers treat each of these as a table that cannot wait.
TVOZTemporaryTableData* TemporaryDataOf(const TVOZKeptResultTable& Kept) {
    if (!Kept.Table || !Kept.Table->Active()) return nullptr;
    auto* cursor = dynamic_cast<TVOZLocalCursor*>(Kept.Table->Handle());
    return cursor ? dynamic_cast<TVOZTemporaryTableData*>(cursor->TableData()) : nullptr;
}

}  // namespace

TVOZResultTableKeeper* ResultTableKeeper() { return GKeeper; }

void SetResultTableKeeper(TVOZResultTableKeeper* Keeper) { GKeeper = Keeper; }

TVOZResultTableKeeper::TVOZResultTableKeeper() = default;

TVOZResultTableKeeper::~TVOZResultTableKeeper() { Clear(); }

bool TVOZResultTableKeeper::MayWait(const TVOZKeptResultTable& Kept) {
    if (!Kept.Open || !Kept.IndexNames.empty() || !dynamic_cast<const TVOZResultTable*>(Kept.Table.get()))
        return false;
    const TVOZDatabase* database = Kept.Table->Database();
    TVOZTemporaryTableData* data = TemporaryDataOf(Kept);
    if (!database || !database->KeepConnection() || !database->Connected() || !data) return false;
    // The room an emptied table keeps for its next fill is its records' first
    // block: a large one does not wait here.
    const TVOZTemporaryRecordManager* records = data->TemporaryRecordManager();
    // Room is allocated records times record buffer size, compared as size_t against 64 KiB: 512
    // records of 128 bytes make exactly 65536 and pass, while 513 fail.
    if (!records || static_cast<size_t>(records->AllocatedRecordCount()) *
                            static_cast<size_t>(Kept.Table->Handle()->RecordBufferSize()) >
                        MaxTableBytes)
        return false;
    return Kept.Table->Handle()->IsAsOpened() && Kept.Table->IndexName() == Kept.Cursor.OpenIndex;
}

bool TVOZResultTableKeeper::StillAsKept(const TVOZKeptResultTable& Kept) {
    TVOZTemporaryTableData* data = TemporaryDataOf(Kept);
    const TVOZDatabase* database = Kept.Table ? Kept.Table->Database() : nullptr;
    // A table whose set-aside mark was cleared while it waited is not reused.
    if (!data || !database || !database->Connected() || !data->IsSetAside()) return false;
    // Its session's own "TEMP" component: a component or session made anew
    // under the same name would be another.
    TVOZSession* session = Sessions().FindSession(Kept.Table->SessionName());
    // Pointers are compared, not names: the session and database found by name now must be the
    // very objects the table was kept under.
    if (!session || database->Session() != session ||
        session->FindDatabase(Kept.Table->DatabaseName()) != database)
        return false;
    return Kept.Table->Handle()->IsAsOpened() && Kept.Table->IndexName() == Kept.Cursor.OpenIndex &&
           data->InternalGetRecordCount(Kept.Table->Handle()) == 0;
}

void TVOZResultTableKeeper::SetAside(const TVOZKeptResultTable& Kept, bool Value) noexcept {
    if (TVOZTemporaryTableData* data = TemporaryDataOf(Kept)) data->SetAside(Value);
}

void TVOZResultTableKeeper::Keep(TVOZKeptResultTable Kept, std::string Shape) noexcept {
    if (!Kept.Table) return;
    bool may = false;
    try {
        // An exception from the checks counts as "may not wait", so Keep stays noexcept and the
        // table is dropped.
        may = MayWait(Kept);
    } catch (...) {
    }
    if (!may) {
        DropTemporaryResultTable(*Kept.Table);
        return;
    }
    SetAside(Kept, true);
    TVOZKeptResultTable oldest;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // With MaxTables 4, keeping a fifth table moves the front (oldest) entry out to be dropped
        // after the lock is released.
        if (FEntries.size() >= MaxTables) {
            oldest = std::move(FEntries.front().Kept);
            FEntries.erase(FEntries.begin());
        }
        FEntries.push_back(TEntry{std::move(Kept), std::move(Shape)});
    }
    // Dropped outside the keeper's lock: the drop takes the database's.
    if (oldest.Table) {
        SetAside(oldest, false);
        DropTemporaryResultTable(*oldest.Table);
    }
}

TVOZKeptResultTable TVOZResultTableKeeper::Take(const std::string& Shape) noexcept {
    TVOZKeptResultTable kept;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Scanning from the back picks the most recently kept table of that shape; it is erased
        // under the lock, so no second caller can take it.
        for (size_t i = FEntries.size(); i-- > 0;) {
            if (FEntries[i].Shape != Shape) continue;
            kept = std::move(FEntries[i].Kept);
            FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // No table of that shape: an empty result.
    if (!kept.Table) return {};
    bool still = false;
    try {
        still = StillAsKept(kept);
    } catch (...) {
    }
    // Nothing but a session or its "TEMP" component going closes a table
    // set aside, and that closes it whole; a table open but changed means
    // someone reached a table nobody knows.
    assert((still || !kept.Table->Active()) && "a result table changed while the runtime kept it");
    SetAside(kept, false);
    // A release build reaches here for a table that failed its checks: it is dropped and no table
    // is returned.
    if (!still) {
        DropTemporaryResultTable(*kept.Table);
        return {};
    }
    return kept;
}

size_t TVOZResultTableKeeper::TableCount() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FEntries.size();
}

void TVOZResultTableKeeper::Clear() noexcept {
    std::vector<TEntry> going;
    {
        std::lock_guard<std::mutex> lock(FLock);
        // Swapped out under the lock, so the drops below run without it; tables kept meanwhile go
        // into the fresh, empty list.
        going.swap(FEntries);
    }
    for (TEntry& entry : going) {
        SetAside(entry.Kept, false);
        DropTemporaryResultTable(*entry.Kept.Table);
    }
}

}  // namespace voz
