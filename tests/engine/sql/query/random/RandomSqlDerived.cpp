// Derived tables: projections, joins, groupings, DISTINCT, TOP and nested
// derived tables, their columns often named as a table's columns.
#include <algorithm>

#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// A derived table's column names: distinct, often the name of a column
// of the same kind (k, a, b, c for numbers; s, u for texts) where
// SharedNames is on, else d0, d1... From: what the derived table's own
// FROM offers; without SharedNames a new name is none of its columns'
// (a derived table over a derived table names its columns d0, d1 too).
std::string TGenerator::OutName(std::vector<TOut>& Columns, const std::string& Own, bool Text, const TScope& From) {
    const auto taken = [&](const std::string& n) {
        return std::any_of(Columns.begin(), Columns.end(), [&](const TOut& c) { return c.Name == n; });
    };
    const auto inFrom = [&](const std::string& n) {
        return !FShapes.SharedNames &&
               std::any_of(From.Columns.begin(), From.Columns.end(), [&](const TRef& r) { return r.Name == n; });
    };
    if (!Own.empty() && !taken(Own) && Chance(2)) return Own;
    if (FShapes.SharedNames && Chance(2)) {
        static const std::vector<std::string> numbers = {"k", "a", "b", "c"}, texts = {"s", "u"};
        const std::string n = OneOf(Text ? texts : numbers);
        if (!taken(n)) return n;
    }
    // Numbers d0, d1..., texts x0, x1...: a NATURAL join of two derived
    // tables compares only values of one kind.
    const std::string stem = Text ? "x" : "d";
    for (int32_t i = 0;; ++i)
        if (!taken(stem + std::to_string(i)) && !inFrom(stem + std::to_string(i))) return stem + std::to_string(i);
}

// A derived table added to Scope under a new alias.
std::string TGenerator::Derived(TScope& Scope, const TScope* Outer, int32_t Depth) {
    const TQuery q = DerivedQuery(Outer, Depth);
    const std::string alias = NewAlias();
    for (const TOut& c : q.Columns)
        Scope.Columns.push_back({alias + "." + c.Name, alias + "." + c.Name, c.Name, c.Text, c.Nullable});
    return "(" + q.Sql + ") " + alias;
}

// The query of a derived table: its first column a number, its column
// names distinct.
TGenerator::TQuery TGenerator::DerivedQuery(const TScope* Outer, int32_t Depth) {
    std::vector<int32_t> kinds = {0, 0};
    if (Depth > 0) {
        if (FShapes.DerivedJoin) kinds.push_back(1);
        if (FShapes.DerivedGroup) kinds.push_back(2);
        if (FShapes.DerivedSetOperation) kinds.push_back(3);
        if (FShapes.DerivedNested) kinds.push_back(6);
    }
    if (FShapes.DerivedDistinct) kinds.push_back(4);
    if (FShapes.DerivedTop) kinds.push_back(5);
    const int32_t kind = OneOf(kinds);
    if (kind == 2) return GroupedDerived(Outer, Depth);
    if (kind == 3) return SetOperationDerived(Outer, Depth);
    TScope in;
    std::string from;
    if (kind == 1) {
        while (!in.Joined) {
            in.Columns.clear();
            from = From(in, Outer, Depth - 1);
        }
    } else if (kind == 6) {
        from = Derived(in, Outer, Depth - 1);
    } else {
        bool derived = false;
        from = FromItem(in, Outer, 0, false, derived);
    }
    MaybeBare(in);
    TQuery q;
    std::string items;
    const int32_t n = Pick(1, 4);
    std::vector<std::string> plain;
    for (int32_t i = 0; i < n; ++i) {
        const TRef* r = i == 0 ? ColumnOf(in, false) : &OneOf(in.Columns);
        int32_t how = Pick(0, 2);
        if (how != 2) {
            if (!FShapes.DerivedRepeatedColumns && std::find(plain.begin(), plain.end(), r->Sql) != plain.end())
                how = 2;
            else
                plain.push_back(r->Sql);
        }
        std::string value = r->Sql;
        if (how == 2) value = r->Text ? "LOWER(" + r->Sql + ")" : r->Sql + " + 0";
        std::string name = OutName(q.Columns, how == 0 ? r->Name : "", r->Text, in);
        // A plain column keeps its name without AS.
        const bool bare = how == 0 && name == r->Name;
        items += (items.empty() ? "" : ", ") + value + (bare ? "" : " AS " + name);
        q.Columns.push_back({name, r->Text, r->Nullable});
    }
    const bool distinct = kind == 4 || Chance(8);
    std::string where;
    if (Chance(2)) where = " WHERE " + Condition(Outer && Chance(2) ? Together(in, *Outer) : in, 1, false);
    if (kind == 5) {  // [top]
        const TTop top = NewTop(4);
        q.Sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + TopMark(top) + items + " FROM " + from +
                where + OrderAll(n) + LimitMark(top);
        return q;
    }
    q.Sql = std::string("SELECT ") + (distinct ? "DISTINCT " : "") + items + " FROM " + from + where;
    return q;
}

// A derived table of groups: keys, then aggregates.
TGenerator::TQuery TGenerator::GroupedDerived(const TScope* Outer, int32_t Depth) {
    TScope in;
    const std::string from = From(in, Outer, Depth - 1, Chance(2));
    MaybeBare(in);
    TQuery q;
    std::string items, group;
    const TRef* key = Chance(3) ? nullptr : ColumnOf(in, false);
    if (key) {
        const std::string name = OutName(q.Columns, key->Name, false, in);
        items = key->Sql + (name == key->Name ? "" : " AS " + name);
        group = key->Sql;
        q.Columns.push_back({name, false, key->Nullable});
        if (Chance(2)) {
            const TRef& more = OneOf(in.Columns);
            if (more.Qualified != key->Qualified) {
                const std::string n2 = OutName(q.Columns, more.Name, more.Text, in);
                items += ", " + more.Sql + " AS " + n2;
                group += ", " + more.Sql;
                q.Columns.push_back({n2, more.Text, more.Nullable});
            }
        }
    }
    for (int32_t i = Pick(1, 2); i > 0; --i) {
        const int32_t how = q.Columns.empty() ? 0 : Pick(0, 3);
        std::string agg;
        bool text = false, nullable = true;
        if (how == 0) {
            agg = Chance(2) ? "COUNT(*)" : "COUNT(" + OneOf(in.Columns).Sql + ")";
            nullable = false;
        } else if (how == 1) {
            agg = "SUM(" + ColumnOf(in, false)->Sql + ")";
        } else {
            const TRef& c = OneOf(in.Columns);
            agg = (how == 2 ? "MIN(" : "MAX(") + c.Sql + ")";
            text = c.Text;
        }
        const std::string name = OutName(q.Columns, "", text, in);
        items += (items.empty() ? "" : ", ") + agg + " AS " + name;
        q.Columns.push_back({name, text, nullable});
    }
    q.Sql = "SELECT " + items + " FROM " + from + Where(in) + (group.empty() ? "" : " GROUP BY " + group);
    if (!group.empty() && Chance(3)) q.Sql += " HAVING COUNT(*) > " + std::to_string(Pick(0, 2));
    return q;
}

}  // namespace voz_random_sql
