// Random statements for the differential test against SQLite: each
// statement comes in the engine's spelling and in SQLite's, over three small
// tables of integers and short lowercase texts (NULL in every column but k).
//
// Both engines must give the same answer to every statement made here, so
// the generator keeps away from the places where the dialect means
// something else than SQLite, each rule named where it is kept:
// - [two-valued] a comparison never yields NULL here: with a column, number
//   or subquery it is False when an operand is NULL, with a text constant
//   (and the prefix form of LIKE) NULL is the lowest value. A comparison
//   that can meet a NULL is therefore made only where False and NULL filter
//   alike (under no NOT, in WHEN), and elsewhere guarded with IS NOT NULL;
//   a comparison with a text constant is always guarded; no NULL keyword
//   stands in a comparison.
// - [in-null] NULL never matches in an IN list (x IN (1, NULL) is False,
//   not NULL): no NULL in IN lists. IN over a subquery is never NULL (a
//   NULL value finds a NULL row): its value and the subquery's column are
//   kept away from NULL.
// - [null-text] a NULL part of || counts as empty, LENGTH(NULL) is 0, LIKE
//   matches a NULL value as empty: those take no NULL operand here.
// - [empty-text] an empty text is stored as NULL: no expression makes one.
// - [no-division] division by zero raises an error: no division.
// - [half-even] ROUND rounds ties to even: no ROUND.
// - [like] LIKE's prefix form 'x%' compares an underscore literally: such
//   patterns hold no underscore. Text is lowercase ASCII throughout, so the
//   case rules of LIKE, IN, BETWEEN, MIN, MAX and simple CASE (which ignore
//   case) and of the collation agree with SQLite's.
// - [top] TOP n, m counts its first row from 1: only TOP n is made, over
//   an ORDER BY of every output column (a total order of the answer), and
//   becomes LIMIT n.
// - [intersect] INTERSECT binds tighter than UNION and EXCEPT (SQLite reads
//   them left to right): INTERSECT is only the first operator of a chain.
// - [wrap] integers wrap at 32 bits: values stay small (no products of
//   columns, data changes add small constants).
// - [unique-null] unique indexes treat NULLs as equal: only plain indexes.
//
// Differences found by this test (see the report of the issue):
// - [sign] a sign straight after + or - does not parse (1 + -2): the
//   additive operator is read as the next term's sign; negation is written
//   in brackets here;
// - [join-chain] a join written after a join without ON or USING (CROSS,
//   NATURAL, a comma item) binds to that join's right operand
//   (a CROSS JOIN b JOIN c ON ... is a CROSS JOIN (b JOIN c ON ...)),
//   SQLite reads left to right: such joins only end a chain;
// - [natural] SQLite refuses a NATURAL join after another join whose tables
//   share a column name: NATURAL joins two tables only;
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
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

class TGenerator {
public:
    explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

    // CREATE TABLE statements (and some plain indexes), then INSERTs.
    std::vector<TStatement> Setup() {
        std::vector<TStatement> out;
        for (const TTableShape& t : Tables()) {
            std::string cols;
            for (const TColumn& c : t.Columns)
                cols += (cols.empty() ? "" : ", ") + c.Name + (c.Text ? " VARCHAR(8)" : " INTEGER");
            out.push_back(Both("CREATE TABLE " + t.Name + " (" + cols + ")", false));
            for (const TColumn& c : t.Columns)
                if (c.Name != "k" && Chance(3))  // [unique-null]
                    out.push_back(Both("CREATE INDEX i_" + t.Name + "_" + c.Name + " ON " + t.Name + " (" + c.Name + ")",
                                       false));
            const int32_t rows = Pick(3, 9);
            std::string values;
            for (int32_t i = 1; i <= rows; ++i) values += (i > 1 ? ", " : "") + RowValues(t, i);
            out.push_back(Both("INSERT INTO " + t.Name + " VALUES " + values, false));
        }
        FNextKey = 100;
        return out;
    }

