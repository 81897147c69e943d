// What the planner does with a condition: push its conjuncts down the plan
// to the operators that can test them, draw equi-join columns out of it,
// and refuse a column name that two inputs share.
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace voz {

namespace {

bool IsAndNode(const TVOZExprNode* Node) {
    return Node != nullptr && Node->Operator() == doAND && dynamic_cast<const TVOZExprNodeBoolean*>(Node) != nullptr;
}

TVOZExprNodePtr NewAndNode(const TVOZExprNode& Like) {
    return std::make_unique<TVOZExprNodeBoolean>(doAND, Like.CaseInsensitive(), Like.PartialKey(), std::u16string());
}

void CheckColumns(TVOZExprNode* Node, TVOZAO* AO) {
    if (Node == nullptr) return;
    if (auto* field = dynamic_cast<TVOZExprNodeField*>(Node)) {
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
    if (AllowRecurse && !AO->IsOuterJoin()) {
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
    auto* first = dynamic_cast<TVOZExprNodeField*>(Child(0));
    auto* second = dynamic_cast<TVOZExprNodeField*>(Child(1));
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
