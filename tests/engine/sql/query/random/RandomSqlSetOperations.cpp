// Set operations: as statements, derived tables and EXISTS operands; their
// operands grouped, over derived tables, INTERSECT binding first.
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// A derived table that is a set operation: its columns named by its
// first operand.
TGenerator::TQuery TGenerator::SetOperationDerived(const TScope* Outer, int32_t Depth) {
    std::vector<bool> kinds = {false};
    if (Chance(2)) kinds.push_back(Chance(2));
    TQuery q;
    for (bool text : kinds) q.Columns.push_back({OutName(q.Columns, "", text, TScope{}), text, true});
    q.Sql = SetOperationText(kinds, Outer, Depth, &q.Columns);
    return q;
}

// The operands and operators of a set operation over columns of the
// given kinds. Names: the first operand's AS names.
// [intersect] an INTERSECT after another operator binds first, which
// SQLite's spelling says with a derived table.
// [oracle-union-all] SQLite 3.40 loses the conditions of a derived table
// that is a UNION ALL (the WHERE of its operands before, and a condition
// of the enclosing query) where an operand after UNION ALL has a RIGHT or
// FULL join: such an operand of a derived table joins otherwise.
std::string TGenerator::SetOperationText(const std::vector<bool>& Kinds, const TScope* Outer, int32_t Depth,
                             const std::vector<TOut>* Names) {
    static const std::vector<std::string> ops = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
    const bool derived = Names != nullptr;
    const std::string first = SetOperand(Kinds, Outer, Depth, Names);
    const std::string op1 = OneOf(ops);
    const std::string second = SetOperand(Kinds, Outer, Depth, nullptr, derived && op1 == "UNION ALL");
    if (Chance(3)) return first + " " + op1 + " " + second;
    std::string op2 = OneOf(ops);
    while (!FShapes.IntersectLater && op1 != "INTERSECT" && op2 == "INTERSECT") op2 = OneOf(ops);
    const std::string third = SetOperand(Kinds, Outer, Depth, nullptr, derived && op2 == "UNION ALL");
    if (op2 != "INTERSECT" || op1 == "INTERSECT") return first + " " + op1 + " " + second + " " + op2 + " " + third;
    return first + " " + op1 + " " + SqliteOnly("SELECT * FROM (") + second + " INTERSECT " + third +
           SqliteOnly(")");
}

// One operand: a select over a FROM, maybe grouped by its columns, maybe
// a TOP from a derived table. [oracle-compound] AfterUnionAll: the
// operand follows UNION ALL in a derived table [oracle-union-all].
std::string TGenerator::SetOperand(const std::vector<bool>& Kinds, const TScope* Outer, int32_t Depth,
                       const std::vector<TOut>* Names, bool AfterUnionAll) {
    // Without SharedNames the first operand's names (the derived table's)
    // are none of the columns its FROM offers: a FROM that has one is made
    // again.
    const auto sharesName = [&](const TScope& Scope) {
        if (!Names || FShapes.SharedNames) return false;
        for (const TRef& r : Scope.Columns)
            for (const TOut& n : *Names)
                if (r.Name == n.Name) return true;
        return false;
    };
    TScope scope;
    std::string from;
    do {
        scope.Columns.clear();
        if (FShapes.DerivedOperands && Depth > 0 && Chance(3)) {
            from = Derived(scope, Outer, Depth - 1);
        } else {
            FNoRightJoin = AfterUnionAll;
            from = From(scope, Outer, 0);
        }
    } while (sharesName(scope));
    MaybeBare(scope);
    const bool grouped = FShapes.GroupedSetOperands && Chance(4);
    std::string items, group;
    for (size_t i = 0; i < Kinds.size(); ++i) {
        const TRef* col = ColumnOf(scope, Kinds[i]);
        std::string item;
        if (grouped) {
            if (col && Chance(2)) {
                item = col->Sql;
                group += (group.empty() ? "" : ", ") + col->Sql;
            } else {
                item = Kinds[i] ? "MIN(" + (col ? col->Sql : TextConst()) + ")" : "COUNT(*)";
            }
        } else {
            item = col && Chance(2) ? col->Sql : Value(scope, Kinds[i], 1).Sql;
        }
        items += (i ? ", " : "") + item + (Names ? " AS " + (*Names)[i].Name : "");
    }
    std::string sql = "SELECT " + items + " FROM " + from + Where(scope);
    if (grouped && !group.empty()) sql += " GROUP BY " + group;
    if (grouped && !group.empty() && Chance(3)) sql += " HAVING COUNT(*) > " + std::to_string(Pick(0, 1));
    return sql;
}

// UNION [ALL], INTERSECT, EXCEPT over two or three selects of the same
// column kinds, maybe ordered by every column.
TStatement TGenerator::SetOperation() {
    std::vector<bool> kinds;
    for (int32_t i = Pick(1, 2); i > 0; --i) kinds.push_back(Chance(3));
    const std::string sql = SetOperationText(kinds, nullptr, 1, nullptr);
    if (Chance(3)) {
        std::string order;
        for (size_t i = 1; i <= kinds.size(); ++i)
            order += (i > 1 ? ", " : " ORDER BY ") + std::to_string(i) + (Chance(2) ? " DESC" : "");
        return Both(sql + order, true, true);
    }
    return Both(sql, true);
}

}  // namespace voz_random_sql
