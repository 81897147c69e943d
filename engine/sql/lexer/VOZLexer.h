// The SQL lexer: the whole script is cut into commands of tokens once, when
// the lexer is made, so that every parser after it works on a token array
// with a movable position. Parsers try one reading, and when it does not fit
// go back to a saved position and try another (GetCurrentTokenNo /
// SetCurrentTokenNo); the lexer never re-reads the text.
//
// Characters are whole UTF-16 code units; only ASCII characters have a
// meaning of their own, every other character belongs to the word it is in.
// Placeholders bind their values at scanning: ":name" by name, "?" by its
// position among all "?" of the script. The lexer owns the bound copies.
// A prepared statement keeps its lexer: Rebind gives the same tokens the
// values of the next run, as a new scan of the same text would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZVariant.h"
#include "engine/sql/lexer/VOZParamLink.h"
#include "engine/sql/lexer/VOZSQLParams.h"

namespace voz {

enum TTokenType : uint8_t {
    tktNone,
    tktString,            // a word, an operator or a name
    tktQuotedString,      // text between apostrophes or double quotes
    tktBracketedString,   // text between square brackets
    tktInt,
    tktFloat,
    tktReservedWord,
    tktParameter,
    tktLeftParenthesis,
    tktRightParenthesis,
    tktComma,
    tktDot
};

// A set of token kinds, one bit per kind.
using TTokenTypes = uint32_t;
constexpr TTokenTypes TokenTypeBit(TTokenType t) { return TTokenTypes{1} << t; }
template <class... T>
constexpr TTokenTypes MakeTokenTypes(T... t) { return (TTokenTypes{0} | ... | TokenTypeBit(t)); }
constexpr bool InTokenTypes(TTokenTypes set, TTokenType t) { return (set & TokenTypeBit(t)) != 0; }

inline constexpr std::u16string_view Lf = u"\n";
inline constexpr std::u16string_view Cr = u"\r";
inline constexpr std::u16string_view Crlf = u"\r\n";
inline constexpr std::u16string_view Tab = u"\t";

// The kind names tktNone .. tktDot, used by the dump.
extern const std::u16string_view EVOZTokenType[tktDot + 1];

// A token, copied by value. A placeholder's bound value belongs to the
// lexer that made (or took a copy of) the token and lives as long as it; a
// parser reaches it only through the accessors below (see VOZParamLink.h).
struct TToken {
    TTokenType TokenType = tktNone;
    TReservedWord ReservedWord = rwNone;
    std::u16string Text;          // contents without quotes; a parameter's name
    int32_t LineNum = 0;          // where the token starts, from 1
    int32_t ColumnNum = 0;

    // A bound placeholder's type and NULL-ness: what a kept parse is kept
    // for (TVOZLexer::ParamUseValue), so reading them notes nothing.
    bool HasParamValue() const { return LParamValue != nullptr; }
    TVOZBaseFieldType ParamDataType() const { return LParamValue ? LParamValue->DataType() : bftUnknown; }
    bool ParamIsNull() const { return LParamValue != nullptr && LParamValue->IsNull(); }
    // The bound value itself (nullptr for none): what the parse makes of it
    // holds for this value alone, so the lexer notes that its parse cannot
    // be kept for another (TVOZLexer::ValueShapesParse).
    const TVOZVariant* ParamValue() const {
        if (LParamValue && LWatch) LWatch->ValueShapesParse = true;
        return LParamValue;
    }
    // For a node that takes the value anew at every run
    // (TVOZExprNodeConst::FromParameter).
    TVOZParamLink ParamLink() const { return {LParamValue, LWatch}; }
    // No bound value (a token past the end of a command).
    void ClearParamValue() {
        LParamValue = nullptr;
        LWatch = nullptr;
    }

private:
    friend class TVOZLexer;
    TVOZVariant* LParamValue = nullptr;
    TVOZParseWatch* LWatch = nullptr;
};

struct TSQLCommand {
    std::vector<TToken> Tokens;
    int32_t CurrentTokenNo = 0;
    int32_t NumTokens() const { return static_cast<int32_t>(Tokens.size()); }
};

class TVOZLexer {
public:
    // Scans SQLScript at once; a scanning error leaves the constructor.
    // SQLParams is borrowed (may be nullptr); with NoParams set ":" and "?"
    // words stay plain words.
    TVOZLexer(std::u16string_view SQLScript, TVOZSQLParams* SQLParams, bool NoParams);
    ~TVOZLexer();
    TVOZLexer(const TVOZLexer&) = delete;
    TVOZLexer& operator=(const TVOZLexer&) = delete;

    int32_t NumCommands() const { return static_cast<int32_t>(Commands.size()); }
    int32_t CurrentCommandNo() const { return FCurrentCommandNo; }
    const TSQLCommand& Command(int32_t No) const { return Commands[static_cast<std::size_t>(No)]; }

