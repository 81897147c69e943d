// The subquery node: a SELECT inside an expression (a row or scalar
// subquery, IN, EXISTS, a quantified comparison). The node holds the
// statement parsed once, when the expression was parsed, and never plans
// that parsed statement itself: planning consumes a statement, so every
// run is planned from a copy of it (Clone).
//
// An uncorrelated subquery runs once, the first time a value is asked for,
// and its result stays open for the node's life. A correlated one (its
// WHERE or HAVING refers to the enclosing query's row) runs again at every
// evaluation, with the enclosing row made current: the enclosing scan's
// record buffer when the node sits in a table's filter, the enclosing
// operator's current row otherwise. Its last result stays open until the
// next run.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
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
    // The first column's type and size; a correlated subquery answers from
    // its plan without running it (there is no enclosing row yet).
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;
    TVOZExprNodeSubqueryIntf* AsSubquery() override { return this; }
    TVOZExprNodePtr Clone() const override;

    // Binding: the enclosing query's operator, or its scan's cursor and
    // current record.
    void AssignAO(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    void AssignCursor(TVOZCursor* Cursor, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor) override;
    void AssignCursorBuffer(const uint8_t* Buffer, bool ApplyToParentQueryFields) override;
    // An uncorrelated subquery fits anywhere; a correlated one where AO
    // offers every column of the enclosing query that it names.
    bool CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool ForHavingClause) override;

    bool Exists() override;
    bool IsValueIn(const TVOZVariant& Value) override;
    // An empty result answers false for ALL and ANY alike.
    bool QuantifiedCompare(TVOZDataOperator Operator, TVOZQuantifier Quantifier, const TVOZVariant& Value) override;

    // Whether the subquery refers to the enclosing query: some condition
    // of it finds no place in its own plan. Settled once.
    bool Correlated();
    // The statement as parsed.
    TVOZSQLUnion& Query() const { return *FQuery; }
    bool MustHaveOneRow() const { return FMustHaveOneRow; }
    bool MustHaveOneField() const { return FMustHaveOneField; }
    // How many times the statement ran (each outer row, when correlated).
    int32_t RunCount() const { return FRunCount; }

private:
    // The result to answer from: the kept one of an uncorrelated subquery,
    // else a new run for the current enclosing row, checked for its shape
    // (20246, 20249, 20247).
    TVOZDataSet& Result();
    TVOZDataSet& Run();
    // Column 0 of the result's current row.
    void ReadFirstColumn(TVOZVariant& Value);
    // The data set the statements run for; 30419 without one.
    void* QueryDataset() const;
    // The type or size of the first column of a plan made without running.
    TVOZAdvancedFieldType PlannedType(int32_t* Size);

    std::unique_ptr<TVOZSQLUnion> FQuery;
    void* LQueryDataset;
    bool FMustHaveOneRow;
    bool FMustHaveOneField;
    std::optional<bool> FCorrelated;
    // The statement of the last run and its result.
    std::unique_ptr<TVOZSQLUnion> FRun;
    TVOZDataSet* LResult = nullptr;
    int32_t FRunCount = 0;
    TVOZAO* LAO = nullptr;
    TVOZAO* LPlacedAO = nullptr;
    // The operator the subquery was last planned against in AssignAO.
    TVOZAO* LProbedAO = nullptr;
    TVOZCursor* LCursor = nullptr;
    const uint8_t* LCursorRecordBuffer = nullptr;
    std::vector<std::unique_ptr<TVOZVariant>> FFieldValues;
    std::unique_ptr<TVOZVariant> FPriorValueToCheck;
    bool FPriorResult = false;
};

// A node (or no node) as a subquery node, nullptr for anything else,
// through its slot instead of a dynamic_cast (the planner asks it of every
// node of a condition). This class is the one that answers the slot.
inline TVOZExprNodeSubquery* AsSubqueryNode(TVOZExprNode* Node) {
    TVOZExprNodeSubqueryIntf* subquery = Node ? Node->AsSubquery() : nullptr;
    assert(subquery == nullptr || dynamic_cast<TVOZExprNodeSubquery*>(Node) != nullptr);
    return subquery ? static_cast<TVOZExprNodeSubquery*>(subquery) : nullptr;
}

// Whether the expression below Node (nil: none) holds a subquery.
bool HasSubquery(TVOZExprNode* Node);

}  // namespace voz
