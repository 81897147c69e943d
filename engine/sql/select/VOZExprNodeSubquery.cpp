// The subquery node, and the statements' way of making one for the grammar.
#include "engine/sql/select/VOZExprNodeSubquery.h"

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/plan/VOZAO.h"

namespace voz {

TVOZExprNodeSubquery::TVOZExprNodeSubquery(std::unique_ptr<TVOZSQLUnion> Query, bool MustHaveOneRow,
                                           bool MustHaveOneField)
    : TVOZExprNode(false, false),
      FQuery(std::move(Query)),
      FMustHaveOneRow(MustHaveOneRow),
      FMustHaveOneField(MustHaveOneField) {}

TVOZExprNodeSubquery::~TVOZExprNodeSubquery() = default;

TVOZVariant& TVOZExprNodeSubquery::GetDataValue() {
    throw EVOZException::Fmt(err::E30419, std::string("subquery"));
}

TVOZExprNodePtr TVOZSQLQueryContext::ParseSubquery(TVOZLexer& Lexer, bool MustHaveOneRow, bool MustHaveOneField) {
    return std::make_unique<TVOZExprNodeSubquery>(MakeStatement<TVOZSQLUnion>(Lexer, *this), MustHaveOneRow,
                                                  MustHaveOneField);
}

}  // namespace voz
