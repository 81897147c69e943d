// The statement base: token access, aliases, column and field lists and
// table names, shared by every statement class.
#include "engine/sql/stmt/VOZSQLCommand.h"

#include "engine/components/dataset/VOZDataSet.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "engine/sql/plan/VOZAO.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/UTF.h"

namespace voz {

// Without a query data set both names come back empty, so callers get empty strings rather than
// stale values.
void TVOZSQLQueryContext::GetQueryNames(std::string& DatabaseName, std::string& SessionName) const {
    const TVOZDataSet* query = QueryDataset();
    DatabaseName = query ? query->DatabaseName() : std::string();
    SessionName = query ? query->SessionName() : std::string();
}

namespace {

// Token kinds that can name something; a plain tktString still has to pass IsOperatorText in
// IsName.
constexpr TTokenTypes NameKinds = MakeTokenTypes(tktString, tktQuotedString, tktBracketedString);

// Texts made only of operator characters are plain tokens to the lexer,
// but they name nothing.
bool IsOperatorText(std::u16string_view t) {
    // Empty text counts as operator text, so an empty plain token is never taken as a name. For
    // example "<>" is operator text, but "a<" is not, because 'a' is outside the set.
    if (t.empty()) return true;
    for (char16_t c : t)
        if (std::u16string_view(u"<>=/*:?|!-+").find(c) == std::u16string_view::npos) return false;
    return true;
}

}  // namespace

TVOZSelectListItem::TVOZSelectListItem() = default;
TVOZSelectListItem::~TVOZSelectListItem() = default;
TVOZSelectListItem::TVOZSelectListItem(TVOZSelectListItem&&) noexcept = default;
TVOZSelectListItem& TVOZSelectListItem::operator=(TVOZSelectListItem&&) noexcept = default;

TVOZSQLCommand::TVOZSQLCommand(TVOZLexer& Lexer, TVOZSQLQueryContext& Query) : LLex(&Lexer), LQuery(&Query) {}

TVOZSQLCommand::~TVOZSQLCommand() = default;

// At the end of the command the old token is wiped, so its text or parameter value cannot reach
// the next check. Errors past the end then point at the command's last token; a command with no
// tokens keeps the previous place.
bool TVOZSQLCommand::GetCurrentToken() {
    if (LLex->GetCurrentToken(Token)) return true;
    Token.TokenType = tktNone;
    Token.ReservedWord = rwNone;
    Token.Text.clear();
    Token.ClearParamValue();
    const int32_t no = LLex->CurrentCommandNo();
    if (no >= 0 && no < LLex->NumCommands() && LLex->Command(no).NumTokens() > 0) {
        const TToken& last = LLex->Command(no).Tokens.back();
        Token.LineNum = last.LineNum;
        Token.ColumnNum = last.ColumnNum;
    }
    return false;
}

bool TVOZSQLCommand::GetNextToken() {
    LLex->StepForward();
    return GetCurrentToken();
}

// With Error given, every failure throws, so the result is always true. Kinds 0 skips only the
// kind check, not the end check.
bool TVOZSQLCommand::GetNextToken(TTokenTypes Kinds, const TVOZNativeError* Error) {
    const bool found = GetNextToken();
    if (Error == nullptr) return found;
    // There is no token text at the end, so the error names only the place.
    if (!found) PositionError(err::E30161);
    if (Kinds != 0 && !InTokenTypes(Kinds, Token.TokenType)) FoundError(*Error);
    return true;
}

bool TVOZSQLCommand::IsName() const {
    if (Token.TokenType == tktString) return !IsOperatorText(Token.Text);
    return InTokenTypes(NameKinds, Token.TokenType);
}

bool TVOZSQLCommand::IsPlainName() const { return Token.TokenType == tktString && !IsOperatorText(Token.Text); }

// A parameter with no value gives an empty name rather than throwing.
std::u16string TVOZSQLCommand::NameText() const {
    if (Token.TokenType == tktParameter) {
        // A name given by a value: the statement read holds for it alone
        // (the read notes so).
        const TVOZVariant* value = Token.ParamValue();
        return value ? value->AsWideString() : std::u16string();
    }
    return Token.Text;
}

void TVOZSQLCommand::FoundError(const TVOZNativeError& Error) const {
    throw EVOZException::Fmt(Error, Token.Text, Token.LineNum, Token.ColumnNum);
}

void TVOZSQLCommand::PositionError(const TVOZNativeError& Error) const {
    throw EVOZException::Fmt(Error, Token.LineNum, Token.ColumnNum);
}

void TVOZSQLCommand::TokenExpected(const TVOZNativeError& Error, const char* Expected) const {
    throw EVOZException::Fmt(Error, std::string(Expected), Token.Text, Token.LineNum, Token.ColumnNum);
}

void TVOZSQLCommand::PasswordExpected(const TVOZNativeError& Error) const {
    // At the end nothing was written, so the text shown is empty. Otherwise it is masked, even
    // when the token is not a quoted string.
    throw EVOZException::Fmt(Error, std::string(Token.TokenType == tktNone ? "" : "********"), Token.LineNum,
                             Token.ColumnNum);
}

void TVOZSQLCommand::CheckOtherDatabaseFile(const std::u16string& DatabaseName) const {
    if (LQuery->AllowOtherDatabaseFiles) return;
    throw EVOZException::Fmt(err::E30418, DatabaseName);
}

// Returns false without advancing when no alias follows. Without AS, a quoted string is never
// taken as an alias; after AS, a plain token made of operator characters is refused.
bool TVOZSQLCommand::CheckPseudonym(std::u16string& Pseudonym) {
    GetCurrentToken();
    if (IsWord(rwAS)) {
        GetNextToken(MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktParameter), &err::E30177);
        if (IsKind(tktString) && !IsPlainName()) FoundError(err::E30177);
    } else if (!(IsPlainName() || IsKind(tktBracketedString) || IsKind(tktParameter))) {
        return false;
    }
    Pseudonym = NameText();
    GetNextToken();
    return true;
}

