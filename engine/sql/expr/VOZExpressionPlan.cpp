// What the planner does with a condition: push its conjuncts down the plan
// to the operators that can test them, draw equi-join columns out of it,
// and refuse a column name that two inputs share.
//
// A conjunct x BETWEEN low AND high over a column and two values is split
// into x >= low and x <= high before anything is pushed down, so that an
// index can bound its range as it bounds the pair written out. The halves
// compare as BETWEEN compares (text without regard to case, a NULL never
// inside) and in its order, so they raise what it raises; where BETWEEN is
// NULL the pair is false, and a conjunct of a filter refuses its row
// either way. A NULL bound is left alone: BETWEEN then compares nothing.
#include <memory>
#include <vector>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace voz {

namespace {

bool IsAndNode(const TVOZExprNode* Node) {
    return Node != nullptr && Node->Operator() == doAND && AsBooleanNode(Node) != nullptr;
}

TVOZExprNodePtr NewAndNode(const TVOZExprNode& Like) {
    return std::make_unique<TVOZExprNodeBoolean>(doAND, Like.CaseInsensitive(), Like.PartialKey(), std::u16string());
}

bool IsSplittableBetween(TVOZExprNode* Node) {
    if (Node == nullptr || Node->Operator() != doBETWEEN || Node->ChildCount() != 3 ||
        AsBooleanNode(Node) == nullptr)
        return false;
    auto* column = AsFieldNode(Node->Child(0));
    if (column == nullptr || column->GetFromParent()) return false;
    for (int32_t i = 1; i <= 2; ++i) {
        auto* bound = AsConstNode(Node->Child(i));
        if (bound == nullptr || bound->Value().IsNull()) return false;
    }
    return true;
}

// Appends the conjunct to Conjuncts, split when it is such a BETWEEN.
void AddConjunct(TVOZExprNodePtr Node, std::vector<TVOZExprNodePtr>& Conjuncts) {
    if (!IsSplittableBetween(Node.get())) {
        Conjuncts.push_back(std::move(Node));
        return;
    }
    TVOZExprNodePtr column = Node->ExtractChild(0);
    TVOZExprNodePtr low = Node->ExtractChild(0);
    TVOZExprNodePtr high = Node->ExtractChild(0);
    TVOZExprNodePtr columnAgain = column->Clone();
    Conjuncts.push_back(
        std::make_unique<TVOZExprNodeComparison>(doGE, std::move(column), std::move(low), true, true, false));
    Conjuncts.push_back(
        std::make_unique<TVOZExprNodeComparison>(doLE, std::move(columnAgain), std::move(high), true, true, false));
}

// Rewrites the condition's BETWEEN conjuncts as their two halves, in place
// and in their order.
void SplitBetweenConjuncts(TVOZExprNodePtr& Root) {
    if (!Root) return;
    if (IsSplittableBetween(Root.get())) {
        std::vector<TVOZExprNodePtr> halves;
        TVOZExprNodePtr conjunction = NewAndNode(*Root);
        AddConjunct(std::move(Root), halves);
        for (TVOZExprNodePtr& half : halves) conjunction->AddChild(std::move(half));
        Root = std::move(conjunction);
        return;
    }
    if (!IsAndNode(Root.get())) return;
    bool any = false;
    for (int32_t i = 0; i < Root->ChildCount() && !any; ++i) any = IsSplittableBetween(Root->Child(i));
    if (!any) return;
    std::vector<TVOZExprNodePtr> conjuncts;
    while (Root->ChildCount() > 0) AddConjunct(Root->ExtractChild(0), conjuncts);
    for (TVOZExprNodePtr& conjunct : conjuncts) Root->AddChild(std::move(conjunct));
}

void CheckColumns(TVOZExprNode* Node, TVOZAO* AO) {
    if (Node == nullptr) return;
    if (auto* field = AsFieldNode(Node)) {
        if (!field->GetFromParent() && field->CountMatches(AO, false) > 1)
            throw EVOZException::Fmt(err::E10404, field->QualifiedName());
        return;
    }
    for (int32_t i = 0; i < Node->ChildCount(); ++i) CheckColumns(Node->Child(i), AO);
}

}  // namespace

void TVOZSQLExpression::CheckAmbiguousColumns(TVOZAO* AO) {
    if (AO) CheckColumns(FRootExprNode.get(), AO);
}

