// The expression object's parsing entry points that read text.
#include "engine/sql/grammar/VOZExpressionGrammar.h"

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/grammar/VOZExprParser.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// The expression opens its own tables (LASTAUTOINC) in the database and
// session of the query that parses it.
void TakeQueryNames(TVOZSQLExpression& Expression, void* Dataset) {
    // With no data set, as for filters and defaults, the expression keeps whatever database and
    // session names it already holds.
    if (Dataset == nullptr) return;
    std::string database, session;
    TVOZSubqueryParser::FromDataset(Dataset)->GetQueryNames(database, session);
    Expression.SetDatabaseName(database);
    Expression.SetSessionName(session);
}

}  // namespace

void ParseForBooleanExpression(TVOZSQLExpression& Expression, void* Dataset, TVOZLexer& Lexer) {
    // The root is cleared before anything can throw, so a failed parse leaves the expression empty
    // rather than holding the previous condition.
    Expression.SetRoot(nullptr);
    TakeQueryNames(Expression, Dataset);
    TVOZExprParser parser(Expression, Lexer, Dataset);
    if (!parser.GetCurrentToken()) throw EVOZException::Fmt(err::E30118, parser.Token.LineNum, parser.Token.ColumnNum);
    // A null result, meaning no condition at the current token, is turned into error 30066, which
    // carries that token's text and position.
    TVOZExprNodePtr condition = parser.ParseSearchCondition();
    if (!condition)
        throw EVOZException::Fmt(err::E30066, parser.Token.Text, parser.Token.LineNum,
                                 parser.Token.ColumnNum);
    Expression.SetRoot(std::move(condition));
    // This step runs before the wide-string patch, so the patch walks the flattened tree.
    Expression.MoveAndNodesToRoot();
    // Only a bound cursor triggers the patch; a filter parsed without one keeps its constants as
    // they were read.
    if (Expression.Cursor() != nullptr) Expression.Root()->PatchWideStrings();
}

void ParseForValueExpression(TVOZSQLExpression& Expression, void* Dataset, TVOZLexer& Lexer) {
    TakeQueryNames(Expression, Dataset);
    TVOZExprParser parser(Expression, Lexer, Dataset);
    if (!parser.GetCurrentToken()) throw EVOZException::Fmt(err::E30136, parser.Token.LineNum, parser.Token.ColumnNum);
    // Unlike the boolean form, the root is not cleared first and a missing value raises nothing:
    // the root is set to whatever the parse returned, possibly nullptr.
    Expression.SetRoot(parser.ParseValueExpression());
}

void ParseForRowSubqueryExpression(TVOZSQLExpression& Expression, void* Dataset, TVOZLexer& Lexer) {
    TakeQueryNames(Expression, Dataset);
    TVOZExprParser parser(Expression, Lexer, Dataset);
    if (!parser.GetCurrentToken()) throw EVOZException::Fmt(err::E30497, parser.Token.LineNum, parser.Token.ColumnNum);
    // The two false arguments place no demand on the subquery; a null result leaves the root
    // empty.
    Expression.SetRoot(parser.ParseRowSubquery(false, false));
}

void TVOZSQLExpressionGrammar::ParseFilter(TVOZSQLExpression& Expression, const std::u16string& Filter) {
    TVOZLexer lexer(Filter, nullptr, false);
    // A filter text that yields no command raises 30119 instead of being parsed.
    if (!lexer.GetNextCommand()) throw EVOZException(err::E30119);
    ParseForBooleanExpression(Expression, nullptr, lexer);
}

bool TVOZSQLExpressionGrammar::ParseDefaultValue(TVOZSQLExpression& Expression, const std::u16string& DefaultValue) {
    TVOZLexer lexer(DefaultValue, nullptr, true);
    // A default text with no command is reported as not valid by returning false, not by throwing.
    if (!lexer.GetNextCommand()) return false;
    ParseForValueExpression(Expression, nullptr, lexer);
    TToken next;
    // Exactly one command, and nothing after the value.
    return lexer.NumCommands() == 1 && !Expression.IsEmpty() && !lexer.GetCurrentToken(next);
}

}  // namespace voz
