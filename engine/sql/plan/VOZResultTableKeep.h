// The result table of a query's last run, kept for its next run.
//
// A query that is not live copies its rows into a temporary table of
// "TEMP". Making that table (definitions converted, managers built, a
// name drawn and checked) and dropping it again cost more than a result of
// a few rows; a prepared query run over and over makes the same table
// every time. So the plan's root gives its result table, emptied and
// closed, to the keep of the statement processor when the plan is freed,
// and the next run's root takes it back when it needs a table of the same
// shape (the same columns with the same types, sizes and BLOB settings,
// the same indexes asked for, the same session and temporary-file rule)
// instead of making one. Each run still fills its own table: the rows of a
// run are a snapshot, and the previous run's rows are gone before the
// table is kept.
//
// An ordered or DISTINCT result keeps its indexes with the table, emptied
// with it: the shape then holds what the plan asks its indexes to be (the
// DISTINCT columns, the order's columns, directions and case rules, and
// when the order's index is made), so a run of the same shape would make
// the very same indexes; it takes the kept ones by their names instead,
// and every insert of its fill goes into them as into the ones it would
// have made. A table that has an index the plan did not make (one made on
// the result through its data set) is not used again.
//
// A table is kept open where its run read it in the index the plan chose,
// with exactly the indexes the plan made, and filled it through its cursor
// (no BLOB columns, whose values go through the data set's streams): it is
// emptied through its own cursor at once and its cursor set back as it was
// opened (TVOZCursor::ResetToOpened: whatever the query that read through
// it set goes, the cursor serving the table component again), and the next
// run fills it without closing, emptying and opening it again; a run that
// takes it checks that the cursor is still as opened. It waits in the index
// its run was read in when that is one of the plan's own (an ORDER BY's),
// noted as the cursor's open state: a run of the same shape reads its
// result in that very index, and its fill puts each row into every index
// of the table whichever is current, so switching the index off here and
// on again after the fill would only cost both switches. Anything else, a
// run that failed among them, is closed and emptied. A table of another
// shape replaces the one kept, which is deleted; the keep deletes what it
// holds when the processor ends. One keep belongs to one processor and is
// used by its thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace voz {

class TVOZTable;

// What the plan opened the result table with (the cursor notes the rest
// of its settings itself, TVOZCursor::NoteOpened).
struct TVOZResultCursorState {
    // The index it was opened in, or waits in while kept ("" for none).
    std::string OpenIndex;
};

// A kept table with what the run that made it knew of its indexes.
struct TVOZKeptResultTable {
    std::unique_ptr<TVOZTable> Table;
    // Every index the plan made on the table, by name.
    std::vector<std::string> IndexNames;
    // The index the result is read in (ORDER BY), "" for none.
    std::string OrderIndexName;
    // Kept open (see above), its cursor as Cursor says.
    bool Open = false;
    TVOZResultCursorState Cursor;
};

class TVOZResultTableKeep {
public:
    TVOZResultTableKeep();
    // Deletes the kept table (its errors ignored: the temporary database
    // forgets it with the session anyway).
    ~TVOZResultTableKeep();
    TVOZResultTableKeep(const TVOZResultTableKeep&) = delete;
    TVOZResultTableKeep& operator=(const TVOZResultTableKeep&) = delete;

    // Takes Kept.Table, an empty and closed temporary table whose shape is
    // Shape; a table kept before is deleted. Shape is copied into the
    // keep's own room, which stays from one run to the next, and stays the
    // caller's (a kept plan asks for it again, VOZAO.h).
    void Keep(TVOZKeptResultTable Kept, const std::string& Shape) noexcept;
    // The kept table when its shape is Shape (the keep is empty then);
    // otherwise one of that shape from the SQL runtime's keeper, or no
    // table, and a table of another shape is deleted. A table
    // kept open must still have its cursor as opened and be in the index it
    // waits in: one changed since is a fault of the engine, asserted in a
    // debug build; a release build deletes it and answers no table.
    TVOZKeptResultTable Take(const std::string& Shape) noexcept;
    bool Empty() const { return FKept.Table == nullptr; }
    // The processor ends: the table kept now is deleted, and no later table
    // is taken (a plan freed from here on deletes its result table itself
    // instead of emptying it for a run that will not come).
    void Retire() noexcept;
    // The processor ends, its plans freed into the keep: the table kept now
    // goes to the SQL runtime's keeper for another processor's run
    // (VOZResultTableKeeper.h), or is deleted without one; then as Retire.
    void HandOn() noexcept;
    // Whether a plan's result table is still welcome.
    bool Accepts() const { return !FRetired; }
    // The table kept now, for a look (nullptr when none).
    TVOZTable* KeptTable() const { return FKept.Table.get(); }

private:
    void Clear() noexcept;

    TVOZKeptResultTable FKept;
    std::string FShape;
    bool FRetired = false;
};

// Deletes a temporary table made by a plan, closing its component first;
// errors are ignored.
void DropTemporaryResultTable(TVOZTable& Table) noexcept;

// Table opened in OpenIndex.
TVOZResultCursorState ResultCursorStateOf(TVOZTable& Table, const std::string& OpenIndex);

// Empties Table, a temporary result table still open, through its own
// cursor and sets it back as it was opened (the cursor as opened), where
// the plan left it in ActiveIndex with exactly the indexes IndexNames (case
// ignored). It waits in ActiveIndex when that is one of IndexNames, in
// Opened's index otherwise; Opened then names the index it waits in, which
// the cursor has noted as its open state. False, Table then to be closed,
// where it is not, the cursor cannot be set back, or anything fails.
bool EmptyOpenResultTable(TVOZTable& Table, const std::vector<std::string>& IndexNames,
                          const std::string& ActiveIndex, TVOZResultCursorState& Opened) noexcept;

}  // namespace voz
