// A prepared SELECT that runs its kept parse itself. Planning consumes what
// it plans from: the parts of WHERE move into the operators' filters, a
// computed item's expression into its column, a derived table's or a
// subquery's statement into its own plan. A statement of none of these but
// WHERE (one named table of the query's own database, plain columns, no
// grouping, no subquery, no INTO) loses nothing else to its plan, so each
// run plans from the kept parse with a copy of its WHERE condition put in
// for the run, instead of from a copy of the whole statement that is freed
// after it. The placeholders of the copy read this run's values where the
// lexer binds them, as they would in a copy of the statement.
//
// The plan of the last run stays with the statement until the next run or
// until the processor lets go of it (ReleaseRun), as it stays with a copy;
// a plan of one table's rows copied into the result waits there for the
// next run, which takes it instead of building one (plan/VOZKeptPlan.h).
#include <cassert>
#include <string>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZKeptPlan.h"
#include "engine/sql/select/VOZExprNodeSubquery.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

#ifndef NDEBUG
// What planning reads of the kept parse besides WHERE, with the identity
// of the objects that hold it: a plan that took or changed any of it
// leaves another print.
std::string PrintOfKeptParse(const TVOZSQLSelect& Select) {
    std::string print = std::to_string(Select.SelectList.size()) + '|' + std::to_string(Select.FromTables.size()) +
                        '|' + std::to_string(Select.Distinct) + '|' + std::to_string(Select.TopRowCount) + '|' +
                        std::to_string(Select.FirstRowNo) + '|' + std::to_string(Select.AllFields);
    for (const TVOZSelectListItem& item : Select.SelectList)
        print += '|' + item.TableName + '.' + item.FieldName + '/' + std::to_string(item.AllFields) +
                 std::to_string(item.IsExpression) + std::to_string(item.IsDuplicatedField) +
                 std::to_string(item.ValueExpr != nullptr) + std::to_string(item.Pseudonym.size());
    for (const auto& from : Select.FromTables)
        print += '|' + std::to_string(from->TableType) + '/' + std::to_string(from->TableName.size()) + '/' +
                 std::to_string(from->Pseudonym.size()) + '/' + std::to_string(from->ExternalDBToFree != nullptr);
    return print + '|' + std::to_string(reinterpret_cast<uintptr_t>(Select.SearchCondition.get())) + '|' +
           std::to_string(Select.GroupByFields.size()) + '|' + std::to_string(Select.HavingCondition != nullptr);
}
#endif

// Puts a copy of the kept WHERE condition in for the plan and the kept
// one back afterwards, whatever the plan took of the copy.
class TConditionForRun {
public:
    explicit TConditionForRun(TVOZSQLSelect& Select) : FSelect(Select) {
#ifndef NDEBUG
        FPrint = PrintOfKeptParse(FSelect);
#endif
        FKept = std::move(FSelect.SearchCondition);
        if (FKept) FSelect.SearchCondition = FKept->Clone();
    }
    ~TConditionForRun() {
        FSelect.SearchCondition = std::move(FKept);
        assert(PrintOfKeptParse(FSelect) == FPrint && "a plan took more than WHERE from a parse that runs itself");
    }
    TConditionForRun(const TConditionForRun&) = delete;
    TConditionForRun& operator=(const TConditionForRun&) = delete;

private:
    TVOZSQLSelect& FSelect;
    std::unique_ptr<TVOZSQLExpression> FKept;
#ifndef NDEBUG
    std::string FPrint;
#endif
};

}  // namespace

bool TVOZSQLUnion::PlansFromConditionCopy() const {
    const TVOZSQLSelect* select = SingleSelect();
    if (!select || !IntoTable.empty() || !select->IntoTable.empty()) return false;
    if (select->FromTables.size() != 1 || !select->GroupByFields.empty() || select->HavingCondition) return false;
    const TVOZTableReference& from = *select->FromTables[0];
    if (from.TableType != attTable || !from.DatabaseName.empty() || from.SubQuery || from.SearchCondition)
        return false;
    for (const TVOZSelectListItem& item : select->SelectList)
        if (item.IsExpression || item.IsDuplicatedField || item.ValueExpr) return false;
    return !select->SearchCondition || !HasSubquery(select->SearchCondition->Root());
}

bool TVOZSQLUnion::TakeRunValues() {
    if (FInPlace == TInPlace::Unknown) FInPlace = PlansFromConditionCopy() ? TInPlace::Yes : TInPlace::No;
    return FInPlace == TInPlace::Yes;
}

