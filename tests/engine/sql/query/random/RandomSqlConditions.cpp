// Conditions of WHERE, ON, WHEN and HAVING, kept two-valued where the
// engine and SQLite would part ([two-valued]).
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// Guarded: value IS NOT NULL AND predicate, so that the predicate never
// meets a NULL. [two-valued]
std::string TGenerator::Guard(const std::vector<const TValue*>& Values, const std::string& Predicate) {
    std::string out;
    for (const TValue* v : Values)
        if (v->Nullable) out += v->Sql + " IS NOT NULL AND ";
    return out.empty() ? Predicate : "(" + out + Predicate + ")";
}

// Negated: under a NOT, where a comparison that is False here and NULL in
// SQLite would answer differently.
std::string TGenerator::Condition(const TScope& Scope, int32_t Depth, bool Negated) {
    const int32_t kind = Depth <= 0 ? Pick(0, 5) : Pick(0, 13);
    static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
    switch (kind) {
        case 0:
        case 1: {
            TValue l = Number(Scope, Depth - 1), r = Number(Scope, Depth - 1);
            const std::string p = l.Sql + " " + OneOf(ops) + " " + r.Sql;
            return Negated ? Guard({&l, &r}, p) : p;
        }
        case 2: {  // [two-valued] text constants: always guarded
            TValue l = Text(Scope, Depth - 1);
            TValue r = Chance(2) ? TValue{TextConst(), false} : Text(Scope, Depth - 1);
            const std::string p = l.Sql + " " + OneOf(ops) + " " + r.Sql;
            return Guard({&l, &r}, p);
        }
        case 3: {
            const bool text = Chance(3);
            TValue v = Value(Scope, text, Depth - 1);
            return v.Sql + (Chance(2) ? " IS NULL" : " IS NOT NULL");
        }
        case 4: {  // BETWEEN is NULL where SQLite's is: no guard
            const bool text = Chance(3);
            TValue v = Value(Scope, text, Depth - 1);
            std::string lo = text ? TextConst() : IntConst(), hi = text ? TextConst() : IntConst();
            return v.Sql + (Chance(3) ? " NOT" : "") + " BETWEEN " + lo + " AND " + hi;
        }
        case 5: {  // [two-valued] no NULL in the list
            const bool text = Chance(3);
            TValue v = Value(Scope, text, Depth - 1);
            std::string list;
            for (int32_t i = Pick(1, 4); i > 0; --i) list += (list.empty() ? "" : ", ") + (text ? TextConst() : IntConst());
            return v.Sql + (Chance(3) ? " NOT" : "") + " IN (" + list + ")";
        }
        case 6: {  // [null-text]
            static const std::vector<std::string> patterns = {"'a%'", "'ab%'", "'%b'", "'%a%'", "'_b'", "'a_'",
                                                              "'%b_'", "'_%'", "'%'", "'b%c'", "'c%'", "'a_%'",
                                                              "'b_%'"};
            TValue v = Text(Scope, Depth - 1);
            return Guard({&v}, v.Sql + (Chance(3) ? " NOT" : "") + " LIKE " + OneOf(patterns));
        }
        case 7:
        case 8: {
            const std::string l = Condition(Scope, Depth - 1, Negated), r = Condition(Scope, Depth - 1, Negated);
            return "(" + l + (Chance(2) ? " AND " : " OR ") + r + ")";
        }
        case 9: return "NOT (" + Condition(Scope, Depth - 1, !Negated) + ")";
        case 10: {
            const std::string no = Chance(3) ? "NOT " : "";
            if (FShapes.SubquerySetOperation && Chance(4)) {
                std::vector<bool> kinds = {Chance(3)};
                return no + "EXISTS (" + SetOperationText(kinds, nullptr, 0, nullptr) + ")";
            }
            return no + "EXISTS " + Subquery(Scope, Depth - 1, false);
        }
        case 11: {  // [in-subquery] no NULL on either side
            const bool text = Chance(3);
            TValue v = Value(Scope, text, Depth - 1);
            const std::string p = v.Sql + (Chance(3) ? " NOT" : "") + " IN " + Subquery(Scope, Depth - 1, true, text);
            if (!v.Nullable) return p;
            return "(" + v.Sql + " IS NOT NULL AND " + p + ")";
        }
        default: {  // compared with a one-value subquery, on either side
            TValue l = Number(Scope, Depth - 1);
            TValue r{ScalarSubquery(Scope, Depth - 1, Negated), !Negated};
            const std::string op = OneOf(ops);
            std::string p = l.Sql + " " + op + " " + r.Sql;
            if (FShapes.SubqueryFirst && Chance(2)) p = r.Sql + " * " + std::to_string(Pick(1, 2)) + " " + op + " " + l.Sql;
            return Negated ? Guard({&l}, p) : p;
        }
    }
}

std::string TGenerator::Where(const TScope& Scope) { return Chance(4) ? "" : " WHERE " + Condition(Scope, 2, false); }

}  // namespace voz_random_sql
