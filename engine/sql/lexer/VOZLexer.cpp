// The lexer's token cursor, the commands built by hand, and the dump.
#include "engine/sql/lexer/VOZLexer.h"

#include <cassert>
#include <string>

#include "platform/rtl/CodePage.h"

namespace voz {

// Indexed by token type for the dump in Test: the entries must stay in enum order from tktNone
// through tktDot, or Test prints the wrong names.
const std::u16string_view EVOZTokenType[tktDot + 1] = {
    u"tktNone", u"tktString", u"tktQuotedString", u"tktBracketedString", u"tktInt", u"tktFloat",
    u"tktReservedWord", u"tktParameter", u"tktLeftParenthesis", u"tktRightParenthesis", u"tktComma", u"tktDot"};

TVOZLexer::~TVOZLexer() = default;

TSQLCommand& TVOZLexer::Current() {
    // The range check is only an assert; SetCurrentTokenNo and AddToken check the range themselves
    // before calling Current.
    assert(FCurrentCommandNo >= 0 && FCurrentCommandNo < NumCommands());
    return Commands[static_cast<std::size_t>(FCurrentCommandNo)];
}

const TSQLCommand* TVOZLexer::CurrentOrNull() const {
    // Out of range, before the first command or past the last, gives nullptr, so the token readers
    // report no token instead of asserting.
    if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) return nullptr;
    return &Commands[static_cast<std::size_t>(FCurrentCommandNo)];
}

TVOZVariant* TVOZLexer::KeepValue(const TVOZVariant& Value) {
    // The copy is owned by the lexer; being held by unique_ptr, its address stays fixed as
    // FParamValues grows, so tokens can keep pointing at it.
    auto copy = std::make_unique<TVOZVariant>(bftUnknown);
    copy->Assign(Value, true);
    FParamValues.push_back(std::move(copy));
    return FParamValues.back().get();
}

void TVOZLexer::BindToken(TToken& Token, TVOZVariant* Value) {
    Token.LParamValue = Value;
    // Only a token bound to a value gets the lexer's watch; an unbound token has both pointers
    // null.
    Token.LWatch = Value ? &FWatch : nullptr;
}

bool TVOZLexer::GetNextCommand() {
    // The number stops at NumCommands(): with 2 commands, a call from 1 moves to 2 and returns
    // false, and later calls stay at 2.
    if (FCurrentCommandNo < NumCommands()) ++FCurrentCommandNo;
    return FCurrentCommandNo < NumCommands();
}

bool TVOZLexer::GetCurrentToken(TToken& Token) const {
    const TSQLCommand* c = CurrentOrNull();
    if (c && c->CurrentTokenNo >= 0 && c->CurrentTokenNo < c->NumTokens()) {
        Token = c->Tokens[static_cast<std::size_t>(c->CurrentTokenNo)];
        return true;
    }
    // On failure only the type is reset; unlike LookNextToken, the old Text is left in Token.
    Token.TokenType = tktNone;
    return false;
}

bool TVOZLexer::LookNextToken(TToken& Token) const {
    const TSQLCommand* c = CurrentOrNull();
    if (c && c->CurrentTokenNo + 1 >= 0 && c->CurrentTokenNo + 1 < c->NumTokens()) {
        Token = c->Tokens[static_cast<std::size_t>(c->CurrentTokenNo + 1)];
        return true;
    }
    Token.TokenType = tktNone;
    Token.Text.clear();
    return false;
}

bool TVOZLexer::GetNextToken(TToken& Token) {
    const bool found = LookNextToken(Token);
    // The position moves even when no token follows, so it can pass the last token.
    StepForward();
    return found;
}

bool TVOZLexer::GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes) {
    for (;;) {
        // Each skipped token is consumed; at the end of the command the result is false and the
        // skipped tokens stay passed.
        if (!GetNextToken(Token)) return false;
        if (InTokenTypes(TokenTypes, Token.TokenType)) return true;
    }
}

bool TVOZLexer::SetCurrentTokenNo(int32_t TokenNo) {
    if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) return false;
    // The number is stored even when out of range (e.g. -1 or NumTokens()), so a later
    // GetCurrentToken finds no token; only the result reports the range.
    Current().CurrentTokenNo = TokenNo;
    return TokenNo >= 0 && TokenNo < Current().NumTokens();
}

bool TVOZLexer::SetCurrentTokenNo(int32_t TokenNo, TToken& Token) {
    // The first overload's result is ignored; the answer and Token come from GetCurrentToken.
    SetCurrentTokenNo(TokenNo);
    return GetCurrentToken(Token);
}

void TVOZLexer::AddCommand() {
    Commands.emplace_back();
    FCurrentCommandNo = NumCommands() - 1;
}

void TVOZLexer::AddToken(const TToken& Token) {
    // A token added with no current command opens a new one.
    if (FCurrentCommandNo < 0 || FCurrentCommandNo >= NumCommands()) AddCommand();
    TToken copy = Token;
    // The value belongs to the lexer the token came from, which may go first.
    BindToken(copy, copy.LParamValue ? KeepValue(*copy.LParamValue) : nullptr);
    Current().Tokens.push_back(std::move(copy));
    // The token just added becomes current, so GetCurrentToken returns it.
    Current().CurrentTokenNo = Current().NumTokens() - 1;
}

// Builds a dump: the command count, then for each command "Command #n:" and each token's text on
// its own line, followed by its type, reserved word, line and column when bShowDetails is set.
std::u16string TVOZLexer::Test(bool /*bGenerate*/, bool bShowDetails) const {
    auto num = [](int32_t n) { return rtl::Cp1256ToWide(std::to_string(n)); };
    std::u16string out = u"Number of commands: " + num(NumCommands());
    for (int32_t i = 0; i < NumCommands(); ++i) {
        out += Crlf;
        out += u"Command #" + num(i + 1) + u":";
        out += Crlf;
        for (const TToken& t : Commands[static_cast<std::size_t>(i)].Tokens) {
            out += t.Text;
            out += Crlf;
            if (!bShowDetails) continue;
            out += u"Type = ";
            out += EVOZTokenType[t.TokenType];
            out += Crlf;
            if (t.ReservedWord == rwNone) {
                out += u"ReservedWord = None";
            } else {
                out += u"ReservedWord = ";
                // The table is indexed by the reserved word's enum value.
                out += VOZSQLReservedWords[static_cast<std::size_t>(t.ReservedWord)];
            }
            out += Crlf;
            out += u"Line = " + num(t.LineNum);
            out += Crlf;
            out += u"Column = " + num(t.ColumnNum);
            out += Crlf;
        }
    }
    return out;
}

int32_t TVOZLexer::FindReservedWord(std::u16string_view Text) { return voz::FindReservedWord(Text); }

bool TVOZLexer::IsReservedWord(const TToken& Token, TReservedWord ReservedWord) {
    // rwNone matches any reserved-word token; any other value also requires the token's reserved
    // word to equal it.
    return Token.TokenType == tktReservedWord && (ReservedWord == rwNone || Token.ReservedWord == ReservedWord);
}

}  // namespace voz
