// The statement base classes: every SQL statement is an object that reads
// its own tokens from the lexer when it is made, so that a statement that
// exists is a statement that parsed; a parse error leaves no object.
//
// C++ cannot call a virtual Parse from a base constructor, so statements
// are made through MakeStatement<T>(Lexer, Query), which constructs and
// parses and hands out the object only when both succeed.
//
// The token helpers here (current and next token with their checks,
// aliases, column and field lists, table names) are shared by every
// statement class. Errors name the offending token and its place; past the
// end of a command they name the place of the command's last token.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/VOZErrors.h"
#include "engine/foundation/VOZTypes.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/lexer/VOZLexer.h"

namespace voz {

class TVOZAO;
class TVOZResultTableKeep;
class TVOZCursor;
class TVOZDataSet;
class TVOZDatabase;
class TVOZTable;
class TVOZSQLExpression;

// What the statements of one run know of the query that runs them. The
// processor owns it; every statement, derived table and subquery of the run
// points at the same one. The expression grammar carries it as its opaque
// data-set pointer (AsDataset), and reads the subqueries inside expressions
// through it, so that they share the run's query and options.
struct TVOZSQLQueryContext : TVOZSubqueryParser {
    // A subquery node holding the SELECT parsed at the lexer's current
    // token (defined with the subquery node, select/).
    TVOZExprNodePtr ParseSubquery(TVOZLexer& Lexer, bool MustHaveOneRow, bool MustHaveOneField) override;
    // The query data set's database and session names (empty without one).
    void GetQueryNames(std::string& DatabaseName, std::string& SessionName) const override;

    // The query data set, for the planner; opaque to the parser.
    void* Query = nullptr;
    // The query's InMemory: named tables and expressions take it.
    bool InMemory = false;
    // Engine option, off by default: a table written file.table, or a
    // parameter value naming a database file, may open that other file.
    // Off, such a statement is refused when it is parsed (30418), before
    // anything is opened; the program never needs it.
    bool AllowOtherDatabaseFiles = false;
    // How often a SELECT tries to share-lock its tables, and the pause
    // between tries, are process settings of the plan (SelectLockRetries,
    // plan/VOZAOTempTables.h), which tests lower.

    // The query seen as a data set (its database, session, InMemory).
    TVOZDataSet* QueryDataset() const { return static_cast<TVOZDataSet*>(Query); }
};

// One item of a select list or of a column-reference list (GROUP BY).
struct TVOZSelectListItem {
    TVOZSelectListItem();
    ~TVOZSelectListItem();
    TVOZSelectListItem(TVOZSelectListItem&&) noexcept;
    TVOZSelectListItem& operator=(TVOZSelectListItem&&) noexcept;

    std::string TableName;        // the column's qualifier, empty when none
    bool AllFields = false;       // "*" or qualifier.*
    std::string FieldName;
    bool IsExpression = false;    // not a plain column reference
    bool IsDuplicatedField = false;
    std::unique_ptr<TVOZSQLExpression> ValueExpr;  // expression items only
    std::u16string Pseudonym;     // the alias, empty when none
};
using TVOZFields = std::vector<TVOZSelectListItem>;


// A column list such as USING (a, b); absent when not written.
using TVOZColumnList = std::optional<std::vector<std::u16string>>;

class TVOZSQLCommand {
public:
    virtual ~TVOZSQLCommand();
    TVOZSQLCommand(const TVOZSQLCommand&) = delete;
    TVOZSQLCommand& operator=(const TVOZSQLCommand&) = delete;

