// A parsed SELECT written back as a compact text, for the parsing tables:
//   query specification  SELECT[ DISTINCT][ TOP n,m] items[ INTO db.t] FROM refs
//                        [ WHERE cond][ GROUP BY cols][ HAVING cond][ ORDER BY specs]
//   select item          *, t.*, a, t.a, expr as its tree; " AS alias"; "!" marks
//                        a duplicated column
//   table reference      [MEMORY ][db.]t[ AS alias], (left JOIN right[ ON c][ USING(a,b)])
//                        with CROSS, LEFT, RIGHT, FULL, NATURAL in front of JOIN,
//                        {query} for a derived table
//   set operation        (left UNION[ ALL][ CORR[(a,b)]] right), EXCEPT, INTERSECT
//   sort specification   [t.]c[ DESC]
// Conditions use the grammar tests' tree shape.
#pragma once

#include <string>

#include "engine/sql/select/VOZSQLSelect.h"
#include "tests/engine/sql/grammar/GrammarTestSupport.h"

namespace voz_test {

using namespace voz;

inline std::string Narrow(const std::u16string& s) { return rtl::WideToCp1256(s); }

inline std::string ColumnsShape(const TVOZColumnList& list) {
    if (!list) return "";
    std::string s = "(";
    for (std::size_t i = 0; i < list->size(); ++i) s += (i ? "," : "") + Narrow((*list)[i]);
    return s + ")";
}

std::string UnionShape(const TVOZSQLUnion& u);

inline std::string RefShape(const TVOZTableReference& r) {
    std::string s;
    switch (r.TableType) {
        case attTable:
            s = (r.InMemory ? "MEMORY " : "") + (r.DatabaseName.empty() ? "" : Narrow(r.DatabaseName) + ".") +
                Narrow(r.TableName);
            break;
        case attSubQuery: s = "{" + UnionShape(*r.SubQuery) + "}"; break;
        case attJoinedTable: {
            static const char* kinds[] = {"CROSS ", "", "LEFT ", "RIGHT ", "FULL "};
            s = "(" + RefShape(*r.LeftTable) + " " + (r.NaturalJoin ? "NATURAL " : "") + kinds[r.JoinType] + "JOIN " +
                RefShape(*r.RightTable);
            if (r.SearchCondition) s += " ON " + Shape(r.SearchCondition->Root());
            if (r.UsingFields) s += " USING" + ColumnsShape(r.UsingFields);
            s += ")";
            break;
        }
    }
    if (!r.Pseudonym.empty()) s += " AS " + Narrow(r.Pseudonym);
    return s;
}

inline std::string SortShape(const std::vector<TVOZSortSpecification>& specs) {
    std::string s;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        s += i ? ", " : " ORDER BY ";
        if (!specs[i].TableName.empty()) s += Narrow(specs[i].TableName) + ".";
        s += Narrow(specs[i].ColumnName) + (specs[i].Descending ? " DESC" : "");
    }
    return s;
}

inline std::string SelectShape(const TVOZSQLSelect& q) {
    std::string s = "SELECT";
    if (q.Distinct) s += " DISTINCT";
    if (q.TopRowCount >= 0) s += " TOP " + std::to_string(q.TopRowCount) + "," + std::to_string(q.FirstRowNo);
    if (q.AllFields) s += " *";
    for (std::size_t i = 0; i < q.SelectList.size(); ++i) {
        const TVOZSelectListItem& it = q.SelectList[i];
        s += i ? ", " : " ";
        if (it.IsExpression)
            s += (it.IsDuplicatedField ? "!" : "") + Shape(it.ValueExpr->Root());
        else
            s += (it.TableName.empty() ? "" : it.TableName + ".") + it.FieldName;
        if (!it.Pseudonym.empty()) s += " AS " + Narrow(it.Pseudonym);
    }
    if (!q.IntoTable.empty())
        s += std::string(" INTO ") + (q.IntoMemory ? "MEMORY " : "") + (q.IntoImmediate ? "IMMEDIATE " : "") +
             (q.IntoDatabase.empty() ? "" : Narrow(q.IntoDatabase) + ".") + Narrow(q.IntoTable);
    s += " FROM ";
    for (std::size_t i = 0; i < q.FromTables.size(); ++i) s += (i ? ", " : "") + RefShape(*q.FromTables[i]);
    if (q.SearchCondition) s += " WHERE " + Shape(q.SearchCondition->Root());
    for (std::size_t i = 0; i < q.GroupByFields.size(); ++i) {
        const TVOZSelectListItem& g = q.GroupByFields[i];
        s += (i ? "," : " GROUP BY ") + (g.TableName.empty() ? "" : g.TableName + ".") + g.FieldName;
    }
    if (q.HavingCondition) s += " HAVING " + Shape(q.HavingCondition->Root());
    return s + SortShape(q.OrderBySpecs);
}

inline std::string NodeShape(const TVOZQueryExprNode& n) {
    if (n.NodeType == qetSelect) return SelectShape(*n.SelectCommand);
    static const char* ops[] = {"", "UNION", "EXCEPT", "INTERSECT"};
    std::string s = "(" + NodeShape(*n.Left) + " " + ops[n.NodeType];
    if (n.All) s += " ALL";
    if (n.Corresponding) s += " CORR" + ColumnsShape(n.CorrespondingFields);
    return s + " " + NodeShape(*n.Right) + ")";
}

inline std::string UnionShape(const TVOZSQLUnion& u) { return NodeShape(*u.FRootNode) + SortShape(u.OrderBySpecs); }

}  // namespace voz_test
