// Query expressions: query specifications combined by UNION, EXCEPT
// (MINUS) and INTERSECT, each level left-associative, INTERSECT binding
// tighter; the statement's own ORDER BY and INTO.
#include <optional>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/lexer/VOZNestingLevel.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/select/VOZSQLSelect.h"

namespace voz {

// ---- nodes ----

TVOZQueryExprNode::TVOZQueryExprNode() = default;
TVOZQueryExprNode::~TVOZQueryExprNode() = default;

void TVOZQueryExprNode::AddNode(TVOZQueryExprType NewType, std::unique_ptr<TVOZQueryExprNode> RightNode, bool bAll,
                                bool bCorresponding, TVOZColumnList ColumnList) {
    auto left = std::make_unique<TVOZQueryExprNode>();
    left->NodeType = NodeType;
    left->Left = std::move(Left);
    left->Right = std::move(Right);
    left->All = All;
    left->Corresponding = Corresponding;
    left->CorrespondingFields = std::move(CorrespondingFields);
    left->SelectCommand = std::move(SelectCommand);

    NodeType = NewType;
    Left = std::move(left);
    Right = std::move(RightNode);
    All = bAll;
    Corresponding = bCorresponding;
    CorrespondingFields = std::move(ColumnList);
}

bool TVOZQueryExprNode::AllConditionsApplied() {
    if (NodeType == qetSelect) return SelectCommand->AllConditionsApplied();
    const bool left = Left->AllConditionsApplied();
    const bool right = Right->AllConditionsApplied();
    return left && right;
}

bool TVOZQueryExprNode::HasInto() const {
    if (NodeType == qetSelect) return !SelectCommand->IntoTable.empty();
    return Left->HasInto() || Right->HasInto();
}

TVOZUnionType UnionTypeOf(TVOZQueryExprType NodeType) {
    switch (NodeType) {
        case qetIntersect: return autIntersect;
        case qetExcept: return autExcept;
        default: return autUnion;
    }
}

// ---- the statement ----

TVOZSQLUnion::~TVOZSQLUnion() {
    // The plan reads the FROM items' components: it goes first.
    FKeptPlan.reset();
    RootAO.reset();
}

bool TVOZSQLUnion::AllConditionsApplied() { return FRootNode->AllConditionsApplied(); }

void TVOZSQLUnion::Parse() {
    GetCurrentToken();
    FRootNode = ParseQueryExpression();
    ParseOrderByClause();
    if (FRootNode->NodeType == qetSelect) {
        TVOZSQLSelect& select = *FRootNode->SelectCommand;
        IntoTable = select.IntoTable;
        IntoDatabase = select.IntoDatabase;
        IntoMemory = select.IntoMemory;
        IntoImmediate = select.IntoImmediate;
        return;
    }
    // An ORDER BY after the last query specification orders the whole
    // result; one inside an earlier specification stays with it. The last
    // specification ends the chain of right operands: an INTERSECT after
    // another operator binds first, so it may lie one node down or more.
    TVOZQueryExprNode* last = FRootNode->Right.get();
    while (last->NodeType != qetSelect) last = last->Right.get();
    if (OrderBySpecs.empty()) {
        OrderBySpecs = std::move(last->SelectCommand->OrderBySpecs);
        last->SelectCommand->OrderBySpecs.clear();
    }
    if (FRootNode->HasInto()) throw EVOZException(err::E20272);
}

bool TVOZSQLUnion::ParseAll() {
    GetCurrentToken();
    if (!IsWord(rwALL)) return false;
    GetNextToken();
    return true;
}

bool TVOZSQLUnion::ParseCorrespondingSpec(TVOZColumnList& Fields) {
    GetCurrentToken();
    if (!IsWord(rwCORRESPONDING)) return false;
    GetNextToken();
    if (IsWord(rwBY)) {
        GetNextToken();
        if (!IsKind(tktLeftParenthesis)) TokenExpected(err::E30193, "(");
        GetNextToken();
        ParseColumnList(Fields);
        GetCurrentToken();
        if (IsKind(tktRightParenthesis)) GetNextToken();
    }
    return true;
}

std::unique_ptr<TVOZQueryExprNode> TVOZSQLUnion::ParseQueryExpression() {
    std::unique_ptr<TVOZQueryExprNode> node = ParseNonJoinQueryTerm();
    // Each further operand puts the set operations so far one level deeper.
    std::optional<TVOZNestingLevel> levels;
    for (;;) {
        GetCurrentToken();
        TVOZQueryExprType type;
        if (IsWord(rwUNION))
            type = qetUnion;
        else if (IsWord(rwEXCEPT) || IsWord(rwMINUS))
            type = qetExcept;
        else
            return node;
        if (levels)
            levels->Deepen(Token);
        else
            levels.emplace(*LLex, Token);
        GetNextToken();
        const bool all = ParseAll();
        TVOZColumnList fields;
        const bool corresponding = ParseCorrespondingSpec(fields);
        node->AddNode(type, ParseNonJoinQueryTerm(), all, corresponding, std::move(fields));
    }
}

std::unique_ptr<TVOZQueryExprNode> TVOZSQLUnion::ParseNonJoinQueryTerm() {
    std::unique_ptr<TVOZQueryExprNode> node = ParseNonJoinQueryPrimary();
    std::optional<TVOZNestingLevel> levels;
    for (;;) {
        GetCurrentToken();
        if (!IsWord(rwINTERSECT)) return node;
        if (levels)
            levels->Deepen(Token);
        else
            levels.emplace(*LLex, Token);
        GetNextToken();
        const bool all = ParseAll();
        TVOZColumnList fields;
        const bool corresponding = ParseCorrespondingSpec(fields);
        node->AddNode(qetIntersect, ParseNonJoinQueryPrimary(), all, corresponding, std::move(fields));
    }
}

std::unique_ptr<TVOZQueryExprNode> TVOZSQLUnion::ParseNonJoinQueryPrimary() {
    GetCurrentToken();
    // Bracketed query expressions nest through here.
    TVOZNestingLevel level(*LLex, Token);
    if (IsKind(tktLeftParenthesis)) {
        GetNextToken();
        std::unique_ptr<TVOZQueryExprNode> node = ParseQueryExpression();
        GetCurrentToken();
        // A missing closing parenthesis is not this level's to report.
        if (IsKind(tktRightParenthesis)) GetNextToken();
        return node;
    }
    return ParseSimpleTable();
}

std::unique_ptr<TVOZQueryExprNode> TVOZSQLUnion::ParseQuerySpecification() {
    GetCurrentToken();
    if (!IsWord(rwSELECT)) TokenExpected(err::E30194, "SELECT");
    auto node = std::make_unique<TVOZQueryExprNode>();
    node->SelectCommand = MakeStatement<TVOZSQLSelect>(*LLex, *LQuery);
    GetCurrentToken();
    return node;
}

}  // namespace voz
