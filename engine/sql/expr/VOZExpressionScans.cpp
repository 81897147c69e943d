// The expression's index scan operations: offering its conjuncts as index
// scan conditions, lengthening a multi-column condition, and taking the
// chosen conjuncts out for the span of a scan and back again.
//
// The condition numbers of a scan are whatever the search-condition list
// counts to: they are compared as plain integers, never collected into a
// set of fixed width (a number past such a set's end would alias a small
// one and detach a node twice). A node taken out is kept in the side list
// until it is given back, and a node given back twice, or one that was
// never taken out, is not put into the tree again.
#include <algorithm>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/storage/VOZBaseEngine.h"
#include "engine/storage/btree/VOZScanConditions.h"

namespace voz {

namespace {

bool IsIndexableNode(const TVOZExprNode* Node) {
    if (dynamic_cast<const TVOZExprNodeComparison*>(Node)) return true;
    return dynamic_cast<const TVOZExprNodeBoolean*>(Node) &&
           (Node->Operator() == doISNULL || Node->Operator() == doISNOTNULL);
}

bool IsAndList(const TVOZExprNode* Node) {
    return dynamic_cast<const TVOZExprNodeBoolean*>(Node) && Node->Operator() == doAND;
}

}  // namespace

void TVOZSQLExpression::TryCreateIndexScanConditionsFromNode(TVOZExprNode* Node, const TVOZIndexDefs& IndexDefs,
                                                             TVOZScanSearchConditionArray& ScanConditions,
                                                             int32_t SessionID) {
    for (int32_t i = 0; i < IndexDefs.Count(); ++i) {
        const auto* indexDef = dynamic_cast<const TVOZIndexDef*>(IndexDefs.GetDef(i));
        if (indexDef && Node->CanUseIndex(0, scNone, *indexDef, SessionID))
            Node->AddAsIndexScanCondition(ScanConditions, *indexDef, this);
    }
}

void TVOZSQLExpression::CreateIndexScanConditions(const TVOZIndexDefs& IndexDefs,
                                                  TVOZScanSearchConditionArray& ScanConditions, int32_t SessionID) {
    TVOZExprNode* root = FRootExprNode.get();
    if (!root) return;
    if (IsIndexableNode(root)) {
        TryCreateIndexScanConditionsFromNode(root, IndexDefs, ScanConditions, SessionID);
    } else if (IsAndList(root)) {
        for (int32_t i = 0; i < root->ChildCount(); ++i)
            if (IsIndexableNode(root->Child(i)))
                TryCreateIndexScanConditionsFromNode(root->Child(i), IndexDefs, ScanConditions, SessionID);
    }
}

bool TVOZSQLExpression::ExtendMultiFieldIndexConditionFromNode(TVOZExprNode* Node,
                                                               TVOZScanSearchCondition& ScanCondition,
                                                               const TVOZIndexDef& IndexDef) {
    if (ScanCondition.KeyFieldCount >= IndexDef.GetColumnCount()) return false;
    // A node already in the key would fill a second column with itself.
    const auto& nodes = ScanCondition.ParentExpressionNodes;
    if (std::find(nodes.begin(), nodes.end(), Node) != nodes.end()) return false;
    if (!Node->CanUseIndex(ScanCondition.KeyFieldCount, ScanCondition.Condition, IndexDef, -1)) return false;
    Node->ExtendIndexScanCondition(ScanCondition, IndexDef, this);
    return true;
}

bool TVOZSQLExpression::ExtendMultiFieldIndexCondition(TVOZScanSearchCondition& ScanCondition,
                                                       const TVOZIndexDef& IndexDef) {
    TVOZExprNode* root = FRootExprNode.get();
    if (!root) return false;
    if (IsIndexableNode(root)) return ExtendMultiFieldIndexConditionFromNode(root, ScanCondition, IndexDef);
    if (!IsAndList(root)) return false;
    for (int32_t i = 0; i < root->ChildCount(); ++i)
        if (IsIndexableNode(root->Child(i)) &&
            ExtendMultiFieldIndexConditionFromNode(root->Child(i), ScanCondition, IndexDef))
            return true;
    return false;
}

void TVOZSQLExpression::DetachNode(TVOZExprNode* Node) {
    if (Node == nullptr) return;
    if (FRootExprNode.get() == Node) {
        FExtractedNodes.push_back(std::move(FRootExprNode));
        return;
    }
    if (!FRootExprNode) return;
    TVOZExprNodePtr taken = FRootExprNode->ExtractChild(Node);
    if (taken) FExtractedNodes.push_back(std::move(taken));
}

void TVOZSQLExpression::RemoveExtractedNodes(const TVOZScanSearchConditionArray& ScanConditions,
                                             int32_t ScanConditionNo, int32_t ScanEndConditionNo) {
    // The side list only grows by nodes found in the tree, so room for all
    // of them first keeps every move below from failing halfway.
    FExtractedNodes.reserve(FExtractedNodes.size() + (FRootExprNode ? FRootExprNode->ChildCount() + 1 : 0));
    for (int32_t i = 0; i < ScanConditions.Count(); ++i) {
        if (i != ScanConditionNo && i != ScanEndConditionNo) continue;
        const TVOZScanSearchCondition* condition = ScanConditions.Items[static_cast<size_t>(i)].get();
        if (!condition) continue;
        const size_t n = std::min(condition->ParentExpressions.size(), condition->ParentExpressionNodes.size());
        for (size_t j = 0; j < n; ++j) {
            if (condition->ParentExpressions[j] != this) continue;
            DetachNode(dynamic_cast<TVOZExprNode*>(condition->ParentExpressionNodes[j]));
        }
    }
}

void TVOZSQLExpression::AddNode(TVOZExpressionNode* Node) {
    auto it = std::find_if(FExtractedNodes.begin(), FExtractedNodes.end(),
                           [Node](const TVOZExprNodePtr& p) { return p.get() == Node; });
    if (it == FExtractedNodes.end()) return;
    TVOZExprNodePtr node = std::move(*it);
    FExtractedNodes.erase(it);
    AddNode(std::move(node));
}

}  // namespace voz
