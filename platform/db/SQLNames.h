// What a provider reads from a query's SQL text without the SQL engine:
// the one table a SELECT reads, and the order its ORDER BY asks for. Both
// look only at the text's outermost level (words inside brackets belong to
// subqueries and calls), skip quoted strings and comments, and give up
// (empty, nullptr) on anything they do not recognise.
#pragma once

#include <memory>
#include <string>

#include "platform/db/IndexDefs.h"

namespace db {

class TDataSet;

// The table of a SELECT that reads exactly one table ("SELECT ... FROM
// name [[AS] alias] [WHERE ...]"), unquoted; empty for a join, a list of
// tables, a derived table, or another statement.
std::string GetTableNameFromSQL(const std::string& SQL);

// The ORDER BY of a SELECT as an index definition, alone in a new list:
// its columns in order (a qualified name by its column name, a number by
// DataSet's field at that position), DESC ones also in DescFields and
// ixDescending when every column is descending. nullptr without ORDER BY,
// or for an item that is no column (an expression, a number past the
// fields).
std::unique_ptr<TIndexDefs> GetIndexForOrderBy(const std::string& SQL, TDataSet& DataSet);

}  // namespace db
