// The table components that INSERT and the leaves of SELECT keep open on
// the query's database between statements: opening one (its definitions
// read and converted, its fields made, a first row read) costs more than a
// row's insert. Kept on a database component of the program's own,
// connected and kept connected, writable (or read-only, for the tables of
// SELECTs only), and only for tables without
// BLOB fields (closing such a table is where a BLOB value that no row took
// is reported).
//
// A kept table is right only while the table's definitions are the ones it
// read when it opened. Two rules keep it so, and the keep checks both at
// every take:
//
// - In this process, everything that needs the table to itself (an
//   exclusive open, DROP, RENAME, emptying, index, field and constraint
//   changes, a temporary index made for a search, in any session) closes
//   the kept component first through its cursor's release
//   (TVOZCursor::ReleaseKept); the next statement opens it afresh. The
//   table's definitions stamp (TVOZCursor::TableDefinitionsStamp), which
//   the field, index and constraint managers move at every change, is
//   noted with each kept table and compared at every take: a change that
//   reached a kept table without its release is a fault of the engine,
//   asserted in a debug build; a release build drops the table and opens
//   it afresh.
// - In multi-user mode, and on a file this process got read-only because
//   another process holds it single-user, another process may change the
//   table between two statements (ALTER, DROP, RENAME, an index: each
//   through an exclusive open, which a kept table does not hold off; on a
//   read-only open, through the holder's single-user open, which no lock
//   of this process holds off either). Each such change commits,
//   and every commit of any process moves the file header's commit count.
//   So a kept table is noted with the count read while it was last used
//   under its table lock, and the next statement uses it again only when
//   the count is still that one, read again under the lock it takes;
//   otherwise (another process committed anything, or the count cannot be
//   read) the kept table is closed and opened afresh. The rule is sound: a
//   change the count does not show cannot have been committed. Other
//   processes' commits of rows only cost such a reopen. A session of this
//   process with a database object of its own (another session name) is
//   such another user too. (A read-only open's own sessions change
//   nothing.) And since an idle kept table keeps its table loaded without
//   a lock, in multi-user mode any other open of the table in this process
//   that finds no cursor on it holding the lock closes the idle kept
//   tables first and loads the definitions afresh
//   (TVOZLocalCursor::ReleaseKeptCursorsOfUnheldTable).
//
// Between statements a kept table holds no table lock: each statement takes
// the lock an open takes and gives it back at its end, as an open and a
// close would. The database frees what it keeps whenever it closes. A
// statement that fails closes its kept table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/stmt/VOZKeptEntryNote.h"

namespace voz {

// One kept table and what was noted of it.
struct TVOZKeptTable {
    std::unique_ptr<TVOZTable> Table;
    // The stamp of the table's open (TVOZStatementTableUse::OpenStamp); 0
    // when none was drawn yet.
    uint64_t OpenStamp = 0;
    // The table's definitions stamp when it was last noted.
    uint64_t DefinitionsStamp = 0;
    // Where another process may commit (multi-user, read-only): the file's
    // commit count when the table was last used under its lock; none when
    // it was not read.
    std::optional<int32_t> CommitState;

    // Open, not closed by a release since.
    bool Open() const { return Table && Table->Active() && Table->Handle(); }
};

class TVOZKeptTables final : public TVOZDatabaseKept {
public:
    TVOZKeptTables();
    ~TVOZKeptTables() override;

    // The keep of Database; with Make, one is made when there is none.
    // nullptr otherwise.
    static TVOZKeptTables* Of(TVOZDatabase& Database, bool Make);

    // The entry of Key (a table's name in upper case), or nullptr.
    TVOZKeptTable* Find(const std::string& Key);
    // The same, answered from Note where it was made by this keep and no
    // entry has left since (checked at every call, and in a debug build
    // against the search); else searched and noted in Note. A note serves
    // one key.
    TVOZKeptTable* Find(const std::string& Key, TVOZKeptEntryNote& Note);
    // The entry of Key, made empty when there is none.
    TVOZKeptTable& Slot(const std::string& Key);
    // The entry leaves the keep; its table goes to the caller (nullptr
    // for none).
    std::unique_ptr<TVOZTable> Remove(const std::string& Key);
    // The entry leaves the keep; its table is closed, errors ignored.
    void Drop(const std::string& Key) noexcept;

    // Whether the open kept table of Entry may serve a statement now: its
    // definitions are still the ones noted (see above: asserted), and,
    // where another process may commit, none has since the count was noted.
    // Never throws; anything that cannot be read answers false.
    static bool Current(TVOZKeptTable& Entry);
    // Current asked again of a table Current answered for a moment ago, now
    // that this statement holds its lock: the definitions stamp and the
    // commit count again (the lock may have waited for another writer),
    // not the cursor's settings, which only the statement holding the
    // table changes. Never throws.
    static bool StillCurrent(TVOZKeptTable& Entry);
    // Notes what Current compares next: the definitions stamp and, where
    // another process may commit, the commit count, read now under the
    // table's lock (Locked) or not known (not Locked). Never throws.
    static void NoteUse(TVOZKeptTable& Entry, bool Locked);

    // A stamp no other open of a table component in the process bears;
    // never 0.
    static uint64_t NewOpenStamp();

    // How many entries have left the keep: an entry found while this count
    // stands is still where it was found (entries are made in place and
    // never move).
    uint64_t Removals() const { return FRemovals; }

private:
    std::map<std::string, TVOZKeptTable> FEntries;
    uint64_t FRemovals = 0;
    // No other keep in the process bears it (a note of another keep, even
    // one made where this one is, never serves this one); never 0.
    const uint64_t FSerial;
};

}  // namespace voz
