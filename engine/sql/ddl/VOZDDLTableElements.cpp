// The element list of CREATE TABLE and ALTER TABLE ADD / MODIFY: columns
// with their types and options, PRIMARY KEY and [UNIQUE] INDEX elements.
#include <cerrno>
#include <cstdlib>

#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/ddl/VOZDDLStatements.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExprParser.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

// Token kinds a table element or column name may start with: plain, quoted or bracketed names and
// reserved words, so a reserved word can name a column or index.
constexpr TTokenTypes NameOrWord = MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord);
// Token kinds allowed after a column option's value: the next option word, or the ")" or "," that
// ends the element.
constexpr TTokenTypes AfterOption =
    MakeTokenTypes(tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktRightParenthesis, tktComma);

// Upper-cases character by character with rtl::UpperChar; type names and date words are compared
// in this form.
std::u16string Upper(std::u16string Text) {
    for (char16_t& c : Text) c = rtl::UpperChar(c);
    return Text;
}

// The autoincrement type of an integer column type; aftUnknown for any
// other type.
TVOZAdvancedFieldType AutoincTypeOf(TVOZAdvancedFieldType Type) {
    switch (Type) {
        case aftShortint: return aftAutoIncShortint;
        case aftSmallint: return aftAutoIncSmallint;
        case aftInteger: return aftAutoInc;
        case aftLargeint: return aftAutoIncLargeint;
        case aftByte: return aftAutoIncByte;
        case aftWord: return aftAutoIncWord;
        case aftCardinal: return aftAutoIncCardinal;
        // A type that is already autoincrement maps to itself (aftAutoIncByte stays
        // aftAutoIncByte); every other type gives aftUnknown.
        default: return IsAutoincFieldType(Type) ? Type : aftUnknown;
    }
}

// A text kept so that evaluating it gives Text back: between apostrophes,
// apostrophes inside doubled.
std::u16string QuotedDefault(const std::u16string& Text) {
    // For example, O'Brien becomes 'O''Brien', which evaluates back to O'Brien.
    std::u16string quoted = u"'";
    for (char16_t c : Text) {
        quoted += c;
        if (c == u'\'') quoted += c;
    }
    return quoted + u"'";
}

// Compared against upper-cased text, so "now" and "Now" also match.
bool IsDateWord(const std::u16string& Upper) {
    return Upper == u"NOW" || Upper == u"CURRENT_TIMESTAMP" || Upper == u"CURRENT_TIME" ||
           Upper == u"CURRENT_DATE" || Upper == u"SYSDATE";
}

}  // namespace

// The new definition is owned through a unique_ptr in FItems, so the reference returned stays
// valid when later columns make the vector grow.
TSQLFieldDef& TSQLFieldDefs::AddCreated() {
    FItems.push_back(std::make_unique<TSQLFieldDef>());
    return *FItems.back();
}

// Expects "(" as the current token. Each pass starts on "(" or ",", reads the element's first
// token and dispatches on it. The list ends with ")" left as the current token for the caller.
void TVOZDDLTableManipulation::ParseTableElementList() {
    GetCurrentToken();
    if (!IsKind(tktLeftParenthesis)) TokenExpected(err::E30226, "(");
    for (;;) {
        if (!GetCurrentToken()) PositionError(err::E30161);
        // Reached on a later pass, after the previous element stopped at ")". On the first pass
        // the current token is "(", so "()" fails at the next line.
        if (IsKind(tktRightParenthesis)) return;
        GetNextToken(NameOrWord, &err::E30227);
        // The first word decides the element kind; any other word, IF included, starts a column
        // definition.
        if (IsWord(rwPRIMARY)) {
            ParsePrimaryKey();
        } else if (IsWord(rwUNIQUE) || IsWord(rwINDEX)) {
            ParseIndex();
        } else {
            ParseColumnDefinition();
        }
        // An element ends at "," or ")"; the end of the command there
        // leaves the list open.
        if (!GetCurrentToken()) FoundError(err::E30229);
        if (!IsKind(tktComma) && !IsKind(tktRightParenthesis)) FoundError(err::E30229);
    }
}

