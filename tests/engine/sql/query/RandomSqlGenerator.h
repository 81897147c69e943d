// Random statements for the differential test against SQLite: each
// statement comes in the engine's spelling and in SQLite's, over three small
// tables of integers and short lowercase texts (NULL in every column but k).
//
// The queries nest: a FROM item is a table or a derived table, and a
// derived table is itself a projection, a join, a grouping, a DISTINCT, a
// TOP or a set operation, over tables or derived tables again; derived
// tables stand as join operands, in set-operation operands and in the FROM
// of subqueries (correlated through them), and subqueries name columns one
// and two query levels out. TShapes switches each of these shapes.
//
// Both engines must give the same answer to every statement made here, so
// the generator keeps away from the places where the dialect means
// something else than SQLite (engine/sql/README.md states each rule), each
// rule named where it is kept:
// - [two-valued] a comparison never yields NULL here: with a column, number
//   or subquery it is False when an operand is NULL, with a text constant
//   (and the prefix form of LIKE) NULL is the lowest value. A comparison
//   that can meet a NULL is therefore made only where False and NULL filter
//   alike (under no NOT, in WHEN), and elsewhere guarded with IS NOT NULL;
//   a comparison with a text constant is always guarded; no NULL keyword
//   stands in a comparison. NULL never matches in an IN list (x IN (1,
//   NULL) is False, not NULL): no NULL in IN lists.
// - [in-subquery] IN over a subquery is never NULL (a NULL value finds a
//   NULL row): its value and the subquery's column are kept away from NULL.
// - [null-text] a NULL part of || counts as empty, LENGTH(NULL) is 0, LIKE
//   matches a NULL value as empty: those take no NULL operand here.
// - [empty-text] an empty text is stored as NULL: no expression makes one.
// - [no-division] division by zero raises an error: a divisor is a
//   constant other than 0.
// - [half-even] ROUND rounds ties to even: no ROUND.
// - [case] IN over a list ignores case: text is lowercase ASCII throughout
//   (and so SQLite's LIKE, which ignores case, answers as the engine's).
// - [top] TOP n, m counts its first row from 1: it becomes LIMIT n OFFSET
//   m - 1 (TOP n LIMIT n), always over an ORDER BY of every output column
//   (a total order of the answer).
// - [intersect] INTERSECT binds tighter than UNION and EXCEPT (SQLite reads
//   them left to right): SQLite's spelling reads such an INTERSECT from a
//   derived table.
// - [wrap] integers wrap at 32 bits: values stay small (no products of
//   columns, data changes add small constants).
// - [unique-null] unique indexes treat NULLs as equal: a unique index is
//   made on k alone, which is never NULL and never repeats.
// - [join-chain] a join written after a join without ON or USING (CROSS,
//   NATURAL, a comma item) binds to that join's right operand
//   (a CROSS JOIN b JOIN c ON ... is a CROSS JOIN (b JOIN c ON ...)),
//   SQLite reads left to right: such joins only end a chain.
// - [both-columns] NATURAL and USING keep both tables' columns, SQLite one
//   (coalesced): the shared names are only used qualified.
// - [qualifier] see AnyTable.
// Where SQLite itself refuses or errs, the generator keeps away too:
// - [oracle-natural] SQLite refuses a NATURAL join whose left operand has
//   a shared name twice, and a join after a RIGHT JOIN ... USING ("ON
//   clause references tables to its right"): NATURAL and USING join two
//   operands only.
// - [oracle-right-join] see From.
// - [oracle-compound] SQLite allows no ORDER BY or LIMIT in a set
//   operation's operand: an operand with TOP reads it from a derived table.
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

class TGenerator {
public:
    explicit TGenerator(uint32_t Seed, const TShapes& Shapes = {}) : FRandom(Seed), FShapes(Shapes) {}

