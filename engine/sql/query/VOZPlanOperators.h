// The planner's one door to the combining operators: each function makes
// the operator of its name over the children it is given (which it takes).
// Keeping their construction here leaves the planner free of the
// operators' own headers.
#pragma once

#include <memory>

#include "engine/foundation/VOZTypes.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZSQLExpression;

// A join; the field lists hold the equi-join columns of the left and the
// right input in pairs (copied); JoinCondition is an outer join's ON
// condition, which the join takes.
std::unique_ptr<TVOZAO> MakeJoinAO(std::unique_ptr<TVOZAO> Left, std::unique_ptr<TVOZAO> Right,
                                   TVOZJoinType JoinType, bool IsNatural, TVOZFields& FieldList1,
                                   TVOZFields& FieldList2, std::unique_ptr<TVOZSQLExpression> JoinCondition);
// UNION, INTERSECT or EXCEPT; FieldList: the CORRESPONDING BY columns or
// nullptr.
std::unique_ptr<TVOZAO> MakeUnionAO(std::unique_ptr<TVOZAO> Left, std::unique_ptr<TVOZAO> Right,
                                    TVOZUnionType UnionType, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                    bool IsCorresponding, bool Distinct, TVOZFields* FieldList);
// A projection.
std::unique_ptr<TVOZAO> MakeTableExprAO(std::unique_ptr<TVOZAO> Child);
// The operator a derived table's plan is seen through under Alias.
std::unique_ptr<TVOZAO> MakeDerivedTableAO(std::unique_ptr<TVOZAO> Child, const std::string& Alias);
// Grouping by FieldList with the select items FieldRefs.
std::unique_ptr<TVOZAO> MakeGroupByAO(std::unique_ptr<TVOZAO> Child, TVOZFields& FieldList, TVOZFields& FieldRefs);
// A TOP window.
std::unique_ptr<TVOZAO> MakeTopRowCountAO(std::unique_ptr<TVOZAO> Child);

}  // namespace voz
