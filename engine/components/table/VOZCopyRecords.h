// Copying the records of one data set into any other data set (the data
// set's InternalCopyRecords needs engine data sets on both sides): the work behind a
// table's copy, import, export and restructure. Problems are collected in a
// log, one line per problem ending in CR LF; with IgnoreErrors the copy goes
// on past them and reports false, without it the first one ends the copy
// (after its line) and is raised again. The source returns to its record.
#pragma once

#include <cstdint>
#include <string>

#include "engine/components/table/VOZTable.h"

namespace voz {

// TableName names the table in the log lines. With RestructuringTable and
// two table components, a source column goes to the destination column
// whose restructure definition carries its object identifier (renamed
// columns keep their values, new ones get none), else to the column of
// the same name.
bool CopyDataSetRecords(const std::string& TableName, db::TDataSet& Source, db::TDataSet& Destination,
                         std::string& Log, bool& Continue, bool IgnoreErrors, bool RestructuringTable,
                         const TVOZTable::TVOZProgressEvent& ProgressEvent, int32_t MinProgress,
                         int32_t MaxProgress);

}  // namespace voz
