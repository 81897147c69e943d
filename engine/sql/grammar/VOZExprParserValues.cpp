// Value expressions: numeric, string and date arithmetic, literals, NULL,
// column references and bracketed values.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/sql/expr/VOZExprNodeFunctions.h"
#include "engine/sql/expr/VOZExpression.h"
#include "engine/sql/grammar/VOZExprParser.h"
#include "engine/sql/lexer/VOZNestingLevel.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace voz {

namespace {

// Operator tokens are word tokens too; they never name a column.
bool IsOperatorText(const std::u16string& Text) {
    return !Text.empty() && std::u16string_view(u"+-*/=<>|!").find(Text[0]) != std::u16string_view::npos;
}

TVOZExprNodePtr Negation(TVOZExprNodePtr Node) {
    return std::make_unique<TVOZExprNodeArithmetic>(doSUB, std::move(Node), false, false);
}

// A sign before a number written out: the literal's value negated, in the
// type the negation would give (TVOZVariant::InvertValue), so that -11 is a
// constant as 11 is and a comparison with it can be served by an index
// range. A placeholder's value is read at each run and keeps its node; the
// smallest whole number of a type, which has no negation in it, keeps the
// node that reports that when evaluated.
TVOZExprNodePtr NegatedNumber(TVOZExprNodePtr Node) {
    auto* literal = AsConstNode(Node.get());
    if (!literal || literal->IsFromParameter()) return Negation(std::move(Node));
    const TVOZVariant& value = literal->Value();
    const TVOZBaseFieldType type = value.DataType();
    const bool whole = type == bftSignedInt32 || type == bftSignedInt64;
    const bool fraction = type == bftDouble || type == bftExtended || type == bftSingle;
    if (value.IsNull() || !(whole || fraction)) return Negation(std::move(Node));
    if ((type == bftSignedInt32 && value.GetDataAsSignedInt32() == INT32_MIN) ||
        (type == bftSignedInt64 && value.GetDataAsSignedInt64() == INT64_MIN))
        return Negation(std::move(Node));
    literal->Value().InvertValue();
    return Node;
}

// The double a numeric literal stands for. One past the double's range has
// none: that is the overflow arithmetic past the range raises (1e308 * 10),
// here with the literal's place. One too small for a double reads as 0.
double LiteralDouble(const std::string& Text, const TToken& At) {
    double value = 0;
    if (std::from_chars(Text.data(), Text.data() + Text.size(), value).ec != std::errc::result_out_of_range)
        return value;
    long double wide = 0;
    if (!rtl::TryStrToFloat(Text, wide) || !(std::fabs(wide) <= DBL_MAX))
        throw EVOZException::Fmt(err::E30420, At.LineNum, At.ColumnNum);
    return static_cast<double>(wide);
}

}  // namespace

TVOZExprNodePtr TVOZExprParser::ParseValueExpression() {
    return Memo(mkValue, [&]() -> TVOZExprNodePtr {
        static constexpr Production productions[] = {
            &TVOZExprParser::ParseNumericValueExpression, &TVOZExprParser::ParseIntervalValueExpression,
            &TVOZExprParser::ParseDatetimeValueExpression, &TVOZExprParser::ParseCharacterValueExpression,
            &TVOZExprParser::ParseTrueFalseConst,          &TVOZExprParser::ParseNullConst,
            &TVOZExprParser::ParseBlobExpression,
        };
        return FirstOf(productions);
    });
}

// ---------------------------------------------------------------------------
// Numbers

