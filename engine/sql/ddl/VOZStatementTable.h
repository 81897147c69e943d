// What the data-changing and data-defining statements work through: the
// query data set that runs them, and a table component (with a database
// component of its own when the statement names another database file)
// made for one statement and freed when it ends, also on error.
//
// The statements hold the query only as the opaque pointer of the run's
// context; it is the query component, an engine data set, whose database
// name, session and in-memory setting the statement's tables take.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/stmt/VOZKeptTables.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

struct TVOZSQLQueryContext;

// The run's query data set; nullptr when the run has none (parsing only).
TVOZDataSet* QueryDataSet(const TVOZSQLQueryContext& Context);
// The query's database component (held while the query runs); 30482 when
// the run has no query or the query holds no database.
TVOZDatabase& QueryDatabase(const TVOZSQLQueryContext& Context);

// A table component for one statement and, for another database file, its
// database component. The table goes before the database.
class TVOZStatementTable {
public:
    // DatabaseFileName empty: the query's own database. TableName and
    // Password in their wide form (names are stored in the 8-bit code page).
    TVOZStatementTable(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                       const std::u16string& TableName, const std::u16string& Password, bool InMemory);
    ~TVOZStatementTable();
    TVOZStatementTable(const TVOZStatementTable&) = delete;
    TVOZStatementTable& operator=(const TVOZStatementTable&) = delete;

    TVOZTable& Table() const { return *FTable; }
    // The table's database is inside a transaction (the table is open).
    bool InTransaction() const;

private:
    std::unique_ptr<TVOZDatabase> FDB;
    std::unique_ptr<TVOZTable> FTable;
};

// The table of a SELECT's leaf on the query's own database, taken from the
// same keep: an idle kept table (one no statement uses now) leaves the keep
// for the leaf's life, open, with the table lock of an open taken again;
// nullptr where none may be kept or none is idle. MayKeepForSelect says
// whether a leaf's table may go to the keep when the leaf ends.
std::unique_ptr<TVOZTable> TakeKeptTableForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName,
                                                  const std::string& TableName, bool InMemory);
// The same for a table of the query's own database by its keep's key (the
// table's name in upper case), the entry found through Note as
// TVOZKeptTables::Find with a note finds it: a statement that runs many
// times looks its table up once.
std::unique_ptr<TVOZTable> TakeKeptTableForSelect(TVOZDataSet* Query, const std::string& Key, bool InMemory,
                                                  TVOZKeptEntryNote& Note);
bool MayKeepForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName, bool InMemory);
// Back into the keep of its database when the slot is free and the table
// may stay open: its cursor set back as it was opened
// (TVOZCursor::ResetToOpened), its table lock given back. Otherwise the
// table is closed. Never throws.
void GiveBackKeptTable(std::unique_ptr<TVOZTable> Table);
// The same, the keep's key of the table (its name in upper case) made in
// Key when empty and its entry found through Note, both kept by a leaf
// that gives its table back at every run.
void GiveBackKeptTable(std::unique_ptr<TVOZTable> Table, std::string& Key, TVOZKeptEntryNote& Note);

// The table of one INSERT ... VALUES: a kept one where it may be kept (see
// TVOZKeptTables), else a table component of the statement's own, as
// TVOZStatementTable. Table() is open with the table lock of an open held.
class TVOZStatementTableUse {
public:
    TVOZStatementTableUse(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                          const std::u16string& TableName, const std::u16string& Password, bool InMemory);
    // The same, with the table's key in the keep (KeptTableKey of its
    // name) made once by a statement that runs many times, and where it
    // found the key's entry last time (Note, the statement's own; see
    // TVOZKeptTables::Find).
    TVOZStatementTableUse(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                          const std::u16string& TableName, const std::string& Key, const std::u16string& Password,
                          bool InMemory, TVOZKeptEntryNote* Note = nullptr);
    // Without Done (the statement failed): the table is closed; a kept one
    // is dropped.
    ~TVOZStatementTableUse();
    TVOZStatementTableUse(const TVOZStatementTableUse&) = delete;
    TVOZStatementTableUse& operator=(const TVOZStatementTableUse&) = delete;

    TVOZTable& Table() const { return *LTable; }
    // A number no other open of a table component in the process bears:
    // the same at two statements only when the second uses the kept table
    // the first used, open all the while (its fields, their definitions and
    // the table's shape the same). Never 0.
    uint64_t OpenStamp() const { return FOpenStamp; }
    // The statement went through: the table is closed, or a kept one gives
    // its table lock back.
    void Done();

private:
    // The steps of the constructor: a table of the statement's own; the
    // kept one, locked, when it is open and current (false: none, or one
    // not current, dropped); a table opened into the keep.
    void OpenOwn(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                 const std::u16string& TableName, const std::u16string& Password, bool InMemory);
    bool UseKept(const std::u16string& TableName);
    void OpenIntoKeep(TVOZDataSet& Query, const std::u16string& TableName, const std::u16string& Password);
    // The kept table leaves the keep, closed.
    void Drop();

    std::optional<TVOZStatementTable> FOwn;
    // A table that turned out not to be keepable, used for this statement.
    std::unique_ptr<TVOZTable> FOwnTable;
    TVOZKeptTables* LKept = nullptr;
    std::string FKey;
    TVOZKeptEntryNote* LNote = nullptr;
    // The kept table's entry as the statement took it, while the keep's
    // count of removals is the one noted with it.
    TVOZKeptTable* LEntry = nullptr;
    uint64_t FEntryRemovals = 0;
    TVOZTable* LTable = nullptr;
    uint64_t FOpenStamp = 0;
    bool FDone = false;
};

// The key of a table's name in the keep: its engine name in upper case.
std::string KeptTableKey(const std::u16string& TableName);

// Adds to the message of an error that stopped a script after Done
// statements had run: which statement failed, and that the ones before it
// keep their effects. The note goes before the " - Native error: " suffix.
void AddScriptFailureNote(rtl::Exception& Error, int32_t Done);

// A wide SQL name in the engine's 8-bit form.
std::string EngineName(const std::u16string& Name);

}  // namespace voz
