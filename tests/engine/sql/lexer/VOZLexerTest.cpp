/*
 * Tests the SQL lexer, which splits a script into commands of tokens, each token carrying a kind,
 * a text, a reserved word and a line and column. Scanning happens in the lexer's constructor, so
 * table cases build a lexer and compare its commands against expected Tok lists through
 * ExpectTokens, and error cases only construct one and check the engine error's code and message.
 * A fixture holding two parameters checks how placeholders become parameter tokens that hold
 * copies of values, how a keepable parse notes value reads, and how clones keep the value bound at
 * the copy. The rest covers parameter lookup by name, the token cursor, commands built by hand,
 * the reserved-word lookup and the text dump.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sql/expr/VOZExprNode.h"
#include "engine/sql/lexer/VOZLexer.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/EngineErrors.h"

namespace voz {
namespace {

using voz_test::ExpectError;

// Expected form of one token; Word is compared only when Kind is tktReservedWord, and any other
// kind must come with rwNone.
struct Tok {
    TTokenType Kind;
    std::u16string Text;
    int32_t Line = 0;    // 0: not checked
    int32_t Column = 0;
    TReservedWord Word = rwNone;
};

// Renders a token text for a trace message: each code unit of 128 or above becomes '#', so a
// three-letter Persian word shows as "###".
std::string Show(const std::u16string& s) {
    std::string r;
    for (char16_t c : s) r += c < 128 ? static_cast<char>(c) : '#';
    return r;
}

// The count is asserted first, so the loop never indexes past the command's tokens; a failed
// ASSERT in this void function just returns.
void ExpectTokens(const TSQLCommand& cmd, const std::vector<Tok>& want, const std::string& where) {
    ASSERT_EQ(cmd.NumTokens(), static_cast<int32_t>(want.size())) << where;
    for (std::size_t i = 0; i < want.size(); ++i) {
        const TToken& t = cmd.Tokens[i];
        // Labels every failure below with the case name, the token's index and the text actually
        // scanned.
        SCOPED_TRACE(where + ": token " + std::to_string(i) + " '" + Show(t.Text) + "'");
        EXPECT_EQ(t.TokenType, want[i].Kind);
        EXPECT_EQ(t.Text, want[i].Text);
        if (want[i].Kind == tktReservedWord) EXPECT_EQ(t.ReservedWord, want[i].Word);
        else EXPECT_EQ(t.ReservedWord, rwNone);
        // Position is checked only when the expected Line is nonzero, so RW and brace cases
        // without numbers skip it.
        if (want[i].Line) {
            EXPECT_EQ(t.LineNum, want[i].Line);
            EXPECT_EQ(t.ColumnNum, want[i].Column);
        }
    }
}

// One script and its expected tokens per command; an empty Commands means the script yields no
// command at all, as for comments only.
struct LexCase {
    const char* Name;
    std::u16string Script;
    std::vector<std::vector<Tok>> Commands;
};

// Line and column default to 0, so a reserved word built without them has its position left
// unchecked.
const Tok RW(TReservedWord w, std::u16string text, int32_t line = 0, int32_t col = 0) {
    return Tok{tktReservedWord, std::move(text), line, col, w};
}

TEST(VOZLexer, TokensKindsAndPositions) {
    const std::vector<LexCase> cases = {
        {"to-do query over two lines", u"Select * From tbToDo\r\nWhere (TState = 1)",
         {{RW(rwSELECT, u"Select", 1, 1), {tktString, u"*", 1, 8}, RW(rwFROM, u"From", 1, 10),
           {tktString, u"tbToDo", 1, 15}, RW(rwWHERE, u"Where", 2, 1), {tktLeftParenthesis, u"(", 2, 7},
           {tktString, u"TState", 2, 8}, {tktString, u"=", 2, 15}, {tktInt, u"1", 2, 17},
           {tktRightParenthesis, u")", 2, 18}}}},
        {"empty statements vanish", u"select * from t; ; select 1;",
         {{RW(rwSELECT, u"select"), {tktString, u"*"}, RW(rwFROM, u"from"), {tktString, u"t"}},
          {RW(rwSELECT, u"select"), {tktInt, u"1"}}}},
        {"comments only", u"-- nothing\n/* at all */", {}},
        {"line comment then a new line", u"SELECT x -- note\nFROM t",
         {{RW(rwSELECT, u"SELECT", 1, 1), {tktString, u"x", 1, 8}, RW(rwFROM, u"FROM", 2, 1), {tktString, u"t", 2, 6}}}},
        {"line comment ends the word before it", u"a--c\nFROM",
         {{{tktString, u"a", 1, 1}, RW(rwFROM, u"FROM", 2, 1)}}},
        {"block comment ends the word before it", u"a/**/b", {{{tktString, u"a", 1, 1}, {tktString, u"b", 1, 6}}}},
        {"block comment counts its lines", u"/* one\ntwo */ x", {{{tktString, u"x", 2, 8}}}},
        {"line comment at the end of the script", u"a -- b", {{{tktString, u"a"}}}},
        {"exponent sign stays in the number", u"1E+5-2", {{{tktFloat, u"1E+5"}, {tktString, u"-"}, {tktInt, u"2"}}}},
        {"exclamation before a word", u"!a", {{{tktString, u"!"}, {tktString, u"a"}}}},
        {"unclosed block comment runs to the end", u"x /* y", {{{tktString, u"x"}}}},
        {"doubled apostrophe", u"'it''s'", {{{tktQuotedString, u"it's", 1, 1}}}},
        {"double quotes are a string", u"\"a\"\"b\" x", {{{tktQuotedString, u"a\"b"}, {tktString, u"x", 1, 8}}}},
        {"bracketed name keeps its blank", u"[Order Details]", {{{tktBracketedString, u"Order Details"}}}},
        {"bracketed reserved word", u"[absolute]", {{{tktBracketedString, u"absolute"}}}},
        {"reserved word in any case", u"absolute AbSoLuTe", {{RW(rwABSOLUTE, u"absolute"), RW(rwABSOLUTE, u"AbSoLuTe")}}},
        {"backquoted reserved word is a name", u"`select`", {{{tktString, u"select"}}}},
        {"backquote escapes", u"`a\\b``c`", {{{tktString, u"ab`c"}}}},
        {"float with exponent", u"1.5e+3", {{{tktFloat, u"1.5e+3"}}}},
        {"leading dot", u".5", {{{tktFloat, u".5"}}}},
        {"trailing dot", u"1.", {{{tktFloat, u"1."}}}},
        {"plus between numbers", u"1+2", {{{tktInt, u"1"}, {tktString, u"+"}, {tktInt, u"2"}}}},
        {"minus between words", u"a-b", {{{tktString, u"a"}, {tktString, u"-"}, {tktString, u"b"}}}},
        {"qualified name", u"T.Name", {{{tktString, u"T"}, {tktDot, u"."}, {tktString, u"Name"}}}},
        {"not equal", u"a<>b", {{{tktString, u"a"}, {tktString, u"<>"}, {tktString, u"b"}}}},
        {"less or equal", u"a<=b>=c>d", {{{tktString, u"a"}, {tktString, u"<="}, {tktString, u"b"}, {tktString, u">="},
                                           {tktString, u"c"}, {tktString, u">"}, {tktString, u"d"}}}},
        {"concatenation", u"x||y", {{{tktString, u"x"}, {tktString, u"||"}, {tktString, u"y"}}}},
        {"exclamation and equals", u"a!=b",
         {{{tktString, u"a", 1, 1}, {tktString, u"!", 1, 2}, {tktString, u"=", 1, 3}, {tktString, u"b", 1, 4}}}},
        {"comma and parentheses", u"f(a,b)", {{{tktString, u"f"}, {tktLeftParenthesis, u"("}, {tktString, u"a"},
                                               {tktComma, u","}, {tktString, u"b"}, {tktRightParenthesis, u")"}}}},
        {"carriage return takes no column", u"a\r\n\r\n  b", {{{tktString, u"a", 1, 1}, {tktString, u"b", 3, 3}}}},
        {"tab counts one column", u"\tx", {{{tktString, u"x", 1, 2}}}},
        {"line feed inside a string", u"'a\nb' c", {{{tktQuotedString, u"a\nb", 1, 1}, {tktString, u"c", 2, 4}}}},
        {"Persian letters continue a word", u"\u063A\u0644\u0637 x", {{{tktString, u"\u063A\u0644\u0637"}, {tktString, u"x", 1, 5}}}},
        {"underscore and digits continue a word", u"tb_1x", {{{tktString, u"tb_1x"}}}},
        {"apostrophe after a word continues it", u"N'a'", {{{tktString, u"N'a'"}}}},
        {"a long word then a column after it", u"abcdefghij k",
         {{{tktString, u"abcdefghij", 1, 1}, {tktString, u"k", 1, 12}}}},
        {"letters of other scripts inside a run of ASCII ones", u"ab\u0628cd_9 e",
         {{{tktString, u"ab\u0628cd_9", 1, 1}, {tktString, u"e", 1, 9}}}},
        {"a word ends at a dot, a sign, an operator and a comment", u"t1.c2+x_y*z9--c\nw",
         {{{tktString, u"t1", 1, 1}, {tktDot, u".", 1, 3}, {tktString, u"c2", 1, 4}, {tktString, u"+", 1, 6},
           {tktString, u"x_y", 1, 7}, {tktString, u"*", 1, 10}, {tktString, u"z9", 1, 11}, {tktString, u"w", 2, 1}}}},
        {"a placeholder's name is a word", u":p_1,?2;x", {{{tktString, u":p_1", 1, 1}, {tktComma, u",", 1, 5},
                                                         {tktString, u"?2", 1, 6}}, {{tktString, u"x", 1, 9}}}},
        {"reserved words found after a run", u"SELECT_ SELECT1 select", {{{tktString, u"SELECT_"},
                                                                        {tktString, u"SELECT1"}, RW(rwSELECT, u"select", 1, 17)}}},
    };
    for (const auto& c : cases) {
        // The third argument true keeps placeholders as plain words, as
        // NoParamsLeavesPlaceholdersAsWords shows, which lets the ":p_1,?2" case scan with no
        // parameter list.
        TVOZLexer lexer(c.Script, nullptr, true);
        // Asserted so that a wrong command count stops the case before Commands is indexed.
        ASSERT_EQ(lexer.NumCommands(), static_cast<int32_t>(c.Commands.size())) << c.Name;
        for (std::size_t i = 0; i < c.Commands.size(); ++i) ExpectTokens(lexer.Commands[i], c.Commands[i], c.Name);
    }
}

