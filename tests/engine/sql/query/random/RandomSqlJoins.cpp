// FROM clauses: tables and derived tables joined in chains, with ON,
// USING, NATURAL, CROSS and comma joins.
#include <utility>

#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// One operand of a FROM: a table, or (Derived) a derived table.
std::string TGenerator::FromItem(TScope& Scope, const TScope* Outer, int32_t Depth, bool Derived_, bool& IsDerived) {
    IsDerived = Derived_ && Depth > 0 && Chance(3);
    if (IsDerived) return Derived(Scope, Outer, Depth - 1);
    const TTableShape& t = AnyTable();
    const std::string alias = NewAlias();
    AddTable(Scope, t, alias, false);
    return t.Name + " " + alias;
}

// Shared names of two operands' columns (of the same kind), each once
// in either.
std::vector<std::string> TGenerator::CommonNames(const TScope& Left, const TScope& Right) {
    std::vector<std::string> names;
    for (const TRef& l : Left.Columns) {
        int32_t inLeft = 0, inRight = 0;
        for (const TRef& o : Left.Columns) inLeft += o.Name == l.Name;
        for (const TRef& r : Right.Columns) inRight += r.Name == l.Name && r.Text == l.Text;
        if (inLeft == 1 && inRight == 1) names.push_back(l.Name);
    }
    return names;
}

// Outer: the enclosing query's columns, for a FROM inside a subquery.
// Joins: whether it may join. Depth: how deep derived tables nest.
std::string TGenerator::From(TScope& Scope, const TScope* Outer, int32_t Depth, bool Joins) {
    const bool noRightJoin = std::exchange(FNoRightJoin, false);
    const int32_t kind = Joins ? Pick(0, 9) : Pick(0, 3);
    bool firstDerived = false;
    if (kind <= 2) return FromItem(Scope, Outer, 0, false, firstDerived);
    if (kind == 3) return Depth > 0 ? Derived(Scope, Outer, Depth - 1) : FromItem(Scope, Outer, 0, false, firstDerived);
    Scope.Joined = true;
    std::string sql = FromItem(Scope, Outer, Depth, FShapes.DerivedOperands, firstDerived);
    std::string firstTable = firstDerived ? "" : sql.substr(0, sql.find(' '));
    const int32_t joins = Chance(4) ? 2 : 1;
    bool leftJoinBefore = false;
    for (int32_t j = 0; j < joins; ++j) {
        const bool last = j + 1 == joins;
        const size_t leftEnd = Scope.Columns.size();
        TScope right;
        bool rightDerived = false;
        const std::string operand = FromItem(right, Outer, Depth, FShapes.DerivedOperands, rightDerived);
        static const std::vector<std::string> kinds = {"JOIN",       "INNER JOIN",      "LEFT JOIN",
                                                       "LEFT OUTER JOIN", "RIGHT JOIN", "FULL OUTER JOIN",
                                                       "CROSS JOIN", ",",               "NATURAL LEFT JOIN",
                                                       "NATURAL FULL OUTER JOIN", "NATURAL JOIN"};
        // [join-chain] a join without ON only ends a chain;
        // [oracle-natural] NATURAL only joins two operands;
        // [oracle-union-all] no RIGHT or FULL join where the caller says.
        const bool derived = firstDerived || rightDerived;
        const auto outerRight = [](const std::string& How) {
            return How.find("RIGHT") != std::string::npos || How.find("FULL") != std::string::npos;
        };
        std::string how = OneOf(kinds);
        while ((!last && (how == "CROSS JOIN" || how == ",")) ||
               (how.rfind("NATURAL", 0) == 0 && (joins > 1 || (derived && !FShapes.NaturalDerived))) ||
               (noRightJoin && outerRight(how)))
            how = OneOf(kinds);
        const bool natural = how.rfind("NATURAL", 0) == 0;
        std::string on;
        if (how != "CROSS JOIN" && how != "," && !natural) {
            // USING (the shared names) joins two operands only
            // [oracle-natural].
            const std::string rightTable = rightDerived ? "" : operand.substr(0, operand.find(' '));
            const bool plainPair = !derived && firstTable != rightTable;
            const std::vector<std::string> common = joins == 1 ? CommonNames(Scope, right) : std::vector<std::string>{};
            if (!common.empty() && Chance(3) && (plainPair ? FShapes.Using : FShapes.UsingDerived)) {
                std::string names;
                for (const std::string& n : common)
                    if (names.empty() || Chance(2)) names += (names.empty() ? "" : ", ") + n;
                on = " USING (" + names + ")";
            } else {
                const bool text = Chance(4) && ColumnOf(Scope, true) && ColumnOf(right, true);
                const TRef* l = ColumnOf(Scope, text);
                const TRef* r = ColumnOf(right, text);
                on = " ON " + l->Sql + " = " + r->Sql;
                // [oracle-right-join] SQLite 3.40 gives no rows at all
                // for a JOIN whose ON holds a false constant part
                // followed by a RIGHT or FULL join (t1 JOIN t2 ON a = c
                // AND 3 < 1 RIGHT JOIN t3 ON ...), where every row of t3
                // is due: only the last join of a chain has more than
                // its equality.
                if (last && Chance(3)) on += " AND " + Condition(Together(Scope, right), 1, false);
            }
        }
        if (leftJoinBefore) Scope.JoinAfterLeftJoin = true;
        if (how.find("LEFT") != std::string::npos || how.find("FULL") != std::string::npos) leftJoinBefore = true;
        sql += (how == "," ? ", " : " " + how + " ") + operand + on;
        Scope.Columns.insert(Scope.Columns.end(), right.Columns.begin(), right.Columns.end());
        if (how.find("RIGHT") != std::string::npos || how.find("FULL") != std::string::npos)
            MakeNullable(Scope, 0, leftEnd);
        if (how.find("LEFT") != std::string::npos || how.find("FULL") != std::string::npos)
            MakeNullable(Scope, leftEnd, Scope.Columns.size());
    }
    return sql;
}

}  // namespace voz_random_sql
