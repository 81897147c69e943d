// Subqueries: one value, EXISTS and IN, over tables or derived tables,
// correlated with the enclosing query.
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// The FROM of a subquery: a table, or a derived table (maybe
// correlated with the enclosing query), with the inner columns.
// Stored: the value goes into a table, so no derived table (whose sums
// would grow from one data change to the next). [wrap]
std::string TGenerator::SubqueryFrom(TScope& Inner, const TScope& Outer, int32_t Depth, bool Stored) {
    if (FShapes.DerivedInSubquery && !Stored && Depth > 0 && Chance(3)) return Derived(Inner, &Outer, Depth - 1);
    const TTableShape& t = AnyTable();
    const std::string alias = NewAlias();
    AddTable(Inner, t, alias, false);
    return t.Name + " " + alias;
}

// A subquery giving one value (an aggregate, so always one row), maybe
// correlated with the enclosing scope.
// NeverNull: COUNT only. Stored: no SUM, whose values would grow from
// one data change to the next. [wrap]
std::string TGenerator::ScalarSubquery(const TScope& Outer_, int32_t Depth, bool NeverNull, bool Stored) {
    const TScope Outer = Enclosing(OneTableOf(Outer_));
    TScope inner;
    const std::string from = SubqueryFrom(inner, Outer, Depth, Stored);
    MaybeBare(inner);
    std::string where;
    const TRef* col = ColumnOf(inner, false);
    if (Chance(2)) {
        const TRef* outer = ColumnOf(Outer, false);
        if (outer) where = " WHERE " + col->Sql + " = " + outer->Sql;
    } else if (Chance(2)) {
        where = " WHERE " + Condition(Chance(3) ? Together(inner, Outer) : inner, Depth - 1, false);
    }
    std::string agg;
    if (NeverNull || Chance(3)) agg = Chance(2) ? "COUNT(*)" : "COUNT(" + OneOf(inner.Columns).Sql + ")";
    else {
        static const std::vector<std::string> aggs = {"MIN", "MAX", "SUM"};
        agg = (Stored ? aggs[static_cast<size_t>(Pick(0, 1))] : OneOf(aggs)) + "(" + ColumnOf(inner, false)->Sql + ")";
    }
    return "(SELECT " + agg + " FROM " + from + where + ")";
}

// A subquery over a table or a derived table for EXISTS or IN, often
// correlated. For IN: one column of the kind asked for, never NULL.
std::string TGenerator::Subquery(const TScope& Outer_, int32_t Depth, bool ForIn, bool Text_) {
    const TScope Outer = Enclosing(OneTableOf(Outer_));
    TScope inner;
    std::string from = SubqueryFrom(inner, Outer, Depth);
    if (ForIn && !ColumnOf(inner, Text_)) {
        inner.Columns.clear();
        const TTableShape& t = AnyTable();
        const std::string alias = NewAlias();
        AddTable(inner, t, alias, false);
        from = t.Name + " " + alias;
    }
    MaybeBare(inner);
    std::vector<std::string> where;
    std::string item = "*";
    if (ForIn) {
        const TRef* col = ColumnOf(inner, Text_);
        item = col->Sql;
        if (col->Nullable) where.push_back(col->Sql + " IS NOT NULL");
    }
    if (Chance(2)) {
        const bool text = Chance(4);
        const TRef* o = ColumnOf(Outer, text);
        const TRef* i = ColumnOf(inner, text);
        if (o && i) where.push_back(i->Sql + " " + (Chance(3) ? "<>" : "=") + " " + o->Sql);
    }
    if (Chance(2)) where.push_back(Condition(Chance(3) ? Together(inner, Outer) : inner, Depth - 1, false));
    std::string sql = "(SELECT " + item + " FROM " + from;
    for (size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
    return sql + ")";
}

}  // namespace voz_random_sql