TVOZExprNodePtr TVOZExprParser::ParseNumericValueExpression() {
    return Memo(mkNumeric, [&]() -> TVOZExprNodePtr {
        const int32_t start = SaveState();
        TVOZExprNodePtr result = ParseTerm();
        if (!result) return nullptr;
        if (IsSymbol(u"+") || IsSymbol(u"-")) {
            auto sum = std::make_unique<TVOZExprNodeArithmetic>(doADD, std::move(result), false, false);
            // The sign of each further term is read by its factor: a - b is
            // a + (-b).
            while (IsSymbol(u"+") || IsSymbol(u"-")) {
                TVOZExprNodePtr term = ParseTerm();
                if (!term) return nullptr;
                sum->AddChild(std::move(term));
            }
            result = std::move(sum);
        }
        // A value followed by || is a string: leave it to the string reading,
        // which reads the same primary first.
        if (IsSymbol(u"||")) {
            if (FLastPrimaryStart == start && FLastPrimaryEnd == SaveState())
                Stash(mkPrimary, start, std::move(result));
            return nullptr;
        }
        return result;
    });
}

TVOZExprNodePtr TVOZExprParser::ParseTerm() {
    TVOZExprNodePtr result = ParseFactor();
    if (!result) return nullptr;
    // Each further factor puts the product so far one level deeper.
    std::optional<TVOZNestingLevel> levels;
    while (IsSymbol(u"*") || IsSymbol(u"/")) {
        const TVOZDataOperator op = IsSymbol(u"*") ? doMUL : doDIV;
        if (levels)
            levels->Deepen(Token);
        else
            levels.emplace(LLex, Token);
        GetNextToken();
        TVOZExprNodePtr next = ParseFactor();
        if (!next) return nullptr;
        result = std::make_unique<TVOZExprNodeArithmetic>(op, std::move(result), std::move(next), false, false);
    }
    return result;
}

// A factor takes any number of signs: the one that follows a binary
// operator (a + -b, a - -b, a * -b) and the ones written one after another
// (- -a). Each minus negates what follows it, innermost first, and each
// sign past the first takes a nesting level, as the negations it makes are
// nested nodes.
TVOZExprNodePtr TVOZExprParser::ParseFactor() {
    std::vector<int> signs;
    std::optional<TVOZNestingLevel> levels;
    for (;;) {
        if (!signs.empty() && (IsSymbol(u"+") || IsSymbol(u"-"))) {
            if (levels)
                levels->Deepen(Token);
            else
                levels.emplace(LLex, Token);
        }
        const int sign = ParseSign();
        if (sign == 0) break;
        signs.push_back(sign);
    }
    TVOZExprNodePtr primary = ParseNumericPrimary();
    if (!primary) return nullptr;
    for (auto sign = signs.rbegin(); sign != signs.rend(); ++sign)
        if (*sign == 2) primary = NegatedNumber(std::move(primary));
    return primary;
}

int TVOZExprParser::ParseSign() {
    if (IsSymbol(u"+")) {
        GetNextToken();
        return 1;
    }
    if (IsSymbol(u"-")) {
        GetNextToken();
        return 2;
    }
    return 0;
}

TVOZExprNodePtr TVOZExprParser::ParseNumericPrimary() {
    const int32_t saved = SaveState();
    TVOZExprNodePtr node = ParseValueExpressionPrimary();
    if (node) {
        FLastPrimaryStart = saved;
        FLastPrimaryEnd = SaveState();
    } else {
        RestoreState(saved);
        node = ParseNumericValueFunction();
    }
    // A text or date literal is no number: the string and date readings
    // take it.
    if (auto* c = AsConstNode(node.get()); c && !c->Value().IsNumericDataType()) return nullptr;
    return node;
}

