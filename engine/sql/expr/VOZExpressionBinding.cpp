// Binding a filter to the same cursor again: a prepared statement's kept
// filter is bound to its table's cursor at every run, the tree and the
// columns as they were; only the record the columns read and the values
// its constants took are new.
#include <cassert>
#include <string>
#include <typeinfo>

#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/storage/VOZBaseEngine.h"

namespace voz {

namespace {

// Notes Node's columns and the constants its comparisons narrow; false for
// a node of any kind whose binding does more (a column of an enclosing
// query, a subquery, a function, a kind made from these).
bool WalkBinding(TVOZExprNode* Node, std::vector<std::pair<TVOZExprNodeField*, int32_t>>& Fields,
                 std::vector<TVOZExprNodeConst*>& Narrowed) {
    if (!Node) return false;
    const std::type_info& kind = typeid(*Node);
    if (Node->AsConst()) return kind == typeid(TVOZExprNodeConst);
    if (TVOZExprNodeField* field = Node->AsField()) {
        if (kind != typeid(TVOZExprNodeField) || field->GetFromParent() || field->AO()) return false;
        Fields.emplace_back(field, field->FieldNo());
        return true;
    }
    if (const TVOZExprNodeComparison* comparison = Node->AsComparison()) {
        if (kind != typeid(TVOZExprNodeComparison) || comparison->Quantifier() != qUNDEFINED) return false;
        // As PatchWideStrings picks them: the last column and the last
        // constant among the children.
        TVOZExprNodeField* field = nullptr;
        TVOZExprNodeConst* constant = nullptr;
        for (int32_t i = 0; i < Node->ChildCount(); ++i) {
            TVOZExprNode* child = Node->Child(i);
            if (!child) continue;
            if (TVOZExprNodeField* f = child->AsField()) field = f;
            if (TVOZExprNodeConst* c = child->AsConst()) constant = c;
        }
        if (field && constant && field->FieldNo() != -1 && IsStringFieldType(field->BaseFieldType()) &&
            !IsWideStringFieldType(field->BaseFieldType()))
            Narrowed.push_back(constant);
    } else if (Node->AsBoolean()) {
        if (!IsPlainLogicNode(*Node)) return false;
    } else {
        return false;
    }
    for (int32_t i = 0; i < Node->ChildCount(); ++i)
        if (!WalkBinding(Node->Child(i), Fields, Narrowed)) return false;
    return true;
}

#ifndef NDEBUG
// What binding left in the tree: each column's cursor, number, type and
// size, each constant's type.
std::string PrintOfBinding(TVOZExprNode* Node) {
    if (!Node) return "-";
    std::string print = std::to_string(static_cast<int>(Node->Operator()));
    if (TVOZExprNodeField* field = Node->AsField())
        return print + "f" + std::to_string(reinterpret_cast<uintptr_t>(field->Cursor())) + ':' +
               std::to_string(field->FieldNo()) + ':' + std::to_string(field->BaseFieldType()) + ':' +
               std::to_string(field->GetDataSize());
    if (Node->AsConst()) return print + "c" + std::to_string(Node->Value().DataType());
    print += '(';
    for (int32_t i = 0; i < Node->ChildCount(); ++i) print += PrintOfBinding(Node->Child(i)) + ',';
    return print + ')';
}
#endif

}  // namespace

bool TVOZSQLExpression::BindingHolds(TVOZCursor* Cursor) const {
    const TBinding& b = FBinding;
    if (!b.Valid || !Cursor || b.Root != FRootExprNode.get() || b.ShapeChanges != TVOZExprNode::ShapeChanges() ||
        b.Cursor != Cursor || b.FieldDefs != Cursor->FieldDefs() ||
        b.DefinitionsStamp != Cursor->TableDefinitionsStamp() || !FExtractedNodes.empty())
        return false;
    // Bound elsewhere since (another cursor, an operator): bound afresh.
    for (const auto& [field, no] : b.Fields)
        if (field->Cursor() != Cursor || field->AO() || field->FieldNo() != no) return false;
    return true;
}

void TVOZSQLExpression::NoteBinding(TVOZCursor* Cursor) {
    TBinding& b = FBinding;
    b.Valid = false;
    b.Fields.clear();
    b.Narrowed.clear();
    const TVOZFieldDefs* defs = Cursor ? Cursor->FieldDefs() : nullptr;
    const uint64_t stamp = Cursor ? Cursor->TableDefinitionsStamp() : 0;
    if (!defs || stamp == 0 || !FExtractedNodes.empty() || !WalkBinding(FRootExprNode.get(), b.Fields, b.Narrowed))
        return;
    // Each column found among the table's own definitions by its name:
    // what the cursor shows (a projection) then plays no part.
    for (const auto& [field, no] : b.Fields)
        if (field->Cursor() != Cursor || no == -1 || defs->GetDefNumberByName(field->FieldName()) != no) return;
    b.Root = FRootExprNode.get();
    b.ShapeChanges = TVOZExprNode::ShapeChanges();
    b.Cursor = Cursor;
    b.FieldDefs = defs;
    b.DefinitionsStamp = stamp;
    b.Valid = true;
}

void TVOZSQLExpression::Rebind(TVOZCursor* Cursor) {
    const uint8_t* record = Cursor->CurrentRecordBuffer();
    for (const auto& binding : FBinding.Fields) binding.first->AssignCursorBuffer(record, false);
    for (TVOZExprNodeConst* constant : FBinding.Narrowed) constant->Value().TryToReduceWideStringToAnsiString();
#ifndef NDEBUG
    const std::string kept = PrintOfBinding(FRootExprNode.get());
    FRootExprNode->AssignCursor(Cursor, nullptr, nullptr);
    FRootExprNode->PatchWideStrings();
    assert(kept == PrintOfBinding(FRootExprNode.get()) && "a kept binding differs from a fresh one");
    assert(BindingHolds(Cursor) && "a fresh binding leaves the tree otherwise than the kept one");
#endif
}

}  // namespace voz
