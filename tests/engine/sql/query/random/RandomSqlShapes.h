// What the random generator makes: one statement in both spellings, the
// switches of its shapes, and the three tables every round works on.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace voz_random_sql {

// One statement in both spellings; Ordered when ORDER BY fixes the order of
// the answer.
struct TStatement {
    std::string Ours;
    std::string Theirs;
    bool Ordered = false;
    bool IsQuery = true;
};

// The shapes the generator makes beyond single tables, joins of tables and
// projections of one table; every one is on unless switched off.
struct TShapes {
    bool DerivedJoin = true;          // a derived table over a join
    bool DerivedGroup = true;         // a derived table with GROUP BY
    bool DerivedDistinct = true;      // a derived table with DISTINCT
    bool DerivedTop = true;           // a derived table with TOP (and then a WHERE, join or order over it)
    bool DerivedSetOperation = true;  // a derived table that is a set operation
    bool DerivedNested = true;        // a derived table over a derived table
    bool DerivedRepeatedColumns = true;  // a derived table selecting one column twice, once renamed
    bool DerivedOperands = true;      // derived tables as any join operand and in set operations' operands
    bool DerivedInSubquery = true;    // derived tables in a subquery's FROM, correlated through them
    bool TwoLevelsOut = true;         // a subquery naming a column two query levels out
    bool SharedNames = true;          // aliases with the names of columns; ORDER BY such an alias
    bool BareNames = true;            // columns named without their table where one input offers them
    bool GroupedSetOperands = true;   // grouped operands of set operations
    bool SubquerySetOperation = true; // EXISTS over a set operation
    bool IntersectLater = true;       // INTERSECT after another set operator (binding first)
    bool GroupExpressions = true;     // grouping columns in expressions with aggregates; GROUP BY an alias
    bool RepeatedKeys = true;         // a grouping column selected and grouped twice
    bool NaturalDerived = true;       // NATURAL joins with a derived table
    bool Using = true;                // USING joins of two tables
    bool UsingDerived = true;         // USING with a derived table, or a table joined with itself
    bool Signs = true;                // signs after operators (1 + -2, - -k, k + +2)
    bool SubqueryFirst = true;        // a predicate operand that starts with a subquery and goes on
    bool TargetInSubquery = true;     // a data change's subquery reading its target table under an alias

    // The switches by name, for the long run's VOZ_SQLDIFF_OFF.
    bool* ByName(const std::string& Name) {
        const std::pair<const char*, bool*> all[] = {
            {"DerivedJoin", &DerivedJoin},
            {"DerivedGroup", &DerivedGroup},
            {"DerivedDistinct", &DerivedDistinct},
            {"DerivedTop", &DerivedTop},
            {"DerivedSetOperation", &DerivedSetOperation},
            {"DerivedNested", &DerivedNested},
            {"DerivedRepeatedColumns", &DerivedRepeatedColumns},
            {"DerivedOperands", &DerivedOperands},
            {"DerivedInSubquery", &DerivedInSubquery},
            {"TwoLevelsOut", &TwoLevelsOut},
            {"SharedNames", &SharedNames},
            {"BareNames", &BareNames},
            {"GroupedSetOperands", &GroupedSetOperands},
            {"SubquerySetOperation", &SubquerySetOperation},
            {"IntersectLater", &IntersectLater},
            {"GroupExpressions", &GroupExpressions},
            {"RepeatedKeys", &RepeatedKeys},
            {"NaturalDerived", &NaturalDerived},
            {"Using", &Using},
            {"UsingDerived", &UsingDerived},
            {"Signs", &Signs},
            {"SubqueryFirst", &SubqueryFirst},
            {"TargetInSubquery", &TargetInSubquery},
        };
        for (const auto& [name, flag] : all)
            if (Name == name) return flag;
        return nullptr;
    }
};

struct TColumn {
    std::string Name;
    bool Text = false;
};

struct TTableShape {
    std::string Name;
    std::vector<TColumn> Columns;  // k first
};

// The tables every round works on: t1 (k, a, b, s), t2 (k, a, c, s),
// t3 (k, b, c, u). Shared names make NATURAL joins match on them.
inline const std::vector<TTableShape>& Tables() {
    static const std::vector<TTableShape> tables = {
        {"t1", {{"k"}, {"a"}, {"b"}, {"s", true}}},
        {"t2", {{"k"}, {"a"}, {"c"}, {"s", true}}},
        {"t3", {{"k"}, {"b"}, {"c"}, {"u", true}}},
    };
    return tables;
}

}  // namespace voz_random_sql