TVOZExprNodePtr TVOZExprParser::ParseValueExpressionPrimary() {
    return Memo(mkPrimary, [&]() -> TVOZExprNodePtr {
        // Brackets, subqueries, CASE and CAST nest through here.
        TVOZNestingLevel level(LLex, Token);
        static constexpr Production productions[] = {
            &TVOZExprParser::ParseUnsignedValueSpecification, &TVOZExprParser::ParseColumnReference,
            &TVOZExprParser::ParseSetFunctionSpecification,
        };
        const int32_t saved = SaveState();
        if (TVOZExprNodePtr node = FirstOf(productions)) return node;
        if (TVOZExprNodePtr subquery = ParseRowSubquery(false, true)) return subquery;
        RestoreState(saved);
        if (TVOZExprNodePtr caseNode = ParseCaseExpression()) return caseNode;
        RestoreState(saved);
        if (IsKind(tktLeftParenthesis)) {
            GetNextToken();
            TVOZExprNodePtr value = ParseValueExpression();
            if (value && IsKind(tktRightParenthesis)) {
                GetNextToken();
                return value;
            }
        }
        RestoreState(saved);
        if (TVOZExprNodePtr cast = ParseCastSpecification()) return cast;
        RestoreState(saved);
        return nullptr;
    });
}

// ---------------------------------------------------------------------------
// Columns

TVOZExprNodePtr TVOZExprParser::ParseColumnReference() {
    if (!IsKind(tktString) && !IsKind(tktBracketedString) && !IsKind(tktReservedWord)) return nullptr;
    if (IsKind(tktString) && IsOperatorText(Token.Text)) return nullptr;
    const bool reserved = IsKind(tktReservedWord);
    std::u16string tableName;
    std::u16string columnName = Token.Text;
    GetNextToken();
    if (IsKind(tktDot)) {
        tableName = std::move(columnName);
        GetNextToken();
        columnName = Token.Text;
        GetNextToken();
    }
    if (IsKind(tktLeftParenthesis)) return nullptr;
    const std::string column = rtl::WideToCp1256(columnName);
    if (reserved) {
        // A reserved word names no column, except in a filter whose table
        // has a column of that name (tables with Year, Month and Day
        // columns are filtered by them).
        TVOZCursor* cursor = FExpression.Cursor();
        TVOZExprNodeField probe(nullptr, column, "");
        int32_t fieldNo = -1;
        if (!tableName.empty() || cursor == nullptr || !probe.FindFieldInCursor(cursor, fieldNo)) return nullptr;
    }
    return std::make_unique<TVOZExprNodeField>(FExpression.Cursor(), column, rtl::WideToCp1256(tableName));
}

// ---------------------------------------------------------------------------
// Literals

TVOZExprNodePtr TVOZExprParser::ParseUnsignedLiteral() {
    const int32_t saved = SaveState();
    if (TVOZExprNodePtr number = ParseUnsignedNumericLiteral()) return number;
    RestoreState(saved);
    return ParseGeneralLiteral();
}

TVOZExprNodePtr TVOZExprParser::ParseUnsignedNumericLiteral() {
    // Told by the token before a node is made: every primary is tried as a
    // number first, and most are columns.
    if (!IsKind(tktInt) && !IsKind(tktFloat)) {
        const TToken* param = Param();
        if (!param || !IsNumericFieldType(param->ParamDataType())) return nullptr;
        TVOZExprNodePtr node = TVOZExprNodeConst::FromParameter(param->ParamLink());
        GetNextToken();
        return node;
    }
    auto node = std::make_unique<TVOZExprNodeConst>();
    TVOZVariant& v = node->Value();
    const std::string text = rtl::WideToCp1256(Token.Text);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (IsKind(tktInt)) {
        int64_t value = 0;
        const auto r = std::from_chars(first, last, value);
        if (r.ec == std::errc() && r.ptr == last) {
            // 2147483647 itself stays 64-bit.
            if (value > -2147483647 && value < 2147483647) {
                v.Clear(bftSignedInt32);
                v.SetDataAsSignedInt32(static_cast<int32_t>(value));
            } else {
                v.Clear(bftSignedInt64);
                v.SetDataAsSignedInt64(value);
            }
        } else {
            // Past the 64-bit range: the nearest double.
            v.Clear(bftDouble);
            v.SetDataAsDouble(LiteralDouble(text, Token));
        }
    } else {
        v.Clear(bftDouble);
        v.SetDataAsDouble(LiteralDouble(text, Token));
    }
    GetNextToken();
    return node;
}

