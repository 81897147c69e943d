// TVOZDataSet: a provider's statements, record changes and errors. A
// statement needs the query component of the SQL engine, a layer above
// this one: the engine installs the runner at its start-up.
#include <mutex>
#include <utility>

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZExcept.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Installed once by the SQL engine's start-up, before any statement runs,
// and put back by its shut-down; the lock only keeps a reader from seeing
// half an assignment.
std::mutex gExecuteStatementLock;
TVOZDataSet::TVOZExecuteStatementHook gExecuteStatement;

}  // namespace

TVOZDataSet::TVOZExecuteStatementHook TVOZDataSet::SetExecuteStatementHook(TVOZExecuteStatementHook Hook) {
    std::lock_guard<std::mutex> lock(gExecuteStatementLock);
    std::swap(gExecuteStatement, Hook);
    return Hook;
}

int64_t TVOZDataSet::PSExecuteStatement(const std::u16string& SQL, const db::TParams* Params) {
    TVOZExecuteStatementHook run;
    {
        std::lock_guard<std::mutex> lock(gExecuteStatementLock);
        run = gExecuteStatement;
    }
    if (!run) throw EVOZException::Fmt(err::E30419, SQL);
    return run(*this, SQL, Params);
}

bool TVOZDataSet::PSUpdateRecord(db::TUpdateKind UpdateKind, db::TDataSet& Delta) {
    if (!FOnUpdateRecord) return false;
    db::TUpdateAction action = db::uaFail;
    FOnUpdateRecord(Delta, UpdateKind, action);
    return action == db::uaApplied;
}

db::EUpdateError TVOZDataSet::PSGetUpdateException(const std::exception& E, const db::EUpdateError* Prev) const {
    const auto* engine = dynamic_cast<const EVOZException*>(&E);
    return db::EUpdateError(E.what(), "", engine ? engine->NativeError : 0, Prev ? Prev->ErrorCode() : 0);
}

}  // namespace voz
