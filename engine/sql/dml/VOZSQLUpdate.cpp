// UPDATE [MEMORY] [file.]table [alias] [PASSWORD 'x']
//   SET column = value, ... | SET (column, ...) = (SELECT ...)
//   [WHERE condition]
#include "engine/components/table/VOZTable.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZStrUtils.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/dml/VOZRowChangeTarget.h"
#include "engine/sql/dml/VOZStatementUndo.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "engine/storage/cursor/VOZLocalCursor.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

bool SameName(const std::u16string& A, const std::u16string& B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (rtl::UpperChar(A[i]) != rtl::UpperChar(B[i])) return false;
    return true;
}

}  // namespace

TVOZSQLUpdate::TVOZSQLUpdate(TVOZLexer& Lexer, TVOZSQLQueryContext& Query) : TVOZSQLCommand(Lexer, Query) {}

TVOZSQLUpdate::~TVOZSQLUpdate() = default;

void TVOZSQLUpdate::ReadColumnName() {
    FieldNames.push_back(Token.Text);
    GetNextToken();
    if (IsKind(tktDot) && SameName(FieldNames.back(), TableName)) {
        GetNextToken(0, &err::E30161);
        FieldNames.back() = Token.Text;
        GetNextToken();
    }
}

void TVOZSQLUpdate::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30216);
    GetNextToken(MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter),
                 &err::E30217);
    ParseTableNameToken(DatabaseFileName, TableName, IntoMemory, Password, FTablePseudonym);
    GetCurrentToken();
    if (!IsWord(rwSET)) TokenExpected(err::E30220, "SET");
    GetNextToken(0, &err::E30161);
    if (IsKind(tktLeftParenthesis)) {
        // SET (a, b) = (SELECT x, y ...): the columns take the subquery's
        // first row by position.
        IsFieldValuesSubquery = true;
        GetNextToken(0, &err::E30161);
        ReadColumnName();
        while (GetCurrentToken() && IsKind(tktComma)) {
            GetNextToken(0, &err::E30161);
            ReadColumnName();
        }
        if (!IsKind(tktRightParenthesis)) TokenExpected(err::E30494, ")");
        GetNextToken(0, &err::E30161);
        if (!IsSymbol(u"=")) TokenExpected(err::E30495, "=");
        GetNextToken(0, &err::E30161);
        FieldValuesSubqueryExpr = std::make_unique<TVOZSQLExpression>();
        FieldValuesSubqueryExpr->SetInMemory(LQuery->InMemory);
        ParseForRowSubqueryExpression(*FieldValuesSubqueryExpr, LQuery->AsDataset(), *LLex);
        if (FieldValuesSubqueryExpr->IsEmpty()) FoundError(err::E30357);
        GetCurrentToken();
        if (GetCurrentToken() && !IsWord(rwWHERE)) FoundError(err::E30246);
    }
    while (!IsFieldValuesSubquery) {
        ReadColumnName();
        if (!IsSymbol(u"=")) TokenExpected(err::E30221, "=");
        GetNextToken(0, &err::E30161);
        const TToken first = Token;
        auto value = std::make_unique<TVOZSQLExpression>();
        value->SetInMemory(LQuery->InMemory);
        ParseForValueExpression(*value, LQuery->AsDataset(), *LLex);
        if (value->IsEmpty()) {
            Token = first;
            FoundError(err::E30357);
        }
        FieldValues.push_back(std::move(value));
        if (!GetCurrentToken() || IsWord(rwWHERE)) break;
        if (!IsKind(tktComma)) TokenExpected(err::E30222, ",");
        if (!GetNextToken()) PositionError(err::E30223);
    }
    if (IsWord(rwWHERE)) {
        GetNextToken(0, &err::E30161);
        SearchCondition = std::make_unique<TVOZSQLExpression>();
        SearchCondition->SetInMemory(LQuery->InMemory);
        ParseForBooleanExpression(*SearchCondition, LQuery->AsDataset(), *LLex);
        if (GetCurrentToken()) FoundError(err::E30246);
    }
    // The subqueries see the table changed as an enclosing query's table.
    const std::vector<std::string> names{
        AnsiUpperCase(rtl::WideToCp1256(FTablePseudonym.empty() ? TableName : FTablePseudonym))};
    for (auto& value : FieldValues) NoteEnclosingTableNames(value.get(), names);
    NoteEnclosingTableNames(FieldValuesSubqueryExpr.get(), names);
    NoteEnclosingTableNames(SearchCondition.get(), names);
}

