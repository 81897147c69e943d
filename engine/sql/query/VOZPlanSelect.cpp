// The plan of one query specification: the FROM operator, a projection
// for computed items, the WHERE parts pushed as deep as they can go,
// grouping with HAVING, the select list, ORDER BY, TOP, and, for a result
// that is not live, a projection that copies the rows into a result table.
#include <cassert>
#include <utility>
#include <vector>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/query/VOZPlanOperators.h"
#include "engine/sql/select/VOZExprNodeSubquery.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

bool IsAggregateItem(const TVOZSelectListItem& Item) { return Item.ValueExpr && Item.ValueExpr->IsAggregated(); }

// An item the projection computes: a repeated column or an expression,
// not an aggregate (the grouping operator computes those).
bool IsComputedItem(const TVOZSelectListItem& Item) {
    if (!Item.ValueExpr || IsAggregateItem(Item)) return false;
    return Item.IsDuplicatedField || !Item.ValueExpr->IsField();
}

bool AliasNamesGroupColumn(const TVOZSelectListItem& Item, const TVOZFields& GroupByFields) {
    if (Item.Pseudonym.empty()) return false;
    const std::string alias = AnsiUpperCase(rtl::WideToCp1256(Item.Pseudonym));
    for (const TVOZSelectListItem& column : GroupByFields)
        if (AnsiUpperCase(column.FieldName) == alias) return true;
    return false;
}

// Whether the value of Node is the same for every row: no column, no row
// number, no correlated subquery in it.
bool ReadsNoRow(TVOZExprNode* Node) {
    if (Node == nullptr) return true;
    if (AsFieldNode(Node) || dynamic_cast<TVOZExprNodeSystem*>(Node)) return false;
    if (auto* subquery = AsSubqueryNode(Node); subquery && subquery->Correlated()) return false;
    for (int32_t i = 0; i < Node->ChildCount(); ++i)
        if (!ReadsNoRow(Node->Child(i))) return false;
    return true;
}

// The visible output columns of AO by name, joined by ";".
std::string VisibleFieldNames(const TVOZAO& AO) {
    std::string names;
    const TVOZIntegerArray& order = AO.ResultFieldsOrder();
    const auto add = [&](int32_t LinkNo) {
        if (!names.empty()) names += ';';
        names += AO.FieldLink(LinkNo).FieldName;
    };
    if (order.ItemCount > 0) {
        for (int32_t i = 0; i < order.ItemCount; ++i) add(order[i]);
    } else {
        for (int32_t i = 0; i < AO.FieldCount(); ++i)
            if (!AO.FieldLink(i).IsHidden) add(i);
    }
    return names;
}

}  // namespace

void TVOZSQLSelect::CheckAmbiguousSelectItems(TVOZAO& AO) const {
    for (const TVOZSelectListItem& item : SelectList) {
        if (item.ValueExpr) {
            item.ValueExpr->CheckAmbiguousColumns(&AO);
        } else if (!item.AllFields && !item.FieldName.empty()) {
            TVOZIntegerArray numbers;
            if (AO.FieldExists(item.FieldName, item.TableName, false, &numbers, false, false) > 1)
                throw EVOZException::Fmt(err::E10404,
                                         item.TableName.empty() ? item.FieldName : item.TableName + "." + item.FieldName);
        }
    }
}

namespace {

// The definitions stamp of AO's table when AO is one base table, else 0.
uint64_t BaseTableDefinitionsStamp(TVOZAO& AO) {
    if (!AO.IsAOTable()) return 0;
    TVOZTable* table = AO.ResultDataset();
    TVOZCursor* cursor = table ? table->Handle() : nullptr;
    return cursor ? cursor->TableDefinitionsStamp() : 0;
}

}  // namespace

