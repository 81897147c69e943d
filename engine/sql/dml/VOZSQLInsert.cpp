// INSERT INTO [MEMORY] [file.]table [PASSWORD 'x'] [(columns)]
//   VALUES (...), (...) | SELECT ...
#include <cassert>
#include <optional>

#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/dml/VOZDMLLocks.h"
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/dml/VOZStatementUndo.h"
#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "engine/storage/defs/VOZDefinitions.h"
#include "platform/db/Field.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

constexpr TTokenTypes TableNameKinds =
    MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter);

}  // namespace

TVOZSQLInsert::TVOZSQLInsert(TVOZLexer& Lexer, TVOZSQLQueryContext& Query) : TVOZSQLCommand(Lexer, Query) {}

TVOZSQLInsert::~TVOZSQLInsert() = default;

void TVOZSQLInsert::CreateInternalSelecter() { InternalSelecter = MakeStatement<TVOZSQLUnion>(*LLex, *LQuery); }

void TVOZSQLInsert::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30204);
    if (!GetNextToken()) PositionError(err::E30205);
    if (!IsWord(rwINTO)) TokenExpected(err::E30206, "INTO");
    GetNextToken(TableNameKinds, &err::E30207);
    if (IsWord(rwMEMORY)) {
        IntoMemory = true;
        GetNextToken(TableNameKinds, &err::E30208);
    }
    TableName = NameText();
    if (!GetNextToken()) PositionError(err::E30213);
    if (IsKind(tktDot)) {
        DatabaseFileName = TableName;
        CheckOtherDatabaseFile(DatabaseFileName);
        GetNextToken(MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktParameter), &err::E30493);
        TableName = NameText();
        if (!GetNextToken()) PositionError(err::E30213);
    }
    if (IsWord(rwPASSWORD)) {
        GetNextToken();
        if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) PasswordExpected(err::E30210);
        Password = NameText();
        if (!GetNextToken()) PositionError(err::E30211);
    }
    bool hasColumnList = false;
    if (IsKind(tktLeftParenthesis)) {
        TToken next;
        if (LLex->LookNextToken(next) && TVOZLexer::IsReservedWord(next, rwSELECT)) {
            GetNextToken();
            CreateInternalSelecter();
            GetCurrentToken();
            if (!IsKind(tktRightParenthesis)) PositionError(err::E20256);
            GetNextToken();
            if (GetCurrentToken()) FoundError(err::E30246);
            return;
        }
        hasColumnList = true;
        do {
            GetNextToken(MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord), &err::E2156);
            if (!IsName() && !IsKind(tktReservedWord)) FoundError(err::E2156);
            FieldNames.push_back(Token.Text);
            GetNextToken(MakeTokenTypes(tktRightParenthesis, tktComma), &err::E30212);
        } while (!IsKind(tktRightParenthesis));
        // A column list must be followed by VALUES or a SELECT.
        if (!GetNextToken()) PositionError(err::E30213);
    }
    if (IsWord(rwVALUES)) {
        GetNextToken(MakeTokenTypes(tktLeftParenthesis), &err::E30214);
        ParseValuesList();
        // Every row must fill the listed columns, not only the first: a
        // short or long row would otherwise fill other columns by position.
        if (hasColumnList) {
            for (const auto& row : FieldValues)
                if (row.size() != FieldNames.size())
                    throw EVOZException::Fmt(err::E20259, static_cast<int32_t>(FieldNames.size()),
                                             static_cast<int32_t>(row.size()), Token.LineNum, Token.ColumnNum);
        }
        if (GetCurrentToken()) FoundError(err::E30246);
        return;
    }
    if (IsWord(rwSELECT)) {
        CreateInternalSelecter();
        if (GetCurrentToken()) FoundError(err::E30246);
        return;
    }
    if (IsKind(tktLeftParenthesis)) {
        GetNextToken();
        if (!IsWord(rwSELECT)) FoundError(err::E30246);
        CreateInternalSelecter();
        GetCurrentToken();
        if (!IsKind(tktRightParenthesis)) PositionError(err::E20256);
        GetNextToken();
        if (GetCurrentToken()) FoundError(err::E30246);
        return;
    }
    FoundError(err::E30246);
}

