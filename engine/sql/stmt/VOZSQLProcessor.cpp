// Running a script and dispatching each command to its statement class.
#include "engine/sql/stmt/VOZSQLProcessor.h"

#include <cassert>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/ddl/VOZDDLStatements.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "engine/sql/dml/VOZDMLStatements.h"
#include "engine/sql/plan/VOZAO.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/sql/plan/VOZResultTableKeeper.h"
#include "engine/sql/select/VOZSQLSelect.h"
#include "engine/storage/cursor/VOZCursor.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

TVOZSQLProcessor::TVOZSQLProcessor(void* Query)
    : VOZQuery(Query),
      FSQLParams(std::make_unique<TVOZSQLParams>()) {}

TVOZSQLProcessor::~TVOZSQLProcessor() {
    // Statements read the lexer's tokens: they go first. No run of this
    // processor follows: with the SQL runtime's keeper there, the plans
    // empty their result tables into the keep, which hands the last one on
    // to the keeper for another processor's run; without it, they delete
    // them themselves and the keep deletes what it holds at once.
    if (!ResultTableKeeper()) FResultKeep.Retire();
    ClearQueries();
    FKeptStatement.reset();
    FResultKeep.HandOn();
}

void TVOZSQLProcessor::PrepareStatement(const std::u16string& SQLText) {
    ClearQueries();
    FKeptStatement.reset();
    FLex.reset();
    FSqlText = SQLText;
}

void TVOZSQLProcessor::ClearQueries() {
    // The kept parse run in place lets go of its run as a copy would be
    // freed.
    if (LKeptRun) LKeptRun->ReleaseRun();
    LKeptRun = nullptr;
    Queries.clear();
}

TVOZCursor* TVOZSQLProcessor::OpenQuery() {
    FRowsAffected = 0;
    ClearQueries();
    FContext.Query = VOZQuery;
    FContext.InMemory = FInMemory;
    FContext.AllowOtherDatabaseFiles = FAllowOtherDatabaseFiles;
    if (FLex) {
        FLex->Rebind(FSQLParams.get());
    } else {
        FKeptStatement.reset();
        FLex = std::make_unique<TVOZLexer>(FSqlText, FSQLParams.get(), false);
    }
    int32_t done = 0;
    try {
        while (NextStatement(*FLex)) {
            TVOZSQLCommand& statement = *CurrentStatement();
            statement.SetResultKeep(&FResultKeep);
            statement.ExecSQL(VOZQuery, true, FRequestLive, FReadOnly, nullptr, nullptr);
            int64_t sum = 0;
            if (__builtin_add_overflow(FRowsAffected, static_cast<int64_t>(statement.RowsAffected), &sum))
                throw rtl::EIntOverflow("Integer overflow");
            FRowsAffected = sum;
            ++done;
        }
    } catch (rtl::Exception& e) {
        // The statements before the failing one have done their work (and
        // a transaction they started stays open): the error says so.
        if (done > 0) AddScriptFailureNote(e, done);
        throw;
    }
    TVOZSQLCommand* last = CurrentStatement();
    TVOZCursor* cursor = last ? last->GetResultCursor() : nullptr;
    if (cursor) cursor->InternalFirst();
    return cursor;
}

void TVOZSQLProcessor::ExecuteQuery() { OpenQuery(); }

TVOZSQLProcessor::TParseShape TVOZSQLProcessor::CurrentShape(const TVOZLexer& Lexer) const {
    TParseShape shape;
    shape.Values.reserve(static_cast<size_t>(Lexer.NumParamUses()));
    for (int32_t i = 0; i < Lexer.NumParamUses(); ++i) {
        const TVOZVariant& value = Lexer.ParamUseValue(i);
        shape.Values.emplace_back(value.DataType(), value.IsNull());
    }
    shape.InMemory = FContext.InMemory;
    shape.AllowOtherDatabaseFiles = FContext.AllowOtherDatabaseFiles;
    FContext.GetQueryNames(shape.DatabaseName, shape.SessionName);
    return shape;
}

bool TVOZSQLProcessor::ShapeHolds(const TParseShape& Shape, const TVOZLexer& Lexer) const {
    if (Shape.InMemory != FContext.InMemory || Shape.AllowOtherDatabaseFiles != FContext.AllowOtherDatabaseFiles ||
        static_cast<int32_t>(Shape.Values.size()) != Lexer.NumParamUses())
        return false;
    for (int32_t i = 0; i < Lexer.NumParamUses(); ++i) {
        const TVOZVariant& value = Lexer.ParamUseValue(i);
        const auto& kept = Shape.Values[static_cast<size_t>(i)];
        if (kept.first != value.DataType() || kept.second != value.IsNull()) return false;
    }
    const TVOZDataSet* query = FContext.QueryDataset();
    if (!query) return Shape.DatabaseName.empty() && Shape.SessionName.empty();
    return Shape.DatabaseName == query->DatabaseName() && Shape.SessionName == query->SessionName();
}

