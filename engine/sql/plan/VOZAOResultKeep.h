// The result table of a query's last run, kept for its next run.
//
// A query that is not live copies its rows into a temporary table of
// "TEMP". Making that table (definitions converted, managers built, a
// name drawn and checked) and dropping it again cost more than a result of
// a few rows; a prepared query run over and over makes the same table
// every time. So the plan's root gives its result table, emptied and
// closed, to the keep of the statement processor when the plan is freed,
// and the next run's root takes it back when it needs a table of the same
// shape (the same columns with the same types, sizes and BLOB settings, no
// index, the same session and temporary-file rule) instead of making one.
// Each run still fills its own table: the rows of a run are a snapshot,
// and the previous run's rows are gone before the table is kept.
//
// A table with an index (ORDER BY, DISTINCT, an ordering asked for later)
// is not kept: its index would have to match too. A table of another
// shape replaces the one kept, which is deleted; the keep deletes what it
// holds when the processor ends. One keep belongs to one processor and is
// used by its thread only.
#pragma once

#include <memory>
#include <string>

namespace voz {

class TVOZTable;

class TVOZResultTableKeep {
public:
    TVOZResultTableKeep();
    // Deletes the kept table (its errors ignored: the temporary database
    // forgets it with the session anyway).
    ~TVOZResultTableKeep();
    TVOZResultTableKeep(const TVOZResultTableKeep&) = delete;
    TVOZResultTableKeep& operator=(const TVOZResultTableKeep&) = delete;

    // Takes Table, an empty and closed temporary table whose shape is
    // Shape; a table kept before is deleted.
    void Keep(std::unique_ptr<TVOZTable> Table, std::string Shape) noexcept;
    // The kept table when its shape is Shape (the keep is empty then);
    // otherwise nullptr, and a table of another shape is deleted.
    std::unique_ptr<TVOZTable> Take(const std::string& Shape) noexcept;
    bool Empty() const { return FTable == nullptr; }

private:
    void Clear() noexcept;

    std::unique_ptr<TVOZTable> FTable;
    std::string FShape;
};

// Deletes a temporary table made by a plan, closing its component first;
// errors are ignored.
void DropTemporaryResultTable(TVOZTable& Table) noexcept;

}  // namespace voz
