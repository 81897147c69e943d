// START TRANSACTION, COMMIT [FLUSH] and ROLLBACK on the query's database
// component: the transaction is the component's (its engine session's), so
// it outlives the script and is rolled back if the session ends first.
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/ddl/VOZDDLStatements.h"
#include "engine/sql/ddl/VOZStatementTable.h"

namespace voz {

void TVOZSQLStartTransaction::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30457);
    if (!GetNextToken()) PositionError(err::E30459);
    if (!IsWord(rwTRANSACTION)) TokenExpected(err::E30460, "TRANSACTION");
}

void TVOZSQLStartTransaction::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    QueryDatabase(*LQuery).StartTransaction();
}

void TVOZSQLCommit::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30461);
    if (!IsWord(rwCOMMIT)) TokenExpected(err::E30462, "COMMIT");
    while (GetNextToken())
        if (IsWord(rwFLUSH)) FFlush = true;
}

void TVOZSQLCommit::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    QueryDatabase(*LQuery).Commit(FFlush);
}

void TVOZSQLRollback::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30463);
    if (!IsWord(rwROLLBACK)) TokenExpected(err::E30464, "ROLLBACK");
}

void TVOZSQLRollback::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) { QueryDatabase(*LQuery).Rollback(); }

}  // namespace voz
