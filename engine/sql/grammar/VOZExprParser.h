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
#include <unordered_map>
#include <utility>

#include "engine/foundation/VOZErrors.h"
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
    int32_t ClosingBracketsAfterSubquery(int32_t Wanted);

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
    // Back to a saved token; Token is read again only when it was read at
    // another place (a production that failed at once moved nothing).
    void RestoreState(int32_t SavedTokenNo);

    // A production of the grammar, and the first of several that reads the
    // text at the current position, each tried from that position (nil, the
    // position restored, when none does).
    using Production = TVOZExprNodePtr (TVOZExprParser::*)();
    template <size_t N>
    TVOZExprNodePtr FirstOf(const Production (&Productions)[N]) {
        const int32_t saved = SaveState();
        for (Production p : Productions) {
            RestoreState(saved);
            if (TVOZExprNodePtr node = (this->*p)()) return node;
        }
        RestoreState(saved);
        return nullptr;
    }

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
    TVOZExprNodePtr ParseComparisonPredicate();
    TVOZExprNodePtr ParseLikePredicate();
    TVOZExprNodePtr ParseNullPredicate();
    TVOZExprNodePtr ParseBetweenPredicate();
    TVOZExprNodePtr ParseInPredicate();
    TVOZExprNodePtr ParseExistsPredicate();
    TVOZExprNodePtr ParseTrueFalseConst();
    TVOZExprNodePtr ParseRowValueConstructor();
    TVOZExprNodePtr ParseRowValueConstructorElement();
    // The token goes on with the value read so far (an arithmetic or
    // concatenation operator).
    bool ContinuesValue();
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
    // The current token when it is a placeholder with a bound value, else
    // nullptr: its type and NULL-ness are read freely, its value only
    // through TToken::ParamValue, which notes the read.
    const TToken* Param() const { return IsKind(tktParameter) && Token.HasParamValue() ? &Token : nullptr; }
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

    // Backtracking tries the same production at the same token many times
    // (every bracket level multiplies the readings of what it encloses).
    // A production's outcome depends only on where it starts, so a failure
    // is remembered with the position it ended at and answered from memory
    // the next time: bracketed text parses in time linear in its depth.
    enum TMemoKind : int64_t {
        mkSearchCondition, mkValue, mkNumeric, mkCharacter, mkPrimary, mkInterval, mkRowValue, mkDatetime
    };
    // A success that a caller had to let go of, and that the next reading
    // asks for again, is kept (Stash) and handed over instead of parsed a
    // second time. Whatever backtracking still repeats is bounded: past
    // a number of productions proportional to the command's length the
    // text is refused (30296) rather than parsed for minutes.
    template <class Parse>
    TVOZExprNodePtr Memo(TMemoKind Kind, Parse&& Production) {
        const int64_t key = static_cast<int64_t>(SaveState()) * 8 + Kind;
        if (auto it = FFailures.find(key); it != FFailures.end()) {
            RestoreState(it->second);
            return nullptr;
        }
        if (auto it = FStash.find(key); it != FStash.end()) {
            TVOZExprNodePtr kept = std::move(it->second.first);
            RestoreState(it->second.second);
            FStash.erase(it);
            return kept;
        }
        if (++FParseSteps > FMaxParseSteps) PositionError(err::E30296);
        TVOZExprNodePtr node = Production();
        if (!node) FFailures.emplace(key, SaveState());
        return node;
    }
    // Keeps Node, read by the production Kind from token Start up to the
    // current token.
    void Stash(TMemoKind Kind, int32_t Start, TVOZExprNodePtr Node) {
        FStash[static_cast<int64_t>(Start) * 8 + Kind] = {std::move(Node), SaveState()};
    }

    TVOZSQLExpression& FExpression;
    TVOZLexer& LLex;
    void* LDataset;
    std::unordered_map<int64_t, int32_t> FFailures;
    std::unordered_map<int64_t, std::pair<TVOZExprNodePtr, int32_t>> FStash;
    int32_t FParseSteps = 0;
    int64_t FMaxParseSteps = 0;
    // The last run of opening brackets a row subquery looked through: its
    // first token and the token after it.
    int32_t FBracketRunStart = -1;
    int32_t FBracketRunEnd = -1;
    // How many brackets close right after the run's subquery (-1: not
    // counted yet): every level of the run asks, the walk is made once.
    int32_t FBracketRunClosing = -1;
    // Where the last value primary read as a number began and ended.
    int32_t FLastPrimaryStart = -1;
    int32_t FLastPrimaryEnd = -1;
    // Where Token was read: the lexer's command and token then. Every
    // GetCurrentToken sets them, and a restore to the same place keeps
    // Token as it is (the lexer's tokens do not change once scanned).
    int32_t FTokenCommandNo = -1;
    int32_t FTokenNo = -1;
};

// The type of a SQL type name (upper-cased), aftUnknown for none.
TVOZAdvancedFieldType GetFieldType(const std::string& TypeName);

}  // namespace voz