// A script, the native code it must raise and the full message text, including the position and
// the code suffix.
struct ErrorCase {
    std::u16string Script;
    int32_t Code;
    std::string Message;
};

// Positions in messages point at the offending place: in "12abc" the letter at column 3, in "(a"
// the unmatched parenthesis at column 1, and an invalid number is quoted whole from its first
// character, so "x = 2E" reports '2E' at column 5.
TEST(VOZLexer, ScanningErrorsNameTheirPlace) {
    const std::vector<ErrorCase> cases = {
        {u"12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 3 - Native error: 30062"},
        {u"select\n 1_0", 30062, "Invalid numeric symbol '_' at line 2, column 3 - Native error: 30062"},
        {u"(a", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
        {u"f((a) ; x", 30059, "Missing symbol ')' at line 1, column 3 - Native error: 30059"},
        {u"a)", 30060, "Unexpected symbol ')' found at line 1, column 2 - Native error: 30060"},
        {u"'abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
        {u"x\n  [abc", 30061, "Unterminated string at line 2, column 3 - Native error: 30061"},
        {u"(x 'abc", 30059, "Missing symbol ')' at line 1, column 1 - Native error: 30059"},
        {u"1.2.3", 30065, "Invalid number '1.2.3' at line 1, column 1 - Native error: 30065"},
        {u"x = 2E", 30065, "Invalid number '2E' at line 1, column 5 - Native error: 30065"},
        {u"2e+", 30065, "Invalid number '2e+' at line 1, column 1 - Native error: 30065"},
        {u"1e5e3", 30065, "Invalid number '1e5e3' at line 1, column 1 - Native error: 30065"},
        // an unterminated quoted name is reported as such, not looked up
        {u"x = :'abc", 30061, "Unterminated string at line 1, column 5 - Native error: 30061"},
        {u"`abc", 30061, "Unterminated string at line 1, column 1 - Native error: 30061"},
        {u"x.5.", 30065, "Invalid number '.5.' at line 1, column 2 - Native error: 30065"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        // Constructing the lexer is enough to raise, because the whole script is scanned there.
        ExpectError([&] { TVOZLexer lexer(c.Script, nullptr, true); }, c.Code, c.Message);
    }
}

// The unclosed "(" at column 18 of the second command raises during construction, so the first
// command is never handed out.
TEST(VOZLexer, ErrorInALaterCommandStopsTheScript) {
    ExpectError([] { TVOZLexer lexer(u"select 1; select (2", nullptr, true); }, 30059,
                "Missing symbol ')' at line 1, column 18 - Native error: 30059");
}

// Entry 0 is "day" = 5 and entry 1 is "Name" = a Persian text; tests below reach them by index
// through GetValue.
class VOZLexerParams : public ::testing::Test {
protected:
    void SetUp() override {
        auto* day = Params.AddCreated();
        day->SetName(u"day");
        day->SetAsInteger(5);
        auto* name = Params.AddCreated();
        name->SetName(u"Name");
        name->SetAsWideString(u"\u0639\u0644\u06CC");
    }
    TVOZSQLParams Params;
};

TEST_F(VOZLexerParams, NamedPlaceholderBindsACopyByName) {
    // Three spellings of a named placeholder: bare, quoted and bracketed. They give 11 tokens,
    // with the placeholders at indices 2, 6 and 10, and the names differ in case from the entries
    // they find.
    TVOZLexer lexer(u"Day = :Day and n = :'NAME' and m = :[name]", &Params, false);
    ASSERT_EQ(lexer.NumCommands(), 1);
    const auto& t = lexer.Commands[0].Tokens;
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[2].TokenType, tktParameter);
    // The token's text is the name as written, without the colon or quotes.
    EXPECT_EQ(t[2].Text, u"Day");
    ASSERT_NE(t[2].ParamValue(), nullptr);
    EXPECT_EQ(t[2].ParamValue()->AsInteger(), 5);
    // The token's value is a different object from the entry's, so the later change of the entry
    // to 6 does not reach it.
    EXPECT_NE(t[2].ParamValue(), static_cast<TVOZVariant*>(Params.GetValue(0)));
    Params.GetValue(0)->SetAsInteger(6);  // the bound copy stays
    EXPECT_EQ(t[2].ParamValue()->AsInteger(), 5);
    for (int i : {6, 10}) {
        EXPECT_EQ(t[i].TokenType, tktParameter);
        ASSERT_NE(t[i].ParamValue(), nullptr);
        EXPECT_EQ(t[i].ParamValue()->AsWideString(), u"\u0639\u0644\u06CC");
    }
    // The quoted form keeps the spelling "NAME", not the entry's "Name".
    EXPECT_EQ(t[6].Text, u"NAME");
}

// A parse the processor may keep reads of a placeholder only its type and
// NULL-ness, which the kept parse is kept for; a read of the value itself
// goes through the token, which notes it, so that the parse is not kept for
// another value. A node holding the value that reads it during such a
// parse without that note, as a new grammar rule might, stops a debug
// build; after the note, and after the parse, it reads freely.
TEST_F(VOZLexerParams, AKeepableParseReadsAValueOnlyByNotingIt) {
    // Token 2 is the placeholder after "x" and "=".
    TVOZLexer lexer(u"x = :day", &Params, false);
    const TToken& t = lexer.Commands[0].Tokens[2];
    std::unique_ptr<TVOZExprNodeConst> node;
    {
        TVOZLexer::TKeepableParse parse(lexer);
        EXPECT_TRUE(t.HasParamValue());
        // Type and NULL-ness are read through the token without setting the note that
        // ValueShapesParse reports.
        EXPECT_EQ(t.ParamDataType(), Params.GetValue(0)->DataType());
        EXPECT_FALSE(t.ParamIsNull());
        // Building a constant node linked to the parameter does not set the note either.
        node = TVOZExprNodeConst::FromParameter(t.ParamLink());
        EXPECT_FALSE(lexer.ValueShapesParse());
#ifndef NDEBUG
        // The death check runs only in builds without NDEBUG, where the guarded read stops the
        // process.
        EXPECT_DEATH((void)node->GetDataValue().AsInteger(), "read by a parse that may be kept");
#endif
        // Reading through the token's ParamValue sets the note, after which the node's own read of
        // the same value succeeds.
        EXPECT_EQ(t.ParamValue()->AsInteger(), 5);
        EXPECT_TRUE(lexer.ValueShapesParse());
        EXPECT_EQ(node->GetDataValue().AsInteger(), 5);
    }
    {
        TVOZLexer::TKeepableParse parse(lexer);
        // A new TKeepableParse on the same lexer starts with the note cleared.
        EXPECT_FALSE(lexer.ValueShapesParse()) << "each parse notes afresh";
    }
    // Outside any keepable parse the node reads its value without a note.
    EXPECT_EQ(node->GetDataValue().AsInteger(), 5) << "a run reads what it was bound to";
}

// A prepared statement plans each run from a copy of its parsed WHERE: a
// copy of a placeholder's node holds the value bound when it was made,
// whatever its length or NULL-ness, and keeps it when the placeholder is
// bound again; a literal's copy holds the literal.
TEST_F(VOZLexerParams, ACopyOfAPlaceholderHoldsTheValueBoundAtTheCopy) {
    TVOZLexer lexer(u"n = :Name", &Params, false);
    // A node linked to the placeholder for "Name", entry 1, at token 2.
    const std::unique_ptr<TVOZExprNodeConst> node =
        TVOZExprNodeConst::FromParameter(lexer.Commands[0].Tokens[2].ParamLink());
    TVOZVariant lit;
    lit.SetAsWideString(u"lit");
    // A literal node, cloned on every round to show that rebinding leaves its copies holding
    // "lit".
    const TVOZExprNodeConst literal(lit);
    const std::vector<std::optional<std::u16string>> values = {
        u"a much longer text than the one bound first", u"x", std::nullopt, u"\u0639\u0644\u06CC"};
    std::vector<std::unique_ptr<TVOZExprNode>> copies;
    for (const auto& value : values) {
        if (value)
            Params.GetValue(1)->SetAsWideString(*value);
        else
            Params.GetValue(1)->SetNull();
        // The entry is changed and rebound before each clone; the clone is taken after the rebind.
        lexer.Rebind(&Params);
        copies.push_back(node->Clone());
        const std::unique_ptr<TVOZExprNode> literalCopy = literal.Clone();
        EXPECT_EQ(literalCopy->GetDataValue().AsWideString(), u"lit");
    }
    // Checked only after every rebind, so copy 2 must still be NULL and copy 0 must still hold the
    // long text.
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        TVOZVariant& held = copies[i]->GetDataValue();
        ASSERT_EQ(held.GetIsNull(), !values[i]);
        if (values[i]) {
            EXPECT_EQ(held.AsWideString(), *values[i]);
        }
    }
}

TEST_F(VOZLexerParams, QueryPlaceholdersTakeEntriesInScriptOrder) {
    // Question marks take entries by position across the whole script, not per command: the first
    // "?" takes entry 0 (5) and the second, in the next command, entry 1.
    TVOZLexer lexer(u"select ? ; select x from t where a = ?", &Params, false);
    ASSERT_EQ(lexer.NumCommands(), 2);
    const TToken& first = lexer.Commands[0].Tokens[1];
    const TToken& second = lexer.Commands[1].Tokens.back();
    EXPECT_EQ(first.TokenType, tktParameter);
    // A "?" gets a generated name, numbered from 1 in script order.
    EXPECT_EQ(first.Text, u"Param1");
    EXPECT_EQ(first.ParamValue()->AsInteger(), 5);
    EXPECT_EQ(second.TokenType, tktParameter);
    EXPECT_EQ(second.Text, u"Param2");
    EXPECT_EQ(second.ParamValue()->AsWideString(), u"\u0639\u0644\u06CC");
}

TEST_F(VOZLexerParams, NoParamsLeavesPlaceholdersAsWords) {
    // With true as the third argument, placeholders stay tktString words even though a parameter
    // list is given, and carry no value.
    TVOZLexer lexer(u"? :day", &Params, true);
    const auto& t = lexer.Commands[0].Tokens;
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].TokenType, tktString);
    EXPECT_EQ(t[0].Text, u"?");
    EXPECT_EQ(t[1].TokenType, tktString);
    EXPECT_EQ(t[1].Text, u":day");
    EXPECT_EQ(t[1].ParamValue(), nullptr);
}