void TVOZSQLExpression::ApplyFilterParts(TVOZAO* AO, TVOZAO* ParentQueryAO, TVOZCursor* ParentCursor,
                                         bool AllowRecurse, bool ForHavingClause) {
    if (AO == nullptr) return;
    SplitBetweenConjuncts(FRootExprNode);
    // A derived table's condition holds for the rows its subquery gives:
    // inside it, the names mean other columns and the rows are not yet
    // those rows (before its TOP, one operand of its set operation).
    if (AllowRecurse && !AO->IsOuterJoin() && !AO->IsDerivedTable()) {
        if (AO->LeftAO()) ApplyFilterParts(AO->LeftAO(), ParentQueryAO, ParentCursor, AllowRecurse, ForHavingClause);
        if (AO->RightAO())
            ApplyFilterParts(AO->RightAO(), ParentQueryAO, ParentCursor, AllowRecurse, ForHavingClause);
    }
    if (!FRootExprNode) return;

    TVOZExprNodePtr filterRoot;
    if (IsAndNode(FRootExprNode.get())) {
        TVOZExprNode& root = *FRootExprNode;
        for (int32_t i = 0; i < root.ChildCount();) {
            if (!root.Child(i)->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) {
                ++i;
                continue;
            }
            TVOZExprNodePtr part = root.ExtractChild(i);
            if (!filterRoot) {
                filterRoot = std::move(part);
            } else {
                if (!IsAndNode(filterRoot.get())) {
                    TVOZExprNodePtr conjunction = NewAndNode(*filterRoot);
                    conjunction->AddChild(std::move(filterRoot));
                    filterRoot = std::move(conjunction);
                }
                filterRoot->AddChild(std::move(part));
            }
        }
        if (root.ChildCount() == 0) FRootExprNode.reset();
    } else if (FRootExprNode->CanBeAssigned(AO, ParentQueryAO, ParentCursor, ForHavingClause)) {
        filterRoot = std::move(FRootExprNode);
    }
    if (!filterRoot) return;
    auto filter = std::make_unique<TVOZSQLExpression>(std::move(filterRoot));
    filter->SetInMemory(FInMemory);
    filter->SetDatabaseName(FDatabaseName);
    filter->SetSessionName(FSessionName);
    filter->SetThreeValueLogic(F3ValueLogic);
    AO->SetFilter(std::move(filter));
}

int32_t TVOZSQLExpression::ExtractJoinConditions(TVOZAO* AO1, TVOZAO* AO2, TVOZFields& FieldList1,
                                                 TVOZFields& FieldList2) {
    if (!FRootExprNode) return 0;
    const auto take = [&](TVOZExprNode& Condition) {
        TVOZSelectListItem left, right;
        static_cast<TVOZExprNodeField*>(Condition.Child(0))->FillItem(left);
        static_cast<TVOZExprNodeField*>(Condition.Child(1))->FillItem(right);
        FieldList1.push_back(std::move(left));
        FieldList2.push_back(std::move(right));
    };
    int32_t count = 0;
    if (IsAndNode(FRootExprNode.get())) {
        TVOZExprNode& root = *FRootExprNode;
        for (int32_t i = 0; i < root.ChildCount();) {
            if (!root.Child(i)->IsJoinCondition(AO1, AO2)) {
                ++i;
                continue;
            }
            take(*root.Child(i));
            root.ExtractChild(i);
            ++count;
        }
        if (root.ChildCount() == 0) FRootExprNode.reset();
    } else if (FRootExprNode->Operator() == doEQ && FRootExprNode->IsJoinCondition(AO1, AO2)) {
        take(*FRootExprNode);
        FRootExprNode.reset();
        count = 1;
    }
    return count;
}

bool TVOZExprNodeComparison::IsJoinCondition(TVOZAO* AO1, TVOZAO* AO2) {
    if (FOperator != doEQ || FQuantifier != qUNDEFINED || ChildCount() != 2) return false;
    auto* first = AsFieldNode(Child(0));
    auto* second = AsFieldNode(Child(1));
    if (first == nullptr || second == nullptr || first->GetFromParent() || second->GetFromParent()) return false;
    const auto count = [](TVOZExprNodeField& Field, TVOZAO* AO) {
        if (AO == nullptr) return 0;
        TVOZIntegerArray numbers;
        return AO->FieldExists(Field.FieldName(), Field.TableName(), true, &numbers, false, false);
    };
    const int32_t first1 = count(*first, AO1), first2 = count(*first, AO2);
    if (first1 + first2 > 1) throw EVOZException::Fmt(err::E10404, first->QualifiedName());
    const int32_t second1 = count(*second, AO1), second2 = count(*second, AO2);
    if (second1 + second2 > 1) throw EVOZException::Fmt(err::E10405, second->QualifiedName());
    return (first1 == 1 && second2 == 1) || (first2 == 1 && second1 == 1);
}

}  // namespace voz