uint64_t TVOZSQLSelect::CheckAmbiguousNames(TVOZAO& AO) {
    const uint64_t stamp = BaseTableDefinitionsStamp(AO);
    TNamesChecked& checked = *FNamesChecked;
#ifdef NDEBUG
    if (stamp != 0 && stamp == checked.Stamp) return stamp;
#else
    const bool checkedBefore = stamp != 0 && stamp == checked.Stamp;
    try {
#endif
        checked.Stamp = 0;
        // A column name that two inputs share names neither of them.
        if (SearchCondition) SearchCondition->CheckAmbiguousColumns(&AO);
        if (HavingCondition) HavingCondition->CheckAmbiguousColumns(&AO);
        CheckAmbiguousSelectItems(AO);
        checked.Stamp = stamp;
#ifndef NDEBUG
    } catch (...) {
        assert(!checkedBefore && "names found sound over these table definitions are no longer");
        throw;
    }
#endif
    return stamp;
}

std::vector<TVOZColumnAlias> TVOZSQLSelect::AliasesNoInputHas(TVOZAO* Left, TVOZAO* Right) const {
    std::vector<TVOZColumnAlias> aliases = ColumnAliases();
    std::erase_if(aliases, [&](const TVOZColumnAlias& a) {
        for (TVOZAO* input : {Left, Right})
            if (input && input->FieldExists(a.Pseudonym, "", false, nullptr, false, false) > 0) return true;
        return false;
    });
    return aliases;
}

void TVOZSQLSelect::ReplaceConditionAliases(TVOZSQLExpression* Condition, TVOZAO* Left, TVOZAO* Right) {
    if (!Condition || !Condition->Root()) return;
    const std::vector<TVOZColumnAlias> aliases = AliasesNoInputHas(Left, Right);
    if (!aliases.empty()) Condition->Root()->ReplacePseudonyms(aliases);
}

bool TVOZSQLSelect::ApplyConditionToKeptLeaf(TVOZAO& Leaf, void* Query, bool GiveWhere) {
    // As BuildAOTree over a leaf it built: the aliases, the names checked
    // (once per definitions stamp), then every part WHERE gives the leaf.
    ResultDataset = Query;
    FSubqueryHasNotAppliedConditions = false;
    if (GiveWhere) ReplaceConditionAliases(SearchCondition.get(), &Leaf, nullptr);
    CheckAmbiguousNames(Leaf);
    if (!GiveWhere || !SearchCondition) return true;
    SearchCondition->ApplyFilterParts(&Leaf, nullptr, nullptr, true, false);
    return SearchCondition->IsEmpty();
}

