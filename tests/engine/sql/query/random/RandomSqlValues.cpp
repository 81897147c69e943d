// Values: constants, number and text expressions, signs after operators,
// subqueries that give one value as an operand.
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// [empty-text] no empty text; [case] lowercase only.
std::string TGenerator::TextConst() {
    static const std::vector<std::string> texts = {"a", "b", "c", "ab", "ba", "abc", "bca", "cc", "d", "ca"};
    return "'" + OneOf(texts) + "'";
}

// A negative constant stands bare where signs after operators are made,
// else in brackets (VALUES takes it bare).
std::string TGenerator::IntConst(bool Bracketed) {
    // Values run from -2 to 8, so two of the eleven are negative.
    const int32_t v = Pick(-2, 8);
    return v < 0 && Bracketed && !FShapes.Signs ? "(" + std::to_string(v) + ")" : std::to_string(v);
}

TGenerator::TValue TGenerator::Number(const TScope& Scope, int32_t Depth) {
    // With no depth left only kinds 0 to 2 (a column or a constant) are drawn; otherwise 0 to 11,
    // kind 11 being the subquery of the default case.
    const int32_t kind = Depth <= 0 ? Pick(0, 2) : Pick(0, 11);
    const TRef* col = ColumnOf(Scope, false);
    switch (kind) {
        case 0:
        case 1:
            // Two kinds of three lean to a column; a scope with no number column falls through to
            // a constant.
            if (col) return {col->Sql, col->Nullable};
            [[fallthrough]];
        case 2: return {IntConst(), false};
        case 3: {
            TValue l = Number(Scope, Depth - 1), r = Number(Scope, Depth - 1);
            return {"(" + l.Sql + (Chance(2) ? " + " : " - ") + r.Sql + ")", l.Nullable || r.Nullable};
        }
        case 4: {  // [wrap] a product with a small constant only; [no-division]
            TValue l = Number(Scope, Depth - 1);
            // Dividing only by 1 to 3 never divides by zero; multiplying by at most 3 keeps
            // products small.
            if (Chance(3)) return {"(" + l.Sql + " / " + std::to_string(Pick(1, 3)) + ")", l.Nullable};
            return {"(" + l.Sql + " * " + std::to_string(Pick(0, 3)) + ")", l.Nullable};
        }
        case 5: {
            TValue l = Number(Scope, Depth - 1);
            // COALESCE with a constant is never NULL, whatever its first argument.
            return {"COALESCE(" + l.Sql + ", " + IntConst() + ")", false};
        }
        case 6: {
            TValue l = Number(Scope, Depth - 1), r = Number(Scope, Depth - 1);
            const std::string when = Condition(Scope, Depth - 1, false);
            return {"CASE WHEN " + when + " THEN " + l.Sql + " ELSE " + r.Sql + " END", l.Nullable || r.Nullable};
        }
        case 7: {
            TValue l = Number(Scope, Depth - 1);
            TValue r = Number(Scope, Depth - 1);
            std::string sql = "CASE " + l.Sql + " WHEN " + IntConst() + " THEN " + r.Sql;
            bool nullable = r.Nullable;
            if (Chance(2)) sql += " WHEN " + IntConst() + " THEN " + IntConst();
            // Without ELSE a value matching no WHEN gives NULL, so the result turns nullable; with
            // ELSE only the first THEN, r, can be NULL.
            if (Chance(3)) nullable = true;
            else sql += " ELSE " + IntConst();
            return {sql + " END", nullable};
        }
        case 8: {
            TValue l = Number(Scope, Depth - 1);
            return {"ABS(" + l.Sql + ")", l.Nullable};
        }
        case 9: {  // [null-text]
            TValue t = Text(Scope, Depth - 1);
            // A NULL text becomes 'zz' first, so LENGTH never gives NULL.
            const std::string text = t.Nullable ? "COALESCE(" + t.Sql + ", 'zz')" : t.Sql;
            return {Chance(2) ? "LENGTH(" + text + ")" : "LENGTH(TRIM(" + text + "))", false};
        }
        case 10: {  // a sign: bare (- -k, k + +2) or in brackets
            TValue l = Number(Scope, Depth - 1);
            if (!FShapes.Signs) return {"(-" + l.Sql + ")", l.Nullable};
            // The sign stands bare before its operand, e.g. "- k" or "+ (k + 2)", so that after an
            // operator of the caller it makes forms such as "1 + - k".
            return {(Chance(3) ? "+ " : "- ") + l.Sql, l.Nullable};
        }
        default: {  // brackets right before a subquery's own
            // The extra bracket pair, when drawn, stands right against the subquery's own
            // brackets; both returns mark the value nullable.
            std::string sub = ScalarSubquery(Scope, Depth - 1);
            if (Chance(2)) sub = "(" + sub + ")";
            if (Chance(2)) return {sub, true};
            // With SubqueryFirst the operand starts with the subquery and goes on with "+ 0";
            // otherwise the subquery comes last.
            return {FShapes.SubqueryFirst && Chance(2) ? sub + " + 0" : "0 + " + sub, true};
        }
    }
}

TGenerator::TValue TGenerator::Text(const TScope& Scope, int32_t Depth) {
    // As in Number, no depth left means a column or a constant; kind 7 is the CASE of the default.
    const int32_t kind = Depth <= 0 ? Pick(0, 2) : Pick(0, 7);
    const TRef* col = ColumnOf(Scope, true);
    switch (kind) {
        case 0:
        case 1:
            if (col) return {col->Sql, col->Nullable};
            [[fallthrough]];
        case 2: return {TextConst(), false};
        case 3: {
            TValue t = Text(Scope, Depth - 1);
            return {"LOWER(" + t.Sql + ")", t.Nullable};
        }
        case 4: {
            TValue t = Text(Scope, Depth - 1);
            return {"TRIM(" + t.Sql + ")", t.Nullable};
        }
        case 5: {  // [null-text] no NULL part in ||
            TValue l = Text(Scope, Depth - 1), r = Text(Scope, Depth - 1);
            // A nullable side is replaced by 'z' when NULL, so the concatenation is never NULL.
            const auto sure = [](const TValue& v) {
                return v.Nullable ? "COALESCE(" + v.Sql + ", 'z')" : v.Sql;
            };
            return {"(" + sure(l) + " || " + sure(r) + ")", false};
        }
        case 6: {
            TValue l = Text(Scope, Depth - 1);
            return {"COALESCE(" + l.Sql + ", " + TextConst() + ")", false};
        }
        default: {
            TValue l = Text(Scope, Depth - 1), r = Text(Scope, Depth - 1);
            const std::string when = Condition(Scope, Depth - 1, false);
            return {"CASE WHEN " + when + " THEN " + l.Sql + " ELSE " + r.Sql + " END", l.Nullable || r.Nullable};
        }
    }
}

// Text_ picks the text or the number generator at the same depth.
TGenerator::TValue TGenerator::Value(const TScope& Scope, bool Text_, int32_t Depth) {
    return Text_ ? Text(Scope, Depth) : Number(Scope, Depth);
}

}  // namespace voz_random_sql
