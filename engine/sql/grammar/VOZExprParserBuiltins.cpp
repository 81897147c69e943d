// The built-in functions: numeric (POS, EXTRACT, LENGTH, LASTAUTOINC,
// ROWNUM, the mathematical functions), string (UPPER ... SUBSTRING,
// TOSTRING) and date (SYSDATE, CURRENT_DATE, CURRENT_TIME, TODATE).
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeDates.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExprParser.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Builds a node of the given kind from the forwarded arguments and returns it as the generic node
// pointer, so every parser here returns one type whatever node it makes.
template <class Node, class... A>
TVOZExprNodePtr Make(A&&... a) {
    return std::make_unique<Node>(std::forward<A>(a)...);
}

}  // namespace

TVOZExprNodePtr TVOZExprParser::ParseNumericValueFunction() {
    // Each of these six productions tests its own keyword first and returns null before consuming
    // any token when the keyword is absent, which is what lets them be offered in turn.
    static constexpr Production productions[] = {
        &TVOZExprParser::ParsePositionExpression,    &TVOZExprParser::ParseExtractExpression,
        &TVOZExprParser::ParseLengthExpression,      &TVOZExprParser::ParseLastAutoIncExpression,
        &TVOZExprParser::ParseRowNumExpression,      &TVOZExprParser::ParseMathExpression,
    };
    return FirstOf(productions);
}

// POS and POSITION are one function, and the separator may be a comma or IN, so POS(a, b) and
// POSITION(a IN b) both give a node whose first child is the sought text and second the searched
// one.
TVOZExprNodePtr TVOZExprParser::ParsePositionExpression() {
    if (!IsWord(rwPOS) && !IsWord(rwPOSITION)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30078, "(");
    TVOZExprNodePtr sought = ParseCharacterValueExpression();
    if (!sought) ArgumentExpected(err::E30079, "POS");
    if (!IsKind(tktComma) && !IsWord(rwIN)) TokenExpected(err::E30080, ",' or 'IN");
    GetNextToken();
    TVOZExprNodePtr searched = ParseCharacterValueExpression();
    if (!searched) ArgumentExpected(err::E30081, "POS");
    Expect(tktRightParenthesis, err::E30082, ")");
    return Make<TVOZExprNodeStringFunction>(doPOS, std::move(sought), std::move(searched), false, false);
}

TVOZExprNodePtr TVOZExprParser::ParseExtractExpression() {
    // One list of the accepted fields serves both errors below: one for a token that is no
    // reserved word, and one for a reserved word that is no field.
    static constexpr const char* fields = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
    if (!IsWord(rwEXTRACT)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E20277, "(");
    if (!IsKind(tktReservedWord)) TokenExpected(err::E20278, fields);
    TVOZDateTimeExtractField field;
    // Only these six words give a field; any other reserved word goes to the default case and its
    // error.
    switch (Token.ReservedWord) {
        case rwYEAR: field = dtefYear; break;
        case rwMONTH: field = dtefMonth; break;
        case rwDAY: field = dtefDay; break;
        case rwHOUR: field = dtefHour; break;
        case rwMINUTE: field = dtefMinute; break;
        case rwSECOND: field = dtefSecond; break;
        default: TokenExpected(err::E20279, fields);
    }
    GetNextToken();
    if (!IsWord(rwFROM)) TokenExpected(err::E20280, "FROM");
    GetNextToken();
    TVOZExprNodePtr source = ParseValueExpressionPrimary();
    if (!source) ArgumentExpected(err::E20281, "EXTRACT (... FROM ...)");
    Expect(tktRightParenthesis, err::E20282, ")");
    return Make<TVOZExprNodeDateFunction>(doEXTRACT, field, std::move(source));
}