    // Runs the statement against the query's database. The processor
    // passes IsRoot true, its RequestLive and ReadOnly, and no parent.
    virtual void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                         TVOZCursor* ParentCursor) = 0;
    virtual TVOZCursor* GetResultCursor() { return nullptr; }
    virtual void* GetResultDataset() { return nullptr; }
    // A copy as parsed, on the same lexer and query, to be run in this
    // one's place; nullptr for a statement that cannot be copied (it is
    // parsed again for every run).
    virtual std::unique_ptr<TVOZSQLCommand> CloneParsed() const { return nullptr; }
    // For a kept parse: true when running it leaves it as parsed, so that
    // it may run itself instead of a copy; it then takes this run's
    // placeholder values, as a copy would. False (nothing done) otherwise.
    virtual bool TakeRunValues() { return false; }
    // For a statement that runs itself (TakeRunValues): lets go of what its
    // last run holds (a plan, its result table), as freeing a copy would.
    virtual void ReleaseRun() {}
    // Where a statement that yields rows takes its result table from and
    // gives it back to between runs; others keep no result table.
    virtual void SetResultKeep(TVOZResultTableKeep*) {}

    // ---- token helpers ----
    // Copies the lexer's current token into Token; false at the end of the
    // command (Token then has kind tktNone, no text, and the place of the
    // command's last token).
    bool GetCurrentToken();
    // Advances and reads; false at the end.
    bool GetNextToken();
    // Advances and checks: at the end 30161; a token of a kind outside
    // Kinds (when not empty) raises Error, formatted with the token's text
    // and place. Error nullptr switches both checks off.
    bool GetNextToken(TTokenTypes Kinds, const TVOZNativeError* Error);
    // An optional alias: AS and a name, quoted or bracketed name or
    // parameter (else 30177), or without AS a plain or bracketed name or a
    // parameter. The token after it becomes current. False, with nothing
    // read, when no alias follows.
    bool CheckPseudonym(std::u16string& Pseudonym);
    // Names separated by commas (10408 for a first token that is not a
    // name, 10406 after a comma); ends at the first other token.
    void ParseColumnList(TVOZColumnList& List);
    // Plain column references separated by commas (10409 for another
    // expression, 10410 after a comma).
    void ParseFieldList(TVOZFields& Fields);
    // [MEMORY] [file.]table [alias] [PASSWORD 'x'] of the definition
    // statements (30230, 30231, 30238; 30418 for another file while the
    // engine option is off).
    void ParseTableNameToken(std::u16string& DatabaseFileName, std::u16string& TableName, bool& InMemory,
                             std::u16string& Password, std::u16string& TableAlias);

    // A table component for a table reference of a statement, on the
    // query's database and session, and a database component named from
    // "TEMP_DB" that only a table of another database file uses.
    static void CreateDbAndTableComponents(TVOZDataSet* Query, const std::string& DatabaseFileName,
                                           const std::string& TableName, const std::u16string& Password,
                                           bool InMemory, std::unique_ptr<TVOZTable>& Table,
                                           std::unique_ptr<TVOZDatabase>& DB);
    static void FreeDbAndTableComponents(std::unique_ptr<TVOZTable>& Table, std::unique_ptr<TVOZDatabase>& DB);

    TVOZLexer* LLex;
    TToken Token;
    TVOZSQLQueryContext* LQuery;
    int32_t RowsAffected = 0;
    bool IntoMemory = false;

protected:
    TVOZSQLCommand(TVOZLexer& Lexer, TVOZSQLQueryContext& Query);
    // Reads the statement's tokens and fills the object, or raises.
    virtual void Parse() = 0;

    template <class T, class... A>
    friend std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More);

    // ---- token tests ----
    bool IsWord(TReservedWord Word) const { return TVOZLexer::IsReservedWord(Token, Word); }
    bool IsKind(TTokenType Kind) const { return Token.TokenType == Kind; }
    // A plain, quoted or bracketed name; operators are plain tokens too
    // but name nothing.
    bool IsName() const;
    bool IsPlainName() const;
    bool IsSymbol(std::u16string_view Text) const { return Token.TokenType == tktString && Token.Text == Text; }
    // The token's text, or a parameter's value as text.
    std::u16string NameText() const;

    // ---- errors ----
    // "... '%s' found at line %d, column %d".
    [[noreturn]] void FoundError(const TVOZNativeError& Error) const;
    // "... found at line %d, column %d".
    [[noreturn]] void PositionError(const TVOZNativeError& Error) const;
    // "Token '%s' expected, but '%s' found at line %d, column %d".
    [[noreturn]] void TokenExpected(const TVOZNativeError& Error, const char* Expected) const;
    // 30418 unless the engine option allows other database files.
    void CheckOtherDatabaseFile(const std::u16string& DatabaseName) const;
    // A password error: the text after PASSWORD is shown masked, since a
    // password written without quotes is still a password.
    [[noreturn]] void PasswordExpected(const TVOZNativeError& Error) const;
};