std::unique_ptr<TVOZAO> TVOZSQLSelect::BuildAOTree(void* Query, bool RequestLive, TVOZAO* ParentQueryAO,
                                                   TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) {
    ResultDataset = Query;
    FSubqueryHasNotAppliedConditions = false;

    std::unique_ptr<TVOZAO> ao =
        FromTables.size() == 1 && FromTables[0]->TableType == attTable
            ? BuildOneTableTree(RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions)
            : BuildMultiTablesTree(RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);

    ReplaceConditionAliases(SearchCondition.get(), ao.get(), nullptr);
    // An aggregate's argument reads the input rows, as WHERE does.
    if (HavingCondition && HavingCondition->Root())
        ReplaceHavingAliases(HavingCondition->Root(), AliasesNoInputHas(ao.get(), nullptr), true);
    const uint64_t stamp = CheckAmbiguousNames(*ao);
    // The operators that take the select list check its names too: over
    // the table and the plan they found sound last, they need not.
    TNamesChecked& checked = *FNamesChecked;
    const bool planSound = stamp != 0 && stamp == checked.PlanStamp && RequestLive == checked.PlanRequestLive &&
                           (TopRowCount >= 0) == checked.PlanWindowed;
    checked.PlanStamp = 0;

    bool grouping = !GroupByFields.empty();
    if (!grouping && !AllFields)
        for (const TVOZSelectListItem& item : SelectList)
            if (IsAggregateItem(item)) grouping = true;

    // Computed items below the grouping (or over a bare table).
    if (grouping || ao->IsAOTable()) {
        bool computed = false, groupedByAlias = false;
        for (const TVOZSelectListItem& item : SelectList) {
            if (!IsComputedItem(item)) continue;
            computed = true;
            if (!item.IsDuplicatedField && AliasNamesGroupColumn(item, GroupByFields)) groupedByAlias = true;
        }
        if (computed && !grouping) {
            ao = MakeTableExprAO(std::move(ao));
        } else if (computed && groupedByAlias) {
            // An item that reads nothing of the row (a constant, a subquery
            // that is not correlated) is the same for every group, and a
            // column selected again is its grouping column's value: each is
            // computed over the groups, not made a column below them that
            // the grouping would find ungrouped.
            std::vector<std::pair<TVOZSelectListItem*, std::unique_ptr<TVOZSQLExpression>>> overGroups;
            for (TVOZSelectListItem& item : SelectList)
                if (IsComputedItem(item) &&
                    (item.IsDuplicatedField ||
                     (!AliasNamesGroupColumn(item, GroupByFields) && ReadsNoRow(item.ValueExpr->Root()))))
                    overGroups.emplace_back(&item, std::move(item.ValueExpr));
            ao = MakeTableExprAO(std::move(ao));
            ao->SetResultNamesKnownSound(planSound);
            ao->SetResultFields(SelectList, false);
            for (auto& [item, expr] : overGroups) item->ValueExpr = std::move(expr);
        }
    }

    if (SearchCondition) SearchCondition->ApplyFilterParts(ao.get(), ParentQueryAO, ParentCursor, true, false);

    TVOZAO* groupAO = nullptr;
    if (grouping) {
        try {
            ao = MakeGroupByAO(std::move(ao), GroupByFields, SelectList);
        } catch (...) {
            for (TVOZSelectListItem& item : SelectList) item.ValueExpr.reset();
            throw;
        }
        groupAO = ao.get();
    }

    if (ao->HasSetResultFields()) ao = MakeTableExprAO(std::move(ao));

    const bool bareTable = !RequestLive && ao->IsAOTable() && TopRowCount < 0;
    ao->SetResultNamesKnownSound(planSound);
    ao->SetResultFields(SelectList, Distinct && !bareTable);
    // DISTINCT holds for every result, a grouped one included: an operator
    // that did not take it from the select list gets it over its columns.
    if (Distinct && !bareTable && !ao->DistinctApplied() && !ao->IsAOTable()) ao->ApplyDistinct(VisibleFieldNames(*ao));

    if (HavingCondition && !HavingCondition->IsEmpty()) {
        if (groupAO) {
            HavingCondition->ApplyFilterParts(ao.get(), ParentQueryAO, ParentCursor, false, true);
            HavingCondition->ApplyFilterParts(groupAO, ParentQueryAO, ParentCursor, true, true);
        }
        // Without grouping a HAVING condition would be dropped unseen: it
        // is refused like one that found no place.
        if (!AllowNotAppliedConditions && !HavingCondition->IsEmpty()) throw EVOZException(err::E20244);
    }

    ApplyOrderBy(*ao);

    if (SearchCondition && !SearchCondition->IsEmpty()) {
        SearchCondition->ApplyFilterParts(ao.get(), ParentQueryAO, ParentCursor, true, false);
        if (!AllowNotAppliedConditions && !SearchCondition->IsEmpty()) throw EVOZException(err::E30144);
    }

    if (TopRowCount >= 0) {
        ao = MakeTopRowCountAO(std::move(ao));
        ao->SetTopRowCount(FirstRowNo, TopRowCount);
    }

    if (bareTable) {
        ao = MakeTableExprAO(std::move(ao));
        ao->SetResultNamesKnownSound(planSound);
        ao->SetResultFields(SelectList, Distinct);
    }
    checked.PlanStamp = stamp;
    checked.PlanRequestLive = RequestLive;
    checked.PlanWindowed = TopRowCount >= 0;
    return ao;
}

}  // namespace voz