namespace {

// Every item of the select list is shown under its own name: a name in
// WHERE then resolves alike against a leaf that took the list (a kept
// plan's) and one that did not yet (a plan being built).
bool ShowsOwnNames(const TVOZSQLSelect& Select) {
    for (const TVOZSelectListItem& item : Select.SelectList)
        if (!item.Pseudonym.empty()) return false;
    return true;
}

}  // namespace

std::unique_ptr<TVOZAO> TVOZSQLUnion::PlanKeptParse(bool RequestLive, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                                    bool AllowNotAppliedConditions) {
    TVOZSQLSelect& select = *SingleSelect();
    auto* query = static_cast<TVOZDataSet*>(ResultDataset);
    // Only the statement's own run, whose result table the processor
    // keeps (never a named INTO target), keeps its plan, and only from its second run on: most
    // statements of a short-lived program run once and would never take
    // back what noting the plan costs.
    const bool keep = ResultKeep && IntoTable.empty() && query && !ParentQueryAO && !ParentCursor && !AllowNotAppliedConditions &&
                      FPlannedRuns++ > 0 && ShowsOwnNames(select);
    // The query's names are only looked at here: they are copied into a
    // stamp only when a plan is noted.
    const std::string_view none;
    const TVOZKeptPlanAsk ask(keep ? std::string_view(query->DatabaseName()) : none,
                              keep ? std::string_view(query->SessionName()) : none, keep && query->InMemory(),
                              RequestLive);
    if (keep && FKeptPlan && FKeptPlan->Parked())
        if (std::unique_ptr<TVOZAO> ao = TakeKeptPlan(select, ask)) {
            // Its leaf's table came open from the keep (TakeKeptTableForSelect).
            PlanTablesOpen = true;
            return ao;
        }
    FKeptPlan.reset();
    std::unique_ptr<TVOZAO> ao;
    {
        TConditionForRun condition(select);
        ao = BuildAO(*FRootNode, RequestLive, ParentQueryAO, ParentCursor, AllowNotAppliedConditions);
        ApplyOrderBy(*ao);
    }
    if (keep) FKeptPlan = TVOZKeptPlan::Prepare(*ao, ask.Noted());
    return ao;
}

std::unique_ptr<TVOZAO> TVOZSQLUnion::TakeKeptPlan(TVOZSQLSelect& Select, const TVOZKeptPlanAsk& Ask) {
#ifndef NDEBUG
    // The plan this run would build, to compare with the kept one.
    std::string fresh;
    {
        const TVOZExprNode::TChangesOfFreshTreesOnly freshOnly;
        TConditionForRun condition(Select);
        std::unique_ptr<TVOZAO> ao = BuildAO(*FRootNode, Ask.RequestLive, nullptr, nullptr, false);
        ApplyOrderBy(*ao);
        TVOZKeptPlan::HandUpAsTaken(*ao);
        fresh = TVOZKeptPlan::PrintOf(*ao);
    }
#endif
    // The table as a new leaf takes it, with its lock and its checks.
    const TVOZTableReference& from = *Select.FromTables[0];
    if (FKeptTableKey.empty()) FKeptTableKey = AnsiUpperCase(rtl::WideToCp1256(from.TableName));
    assert(FKeptTableKey == AnsiUpperCase(rtl::WideToCp1256(from.TableName)) && "a kept parse's table changed");
    std::unique_ptr<TVOZTable> table =
        TakeKeptTableForSelect(static_cast<TVOZDataSet*>(ResultDataset), FKeptTableKey, from.InMemory, FKeptTableNote);
    std::unique_ptr<TVOZAO> ao = FKeptPlan->Take(Ask, table);
    if (!ao) {
        GiveBackKeptTable(std::move(table));
        return nullptr;
    }
    bool whole = false;
    if (FKeptPlan->GiveLeafKeptFilter(*ao)) {
        // The filter the last run left, WHERE whole, this run's values in.
        whole = Select.ApplyConditionToKeptLeaf(TVOZKeptPlan::LeafOf(*ao), ResultDataset, false);
    } else {
        TConditionForRun condition(Select);
        whole = Select.ApplyConditionToKeptLeaf(TVOZKeptPlan::LeafOf(*ao), ResultDataset, true);
    }
    // A part of WHERE that the leaf cannot take needs the plan built.
    if (!whole) return nullptr;
    assert(TVOZKeptPlan::PrintOf(*ao) == fresh && "a kept plan resolves otherwise than the plan built afresh");
    return ao;
}

void TVOZSQLUnion::ReleaseRun() {
    // A plan whose run went through waits for the next run; Park frees one
    // that cannot.
    if (FKeptPlan && RootAO && RanThrough && FKeptPlan->Park(std::move(RootAO))) return;
    FKeptPlan.reset();
    RootAO.reset();
}

void TVOZSQLCursorCommand::ReleaseRun() { RootAO.reset(); }

}  // namespace voz
