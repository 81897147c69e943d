// The subquery node: a SELECT inside an expression (a row or scalar
// subquery, IN, EXISTS, a quantified comparison). The node holds the
// statement parsed once, when the expression was parsed; a correlated
// subquery is run again for each outer row from that one parse.
#pragma once

#include <memory>

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/select/VOZSQLSelect.h"

namespace voz {

class TVOZExprNodeSubquery : public TVOZExprNode {
public:
    TVOZExprNodeSubquery(std::unique_ptr<TVOZSQLUnion> Query, bool MustHaveOneRow, bool MustHaveOneField);
    ~TVOZExprNodeSubquery() override;

    // Running the subquery is the planner's; until it exists the value is
    // refused (30419).
    TVOZVariant& GetDataValue() override;

    TVOZSQLUnion& Query() const { return *FQuery; }
    bool MustHaveOneRow() const { return FMustHaveOneRow; }
    bool MustHaveOneField() const { return FMustHaveOneField; }

private:
    std::unique_ptr<TVOZSQLUnion> FQuery;
    bool FMustHaveOneRow;
    bool FMustHaveOneField;
};

}  // namespace voz
