// DELETE FROM [MEMORY] [file.]table [alias] [PASSWORD 'x'] [WHERE condition]
#include <optional>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/dml/VOZRowChangeTarget.h"
#include "engine/sql/dml/VOZStatementUndo.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/select/VOZExprNodeSubquery.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "platform/rtl/CodePage.h"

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
    // The subqueries see the table changed as an enclosing query's table.
    NoteEnclosingTableNames(SearchCondition.get(),
                            {AnsiUpperCase(rtl::WideToCp1256(TableAlias.empty() ? TableName : TableAlias))});
}

void TVOZSQLDelete::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    TVOZRowChangeTarget target(*LQuery, DatabaseFileName, TableName, Password, IntoMemory);
    const bool inTransaction = target.InTransaction();
    std::optional<TVOZWriteTableLocks> locks;
    if (!inTransaction) locks.emplace(target.LockCursor(), target.Hold(), err::E20223);
    target.OpenFinder(SearchCondition.get());
    // A cancelled batch takes the deleted rows back where it holds them for
    // one commit (a disk table outside a transaction, under the locks
    // above); elsewhere each row goes as it is deleted, and the statement's
    // own undo puts the rows deleted before a refused one back, through the
    // changer.
    auto* local = dynamic_cast<TVOZLocalCursor*>(target.Finder().Handle());
    const bool batchTakesBack = !inTransaction && local != nullptr && local->BatchHoldsChanges();
    // With a complete record bitmap the finder deletes its own rows: each
    // delete hides its row and the next comes from the bitmap, whose rows
    // are tested again as they come. Otherwise, and always where a
    // subquery may read the table (it must see every row as it was, not
    // the rows deleted so far), the matching rows are noted first and
    // deleted through the changer.
    const bool readsThroughSubquery = SearchCondition && HasSubquery(SearchCondition->Root());
    const bool throughFinder = !readsThroughSubquery && target.FillFinderBitmap();
    std::vector<db::TBookmark> rows;
    if (!throughFinder) {
        target.OpenChanger();
        rows = target.MatchingRows();
    }
    TVOZTable& deleter = throughFinder ? target.Finder() : target.Changer();
    TVOZStatementUndo undo(target.Changer());
    const auto openChanger = [&] { target.OpenChanger(); };
    int32_t count = 0;
    // A refused delete leaves its row where it was: it is not put back.
    const auto deleteCurrent = [&] {
        if (batchTakesBack) {
            deleter.Delete();
            return;
        }
        undo.NoteBeforeDelete(deleter);
        try {
            deleter.Delete();
        } catch (...) {
            undo.Withdraw();
            throw;
        }
    };
    const auto deleteRows = [&] {
        if (throughFinder) {
            for (; !deleter.Eof(); ++count) deleteCurrent();
            return;
        }
        for (const db::TBookmark& row : rows) {
            deleter.GotoBookmark(row);
            deleteCurrent();
            ++count;
        }
    };
    if (inTransaction) {
        try {
            deleteRows();
        } catch (...) {
            undo.TakeBack(openChanger);
            throw;
        }
        RowsAffected = count;
        return;
    }
    TVOZCursor& batchCursor = *deleter.Handle();
    batchCursor.BeginBatchUpdate();
    try {
        deleteRows();
        batchCursor.EndBatchUpdate();
    } catch (...) {
        batchCursor.CancelBatchUpdate();
        undo.TakeBack(openChanger);
        throw;
    }
    RowsAffected = count;
}

}  // namespace voz
