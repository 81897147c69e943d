// Copies of parsed data-changing statements: a prepared statement parsed
// once runs a copy each time, whose placeholders take that run's values.
// Nothing of a run (a table, a count) is copied.
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/select/VOZSQLSelect.h"

namespace voz {

std::unique_ptr<TVOZSQLCommand> TVOZSQLInsert::CloneParsed() const {
    std::unique_ptr<TVOZSQLInsert> copy(new TVOZSQLInsert(*LLex, *LQuery));
    copy->Token = Token;
    copy->IntoMemory = IntoMemory;
    copy->TableName = TableName;
    copy->DatabaseFileName = DatabaseFileName;
    copy->Password = Password;
    copy->FieldNames = FieldNames;
    copy->FieldValues.reserve(FieldValues.size());
    for (const auto& row : FieldValues) {
        auto& values = copy->FieldValues.emplace_back();
        values.reserve(row.size());
        for (const auto& value : row) values.push_back(value->Clone());
    }
    if (InternalSelecter) copy->InternalSelecter = InternalSelecter->Clone();
    return copy;
}

}  // namespace voz