    // CREATE TABLE statements (and some plain indexes), then INSERTs.
    std::vector<TStatement> Setup() {
        std::vector<TStatement> out;
        for (const TTableShape& t : Tables()) {
            std::string cols;
            for (const TColumn& c : t.Columns)
                cols += (cols.empty() ? "" : ", ") + c.Name + (c.Text ? " VARCHAR(8)" : " INTEGER");
            out.push_back(Both("CREATE TABLE " + t.Name + " (" + cols + ")", false));
            if (Chance(3)) out.push_back(Both("CREATE UNIQUE INDEX u_" + t.Name + " ON " + t.Name + " (k)", false));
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
    // What a FROM clause offers: columns, which may be NULL (every column
    // but k, and k on the NULL side of an outer join). Sql is how the
    // column is named here: qualified, or its bare name where no other
    // input of the query offers it.
    struct TRef {
        std::string Sql;
        std::string Qualified;
        std::string Name;
        bool Text;
        bool Nullable;
        int32_t Level = 0;  // query levels out from where it is named
    };
    struct TScope {
        std::vector<TRef> Columns;
        bool Joined = false;
    };
    // A derived table's column.
    struct TOut {
        std::string Name;
        bool Text;
        bool Nullable;
    };
    struct TQuery {
        std::string Sql;
        std::vector<TOut> Columns;
    };

    int32_t Pick(int32_t Low, int32_t High) {
        return Low + static_cast<int32_t>(FRandom() % static_cast<uint32_t>(High - Low + 1));
    }
    bool Chance(int32_t OneIn) { return Pick(1, OneIn) == 1; }
    template <typename T>
    const T& OneOf(const std::vector<T>& Items) {
        return Items[static_cast<size_t>(Pick(0, static_cast<int32_t>(Items.size()) - 1))];
    }
    std::string NewAlias() { return "q" + std::to_string(++FAlias); }

    // A statement is made once, with marks where the spellings differ:
    // [top] TOP n[, m] right after SELECT (and DISTINCT) in the engine's
    // spelling is LIMIT n [OFFSET m - 1] at the end of that query in
    // SQLite's; SQLiteOnly holds text SQLite's spelling alone has.
    static constexpr char TopMarkChar = '\x01', LimitMarkChar = '\x02', SqliteOnlyChar = '\x03';
    struct TTop {
        int32_t Count;
        int32_t First;  // counted from 1; 0: none written
    };
    TTop NewTop(int32_t Most) { return {Pick(1, Most), Chance(3) ? Pick(1, 3) : 0}; }
    static std::string TopMark(TTop T) {
        return TopMarkChar + std::to_string(T.Count) + (T.First ? ", " + std::to_string(T.First) : "") + TopMarkChar;
    }
    static std::string LimitMark(TTop T) {
        return LimitMarkChar + std::to_string(T.Count) + (T.First ? " OFFSET " + std::to_string(T.First - 1) : "") +
               LimitMarkChar;
    }
    static std::string SqliteOnly(const std::string& Text) { return SqliteOnlyChar + Text + SqliteOnlyChar; }
    static std::string Spell(const std::string& Sql, bool Ours) {
        std::string out;
        for (size_t i = 0; i < Sql.size(); ++i) {
            const char c = Sql[i];
            if (c != TopMarkChar && c != LimitMarkChar && c != SqliteOnlyChar) {
                out += c;
                continue;
            }
            const size_t end = Sql.find(c, i + 1);
            const std::string inside = Sql.substr(i + 1, end - i - 1);
            if (c == TopMarkChar && Ours) out += "TOP " + inside + " ";
            if (c == LimitMarkChar && !Ours) out += " LIMIT " + inside;
            if (c == SqliteOnlyChar && !Ours) out += inside;
            i = end;
        }
        return out;
    }
    static TStatement Both(const std::string& Sql, bool IsQuery, bool Ordered = false) {
        return {Spell(Sql, true), Spell(Sql, false), Ordered, IsQuery};
    }

    // [empty-text] no empty text; [case] lowercase only.
    std::string TextConst() {
        static const std::vector<std::string> texts = {"a", "b", "c", "ab", "ba", "abc", "bca", "cc", "d", "ca"};
        return "'" + OneOf(texts) + "'";
    }
    // A negative constant stands bare where signs after operators are made,
    // else in brackets (VALUES takes it bare).
    std::string IntConst(bool Bracketed = true) {
        const int32_t v = Pick(-2, 8);
        return v < 0 && Bracketed && !FShapes.Signs ? "(" + std::to_string(v) + ")" : std::to_string(v);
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

    // [qualifier] a qualifier names a table by its name or its alias, and
    // the innermost query binds first, so in UPDATE t ... (SELECT ... FROM t
    // q1 WHERE q1.a = t.a) t.a is the subquery's own column: without
    // TargetInSubquery the subqueries of a data change read other tables.
    const TTableShape& AnyTable() {
        for (;;) {
            const TTableShape& t = OneOf(Tables());
            if (FTarget.empty() || FShapes.TargetInSubquery || t.Name != FTarget) return t;
        }
    }

    void AddTable(TScope& Scope, const TTableShape& T, const std::string& Alias, bool NullSide) {
        for (const TColumn& c : T.Columns)
            Scope.Columns.push_back({Alias + "." + c.Name, Alias + "." + c.Name, c.Name, c.Text, NullSide || c.Name != "k"});
    }
    void MakeNullable(TScope& Scope, size_t From, size_t To) {
        for (size_t i = From; i < To; ++i) Scope.Columns[i].Nullable = true;
    }
    // Columns whose name no other column of the scope has may be named
    // bare.
    void MaybeBare(TScope& Scope) {
        if (!FShapes.BareNames) return;
        for (TRef& r : Scope.Columns) {
            const auto same = std::count_if(Scope.Columns.begin(), Scope.Columns.end(),
                                            [&](const TRef& o) { return o.Name == r.Name; });
            if (same == 1 && Chance(2)) r.Sql = r.Name;
        }
    }
    // The enclosing query's columns as a subquery sees them: qualified, one
    // level further out (two levels at most, or one without TwoLevelsOut).
    TScope Enclosing(const TScope& Scope) const {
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
    static TScope Together(const TScope& Inner, const TScope& Outer) {
        TScope both = Inner;
        both.Columns.insert(both.Columns.end(), Outer.Columns.begin(), Outer.Columns.end());
        return both;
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
            case 4: {  // [wrap] a product with a small constant only; [no-division]
                TValue l = Number(Scope, Depth - 1);
                if (Chance(3)) return {"(" + l.Sql + " / " + std::to_string(Pick(1, 3)) + ")", l.Nullable};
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
            case 10: {  // a sign: bare (- -k, k + +2) or in brackets
                TValue l = Number(Scope, Depth - 1);
                if (!FShapes.Signs) return {"(-" + l.Sql + ")", l.Nullable};
                return {(Chance(3) ? "+ " : "- ") + l.Sql, l.Nullable};
            }
            default: {  // brackets right before a subquery's own
                std::string sub = ScalarSubquery(Scope, Depth - 1);
                if (Chance(2)) sub = "(" + sub + ")";
                if (Chance(2)) return {sub, true};
                return {FShapes.SubqueryFirst && Chance(2) ? sub + " + 0" : "0 + " + sub, true};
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

    // The FROM of a subquery: a table, or a derived table (maybe
    // correlated with the enclosing query), with the inner columns.
    // Stored: the value goes into a table, so no derived table (whose sums
    // would grow from one data change to the next). [wrap]
    std::string SubqueryFrom(TScope& Inner, const TScope& Outer, int32_t Depth, bool Stored = false) {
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
    std::string ScalarSubquery(const TScope& Outer_, int32_t Depth, bool NeverNull = false, bool Stored = false) {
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

    // What a subquery may refer to: the whole scope, or the columns of one
    // table (alias) of it.
    TScope OneTableOf(const TScope& Scope) {
        if (Scope.Columns.empty() || Chance(2)) return Scope;
        const std::string& any = OneOf(Scope.Columns).Qualified;
        const std::string alias = any.substr(0, any.find('.') + 1);
        TScope one;
        one.Joined = Scope.Joined;
        for (const TRef& r : Scope.Columns)
            if (r.Qualified.rfind(alias, 0) == 0) one.Columns.push_back(r);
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

    // A subquery over a table or a derived table for EXISTS or IN, often
    // correlated. For IN: one column of the kind asked for, never NULL.
    std::string Subquery(const TScope& Outer_, int32_t Depth, bool ForIn, bool Text_ = false) {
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

    // ---- FROM ----

    // One operand of a FROM: a table, or (Derived) a derived table.
    std::string FromItem(TScope& Scope, const TScope* Outer, int32_t Depth, bool Derived_, bool& IsDerived) {
        IsDerived = Derived_ && Depth > 0 && Chance(3);
        if (IsDerived) return Derived(Scope, Outer, Depth - 1);
        const TTableShape& t = AnyTable();
        const std::string alias = NewAlias();
        AddTable(Scope, t, alias, false);
        return t.Name + " " + alias;
    }

    // Shared names of two operands' columns (of the same kind), each once
    // in either.
    static std::vector<std::string> CommonNames(const TScope& Left, const TScope& Right) {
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
    std::string From(TScope& Scope, const TScope* Outer = nullptr, int32_t Depth = 2, bool Joins = true) {
        const int32_t kind = Joins ? Pick(0, 9) : Pick(0, 3);
        bool firstDerived = false;
        if (kind <= 2) return FromItem(Scope, Outer, 0, false, firstDerived);
        if (kind == 3) return Depth > 0 ? Derived(Scope, Outer, Depth - 1) : FromItem(Scope, Outer, 0, false, firstDerived);
        Scope.Joined = true;
        std::string sql = FromItem(Scope, Outer, Depth, FShapes.DerivedOperands, firstDerived);
        std::string firstTable = firstDerived ? "" : sql.substr(0, sql.find(' '));
        const int32_t joins = Chance(4) ? 2 : 1;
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
            // [oracle-natural] NATURAL only joins two operands.
            const bool derived = firstDerived || rightDerived;
            std::string how = OneOf(kinds);
            while ((!last && (how == "CROSS JOIN" || how == ",")) ||
                   (how.rfind("NATURAL", 0) == 0 && (joins > 1 || (derived && !FShapes.NaturalDerived))))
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
            sql += (how == "," ? ", " : " " + how + " ") + operand + on;
            Scope.Columns.insert(Scope.Columns.end(), right.Columns.begin(), right.Columns.end());
            if (how.find("RIGHT") != std::string::npos || how.find("FULL") != std::string::npos)
                MakeNullable(Scope, 0, leftEnd);
            if (how.find("LEFT") != std::string::npos || how.find("FULL") != std::string::npos)
                MakeNullable(Scope, leftEnd, Scope.Columns.size());
        }
        return sql;
    }

    // ---- derived tables ----

    // A derived table's column names: distinct, often the name of a column
    // of the same kind (k, a, b, c for numbers; s, u for texts) where
    // SharedNames is on, else d0, d1...
    std::string OutName(std::vector<TOut>& Columns, const std::string& Own, bool Text) {
        const auto taken = [&](const std::string& n) {
            return std::any_of(Columns.begin(), Columns.end(), [&](const TOut& c) { return c.Name == n; });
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
            if (!taken(stem + std::to_string(i))) return stem + std::to_string(i);
    }

    // A derived table added to Scope under a new alias.
    std::string Derived(TScope& Scope, const TScope* Outer, int32_t Depth) {
        const TQuery q = DerivedQuery(Outer, Depth);
        const std::string alias = NewAlias();
        for (const TOut& c : q.Columns)
            Scope.Columns.push_back({alias + "." + c.Name, alias + "." + c.Name, c.Name, c.Text, c.Nullable});
        return "(" + q.Sql + ") " + alias;
    }

    // The query of a derived table: its first column a number, its column
    // names distinct.
    TQuery DerivedQuery(const TScope* Outer, int32_t Depth) {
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
            std::string name = OutName(q.Columns, how == 0 ? r->Name : "", r->Text);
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
    TQuery GroupedDerived(const TScope* Outer, int32_t Depth) {
        TScope in;
        const std::string from = From(in, Outer, Depth - 1, Chance(2));
        MaybeBare(in);
        TQuery q;
        std::string items, group;
        const TRef* key = Chance(3) ? nullptr : ColumnOf(in, false);
        if (key) {
            const std::string name = OutName(q.Columns, key->Name, false);
            items = key->Sql + (name == key->Name ? "" : " AS " + name);
            group = key->Sql;
            q.Columns.push_back({name, false, key->Nullable});
            if (Chance(2)) {
                const TRef& more = OneOf(in.Columns);
                if (more.Qualified != key->Qualified) {
                    const std::string n2 = OutName(q.Columns, more.Name, more.Text);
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
            const std::string name = OutName(q.Columns, "", text);
            items += (items.empty() ? "" : ", ") + agg + " AS " + name;
            q.Columns.push_back({name, text, nullable});
        }
        q.Sql = "SELECT " + items + " FROM " + from + Where(in) + (group.empty() ? "" : " GROUP BY " + group);
        if (!group.empty() && Chance(3)) q.Sql += " HAVING COUNT(*) > " + std::to_string(Pick(0, 2));
        return q;
    }

    // A derived table that is a set operation: its columns named by its
    // first operand.
    TQuery SetOperationDerived(const TScope* Outer, int32_t Depth) {
        std::vector<bool> kinds = {false};
        if (Chance(2)) kinds.push_back(Chance(2));
        TQuery q;
        for (bool text : kinds) q.Columns.push_back({OutName(q.Columns, "", text), text, true});
        q.Sql = SetOperationText(kinds, Outer, Depth, &q.Columns);
        return q;
    }

    // The operands and operators of a set operation over columns of the
    // given kinds. Names: the first operand's AS names.
    // [intersect] an INTERSECT after another operator binds first, which
    // SQLite's spelling says with a derived table.
    std::string SetOperationText(const std::vector<bool>& Kinds, const TScope* Outer, int32_t Depth,
                                 const std::vector<TOut>* Names) {
        static const std::vector<std::string> ops = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
        const std::string first = SetOperand(Kinds, Outer, Depth, Names);
        const std::string op1 = OneOf(ops);
        const std::string second = SetOperand(Kinds, Outer, Depth, nullptr);
        if (Chance(3)) return first + " " + op1 + " " + second;
        std::string op2 = OneOf(ops);
        while (!FShapes.IntersectLater && op1 != "INTERSECT" && op2 == "INTERSECT") op2 = OneOf(ops);
        const std::string third = SetOperand(Kinds, Outer, Depth, nullptr);
        if (op2 != "INTERSECT" || op1 == "INTERSECT") return first + " " + op1 + " " + second + " " + op2 + " " + third;
        return first + " " + op1 + " " + SqliteOnly("SELECT * FROM (") + second + " INTERSECT " + third +
               SqliteOnly(")");
    }

    // One operand: a select over a FROM, maybe grouped by its columns, maybe
    // a TOP from a derived table. [oracle-compound]
    std::string SetOperand(const std::vector<bool>& Kinds, const TScope* Outer, int32_t Depth,
                           const std::vector<TOut>* Names) {
        TScope scope;
        const std::string from =
            FShapes.DerivedOperands && Depth > 0 && Chance(3) ? Derived(scope, Outer, Depth - 1) : From(scope, Outer, 0);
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

    std::string Where(const TScope& Scope) { return Chance(4) ? "" : " WHERE " + Condition(Scope, 2, false); }

    // ---- SELECTs ----

    // A select item's name: c0, c1... or, with SharedNames, often the name
    // of a column (of any kind: an alias may hide another column's name).
    std::string ItemName(int32_t I) {
        if (FShapes.SharedNames && Chance(2)) {
            static const std::vector<std::string> names = {"k", "a", "b", "c", "s", "u"};
            return OneOf(names);
        }
        return "c" + std::to_string(I);
    }

    // Plain columns and values, maybe DISTINCT, maybe ordered (and then
    // maybe TOP).
    TStatement Plain() {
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
        if (Chance(2)) {  // [top]
            const TTop top = NewTop(6);
            return Both(Select(distinct, TopMark(top), items + rest + order + LimitMark(top)), true, true);
        }
        return Both(Select(distinct, "", items + rest + order), true, true);
    }

    static std::string Select(bool Distinct, const std::string& Top, const std::string& Rest) {
        return std::string("SELECT ") + (Distinct ? "DISTINCT " : "") + Top + Rest;
    }

    // ORDER BY every output column, in either direction: a total order of
    // the answer's rows. Names: the output columns' names, which stand for
    // their number where no other output column bears the name.
    std::string OrderAll(int32_t Columns, bool Descending = true, const std::vector<std::string>* Names = nullptr) {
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
        MaybeBare(scope);
        std::string items;
        for (int32_t i = Pick(1, 4); i > 0; --i) items += (items.empty() ? "" : ", ") + AggregateOf(scope);
        const std::string sql = "SELECT " + items + " FROM " + from + Where(scope);
        return Both(sql, true);
    }

    TStatement Grouped() {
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

    // UNION [ALL], INTERSECT, EXCEPT over two or three selects of the same
    // column kinds, maybe ordered by every column.
    TStatement SetOperation() {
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
        MaybeBare(scope);
        const int32_t kind = Pick(0, 4);
        if (kind == 0) {
            std::string values;
            for (int32_t i = Pick(1, 3); i > 0; --i) values += (values.empty() ? "" : ", ") + RowValues(t, FNextKey++);
            return Both("INSERT INTO " + t.Name + " VALUES " + values, false);
        }
        if (kind == 1) {  // INSERT ... SELECT with new keys
            const TTableShape& from = OneOf(Tables());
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
    TShapes FShapes;
    int32_t FAlias = 0;
    int32_t FNextKey = 100;
    std::string FChanged;
    std::string FTarget;  // the table a data change being made changes
};

}  // namespace voz_random_sql
