// Scanning: the script is read once, character by character. A token in
// progress grows until a character ends it; quoted texts, parentheses and
// commas are read whole and closed at once. Errors name the line and column
// of the character or token at fault.
#include <cassert>

#include "engine/foundation/VOZExcept.h"
#include "engine/sql/lexer/VOZLexer.h"
#include "platform/rtl/CodePage.h"

namespace voz {

namespace {

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// ASCII letters, digits and the underscore: a word in progress takes a run
// of them as it takes each of them, one after another.
bool IsWordChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || IsDigit(c) || c == u'_';
}
bool IsExponentLetter(char16_t c) { return c == u'E' || c == u'e'; }

// Characters that end any token in progress and start one of their own.
bool IsSeparator(char16_t c) {
    switch (c) {
        case u'>': case u'<': case u'=': case u'(': case u')': case u',': case u'/':
        case u'*': case u':': case u'?': case u'|': case u'!':
            return true;
        default:
            return false;
    }
}

// Digits with at most one ".", at least one digit, and an optional exponent
// of E, an optional sign and at least one digit: "12", "1.", ".5", "1.5e+3".
bool IsWellFormedNumber(std::u16string_view t) {
    std::size_t i = 0, digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i == t.size()) return true;
    if (!IsExponentLetter(t[i])) return false;
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++expDigits;
    return expDigits > 0 && i == t.size();
}

}  // namespace

class TVOZLexer::TScanner {
public:
    explicit TScanner(TVOZLexer& Lexer) : L(Lexer), S(Lexer.FSQL) {}

    void Run() {
        while (FPos < S.size()) {
            const char16_t c = S[FPos];
            if (FInProgress && IsWordChar(c) && Tok().TokenType == tktString) {
                // None of these characters ends a word, starts a comment
                // or a command, or changes the word's kind, and none moves
                // to a new line: the run goes in at once.
                std::size_t end = FPos + 1;
                while (end < S.size() && IsWordChar(S[end])) ++end;
                Tok().Text.append(S, FPos, end - FPos);
                FColumn += static_cast<int32_t>(end - FPos);
                FPrev = S[end - 1];
                FPos = end;
                continue;
            }
            const char16_t next = FPos + 1 < S.size() ? S[FPos + 1] : u'\0';
            if (c == u';') {
                CloseCommand();
                Advance();
                continue;
            }
            if (c == u'-' && next == u'-') {
                // A comment ends the token before it: "a--c" then FROM is a, FROM.
                CloseToken();
                while (FPos < S.size() && S[FPos] != u'\n') Advance();
                if (FPos < S.size()) Advance();
                FPrev = u' ';
                continue;
            }
            if (c == u'/' && next == u'*') {
                CloseToken();
                Advance();
                Advance();
                while (FPos < S.size() && !(S[FPos] == u'*' && FPos + 1 < S.size() && S[FPos + 1] == u'/')) Advance();
                if (FPos < S.size()) {
                    Advance();
                    Advance();
                }
                FPrev = u' ';
                continue;
            }
            const bool white = IsWhite(c);
            const bool starts = StartsNewToken(c, white);
            if (FInProgress && (white || starts)) CloseToken();
            if (starts) {
                CreateToken(c);  // advances past what it reads
                FPrev = c;
                continue;
            }
            if (FInProgress && !white) Append(c);
            FPrev = c;
            Advance();
        }
        CloseCommand();
    }

private:
    TToken& Tok() { return L.Current().Tokens.back(); }

    void Advance() {
        const char16_t c = S[FPos++];
        if (c == u'\n') {
            ++FLine;
            FColumn = 1;
        } else if (c != u'\r') {
            ++FColumn;
        }
    }

    bool StartsNewToken(char16_t c, bool white) {
        if (!FInProgress) return !white;
        if (IsSeparator(c)) return true;
        const TTokenType kind = Tok().TokenType;
        if (c == u'.') return kind != tktInt;
        if (kind == tktDot) return !IsDigit(c) && c != u' ';
        if (c == u'+' || c == u'-') {
            if (kind == tktString) return true;
            if (kind == tktInt) return !IsExponentLetter(FPrev);
        }
        return false;
    }

    void Append(char16_t c) {
        TToken& t = Tok();
        if (t.TokenType == tktInt && !IsDigit(c) && c != u'.' && !IsExponentLetter(c) && c != u'+' && c != u'-')
            throw EVOZException::Fmt(err::E30062, std::u16string(1, c), FLine, FColumn);
        if (t.TokenType == tktDot && IsDigit(c)) t.TokenType = tktInt;  // ".5"
        t.Text += c;
    }