void TVOZSQLUpdate::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    TVOZRowChangeTarget target(*LQuery, DatabaseFileName, TableName, Password, IntoMemory);
    TVOZTable& changer = target.Changer();

    // The two data sets open once the locks allow reading rows; the values
    // are worked out on the changer's row.
    std::vector<db::TField*> fields;
    const auto openTables = [&] {
        if (changer.Active()) return;
        target.OpenFinder(SearchCondition.get());
        target.OpenChanger();
        for (const std::u16string& name : FieldNames) fields.push_back(&changer.FieldByName(EngineName(name)));
        if (FieldValuesSubqueryExpr) FieldValuesSubqueryExpr->AssignCursor(changer.Handle(), nullptr, nullptr);
        for (auto& value : FieldValues) value->AssignCursor(changer.Handle(), nullptr, nullptr);
    };
    // Every value is worked out from the row as it was, then stored, so
    // SET a = b, b = a swaps the two.
    std::vector<std::unique_ptr<TVOZVariant>> values(FieldNames.size());
    for (auto& v : values) v = std::make_unique<TVOZVariant>();
    const auto computeValues = [&] {
        if (FieldValuesSubqueryExpr) {
            // The subquery's first row (NULLs without one), by position.
            FieldValuesSubqueryExpr->AssignCursorBuffer(changer.ActiveBuffer(), false);
            TVOZExprNode& subquery = *FieldValuesSubqueryExpr->Root();
            subquery.ResetSubqueryFieldValues();
            for (size_t i = 0; i < values.size(); ++i) {
                TVOZVariant* value = subquery.GetSubqueryFieldValue(static_cast<int32_t>(i));
                if (value == nullptr) throw EVOZException(err::E30359);
                values[i]->Assign(*value, true);
            }
            return;
        }
        for (size_t i = 0; i < FieldValues.size(); ++i) {
            FieldValues[i]->AssignCursorBuffer(changer.ActiveBuffer(), false);
            TVOZVariant* value = FieldValues[i]->GetValue(true);
            if (value == nullptr) throw EVOZException(err::E30359);
            values[i]->Assign(*value, true);
        }
    };
    const auto updateRows = [&](int32_t& Count, TVOZStatementUndo* Undo) {
        for (const db::TBookmark& row : target.MatchingRows()) {
            changer.GotoBookmark(row);
            if (Undo) Undo->NoteBeforeEdit(fields);
            try {
                changer.Edit();
            } catch (...) {
                // Refused before the row changed (another user holds it).
                if (Undo) Undo->Withdraw();
                throw;
            }
            try {
                computeValues();
                for (size_t i = 0; i < fields.size(); ++i) SetVOZVariantIntoField(values[i].get(), *fields[i]);
                changer.Post();
            } catch (...) {
                changer.Cancel();
                throw;
            }
            ++Count;
        }
    };

    if (target.InTransaction()) {
        openTables();
        int32_t count = 0;
        // Inside a transaction no batch can be cancelled: the rows changed
        // before a refused one get their values back.
        TVOZStatementUndo undo(changer);
        try {
            updateRows(count, &undo);
        } catch (...) {
            undo.TakeBack();
            throw;
        }
        RowsAffected = count;
        return;
    }
    // A batch that fails is cancelled as a whole and tried again; only a
    // disk table's batch can be cancelled, so other tables get one try.
    const int32_t attempts = changer.InMemory() || changer.Temporary() ? 1 : 15;
    for (int32_t attempt = 1;; ++attempt) {
        {
            TVOZWriteTableLocks locks(target.LockCursor(), target.Hold(), err::E20223);
            openTables();
            TVOZCursor& changerCursor = *changer.Handle();
            int32_t count = 0;
            changerCursor.BeginBatchUpdate();
            // Where the batch does not hold the changes for one commit (an
            // in-memory or temporary table) each row is kept as it is
            // changed, and the statement's own undo gives the rows changed
            // before a refused one their values back.
            auto* local = dynamic_cast<TVOZLocalCursor*>(&changerCursor);
            const bool batchTakesBack = local != nullptr && local->BatchHoldsChanges();
            TVOZStatementUndo undo(changer);
            try {
                updateRows(count, batchTakesBack ? nullptr : &undo);
                changerCursor.EndBatchUpdate();
                // The count of the attempt that went through; a cancelled
                // attempt changed nothing.
                RowsAffected = count;
                return;
            } catch (...) {
                changerCursor.CancelBatchUpdate();
                // Rows that could not be taken back end the statement with
                // 20016: another attempt would change them again.
                undo.TakeBack();
                if (attempt >= attempts) throw;
            }
        }
        target.Hold().Pause(100);
    }
}

}  // namespace voz
