// What the data-changing and data-defining statements work through: the
// query data set that runs them, and a table component (with a database
// component of its own when the statement names another database file)
// made for one statement and freed when it ends, also on error.
//
// The statements hold the query only as the opaque pointer of the run's
// context; it is the query component, an engine data set, whose database
// name, session and in-memory setting the statement's tables take.
#pragma once

#include <memory>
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

// Adds to the message of an error that stopped a script after Done
// statements had run: which statement failed, and that the ones before it
// keep their effects. The note goes before the " - Native error: " suffix.
void AddScriptFailureNote(rtl::Exception& Error, int32_t Done);

// A wide SQL name in the engine's 8-bit form.
std::string EngineName(const std::u16string& Name);

}  // namespace voz