TVOZExprNodePtr TVOZExprParser::ParseGeneralLiteral() {
    const int32_t saved = SaveState();
    if (TVOZExprNodePtr text = ParseCharacterStringLiteral()) return text;
    RestoreState(saved);
    return ParseDateTimeLiteral();
}

TVOZExprNodePtr TVOZExprParser::ParseCharacterStringLiteral() {
    if (IsKind(tktQuotedString)) {
        auto node = std::make_unique<TVOZExprNodeConst>();
        node->Value().Clear(bftWideVarchar);
        node->Value().SetDataAsWideString(Token.Text);
        node->Value().TryToReduceWideStringToAnsiString();
        GetNextToken();
        return node;
    }
    const TToken* param = Param();
    if (param && (IsStringFieldType(param->ParamDataType()) || IsBLOBFieldType(param->ParamDataType()))) {
        auto node = TVOZExprNodeConst::FromParameter(param->ParamLink());
        GetNextToken();
        return node;
    }
    return nullptr;
}

TVOZExprNodePtr TVOZExprParser::ParseDateTimeLiteral() {
    // Each form starts with its reserved word (DATE, TIME, TIMESTAMP): any
    // other token is none of them, told without trying each.
    if (!IsKind(tktReservedWord)) return nullptr;
    const int32_t saved = SaveState();
    if (TVOZExprNodePtr date = ParseDateLiteral()) return date;
    RestoreState(saved);
    if (TVOZExprNodePtr time = ParseTimeLiteral()) return time;
    RestoreState(saved);
    return ParseTimeStampLiteral();
}

namespace {

struct TDateLiteralForm {
    TReservedWord Word;
    const TVOZNativeError& NotQuoted;
    const TVOZNativeError& NotRead;
    const char* Expected;
    TVOZBaseFieldType Type;
};

}  // namespace

// DATE 'YYYY-MM-DD', TIME 'HH:MM:SS', TIMESTAMP 'YYYY-MM-DD HH:MM:SS'.
static TVOZExprNodePtr ParseDateForm(TVOZExprParser& P, const TDateLiteralForm& Form,
                                     bool (*Read)(std::u16string_view, rtl::TDateTime&)) {
    if (!TVOZLexer::IsReservedWord(P.Token, Form.Word)) return nullptr;
    P.GetNextToken();
    if (P.Token.TokenType != tktQuotedString)
        throw EVOZException::Fmt(Form.NotQuoted, P.Token.Text, P.Token.LineNum, P.Token.ColumnNum);
    rtl::TDateTime value = 0;
    if (!Read(P.Token.Text, value))
        throw EVOZException::Fmt(Form.NotRead, Form.Expected, P.Token.Text, P.Token.LineNum,
                                 P.Token.ColumnNum);
    auto node = std::make_unique<TVOZExprNodeConst>();
    node->Value().Clear(Form.Type);
    switch (Form.Type) {
        case bftDate: node->Value().SetDataAsTDate(value); break;
        case bftTime: node->Value().SetDataAsTTime(value); break;
        default: node->Value().SetDataAsTDateTime(value); break;
    }
    P.GetNextToken();
    return node;
}

TVOZExprNodePtr TVOZExprParser::ParseDateLiteral() {
    static const TDateLiteralForm form{rwDATE, err::E20283, err::E20284, "YYYY-MM-DD", bftDate};
    return ParseDateForm(*this, form, ISODateStrToDate);
}

TVOZExprNodePtr TVOZExprParser::ParseTimeLiteral() {
    static const TDateLiteralForm form{rwTIME, err::E20285, err::E20286, "HH:MM:SS", bftTime};
    return ParseDateForm(*this, form, ISOTimeStrToTime);
}

TVOZExprNodePtr TVOZExprParser::ParseTimeStampLiteral() {
    static const TDateLiteralForm form{rwTIMESTAMP, err::E20287, err::E20288, "YYYY-MM-DD", bftDateTime};
    return ParseDateForm(*this, form, ISOTimeStampStrToDateTime);
}

