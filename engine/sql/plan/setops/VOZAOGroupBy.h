// GROUP BY, aggregates and HAVING: one sequential pass over the input
// ordered by the grouping columns. A group is the run of rows with equal
// grouping values (two NULLs are equal, so NULL keys form one group); its
// output row is read with the input standing on the group's last row,
// while the aggregates of the select list and of the HAVING condition
// (the filter the planner placed here) hold the group's values.
//
// The end of a group is found by stepping the input one row past it and,
// when that row starts another group, stepping back one row to the group's
// last row: no second cursor on the input, no bookmark taken per row, and
// nothing buffered but the current group's grouping values.
//
// Without grouping columns the whole input is one group, and an empty
// input gives one row (COUNT 0). COUNT(*) alone over the whole input is
// answered from the input's record count without reading rows, but never
// while a HAVING condition sits here: it needs its own aggregates of the
// full pass. SELECT DISTINCT over a grouping keeps one copy of each output
// row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/plan/VOZAO.h"

namespace voz {

class TVOZAOGroupBy : public TVOZAO {
public:
    // Takes Child; FieldList (the GROUP BY items, or nullptr) and
    // FieldRefs (the select list, for GROUP BY by a column's alias) stay
    // the caller's.
    TVOZAOGroupBy(std::unique_ptr<TVOZAO> Child, const TVOZFields* FieldList, const TVOZFields& FieldRefs);
    ~TVOZAOGroupBy() override;

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalGetEof() override { return FEOF; }
    int64_t InternalGetRecordCount() override { return FLeftAO ? FLeftAO->GetRecordCount() : 0; }
    // The base rule (with DISTINCT in force when asked), then: every
    // computed column must be computable per group (20269), every plain
    // column must exist (10341) and be a grouping column (10342).
    void SetResultFields(TVOZFields& FieldRefs, bool bDistinct) override;

    bool AllFields() const { return FAllFields; }
    // The grouping columns' link names joined by ";".
    const std::string& GroupByFields() const { return FGroupByFields; }
    const TVOZIntegerArray& Fields() const { return FFields; }

private:
    void ResolveGroupingItem(const TVOZSelectListItem& Item, int32_t ItemNo, const TVOZFields& FieldRefs);
    void InitAggregates();
    void AccumulateAggregates();
    // COUNT(*) is every aggregate of the select list, and nothing else
    // needs the rows.
    bool IsCountAll();
    void DoCountAll();
    void SaveGroupValues();
    bool SameGroup();
    void NextGroup();
    void WholeInput();

    bool FFirstTimeCalled = false;
    bool FAllFields = true;
    TVOZIntegerArray FFields;
    TVOZCompareResult FCompareResult = cmprEqual;
    bool FEOF = false;
    std::string FGroupByFields;
    // The current group's grouping values (copies).
    std::vector<std::unique_ptr<TVOZVariant>> FGroupValues;
    TVOZVariant FRowValue;
};

}  // namespace voz
