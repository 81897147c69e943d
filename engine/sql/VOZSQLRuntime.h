// The SQL engine's part of the start-up: on top of the components' runtime
// (storage, then the session list and "Default") it installs the
// expression grammar and registers the expression services with the
// storage engine, so that text filters, Locate, record
// match tests and default expressions of the storage engine work, and
// installs the query component as the runner of the data sets' provider
// statements. It owns the keeper of empty result tables that queries hand
// on to later queries (plan/VOZResultTableKeeper.h). It takes them away
// again, in reverse, before the lower runtime ends: the keeper drops its
// tables while the sessions are still there.
//
// One SQL runtime at a time (the lower runtime refuses a second one).
#pragma once

#include <memory>

#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/storage/VOZExpressionIntf.h"
#include "engine/components/dataset/VOZDataSet.h"
#include "engine/components/session/VOZComponentsRuntime.h"

namespace voz {

class TVOZResultTableKeeper;

class SQLRuntime {
public:
    explicit SQLRuntime(const EngineRuntimeOptions& Options = {});
    ~SQLRuntime();
    SQLRuntime(const SQLRuntime&) = delete;
    SQLRuntime& operator=(const SQLRuntime&) = delete;

private:
    ComponentsRuntime FLowerRuntime;
    TVOZSQLExpressionGrammar FGrammar;
    TVOZExpressionGrammar* FPreviousGrammar = nullptr;
    TVOZExpressionServices FPreviousServices;
    TVOZDataSet::TVOZExecuteStatementHook FPreviousStatementHook;
    // After the lower runtime: freed before it.
    std::unique_ptr<TVOZResultTableKeeper> FResultTableKeeper;
};

}  // namespace voz
