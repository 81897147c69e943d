// Search conditions and predicates: OR, AND, NOT, IS tests, comparisons,
// LIKE, IS NULL, BETWEEN, IN and EXISTS, and the row values they compare.
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExprParser.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/lexer/VOZNestingLevel.h"

namespace voz {

namespace {

TVOZExprNodeConst* AsConst(TVOZExprNode* Node) { return AsConstNode(Node); }
bool IsField(TVOZExprNode* Node) { return AsFieldNode(Node) != nullptr; }
bool IsParameterConst(TVOZExprNode* Node) {
    const TVOZExprNodeConst* c = AsConst(Node);
    return c && c->IsFromParameter();
}

// A constant string ending in "*" loses the "*": it asks for a prefix.
bool CutPartialKeyStar(TVOZExprNode* Node) {
    TVOZExprNodeConst* c = AsConst(Node);
    if (!c || c->Value().IsNull() || !c->Value().IsStringDataType()) return false;
    const std::u16string text = c->Value().GetDataAsWideString();
    if (text.empty() || text.back() != u'*') return false;
    c->TruncateForPartialCompare();
    return true;
}

bool IsNullOfTextOrDateType(TVOZExprNode* Node) {
    TVOZExprNodeConst* c = AsConst(Node);
    return c && c->Value().IsNull() && (c->Value().IsStringDataType() || c->Value().IsDateTimeDataType());
}

// Two-valued, NULL lowest: a column against a text, date or NULL constant
// (X <> 'c' passes the rows whose X is NULL, X = NULL holds where X is
// NULL), and a text against anything whose value is still empty (NULL) at
// parse time: a function, an expression, a subquery. Everything else is
// three-valued, N + 0 = NULL included. The program's own queries rely on
// it: a state <> 'removed' test passes the rows that have no state.
bool UsesTwoValuedLogic(TVOZExprNode* Left, TVOZExprNode* Right) {
    auto columnAgainstConst = [](TVOZExprNode* a, TVOZExprNode* b) {
        TVOZExprNodeConst* c = AsConst(b);
        if (!IsField(a) || !c) return false;
        const TVOZVariant& v = c->Value();
        return v.IsNull() || v.IsStringDataType() || v.IsDateTimeDataType();
    };
    auto stringAgainstNull = [](TVOZExprNode* a, TVOZExprNode* b) {
        return a->Value().IsStringDataType() && b->Value().IsNull();
    };
    return columnAgainstConst(Left, Right) || columnAgainstConst(Right, Left) || stringAgainstNull(Left, Right) ||
           stringAgainstNull(Right, Left);
}

// A LIKE pattern that is a plain prefix: at least two characters, the
// first "%" is the last one, and no "_" before it (an underscore matches
// any one character, which a prefix comparison cannot do).
bool IsPrefixPattern(TVOZExprNode* Pattern) {
    TVOZExprNodeConst* c = AsConst(Pattern);
    if (!c || !c->IsLikePatternEqualToPartialComparePattern()) return false;
    return c->Value().GetDataAsWideString().find(u'_') == std::u16string::npos;
}

}  // namespace

TVOZExprNodePtr TVOZExprParser::ParseSearchCondition() {
    return Memo(mkSearchCondition, [&]() -> TVOZExprNodePtr {
        TVOZExprNodePtr result = ParseBooleanTerm();
        if (!result || !IsWord(rwOR)) return result;
        // One OR over all the terms, as AND over its factors: a long list
        // of alternatives builds no deep tree.
        auto list = std::make_unique<TVOZExprNodeBoolean>(doOR, std::move(result), false, false);
        while (IsWord(rwOR)) {
            GetNextToken();
            TVOZExprNodePtr term = ParseBooleanTerm();
            if (!term) FoundError(err::E30070);
            list->AddChild(std::move(term));
        }
        return list;
    });
}

TVOZExprNodePtr TVOZExprParser::ParseBooleanTerm() {
    TVOZExprNodePtr factor = ParseBooleanFactor();
    if (!factor || !IsWord(rwAND)) return factor;
    auto list = std::make_unique<TVOZExprNodeBoolean>(doAND, std::move(factor), false, false);
    while (IsWord(rwAND)) {
        GetNextToken();
        TVOZExprNodePtr next = ParseBooleanFactor();
        if (!next) FoundError(err::E30069);
        list->AddChild(std::move(next));
    }
    return list;
}

TVOZExprNodePtr TVOZExprParser::ParseBooleanFactor() {
    const bool negated = IsWord(rwNOT);
    if (negated) GetNextToken();
    TVOZExprNodePtr test = ParseBooleanTest();
    if (!test || !negated) return test;
    return std::make_unique<TVOZExprNodeBoolean>(doNOT, std::move(test), false, false);
}

TVOZExprNodePtr TVOZExprParser::ParseBooleanTest() {
    TVOZExprNodePtr primary = ParseBooleanPrimary();
    if (!primary || !IsWord(rwIS)) return primary;
    GetNextToken(TokenTypeBit(tktReservedWord), false);
    const bool negated = IsWord(rwNOT);
    if (negated) GetNextToken(TokenTypeBit(tktReservedWord), false);
    if (!IsWord(rwTRUE) && !IsWord(rwFALSE) && !IsWord(rwUNKNOWN))
        TokenExpected(err::E30067, "TRUE, FALSE or UNKNOWN");
    const TReservedWord word = Token.ReservedWord;
    GetNextToken();
    if (word == rwUNKNOWN)
        return std::make_unique<TVOZExprNodeBoolean>(negated ? doISNOTNULL : doISNULL, std::move(primary), false,
                                                     false);
    // IS TRUE and IS NOT FALSE leave the value as it is.
    if ((word == rwTRUE) != negated) return primary;
    return std::make_unique<TVOZExprNodeBoolean>(doNOT, std::move(primary), false, false);
}

TVOZExprNodePtr TVOZExprParser::ParseBooleanPrimary() {
    // Bracketed conditions and the predicates' subqueries nest through
    // here.
    TVOZNestingLevel level(LLex, Token);
    const int32_t saved = SaveState();
    if (TVOZExprNodePtr predicate = ParsePredicate()) return predicate;
    RestoreState(saved);
    if (IsKind(tktLeftParenthesis)) {
        GetNextToken();
        if (TVOZExprNodePtr condition = ParseSearchCondition()) {
            // The closing bracket: the lexer has already checked that the
            // brackets pair up.
            GetNextToken();
            return condition;
        }
    }
    RestoreState(saved);
    // A bare value as a condition: a Boolean column, a parameter.
    if (TVOZExprNodePtr value = ParseRowValueConstructor()) return value;
    RestoreState(saved);
    return nullptr;
}

TVOZExprNodePtr TVOZExprParser::ParsePredicate() {
    static constexpr Production productions[] = {
        &TVOZExprParser::ParseTrueFalseConst,      &TVOZExprParser::ParseComparisonPredicate,
        &TVOZExprParser::ParseLikePredicate,
        &TVOZExprParser::ParseNullPredicate,   &TVOZExprParser::ParseBetweenPredicate,
        &TVOZExprParser::ParseInPredicate,     &TVOZExprParser::ParseExistsPredicate,
    };
    return FirstOf(productions);
}

TVOZDataOperator TVOZExprParser::ParseCompOp() {
    static constexpr struct {
        std::u16string_view Text;
        TVOZDataOperator Op;
    } ops[] = {{u"=", doEQ}, {u"<>", doNE}, {u"<", doLT}, {u">", doGT}, {u"<=", doLE}, {u">=", doGE}};
    for (const auto& o : ops)
        if (IsSymbol(o.Text)) {
            GetNextToken();
            return o.Op;
        }
    return doUNDEFINED;
}

TVOZQuantifier TVOZExprParser::ParseQuantifier() {
    if (IsWord(rwALL)) {
        GetNextToken();
        return qALL;
    }
    if (IsWord(rwANY) || IsWord(rwSOME)) {
        GetNextToken();
        return qANY;
    }
    return qUNDEFINED;
}

TVOZExprNodePtr TVOZExprParser::ParseComparisonPredicate() {
    TVOZExprNodePtr left = ParseRowValueConstructor();
    if (!left) return nullptr;
    const TVOZDataOperator op = ParseCompOp();
    if (op == doUNDEFINED) return nullptr;
    // A quantified comparison (x = ANY (SELECT ...)) is tried first: the
    // quantifier and the subquery that always follows it. Without them the
    // right operand is read from after the operator, as a plain comparison
    // reads it; both start with the same operand and operator, which are
    // read once for the two.
    const int32_t afterOperator = SaveState();
    if (const TVOZQuantifier quantifier = ParseQuantifier(); quantifier != qUNDEFINED) {
        if (TVOZExprNodePtr subquery = ParseRowSubquery(false, true))
            return std::make_unique<TVOZExprNodeComparison>(op, quantifier, std::move(left), std::move(subquery),
                                                            FExpression.ThreeValueLogic(),
                                                            FExpression.CaseInsensitive(), FExpression.PartialKey());
        RestoreState(afterOperator);
    }
    TVOZExprNodePtr right = ParseRowValueConstructor();
    if (!right) return nullptr;
    return MakeComparison(op, std::move(left), std::move(right));
}

TVOZExprNodePtr TVOZExprParser::MakeComparison(TVOZDataOperator Op, TVOZExprNodePtr Left, TVOZExprNodePtr Right) {
    bool partialKey = false;
    if (FExpression.PartialKey()) {
        if (IsParameterConst(Left.get()) || IsParameterConst(Right.get())) LLex.NoteValueShapesParse();
        const bool leftCut = CutPartialKeyStar(Left.get());
        const bool rightCut = CutPartialKeyStar(Right.get());
        partialKey = leftCut || rightCut;
    }
    if (Op == doEQ || Op == doNE) {
        const TVOZDataOperator test = Op == doEQ ? doISNULL : doISNOTNULL;
        if (IsField(Left.get()) && IsNullOfTextOrDateType(Right.get()))
            return std::make_unique<TVOZExprNodeBoolean>(test, std::move(Left), false, false);
        if (IsField(Right.get()) && IsNullOfTextOrDateType(Left.get()))
            return std::make_unique<TVOZExprNodeBoolean>(test, std::move(Right), false, false);
    }
    const bool threeValued = !UsesTwoValuedLogic(Left.get(), Right.get());
    return std::make_unique<TVOZExprNodeComparison>(Op, std::move(Left), std::move(Right), threeValued,
                                                    FExpression.CaseInsensitive(), partialKey);
}

TVOZExprNodePtr TVOZExprParser::ParseLikePredicate() {
    TVOZExprNodePtr value = ParseRowValueConstructor();
    if (!value) return nullptr;
    const bool negated = IsWord(rwNOT);
    if (negated) GetNextToken();
    if (!IsWord(rwLIKE)) return nullptr;
    GetNextToken();
    TVOZExprNodePtr pattern = ParseRowValueConstructor();
    if (!pattern) return nullptr;
    bool hasEscape = false;
    std::u16string escape;
    if (IsWord(rwESCAPE)) {
        hasEscape = true;
        GetNextToken();
        const TVOZVariant* param = Param() ? Token.ParamValue() : nullptr;
        escape = param ? (param->IsNull() ? std::u16string() : param->GetDataAsWideString()) : Token.Text;
        if (escape.size() != 1) PositionError(err::E20294);
        GetNextToken();
    }
    // Whether a placeholder's text is a prefix pattern is a matter of its
    // value.
    if (!hasEscape && IsParameterConst(pattern.get())) LLex.NoteValueShapesParse();
    if (!hasEscape && IsPrefixPattern(pattern.get())) {
        static_cast<TVOZExprNodeConst*>(pattern.get())->TruncateForPartialCompare();
        // Two-valued, NULL lowest: LIKE matches a NULL value as an empty
        // text, so X NOT LIKE 'ab%' passes the rows whose X is NULL, as
        // X NOT LIKE 'ab_' does.
        return std::make_unique<TVOZExprNodeComparison>(negated ? doNE : doEQ, std::move(value), std::move(pattern),
                                                        false, FExpression.CaseInsensitive(), true);
    }
    auto like = std::make_unique<TVOZExprNodeBoolean>(negated ? doNOTLIKE : doLIKE, FExpression.CaseInsensitive(),
                                                      false, escape);
    like->AddChild(std::move(value));
    like->AddChild(std::move(pattern));
    return like;
}

TVOZExprNodePtr TVOZExprParser::ParseNullPredicate() {
    TVOZExprNodePtr value = ParseRowValueConstructor();
    if (!value || !IsWord(rwIS)) return nullptr;
    GetNextToken();
    const bool negated = IsWord(rwNOT);
    if (negated) GetNextToken();
    if (!IsWord(rwNULL)) return nullptr;
    GetNextToken();
    return std::make_unique<TVOZExprNodeBoolean>(negated ? doISNOTNULL : doISNULL, std::move(value), false, false);
}

TVOZExprNodePtr TVOZExprParser::ParseBetweenPredicate() {
    TVOZExprNodePtr value = ParseRowValueConstructor();
    if (!value) return nullptr;
    const bool negated = IsWord(rwNOT);
    if (negated) GetNextToken();
    if (!IsWord(rwBETWEEN)) return nullptr;
    GetNextToken();
    TVOZExprNodePtr low = ParseRowValueConstructor();
    if (!low || !IsWord(rwAND)) return nullptr;
    GetNextToken();
    TVOZExprNodePtr high = ParseRowValueConstructor();
    if (!high) return nullptr;
    return std::make_unique<TVOZExprNodeBoolean>(negated ? doNOTBETWEEN : doBETWEEN, std::move(value), std::move(low),
                                                 std::move(high), FExpression.CaseInsensitive(), false);
}

TVOZExprNodePtr TVOZExprParser::ParseInPredicate() {
    TVOZExprNodePtr value = ParseRowValueConstructor();
    if (!value) return nullptr;
    const bool negated = IsWord(rwNOT);
    if (negated) GetNextToken();
    if (!IsWord(rwIN)) return nullptr;
    GetNextToken();
    if (!IsKind(tktLeftParenthesis)) return nullptr;
    GetNextToken();
    if (IsWord(rwSELECT)) {
        TVOZExprNodePtr subquery = MakeSubquery(false, true);
        if (IsKind(tktRightParenthesis)) GetNextToken();
        return std::make_unique<TVOZExprNodeBoolean>(negated ? doNOTIN : doIN, std::move(value), std::move(subquery),
                                                     FExpression.CaseInsensitive(), false);
    }
    auto in = std::make_unique<TVOZExprNodeBoolean>(negated ? doNOTIN : doIN, std::move(value),
                                                    FExpression.CaseInsensitive(), false);
    for (;;) {
        TVOZExprNodePtr item = ParseValueExpression();
        if (!item) return nullptr;
        in->AddChild(std::move(item));
        if (IsKind(tktComma)) {
            GetNextToken();
        } else if (IsKind(tktRightParenthesis)) {
            GetNextToken();
            return in;
        }
    }
}

TVOZExprNodePtr TVOZExprParser::ParseExistsPredicate() {
    if (!IsWord(rwEXISTS)) return nullptr;
    GetNextToken();
    int32_t brackets = 0;
    while (IsKind(tktLeftParenthesis)) {
        GetNextToken();
        ++brackets;
    }
    if (!IsWord(rwSELECT)) return nullptr;
    TVOZExprNodePtr subquery = MakeSubquery(false, false);
    for (; brackets > 0; --brackets) {
        if (!IsKind(tktRightParenthesis)) PositionError(err::E30492);
        GetNextToken();
    }
    return std::make_unique<TVOZExprNodeBoolean>(doEXISTS, std::move(subquery), FExpression.CaseInsensitive(), false);
}

TVOZExprNodePtr TVOZExprParser::ParseTrueFalseConst() {
    if (IsWord(rwTRUE) || IsWord(rwFALSE)) {
        auto node = std::make_unique<TVOZExprNodeConst>();
        node->Value().Clear(bftLogical);
        node->Value().SetDataAsBoolean(IsWord(rwTRUE));
        GetNextToken();
        return node;
    }
    const TToken* param = Param();
    if (param && param->ParamDataType() == bftLogical) {
        auto node = TVOZExprNodeConst::FromParameter(param->ParamLink());
        GetNextToken();
        return node;
    }
    return nullptr;
}

TVOZExprNodePtr TVOZExprParser::ParseRowValueConstructor() {
    return Memo(mkRowValue, [&]() -> TVOZExprNodePtr {
        const int32_t saved = SaveState();
        if (TVOZExprNodePtr subquery = ParseRowSubquery(true, true)) {
            // (SELECT ...) * 2 > 1: the subquery only starts the operand,
            // which the value reading takes whole.
            if (!ContinuesValue()) return subquery;
        }
        RestoreState(saved);
        return ParseRowValueConstructorElement();
    });
}

bool TVOZExprParser::ContinuesValue() {
    static constexpr std::u16string_view operators[] = {u"+", u"-", u"*", u"/", u"||"};
    for (std::u16string_view op : operators)
        if (IsSymbol(op)) return true;
    return false;
}

TVOZExprNodePtr TVOZExprParser::ParseRowValueConstructorElement() {
    const int32_t saved = SaveState();
    if (TVOZExprNodePtr null = ParseNullConst()) return null;
    RestoreState(saved);
    return ParseValueExpression();
}

TVOZExprNodePtr TVOZExprParser::ParseRowSubquery(bool MustHaveOneRow, bool MustHaveOneField) {
    const int32_t saved = SaveState();
    // Every bracket of a run asks here in turn (each bracket level reads a
    // value primary): the run is walked once and its end remembered, so
    // that deep brackets are read in time linear in their depth.
    if (saved < FBracketRunStart || saved > FBracketRunEnd) {
        while (IsKind(tktLeftParenthesis)) GetNextToken();
        FBracketRunStart = saved;
        FBracketRunEnd = SaveState();
        FBracketRunClosing = -1;
    } else {
        RestoreState(FBracketRunEnd);
    }
    int32_t brackets = FBracketRunEnd - saved;
    if (!IsWord(rwSELECT)) {
        RestoreState(saved);
        return nullptr;
    }
    // In ((SELECT ...) * 2) only the inner bracket is the subquery's: the
    // outer one is the product's, and the bracket level inside it finds
    // the subquery with the one bracket that closes right after it.
    if (FBracketRunClosing < 0) {
        const int32_t atSelect = SaveState();
        FBracketRunClosing = ClosingBracketsAfterSubquery(FBracketRunEnd - FBracketRunStart);
        RestoreState(atSelect);
    }
    if (FBracketRunClosing < brackets) {
        RestoreState(saved);
        return nullptr;
    }
    TVOZExprNodePtr subquery = MakeSubquery(MustHaveOneRow, MustHaveOneField);
    for (; brackets > 0; --brackets) {
        if (!IsKind(tktRightParenthesis)) PositionError(err::E30492);
        GetNextToken();
    }
    return subquery;
}

int32_t TVOZExprParser::ClosingBracketsAfterSubquery(int32_t Wanted) {
    // Walks the tokens from the subquery's SELECT to the first bracket it
    // does not open itself, then counts the closing brackets in a row.
    if (Wanted == 0) return 0;
    int32_t depth = 0;
    for (;;) {
        if (IsKind(tktLeftParenthesis)) {
            ++depth;
        } else if (IsKind(tktRightParenthesis)) {
            if (depth == 0) break;
            --depth;
        }
        if (!GetNextToken()) return 0;
    }
    int32_t closing = 0;
    while (closing < Wanted && IsKind(tktRightParenthesis)) {
        ++closing;
        if (!GetNextToken()) break;
    }
    return closing;
}

TVOZExprNodePtr TVOZExprParser::MakeSubquery(bool MustHaveOneRow, bool MustHaveOneField) {
    TVOZSubqueryParser* parser = TVOZSubqueryParser::FromDataset(LDataset);
    if (parser == nullptr) SubqueryNotAvailable();
    TVOZExprNodePtr subquery = parser->ParseSubquery(LLex, MustHaveOneRow, MustHaveOneField);
    GetCurrentToken();
    return subquery;
}

}  // namespace voz
