// Copies of a parsed SELECT: the statement, its query expression, its FROM
// items and its expressions, as they stood after the parse. Planning a
// statement consumes it (its conditions and computed items move into the
// plan), so a statement that runs once per outer row plans each run from
// such a copy and is parsed only once.
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/select/VOZSQLSelect.h"

namespace voz {

namespace {

std::unique_ptr<TVOZSQLExpression> CloneOf(const std::unique_ptr<TVOZSQLExpression>& Expr) {
    return Expr ? Expr->Clone() : nullptr;
}

TVOZFields CloneOf(const TVOZFields& Fields) {
    TVOZFields copy;
    copy.reserve(Fields.size());
    for (const TVOZSelectListItem& item : Fields) {
        TVOZSelectListItem& c = copy.emplace_back();
        c.TableName = item.TableName;
        c.AllFields = item.AllFields;
        c.FieldName = item.FieldName;
        c.IsExpression = item.IsExpression;
        c.IsDuplicatedField = item.IsDuplicatedField;
        c.ValueExpr = CloneOf(item.ValueExpr);
        c.Pseudonym = item.Pseudonym;
    }
    return copy;
}

// The parsed parts every result-producing statement has; no plan, no
// result.
void CopyCursorCommand(const TVOZSQLCursorCommand& Source, TVOZSQLCursorCommand& Copy) {
    Copy.Token = Source.Token;
    Copy.IntoMemory = Source.IntoMemory;
    Copy.IntoDatabase = Source.IntoDatabase;
    Copy.IntoTable = Source.IntoTable;
    Copy.IntoImmediate = Source.IntoImmediate;
    Copy.OrderBySpecs = Source.OrderBySpecs;
}

}  // namespace

std::unique_ptr<TVOZTableReference> TVOZTableReference::Clone() const {
    auto copy = std::make_unique<TVOZTableReference>();
    copy->TableType = TableType;
    copy->DatabaseName = DatabaseName;
    copy->TableName = TableName;
    copy->Pseudonym = Pseudonym;
    copy->Password = Password;
    copy->InMemory = InMemory;
    copy->NaturalJoin = NaturalJoin;
    copy->JoinType = JoinType;
    if (LeftTable) copy->LeftTable = LeftTable->Clone();
    if (RightTable) copy->RightTable = RightTable->Clone();
    copy->UsingFields = UsingFields;
    copy->SearchCondition = CloneOf(SearchCondition);
    if (SubQuery) copy->SubQuery = SubQuery->Clone();
    return copy;
}

std::unique_ptr<TVOZSQLSelect> TVOZSQLSelect::Clone() const {
    std::unique_ptr<TVOZSQLSelect> copy(new TVOZSQLSelect(*LLex, *LQuery));
    CopyCursorCommand(*this, *copy);
    copy->Distinct = Distinct;
    copy->TopRowCount = TopRowCount;
    copy->FirstRowNo = FirstRowNo;
    copy->AllFields = AllFields;
    copy->FNamesChecked = FNamesChecked;
    copy->SelectList = CloneOf(SelectList);
    copy->FromTables.reserve(FromTables.size());
    for (const auto& item : FromTables) copy->FromTables.push_back(item->Clone());
    copy->SearchCondition = CloneOf(SearchCondition);
    copy->GroupByFields = CloneOf(GroupByFields);
    copy->HavingCondition = CloneOf(HavingCondition);
    copy->EnclosingTableNames = EnclosingTableNames;
    return copy;
}

std::unique_ptr<TVOZQueryExprNode> TVOZQueryExprNode::Clone() const {
    auto copy = std::make_unique<TVOZQueryExprNode>();
    copy->NodeType = NodeType;
    if (Left) copy->Left = Left->Clone();
    if (Right) copy->Right = Right->Clone();
    copy->All = All;
    copy->Corresponding = Corresponding;
    copy->CorrespondingFields = CorrespondingFields;
    if (SelectCommand) copy->SelectCommand = SelectCommand->Clone();
    return copy;
}

std::unique_ptr<TVOZSQLUnion> TVOZSQLUnion::Clone() const {
    std::unique_ptr<TVOZSQLUnion> copy(new TVOZSQLUnion(*LLex, *LQuery));
    CopyCursorCommand(*this, *copy);
    if (FRootNode) copy->FRootNode = FRootNode->Clone();
    return copy;
}

}  // namespace voz