    // A SELECT, or a data change (the caller reads the changed table after
    // it: TableRead).
    TStatement Next() {
        FAlias = 0;
        if (Chance(8)) return DataChange();
        const int32_t kind = Pick(0, 9);
        if (kind == 0) return SetOperation();
        if (kind == 1) return Grouped();
        if (kind == 2) return Aggregate();
        return Plain();
    }

    // Every row of the table a data change touched last.
    TStatement TableRead() const { return Both("SELECT * FROM " + FChanged, true); }

private:
    // What a FROM clause offers: qualified columns, which may be NULL
    // (every column but k, and k on the NULL side of an outer join).
    struct TRef {
        std::string Sql;
        bool Text;
        bool Nullable;
        bool Renamed = false;  // a derived table's column renamed with AS
    };
    struct TScope {
        std::vector<TRef> Columns;
        bool Joined = false;
    };

    int32_t Pick(int32_t Low, int32_t High) {
        return Low + static_cast<int32_t>(FRandom() % static_cast<uint32_t>(High - Low + 1));
    }
    bool Chance(int32_t OneIn) { return Pick(1, OneIn) == 1; }
    template <typename T>
    const T& OneOf(const std::vector<T>& Items) {
        return Items[static_cast<size_t>(Pick(0, static_cast<int32_t>(Items.size()) - 1))];
    }
    static TStatement Both(const std::string& Sql, bool IsQuery, bool Ordered = false) {
        return {Sql, Sql, Ordered, IsQuery};
    }
    std::string NewAlias() { return "q" + std::to_string(++FAlias); }

    // [empty-text] no empty text; [like] lowercase only.
    std::string TextConst() {
        static const std::vector<std::string> texts = {"a", "b", "c", "ab", "ba", "abc", "bca", "cc", "d", "ca"};
        return "'" + OneOf(texts) + "'";
    }
    // [sign] a negative constant in brackets, except in VALUES.
    std::string IntConst(bool Bracketed = true) {
        const int32_t v = Pick(-2, 8);
        return v < 0 && Bracketed ? "(" + std::to_string(v) + ")" : std::to_string(v);
    }
    std::string RowValues(const TTableShape& T, int32_t Key) {
        std::string row = "(" + std::to_string(Key);
        for (size_t i = 1; i < T.Columns.size(); ++i) {
            row += ", ";
            if (Chance(5)) row += "NULL";
            else row += T.Columns[i].Text ? TextConst() : IntConst(false);
        }
        return row + ")";
    }

    const TTableShape& AnyTable() { return OneOf(Tables()); }
    // [qualifier] a qualifier names a table by its name or its alias, so in
    // UPDATE t ... (SELECT ... FROM t q1 WHERE q1.a = t.a) t.a is the
    // subquery's own column: subqueries of a data change read other tables.
    const TTableShape& SubqueryTable() {
        for (;;) {
            const TTableShape& t = AnyTable();
            if (t.Name != FTarget) return t;
        }
    }

    void AddTable(TScope& Scope, const TTableShape& T, const std::string& Alias, bool NullSide) {
        for (const TColumn& c : T.Columns)
            Scope.Columns.push_back({Alias + "." + c.Name, c.Text, NullSide || c.Name != "k"});
    }
    void MakeNullable(TScope& Scope, size_t From, size_t To) {
        for (size_t i = From; i < To; ++i) Scope.Columns[i].Nullable = true;
    }

    const TRef* ColumnOf(const TScope& Scope, bool Text) {
        std::vector<const TRef*> fit;
        for (const TRef& r : Scope.Columns)
            if (r.Text == Text) fit.push_back(&r);
        if (fit.empty()) return nullptr;
        return fit[static_cast<size_t>(Pick(0, static_cast<int32_t>(fit.size()) - 1))];
    }

    // ---- values ----

    struct TValue {
        std::string Sql;
        bool Nullable;
    };