TEST_F(VOZLexerParams, MissingValuesRaiseADefinedError) {
    // A name with no entry, and a third "?" when only two entries exist, both raise 30358 naming
    // the placeholder, Param3 for the latter.
    const std::vector<ErrorCase> cases = {
        {u":month", 30358, "Value for parameter 'month' not found - Native error: 30358"},
        // beyond the two supplied values: a missing value, not a bad index
        {u"? ? ?", 30358, "Value for parameter 'Param3' not found - Native error: 30358"},
    };
    for (const auto& c : cases) ExpectError([&] { TVOZLexer lexer(c.Script, &Params, false); }, c.Code, c.Message);
    // With no parameter list a "?" is reported with an empty name, while a named placeholder keeps
    // its name.
    ExpectError([] { TVOZLexer lexer(u"a = ?", nullptr, false); }, 30358,
                "Value for parameter '' not found - Native error: 30358");
    ExpectError([] { TVOZLexer lexer(u"a = :x", nullptr, false); }, 30358,
                "Value for parameter 'x' not found - Native error: 30358");
}

TEST_F(VOZLexerParams, ColonBeforeAPersianLetterIsAPlainName) {
    // A third entry whose name is Persian, found by the placeholder below with the colon stripped
    // from its text.
    auto* p = Params.AddCreated();
    p->SetName(u"\u0627\u0644\u0641");
    p->SetAsInteger(9);
    TVOZLexer lexer(u":\u0627\u0644\u0641", &Params, false);
    const TToken& t = lexer.Commands[0].Tokens[0];
    EXPECT_EQ(t.TokenType, tktParameter);
    EXPECT_EQ(t.Text, u"\u0627\u0644\u0641");
    EXPECT_EQ(t.ParamValue()->AsInteger(), 9);
}

