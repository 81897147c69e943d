// DELETE FROM [MEMORY] [file.]table [alias] [PASSWORD 'x'] [WHERE condition]
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/dml/VOZDMLLocks.h"
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/storage/cursor/VOZCursor.h"

namespace voz {

TVOZSQLDelete::TVOZSQLDelete(TVOZLexer& Lexer, TVOZSQLQueryContext& Query) : TVOZSQLCommand(Lexer, Query) {}

TVOZSQLDelete::~TVOZSQLDelete() = default;

void TVOZSQLDelete::Parse() {
    if (!GetNextToken()) PositionError(err::E30224);
    if (!IsWord(rwFROM)) TokenExpected(err::E30440, "FROM");
    if (!GetNextToken()) PositionError(err::E30224);
    ParseTableNameToken(DatabaseFileName, TableName, IntoMemory, Password, TableAlias);
    if (!GetCurrentToken()) return;
    if (!IsWord(rwWHERE)) FoundError(err::E30246);
    GetNextToken(0, &err::E30161);
    SearchCondition = std::make_unique<TVOZSQLExpression>();
    SearchCondition->SetInMemory(LQuery->InMemory);
    ParseForBooleanExpression(*SearchCondition, LQuery->AsDataset(), *LLex);
    if (GetCurrentToken()) FoundError(err::E30246);
}

void TVOZSQLDelete::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    TVOZStatementTable finderTable(*LQuery, DatabaseFileName, TableName, Password, IntoMemory);
    TVOZStatementTable changerTable(*LQuery, DatabaseFileName, TableName, Password, IntoMemory);
    TVOZTable& finder = finderTable.Table();
    TVOZTable& changer = changerTable.Table();
    TVOZStatementCursor statementCursor(finder);
    TVOZCursor& lockCursor = statementCursor.Cursor();
    TVOZTableDataHold hold(lockCursor);
    const auto deleteRows = [&](int32_t& Count) {
        for (const db::TBookmark& row : CollectMatchingRows(finder, SearchCondition.get())) {
            changer.GotoBookmark(row);
            changer.Delete();
            ++Count;
        }
    };
    int32_t count = 0;
    if (statementCursor.InTransaction()) {
        finder.Open();
        changer.Open();
        deleteRows(count);
        RowsAffected = count;
        return;
    }
    TVOZWriteTableLocks locks(lockCursor, hold, err::E20223);
    finder.Open();
    changer.Open();
    TVOZCursor& changerCursor = *changer.Handle();
    changerCursor.BeginBatchUpdate();
    try {
        deleteRows(count);
    } catch (...) {
        changerCursor.CancelBatchUpdate();
        throw;
    }
    changerCursor.EndBatchUpdate();
    RowsAffected = count;
}

}  // namespace voz
