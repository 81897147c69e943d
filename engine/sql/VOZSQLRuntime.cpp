// The SQL engine's start-up and shut-down.
#include "engine/sql/VOZSQLRuntime.h"

namespace voz {

SQLRuntime::SQLRuntime(const EngineRuntimeOptions& Options) : FLowerRuntime(Options) {
    FPreviousGrammar = SetExpressionGrammar(&FGrammar);
    FPreviousServices = RegisterExpressionServices(SQLExpressionServices());
}

SQLRuntime::~SQLRuntime() {
    RegisterExpressionServices(std::move(FPreviousServices));
    SetExpressionGrammar(FPreviousGrammar);
}

}  // namespace voz