// Lookup folds only the letters a to z. With "Alpha" and "alpha" both present, "ALPHA" finds entry
// 0, the first one, and "ÉTÉ" misses "Été" because É and é are not folded.
TEST(VOZSQLParams, NamesCompareWithoutAsciiCaseOnly) {
    TVOZSQLParams params;
    params.AddCreated()->SetName(u"Alpha");
    params.AddCreated()->SetName(u"alpha");
    params.AddCreated()->SetName(u"\u00C9t\u00E9");
    EXPECT_EQ(params.GetParamByName(u"ALPHA"), params.GetValue(0));
    EXPECT_EQ(params.GetParamByName(u"\u00C9T\u00C9"), nullptr);  // only a..z fold
    EXPECT_EQ(params.GetParamByName(u"\u00C9T\u00E9"), params.GetValue(2));
    EXPECT_EQ(params.GetParamByName(u"beta"), nullptr);
    auto replacement = std::make_unique<TVOZSQLParam>();
    replacement->SetName(u"Beta");
    // SetValue replaces entry 1 in place: the count stays 3 and the new entry is found by its own
    // name.
    params.SetValue(1, std::move(replacement));
    EXPECT_EQ(params.Count(), 3);
    EXPECT_EQ(params.GetParamByName(u"BETA"), params.GetValue(1));
    params.Clear();
    EXPECT_EQ(params.Count(), 0);
}

