// The SQL engine's start-up and shut-down.
#include "engine/sql/VOZSQLRuntime.h"

#include <utility>

#include "engine/sql/plan/VOZResultTableKeeper.h"
#include "engine/sql/query/VOZQuery.h"

namespace voz {

// Each install keeps what it replaced, so the destructor can put back the previous grammar,
// services and statement hook. The keeper is created last and registered only once it exists.
SQLRuntime::SQLRuntime(const EngineRuntimeOptions& Options) : FLowerRuntime(Options) {
    FPreviousGrammar = SetExpressionGrammar(&FGrammar);
    FPreviousServices = RegisterExpressionServices(SQLExpressionServices());
    FPreviousStatementHook = TVOZDataSet::SetExecuteStatementHook(&TVOZQuery::ExecuteStatementFor);
    FResultTableKeeper = std::make_unique<TVOZResultTableKeeper>();
    SetResultTableKeeper(FResultTableKeeper.get());
}

// Undoes the constructor in reverse order. The keeper is unregistered before it is freed, so the
// registered pointer never outlives it.
SQLRuntime::~SQLRuntime() {
    SetResultTableKeeper(nullptr);
    FResultTableKeeper.reset();
    TVOZDataSet::SetExecuteStatementHook(std::move(FPreviousStatementHook));
    RegisterExpressionServices(std::move(FPreviousServices));
    SetExpressionGrammar(FPreviousGrammar);
}

}  // namespace voz