bool TVOZSQLProcessor::NextStatement(TVOZLexer& Lexer) {
    if (Lexer.NumCommands() != 1) return ParseNextCommand(Lexer);
    if (Lexer.CurrentCommandNo() >= 0) {
        // The one statement of the script has run: the lexer moves past it
        // as ParseNextCommand would move it, without asking for a statement
        // there is none of.
        const bool more = Lexer.GetNextCommand();
        assert(!more && "a script of one statement has another");
        return more;
    }
    if (FKeptStatement && ShapeHolds(FKeptShape, Lexer)) {
        Lexer.GetNextCommand();
        ClearQueries();
        if (FKeptStatement->TakeRunValues())
            LKeptRun = FKeptStatement.get();
        else
            Queries.push_back(FKeptStatement->CloneParsed());
        return true;
    }
    TParseShape shape = CurrentShape(Lexer);
    FKeptStatement.reset();
    {
        TVOZLexer::TKeepableParse parse(Lexer);
        if (!ParseNextCommand(Lexer)) return false;
    }
    if (Lexer.ValueShapesParse()) return true;
    // The parse is kept as read; this run, like every later one, runs it
    // itself where its run leaves it so, and a copy otherwise.
    if (Queries.back()->TakeRunValues()) {
        FKeptStatement = std::move(Queries.back());
        FKeptShape = std::move(shape);
        Queries.clear();
        LKeptRun = FKeptStatement.get();
    } else if (std::unique_ptr<TVOZSQLCommand> copy = Queries.back()->CloneParsed()) {
        FKeptStatement = std::move(Queries.back());
        FKeptShape = std::move(shape);
        Queries.back() = std::move(copy);
    }
    return true;
}

void TVOZSQLProcessor::StatementNotAvailable(const char* Kind) {
    throw EVOZException::Fmt(err::E30419, std::string(Kind));
}

void TVOZSQLProcessor::AddSelectQuery(TVOZLexer& Lexer) {
    Queries.push_back(MakeStatement<TVOZSQLUnion>(Lexer, FContext));
    TToken token;
    if (Lexer.GetCurrentToken(token))
        throw EVOZException::Fmt(err::E20260, token.Text, token.LineNum, token.ColumnNum);
}

bool TVOZSQLProcessor::ParseNextCommand(TVOZLexer& Lexer) {
    if (Lexer.NumCommands() == 0) throw EVOZException(err::E30145);
    if (!Lexer.GetNextCommand()) return false;
    ClearQueries();
    // The statements of this command see the processor's settings even
    // when the caller drives the dispatch itself.
    FContext.Query = VOZQuery;
    FContext.InMemory = FInMemory;
    FContext.AllowOtherDatabaseFiles = FAllowOtherDatabaseFiles;

    TToken first;
    if (!Lexer.GetCurrentToken(first)) throw EVOZException(err::E30146);
    const auto is = [](const TToken& t, TReservedWord w) { return TVOZLexer::IsReservedWord(t, w); };
    // The word after CREATE, DROP, ALTER or RENAME; its absence raises
    // EndError at the place of the first word.
    const auto second = [&](const TVOZNativeError& EndError) {
        TToken next;
        if (!Lexer.GetNextToken(next)) throw EVOZException::Fmt(EndError, first.LineNum, first.ColumnNum);
        return next;
    };
    const auto objectTypeExpected = [](const TVOZNativeError& Error, const TToken& t) {
        throw EVOZException::Fmt(Error, t.Text, t.LineNum, t.ColumnNum);
    };

    if (is(first, rwSELECT) || first.TokenType == tktLeftParenthesis) {
        AddSelectQuery(Lexer);
    } else if (is(first, rwINSERT)) {
        Queries.push_back(MakeStatement<TVOZSQLInsert>(Lexer, FContext));
    } else if (is(first, rwUPDATE)) {
        Queries.push_back(MakeStatement<TVOZSQLUpdate>(Lexer, FContext));
    } else if (is(first, rwDELETE)) {
        Queries.push_back(MakeStatement<TVOZSQLDelete>(Lexer, FContext));
    } else if (is(first, rwTRUNCATE)) {
        Queries.push_back(MakeStatement<TVOZDDLTruncateTable>(Lexer, FContext));
    } else if (is(first, rwCREATE)) {
        const TToken next = second(err::E30148);
        if (is(next, rwTABLE)) Queries.push_back(MakeStatement<TVOZDDLCreateTable>(Lexer, FContext));
        else if (is(next, rwUNIQUE) || is(next, rwINDEX)) Queries.push_back(MakeStatement<TVOZDDLCreateIndex>(Lexer, FContext));
        else objectTypeExpected(err::E30147, next);
    } else if (is(first, rwDROP)) {
        const TToken next = second(err::E30150);
        if (is(next, rwTABLE)) Queries.push_back(MakeStatement<TVOZDDLDropTable>(Lexer, FContext));
        else if (is(next, rwINDEX)) Queries.push_back(MakeStatement<TVOZDDLDropIndex>(Lexer, FContext));
        else objectTypeExpected(err::E30149, next);
    } else if (is(first, rwALTER)) {
        const TToken next = second(err::E30152);
        if (is(next, rwTABLE)) Queries.push_back(MakeStatement<TVOZDDLAlterTable>(Lexer, FContext));
        else objectTypeExpected(err::E30151, next);
    } else if (is(first, rwRENAME)) {
        TToken next = second(err::E30353);
        if (is(next, rwTABLE)) Lexer.GetNextToken(next);
        Queries.push_back(MakeStatement<TVOZDDLRenameTable>(Lexer, FContext));
    } else if (is(first, rwSTART)) {
        Queries.push_back(MakeStatement<TVOZSQLStartTransaction>(Lexer, FContext));
    } else if (is(first, rwCOMMIT)) {
        Queries.push_back(MakeStatement<TVOZSQLCommit>(Lexer, FContext));
    } else if (is(first, rwROLLBACK)) {
        Queries.push_back(MakeStatement<TVOZSQLRollback>(Lexer, FContext));
    } else {
        objectTypeExpected(first.TokenType == tktReservedWord ? err::E30153 : err::E30154, first);
    }
    return true;
}

}  // namespace voz