void TVOZDDLTableManipulation::ParseColumnDefinition() {
    TSQLFieldDef& def = SQLFieldDefs.AddCreated();
    // A column whose name is read as the reserved word IF is always taken as IF NOT EXISTS.
    if (IsWord(rwIF)) {
        GetNextToken(0, &err::E30161);
        if (!IsWord(rwNOT)) TokenExpected(err::E30488, "NOT");
        GetNextToken(0, &err::E30161);
        if (!IsWord(rwEXISTS)) TokenExpected(err::E30489, "EXISTS");
        def.CreateIfNotExists = true;
        GetNextToken(NameOrWord, &err::E30227);
    }
    def.FieldName = NameText();
    // The type must be a name or a reserved word; a quoted type name is refused.
    GetNextToken(MakeTokenTypes(tktString, tktBracketedString, tktReservedWord), &err::E30228);
    FillColumnType(def);
    ParseColumnOptions(def);
}

void TVOZDDLTableManipulation::FillColumnType(TSQLFieldDef& Def) {
    // The type word is upper-cased and converted to code page 1256 before the engine's type
    // lookup.
    const TVOZAdvancedFieldType type = GetFieldType(rtl::WideToCp1256(Upper(Token.Text)));
    if (type == aftUnknown) FoundError(err::E30232);
    Def.newFieldType = true;
    Def.FieldType = type;
    // String and byte types other than GUID need a "(n)" length, e.g. VARCHAR(40) sets Length 40.
    // 0 is rejected. strtoll saturates on overflow, which is still above INT32_MAX and so also
    // rejected.
    if ((IsStringFieldType(type) || IsBytesFieldType(type)) && type != aftGuid) {
        GetNextToken(MakeTokenTypes(tktLeftParenthesis), &err::E30233);
        GetNextToken(MakeTokenTypes(tktInt), &err::E30235);
        const long long size = std::strtoll(rtl::WideToCp1256(Token.Text).c_str(), nullptr, 10);
        if (size <= 0 || size > INT32_MAX) FoundError(err::E30235);
        Def.newLength = true;
        Def.Length = static_cast<int32_t>(size);
        GetNextToken(MakeTokenTypes(tktRightParenthesis), &err::E30236);
    }
    // Leaves the first token after the type current, where options begin.
    GetNextToken();
    if (IsAutoincFieldType(type) && IsKind(tktLeftParenthesis)) ParseAutoincOptions(Def);
}

// Each pass reads a fresh token, and commas are skipped, so items may be written with or without
// them. A keyword's value is read by ParseInteger, leaving the number current for the next pass.
// The end of the command before ")" gives E30290.
void TVOZDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& Def) {
    for (;;) {
        if (!GetNextToken()) PositionError(err::E30290);
        if (IsKind(tktRightParenthesis)) break;
        if (IsKind(tktComma)) continue;
        if (IsWord(rwINCREMENT)) {
            Def.newAutoincIncrement = true;
            Def.AutoincIncrement = ParseInteger();
        } else if (IsWord(rwINITIALVALUE) || IsWord(rwSTARTVALUE)) {
            Def.newAutoincLastValue = true;
            Def.AutoincLastValue = ParseInteger();
        } else if (IsWord(rwMINVALUE)) {
            Def.newAutoincMinValue = true;
            Def.AutoincMinValue = ParseInteger();
        } else if (IsWord(rwMAXVALUE)) {
            Def.newAutoincMaxValue = true;
            Def.AutoincMaxValue = ParseInteger();
        } else if (IsWord(rwNOMINVALUE)) {
            Def.newAutoincMinValue = true;
            // NOMINVALUE stores 0 and NOMAXVALUE stores INT64_MAX rather than a null.
            Def.AutoincMinValue = 0;
        } else if (IsWord(rwNOMAXVALUE)) {
            Def.newAutoincMaxValue = true;
            Def.AutoincMaxValue = INT64_MAX;
        } else if (IsWord(rwCYCLED) || IsWord(rwNOCYCLED)) {
            Def.newAutoincCycled = true;
            // CYCLED sets true and NOCYCLED false; the later item wins.
            Def.AutoincCycled = IsWord(rwCYCLED);
        } else if (Def.FieldType == aftAutoInc) {
            // While the column is plain AUTOINC, an item names its integer type.
            const TVOZAdvancedFieldType type = AutoincTypeOf(GetFieldType(rtl::WideToCp1256(Upper(Token.Text))));
            if (type == aftUnknown) FoundError(err::E30295);
            Def.FieldType = type;
        } else {
            FoundError(err::E30294);
        }
    }
    // Moves past the closing ")".
    GetNextToken();
}

