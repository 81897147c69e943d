// The SQL engine's start-up and shut-down.
#include "engine/sql/VOZSQLRuntime.h"

namespace voz {

SQLRuntime::SQLRuntime() {
    FPreviousGrammar = SetExpressionGrammar(&FGrammar);
    FPreviousServices = RegisterExpressionServices(SQLExpressionServices());
}

SQLRuntime::~SQLRuntime() {
    RegisterExpressionServices(std::move(FPreviousServices));
    SetExpressionGrammar(FPreviousGrammar);
}

}  // namespace voz