TEST(VOZLexer, CursorOverTokens) {
    // Tokens of the first command: select 0, a 1, "," 2, b 3, from 4, t 5; "drop" is a second
    // command.
    TVOZLexer lexer(u"select a , b from t; drop", nullptr, true);
    TToken tok;
    // No current token exists until GetNextCommand selects a command.
    EXPECT_FALSE(lexer.GetCurrentToken(tok));  // no command yet
    ASSERT_TRUE(lexer.GetNextCommand());
    ASSERT_TRUE(lexer.GetCurrentToken(tok));
    EXPECT_EQ(tok.Text, u"select");
    // LookNextToken reads the next token without moving the cursor, which stays at 0.
    ASSERT_TRUE(lexer.LookNextToken(tok));
    EXPECT_EQ(tok.Text, u"a");
    EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
    // Skips forward to the next token of the given kinds, here "from" at index 4.
    ASSERT_TRUE(lexer.GetNextSpecifiedToken(tok, MakeTokenTypes(tktReservedWord)));
    EXPECT_EQ(tok.Text, u"from");
    EXPECT_EQ(lexer.GetCurrentTokenNo(), 4);
    // Jumps back to index 1 and fills tok with "a".
    EXPECT_TRUE(lexer.SetCurrentTokenNo(1, tok));
    EXPECT_EQ(tok.Text, u"a");
    EXPECT_TRUE(lexer.GetNextToken(tok));
    EXPECT_EQ(tok.TokenType, tktComma);
    // No tktInt follows, so the search fails, clears tok to tktNone with empty text and leaves the
    // cursor past the last token.
    EXPECT_FALSE(lexer.GetNextSpecifiedToken(tok, MakeTokenTypes(tktInt)));
    EXPECT_EQ(tok.TokenType, tktNone);
    EXPECT_TRUE(tok.Text.empty());
    EXPECT_FALSE(lexer.GetCurrentToken(tok));
    const int32_t end = lexer.GetCurrentTokenNo();
    // GetNextToken moves the cursor on even when it fails, so the index grows by one past the end.
    EXPECT_FALSE(lexer.GetNextToken(tok));  // moves on in every case
    EXPECT_EQ(lexer.GetCurrentTokenNo(), end + 1);
    EXPECT_FALSE(lexer.SetCurrentTokenNo(99));
    ASSERT_TRUE(lexer.GetNextCommand());
    EXPECT_TRUE(lexer.GetCurrentToken(tok));
    EXPECT_TRUE(TVOZLexer::IsReservedWord(tok, rwDROP));
    // rwNone is accepted for this reserved-word token as well as its own word.
    EXPECT_TRUE(TVOZLexer::IsReservedWord(tok, rwNone));
    EXPECT_FALSE(TVOZLexer::IsReservedWord(tok, rwSELECT));
    // At the end of the script GetNextCommand keeps returning false.
    EXPECT_FALSE(lexer.GetNextCommand());
    EXPECT_FALSE(lexer.GetNextCommand());
}