TVOZExprNodePtr TVOZExprParser::ParseLengthExpression() {
    if (!IsWord(rwLENGTH)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30083, "(");
    TVOZExprNodePtr text = ParseCharacterValueExpression();
    if (!text) ArgumentExpected(err::E30085, "LENGTH");
    Expect(tktRightParenthesis, err::E30084, ")");
    return Make<TVOZExprNodeStringFunction>(doLENGTH, std::move(text), false, false);
}

// LAST_AUTOINC(table [MEMORY], column): table and column are each taken as the raw text of the
// single token standing there, without checking its kind.
TVOZExprNodePtr TVOZExprParser::ParseLastAutoIncExpression() {
    if (!IsWord(rwLAST_AUTOINC)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30086, "(");
    const std::string table = TokenText();
    GetNextToken();
    // The expression's own in-memory setting is the default; the MEMORY word after the table name
    // can only switch it on, never off.
    bool inMemory = FExpression.InMemory();
    if (IsWord(rwMEMORY)) {
        inMemory = true;
        GetNextToken();
    }
    Expect(tktComma, err::E30334, ",");
    const std::string column = TokenText();
    GetNextToken();
    Expect(tktRightParenthesis, err::E30089, ")");
    // The session and database names come from the owning expression, not from the text being
    // parsed.
    return Make<TVOZExprNodeSystem>(doLASTAUTOINC, FExpression.SessionName(), FExpression.DatabaseName(), table,
                                    column, inMemory);
}

TVOZExprNodePtr TVOZExprParser::ParseRowNumExpression() {
    if (!IsWord(rwROWNUM)) return nullptr;
    GetNextToken();
    // ROWNUM stands alone with no brackets or arguments; the system node gets empty names and no
    // in-memory flag.
    return Make<TVOZExprNodeSystem>(doROWNUM, "", "", "", "", false);
}

TVOZExprNodePtr TVOZExprParser::ParseMathExpression() {
    static constexpr struct {
        TReservedWord Word;
        TVOZDataOperator Op;
        const char* Name;
    } single[] = {
        {rwABS, doABS, "ABS"},       {rwACOS, doACOS, "ACOS"},    {rwASIN, doASIN, "ASIN"},
        {rwATAN, doATAN, "ATAN"},    {rwCEIL, doCEIL, "CEIL"},    {rwCOS, doCOS, "COS"},
        {rwEXP, doEXP, "EXP"},       {rwFLOOR, doFLOOR, "FLOOR"}, {rwLOG, doLOG, "LOG"},
        {rwRAND, doRAND, "RAND"},    {rwSIGN, doSIGN, "SIGN"},    {rwSIN, doSIN, "SIN"},
        {rwSQR, doSQR, "SQR"},       {rwSQRT, doSQRT, "SQRT"},
    };
    // POWER and ROUND are tested before the table because they take more than one argument and
    // have their own parsers; every word in the table takes exactly one.
    if (IsWord(rwPOWER)) return ParsePOWERExpression();
    if (IsWord(rwROUND)) return ParseROUNDExpression();
    // The table is scanned in order and the first matching word wins; its Name is used only in the
    // error for a missing argument.
    for (const auto& f : single)
        if (IsWord(f.Word)) return ParseSingleArgMathExpression(f.Word, f.Op, f.Name);
    return nullptr;
}

TVOZExprNodePtr TVOZExprParser::ParseSingleArgMathExpression(TReservedWord Word, TVOZDataOperator Operator,
                                                             const char* OpText) {
    // Re-checked so that, called while Word is not current, it returns null without consuming,
    // like the other productions.
    if (!IsWord(Word)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E20261, "(");
    TVOZExprNodePtr argument = ParseNumericValueExpression();
    if (!argument) ArgumentExpected(err::E20262, OpText);
    Expect(tktRightParenthesis, err::E20263, ")");
    return Make<TVOZExprNodeArithmetic>(Operator, std::move(argument), false, false);
}

