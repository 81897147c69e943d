// The names of the tables of the queries that enclose a query. A table
// given an alias may be qualified by its own name too, but not where that
// name is another table's, in an enclosing query or in its own FROM
// clause: there the name means that table, so that the most common
// correlated subquery (SELECT ... FROM t WHERE EXISTS (SELECT * FROM t q
// WHERE q.k = t.k)) reads the enclosing row and never its own, and t.k in
// t JOIN t q is t's column. The names are noted once the
// enclosing statement is parsed (its select list, which holds subqueries
// too, comes before its FROM clause) and travel with every copy.
#include <algorithm>

#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/select/VOZExprNodeSubquery.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

void NoteInNode(TVOZExprNode* Node, const std::vector<std::string>& Names) {
    if (Node == nullptr) return;
    if (auto* subquery = AsSubqueryNode(Node)) subquery->Query().SeeEnclosingTableNames(Names);
    for (int32_t i = 0; i < Node->ChildCount(); ++i) NoteInNode(Node->Child(i), Names);
}

void NoteInQueryNode(TVOZQueryExprNode* Node, const std::vector<std::string>& Names) {
    if (Node == nullptr) return;
    if (Node->SelectCommand) Node->SelectCommand->SeeEnclosingTableNames(Names);
    NoteInQueryNode(Node->Left.get(), Names);
    NoteInQueryNode(Node->Right.get(), Names);
}

// The names the FROM item goes by in its query: a table's alias, or its
// name when it has none; a derived table's alias.
void CollectNames(const TVOZTableReference& Ref, std::vector<std::string>& Names) {
    switch (Ref.TableType) {
        case attTable:
            Names.push_back(AnsiUpperCase(rtl::WideToCp1256(Ref.Pseudonym.empty() ? Ref.TableName : Ref.Pseudonym)));
            break;
        case attJoinedTable:
            if (Ref.LeftTable) CollectNames(*Ref.LeftTable, Names);
            if (Ref.RightTable) CollectNames(*Ref.RightTable, Names);
            break;
        case attSubQuery:
            if (!Ref.Pseudonym.empty()) Names.push_back(AnsiUpperCase(rtl::WideToCp1256(Ref.Pseudonym)));
            break;
    }
}

// The ON conditions of a FROM item's joins.
void NoteInJoinConditions(TVOZTableReference& Ref, const std::vector<std::string>& Names) {
    if (Ref.SearchCondition) NoteInNode(Ref.SearchCondition->Root(), Names);
    if (Ref.LeftTable) NoteInJoinConditions(*Ref.LeftTable, Names);
    if (Ref.RightTable) NoteInJoinConditions(*Ref.RightTable, Names);
}

// The derived tables of a FROM item: they do not see the query's own
// tables, but the ones that enclose it.
void NoteInDerivedTables(TVOZTableReference& Ref, const std::vector<std::string>& Names) {
    if (Ref.SubQuery) Ref.SubQuery->SeeEnclosingTableNames(Names);
    if (Ref.LeftTable) NoteInDerivedTables(*Ref.LeftTable, Names);
    if (Ref.RightTable) NoteInDerivedTables(*Ref.RightTable, Names);
}

}  // namespace

void NoteEnclosingTableNames(TVOZSQLExpression* Expr, const std::vector<std::string>& Names) {
    if (Expr) NoteInNode(Expr->Root(), Names);
}

void TVOZSQLUnion::SeeEnclosingTableNames(const std::vector<std::string>& Names) {
    NoteInQueryNode(FRootNode.get(), Names);
}

void TVOZSQLSelect::SeeEnclosingTableNames(const std::vector<std::string>& Names) {
    for (const std::string& name : Names)
        if (std::find(EnclosingTableNames.begin(), EnclosingTableNames.end(), name) == EnclosingTableNames.end())
            EnclosingTableNames.push_back(name);
    NoteInSubqueries(Names);
    for (auto& item : FromTables) NoteInDerivedTables(*item, Names);
}

void TVOZSQLSelect::NoteInSubqueries(const std::vector<std::string>& Names) {
    for (TVOZSelectListItem& item : SelectList)
        if (item.ValueExpr) NoteInNode(item.ValueExpr->Root(), Names);
    for (auto& item : FromTables) NoteInJoinConditions(*item, Names);
    NoteEnclosingTableNames(SearchCondition.get(), Names);
    NoteEnclosingTableNames(HavingCondition.get(), Names);
}

void TVOZSQLSelect::NoteOwnTableNames() {
    std::vector<std::string> names;
    for (const auto& item : FromTables) CollectNames(*item, names);
    NoteInSubqueries(names);
}

bool TVOZSQLSelect::AnotherTableGoesBy(const std::string& TableName) const {
    const std::string name = AnsiUpperCase(TableName);
    if (std::find(EnclosingTableNames.begin(), EnclosingTableNames.end(), name) != EnclosingTableNames.end())
        return true;
    // The query's own FROM items: a table given an alias goes by its alias
    // here, so the name found is another item's.
    std::vector<std::string> own;
    for (const auto& item : FromTables) CollectNames(*item, own);
    return std::find(own.begin(), own.end(), name) != own.end();
}

}  // namespace voz