    void CreateToken(char16_t c) {
        if (!FCommandStarted) {
            // Room for a short statement's tokens at once (a kilobyte, a
            // block the heap still reuses without sorting its bins: a
            // point look-up with its select list and condition has some
            // ten tokens), instead of a move at every doubling from one.
            static_assert(sizeof(TToken) * 16 <= 1024, "a short statement's tokens fit a kilobyte");
            L.Commands.emplace_back().Tokens.reserve(16);
            L.FCurrentCommandNo = L.NumCommands() - 1;
            FCommandStarted = true;
            FDepth = 0;
        }
        TToken t;
        t.Text.assign(1, c);
        t.LineNum = FLine;
        t.ColumnNum = FColumn;
        L.Current().Tokens.push_back(std::move(t));
        FInProgress = true;
        FQuotedName = false;
        const char16_t next = FPos + 1 < S.size() ? S[FPos + 1] : u'\0';

        if (c == u'\'' || c == u'"') {
            Tok().TokenType = tktQuotedString;
            ReadQuoted(c, 1, false);
            return;
        }
        if (c == u'[') {
            Tok().TokenType = tktBracketedString;
            ReadQuoted(u']', 1, false);
            return;
        }
        if (c == u'`') {
            Tok().TokenType = tktString;
            FQuotedName = true;
            ReadQuoted(u'`', 1, true);
            return;
        }
        if (c == u':' && (next == u'\'' || next == u'"' || next == u'[')) {
            Tok().TokenType = tktString;
            Tok().Text = u":";
            ReadQuoted(next == u'[' ? u']' : next, 2, false);
            return;
        }
        switch (c) {
            case u'(':
                ++FDepth;
                FOpenLine = FLine, FOpenColumn = FColumn;
                Tok().TokenType = tktLeftParenthesis;
                Advance();
                CloseToken();
                return;
            case u')':
                --FDepth;
                FCloseLine = FLine, FCloseColumn = FColumn;
                Tok().TokenType = tktRightParenthesis;
                Advance();
                CloseToken();
                return;
            case u',':
                Tok().TokenType = tktComma;
                Advance();
                CloseToken();
                return;
            case u'.':
                Tok().TokenType = tktDot;
                Advance();
                return;
            default:
                break;
        }
        Tok().TokenType = IsDigit(c) ? tktInt : tktString;
        Advance();
        switch (c) {
            case u'-': case u'+': case u'*': case u'/': case u'=': case u'!':
                CloseToken();
                return;
            case u'|':
                if (next == u'|') TakeSecond();
                CloseToken();
                return;
            case u'<':
                if (next == u'=' || next == u'>') TakeSecond();
                CloseToken();
                return;
            case u'>':
                if (next == u'=') TakeSecond();
                CloseToken();
                return;
            default:
                return;
        }
    }

    void TakeSecond() {
        Tok().Text += S[FPos];
        Advance();
    }

    // Reads a quoted text whose opening takes Skip characters, up to the
    // closing character; a doubled closing character stands for one. In a
    // backquoted name a backslash is dropped and the next character taken
    // as it is (a backquote after it still closes the name unless doubled).
    void ReadQuoted(char16_t Closing, int Skip, bool Backslashes) {
        const int32_t line = FLine, column = FColumn;
        for (int i = 0; i < Skip; ++i) Advance();
        std::u16string text;
        for (;;) {
            if (FPos >= S.size()) {
                FQuoteOpen = true;
                FQuoteLine = line;
                FQuoteColumn = column;
                break;
            }
            char16_t c = S[FPos];
            if (Backslashes && c == u'\\') {
                Advance();
                if (FPos >= S.size()) continue;
                c = S[FPos];
                if (c != Closing) {
                    text += c;
                    Advance();
                    continue;
                }
            }
            if (c == Closing) {
                Advance();
                if (FPos < S.size() && S[FPos] == Closing) {
                    text += Closing;
                    Advance();
                    continue;
                }
                break;
            }
            text += c;
            Advance();
        }
        if (Tok().Text == u":" && Skip == 2)
            Tok().Text += text;
        else
            Tok().Text = std::move(text);
        if (FQuoteOpen) {
            // Unterminated: the command's close reports it; nothing to bind.
            FInProgress = false;
            return;
        }
        CloseToken();
    }