// Reads the next token and leaves the number as the current token.
int64_t TVOZDDLTableManipulation::ParseInteger() {
    GetNextToken(0, &err::E30161);
    // A minus sign before the number belongs to it (the export writes
    // negative limits so).
    bool negative = false;
    if (IsSymbol(u"-")) {
        negative = true;
        GetNextToken(0, &err::E30161);
    }
    if (!IsKind(tktInt)) FoundError(err::E30292);
    std::string text;
    if (negative) text.push_back('-');
    text += rtl::WideToCp1256(Token.Text);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Rejects values past the 64-bit range (e.g. 9223372036854775808) and text that strtoll does
    // not wholly consume.
    if (errno == ERANGE || end == text.c_str() || *end != '\0') FoundError(err::E30291);
    return value;
}

void TVOZDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& Def) {
    // After an option's value there must be another token of AfterOption; the end of the command
    // there gives E30229.
    const auto nextAfterOption = [this] { GetNextToken(AfterOption, &err::E30229); };
    // Stops on the "," or ")" that ParseTableElementList checks next. It also stops at the end of
    // the command, which that loop then reports.
    while (GetCurrentToken() && !IsKind(tktRightParenthesis) && !IsKind(tktComma)) {
        if (IsWord(rwNOT)) {
            ParseColumnRequared(Def);
            nextAfterOption();
        } else if (IsWord(rwNULL)) {
            Def.newRequired = true;
            Def.Required = false;
            nextAfterOption();
        } else if (IsWord(rwBLOBBLOCKSIZE)) {
            const int64_t size = ParseInteger();
            // For example, 0 or 2147483648 is rejected.
            if (size <= 0 || size > INT32_MAX) FoundError(err::E30291);
            Def.newBlobBlockSize = true;
            Def.BlobBlockSize = static_cast<int32_t>(size);
            nextAfterOption();
        } else if (IsWord(rwBLOBCOMPRESSIONMODE)) {
            const int64_t mode = ParseInteger();
            if (mode < 0 || mode > 255) FoundError(err::E30291);
            Def.newBlobCompressionMode = true;
            Def.BlobCompressionMode = static_cast<uint8_t>(mode);
            nextAfterOption();
        } else if (IsWord(rwBLOBCOMPRESSIONALGORITHM)) {
            GetNextToken(0, &err::E30161);
            Def.newBlobCompressionAlgorithm = true;
            // The algorithm token is passed on as text, whatever its kind.
            Def.BlobCompressionAlgorithm = GetCompressionAlgorithm(Token.Text);
            nextAfterOption();
        } else if (IsWord(rwDEFAULT)) {
            // These handlers move past their own clause, so no nextAfterOption follows them.
            ParseDefaultValue(Def);
        } else if (IsWord(rwMINVALUE) || IsWord(rwNOMINVALUE)) {
            ParseMinValue(Def);
        } else if (IsWord(rwMAXVALUE) || IsWord(rwNOMAXVALUE)) {
            ParseMaxValue(Def);
        } else if (IsWord(rwPRIMARY)) {
            ParseFieldPrimaryKey(Def);
        } else if (IsWord(rwUNIQUE)) {
            ParseFieldUnique(Def);
        } else {
            // REFERENCES, CHECK, COLLATE ...: the dialect has no such
            // option, and skipping one would create a table other than the
            // one written.
            FoundError(err::E30433);
        }
    }
}

