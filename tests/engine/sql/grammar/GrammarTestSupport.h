// Reading an expression text through the grammar and writing the tree it
// built as a compact shape, for the grammar's table tests:
//   column            A, T.A
//   constant          1 (32-bit), 1L (64-bit), 1.5d, 'x' (8-bit), N'x'
//                     (wide), NULL, TRUE, DATE(..), TIME(..), TS(..)
//   comparison        =(A,1) three-valued, =2(A,'x') two-valued,
//                     =2~(A,'x') prefix comparison, =i(..) ignoring case
//   other nodes       the operator's name and the children: AND(..),
//                     NEG(x) for a negation, LIKE[\](A,'a%'), ROUND(x,2,287)
#pragma once

#include <memory>
#include <string>

#include "engine/sql/VOZExpressions.h"
#include "engine/sql/expr/VOZExprNodeDates.h"
#include "engine/sql/grammar/VOZExpressionGrammar.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/EngineErrors.h"

namespace voz_test {

using namespace voz;

inline std::string OperatorText(TVOZExprNode* n) {
    static const char* names[] = {
        "UNDEFINED", "=", "<>", ">", "<", ">=", "<=", "NOT", "AND", "OR", "IN", "NOTIN", "EXISTS", "BETWEEN",
        "NOTBETWEEN", "LIKE", "NOTLIKE", "ISNULL", "ISNOTNULL", "TRUE", "FALSE", "ADD", "SUB", "MUL", "DIV",
        "CONCAT", "UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "LENGTH", "POS", "SUBSTRING", "SUM", "AVG", "MIN",
        "MAX", "COUNT", "COUNTALL", "SYSDATE", "CURRENT_DATE", "CURRENT_TIME", "TODATE", "TOSTRING", "EXTRACT",
        "CAST", "LASTAUTOINC", "MIMETOBIN", "ROWNUM", "ABS", "ACOS", "ASIN", "ATAN", "CEIL", "COS", "EXP",
        "FLOOR", "LOG", "POWER", "RAND", "ROUND", "SIGN", "SIN", "SQR", "SQRT"};
    return names[n->Operator()];
}

inline std::string ConstText(TVOZVariant& v) {
    if (v.IsNull()) return "NULL";
    switch (v.DataType()) {
        case bftSignedInt32: return std::to_string(v.GetDataAsSignedInt32());
        case bftSignedInt64: return std::to_string(v.GetDataAsSignedInt64()) + "L";
        case bftDouble: {
            std::string s = std::to_string(v.GetDataAsDouble());
            while (s.back() == '0') s.pop_back();
            return s + "d";
        }
        case bftLogical: return v.GetDataAsBoolean() ? "TRUE" : "FALSE";
        case bftVarchar: case bftChar: return "'" + v.GetDataAsAnsiString() + "'";
        case bftWideVarchar: case bftWideChar: return "N'" + rtl::WideToCp1256(v.GetDataAsWideString()) + "'";
        case bftDate: return "DATE(" + std::to_string(v.GetDataAsVOZDate()) + ")";
        case bftTime: return "TIME(" + std::to_string(v.GetDataAsVOZTime()) + ")";
        case bftDateTime: return "TS(" + std::to_string(v.GetDataAsTDateTime()) + ")";
        case bftBlob: return "BLOB";
        default: return "?";
    }
}

inline std::string Shape(TVOZExprNode* n) {
    if (n == nullptr) return "nil";
    if (auto* c = dynamic_cast<TVOZExprNodeConst*>(n)) return ConstText(c->Value());
    if (auto* f = dynamic_cast<TVOZExprNodeField*>(n))
        return f->TableName().empty() ? f->FieldName() : f->TableName() + "." + f->FieldName();
    std::string head = OperatorText(n);
    if (auto* cmp = dynamic_cast<TVOZExprNodeComparison*>(n)) {
        if (!cmp->ThreeValueLogic()) head += "2";
        if (cmp->PartialKey()) head += "~";
        if (cmp->CaseInsensitive()) head += "i";
    }
    if (dynamic_cast<TVOZExprNodeArithmetic*>(n) && n->Operator() == doSUB && n->ChildCount() == 1) head = "NEG";
    if (auto* b = dynamic_cast<TVOZExprNodeBoolean*>(n); b && !b->EscapeStr().empty())
        head += "[" + rtl::WideToCp1256(b->EscapeStr()) + "]";
    if (auto* a = dynamic_cast<TVOZExprNodeAggregated*>(n); a && a->Distinct()) head += " DISTINCT";
    if (auto* d = dynamic_cast<TVOZExprNodeDateFunction*>(n); d && n->Operator() == doEXTRACT)
        head += std::to_string(d->ExtractDateTimeField());
    if (dynamic_cast<TVOZExprNodeCase*>(n)) head = "CASE";
    if (n->ChildCount() == 0) return head;
    std::string s = head + "(";
    for (int32_t i = 0; i < n->ChildCount(); ++i) s += (i ? "," : "") + Shape(n->Child(i));
    return s + ")";
}

// Reads Text as a search condition (Condition) or a value expression into
// Expression; the code of the engine error it raised, or 0.
inline int32_t ParseText(TVOZSQLExpression& Expression, const std::u16string& Text, bool Condition) {
    try {
        TVOZLexer lexer(Text, nullptr, false);
        lexer.GetNextCommand();
        if (Condition)
            ParseForBooleanExpression(Expression, nullptr, lexer);
        else
            ParseForValueExpression(Expression, nullptr, lexer);
        return 0;
    } catch (const EVOZException& e) {
        return e.NativeError;
    }
}

// The message of the engine error the parse raised, or "".
inline std::string ParseMessage(const std::u16string& Text, bool Condition) {
    try {
        TVOZSQLExpression e;
        TVOZLexer lexer(Text, nullptr, false);
        lexer.GetNextCommand();
        if (Condition)
            ParseForBooleanExpression(e, nullptr, lexer);
        else
            ParseForValueExpression(e, nullptr, lexer);
        return "";
    } catch (const EVOZException& e) {
        return e.what();
    }
}

}  // namespace voz_test
