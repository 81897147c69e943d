// The expression grammar: one parser method per production, reading the
// tokens of the lexer's current command and building a tree of expression
// nodes for one expression object.
//
// The parser is a recursive descent with backtracking. A production that
// does not fit gives no node (nullptr) and the caller goes back to the
// token position it saved; an error is raised only where the input can no
// longer be read any valid way (a missing operand after AND, a missing
// bracket after a function's name, a malformed date literal). Every
// production returns a node its caller owns from then on; a production
// that fails frees what it made (the unique_ptrs do).
//
// Files: VOZExprParser.cpp (token access, errors), VOZExprParserConditions
// .cpp (search conditions and predicates), VOZExprParserValues.cpp (value
// expressions, literals, columns, date arithmetic), VOZExprParserFunctions
// .cpp (set functions, CAST, CASE, COALESCE, MIMETOBIN) and
// VOZExprParserBuiltins.cpp (numeric, string and date functions).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/lexer/VOZLexer.h"

namespace voz {

class TVOZSQLExpression;

class TVOZExprParser {
public:
    // Lexer is positioned on the command to read; Dataset is the query's
    // data set (nullptr for filters and defaults), handed to subqueries.
    TVOZExprParser(TVOZSQLExpression& Expression, TVOZLexer& Lexer, void* Dataset);

    // ---- entry productions ----
    TVOZExprNodePtr ParseSearchCondition();
    TVOZExprNodePtr ParseValueExpression();
    TVOZExprNodePtr ParseNumericValueExpression();
    TVOZExprNodePtr ParseStringValueExpression() { return ParseCharacterValueExpression(); }
    TVOZExprNodePtr ParseCharacterValueExpression();
    TVOZExprNodePtr ParseValueExpressionPrimary();
    TVOZExprNodePtr ParseNullConst();
    TVOZExprNodePtr ParseRowSubquery(bool MustHaveOneRow, bool MustHaveOneField);

    // ---- token access ----
    // Reads the lexer's current token into Token; false past the end of
    // the command (Token then has kind tktNone, no text, and the position
    // of the command's last token).
    bool GetCurrentToken();
    // Moves on and reads; false past the end.
    bool GetNextToken();
    // Moves on; past the end 30063 (with exceptions) or false; a token of a
    // kind outside PermittedTypes (when not empty) 30064 or false.
    bool GetNextToken(TTokenTypes PermittedTypes, bool RaiseExceptions);
    int32_t SaveState() const { return LLex.GetCurrentTokenNo(); }
    void RestoreState(int32_t SavedTokenNo);

    TToken Token;

private:
    // ---- conditions and predicates ----
    TVOZExprNodePtr ParseBooleanTerm();
    TVOZExprNodePtr ParseBooleanFactor();
    TVOZExprNodePtr ParseBooleanTest();
    TVOZExprNodePtr ParseBooleanPrimary();
    TVOZExprNodePtr ParsePredicate();
    TVOZDataOperator ParseCompOp();
    TVOZQuantifier ParseQuantifier();
    TVOZExprNodePtr ParseQuantifiedComparisonPredicate();
    TVOZExprNodePtr ParseComparisonPredicate();
    TVOZExprNodePtr ParseLikePredicate();
    TVOZExprNodePtr ParseNullPredicate();
    TVOZExprNodePtr ParseBetweenPredicate();
    TVOZExprNodePtr ParseInPredicate();
    TVOZExprNodePtr ParseExistsPredicate();
    TVOZExprNodePtr ParseTrueFalseConst();
    TVOZExprNodePtr ParseRowValueConstructor();
    TVOZExprNodePtr ParseRowValueConstructorElement();
    TVOZExprNodePtr MakeComparison(TVOZDataOperator Op, TVOZExprNodePtr Left, TVOZExprNodePtr Right);

