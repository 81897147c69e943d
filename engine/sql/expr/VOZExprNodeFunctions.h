// Expression nodes that compute on their operands: arithmetic and the
// mathematical functions, the string functions (||, UPPER, LOWER, TRIM,
// LTRIM, RTRIM, LENGTH, POSITION, SUBSTRING), the set functions, CAST and
// the three forms of CASE.
#pragma once

#include <set>

#include "engine/sql/expr/VOZExprNode.h"

namespace voz {

// +, unary -, *, / and ABS ... SQRT. ROUND rounds as a decimal would
// (DecimalRoundDbl), halves to even unless a rounding word says otherwise.
class TVOZExprNodeArithmetic : public TVOZExprNode {
public:
    using TVOZExprNode::TVOZExprNode;

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override;

private:
    // Stores a whole number: 32-bit when it fits, else 64-bit; 30201 past
    // the 64-bit range.
    void SetWholeNumber(long double Value, const char* Function);
};

class TVOZExprNodeStringFunction : public TVOZExprNode {
public:
    using TVOZExprNode::TVOZExprNode;

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;

private:
    // Copies the first operand into the box as a text; false for NULL.
    bool InitStringValue();
};

// COUNT, COUNT(*), SUM, AVG, MIN, MAX. With DISTINCT each distinct value
// is counted or added once: values are kept, cast to the argument's type
// (one type gives one total order), and a value met before is skipped.
// SUM of whole numbers adds in 64 bits.
class TVOZExprNodeAggregated : public TVOZExprNode {
public:
    // COUNT(*).
    explicit TVOZExprNodeAggregated(TVOZDataOperator Op);
    TVOZExprNodeAggregated(TVOZDataOperator Op, bool Distinct, TVOZExprNodePtr Node);
    ~TVOZExprNodeAggregated() override;

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    bool IsAggregated() override { return true; }
    bool IsAggregatedCountAll() override { return FOperator == doCOUNTALL; }
    void Init() override;
    void Accumulate() override;
    void SetCountAll(int64_t RecordCount) override { FCount = RecordCount; }
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;
    // Only a grouping operator computes aggregates (its argument's
    // columns are then looked up as for any condition).
    bool CanBeAssigned(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor, bool ForHavingClause) override;
    bool CanBeUsedInGroupBy(const std::string&) override { return true; }

    bool Distinct() const { return FDistinct; }

    struct TValueOrder {
        bool operator()(const std::unique_ptr<TVOZVariant>& a, const std::unique_ptr<TVOZVariant>& b) const;
    };
    // The running state of one group, held outside the node: a grouping
    // that keeps many groups open at once swaps each group's state in
    // before the group's row is accumulated or its value read, and out
    // again after. A new state is made by NewState and swapped in before
    // Init.
    struct TState {
        int64_t Count = 0;
        bool WholeSumLive = false;
        int64_t WholeSum = 0;
        std::unique_ptr<TVOZVariant> Value;
        std::unique_ptr<TVOZVariant> AvgSum;
        std::set<std::unique_ptr<TVOZVariant>, TValueOrder> Seen;
    };
    static TState NewState();
    // Exchanges the node's running state with State.
    void SwapState(TState& State) noexcept;

private:
    // True the first time a value is met in this group.
    bool FirstOccurrence(const TVOZVariant& Value);

    // Adds a whole number to the running 64-bit SUM without the value
    // box; false when Value or the sum so far is of another kind.
    bool AddWholeNumber(const TVOZVariant& Value);
    // Writes the running 64-bit SUM into FValue.
    void FlushWholeSum();

    int64_t FCount = 0;
    bool FDistinct = false;
    // SUM of whole numbers: the total kept in a plain integer while every
    // value was a whole number (FValue is then out of date).
    bool FWholeSumLive = false;
    int64_t FWholeSum = 0;
    std::unique_ptr<TVOZVariant> FAvgSum;
    std::set<std::unique_ptr<TVOZVariant>, TValueOrder> FSeen;
};

// CAST(x AS type [(size)]).
class TVOZExprNodeCast : public TVOZExprNode {
public:
    TVOZExprNodeCast(TVOZExprNodePtr Node, TVOZAdvancedFieldType CastType, TVOZExprNodePtr CastSizeNode);

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override { return FCastType; }
    int32_t GetDataSize() override;

private:
    TVOZAdvancedFieldType FCastType;
    TVOZExprNode* LCastSizeNode = nullptr;  // the second child when given
};

// Simple CASE, searched CASE and COALESCE. Every node it names is one of
// its children and owned only as such.
class TVOZExprNodeCase : public TVOZExprNode {
public:
    // A searched CASE.
    TVOZExprNodeCase();
    // A simple CASE over InputExpression.
    explicit TVOZExprNodeCase(TVOZExprNodePtr InputExpression);
    // COALESCE of Nodes.
    explicit TVOZExprNodeCase(std::vector<TVOZExprNodePtr> Nodes);

    void AddWhenExpression(TVOZExprNodePtr Node);
    void AddResultExpression(TVOZExprNodePtr Node);
    void SetElseResultExpression(TVOZExprNodePtr Node);

    TVOZVariant& GetDataValue() override;
    TVOZExprNodePtr Clone() const override;
    TVOZAdvancedFieldType GetDataType() override;
    int32_t GetDataSize() override;

private:
    std::vector<TVOZExprNode*> FWhenExpressions;
    std::vector<TVOZExprNode*> FResultExpressions;
    TVOZExprNode* FElseResultExpression = nullptr;
    TVOZExprNode* FInputExpression = nullptr;
    bool FIsCoalesceExpression = false;
};

}  // namespace voz
