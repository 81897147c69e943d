// Copies of parsed data-changing statements: a prepared statement parsed
// once runs a copy each time, whose placeholders take that run's values.
// Nothing of a run (a table, a count) is copied. An INSERT of rows of
// constants runs from its kept parse itself, reading its placeholders'
// values where they are bound: its run changes nothing in the tree.
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/expr/VOZExprNode.h"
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

bool TVOZSQLInsert::TakeRunValues() {
    // A run reads each value of a row of constants and leaves the tree as
    // it is; anything else (a SELECT, an expression to evaluate) runs from a
    // copy.
    if (!FRunConstantsFound) {
        FRunConstantsFound = true;
        if (InternalSelecter) return false;
        std::vector<TVOZExprNodeConst*> found;
        for (const auto& row : FieldValues)
            for (const auto& value : row) {
                auto* node = AsConstNode(value->Root());
                if (!node || node->ChildCount() != 0) return false;
                found.push_back(node);
            }
        FRunConstants = std::move(found);
    }
    // The run reads each placeholder's bound value where the lexer holds
    // it (TVOZExprNodeConst::RunValue), into its field, which keeps a copy
    // (SetVOZVariantIntoField): the tree is not written at all.
    return !FRunConstants.empty();
}

}  // namespace voz
