// The expression grammar behind the expression object's seam: filters and
// default texts parse through it, and the SQL statements call the two
// entry points below on the lexer they are reading.
//
// The SQL engine's start-up (VOZSQLRuntime.h) installs one grammar for the
// process; a test may install it around its own cases.
#pragma once

#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/lexer/VOZLexer.h"

namespace voz {

class TVOZSQLExpressionGrammar final : public TVOZExpressionGrammar {
public:
    void ParseFilter(TVOZSQLExpression& Expression, const std::u16string& Filter) override;
    bool ParseDefaultValue(TVOZSQLExpression& Expression, const std::u16string& DefaultValue) override;
};

// What a statement hands the grammar as its data set: the way to read a
// subquery from the shared lexer, into a node that holds the parsed SELECT
// (parsed once, however often it runs). The statements pass
// TVOZSubqueryParser::AsDataset(); filters and defaults pass nullptr, and a
// SELECT inside them is refused.
class TVOZSubqueryParser {
public:
    virtual ~TVOZSubqueryParser() = default;
    // Parses the SELECT at the lexer's current token and leaves the token
    // after it current.
    virtual TVOZExprNodePtr ParseSubquery(TVOZLexer& Lexer, bool MustHaveOneRow, bool MustHaveOneField) = 0;
    // The database and session of the query the statement runs for: an
    // expression opens its own tables there (LASTAUTOINC).
    virtual void GetQueryNames(std::string& DatabaseName, std::string& SessionName) const = 0;
    void* AsDataset() { return static_cast<void*>(this); }
    static TVOZSubqueryParser* FromDataset(void* Dataset) { return static_cast<TVOZSubqueryParser*>(Dataset); }
};

// A search condition at the lexer's current token: WHERE, HAVING, ON and
// filters. Clears the expression first; 30118 at the end of the command,
// 30066 when no condition is there. Tokens after the condition are left
// for the caller. Nested AND lists are flattened, and with a cursor bound
// the wide constants are fitted to the columns.
void ParseForBooleanExpression(TVOZSQLExpression& Expression, void* Dataset, TVOZLexer& Lexer);

// A value expression at the lexer's current token (select items, VALUES,
// SET, defaults); 30136 at the end of the command. The root may stay empty
// when no value is there: the caller asks IsEmpty.
void ParseForValueExpression(TVOZSQLExpression& Expression, void* Dataset, TVOZLexer& Lexer);

// A row subquery at the lexer's current token, with no demand on its rows
// or columns (UPDATE ... SET (columns) = (subquery)); 30497 at the end of
// the command. The root stays empty when no SELECT is there.
void ParseForRowSubqueryExpression(TVOZSQLExpression& Expression, void* Dataset, TVOZLexer& Lexer);

}  // namespace voz