TEST(VOZLexer, CommandBuiltByHandOwnsItsValues) {
    TVOZSQLParams params;
    params.AddCreated()->SetAsInteger(42);
    // An empty script gives no commands; AddCommand and AddToken build one by hand.
    TVOZLexer built(u"", nullptr, false);
    EXPECT_EQ(built.NumCommands(), 0);
    {
        TVOZLexer source(u"x = ?", &params, false);
        built.AddCommand();
        for (const TToken& t : source.Commands[0].Tokens) built.AddToken(t);
    }  // the source lexer and its values are gone
    TToken tok;
    ASSERT_TRUE(built.GetCurrentToken(tok));
    // After the additions the cursor is at the last added token, index 2, the placeholder.
    EXPECT_EQ(built.GetCurrentTokenNo(), 2);
    ASSERT_NE(tok.ParamValue(), nullptr);
    EXPECT_EQ(tok.ParamValue()->AsInteger(), 42);
}

TEST(VOZLexer, FindReservedWordCoversTheWholeTable) {
    // The result is the word's index in the reserved-word table, or -1 when the text is none;
    // "END-EXEC" shows that a hyphenated word is found and maps to rwEND_EXEC.
    EXPECT_EQ(TVOZLexer::FindReservedWord(u"absolute"), 0);
    EXPECT_EQ(TVOZLexer::FindReservedWord(u"RndUp"), 291);
    EXPECT_EQ(TVOZLexer::FindReservedWord(u"END-EXEC"), rwEND_EXEC);
    EXPECT_EQ(TVOZLexer::FindReservedWord(u"tbToDo"), -1);
}

