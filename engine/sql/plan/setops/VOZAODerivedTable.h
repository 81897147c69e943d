// A derived table as its query sees it: the plan of the subquery in FROM
// under one operator that shows exactly the subquery's output columns,
// under the names they are shown by, and nothing below them.
//
// The operator is a boundary for names and for conditions. A reference
// from the enclosing query (q.d, or a bare d) finds only the columns the
// subquery selects, by the names it selects them under: a column of a
// table inside that the subquery does not select, the source name of a
// renamed column, or a column of a derived table nested inside, is no
// column of q. A condition of the enclosing query is never pushed below
// it: it holds for the subquery's rows as the subquery gives them (after
// its TOP, its grouping, its DISTINCT, both operands of its set
// operation), so it is this operator's filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/plan/setops/VOZAOTableExpr.h"

namespace voz {

class TVOZAODerivedTable : public TVOZAOTableExpr {
public:
    // Takes Child, the derived table's plan, seen under Alias.
    TVOZAODerivedTable(std::unique_ptr<TVOZAO> Child, const std::string& Alias);

    bool IsDerivedTable() const override { return true; }
    // The subquery's columns by their shown names (with no qualifier or
    // the alias); besides them only the computed columns the enclosing
    // select list added here.
    int32_t FieldExists(const std::string& FieldName, const std::string& TableName, bool Unhide,
                        TVOZIntegerArray* FieldNumbers, bool UnhideChildrenOnly, bool ScanOnlyVisibleFields) override;
    // A window with this operator's filter in force is counted here only:
    // the subquery's rows are not yet the ones it counts.
    void SetTopRowCount(int64_t FirstRowNo, int64_t TopRowCount) override;

private:
    // The subquery's output columns are links 0 .. size-1, each shown by
    // the name here (upper case), fixed when made.
    std::vector<std::string> FColumnNames;
};

}  // namespace voz