void TVOZSQLInsert::ParseValuesList() {
    while (GetCurrentToken() && IsKind(tktLeftParenthesis)) {
        FieldValues.emplace_back();
        auto& row = FieldValues.back();
        do {
            if (!GetNextToken()) PositionError(err::E30203);
            auto value = std::make_unique<TVOZSQLExpression>();
            value->SetInMemory(LQuery->InMemory);
            ParseForValueExpression(*value, LQuery->AsDataset(), *LLex);
            GetCurrentToken();
            if (value->IsEmpty()) FoundError(err::E30357);
            row.push_back(std::move(value));
            if (!IsKind(tktComma) && !IsKind(tktRightParenthesis)) FoundError(err::E30212);
        } while (!IsKind(tktRightParenthesis));
        GetNextToken();
        if (!IsKind(tktComma)) return;
        GetNextToken(MakeTokenTypes(tktLeftParenthesis), &err::E30214);
    }
}

void TVOZSQLInsert::ExecSQL(void*, bool, bool, bool& ReadOnly, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    if (InternalSelecter)
        InsertSelected(ReadOnly);
    else
        InsertValues();
}

db::TField& TVOZSQLInsert::FieldFor(TVOZTable& Table, size_t Index, size_t RowSize) const {
    if (!FieldNames.empty()) {
        if (Index < FieldNames.size()) return Table.FieldByName(EngineName(FieldNames[Index]));
        throw EVOZException::Fmt(err::E20259, static_cast<int32_t>(FieldNames.size()), static_cast<int32_t>(RowSize),
                                 Token.LineNum, Token.ColumnNum);
    }
    if (Index >= static_cast<size_t>(Table.FieldCount()))
        throw EVOZException::Fmt(err::E20259, Table.FieldCount(), static_cast<int32_t>(RowSize), Token.LineNum,
                                 Token.ColumnNum);
    return Table.Fields()[static_cast<int32_t>(Index)];
}

const TVOZFieldTarget& TVOZSQLInsert::FindTarget(TVOZTable& Table, size_t Index, size_t RowSize) {
    if (Index >= FTargets.size()) FTargets.resize(Index + 1);
    FTargets[Index] = MakeFieldTarget(FieldFor(Table, Index, RowSize));
    return FTargets[Index];
}

void TVOZSQLInsert::PostRow(TVOZTable& Table) {
    try {
        Table.Post();
    } catch (...) {
        Table.Cancel();
        throw;
    }
    ++RowsAffected;
}

void TVOZSQLInsert::InsertValues() {
    // The table may be one kept open between statements (see
    // TVOZKeptTables): rows of many single-row statements go in without an
    // open and a close each.
    if (FTableKey.empty()) FTableKey = KeptTableKey(TableName);
    TVOZStatementTableUse target(*LQuery, DatabaseFileName, TableName, FTableKey, Password, IntoMemory, &FKeptNote);
    TVOZTable& table = target.Table();
    // The fields found at the last run serve while the table is the same
    // open table; else each is found again as it is first needed, raising
    // then what finding it raises.
    if (FTargetsStamp != target.OpenStamp()) {
        FTargetsStamp = target.OpenStamp();
        for (TVOZFieldTarget& t : FTargets) t.Field = nullptr;
    }
    // Several rows outside a transaction go in as one batch on a disk table
    // of one user: one commit, so that the statement is whole or absent in
    // the file after a crash too, and one sync where each row would take
    // its own. Elsewhere (in a transaction, in memory, on a file another
    // user shares, where this statement holds no write lock on the table
    // that a batch would need) each row is kept as it is posted, and the
    // rows before a refused one are taken back.
    const bool severalRows = FieldValues.size() > 1;
    auto* local = severalRows ? dynamic_cast<TVOZLocalCursor*>(table.Handle()) : nullptr;
    const bool oneCommit = local != nullptr && local->BatchDefersCommits();
    if (oneCommit) local->BeginBatchUpdate();
    TVOZStatementUndo undo(table);
    // A kept parse run in place (TakeRunValues) reads each value where it
    // is bound; a parse run once reads its trees.
    assert(FRunConstants.empty() || FRunConstants.size() == ValueCount());
    size_t place = 0;
    try {
        for (auto& row : FieldValues) {
            // A table no one watches takes each row aside, in a record of its
            // own (see TVOZDataSet::InsertUnobserved); another as ever.
            if (table.InsertUnobservedPossible()) {
                table.InsertUnobserved();
            } else {
                table.CatchUpUnobserved();
                table.Insert();
            }
            try {
                for (size_t j = 0; j < row.size(); ++j) {
                    const TVOZVariant* value =
                        FRunConstants.empty() ? row[j]->GetValue(true) : &FRunConstants[place++]->RunValue();
                    SetVOZVariantIntoField(value, TargetFor(table, j, row.size()));
                }
            } catch (...) {
                table.Cancel();
                throw;
            }
            PostRow(table);
            if (severalRows && !oneCommit) undo.NoteInserted();
        }
        if (oneCommit) local->EndBatchUpdate();
    } catch (...) {
        RowsAffected = 0;
        if (oneCommit) local->CancelBatchUpdate();
        undo.TakeBack();
        throw;
    }
    target.Done();
}