    TValue Number(const TScope& Scope, int32_t Depth) {
        const int32_t kind = Depth <= 0 ? Pick(0, 2) : Pick(0, 11);
        const TRef* col = ColumnOf(Scope, false);
        switch (kind) {
            case 0:
            case 1:
                if (col) return {col->Sql, col->Nullable};
                [[fallthrough]];
            case 2: return {IntConst(), false};
            case 3: {
                TValue l = Number(Scope, Depth - 1), r = Number(Scope, Depth - 1);
                return {"(" + l.Sql + (Chance(2) ? " + " : " - ") + r.Sql + ")", l.Nullable || r.Nullable};
            }
            case 4: {  // [wrap] a product with a small constant only
                TValue l = Number(Scope, Depth - 1);
                return {"(" + l.Sql + " * " + std::to_string(Pick(0, 3)) + ")", l.Nullable};
            }
            case 5: {
                TValue l = Number(Scope, Depth - 1);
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
                const std::string text = t.Nullable ? "COALESCE(" + t.Sql + ", 'zz')" : t.Sql;
                return {Chance(2) ? "LENGTH(" + text + ")" : "LENGTH(TRIM(" + text + "))", false};
            }
            case 10: {  // [sign]
                TValue l = Number(Scope, Depth - 1);
                return {"(-" + l.Sql + ")", l.Nullable};
            }
            default: {  // brackets right before a subquery's own
                std::string sub = ScalarSubquery(Scope, Depth - 1);
                if (Chance(2)) sub = "(" + sub + ")";
                return {Chance(2) ? "0 + " + sub : sub, true};
            }
        }
    }

    TValue Text(const TScope& Scope, int32_t Depth) {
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

    TValue Value(const TScope& Scope, bool Text_, int32_t Depth) {
        return Text_ ? Text(Scope, Depth) : Number(Scope, Depth);
    }

    // A subquery giving one value (an aggregate, so always one row), maybe
    // correlated with the enclosing scope.
    // NeverNull: COUNT only. Stored: no SUM, whose values would grow from
    // one data change to the next. [wrap]
    std::string ScalarSubquery(const TScope& Outer_, int32_t Depth, bool NeverNull = false, bool Stored = false) {
        const TScope Outer = OneTableOf(Outer_);
        const TTableShape& t = SubqueryTable();
        const std::string alias = NewAlias();
        TScope inner;
        AddTable(inner, t, alias, false);
        std::string where;
        const TRef* col = ColumnOf(inner, false);
        if (Chance(2)) {
            const TRef* outer = ColumnOf(Outer, false);
            if (outer) where = " WHERE " + col->Sql + " = " + outer->Sql;
        } else if (Chance(2)) {
            where = " WHERE " + Condition(inner, Depth - 1, false);
        }
        std::string agg;
        if (NeverNull || Chance(3)) agg = Chance(2) ? "COUNT(*)" : "COUNT(" + ColumnOf(inner, Chance(3))->Sql + ")";
        else {
            static const std::vector<std::string> aggs = {"MIN", "MAX", "SUM"};
            agg = (Stored ? aggs[static_cast<size_t>(Pick(0, 1))] : OneOf(aggs)) + "(" + ColumnOf(inner, false)->Sql + ")";
        }
        return "(SELECT " + agg + " FROM " + t.Name + " " + alias + where + ")";
    }

    // What a subquery may refer to: the whole scope, or the columns of one
    // table (alias) of it.
    TScope OneTableOf(const TScope& Scope) {
        if (Scope.Columns.empty() || Chance(2)) return Scope;
        const std::string& any = OneOf(Scope.Columns).Sql;
        const std::string alias = any.substr(0, any.find('.') + 1);
        TScope one;
        one.Joined = Scope.Joined;
        for (const TRef& r : Scope.Columns)
            if (r.Sql.rfind(alias, 0) == 0) one.Columns.push_back(r);
        return one;
    }

    // ---- conditions ----

    // Guarded: value IS NOT NULL AND predicate, so that the predicate never
    // meets a NULL. [two-valued]
    static std::string Guard(const std::vector<const TValue*>& Values, const std::string& Predicate) {
        std::string out;
        for (const TValue* v : Values)
            if (v->Nullable) out += v->Sql + " IS NOT NULL AND ";
        return out.empty() ? Predicate : "(" + out + Predicate + ")";
    }

    // Negated: under a NOT, where a comparison that is False here and NULL in
    // SQLite would answer differently.
    std::string Condition(const TScope& Scope, int32_t Depth, bool Negated) {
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
            case 5: {  // [in-null] no NULL in the list
                const bool text = Chance(3);
                TValue v = Value(Scope, text, Depth - 1);
                std::string list;
                for (int32_t i = Pick(1, 4); i > 0; --i) list += (list.empty() ? "" : ", ") + (text ? TextConst() : IntConst());
                return v.Sql + (Chance(3) ? " NOT" : "") + " IN (" + list + ")";
            }
            case 6: {  // [null-text] [like]
                static const std::vector<std::string> patterns = {"'a%'", "'ab%'", "'%b'", "'%a%'", "'_b'", "'a_'",
                                                                  "'%b_'", "'_%'", "'%'", "'b%c'", "'c%'"};
                TValue v = Text(Scope, Depth - 1);
                return Guard({&v}, v.Sql + (Chance(3) ? " NOT" : "") + " LIKE " + OneOf(patterns));
            }
            case 7:
            case 8: {
                const std::string l = Condition(Scope, Depth - 1, Negated), r = Condition(Scope, Depth - 1, Negated);
                return "(" + l + (Chance(2) ? " AND " : " OR ") + r + ")";
            }
            case 9: return "NOT (" + Condition(Scope, Depth - 1, !Negated) + ")";
            case 10: return (Chance(3) ? "NOT " : "") + std::string("EXISTS ") + Subquery(Scope, Depth - 1, false);
            case 11: {  // [in-null] IN over a subquery: no NULL on either side
                const bool text = Chance(3);
                TValue v = Value(Scope, text, Depth - 1);
                const std::string p = v.Sql + (Chance(3) ? " NOT" : "") + " IN " + Subquery(Scope, Depth - 1, true, text);
                if (!v.Nullable) return p;
                return "(" + v.Sql + " IS NOT NULL AND " + p + ")";
            }
            default: {  // compared with a one-value subquery
                TValue l = Number(Scope, Depth - 1);
                TValue r{ScalarSubquery(Scope, Depth - 1, Negated), !Negated};
                const std::string p = l.Sql + " " + OneOf(ops) + " " + r.Sql;
                return Negated ? Guard({&l}, p) : p;
            }
        }
    }

