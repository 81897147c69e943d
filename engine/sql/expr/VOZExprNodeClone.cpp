// Copies of parsed expression trees. A statement that runs more than once
// from one parse (a correlated subquery, once per outer row) plans each run
// from a copy, because planning moves the parsed conditions and select
// items into the plan, which frees them with itself.
//
// A copy is of the tree as parsed: operators, flags, constants and the
// names a column refers to. Bindings to cursors, operators and record
// buffers, and the state of an evaluation (an aggregate's running sums, a
// LASTAUTOINC table), are never copied; a copy is bound afresh.
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/expr/VOZExprNodeDates.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/expr/VOZExpression.h"

namespace voz {

TVOZExprNode::TVOZExprNode(const TVOZExprNode& Source) : TVOZExprNode(Source, *Source.FValue) {}

TVOZExprNode::TVOZExprNode(const TVOZExprNode& Source, const TVOZVariant& Value)
    : TVOZExpressionNode(),
      FOperator(Source.FOperator),
      FValue(std::make_unique<TVOZVariant>(bftUnknown)),
      FCaseInsensitive(Source.FCaseInsensitive),
      FPartialKey(Source.FPartialKey) {
    FValue->Assign(Value, true);
    FChildren.reserve(Source.FChildren.size());
    for (const TVOZExprNodePtr& child : Source.FChildren) FChildren.push_back(child ? child->Clone() : nullptr);
}

TVOZExprNodePtr TVOZExprNode::Clone() const {
    throw EVOZException::Fmt(err::E30419, std::string("copy of an expression node"));
}

TVOZExprNodePtr TVOZExprNodeConst::Clone() const {
    // A placeholder's copy takes this run's value, and only that one: a
    // prepared statement copies its WHERE at every run.
    return TVOZExprNodePtr(new TVOZExprNodeConst(*this, LParameter ? LParameter.Bound() : *FValue));
}

TVOZExprNodePtr TVOZExprNodeField::Clone() const {
    auto* copy = new TVOZExprNodeField(*this);
    copy->LCursor = nullptr;
    copy->LAO = nullptr;
    copy->LRecordBuffer = nullptr;
    return TVOZExprNodePtr(copy);
}

TVOZExprNodePtr TVOZExprNodeSystem::Clone() const {
    const std::string session = FTable ? FTable->SessionName() : std::string();
    const std::string database = FTable ? FTable->DatabaseName() : std::string();
    return std::make_unique<TVOZExprNodeSystem>(FOperator, session, database, FTableName, FColumnName, FInMemory);
}

TVOZExprNodePtr TVOZExprNodeBoolean::Clone() const { return TVOZExprNodePtr(new TVOZExprNodeBoolean(*this)); }

TVOZExprNodePtr TVOZExprNodeComparison::Clone() const {
    return TVOZExprNodePtr(new TVOZExprNodeComparison(*this));
}

TVOZExprNodePtr TVOZExprNodeArithmetic::Clone() const {
    return TVOZExprNodePtr(new TVOZExprNodeArithmetic(*this));
}

TVOZExprNodePtr TVOZExprNodeStringFunction::Clone() const {
    return TVOZExprNodePtr(new TVOZExprNodeStringFunction(*this));
}

TVOZExprNodePtr TVOZExprNodeAggregated::Clone() const {
    if (ChildCount() == 0) return std::make_unique<TVOZExprNodeAggregated>(FOperator);
    return std::make_unique<TVOZExprNodeAggregated>(FOperator, FDistinct, Child(0)->Clone());
}

TVOZExprNodePtr TVOZExprNodeCast::Clone() const {
    auto* copy = new TVOZExprNodeCast(*this);
    // The size operand is the second child in both trees.
    copy->LCastSizeNode = LCastSizeNode ? copy->Child(IndexOfChild(LCastSizeNode)) : nullptr;
    return TVOZExprNodePtr(copy);
}

TVOZExprNodePtr TVOZExprNodeCase::Clone() const {
    auto* copy = new TVOZExprNodeCase(*this);
    // The parts point at children: the copy's at the same places.
    const auto same = [&](const TVOZExprNode* Node) { return Node ? copy->Child(IndexOfChild(Node)) : nullptr; };
    for (TVOZExprNode*& node : copy->FWhenExpressions) node = same(node);
    for (TVOZExprNode*& node : copy->FResultExpressions) node = same(node);
    copy->FElseResultExpression = same(FElseResultExpression);
    copy->FInputExpression = same(FInputExpression);
    return TVOZExprNodePtr(copy);
}

TVOZExprNodeDateFunction::TVOZExprNodeDateFunction(const TVOZExprNodeDateFunction& Source)
    : TVOZExprNode(Source),
      FDateFormater(Source.FDateFormater ? std::make_unique<TDateFormater>(*Source.FDateFormater) : nullptr),
      FExtractDateTimeField(Source.FExtractDateTimeField) {}

TVOZExprNodePtr TVOZExprNodeDateFunction::Clone() const {
    return TVOZExprNodePtr(new TVOZExprNodeDateFunction(*this));
}

TVOZExprNodePtr TVOZExprNodeBlob::Clone() const { return TVOZExprNodePtr(new TVOZExprNodeBlob(*this)); }

std::unique_ptr<TVOZSQLExpression> TVOZSQLExpression::Clone() const {
    auto copy = std::make_unique<TVOZSQLExpression>(FRootExprNode ? FRootExprNode->Clone() : nullptr);
    copy->FCaseInsensitive = FCaseInsensitive;
    copy->FPartialKey = FPartialKey;
    copy->F3ValueLogic = F3ValueLogic;
    copy->FInMemory = FInMemory;
    copy->FDatabaseName = FDatabaseName;
    copy->FSessionName = FSessionName;
    return copy;
}

}  // namespace voz
