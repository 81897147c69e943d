// The statement processor: runs an SQL script for the query component. The
// whole script is tokenised first (a lexical error anywhere stops it before
// anything runs); then each command in turn is dispatched by its first
// words to a statement class, which parses itself completely, and is run.
// The last statement's result cursor is the script's result; it lives, with
// its statement, until the next run or the processor's end. A failing
// statement stops the script; the statements before it keep their effects.
//
// Prepared and run again, the processor keeps what does not depend on the
// values: the tokens always (the placeholders bound again, in the text's
// order, so a missing value raises where the scan would), and the parse of
// a script of one statement while every placeholder's value has the type
// and NULL-ness it had then (they decide how the text reads: a NULL, a
// text or a number, two- or three-valued comparisons) and no value was
// read for more than that (a name, TOP, a LIKE pattern or escape). Each
// run plans from a copy of the kept parse, taking that run's values, so
// the plan always sees the tables as they are; a statement whose run
// leaves its parse as it was (an INSERT of rows of constants, a SELECT of
// one table whose plan takes nothing from it but a copy of its WHERE) runs
// the kept parse itself. Errors come when they
// always came: nothing is read before the first run, and a text that
// failed to scan or parse is read again at the next.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/lexer/VOZLexer.h"
#include "engine/sql/lexer/VOZSQLParams.h"
#include "engine/sql/plan/VOZResultTableKeep.h"
#include "engine/sql/stmt/VOZSQLCommand.h"

namespace voz {

class TVOZSQLProcessor {
public:
    // Query: the query data set that owns the processor (opaque here).
    explicit TVOZSQLProcessor(void* Query);
    ~TVOZSQLProcessor();
    TVOZSQLProcessor(const TVOZSQLProcessor&) = delete;
    TVOZSQLProcessor& operator=(const TVOZSQLProcessor&) = delete;

    // Stores the script; nothing is parsed yet.
    void PrepareStatement(const std::u16string& SQLText);
    // Runs the whole script; the last statement's result cursor before its
    // first row, or nullptr.
    TVOZCursor* OpenQuery();
    // The same run, without a cursor for the caller.
    void ExecuteQuery();

    // Moves the lexer to its next command and makes its statement; false
    // when no command is left (30145 for a script without any).
    bool ParseNextCommand(TVOZLexer& Lexer);
    void ClearQueries();
    // The statement of the current command, or nullptr.
    TVOZSQLCommand* CurrentStatement() const {
        if (LKeptRun) return LKeptRun;
        return Queries.empty() ? nullptr : Queries.back().get();
    }

    void* VOZQuery;
    bool FReadOnly = false;
    bool FRequestLive = false;
    bool FInMemory = false;
    // Engine option: statements may name tables of other database files
    // (file.table, a parameter naming a file). Off by default.
    bool FAllowOtherDatabaseFiles = false;
    int64_t FRowsAffected = 0;
    std::unique_ptr<TVOZLexer> FLex;
    std::u16string FSqlText;
    std::unique_ptr<TVOZSQLParams> FSQLParams;
    std::vector<std::unique_ptr<TVOZSQLCommand>> Queries;

private:
    void AddSelectQuery(TVOZLexer& Lexer);
    // ParseNextCommand, or the kept parse's copy while it holds; keeps a
    // parse that may serve the next run.
    bool NextStatement(TVOZLexer& Lexer);

    // What a parse was read with, beyond the tokens.
    struct TParseShape {
        std::vector<std::pair<TVOZBaseFieldType, bool>> Values;  // type, NULL
        bool InMemory = false;
        bool AllowOtherDatabaseFiles = false;
        std::string DatabaseName, SessionName;
        bool operator==(const TParseShape&) const = default;
    };
    TParseShape CurrentShape(const TVOZLexer& Lexer) const;
    // Whether this run reads the text as Shape was read, compared in place
    // (a prepared statement asks at every run; nothing is built for it).
    bool ShapeHolds(const TParseShape& Shape, const TVOZLexer& Lexer) const;
    // The parse of the one statement of the script, never run itself, and
    // what it was read with.
    std::unique_ptr<TVOZSQLCommand> FKeptStatement;
    TParseShape FKeptShape;
    // The kept parse when this run runs it in place of a copy (see
    // TVOZSQLCommand::TakeRunValues); nullptr otherwise.
    TVOZSQLCommand* LKeptRun = nullptr;
    // The statement kinds whose classes this engine does not have yet.
    [[noreturn]] void StatementNotAvailable(const char* Kind);

    // The context the statements of a run point at.
    TVOZSQLQueryContext FContext;
    // The result table of the last run, kept for the next (see
    // plan/VOZResultTableKeep.h).
    TVOZResultTableKeep FResultKeep;
};

// The subclass the query component makes; it adds nothing.
class TVOZLocalSQLProcessor : public TVOZSQLProcessor {
public:
    using TVOZSQLProcessor::TVOZSQLProcessor;
};

}  // namespace voz