// NOT must be followed by NULL: another reserved word gives E2011, and a non-reserved token gives
// E30237.
void TVOZDDLTableManipulation::ParseColumnRequared(TSQLFieldDef& Def) {
    GetNextToken(MakeTokenTypes(tktReservedWord), &err::E30237);
    if (!IsWord(rwNULL)) FoundError(err::E2011);
    Def.newRequired = true;
    Def.Required = true;
}

void TVOZDDLTableManipulation::ParseDefaultValue(TSQLFieldDef& Def) {
    GetNextToken(0, &err::E30161);
    const std::u16string upper = Upper(Token.Text);
    // A date word is stored as its upper-cased text, not evaluated, e.g. default now is stored as
    // NOW.
    if ((IsKind(tktReservedWord) || IsKind(tktString) || IsKind(tktQuotedString)) && IsDateWord(upper)) {
        Def.newDefaultValue = true;
        Def.DefaultValue.SetDataAsAnsiString(rtl::WideToCp1256(upper));
        GetNextToken();
        return;
    }
    // A quoted string is stored quoted (see QuotedDefault), so that evaluating it yields the
    // original text.
    if (IsKind(tktQuotedString)) {
        Def.newDefaultValue = true;
        Def.DefaultValue.SetDataAsWideString(QuotedDefault(Token.Text));
        GetNextToken();
        return;
    }
    // The first token is saved so that an error points at the start of the default expression.
    const TToken first = Token;
    TVOZSQLExpression expression;
    expression.SetInMemory(LQuery->InMemory);
    ParseForValueExpression(expression, LQuery->AsDataset(), *LLex);
    if (expression.IsEmpty()) {
        Token = first;
        FoundError(err::E30297);
    }
    // A second DEFAULT on the same column gives E30299 with the field name.
    if (Def.newDefaultValue) throw EVOZException::Fmt(err::E30299, Def.FieldName);
    Def.newDefaultValue = true;
    // The NULL keyword gives a null default without evaluating anything.
    if (TVOZLexer::IsReservedWord(first, rwNULL)) {
        Def.DefaultValue.SetNull();
    } else {
        try {
            // The value is computed now and stored as text, then cast by the kind of its first
            // token. For example, DEFAULT 2+3 starts with an integer token, so its text is cast to
            // a 64-bit integer.
            TVOZVariant* value = expression.GetValue(true);
            if (value == nullptr || value->IsNull()) {
                Def.DefaultValue.SetNull();
            } else {
                Def.DefaultValue.SetDataAsWideString(value->GetDataAsWideString());
                if (first.TokenType == tktInt) Def.DefaultValue.Cast(bftSignedInt64);
                else if (first.TokenType == tktFloat) Def.DefaultValue.Cast(bftDouble);
            }
        } catch (const rtl::Exception&) {
            // An evaluation failure is reported at the expression's first token as E30297.
            Token = first;
            FoundError(err::E30297);
        }
    }
    // Re-reads the current token after the expression, for the option loop.
    GetCurrentToken();
}

namespace {

// MINVALUE / MAXVALUE v as a 64-bit integer, or NULL for NOMINVALUE /
// NOMAXVALUE.
}  // namespace

// A limit of a MINVALUE or MAXVALUE clause (its NO form a NULL), with the
// minus sign before the number that belongs to it.
void TVOZDDLTableManipulation::ParseLimit(bool IsNo, TVOZVariant& Value) {
    // A NO form reads no token, so the NO word stays current.
    if (IsNo) {
        Value.SetNull();
        return;
    }
    GetNextToken(0, &err::E30161);
    std::string text;
    // A leading "-" is joined to the number, e.g. "- 5" becomes "-5". The token's kind is not
    // checked; the Cast to bftSignedInt64 turns the text into the value.
    if (IsSymbol(u"-")) {
        text.push_back('-');
        GetNextToken(0, &err::E30161);
    }
    text += rtl::WideToCp1256(Token.Text);
    Value.SetDataAsAnsiString(text);
    Value.Cast(bftSignedInt64);
}

