// The provider's readings of an SQL text: a small scanner of words,
// quoted names, numbers and symbols at bracket depth 0.
#include "platform/db/SQLNames.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/db/DBUtils.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace db {

namespace {

struct TSqlToken {
    // Word is bare text that may be a keyword, Name a quoted identifier, Number any word starting
    // with a digit, Symbol one other character.
    enum TKind { Word, Name, Number, Symbol } Kind;
    std::string Text;  // a quoted name without its quotes
    int32_t Depth;     // brackets open around it
};

// The tokens of the text: strings ('...') and comments (-- to the end of
// the line, /* ... */) are dropped; "..", [..] and `..` are names.
std::vector<TSqlToken> Scan(const std::string& SQL) {
    std::vector<TSqlToken> tokens;
    int32_t depth = 0;
    size_t i = 0;
    const size_t n = SQL.size();
    const auto isWordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
    while (i < n) {
        // Bytes are taken as unsigned so the character tests get valid values for text above 0x7F.
        const unsigned char c = static_cast<unsigned char>(SQL[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && SQL[i + 1] == '-') {
            while (i < n && SQL[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && SQL[i + 1] == '*') {
            const size_t end = SQL.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'') {
            // A doubled quote is part of the string; an unterminated string runs to the end of the
            // text.
            for (++i; i < n; ++i)
                if (SQL[i] == '\'') {
                    if (i + 1 < n && SQL[i + 1] == '\'') {
                        ++i;
                        continue;
                    }
                    break;
                }
            ++i;
        } else if (c == '"' || c == '[' || c == '`') {
            const char close = c == '[' ? ']' : static_cast<char>(c);
            // The closing character is searched without escapes; with none, the name runs to the
            // end.
            const size_t end = SQL.find(close, i + 1);
            const size_t stop = end == std::string::npos ? n : end;
            tokens.push_back({TSqlToken::Name, SQL.substr(i + 1, stop - i - 1), depth});
            i = stop + 1;
        } else if (isWordChar(c)) {
            const size_t start = i;
            while (i < n && isWordChar(static_cast<unsigned char>(SQL[i]))) ++i;
            // A word that starts with a digit, such as 12 or 1e5, becomes a Number.
            const bool number = std::isdigit(c) != 0;
            tokens.push_back({number ? TSqlToken::Number : TSqlToken::Word, SQL.substr(start, i - start), depth});
        } else {
            // A bracket carries the depth outside it: in f(a), both brackets are at 0 and a at 1;
            // a stray ')' at depth 0 leaves it 0.
            if (c == ')' && depth > 0) --depth;
            tokens.push_back({TSqlToken::Symbol, std::string(1, static_cast<char>(c)), depth});
            if (c == '(') ++depth;
            ++i;
        }
    }
    return tokens;
}

bool IsWord(const TSqlToken& Token, const char* Word) { return Token.Kind == TSqlToken::Word && SameText(Token.Text, Word); }

bool IsSymbol(const TSqlToken& Token, char Symbol) {
    return Token.Kind == TSqlToken::Symbol && Token.Text.size() == 1 && Token.Text[0] == Symbol;
}

// The position of the first outermost Word, or tokens.size().
size_t FindOuter(const std::vector<TSqlToken>& Tokens, const char* Word, size_t From = 0) {
    for (size_t i = From; i < Tokens.size(); ++i)
        if (Tokens[i].Depth == 0 && IsWord(Tokens[i], Word)) return i;
    return Tokens.size();
}

bool IsNameToken(const TSqlToken& Token) { return Token.Kind == TSqlToken::Word || Token.Kind == TSqlToken::Name; }

// A word that ends the FROM clause of a one-table SELECT.
bool EndsFromClause(const TSqlToken& Token) {
    for (const char* word : {"WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "MINUS", "INTO"})
        if (IsWord(Token, word)) return true;
    return IsSymbol(Token, ';');
}

}  // namespace

std::string GetTableNameFromSQL(const std::string& SQL) {
    const std::vector<TSqlToken> tokens = Scan(SQL);
    // Only a SELECT as the very first token is read; anything else yields an empty name.
    if (tokens.empty() || !IsWord(tokens[0], "SELECT")) return "";
    // FROM inside brackets, as in a subquery, is skipped; with no FROM at depth 0 the next check
    // fails.
    size_t at = FindOuter(tokens, "FROM");
    if (++at >= tokens.size() || !IsNameToken(tokens[at])) return "";
    std::string table = tokens[at].Text;
    ++at;
    // file.table
    if (at + 1 < tokens.size() && IsSymbol(tokens[at], '.') && IsNameToken(tokens[at + 1])) {
        table += "." + tokens[at + 1].Text;
        at += 2;
    }
    if (at < tokens.size() && IsWord(tokens[at], "AS")) ++at;
    // A word here is an alias unless it ends the clause; a join word means several tables, which
    // yields no single name.
    if (at < tokens.size() && IsNameToken(tokens[at]) && !EndsFromClause(tokens[at])) {
        for (const char* join : {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL"})
            if (IsWord(tokens[at], join)) return "";
        ++at;  // the alias
    }
    // Anything else after the table, such as a comma before a second table, yields an empty name.
    // For example, "SELECT * FROM emp e WHERE x = 1" gives emp, and "SELECT * FROM a, b" gives
    // nothing.
    if (at < tokens.size() && !EndsFromClause(tokens[at])) return "";
    return table;
}

std::unique_ptr<TIndexDefs> GetIndexForOrderBy(const std::string& SQL, TDataSet& DataSet) {
    const std::vector<TSqlToken> tokens = Scan(SQL);
    size_t at = FindOuter(tokens, "ORDER");
    // With no outermost ORDER, at equals the token count and this test fails, returning null.
    if (at + 1 >= tokens.size() || !IsWord(tokens[at + 1], "BY")) return nullptr;
    at += 2;
    std::string fields, descFields;
    bool allDescending = true;
    for (;;) {
        // A list that ends early, right after BY or after a comma, gives no index.
        if (at >= tokens.size()) return nullptr;
        std::string name;
        if (tokens[at].Kind == TSqlToken::Number) {
            // A number is a 1-based position in the data set's fields; one outside 1..FieldCount
            // gives no index.
            const int32_t position = std::atoi(tokens[at].Text.c_str());
            if (position < 1 || position > DataSet.FieldCount()) return nullptr;
            name = DataSet.Fields()[position - 1].FieldName();
            ++at;
        } else if (IsNameToken(tokens[at])) {
            name = tokens[at].Text;
            ++at;
            // table.column: the column
            if (at + 1 < tokens.size() && IsSymbol(tokens[at], '.') && IsNameToken(tokens[at + 1])) {
                name = tokens[at + 1].Text;
                at += 2;
            }
        } else {
            return nullptr;
        }
        bool descending = false;
        // ASC, DESC, NOCASE and CASE words may follow in any number; a DESC anywhere among them
        // makes the column descending.
        while (at < tokens.size() && tokens[at].Kind == TSqlToken::Word &&
               (IsWord(tokens[at], "ASC") || IsWord(tokens[at], "DESC") || IsWord(tokens[at], "ASCENDING") ||
                IsWord(tokens[at], "DESCENDING") || IsWord(tokens[at], "NOCASE") || IsWord(tokens[at], "CASE"))) {
            if (IsWord(tokens[at], "DESC") || IsWord(tokens[at], "DESCENDING")) descending = true;
            ++at;
        }
        fields += (fields.empty() ? "" : ";") + name;
        if (descending) descFields += (descFields.empty() ? "" : ";") + name;
        // Options become ixDescending only when every column is descending; a mixed list keeps its
        // descending columns in DescFields instead.
        allDescending = allDescending && descending;
        if (at < tokens.size() && IsSymbol(tokens[at], ',')) {
            ++at;
            continue;
        }
        // Anything after the list but its end is not a plain column list.
        if (at < tokens.size() && !IsSymbol(tokens[at], ';')) return nullptr;
        break;
    }
    // For "ORDER BY 2 DESC, name" with second field id, the single index has fields "id;name",
    // DescFields "id" and no options.
    auto list = std::make_unique<TIndexDefs>();
    TIndexDef& index = list->AddIndexDef();
    index.SetFields(fields);
    index.SetDescFields(descFields);
    index.SetOptions(allDescending ? ixDescending : 0);
    return list;
}

}  // namespace db
