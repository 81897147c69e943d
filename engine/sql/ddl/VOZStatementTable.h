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

// The table components that INSERT and the leaves of SELECT keep open on
// the query's database between statements: opening one (its definitions read and converted, its
// fields made, a first row read) costs more than a row's insert. Kept on a
// database component of the program's own, connected and kept connected and
// writable, and only for tables without BLOB fields (closing such a table is
// where a BLOB value that no row took is reported).
//
// In multi-user mode another process may change a kept table's definitions
// between two statements (ALTER, DROP, RENAME, an index: each through an
// exclusive open, which a kept table does not hold off). Each such change
// commits, and every commit of any process moves the file header's commit
// count. So a kept table is noted with the count read while it was last used
// under its table lock, and the next statement uses it again only when the
// count is still that one, read again under the lock it takes; otherwise
// (another process committed anything, or the count cannot be read) the
// kept table is closed and the statement opens the table afresh. Other
// processes' commits of rows only cost such a reopen.
//
// Between statements a kept table holds no table lock: each statement takes
// the lock an open takes and gives it back at its end, as an open and a
// close would. Everything in the process that needs the table to itself (an
// exclusive open, DROP, RENAME, emptying, index and field changes, in any
// session) closes the kept component first through its cursor's release
// (TVOZCursor::ReleaseKept); the next statement opens it afresh and reads
// the definitions as they are then. The database frees what it keeps
// whenever it closes. A statement that fails closes its kept table.
class TVOZKeptTables : public TVOZDatabaseKept {
public:
    ~TVOZKeptTables() override;
    // By the table's name in upper case.
    std::map<std::string, std::unique_ptr<TVOZTable>> Tables;
    // Multi-user: the file's commit count when each table was last used
    // under its lock, by the same name.
    std::map<std::string, int32_t> CommitStates;
    // The stamp of each kept table's open (see
    // TVOZStatementTableUse::OpenStamp), by the same name.
    std::map<std::string, uint64_t> OpenStamps;
};

// The table of a SELECT's leaf on the query's own database, taken from the
// same keep: an idle kept table (one no statement uses now) leaves the keep
// for the leaf's life, open, with the table lock of an open taken again;
// nullptr where none may be kept or none is idle. MayKeepForSelect says
// whether a leaf's table may go to the keep when the leaf ends.
std::unique_ptr<TVOZTable> TakeKeptTableForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName,
                                                  const std::string& TableName, bool InMemory);
bool MayKeepForSelect(TVOZDataSet* Query, const std::string& DatabaseFileName, bool InMemory);
// Back into the keep of its database when the slot is free and the table
// may stay open: its SQL filter and bitmap dropped, its table lock given
// back. Otherwise the table is closed. Never throws.
void GiveBackKeptTable(std::unique_ptr<TVOZTable> Table);

// The table of one INSERT ... VALUES: a kept one where it may be kept (see
// TVOZKeptTables), else a table component of the statement's own, as
// TVOZStatementTable. Table() is open with the table lock of an open held.
class TVOZStatementTableUse {
public:
    TVOZStatementTableUse(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                          const std::u16string& TableName, const std::u16string& Password, bool InMemory);
    // The same, with the table's key in the keep (KeptTableKey of its
    // name) made once by a statement that runs many times.
    TVOZStatementTableUse(const TVOZSQLQueryContext& Context, const std::u16string& DatabaseFileName,
                          const std::u16string& TableName, const std::string& Key, const std::u16string& Password,
                          bool InMemory);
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
    void Drop();

    std::optional<TVOZStatementTable> FOwn;
    // A table that turned out not to be keepable, used for this statement.
    std::unique_ptr<TVOZTable> FOwnTable;
    TVOZKeptTables* LKept = nullptr;
    std::string FKey;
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
