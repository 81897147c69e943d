// The combining operators by name (see the header). An operator this
// engine does not have yet refuses its statement with 30419.
#include "engine/sql/query/VOZPlanOperators.h"

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"

namespace voz {

namespace {

[[noreturn]] void NotAvailable(const char* What) { throw EVOZException::Fmt(err::E30419, std::string(What)); }

}  // namespace

std::unique_ptr<TVOZAO> MakeJoinAO(std::unique_ptr<TVOZAO>, std::unique_ptr<TVOZAO>, TVOZJoinType, bool, TVOZFields&,
                                   TVOZFields&, std::unique_ptr<TVOZSQLExpression>) {
    NotAvailable("JOIN");
}

std::unique_ptr<TVOZAO> MakeUnionAO(std::unique_ptr<TVOZAO>, std::unique_ptr<TVOZAO>, TVOZUnionType, TVOZAO*,
                                    TVOZCursor*, bool, bool, TVOZFields*) {
    NotAvailable("UNION");
}

std::unique_ptr<TVOZAO> MakeTableExprAO(std::unique_ptr<TVOZAO>) { NotAvailable("SELECT"); }

std::unique_ptr<TVOZAO> MakeGroupByAO(std::unique_ptr<TVOZAO>, TVOZFields&, TVOZFields&) {
    NotAvailable("GROUP BY");
}

std::unique_ptr<TVOZAO> MakeTopRowCountAO(std::unique_ptr<TVOZAO>) { NotAvailable("TOP"); }

}  // namespace voz
