// SELECT statements: plain and DISTINCT projections, aggregates and
// groupings, ordered and with TOP.
#include <algorithm>

#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// A SELECT, or a data change (the caller reads the changed table after
// it: TableRead).
TStatement TGenerator::Next() {
    FAlias = 0;
    if (Chance(8)) return DataChange();
    const int32_t kind = Pick(0, 9);
    if (kind == 0) return SetOperation();
    if (kind == 1) return Grouped();
    if (kind == 2) return Aggregate();
    return Plain();
}

// A select item's name: c0, c1... or, with SharedNames, often the name
// of a column (of any kind: an alias may hide another column's name).
std::string TGenerator::ItemName(int32_t I) {
    if (FShapes.SharedNames && Chance(2)) {
        static const std::vector<std::string> names = {"k", "a", "b", "c", "s", "u"};
        return OneOf(names);
    }
    return "c" + std::to_string(I);
}

// Plain columns and values, maybe DISTINCT, maybe ordered (and then
// maybe TOP).
TStatement TGenerator::Plain() {
    TScope scope;
    const std::string from = From(scope);
    MaybeBare(scope);
    const int32_t n = Pick(1, 4);
    std::string items;
    std::vector<std::string> names;
    for (int32_t i = 0; i < n; ++i) {
        std::string item;
        if (Chance(2)) item = OneOf(scope.Columns).Sql;
        else if (Chance(6)) item = ScalarSubquery(scope, 1);
        else item = Value(scope, Chance(3), 2).Sql;
        names.push_back(ItemName(i));
        items += (i ? ", " : "") + item + " AS " + names.back();
    }
    const bool distinct = Chance(4);
    const std::string rest = " FROM " + from + Where(scope);
    if (!Chance(3)) return Both(Select(distinct, "", items + rest), true);
    const std::string order = OrderAll(n, true, &names);
    // [oracle-order-limit] SQLite 3.40 gives wrong rows for ORDER BY ...
    // LIMIT over a join that follows a LEFT join (t1 LEFT JOIN t2 ON ...
    // CROSS JOIN t3 ORDER BY t3.u DESC LIMIT 3, t3.u indexed, answers rows
    // from past the first ones): such a query takes no TOP here.
    if (Chance(2) && !scope.JoinAfterLeftJoin) {  // [top]
        const TTop top = NewTop(6);
        return Both(Select(distinct, TopMark(top), items + rest + order + LimitMark(top)), true, true);
    }
    return Both(Select(distinct, "", items + rest + order), true, true);
}

std::string TGenerator::Select(bool Distinct, const std::string& Top, const std::string& Rest) {
    return std::string("SELECT ") + (Distinct ? "DISTINCT " : "") + Top + Rest;
}

// ORDER BY every output column, in either direction: a total order of
// the answer's rows. Names: the output columns' names, which stand for
// their number where no other output column bears the name.
std::string TGenerator::OrderAll(int32_t Columns, bool Descending, const std::vector<std::string>* Names) {
    std::vector<int32_t> order;
    for (int32_t i = 1; i <= Columns; ++i) order.push_back(i);
    std::shuffle(order.begin(), order.end(), FRandom);
    std::string sql = " ORDER BY ";
    for (size_t i = 0; i < order.size(); ++i) {
        std::string term = std::to_string(order[i]);
        if (Names && Chance(2)) {
            const std::string& name = (*Names)[static_cast<size_t>(order[i] - 1)];
            if (std::count(Names->begin(), Names->end(), name) == 1) term = name;
        }
        sql += (i ? ", " : "") + term + (Descending && Chance(2) ? " DESC" : "");
    }
    return sql;
}

// Numeric: an aggregate whose value is a number (HAVING compares it with
// a number; a text compared with a number is another rule in SQLite).
std::string TGenerator::AggregateOf(const TScope& Scope, bool Numeric) {
    int32_t kind = Pick(0, 7);
    while (Numeric && (kind == 5 || kind == 6)) kind = Pick(0, 7);
    const TRef* num = ColumnOf(Scope, false);
    switch (kind) {
        case 0: return "COUNT(*)";
        case 1: return "COUNT(" + OneOf(Scope.Columns).Sql + ")";
        case 2: return "COUNT(DISTINCT " + OneOf(Scope.Columns).Sql + ")";
        case 3: return "SUM(" + Number(Scope, 1).Sql + ")";
        case 4: return "AVG(" + num->Sql + ")";
        case 5: return "MIN(" + OneOf(Scope.Columns).Sql + ")";
        case 6: return "MAX(" + OneOf(Scope.Columns).Sql + ")";
        default: return "SUM(DISTINCT " + num->Sql + ")";
    }
}

TStatement TGenerator::Aggregate() {
    TScope scope;
    const std::string from = From(scope);
    MaybeBare(scope);
    std::string items;
    for (int32_t i = Pick(1, 4); i > 0; --i) items += (items.empty() ? "" : ", ") + AggregateOf(scope);
    const std::string sql = "SELECT " + items + " FROM " + from + Where(scope);
    return Both(sql, true);
}

TStatement TGenerator::Grouped() {
    TScope scope;
    const std::string from = From(scope);
    MaybeBare(scope);
    std::vector<std::string> keys;
    for (int32_t i = Pick(1, 2); i > 0; --i) {
        const std::string key = OneOf(scope.Columns).Sql;
        if (FShapes.RepeatedKeys || std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    std::string items, group;
    int32_t columns = 0;
    for (const std::string& k : keys) {
        items += (items.empty() ? "" : ", ") + k;
        group += (group.empty() ? "" : ", ") + k;
        ++columns;
    }
    // A number key in an expression with an aggregate, or an
    // expression of it grouped by its alias beside a constant subquery.
    const TRef* numberKey = nullptr;
    for (const TRef& r : scope.Columns)
        if (!r.Text && std::find(keys.begin(), keys.end(), r.Sql) != keys.end()) numberKey = &r;
    if (FShapes.GroupExpressions && numberKey && Chance(2)) {
        if (Chance(2)) {
            items += ", " + numberKey->Sql + " + COUNT(*)";
        } else {
            items += ", " + numberKey->Sql + " + 1 AS e0, (SELECT COUNT(*) FROM " + AnyTable().Name + ")";
            group += ", e0";
            ++columns;
        }
        ++columns;
    }
    const int32_t aggs = Pick(1, 3);
    for (int32_t i = 0; i < aggs; ++i) items += ", " + AggregateOf(scope) + " AS g" + std::to_string(i);
    columns += aggs;
    std::string sql = "SELECT " + items + " FROM " + from + Where(scope) + " GROUP BY " + group;
    if (Chance(2)) {
        // HAVING over aggregates: no NOT, so comparisons need no guard.
        static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
        std::string having = AggregateOf(scope, true) + " " + OneOf(ops) + " " + IntConst();
        if (Chance(3)) having += (Chance(2) ? " AND " : " OR ") + AggregateOf(scope, true) + " > " + IntConst();
        sql += " HAVING " + having;
    }
    if (Chance(3)) {
        sql += OrderAll(columns);
        if (Chance(2)) {  // [top]
            const TTop top = NewTop(5);
            sql.replace(0, 7, "SELECT " + TopMark(top));
            return Both(sql + LimitMark(top), true, true);
        }
        return Both(sql, true, true);
    }
    return Both(sql, true);
}

}  // namespace voz_random_sql
