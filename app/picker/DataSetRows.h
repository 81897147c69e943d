// The rows of an open data set (a query's result) copied into TQueryRows:
// numbers as numbers, texts as texts, BLOBs as bytes, NULL as the empty
// value. The data module's queries answer the windows this way.
#pragma once

#include "app/picker/ProgramData.h"

namespace db {
class TDataSet;
class TField;
}  // namespace db

namespace app {

// From the first row to the end; leaves the data set on its end.
TQueryRows ReadRows(db::TDataSet& DataSet);
// The current row's fields.
TQueryRow ReadRow(const db::TDataSet& DataSet);
QVariant FieldValue(const db::TField& Field);

}  // namespace app