TVOZExprNodePtr TVOZExprParser::ParsePOWERExpression() {
    if (!IsWord(rwPOWER)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E20264, "(");
    TVOZExprNodePtr base = ParseNumericValueExpression();
    if (!base) ArgumentExpected(err::E20265, "POWER");
    // POWER needs two arguments: the comma is required, and it is skipped on the next line.
    if (!IsKind(tktComma)) PositionError(err::E20267);
    GetNextToken();
    TVOZExprNodePtr exponent = ParseNumericValueExpression();
    if (!exponent) ArgumentExpected(err::E20268, "POWER");
    Expect(tktRightParenthesis, err::E20266, ")");
    return Make<TVOZExprNodeArithmetic>(doPOWER, std::move(base), std::move(exponent), false, false);
}

// ROUND(value [, digits [, mode]]) adds its children in that order, so a mode can only follow
// digits; ROUND(x, 2) gives two children, and ROUND(x, 2, W) a third that holds W's reserved-word
// number.
TVOZExprNodePtr TVOZExprParser::ParseROUNDExpression() {
    if (!IsWord(rwROUND)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30502, "(");
    TVOZExprNodePtr value = ParseNumericValueExpression();
    if (!value) ArgumentExpected(err::E30503, "ROUND");
    auto node = Make<TVOZExprNodeArithmetic>(doROUND, std::move(value), false, false);
    if (IsKind(tktComma)) {
        GetNextToken();
        TVOZExprNodePtr digits = ParseNumericValueExpression();
        if (!digits) ArgumentExpected(err::E30504, "ROUND");
        node->AddChild(std::move(digits));
        if (IsKind(tktComma)) {
            GetNextToken();
            // The rounding mode is a word, stored as its number in the
            // reserved-word table.
            if (!IsKind(tktReservedWord)) ArgumentExpected(err::E30505, "ROUND");
            auto mode = std::make_unique<TVOZExprNodeConst>();
            mode->Value().Clear(bftSignedInt32);
            mode->Value().SetDataAsSignedInt32(static_cast<int32_t>(Token.ReservedWord));
            node->AddChild(std::move(mode));
            GetNextToken();
        }
    }
    Expect(tktRightParenthesis, err::E30506, ")");
    return node;
}

// ---------------------------------------------------------------------------
// String functions

TVOZExprNodePtr TVOZExprParser::ParseCharacterValueFunction() {
    TVOZDataOperator op;
    // A token that is not a reserved word maps to rwNone, so the switch falls to its default and
    // returns null without consuming.
    switch (IsKind(tktReservedWord) ? Token.ReservedWord : rwNone) {
        case rwUPPER: op = doUPPER; break;
        case rwLOWER: op = doLOWER; break;
        case rwTRIM: op = doTRIM; break;
        case rwLTRIM: op = doLTRIM; break;
        case rwRTRIM: op = doRTRIM; break;
        // SUBSTRING and TOSTRING hand over while their keyword is still current; each of those
        // parsers skips it itself.
        case rwSUBSTRING: return ParseSubstring();
        case rwTOSTRING: return ParseToString();
        default: return nullptr;
    }
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30090, "(");
    TVOZExprNodePtr text = ParseCharacterValueExpression();
    // The ")" test comes before the argument test, so UPPER() passes it and then throws with the
    // operator's name and the ")" token's text, line and column.
    if (!IsKind(tktRightParenthesis)) TokenExpected(err::E30091, ")");
    if (!text)
        throw EVOZException::Fmt(err::E30092, GetOperatorName(op), Token.Text, Token.LineNum, Token.ColumnNum);
    GetNextToken();
    return Make<TVOZExprNodeStringFunction>(op, std::move(text), false, false);
}