    // ---- values ----
    TVOZExprNodePtr ParseTerm();
    TVOZExprNodePtr ParseFactor();
    int ParseSign();
    TVOZExprNodePtr ParseNumericPrimary();
    TVOZExprNodePtr ParseColumnReference();
    TVOZExprNodePtr ParseUnsignedValueSpecification() { return ParseUnsignedLiteral(); }
    TVOZExprNodePtr ParseUnsignedLiteral();
    TVOZExprNodePtr ParseUnsignedNumericLiteral();
    TVOZExprNodePtr ParseGeneralLiteral();
    TVOZExprNodePtr ParseCharacterStringLiteral();
    TVOZExprNodePtr ParseDateTimeLiteral();
    TVOZExprNodePtr ParseDateLiteral();
    TVOZExprNodePtr ParseTimeLiteral();
    TVOZExprNodePtr ParseTimeStampLiteral();
    TVOZExprNodePtr ParseConcatination();
    TVOZExprNodePtr ParseCharacterFactor() { return ParseCharacterPrimary(); }
    TVOZExprNodePtr ParseCharacterPrimary();
    TVOZExprNodePtr ParseIntervalValueExpression();

    // ---- functions ----
    TVOZExprNodePtr ParseSetFunctionSpecification();
    TVOZExprNodePtr ParseGeneralSetFunction();
    TVOZExprNodePtr ParseCastSpecification();
    TVOZExprNodePtr ParseCastOperand();
    TVOZExprNodePtr ParseCaseExpression();
    TVOZExprNodePtr ParseCoalesce();
    TVOZExprNodePtr ParseCaseSpecification();
    TVOZExprNodePtr ParseSimpleCase();
    TVOZExprNodePtr ParseSearchedCase();
    TVOZExprNodePtr ParseBlobExpression() { return ParseMimeToBinFunction(); }
    TVOZExprNodePtr ParseMimeToBinFunction();

    TVOZExprNodePtr ParseNumericValueFunction();
    TVOZExprNodePtr ParsePositionExpression();
    TVOZExprNodePtr ParseExtractExpression();
    TVOZExprNodePtr ParseLengthExpression();
    TVOZExprNodePtr ParseLastAutoIncExpression();
    TVOZExprNodePtr ParseRowNumExpression();
    TVOZExprNodePtr ParseMathExpression();
    TVOZExprNodePtr ParseSingleArgMathExpression(TReservedWord Word, TVOZDataOperator Operator, const char* OpText);
    TVOZExprNodePtr ParsePOWERExpression();
    TVOZExprNodePtr ParseROUNDExpression();
    TVOZExprNodePtr ParseStringValueFunction() { return ParseCharacterValueFunction(); }
    TVOZExprNodePtr ParseCharacterValueFunction();
    TVOZExprNodePtr ParseSubstring();
    TVOZExprNodePtr ParseToString();
    TVOZExprNodePtr ParseDatetimeValueExpression();
    TVOZExprNodePtr ParseToDateFunction();

    // ---- helpers ----
    bool IsWord(TReservedWord Word) const { return TVOZLexer::IsReservedWord(Token, Word); }
    // A word token (operators included) whose text is Text.
    bool IsSymbol(std::u16string_view Text) const { return Token.TokenType == tktString && Token.Text == Text; }
    bool IsKind(TTokenType Kind) const { return Token.TokenType == Kind; }
    const TVOZVariant* ParamValue() const { return IsKind(tktParameter) ? Token.ParamValue : nullptr; }
    std::string TokenText() const;
    // "Token '%s' expected, but '%s' found at line %d, column %d".
    [[noreturn]] void TokenExpected(const TVOZNativeError& Error, const char* Expected) const;
    // "Argument expected for function '%s' at line %d, column %d" and the
    // other messages that name one text and the position.
    [[noreturn]] void ArgumentExpected(const TVOZNativeError& Error, const std::string& Function) const;
    // Messages that end "... '%s' found at line %d, column %d".
    [[noreturn]] void FoundError(const TVOZNativeError& Error) const;
    // Messages that end "at line %d, column %d" only.
    [[noreturn]] void PositionError(const TVOZNativeError& Error) const;
    // A subquery at the current SELECT, through the statement's subquery
    // parser; without one (filters, defaults) SubqueryNotAvailable.
    TVOZExprNodePtr MakeSubquery(bool MustHaveOneRow, bool MustHaveOneField);
    [[noreturn]] void SubqueryNotAvailable() const;
    // Demands the token (a bracket or a comma kind) and moves past it.
    void Expect(TTokenType Kind, const TVOZNativeError& Error, const char* Expected);

    TVOZSQLExpression& FExpression;
    TVOZLexer& LLex;
    void* LDataset;
};

// The type of a SQL type name (upper-cased), aftUnknown for none.
TVOZAdvancedFieldType GetFieldType(const std::string& TypeName);

}  // namespace voz