void TVOZDDLTableManipulation::ParseMinValue(TSQLFieldDef& Def) {
    ParseLimit(IsWord(rwNOMINVALUE), Def.MinValue);
    Def.newMinValue = true;
    // ParseLimit leaves the number or NO word current; this moves on to the next option.
    GetNextToken();
}

void TVOZDDLTableManipulation::ParseMaxValue(TSQLFieldDef& Def) {
    ParseLimit(IsWord(rwNOMAXVALUE), Def.MaxValue);
    Def.newMaxValue = true;
    GetNextToken();
}

// Adds a one-field primary index on this column with both field flags off; KEY after PRIMARY is
// optional.
void TVOZDDLTableManipulation::ParseFieldPrimaryKey(TSQLFieldDef& Def) {
    TVOZSQLIndex index;
    index.Primary = true;
    index.IndexFields.push_back({Def.FieldName, false, false});
    Indexes.push_back(std::move(index));
    GetNextToken();
    if (IsWord(rwKEY)) GetNextToken();
}

// Adds an unnamed unique index on this column alone.
void TVOZDDLTableManipulation::ParseFieldUnique(TSQLFieldDef& Def) {
    TVOZSQLIndex index;
    index.Unique = true;
    index.IndexFields.push_back({Def.FieldName, false, false});
    Indexes.push_back(std::move(index));
    GetNextToken();
}

// Form: PRIMARY [KEY] [name] (fields).
void TVOZDDLTableManipulation::ParsePrimaryKey() {
    TVOZSQLIndex index;
    index.Primary = true;
    GetNextToken(0, &err::E30161);
    // KEY is optional; a token other than "(" is then taken as the index name.
    if (IsWord(rwKEY)) GetNextToken(0, &err::E30161);
    if (!IsKind(tktLeftParenthesis)) {
        index.IndexName = NameText();
        GetNextToken(0, &err::E30161);
    }
    if (!IsKind(tktLeftParenthesis)) TokenExpected(err::E30226, "(");
    ParseIndexFields(index);
    Indexes.push_back(std::move(index));
}

// Form: [UNIQUE] INDEX [name] (fields); UNIQUE must be followed by INDEX.
void TVOZDDLTableManipulation::ParseIndex() {
    TVOZSQLIndex index;
    if (IsWord(rwUNIQUE)) {
        index.Unique = true;
        GetNextToken(MakeTokenTypes(tktReservedWord), &err::E30267);
        if (!IsWord(rwINDEX)) FoundError(err::E30268);
    }
    GetNextToken(0, &err::E30161);
    if (!IsKind(tktLeftParenthesis)) {
        // The index name may also be a reserved word.
        if (!IsName() && !IsKind(tktReservedWord)) FoundError(err::E30269);
        index.IndexName = NameText();
        GetNextToken(0, &err::E30161);
        if (!IsKind(tktLeftParenthesis)) TokenExpected(err::E30226, "(");
    }
    ParseIndexFields(index);
    Indexes.push_back(std::move(index));
}

// Entered on "("; each field name may be followed by ASC, DESC, CASE or NOCASE in any order, the
// last of each pair winning. The first token that is none of these ends the field, and the next
// pass reads past it to the next field name.
void TVOZDDLTableManipulation::ParseIndexFields(TVOZSQLIndex& Index) {
    for (;;) {
        GetNextToken(NameOrWord, &err::E30274);
        TVOZIndexField field;
        field.FieldName = NameText();
        for (;;) {
            GetNextToken(0, &err::E30161);
            if (IsWord(rwASC)) field.desc = false;
            else if (IsWord(rwDESC)) field.desc = true;
            else if (IsWord(rwCASE)) field.nocase = false;
            else if (IsWord(rwNOCASE)) field.nocase = true;
            else break;
        }
        Index.IndexFields.push_back(std::move(field));
        // ")" is consumed, so the token after the list is current for ParseTableElementList's ","
        // or ")" check.
        if (IsKind(tktRightParenthesis)) {
            GetNextToken();
            return;
        }
    }
}

}  // namespace voz