TVOZExprNodePtr TVOZExprParser::ParseSubstring() {
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30098, "(");
    TVOZExprNodePtr text = ParseCharacterValueExpression();
    if (!text) ArgumentExpected(err::E30099, "SUBSTRING");
    // A comma or FROM may come before the start and a comma or FOR before the length, in any mix:
    // SUBSTRING(s, 2 FOR 3) reads as well.
    if (!IsKind(tktComma) && !IsWord(rwFROM)) TokenExpected(err::E30100, ",' or 'from");
    GetNextToken();
    TVOZExprNodePtr start = ParseNumericValueExpression();
    if (!start) ArgumentExpected(err::E30101, "SUBSTRING");
    auto node = Make<TVOZExprNodeStringFunction>(doSUBSTRING, std::move(text), std::move(start), false, false);
    if (!IsKind(tktComma) && !IsWord(rwFOR) && !IsKind(tktRightParenthesis))
        TokenExpected(err::E30103, ")' or ',' or 'FOR");
    // The length is optional: with ")" current it is skipped; otherwise the separator is passed,
    // and a length that parses becomes the third child.
    if (!IsKind(tktRightParenthesis)) {
        GetNextToken();
        if (TVOZExprNodePtr length = ParseNumericValueExpression()) node->AddChild(std::move(length));
    }
    Expect(tktRightParenthesis, err::E30104, ")");
    return node;
}

TVOZExprNodePtr TVOZExprParser::ParseToString() {
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30093, "(");
    TVOZExprNodePtr value = ParseValueExpression();
    if (!value) ArgumentExpected(err::E30094, "TOSTRING");
    if (!IsKind(tktComma) && !IsWord(rwFROM)) TokenExpected(err::E30095, ",");
    GetNextToken();
    // The format must be a quoted string literal; its token text is stored as it stands.
    if (!IsKind(tktQuotedString)) FoundError(err::E30096);
    const std::u16string format = Token.Text;
    GetNextToken();
    Expect(tktRightParenthesis, err::E30097, ")");
    return Make<TVOZExprNodeDateFunction>(doTOSTRING, std::move(value), format);
}

// ---------------------------------------------------------------------------
// Date values

TVOZExprNodePtr TVOZExprParser::ParseDatetimeValueExpression() {
    return Memo(mkDatetime, [&]() -> TVOZExprNodePtr {
        // SYSDATE, NOW and CURRENT_TIMESTAMP all become doSYSDATE; only CURRENT_TIME and
        // CURRENT_DATE get operators of their own, and none of these takes brackets.
        if (IsWord(rwSYSDATE) || IsWord(rwNOW) || IsWord(rwCURRENT_TIMESTAMP) || IsWord(rwCURRENT_TIME) ||
            IsWord(rwCURRENT_DATE)) {
            const TVOZDataOperator op =
                IsWord(rwCURRENT_TIME) ? doCURRENT_TIME : IsWord(rwCURRENT_DATE) ? doCURRENT_DATE : doSYSDATE;
            GetNextToken();
            return Make<TVOZExprNodeDateFunction>(op);
        }
        if (TVOZExprNodePtr toDate = ParseToDateFunction()) return toDate;
        const TToken* param = Param();
        // A parameter counts as a date value only when its declared type is a date-time type; any
        // other parameter leaves the result null.
        if (param && IsDateTimeFieldType(param->ParamDataType())) {
            auto node = TVOZExprNodeConst::FromParameter(param->ParamLink());
            GetNextToken();
            return node;
        }
        return nullptr;
    });
}

TVOZExprNodePtr TVOZExprParser::ParseToDateFunction() {
    // TODATE(text, 'format'): the comma is the only separator, and the format, as in TOSTRING,
    // must be a quoted literal.
    if (!IsWord(rwTODATE)) return nullptr;
    GetNextToken();
    Expect(tktLeftParenthesis, err::E30105, "(");
    TVOZExprNodePtr text = ParseCharacterValueExpression();
    if (!text) ArgumentExpected(err::E30107, "ToDate");
    Expect(tktComma, err::E30108, ",");
    if (!IsKind(tktQuotedString)) FoundError(err::E30109);
    const std::u16string format = Token.Text;
    GetNextToken();
    Expect(tktRightParenthesis, err::E30106, ")");
    return Make<TVOZExprNodeDateFunction>(doTODATE, std::move(text), format);
}

}  // namespace voz