// Every word is found by its own text in either case, and a text next to
// a word in the order (a prefix of it, the word run on, a letter before or
// after every first letter, a text starting with no letter) is none.
TEST(VOZLexer, FindReservedWordFindsEveryWordAndNothingElse) {
    // The bound is inclusive, so VOZMaxSQLReservedWords is the index of the last word in the
    // table.
    for (int32_t i = 0; i <= VOZMaxSQLReservedWords; ++i) {
        const std::u16string_view word = VOZSQLReservedWords[static_cast<size_t>(i)];
        std::u16string lower(word);
        // Only ASCII capitals are lowered, matching the lookup's own folding.
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        EXPECT_EQ(TVOZLexer::FindReservedWord(word), i) << rtl::WideToCp1256(word);
        EXPECT_EQ(TVOZLexer::FindReservedWord(lower), i) << rtl::WideToCp1256(lower);
        EXPECT_EQ(TVOZLexer::FindReservedWord(std::u16string(word) + u"Q"), -1) << rtl::WideToCp1256(word);
        // When a word with its last letter dropped is also a word, the lookup must return exactly
        // that shorter word, never the longer one.
        if (word.size() > 1 && TVOZLexer::FindReservedWord(word.substr(0, word.size() - 1)) >= 0) {
            EXPECT_EQ(VOZSQLReservedWords[static_cast<size_t>(TVOZLexer::FindReservedWord(
                          word.substr(0, word.size() - 1)))],
                      word.substr(0, word.size() - 1));
        }
    }
    // Texts beside words in the order: empty, single letters, symbols just before and after the
    // letter range, non-ASCII letters, a word cut short and a word run on; each must give -1.
    for (const std::u16string_view none :
         {u"", u"A", u"Z", u"@", u"[", u"_SELECT", u"0AND", u"-AND", u"ZZZZ", u"AAAA", u"\u0627SELECT", u"\u00C4ND",
          u"SELEC", u"SELECTS", u"{AND", u"`AND"})
        EXPECT_EQ(TVOZLexer::FindReservedWord(none), -1) << rtl::WideToCp1256(none);
}

TEST(VOZLexer, Dump) {
    TVOZLexer lexer(u"Select x", nullptr, true);
    // With both flags false the dump lists the command count and each token's text, every line
    // ending in "\r\n"; with both true each token adds its type, reserved word (None when it has
    // none), line and column.
    EXPECT_EQ(lexer.Test(false, false), u"Number of commands: 1\r\nCommand #1:\r\nSelect\r\nx\r\n");
    EXPECT_EQ(lexer.Test(true, true),
              u"Number of commands: 1\r\nCommand #1:\r\nSelect\r\nType = tktReservedWord\r\nReservedWord = SELECT\r\n"
              u"Line = 1\r\nColumn = 1\r\nx\r\nType = tktString\r\nReservedWord = None\r\nLine = 1\r\nColumn = 8\r\n");
}

}  // namespace
}  // namespace voz