void TVOZSQLInsert::InsertSelected(bool& ReadOnly) {
    TVOZStatementTable target(*LQuery, DatabaseFileName, TableName, Password, IntoMemory);
    TVOZTable& table = target.Table();
    // The SELECT is run into its own result (a copy, as the query is not
    // live), so a SELECT over the target sees the table as it was before
    // the statement.
    InternalSelecter->ExecSQL(LQuery->Query, true, false, ReadOnly, nullptr, nullptr);
    auto* source = static_cast<TVOZDataSet*>(InternalSelecter->GetResultDataset());
    if (source == nullptr || source->Handle() == nullptr) throw EVOZException(err::E30482);
    // The columns are read through the result's cursor, which presents the
    // select list in its order; the result table's own fields follow the
    // order in which the plan stored them.
    const int32_t columns = source->Handle()->VisibleFieldDefs()->GetCount();
    TVOZVariant value;
    // Outside a transaction the target's locks come first, through a cursor
    // of the statement's own: the table component reads a row when it
    // opens, which another session's writer would refuse at once.
    TVOZStatementCursor statementCursor(table);
    const bool inTransaction = statementCursor.InTransaction();
    std::optional<TVOZTableDataHold> hold;
    std::optional<TVOZWriteTableLocks> locks;
    if (!inTransaction) {
        hold.emplace(statementCursor.Cursor());
        locks.emplace(statementCursor.Cursor(), *hold, err::E20224);
    }
    table.Open();
    TVOZCursor& cursor = *table.Handle();
    if (!inTransaction) cursor.BeginBatchUpdate();
    // A cancelled batch takes the rows back only where it holds them for one
    // commit (a disk table outside a transaction, under the locks above on
    // a shared file); elsewhere each row is kept as posted, and the
    // statement's own undo takes them back.
    auto* local = dynamic_cast<TVOZLocalCursor*>(&cursor);
    const bool batchTakesBack = !inTransaction && local != nullptr && local->BatchHoldsChanges();
    TVOZStatementUndo undo(table);
    try {
        for (source->First(); !source->Eof(); source->Next()) {
            table.Insert();
            try {
                for (int32_t i = 0; i < columns; ++i) {
                    source->GetFieldValue(value, i, false);
                    SetVOZVariantIntoField(&value,
                                           FieldFor(table, static_cast<size_t>(i), static_cast<size_t>(columns)));
                }
            } catch (...) {
                table.Cancel();
                throw;
            }
            PostRow(table);
            if (!batchTakesBack) undo.NoteInserted();
        }
        // A commit that fails cancels the batch below, so its rows do not
        // wait in the session for the next commit.
        if (!inTransaction) cursor.EndBatchUpdate();
    } catch (...) {
        RowsAffected = 0;
        if (!inTransaction) cursor.CancelBatchUpdate();
        undo.TakeBack();
        throw;
    }
    table.Close();
}

}  // namespace voz
