// The tables of a round and the data changes: CREATE, indexes and INSERT,
// then INSERT, INSERT ... SELECT, UPDATE and DELETE with small steps.
#include "tests/engine/sql/query/random/RandomSqlGenerator.h"

namespace voz_random_sql {

// CREATE TABLE statements (and some plain indexes), then INSERTs.
std::vector<TStatement> TGenerator::Setup() {
    std::vector<TStatement> out;
    for (const TTableShape& t : Tables()) {
        std::string cols;
        for (const TColumn& c : t.Columns)
            cols += (cols.empty() ? "" : ", ") + c.Name + (c.Text ? " VARCHAR(8)" : " INTEGER");
        out.push_back(Both("CREATE TABLE " + t.Name + " (" + cols + ")", false));
        // The unique index is on k alone, which Setup fills with keys 1 to rows and never with
        // NULL [unique-null].
        if (Chance(3)) out.push_back(Both("CREATE UNIQUE INDEX u_" + t.Name + " ON " + t.Name + " (k)", false));
        for (const TColumn& c : t.Columns)
            if (c.Name != "k" && Chance(3))  // [unique-null]
                out.push_back(Both("CREATE INDEX i_" + t.Name + "_" + c.Name + " ON " + t.Name + " (" + c.Name + ")",
                                   false));
        // Each table starts with 3 to 9 rows, keyed 1 to rows.
        const int32_t rows = Pick(3, 9);
        std::string values;
        for (int32_t i = 1; i <= rows; ++i) values += (i > 1 ? ", " : "") + RowValues(t, i);
        out.push_back(Both("INSERT INTO " + t.Name + " VALUES " + values, false));
    }
    // Keys from later data changes start at 100, above every Setup key (at most 9).
    FNextKey = 100;
    return out;
}

// The first column receives Key; every other column is NULL one time in five, otherwise a constant
// of its kind.
std::string TGenerator::RowValues(const TTableShape& T, int32_t Key) {
    std::string row = "(" + std::to_string(Key);
    for (size_t i = 1; i < T.Columns.size(); ++i) {
        row += ", ";
        if (Chance(5)) row += "NULL";
        else row += T.Columns[i].Text ? TextConst() : IntConst(false);
    }
    return row + ")";
}

TStatement TGenerator::DataChange() {
    const TTableShape& t = AnyTable();
    // FChanged tells TableRead what to read back; FTarget keeps AnyTable off this table in
    // subqueries [qualifier]; TClear empties FTarget on every return, so later SELECTs choose any
    // table.
    FChanged = t.Name;
    FTarget = t.Name;
    struct TClear {
        std::string& Target;
        ~TClear() { Target.clear(); }
    } clear{FTarget};
    TScope scope;
    AddTable(scope, t, t.Name, false);
    MaybeBare(scope);
    // Kinds: 0 INSERT VALUES, 1 INSERT ... SELECT, 2 and 3 UPDATE (two chances in five), 4 DELETE.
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
        // New keys are the source keys shifted by FNextKey: with FNextKey 100 and source keys 1..9
        // they are 101..109, and the next shift is 1100.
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
            // Each column is set one time in two; the last column is forced when nothing is set
            // yet, so SET is never empty.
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

}  // namespace voz_random_sql
