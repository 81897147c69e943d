// The combining operators by name (see the header).
#include "engine/sql/query/VOZPlanOperators.h"

#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/join/VOZAOJoin.h"
#include "engine/sql/plan/setops/VOZAODerivedTable.h"
#include "engine/sql/plan/setops/VOZAOGroupBy.h"
#include "engine/sql/plan/setops/VOZAOSQLTopRowCount.h"
#include "engine/sql/plan/setops/VOZAOTableExpr.h"
#include "engine/sql/plan/setops/VOZAOUnion.h"

namespace voz {

// Left, Right and JoinCondition are moved into the join, while FieldList1 and FieldList2 reach it
// only as addresses.
std::unique_ptr<TVOZAO> MakeJoinAO(std::unique_ptr<TVOZAO> Left, std::unique_ptr<TVOZAO> Right,
                                   TVOZJoinType JoinType, bool IsNatural, TVOZFields& FieldList1,
                                   TVOZFields& FieldList2, std::unique_ptr<TVOZSQLExpression> JoinCondition) {
    // The concrete join is returned as a std::unique_ptr<TVOZAO>, so callers see it only through
    // the TVOZAO interface.
    return std::make_unique<TVOZAOJoin>(std::move(Left), std::move(Right), JoinType, IsNatural, &FieldList1,
                                        &FieldList2, std::move(JoinCondition));
}

// FieldList may be nullptr when the set operation names no CORRESPONDING BY columns; it is passed
// on unchanged, as are ParentQueryAO and ParentCursor.
std::unique_ptr<TVOZAO> MakeUnionAO(std::unique_ptr<TVOZAO> Left, std::unique_ptr<TVOZAO> Right,
                                    TVOZUnionType UnionType, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                    bool IsCorresponding, bool Distinct, TVOZFields* FieldList) {
    return std::make_unique<TVOZAOUnion>(std::move(Left), std::move(Right), UnionType, ParentQueryAO, ParentCursor,
                                         IsCorresponding, Distinct, FieldList);
}

std::unique_ptr<TVOZAO> MakeTableExprAO(std::unique_ptr<TVOZAO> Child) {
    return std::make_unique<TVOZAOTableExpr>(std::move(Child));
}

std::unique_ptr<TVOZAO> MakeDerivedTableAO(std::unique_ptr<TVOZAO> Child, const std::string& Alias) {
    return std::make_unique<TVOZAODerivedTable>(std::move(Child), Alias);
}

// FieldList reaches the grouping operator as an address, and FieldRefs is the select list that it
// checks against the grouping columns.
std::unique_ptr<TVOZAO> MakeGroupByAO(std::unique_ptr<TVOZAO> Child, TVOZFields& FieldList, TVOZFields& FieldRefs) {
    return std::make_unique<TVOZAOGroupBy>(std::move(Child), &FieldList, FieldRefs);
}

// The window is not set here: BuildAOTree calls SetTopRowCount(FirstRowNo, TopRowCount) on the
// returned operator.
std::unique_ptr<TVOZAO> MakeTopRowCountAO(std::unique_ptr<TVOZAO> Child) {
    return std::make_unique<TVOZAOSQLTopRowCount>(std::move(Child));
}

}  // namespace voz