TVOZExprNodePtr TVOZExprParser::ParseNullConst() {
    if (IsWord(rwNULL)) {
        auto node = std::make_unique<TVOZExprNodeConst>();
        node->Value().Clear(bftSignedInt32);
        GetNextToken();
        return node;
    }
    const TToken* param = Param();
    if (param && param->ParamIsNull()) {
        auto node = std::make_unique<TVOZExprNodeConst>();
        node->Value().Clear(param->ParamDataType() == bftUnknown ? bftSignedInt32 : param->ParamDataType());
        GetNextToken();
        return node;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Strings and date arithmetic

TVOZExprNodePtr TVOZExprParser::ParseCharacterValueExpression() {
    return Memo(mkCharacter, [&] { return ParseConcatination(); });
}

// A concatenation, or (without "||" or "+" after the first factor) the
// factor alone: the same value a second reading of the factor would give.
TVOZExprNodePtr TVOZExprParser::ParseConcatination() {
    TVOZExprNodePtr first = ParseCharacterFactor();
    if (!first || !(IsSymbol(u"||") || IsSymbol(u"+"))) return first;
    auto concat = std::make_unique<TVOZExprNodeStringFunction>(doCONCAT, std::move(first), false, false);
    while (IsSymbol(u"||") || IsSymbol(u"+")) {
        GetNextToken();
        if (TVOZExprNodePtr next = ParseCharacterFactor()) concat->AddChild(std::move(next));
    }
    return concat;
}

TVOZExprNodePtr TVOZExprParser::ParseCharacterPrimary() {
    const int32_t saved = SaveState();
    if (TVOZExprNodePtr primary = ParseValueExpressionPrimary()) return primary;
    RestoreState(saved);
    if (TVOZExprNodePtr function = ParseStringValueFunction()) return function;
    RestoreState(saved);
    return ParseDatetimeValueExpression();
}

TVOZExprNodePtr TVOZExprParser::ParseIntervalValueExpression() {
    return Memo(mkInterval, [&]() -> TVOZExprNodePtr {
        const int32_t saved = SaveState();
        if (TVOZExprNodePtr date = ParseDatetimeValueExpression()) {
            const bool minus = IsSymbol(u"-");
            if (!minus && !IsSymbol(u"+")) {
                // The value expression reads this date next: keep it.
                Stash(mkDatetime, saved, std::move(date));
                return nullptr;
            }
            GetNextToken();
            TVOZExprNodePtr amount = ParseValueExpression();
            if (!amount) return nullptr;
            amount = std::make_unique<TVOZExprNodeArithmetic>(minus ? doSUB : doADD, std::move(amount), false, false);
            return std::make_unique<TVOZExprNodeArithmetic>(doADD, std::move(date), std::move(amount), false, false);
        }
        RestoreState(saved);
        if (TVOZExprNodePtr text = ParseStringValueExpression()) {
            if (!IsSymbol(u"-")) {
                // The value expression reads this string next: keep it.
                Stash(mkCharacter, saved, std::move(text));
                return nullptr;
            }
            GetNextToken();
            TVOZExprNodePtr date = ParseDatetimeValueExpression();
            if (!date) return nullptr;
            return std::make_unique<TVOZExprNodeArithmetic>(doADD, std::move(text), Negation(std::move(date)), false,
                                                            false);
        }
        RestoreState(saved);
        GetNextToken();
        if (!IsKind(tktLeftParenthesis)) return nullptr;
        // A bracketed interval nests as deep as its brackets.
        TVOZNestingLevel level(LLex, Token);
        GetNextToken();
        TVOZExprNodePtr inner = ParseIntervalValueExpression();
        if (!inner) return nullptr;
        GetNextToken();
        if (!IsKind(tktRightParenthesis)) TokenExpected(err::E30501, ")");
        GetNextToken();
        return inner;
    });
}

}  // namespace voz