// Makes a statement of class T on the lexer's current command and lets it
// parse itself; a parse error leaves nothing behind.
template <class T, class... A>
std::unique_ptr<T> MakeStatement(TVOZLexer& Lexer, TVOZSQLQueryContext& Query, A&&... More) {
    std::unique_ptr<T> statement(new T(Lexer, Query, std::forward<A>(More)...));
    statement->Parse();
    return statement;
}

// A statement that yields rows: SELECT and the set operations.
class TVOZSQLCursorCommand : public TVOZSQLCommand {
public:
    ~TVOZSQLCursorCommand() override;

    void ExecSQL(void* Query, bool IsRoot, bool RequestLive, bool& ReadOnly, TVOZAO* ParentQueryAO,
                 TVOZCursor* ParentCursor) override;
    TVOZCursor* GetResultCursor() override;
    void* GetResultDataset() override;
    // Whether every WHERE and HAVING condition went into the plan.
    virtual bool AllConditionsApplied() = 0;
    // The operator tree of the statement (the caller owns it). Parent*
    // belong to an enclosing query when this one runs inside it;
    // AllowNotAppliedConditions lets conditions that found no place stay
    // in WHERE and HAVING for that caller instead of raising.
    virtual std::unique_ptr<TVOZAO> BuildAOTree(void* Query, bool RequestLive, TVOZAO* ParentQueryAO,
                                                TVOZCursor* ParentCursor, bool AllowNotAppliedConditions) = 0;
    // The ORDER BY of this command onto AO (30195 for a name that matches
    // nothing, 20243 for a column number out of range).
    void ApplyOrderBy(TVOZAO& AO);
    // Opens every leaf's table and share-locks them all, retrying.
    bool OpenAndLockTablesBeforeSelect();
    // The plan BuildAOTree gave for this run has every leaf's table open
    // already (a kept plan, whose one leaf took its table open from the
    // keep): the opens are not asked again. Cleared at every ExecSQL before
    // the plan is built; a debug build looks at the leaves.
    bool PlanTablesOpen = false;
    bool UnlockTablesAfterSelect();

    // ORDER BY items into OrderBySpecs; false when no ORDER follows.
    bool ParseOrderByClause();
    void ParseSortSpecification();

    void* ResultDataset = nullptr;
    std::u16string IntoDatabase;
    std::u16string IntoTable;
    bool IntoImmediate = false;
    std::vector<TVOZSortSpecification> OrderBySpecs;
    int32_t OrderBySpecsCount() const { return static_cast<int32_t>(OrderBySpecs.size()); }
    // The plan of the last run; owns the result table the query reads.
    std::unique_ptr<TVOZAO> RootAO;
    // The last ExecSQL went through: its plan ran and its result is made.
    bool RanThrough = false;
    // Where the plan's result table comes from and goes back to between
    // runs (the processor's, for the statements it runs itself; none for a
    // subquery). Borrowed.
    TVOZResultTableKeep* ResultKeep = nullptr;
    void SetResultKeep(TVOZResultTableKeep* Keep) override { ResultKeep = Keep; }
    void ReleaseRun() override;

protected:
    // Out of line: the plan's type is complete only there.
    TVOZSQLCursorCommand(TVOZLexer& Lexer, TVOZSQLQueryContext& Query);
};

}  // namespace voz
