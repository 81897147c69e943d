// The expression parser's token access and its error messages.
#include "engine/sql/grammar/VOZExprParser.h"

#include <cassert>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/foundation/VOZStrUtils.h"
#include "platform/rtl/CodePage.h"

namespace voz {

TVOZExprParser::TVOZExprParser(TVOZSQLExpression& Expression, TVOZLexer& Lexer, void* Dataset)
    : FExpression(Expression), LLex(Lexer), LDataset(Dataset) {
    // A plain reading takes a few productions per token; backtracking that
    // repeats whole readings takes far more.
    const int32_t no = LLex.CurrentCommandNo();
    // A command number outside the lexer's commands counts as no tokens, so the limit falls back
    // to 100000. For example, a command of 50 tokens allows 100000 + 200 * 50 = 110000 productions
    // before Memo raises 30296.
    const int64_t tokens = no >= 0 && no < LLex.NumCommands() ? LLex.Command(no).NumTokens() : 0;
    FMaxParseSteps = 100000 + 200 * tokens;
}

bool TVOZExprParser::GetCurrentToken() {
    // Recorded before the read, and also past the end, so RestoreState can tell whether Token
    // already holds the token at a saved place.
    FTokenCommandNo = LLex.CurrentCommandNo();
    FTokenNo = LLex.GetCurrentTokenNo();
    if (LLex.GetCurrentToken(Token)) return true;
    // Past the end: no text, and the position of the last token, where
    // the messages about a missing token point.
    Token.TokenType = tktNone;
    Token.ReservedWord = rwNone;
    Token.Text.clear();
    Token.ClearParamValue();
    const int32_t no = LLex.CurrentCommandNo();
    // An empty command or an out-of-range number leaves Token's previous line and column in place.
    if (no >= 0 && no < LLex.NumCommands() && LLex.Command(no).NumTokens() > 0) {
        const TToken& last = LLex.Command(no).Tokens.back();
        Token.LineNum = last.LineNum;
        Token.ColumnNum = last.ColumnNum;
    }
    return false;
}

bool TVOZExprParser::GetNextToken() {
    LLex.StepForward();
    return GetCurrentToken();
}

bool TVOZExprParser::GetNextToken(TTokenTypes PermittedTypes, bool RaiseExceptions) {
    if (!GetNextToken()) {
        if (RaiseExceptions) PositionError(err::E30063);
        return false;
    }
    // A PermittedTypes of 0 accepts any kind. The refused token stays current, so FoundError names
    // its text and position.
    if (PermittedTypes != 0 && !InTokenTypes(PermittedTypes, Token.TokenType)) {
        if (RaiseExceptions) FoundError(err::E30064);
        return false;
    }
    return true;
}

void TVOZExprParser::RestoreState(int32_t SavedTokenNo) {
    // The re-read is skipped only when the lexer's position, the saved number and the place Token
    // was read all agree. This lets FirstOf restore before each production without reading the
    // same token again.
    if (SavedTokenNo == LLex.GetCurrentTokenNo() && SavedTokenNo == FTokenNo &&
        LLex.CurrentCommandNo() == FTokenCommandNo) {
#ifndef NDEBUG
        TToken there;
        const bool inside = LLex.GetCurrentToken(there);
        assert(Token.TokenType == (inside ? there.TokenType : tktNone) && (!inside || Token.Text == there.Text) &&
               "the token kept for a restore is the lexer's token at that place");
#endif
        return;
    }
    // Otherwise the lexer moves and Token is read anew, which also updates FTokenCommandNo and
    // FTokenNo.
    LLex.SetCurrentTokenNo(SavedTokenNo);
    GetCurrentToken();
}

std::string TVOZExprParser::TokenText() const { return rtl::WideToCp1256(Token.Text); }

void TVOZExprParser::TokenExpected(const TVOZNativeError& Error, const char* Expected) const {
    throw EVOZException::Fmt(Error, Expected, Token.Text, Token.LineNum, Token.ColumnNum);
}

void TVOZExprParser::ArgumentExpected(const TVOZNativeError& Error, const std::string& Function) const {
    throw EVOZException::Fmt(Error, Function, Token.LineNum, Token.ColumnNum);
}

void TVOZExprParser::FoundError(const TVOZNativeError& Error) const {
    throw EVOZException::Fmt(Error, Token.Text, Token.LineNum, Token.ColumnNum);
}

void TVOZExprParser::PositionError(const TVOZNativeError& Error) const {
    throw EVOZException::Fmt(Error, Token.LineNum, Token.ColumnNum);
}

void TVOZExprParser::SubqueryNotAvailable() const { throw EVOZException(err::E30293); }

void TVOZExprParser::Expect(TTokenType Kind, const TVOZNativeError& Error, const char* Expected) {
    // The step forward happens even when it runs off the end. The caller then finds Token of kind
    // tktNone rather than an error.
    if (!IsKind(Kind)) TokenExpected(Error, Expected);
    GetNextToken();
}

TVOZAdvancedFieldType GetFieldType(const std::string& TypeName) {
    // Upper-casing first makes "integer" and "INTEGER" find the same row. The first matching row
    // of SQLFieldTypes decides the type.
    const std::string name = AnsiUpperCase(TypeName);
    for (const TSQLFieldType& row : SQLFieldTypes)
        if (row.SqlName == name) return row.AdvancedFieldType;
    return aftUnknown;
}

}  // namespace voz
