// The function forms reached from a value primary: the set functions,
// CAST, CASE and COALESCE, and MIMETOBIN.
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeDates.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExprParser.h"
#include "platform/rtl/CodePage.h"

namespace voz {

// ---------------------------------------------------------------------------
// COUNT, SUM, AVG, MIN, MAX

TVOZExprNodePtr TVOZExprParser::ParseSetFunctionSpecification() {
    // The state is saved so that anything but COUNT(*) rewinds to the COUNT word: COUNT(a) reads
    // "(", finds "a" instead of "*", and goes back so the general parser builds doCOUNT.
    const int32_t saved = SaveState();
    if (IsWord(rwCOUNT)) {
        GetNextToken();
        if (IsKind(tktLeftParenthesis)) {
            GetNextToken();
            if (IsSymbol(u"*")) {
                GetNextToken();
                Expect(tktRightParenthesis, err::E30073, ")");
                // COUNT(*) has no argument node and no DISTINCT flag.
                return std::make_unique<TVOZExprNodeAggregated>(doCOUNTALL);
            }
        }
    }
    RestoreState(saved);
    return ParseGeneralSetFunction();
}

TVOZExprNodePtr TVOZExprParser::ParseGeneralSetFunction() {
    TVOZDataOperator op;
    // Non-reserved tokens map to rwNone, so anything but the five names returns null unread.
    switch (IsKind(tktReservedWord) ? Token.ReservedWord : rwNone) {
        case rwCOUNT: op = doCOUNT; break;
        case rwAVG: op = doAVG; break;
        case rwMAX: op = doMAX; break;
        case rwMIN: op = doMIN; break;
        case rwSUM: op = doSUM; break;
        default: return nullptr;
    }
    GetNextToken();
    // DISTINCT is taken before the bracket and, as usually written,
    // inside it: COUNT(DISTINCT a).
    bool distinct = IsWord(rwDISTINCT);
    if (distinct) GetNextToken();
    Expect(tktLeftParenthesis, err::E30074, "(");
    // A DISTINCT after the bracket is taken only when none came before it; COUNT DISTINCT
    // (DISTINCT a) leaves the second one for the argument parser.
    if (!distinct && IsWord(rwDISTINCT)) {
        distinct = true;
        GetNextToken();
    }
    TVOZExprNodePtr argument = ParseValueExpression();
    if (!argument) ArgumentExpected(err::E30102, GetOperatorName(op));
    Expect(tktRightParenthesis, err::E30075, ")");
    // The node holds the operator, the DISTINCT flag and the single argument; only one argument is
    // read before ")".
    return std::make_unique<TVOZExprNodeAggregated>(op, distinct, std::move(argument));
}

// ---------------------------------------------------------------------------
// CAST

TVOZExprNodePtr TVOZExprParser::ParseCastSpecification() {
    // Reads CAST(operand AS type) or CAST(operand AS type(size)); the operand parser also skips
    // the AS or comma, so the current token is then the type name.
    if (!IsWord(rwCAST)) return nullptr;
    GetNextToken();
    if (!IsKind(tktLeftParenthesis)) return nullptr;
    GetNextToken();
    TVOZExprNodePtr operand = ParseCastOperand();
    if (!operand) return nullptr;
    // The type is looked up from the token's text; a type that cannot be converted to throws with
    // the type's name.
    const TVOZAdvancedFieldType type = GetFieldType(TokenText());
    if (!IsConvertableFieldType(type)) throw EVOZException::Fmt(err::E30077, AftToStr(type));
    GetNextToken();
    TVOZExprNodePtr size;
    // A size makes the text end in two brackets, as in CAST(x AS VARCHAR(20)); without one, only
    // the CAST's bracket follows.
    if (IsKind(tktLeftParenthesis)) {
        GetNextToken();
        size = ParseNumericValueExpression();
        // The size's own closing bracket, then the CAST's.
        Expect(tktRightParenthesis, err::E30465, ")");
        Expect(tktRightParenthesis, err::E30465, ")");
    } else {
        Expect(tktRightParenthesis, err::E30076, ")");
    }
    return std::make_unique<TVOZExprNodeCast>(std::move(operand), type, std::move(size));
}

TVOZExprNodePtr TVOZExprParser::ParseCastOperand() {
    const int32_t saved = SaveState();
    // NULL and its separator; a token after NULL that is not "," or AS is
    // not skipped unread: it is left for the type name, which it then
    // fails to be.
    if (TVOZExprNodePtr null = ParseNullConst()) {
        if (IsKind(tktComma) || IsWord(rwAS)) {
            GetNextToken();
            return null;
        }
    }
    RestoreState(saved);
    TVOZExprNodePtr value = ParseValueExpression();
    if (!value) return nullptr;
    // After a value the separator is skipped only when present, so CAST(x VARCHAR) also reaches
    // the type name.
    if (IsKind(tktComma) || IsWord(rwAS)) GetNextToken();
    return value;
}

// ---------------------------------------------------------------------------
// CASE and COALESCE

TVOZExprNodePtr TVOZExprParser::ParseCaseExpression() {
    const int32_t saved = SaveState();
    // COALESCE is tried first, and the state is rewound on failure before CASE is tried.
    if (TVOZExprNodePtr coalesce = ParseCoalesce()) return coalesce;
    RestoreState(saved);
    return ParseCaseSpecification();
}

TVOZExprNodePtr TVOZExprParser::ParseCoalesce() {
    if (!IsWord(rwCOALESCE)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E20275, "(");
    std::vector<TVOZExprNodePtr> values;
    // Every argument must read, and the list must end with ")": a value
    // that does not parse, or the end of the text, stops here.
    // (a comma asks for one more value: "(a, )" stops too).
    bool valueDue = true;
    // COALESCE(a, b): a is read, the comma sets valueDue, b is read, no comma follows, and the ")"
    // ends the loop; "()" fails too, since valueDue starts true.
    while (valueDue || !IsKind(tktRightParenthesis)) {
        TVOZExprNodePtr value = ParseValueExpression();
        if (!value) PositionError(err::E20276);
        values.push_back(std::move(value));
        valueDue = IsKind(tktComma);
        if (valueDue) GetNextToken();
    }
    // Consumes the closing bracket that ended the loop.
    GetNextToken();
    // The values become the case node's list in the order written.
    return std::make_unique<TVOZExprNodeCase>(std::move(values));
}

TVOZExprNodePtr TVOZExprParser::ParseCaseSpecification() {
    if (!IsWord(rwCASE)) return nullptr;
    GetNextToken();
    // A WHEN right after CASE makes it a searched CASE; anything else is read as the input value
    // of a simple CASE.
    return IsWord(rwWHEN) ? ParseSearchedCase() : ParseSimpleCase();
}

TVOZExprNodePtr TVOZExprParser::ParseSimpleCase() {
    TVOZExprNodePtr input = ParseValueExpression();
    if (!input) FoundError(err::E30467);
    // The node starts from the input; each WHEN value and its THEN result are added as a pair, at
    // least one pair is required, ELSE is optional and END closes the expression.
    auto node = std::make_unique<TVOZExprNodeCase>(std::move(input));
    if (!IsWord(rwWHEN)) TokenExpected(err::E30468, "WHEN");
    while (IsWord(rwWHEN)) {
        GetNextToken();
        TVOZExprNodePtr when = ParseValueExpression();
        if (!when) FoundError(err::E30469);
        node->AddWhenExpression(std::move(when));
        if (!IsWord(rwTHEN)) TokenExpected(err::E30470, "THEN");
        GetNextToken();
        TVOZExprNodePtr result = ParseValueExpression();
        if (!result) FoundError(err::E30469);
        node->AddResultExpression(std::move(result));
    }
    if (IsWord(rwELSE)) {
        GetNextToken();
        TVOZExprNodePtr otherwise = ParseValueExpression();
        if (!otherwise) FoundError(err::E30471);
        node->SetElseResultExpression(std::move(otherwise));
    }
    if (!IsWord(rwEND)) TokenExpected(err::E30472, "END");
    GetNextToken();
    return node;
}

TVOZExprNodePtr TVOZExprParser::ParseSearchedCase() {
    auto node = std::make_unique<TVOZExprNodeCase>();
    if (!IsWord(rwWHEN)) TokenExpected(err::E30473, "WHEN");
    while (IsWord(rwWHEN)) {
        GetNextToken();
        // Unlike the simple form, each WHEN here takes a whole search condition, so AND, OR and
        // NOT may appear in it.
        TVOZExprNodePtr condition = ParseSearchCondition();
        if (!condition) FoundError(err::E30474);
        node->AddWhenExpression(std::move(condition));
        if (!IsWord(rwTHEN)) TokenExpected(err::E30475, "THEN");
        GetNextToken();
        TVOZExprNodePtr result = ParseValueExpression();
        if (!result) FoundError(err::E30476);
        node->AddResultExpression(std::move(result));
    }
    if (IsWord(rwELSE)) {
        GetNextToken();
        TVOZExprNodePtr otherwise = ParseValueExpression();
        if (!otherwise) FoundError(err::E30477);
        node->SetElseResultExpression(std::move(otherwise));
    }
    if (!IsWord(rwEND)) TokenExpected(err::E30478, "END");
    GetNextToken();
    return node;
}

// ---------------------------------------------------------------------------
// MIMETOBIN

TVOZExprNodePtr TVOZExprParser::ParseMimeToBinFunction() {
    // MIMETOBIN takes one quoted string literal only; an expression or parameter in its place
    // throws with the token's text and position.
    if (!IsWord(rwMIMETOBIN)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30479, "(");
    if (!IsKind(tktQuotedString))
        throw EVOZException::Fmt(err::E30480, "MimeToBin()", Token.Text, Token.LineNum, Token.ColumnNum);
    auto text = std::make_unique<TVOZExprNodeConst>();
    text->Value().Clear(bftVarchar);
    // The literal's text goes into a varchar constant as an ANSI string, and the blob node wraps
    // that constant.
    text->Value().SetDataAsAnsiString(TokenText());
    auto node = std::make_unique<TVOZExprNodeBlob>(std::move(text));
    GetNextToken();
    Expect(tktRightParenthesis, err::E30481, ")");
    return node;
}

}  // namespace voz
