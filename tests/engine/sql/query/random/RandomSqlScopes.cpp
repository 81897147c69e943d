// What a FROM clause offers and how its columns are named: tables added
// under aliases, the NULL side of outer joins, bare names, the columns a
// subquery sees one or two levels out.
#include <algorithm>

#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// [qualifier] a qualifier names a table by its name or its alias, and
// the innermost query binds first, so in UPDATE t ... (SELECT ... FROM t
// q1 WHERE q1.a = t.a) t.a is the subquery's own column: without
// TargetInSubquery the subqueries of a data change read other tables.
const TTableShape& TGenerator::AnyTable() {
    for (;;) {
        const TTableShape& t = OneOf(Tables());
        if (FTarget.empty() || FShapes.TargetInSubquery || t.Name != FTarget) return t;
    }
}

void TGenerator::AddTable(TScope& Scope, const TTableShape& T, const std::string& Alias, bool NullSide) {
    for (const TColumn& c : T.Columns)
        Scope.Columns.push_back({Alias + "." + c.Name, Alias + "." + c.Name, c.Name, c.Text, NullSide || c.Name != "k"});
}

void TGenerator::MakeNullable(TScope& Scope, size_t From, size_t To) {
    for (size_t i = From; i < To; ++i) Scope.Columns[i].Nullable = true;
}

// Columns whose name no other column of the scope has may be named
// bare.
void TGenerator::MaybeBare(TScope& Scope) {
    if (!FShapes.BareNames) return;
    for (TRef& r : Scope.Columns) {
        const auto same = std::count_if(Scope.Columns.begin(), Scope.Columns.end(),
                                        [&](const TRef& o) { return o.Name == r.Name; });
        if (same == 1 && Chance(2)) r.Sql = r.Name;
    }
}

// The enclosing query's columns as a subquery sees them: qualified, one
// level further out (two levels at most, or one without TwoLevelsOut).
TGenerator::TScope TGenerator::Enclosing(const TScope& Scope) const {
    TScope out;
    out.Joined = Scope.Joined;
    for (const TRef& r : Scope.Columns) {
        if (r.Level + 1 > (FShapes.TwoLevelsOut ? 2 : 1)) continue;
        TRef e = r;
        e.Sql = e.Qualified;
        ++e.Level;
        out.Columns.push_back(e);
    }
    return out;
}

TGenerator::TScope TGenerator::Together(const TScope& Inner, const TScope& Outer) {
    TScope both = Inner;
    both.Columns.insert(both.Columns.end(), Outer.Columns.begin(), Outer.Columns.end());
    return both;
}

const TGenerator::TRef* TGenerator::ColumnOf(const TScope& Scope, bool Text) {
    std::vector<const TRef*> fit;
    for (const TRef& r : Scope.Columns)
        if (r.Text == Text) fit.push_back(&r);
    if (fit.empty()) return nullptr;
    return fit[static_cast<size_t>(Pick(0, static_cast<int32_t>(fit.size()) - 1))];
}

// What a subquery may refer to: the whole scope, or the columns of one
// table (alias) of it.
TGenerator::TScope TGenerator::OneTableOf(const TScope& Scope) {
    if (Scope.Columns.empty() || Chance(2)) return Scope;
    const std::string& any = OneOf(Scope.Columns).Qualified;
    const std::string alias = any.substr(0, any.find('.') + 1);
    TScope one;
    one.Joined = Scope.Joined;
    for (const TRef& r : Scope.Columns)
        if (r.Qualified.rfind(alias, 0) == 0) one.Columns.push_back(r);
    return one;
}

}  // namespace voz_random_sql