void TVOZSQLCommand::ParseColumnList(TVOZColumnList& List) {
    GetCurrentToken();
    if (!IsName()) FoundError(err::E10408);
    // The list is made only once the first name has passed. A list that is already present is
    // appended to.
    if (!List) List.emplace();
    for (;;) {
        // Takes the raw text: parameters never reach here, since IsName excludes them.
        List->push_back(Token.Text);
        GetNextToken();
        if (!IsKind(tktComma)) return;
        GetNextToken();
        if (!IsName()) FoundError(err::E10406);
    }
}

void TVOZSQLCommand::ParseFieldList(TVOZFields& Fields) {
    for (;;) {
        GetCurrentToken();
        // Kept so that the error points at where the expression began, not where its parse
        // stopped.
        const TToken first = Token;
        TVOZSQLExpression expression;
        expression.SetInMemory(LQuery->InMemory);
        ParseForValueExpression(expression, LQuery->AsDataset(), *LLex);
        if (expression.IsEmpty() || !expression.IsField()) {
            Token = first;
            FoundError(err::E10409);
        }
        TVOZSelectListItem item;
        expression.GetFieldInfo(item.TableName, item.FieldName);
        Fields.push_back(std::move(item));
        // The expression parser moves the lexer past the expression, so the current token is read
        // again.
        GetCurrentToken();
        if (!IsKind(tktComma)) return;
        GetNextToken();
        // Reserved words pass this check and are left to the expression parser, which raises 10409
        // if they do not make a field.
        if (!IsName() && !IsKind(tktReservedWord)) FoundError(err::E10410);
    }
}

void TVOZSQLCommand::ParseTableNameToken(std::u16string& DatabaseFileName, std::u16string& TableName, bool& InMemory,
                                         std::u16string& Password, std::u16string& TableAlias) {
    // Every output except TableName is reset here; TableName is always assigned below.
    DatabaseFileName.clear();
    Password.clear();
    TableAlias.clear();
    InMemory = false;
    GetCurrentToken();
    const auto isTableToken = [this] { return IsName() || IsKind(tktReservedWord) || IsKind(tktParameter); };
    if (!isTableToken()) FoundError(err::E30230);
    if (IsWord(rwMEMORY)) {
        InMemory = true;
        GetNextToken();
        if (!isTableToken()) FoundError(err::E30231);
    }
    TableName = NameText();
    GetNextToken();
    // For "other.t", DatabaseFileName becomes "other" and is checked against the engine option
    // before "t" is read. The name after the dot is not checked by kind.
    if (IsKind(tktDot)) {
        DatabaseFileName = TableName;
        CheckOtherDatabaseFile(DatabaseFileName);
        GetNextToken();
        TableName = NameText();
        GetNextToken();
    }
    // The alias is optional, so whether one was found does not matter here.
    CheckPseudonym(TableAlias);
    GetCurrentToken();
    if (IsWord(rwPASSWORD)) {
        GetNextToken();
        if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) PasswordExpected(err::E30238);
        Password = NameText();
        GetNextToken();
    }
}

// ---- cursor statements ----

TVOZSQLCursorCommand::TVOZSQLCursorCommand(TVOZLexer& Lexer, TVOZSQLQueryContext& Query)
    : TVOZSQLCommand(Lexer, Query) {}

TVOZSQLCursorCommand::~TVOZSQLCursorCommand() = default;

// Returns false with nothing consumed when the clause is absent. Each item after a comma may also
// be a column number (tktInt).
bool TVOZSQLCursorCommand::ParseOrderByClause() {
    GetCurrentToken();
    if (!IsWord(rwORDER)) return false;
    GetNextToken();
    if (!IsWord(rwBY)) TokenExpected(err::E30188, "BY");
    GetNextToken();
    for (;;) {
        ParseSortSpecification();
        GetCurrentToken();
        if (!IsKind(tktComma)) return true;
        GetNextToken();
        if (!IsName() && !IsKind(tktInt) && !IsKind(tktReservedWord)) FoundError(err::E30189);
    }
}

void TVOZSQLCursorCommand::ParseSortSpecification() {
    GetCurrentToken();
    if (!IsName() && !IsKind(tktInt) && !IsKind(tktReservedWord) && !IsKind(tktParameter)) FoundError(err::E30187);
    TVOZSortSpecification spec;
    // For "t.c" the first name moves to TableName and "c" becomes ColumnName. A column number
    // stays as its text in ColumnName.
    spec.ColumnName = NameText();
    GetNextToken();
    if (IsKind(tktDot)) {
        GetNextToken();
        if (!IsName() && !IsKind(tktReservedWord) && !IsKind(tktParameter)) FoundError(err::E30186);
        spec.TableName = std::move(spec.ColumnName);
        spec.ColumnName = NameText();
        GetNextToken();
    }
    // ASC and no direction both leave Descending false.
    if (IsWord(rwASC)) {
        GetNextToken();
    } else if (IsWord(rwDESC)) {
        spec.Descending = true;
        GetNextToken();
    }
    OrderBySpecs.push_back(std::move(spec));
}

}  // namespace voz