    // A subquery over one table for EXISTS or IN, often correlated. For IN:
    // one column of the kind asked for, never NULL.
    std::string Subquery(const TScope& Outer_, int32_t Depth, bool ForIn, bool Text_ = false) {
        const TScope Outer = OneTableOf(Outer_);
        const TTableShape& t = SubqueryTable();
        const std::string alias = NewAlias();
        TScope inner;
        AddTable(inner, t, alias, false);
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
        if (Chance(2)) {
            TScope both = inner;
            if (Chance(3)) both.Columns.insert(both.Columns.end(), Outer.Columns.begin(), Outer.Columns.end());
            where.push_back(Condition(both, Depth - 1, false));
        }
        std::string sql = "(SELECT " + item + " FROM " + t.Name + " " + alias;
        for (size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
        return sql + ")";
    }

    // ---- FROM ----

    std::string From(TScope& Scope, bool Joins = true) {
        const int32_t kind = Joins ? Pick(0, 9) : Pick(0, 3);
        const TTableShape& first = AnyTable();
        std::string a1 = NewAlias();
        if (kind <= 2) {
            AddTable(Scope, first, a1, false);
            return first.Name + " " + a1;
        }
        if (kind == 3) return Derived(Scope);
        Scope.Joined = true;
        std::string sql = first.Name + " " + a1;
        AddTable(Scope, first, a1, false);
        const int32_t joins = Chance(4) ? 2 : 1;
        for (int32_t j = 0; j < joins; ++j) {
            const bool last = j + 1 == joins;
            const TTableShape& next = AnyTable();
            const std::string a2 = NewAlias();
            const size_t leftEnd = Scope.Columns.size();
            TScope right;
            AddTable(right, next, a2, false);
            static const std::vector<std::string> kinds = {"JOIN",       "INNER JOIN",      "LEFT JOIN",
                                                           "LEFT OUTER JOIN", "RIGHT JOIN", "FULL OUTER JOIN",
                                                           "CROSS JOIN", ",",               "NATURAL LEFT JOIN",
                                                           "NATURAL FULL OUTER JOIN", "NATURAL JOIN"};
            // [join-chain] a join without ON only ends a chain; [natural]
            // NATURAL only joins two tables.
            std::string how = OneOf(kinds);
            while ((!last && (how == "CROSS JOIN" || how == ",")) || (how.rfind("NATURAL", 0) == 0 && joins > 1))
                how = OneOf(kinds);
            const bool natural = how.rfind("NATURAL", 0) == 0;
            std::string on;
            if (how != "CROSS JOIN" && how != "," && !natural) {
                const bool text = Chance(4);
                const TRef* l = ColumnOf(Scope, text);
                const TRef* r = ColumnOf(right, text);
                on = " ON " + l->Sql + " = " + r->Sql;
                // [oracle-right-join] SQLite 3.40 gives no rows at all
                // for a JOIN whose ON holds a false constant part followed
                // by a RIGHT or FULL join (t1 JOIN t2 ON a = c AND 3 < 1
                // RIGHT JOIN t3 ON ...), where every row of t3 is due:
                // only the last join of a chain has more than its equality.
                if (last && Chance(3)) {
                    TScope both = Scope;
                    both.Columns.insert(both.Columns.end(), right.Columns.begin(), right.Columns.end());
                    on += " AND " + Condition(both, 1, false);
                }
            }
            sql += (how == "," ? ", " : " " + how + " ") + next.Name + " " + a2 + on;
            Scope.Columns.insert(Scope.Columns.end(), right.Columns.begin(), right.Columns.end());
            if (how.find("RIGHT") != std::string::npos || how.find("FULL") != std::string::npos)
                MakeNullable(Scope, 0, leftEnd);
            if (how.find("LEFT") != std::string::npos || how.find("FULL") != std::string::npos)
                MakeNullable(Scope, leftEnd, Scope.Columns.size());
        }
        return sql;
    }

    // A derived table: a few columns of one table under new names.
    std::string Derived(TScope& Scope) {
        const TTableShape& t = AnyTable();
        const std::string inner = NewAlias(), outer = NewAlias();
        TScope in;
        AddTable(in, t, inner, false);
        std::string items;
        int32_t n = 0;
        for (size_t i = 0; i < in.Columns.size(); ++i) {
            if (n++ && Chance(3)) continue;
            const TRef& r = in.Columns[i];
            const std::string name = t.Columns[i].Name;
            const int32_t how = Pick(0, 2);
            if (how == 0) {
                items += (items.empty() ? "" : ", ") + r.Sql;
                Scope.Columns.push_back({outer + "." + name, r.Text, r.Nullable});
                continue;
            }
            // Renamed: the column itself, or a value computed from it.
            std::string value = r.Sql;
            if (how == 2) value = r.Text ? "LOWER(" + r.Sql + ")" : r.Sql + " + 0";
            items += (items.empty() ? "" : ", ") + value + " AS d" + name;
            Scope.Columns.push_back({outer + ".d" + name, r.Text, r.Nullable, how == 1});
        }
        std::string sql = "(SELECT " + items + " FROM " + t.Name + " " + inner;
        if (Chance(2)) sql += " WHERE " + Condition(in, 1, false);
        return sql + ") " + outer;
    }

    std::string Where(const TScope& Scope) { return Chance(4) ? "" : " WHERE " + Condition(Scope, 2, false); }

    // ---- SELECTs ----

    // Plain columns and values, maybe DISTINCT, maybe ordered (and then
    // maybe TOP).
    TStatement Plain() {
        TScope scope;
        const std::string from = From(scope);
        const int32_t n = Pick(1, 4);
        std::string items;
        for (int32_t i = 0; i < n; ++i) {
            std::string item;
            if (Chance(2)) item = OneOf(scope.Columns).Sql;
            else if (Chance(6)) item = ScalarSubquery(scope, 1);
            else item = Value(scope, Chance(3), 2).Sql;
            items += (i ? ", " : "") + item + " AS c" + std::to_string(i);
        }
        const bool distinct = Chance(4);
        const std::string rest = " FROM " + from + Where(scope);
        if (!Chance(3)) return {Select(distinct, "", items + rest), Select(distinct, "", items + rest), false, true};
        const std::string order = OrderAll(n);
        if (Chance(2)) {  // [top]
            const std::string top = std::to_string(Pick(1, 6));
            return {Select(distinct, "TOP " + top + " ", items + rest + order),
                    Select(distinct, "", items + rest + order + " LIMIT " + top), true, true};
        }
        return {Select(distinct, "", items + rest + order), Select(distinct, "", items + rest + order), true, true};
    }

    static std::string Select(bool Distinct, const std::string& Top, const std::string& Rest) {
        return std::string("SELECT ") + (Distinct ? "DISTINCT " : "") + Top + Rest;
    }

    // ORDER BY every output column, in either direction: a total order of
    // the answer's rows.
    std::string OrderAll(int32_t Columns, bool Descending = true) {
        std::vector<int32_t> order;
        for (int32_t i = 1; i <= Columns; ++i) order.push_back(i);
        std::shuffle(order.begin(), order.end(), FRandom);
        std::string sql = " ORDER BY ";
        for (size_t i = 0; i < order.size(); ++i)
            sql += (i ? ", " : "") + std::to_string(order[i]) + (Descending && Chance(2) ? " DESC" : "");
        return sql;
    }

    // Numeric: an aggregate whose value is a number (HAVING compares it with
    // a number; a text compared with a number is another rule in SQLite).
    std::string AggregateOf(const TScope& Scope, bool Numeric = false) {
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

    TStatement Aggregate() {
        TScope scope;
        const std::string from = From(scope);
        std::string items;
        for (int32_t i = Pick(1, 4); i > 0; --i) items += (items.empty() ? "" : ", ") + AggregateOf(scope);
        const std::string sql = "SELECT " + items + " FROM " + from + Where(scope);
        return Both(sql, true);
    }

    TStatement Grouped() {
        TScope scope;
        const std::string from = From(scope);
        std::vector<std::string> keys;
        // [duplicate-item] a column selected twice becomes an expression
        // named k_1, which GROUP BY refuses: keys differ.
        for (int32_t i = Pick(1, 2); i > 0; --i) {
            const std::string key = OneOf(scope.Columns).Sql;
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        std::string items, group;
        for (const std::string& k : keys) {
            items += (items.empty() ? "" : ", ") + k;
            group += (group.empty() ? "" : ", ") + k;
        }
        const int32_t aggs = Pick(1, 3);
        for (int32_t i = 0; i < aggs; ++i) items += ", " + AggregateOf(scope) + " AS g" + std::to_string(i);
        std::string sql = "SELECT " + items + " FROM " + from + Where(scope) + " GROUP BY " + group;
        if (Chance(2)) {
            // HAVING over aggregates: no NOT, so comparisons need no guard.
            static const std::vector<std::string> ops = {"=", "<>", "<", ">", "<=", ">="};
            std::string having = AggregateOf(scope, true) + " " + OneOf(ops) + " " + IntConst();
            if (Chance(3)) having += (Chance(2) ? " AND " : " OR ") + AggregateOf(scope, true) + " > " + IntConst();
            sql += " HAVING " + having;
        }
        const int32_t columns = static_cast<int32_t>(keys.size()) + aggs;
        if (Chance(3)) {
            sql += OrderAll(columns);
            if (Chance(2)) {  // [top]
                const std::string top = std::to_string(Pick(1, 5));
                std::string ours = sql;
                ours.replace(0, 7, "SELECT TOP " + top + " ");
                return {ours, sql + " LIMIT " + top, true, true};
            }
            return Both(sql, true, true);
        }
        return Both(sql, true);
    }

    // UNION [ALL], INTERSECT, EXCEPT over two or three selects of the same
    // column kinds, maybe ordered by every column. [intersect]
    TStatement SetOperation() {
        std::vector<bool> kinds;
        for (int32_t i = Pick(1, 2); i > 0; --i) kinds.push_back(Chance(3));
        static const std::vector<std::string> ops = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
        static const std::vector<std::string> later = {"UNION", "UNION ALL", "EXCEPT"};
        const int32_t parts = Chance(3) ? 3 : 2;
        std::string sql;
        for (int32_t p = 0; p < parts; ++p) {
            if (p) sql += " " + (p == 1 ? OneOf(ops) : OneOf(later)) + " ";
            TScope scope;
            const std::string from = From(scope);
            std::string items;
            for (size_t i = 0; i < kinds.size(); ++i)
            {
                const TRef* col = ColumnOf(scope, kinds[i]);
                items += (i ? ", " : "") + (col && Chance(2) ? col->Sql : Value(scope, kinds[i], 1).Sql);
            }
            sql += "SELECT " + items + " FROM " + from + Where(scope);
        }
        if (Chance(3)) {
            std::string order;
            for (size_t i = 1; i <= kinds.size(); ++i)
                order += (i > 1 ? ", " : " ORDER BY ") + std::to_string(i) + (Chance(2) ? " DESC" : "");
            return Both(sql + order, true, true);
        }
        return Both(sql, true);
    }

    // ---- data changes ----

    TStatement DataChange() {
        const TTableShape& t = AnyTable();
        FChanged = t.Name;
        FTarget = t.Name;
        struct TClear {
            std::string& Target;
            ~TClear() { Target.clear(); }
        } clear{FTarget};
        TScope scope;
        AddTable(scope, t, t.Name, false);
        const int32_t kind = Pick(0, 4);
        if (kind == 0) {
            std::string values;
            for (int32_t i = Pick(1, 3); i > 0; --i) values += (values.empty() ? "" : ", ") + RowValues(t, FNextKey++);
            return Both("INSERT INTO " + t.Name + " VALUES " + values, false);
        }
        if (kind == 1) {  // INSERT ... SELECT with new keys
            const TTableShape& from = AnyTable();
            const std::string alias = NewAlias();
            TScope src;
            AddTable(src, from, alias, false);
            std::string items = alias + ".k + " + std::to_string(FNextKey);
            FNextKey += 1000;
            for (size_t i = 1; i < t.Columns.size(); ++i) {
                const TRef* c = ColumnOf(src, t.Columns[i].Text);
                items += ", " + c->Sql;
            }
            return Both("INSERT INTO " + t.Name + " SELECT " + items + " FROM " + from.Name + " " + alias +
                            " WHERE " + Condition(src, 2, false),
                        false);
        }
        if (kind <= 3) {  // [wrap] values move by small steps only
            std::string sets;
            for (size_t i = 1; i < t.Columns.size(); ++i) {
                if (!Chance(2) && !(sets.empty() && i + 1 == t.Columns.size())) continue;
                const TColumn& c = t.Columns[i];
                std::string v;
                const int32_t how = Pick(0, 4);
                if (how == 0) v = "NULL";
                else if (c.Text) v = how == 1 ? TextConst() : ColumnOf(scope, true)->Sql;
                else if (how == 1) v = IntConst();
                else if (how == 2) v = t.Name + "." + c.Name + " + " + std::to_string(Pick(1, 3));
                else if (how == 3) v = ScalarSubquery(scope, 1, false, true);
                else v = "COALESCE(" + ColumnOf(scope, false)->Sql + ", 0) - 1";
                sets += (sets.empty() ? "" : ", ") + c.Name + " = " + v;
            }
            return Both("UPDATE " + t.Name + " SET " + sets + Where(scope), false);
        }
        return Both("DELETE FROM " + t.Name + Where(scope), false);
    }

    std::mt19937 FRandom;
    int32_t FAlias = 0;
    int32_t FNextKey = 100;
    std::string FChanged;
    std::string FTarget;  // the table a data change being made changes
};

}  // namespace voz_random_sql
