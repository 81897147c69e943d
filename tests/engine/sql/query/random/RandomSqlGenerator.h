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
// the generator keeps away from the engine's known differences from
// SQLite: the dialect's own rules, each stated in engine/sql/README.md and
// named here in brackets where the generator keeps it:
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
// - [qualifier] see AnyTable (RandomSqlScopes.cpp).
// Where SQLite itself refuses or errs, the generator keeps away too:
// - [oracle-natural] SQLite refuses a NATURAL join whose left operand has
//   a shared name twice, and a join after a RIGHT JOIN ... USING ("ON
//   clause references tables to its right"): NATURAL and USING join two
//   operands only.
// - [oracle-right-join] see From (RandomSqlJoins.cpp).
// - [oracle-union-all] see SetOperationText (RandomSqlSetOperations.cpp).
// - [oracle-order-limit] see Plain (RandomSqlSelects.cpp).
// - [oracle-compound] SQLite allows no ORDER BY or LIMIT in a set
//   operation's operand: an operand with TOP reads it from a derived table.
//
// The class is one generator; its members live by shape family:
// RandomSqlSpelling.cpp (the two spellings), RandomSqlValues.cpp
// (expressions and signs), RandomSqlScopes.cpp (names in scope),
// RandomSqlConditions.cpp, RandomSqlSubqueries.cpp, RandomSqlJoins.cpp,
// RandomSqlDerived.cpp (derived tables), RandomSqlSetOperations.cpp,
// RandomSqlSelects.cpp and RandomSqlDataChanges.cpp. One seed makes the
// same statements on every machine: every choice is drawn from the one
// std::mt19937 in the order the statement is written.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/sql/query/random/RandomSqlShapes.h"

namespace voz_random_sql {

class TGenerator {
public:
    explicit TGenerator(uint32_t Seed, const TShapes& Shapes = {}) : FRandom(Seed), FShapes(Shapes) {}

    // CREATE TABLE statements (and some plain indexes), then INSERTs.
    std::vector<TStatement> Setup();
    // A SELECT, or a data change (the caller reads the changed table after
    // it: TableRead).
    TStatement Next();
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
        bool JoinAfterLeftJoin = false;  // a join follows a LEFT or FULL join [oracle-order-limit]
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

    // ---- the two spellings (RandomSqlSpelling.cpp) ----

    // A statement is made once, with marks where the spellings differ:
    // [top] TOP n[, m] right after SELECT (and DISTINCT) in the engine's
    // spelling is LIMIT n [OFFSET m - 1] at the end of that query in
    // SQLite's; SQLiteOnly holds text SQLite's spelling alone has.
    static constexpr char TopMarkChar = '\x01', LimitMarkChar = '\x02', SqliteOnlyChar = '\x03';
    struct TTop {
        int32_t Count;
        int32_t First;  // counted from 1; 0: none written
    };
    TTop NewTop(int32_t Most);
    static std::string TopMark(TTop T);
    static std::string LimitMark(TTop T);
    static std::string SqliteOnly(const std::string& Text);
    static std::string Spell(const std::string& Sql, bool Ours);
    static TStatement Both(const std::string& Sql, bool IsQuery, bool Ordered = false);

    // ---- values (RandomSqlValues.cpp) ----

    struct TValue {
        std::string Sql;
        bool Nullable;
    };
    std::string TextConst();
    std::string IntConst(bool Bracketed = true);
    TValue Number(const TScope& Scope, int32_t Depth);
    TValue Text(const TScope& Scope, int32_t Depth);
    TValue Value(const TScope& Scope, bool Text_, int32_t Depth);

    // ---- names in scope (RandomSqlScopes.cpp) ----

    const TTableShape& AnyTable();
    void AddTable(TScope& Scope, const TTableShape& T, const std::string& Alias, bool NullSide);
    void MakeNullable(TScope& Scope, size_t From, size_t To);
    void MaybeBare(TScope& Scope);
    TScope Enclosing(const TScope& Scope) const;
    static TScope Together(const TScope& Inner, const TScope& Outer);
    const TRef* ColumnOf(const TScope& Scope, bool Text);
    TScope OneTableOf(const TScope& Scope);

    // ---- conditions (RandomSqlConditions.cpp) ----

    static std::string Guard(const std::vector<const TValue*>& Values, const std::string& Predicate);
    std::string Condition(const TScope& Scope, int32_t Depth, bool Negated);
    std::string Where(const TScope& Scope);

    // ---- subqueries (RandomSqlSubqueries.cpp) ----

    std::string SubqueryFrom(TScope& Inner, const TScope& Outer, int32_t Depth, bool Stored = false);
    std::string ScalarSubquery(const TScope& Outer_, int32_t Depth, bool NeverNull = false, bool Stored = false);
    std::string Subquery(const TScope& Outer_, int32_t Depth, bool ForIn, bool Text_ = false);

    // ---- FROM and joins (RandomSqlJoins.cpp) ----

    std::string FromItem(TScope& Scope, const TScope* Outer, int32_t Depth, bool Derived_, bool& IsDerived);
    static std::vector<std::string> CommonNames(const TScope& Left, const TScope& Right);
    std::string From(TScope& Scope, const TScope* Outer = nullptr, int32_t Depth = 2, bool Joins = true);

    // ---- derived tables (RandomSqlDerived.cpp) ----

    std::string OutName(std::vector<TOut>& Columns, const std::string& Own, bool Text, const TScope& From);
    std::string Derived(TScope& Scope, const TScope* Outer, int32_t Depth);
    TQuery DerivedQuery(const TScope* Outer, int32_t Depth);
    TQuery GroupedDerived(const TScope* Outer, int32_t Depth);

    // ---- set operations (RandomSqlSetOperations.cpp) ----

    TQuery SetOperationDerived(const TScope* Outer, int32_t Depth);
    std::string SetOperationText(const std::vector<bool>& Kinds, const TScope* Outer, int32_t Depth,
                                 const std::vector<TOut>* Names);
    std::string SetOperand(const std::vector<bool>& Kinds, const TScope* Outer, int32_t Depth,
                           const std::vector<TOut>* Names, bool AfterUnionAll = false);
    TStatement SetOperation();

    // ---- SELECTs (RandomSqlSelects.cpp) ----

    std::string ItemName(int32_t I);
    TStatement Plain();
    static std::string Select(bool Distinct, const std::string& Top, const std::string& Rest);
    std::string OrderAll(int32_t Columns, bool Descending = true, const std::vector<std::string>* Names = nullptr);
    std::string AggregateOf(const TScope& Scope, bool Numeric = false);
    TStatement Aggregate();
    TStatement Grouped();

    // ---- data changes (RandomSqlDataChanges.cpp) ----

    std::string RowValues(const TTableShape& T, int32_t Key);
    TStatement DataChange();

    std::mt19937 FRandom;
    TShapes FShapes;
    int32_t FAlias = 0;
    int32_t FNextKey = 100;
    std::string FChanged;
    std::string FTarget;  // the table a data change being made changes
    // The next From joins without RIGHT or FULL [oracle-union-all]; From
    // clears it, so that its subqueries join freely.
    bool FNoRightJoin = false;
};

}  // namespace voz_random_sql