    void CloseToken() {
        if (!FInProgress) return;
        FInProgress = false;
        TToken& t = Tok();
        if (t.TokenType == tktInt) {
            if (!IsWellFormedNumber(t.Text))
                throw EVOZException::Fmt(err::E30065, t.Text, t.LineNum, t.ColumnNum);
            if (t.Text.find_first_of(u".eE") != std::u16string::npos) t.TokenType = tktFloat;
            return;
        }
        if (t.TokenType != tktString || FQuotedName) return;
        if (!L.FNoParams && !t.Text.empty() && (t.Text[0] == u':' || t.Text[0] == u'?')) {
            BindParameter(t);
            return;
        }
        const int32_t word = FindReservedWord(t.Text);
        if (word >= 0) {
            t.TokenType = tktReservedWord;
            t.ReservedWord = static_cast<TReservedWord>(word);
        }
    }

    void BindParameter(TToken& t) {
        TParamUse use{nullptr, {}, -1};
        if (t.Text[0] == u':') {
            use.Name = t.Text.substr(1);
            t.Text = use.Name;
        } else {
            use.Position = FQueryPlaceholders++;
            t.Text = u"Param" + rtl::Cp1256ToWide(std::to_string(use.Position + 1));
            use.Name = t.Text;
        }
        const TVOZVariant* value = FindValue(L.FSQLParams, use);
        // Without a list a "?" has no name to report.
        if (!value) throw EVOZException::Fmt(err::E30358,
                                             std::u16string(L.FSQLParams || use.Position < 0 ? use.Name : u""));
        t.TokenType = tktParameter;
        use.Value = L.KeepValue(*value);
        L.BindToken(t, use.Value);
        L.FParamUses.push_back(std::move(use));
    }

    void CloseCommand() {
        CloseToken();
        FPrev = u' ';
        if (!FCommandStarted) return;
        FCommandStarted = false;
        if (FDepth > 0) throw EVOZException::Fmt(err::E30059, FOpenLine, FOpenColumn);
        if (FDepth < 0) throw EVOZException::Fmt(err::E30060, FCloseLine, FCloseColumn);
        if (FQuoteOpen) throw EVOZException::Fmt(err::E30061, FQuoteLine, FQuoteColumn);
    }

    using TParamUse = TVOZLexer::TParamUse;

    TVOZLexer& L;
    const std::u16string& S;
    std::size_t FPos = 0;
    int32_t FLine = 1, FColumn = 1;
    bool FInProgress = false;
    bool FQuotedName = false;  // the token in progress is a backquoted name
    bool FCommandStarted = false;
    int32_t FDepth = 0;
    int32_t FOpenLine = 0, FOpenColumn = 0, FCloseLine = 0, FCloseColumn = 0;
    bool FQuoteOpen = false;
    int32_t FQuoteLine = 0, FQuoteColumn = 0;
    char16_t FPrev = u' ';
    int32_t FQueryPlaceholders = 0;
};

const TVOZVariant* TVOZLexer::FindValue(const TVOZSQLParams* SQLParams, const TParamUse& Use) {
    if (!SQLParams) return nullptr;
    if (Use.Position < 0) return SQLParams->GetParamByName(Use.Name);
    // A placeholder beyond the supplied values is a missing value, not an
    // index out of range.
    return Use.Position < SQLParams->Count() ? SQLParams->GetValue(Use.Position) : nullptr;
}

void TVOZLexer::Rebind(const TVOZSQLParams* SQLParams) {
    // A list that holds the same parameters under the same names as at the
    // last Rebind gives each placeholder the value it gave then.
    const bool found = SQLParams && SQLParams == FFoundIn && SQLParams->Stamp() == FFoundStamp;
    FFoundIn = nullptr;
    for (TParamUse& use : FParamUses) {
        assert(!found || use.Found == FindValue(SQLParams, use));
        if (!found) use.Found = FindValue(SQLParams, use);
        if (!use.Found) throw EVOZException::Fmt(err::E30358,
                                                 std::u16string(SQLParams || use.Position < 0 ? use.Name : u""));
        // The kept values are the lexer's own and every reader copies them.
        use.Value->OverwriteSameSize(*use.Found);
    }
    if (SQLParams) {
        FFoundIn = SQLParams;
        FFoundStamp = SQLParams->Stamp();
    }
    FCurrentCommandNo = -1;
    for (auto& c : Commands) c.CurrentTokenNo = 0;
    FNestingDepth = 0;
    FWatch = {};
}

TVOZLexer::TVOZLexer(std::u16string_view SQLScript, TVOZSQLParams* SQLParams, bool NoParams)
    : FSQL(SQLScript), FSQLParams(SQLParams), FNoParams(NoParams) {
    TScanner(*this).Run();
    FCurrentCommandNo = -1;
    for (auto& c : Commands) c.CurrentTokenNo = 0;
}

}  // namespace voz
