// The SQL runtime's keeper of empty result tables, for queries to come.
//
// A statement processor keeps the last result table of its statement for
// its next run (VOZResultTableKeep.h). A program that makes a new query
// component for every look-up (a database opened, one SELECT, closed) never
// runs a processor twice: each run made a temporary table, definitions
// converted, managers built, a name drawn, a data set opened, and dropped it
// again when the query went, for a result of one row. So a processor that
// ends hands the table its keep holds (emptied, open, its cursor set back as
// opened) to this keeper, which the SQL runtime owns, and a processor whose
// own keep has no table of the shape asked for takes one from here. The rows
// are still each run's own: only an empty table waits here.
//
// What a table is taken for is its shape (VOZResultTableKeep.h: the session,
// the temporary-file rule, every column's name, type, size and BLOB
// settings, the indexes the plan makes), compared whole at every take. What
// it stands on is checked at every take too, asserted in a debug build and
// answered with no table in a release build: still open, its cursor as
// opened and in the index it waits in, empty, set aside, and its database
// component still the session's one of that name (a session or a "TEMP"
// database component that went closed the table with it; one made anew
// under the same name is another). Only a table whose "TEMP" database
// component keeps its connection is kept, so that no database component
// outlives its last data set for it.
//
// While it waits, the table is set aside in "TEMP"
// (TVOZTemporaryTableData::SetAside): no list of that database's tables
// shows it, as none showed it once its query went.
//
// Only a table without indexes whose records' first block (the room an
// emptied table keeps for its next fill) is at most MaxTableBytes waits.
// Bounded: MaxTables tables, the oldest dropped first. The runtime drops
// every table it holds when it ends, before the sessions go. A mutex guards
// the list; a table is used by one thread at a time, whoever took it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sql/plan/VOZResultTableKeep.h"

namespace voz {

class TVOZResultTableKeeper {
public:
    static constexpr size_t MaxTables = 4;
    static constexpr size_t MaxTableBytes = size_t(64) << 10;

    TVOZResultTableKeeper();
    // Drops every table held.
    ~TVOZResultTableKeeper();
    TVOZResultTableKeeper(const TVOZResultTableKeeper&) = delete;
    TVOZResultTableKeeper& operator=(const TVOZResultTableKeeper&) = delete;

    // Takes Kept, a result table kept open and emptied (Kept.Open) whose
    // shape is Shape, when it can wait here (see above); otherwise it is
    // dropped. The oldest table goes when the keeper is full.
    void Keep(TVOZKeptResultTable Kept, std::string Shape) noexcept;
    // The table most recently kept of shape Shape, taken out (no longer set
    // aside); none when there is none or it fails its checks (it is then
    // dropped).
    TVOZKeptResultTable Take(const std::string& Shape) noexcept;

    // For tests: the tables held now.
    size_t TableCount() const;
    // Drops every table held.
    void Clear() noexcept;

private:
    struct TEntry {
        TVOZKeptResultTable Kept;
        std::string Shape;
    };
    // Whether Kept may wait here: open as its run left it, on a temporary
    // table of "TEMP" without indexes and with little room kept, its
    // database component keeping its connection.
    static bool MayWait(const TVOZKeptResultTable& Kept);
    // Whether a table that waited still stands as it was kept.
    static bool StillAsKept(const TVOZKeptResultTable& Kept);
    static void SetAside(const TVOZKeptResultTable& Kept, bool Value) noexcept;

    mutable std::mutex FLock;
    // Oldest first.
    std::vector<TEntry> FEntries;
};

// The keeper of the SQL runtime alive now; nil without one.
TVOZResultTableKeeper* ResultTableKeeper();
// Set and cleared by the SQL runtime only.
void SetResultTableKeeper(TVOZResultTableKeeper* Keeper);

}  // namespace voz
