// The subquery node: a SELECT inside an expression (a row or scalar
// subquery, IN, EXISTS, a quantified comparison). The node holds the
// statement parsed once, when the expression was parsed, and runs it the
// first time a value is asked for; the result stays open for the node's
// life, so the subquery runs once however many rows ask.
//
// A subquery that refers to the enclosing query's row (correlated) would
// need a run per outer row from that one parse; this engine refuses it
// (30419) rather than answer from a stale run.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/select/VOZSQLSelect.h"

namespace voz {

class TVOZDataSet;

class TVOZExprNodeSubquery : public TVOZExprNode, public TVOZExprNodeSubqueryIntf {
public:
    // Query: the query data set the enclosing statement runs for.
    TVOZExprNodeSubquery(std::unique_ptr<TVOZSQLUnion> Query, void* QueryDataset, bool MustHaveOneRow,
                         bool MustHaveOneField);
    ~TVOZExprNodeSubquery() override;

    // The first row's first column, NULL without rows.
    TVOZVariant& GetDataValue() override;
    void ResetSubqueryFieldValues() override;
    TVOZVariant* GetSubqueryFieldValue(int32_t FieldNo) override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;
    TVOZExprNodeSubqueryIntf* AsSubquery() override { return this; }

    bool Exists() override;
    bool IsValueIn(const TVOZVariant& Value) override;
    // An empty result answers false for ALL and ANY alike.
    bool QuantifiedCompare(TVOZDataOperator Operator, TVOZQuantifier Quantifier, const TVOZVariant& Value) override;

    TVOZSQLUnion& Query() const { return *FQuery; }
    bool MustHaveOneRow() const { return FMustHaveOneRow; }
    bool MustHaveOneField() const { return FMustHaveOneField; }

private:
    // Runs the statement the first time and checks its shape (20246,
    // 20249, 20247); the result afterwards.
    TVOZDataSet& Result();
    // Column 0 of the result's current row.
    void ReadFirstColumn(TVOZVariant& Value);

    std::unique_ptr<TVOZSQLUnion> FQuery;
    void* LQueryDataset;
    bool FMustHaveOneRow;
    bool FMustHaveOneField;
    TVOZDataSet* LResult = nullptr;
    std::vector<std::unique_ptr<TVOZVariant>> FFieldValues;
    std::unique_ptr<TVOZVariant> FPriorValueToCheck;
    bool FPriorResult = false;
};

}  // namespace voz