    // Moves to the next command; true while there is one.
    bool GetNextCommand();
    // The token at the position and true; past the end only TokenType
    // becomes tktNone, and false.
    bool GetCurrentToken(TToken& Token) const;
    // The token after the position, without moving; at the end TokenType
    // tktNone and an empty Text, and false.
    bool LookNextToken(TToken& Token) const;
    // LookNextToken, then one step forward in every case.
    bool GetNextToken(TToken& Token);
    // One step forward, as GetNextToken takes it, without a copy of the
    // token: the parsers read the token they step to through
    // GetCurrentToken, so a copy of it on the way is thrown away unread.
    void StepForward() {
        if (FCurrentCommandNo >= 0 && FCurrentCommandNo < NumCommands())
            ++Commands[static_cast<std::size_t>(FCurrentCommandNo)].CurrentTokenNo;
    }
    // Steps forward until a token of one of TokenTypes is current; false
    // when the command ends first.
    bool GetNextSpecifiedToken(TToken& Token, TTokenTypes TokenTypes);
    // Inline: the grammar saves and compares its place at nearly every rule.
    int32_t GetCurrentTokenNo() const {
        return FCurrentCommandNo >= 0 && FCurrentCommandNo < NumCommands()
                   ? Commands[static_cast<std::size_t>(FCurrentCommandNo)].CurrentTokenNo
                   : 0;
    }
    // True when TokenNo lies within the command.
    bool SetCurrentTokenNo(int32_t TokenNo);
    bool SetCurrentTokenNo(int32_t TokenNo, TToken& Token);

    // For parsers that build a command of their own in a lexer made on an
    // empty script: a new empty current command, and a copy of Token
    // appended to it as the current token (a bound value is copied too).
    void AddCommand();
    void AddToken(const TToken& Token);

    // ---- reuse for the next run of the same text ----
    // Binds every placeholder again, in the order of the text, to the
    // values in SQLParams (30358 for the first one without a value, as the
    // scan raises it), and goes back before the first command.
    void Rebind(const TVOZSQLParams* SQLParams);
    // The bound value of every placeholder, in the order of the text.
    int32_t NumParamUses() const { return static_cast<int32_t>(FParamUses.size()); }
    const TVOZVariant& ParamUseValue(int32_t No) const { return *FParamUses[static_cast<std::size_t>(No)].Value; }
    // A parser that reads a bound value for more than its type and
    // NULL-ness (a name, TOP, a LIKE pattern or escape) says so here, or
    // reads it through TToken::ParamValue, which says so: what it read then
    // holds only for that value, and cannot be kept for another.
    void NoteValueShapesParse() { FWatch.ValueShapesParse = true; }
    bool ValueShapesParse() const { return FWatch.ValueShapesParse; }
    // While it lives, the parse over the lexer's text is one the processor
    // may keep: what it notes starts afresh, and a debug build checks that
    // no node reads a bound value unnoted (TVOZParamLink::MayReadValue).
    class TKeepableParse {
    public:
        explicit TKeepableParse(TVOZLexer& Lexer) : FLexer(Lexer) { FLexer.FWatch = {true, false}; }
        ~TKeepableParse() { FLexer.FWatch.Keepable = false; }
        TKeepableParse(const TKeepableParse&) = delete;
        TKeepableParse& operator=(const TKeepableParse&) = delete;

    private:
        TVOZLexer& FLexer;
    };

    // How deeply the readings of this lexer's text nest at present
    // (brackets, subqueries, CASE, operator chains; see TVOZNestingLevel).
    int32_t NestingDepth() const { return FNestingDepth; }
    void SetNestingDepth(int32_t Depth) { FNestingDepth = Depth; }

    // Diagnostic dump of the commands and their tokens. bGenerate has no
    // effect.
    std::u16string Test(bool bGenerate, bool bShowDetails) const;

    // Index 0..291 of Text among the reserved words, or -1.
    static int32_t FindReservedWord(std::u16string_view Text);
    // True for a reserved-word token that is ReservedWord, or any reserved
    // word when ReservedWord is rwNone.
    static bool IsReservedWord(const TToken& Token, TReservedWord ReservedWord);

    std::u16string FSQL;
    TVOZSQLParams* FSQLParams;
    bool FNoParams;
    std::vector<TSQLCommand> Commands;

private:
    class TScanner;
    friend class TScanner;

    TSQLCommand& Current();
    const TSQLCommand* CurrentOrNull() const;
    TVOZVariant* KeepValue(const TVOZVariant& Value);
    // Token takes Value, bound by this lexer.
    void BindToken(TToken& Token, TVOZVariant* Value);

    // A placeholder of the text: its kept value, and what binds it.
    struct TParamUse {
        TVOZVariant* Value;
        std::u16string Name;  // ":name" without the colon; "ParamN" for "?"
        int32_t Position;     // of a "?" among the text's, -1 for ":name"
        // The value found for it at the last Rebind, in FFoundIn.
        const TVOZVariant* Found = nullptr;
    };
    // The value for Use in SQLParams, or nullptr.
    static const TVOZVariant* FindValue(const TVOZSQLParams* SQLParams, const TParamUse& Use);

    int32_t FCurrentCommandNo = -1;
    int32_t FNestingDepth = 0;
    std::vector<std::unique_ptr<TVOZVariant>> FParamValues;
    std::vector<TParamUse> FParamUses;
    // The list the uses' Found values are in, and its stamp then
    // (TVOZSQLParams::Stamp): while both hold, a Rebind looks no name up.
    const TVOZSQLParams* FFoundIn = nullptr;
    uint64_t FFoundStamp = 0;
    TVOZParseWatch FWatch;
};

}  // namespace voz
