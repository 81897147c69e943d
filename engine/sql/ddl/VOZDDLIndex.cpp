// CREATE [UNIQUE] INDEX and DROP INDEX.
#include "engine/foundation/VOZExcept.h"
#include "engine/sql/ddl/VOZDDLStatements.h"
#include "engine/sql/ddl/VOZStatementTable.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Token kinds accepted where a name is expected, so a reserved word can serve as an index or
// column name.
constexpr TTokenTypes NameOrWord = MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord);

// Joins with ';' and no separator at the ends. For example {"a","b"} gives "a;b", and an empty
// list gives an empty string. AddIndex receives the field, descending and case-insensitive lists
// in this form.
std::string Joined(const std::vector<std::string>& Items) {
    std::string text;
    for (size_t i = 0; i < Items.size(); ++i) text += (i ? ";" : "") + Items[i];
    return text;
}

// Only looks ahead without advancing the lexer. Any token there raises 30246 with its text, line
// and column.
void RefuseNextToken(TVOZLexer& Lexer) {
    TToken next;
    if (Lexer.LookNextToken(next))
        throw EVOZException::Fmt(err::E30246, next.Text, next.LineNum, next.ColumnNum);
}

}  // namespace

// Reads [UNIQUE] INDEX name ON table ( field modifiers, ... [PASSWORD p] ). After UNIQUE the next
// token must be INDEX (30268). Without UNIQUE the current token is not checked here.
void TVOZDDLCreateIndex::Parse() {
    if (!GetCurrentToken()) throw EVOZException(err::E30266);
    if (IsWord(rwUNIQUE)) {
        Unique = true;
        GetNextToken(MakeTokenTypes(tktReservedWord), &err::E30267);
        if (!IsWord(rwINDEX)) FoundError(err::E30268);
    }
    GetNextToken(NameOrWord, &err::E30269);
    IndexName = NameText();
    GetNextToken(MakeTokenTypes(tktReservedWord), &err::E30270);
    if (!IsWord(rwON)) FoundError(err::E30271);
    GetNextToken(0, &err::E30161);
    ParseTableNameToken(DatabaseFileName, TableName, InMemory, Password, TableAlias);
    GetCurrentToken();
    if (!IsKind(tktLeftParenthesis)) FoundError(err::E30273);
    // Each pass starts on '(' or ','. The loop ends once a field's modifiers or a password run up
    // to ')'.
    while (!IsKind(tktRightParenthesis)) {
        GetNextToken(NameOrWord, &err::E30274);
        // PASSWORD inside the parentheses sets the table password rather than naming a field. It
        // must be a quoted string or a parameter, followed by ')' or ','.
        if (IsWord(rwPASSWORD)) {
            GetNextToken();
            if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) PasswordExpected(err::E30275);
            Password = NameText();
            GetNextToken(MakeTokenTypes(tktRightParenthesis, tktComma), &err::E30276);
            continue;
        }
        TVOZIndexField field;
        field.FieldName = NameText();
        // Reads modifiers until ')' or ','. A later one overrides an earlier one, so "a ASC DESC"
        // gives descending. Other tokens in between are passed over.
        do {
            GetNextToken(0, &err::E30161);
            if (IsWord(rwASC)) field.desc = false;
            else if (IsWord(rwDESC)) field.desc = true;
            else if (IsWord(rwCASE)) field.nocase = false;
            else if (IsWord(rwNOCASE)) field.nocase = true;
        } while (!IsKind(tktRightParenthesis) && !IsKind(tktComma));
        VOZIndexFields.push_back(std::move(field));
    }
    // Nothing may follow the closing parenthesis.
    RefuseNextToken(*LLex);
}

// Builds three ';'-joined lists of engine names. For example, fields "a DESC, b NOCASE" give "a;b"
// for the fields, "a" for descending and "b" for NOCASE. The table is opened only for AddIndex and
// then closed again.
void TVOZDDLCreateIndex::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    std::vector<std::string> fields, desc, nocase;
    for (const TVOZIndexField& field : VOZIndexFields) {
        const std::string name = EngineName(field.FieldName);
        fields.push_back(name);
        if (field.desc) desc.push_back(name);
        if (field.nocase) nocase.push_back(name);
    }
    TVOZStatementTable statementTable(*LQuery, DatabaseFileName, TableName, Password, InMemory);
    TVOZTable& table = statementTable.Table();
    table.Open();
    table.AddIndex(EngineName(IndexName), Joined(fields), Unique ? db::ixUnique : 0, Joined(desc), Joined(nocase));
    table.Close();
}

void TVOZDDLDropIndex::Parse() {
    if (!GetNextToken()) PositionError(err::E30278);
    // [MEMORY] [file.]table.index: up to three dotted parts, read here
    // rather than as a table name, since two parts name a table and its
    // index, not another database file.
    if (IsWord(rwMEMORY)) {
        InMemory = true;
        GetNextToken(0, &err::E30278);
    }
    std::vector<std::u16string> parts{NameText()};
    GetNextToken();
    // At most three parts are read. After a third part, a further dot stops the loop and stays
    // current, so the final check refuses it.
    while (IsKind(tktDot) && parts.size() < 3) {
        if (!GetNextToken()) PositionError(err::E30281);
        parts.push_back(NameText());
        GetNextToken();
    }
    // A lone name has no table to drop the index from. Token.Text is set to that name, and 30498
    // is raised with it.
    if (parts.size() == 1) {
        Token.Text = parts[0];
        throw EVOZException::Fmt(err::E30498, parts[0], Token.LineNum, Token.ColumnNum);
    }
    // Three parts are file, table and index: db.t.i gives file db, table t, index i. Two parts are
    // table and index, and the query's own database is used.
    if (parts.size() == 3) {
        DatabaseFileName = parts[0];
        CheckOtherDatabaseFile(DatabaseFileName);
    }
    TableName = parts[parts.size() - 2];
    IndexName = parts.back();
    CheckPseudonym(TableAlias);
    GetCurrentToken();
    if (IsWord(rwPASSWORD)) {
        GetNextToken();
        if (!IsKind(tktQuotedString) && !IsKind(tktParameter)) PasswordExpected(err::E30282);
        Password = NameText();
        GetNextToken();
    }
    // Any token left after the optional password is refused with 30246.
    if (GetCurrentToken()) FoundError(err::E30246);
}

// Opens the named table only to delete the index, then closes it. No rows are counted.
void TVOZDDLDropIndex::ExecSQL(void*, bool, bool, bool&, TVOZAO*, TVOZCursor*) {
    RowsAffected = 0;
    TVOZStatementTable statementTable(*LQuery, DatabaseFileName, TableName, Password, InMemory);
    TVOZTable& table = statementTable.Table();
    table.Open();
    table.DeleteIndex(EngineName(IndexName));
    table.Close();
}

}  // namespace voz
