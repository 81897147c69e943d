// SELECT parsing: each text is dispatched as the processor does it and the
// parsed statement is written back as a shape (SelectShape.h).
#include <gtest/gtest.h>

#include "engine/sql/select/VOZExprNodeSubquery.h"
#include "engine/sql/stmt/VOZSQLProcessor.h"
#include "tests/engine/sql/select/SelectShape.h"
#include "platform/rtl/CodePage.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// One script, its lexer and the processor that dispatched its first command.
struct ParsedScript {
    // Parsing happens in the constructor, so a parse error leaves it by its exception;
    // FAllowOtherDatabaseFiles is set before ParseNextCommand because the check on other database
    // files runs while parsing.
    explicit ParsedScript(const std::u16string& Text, TVOZSQLParams* Params = nullptr, bool AllowFiles = false)
        : Processor(nullptr), Lexer(Text, Params, false) {
        Processor.FAllowOtherDatabaseFiles = AllowFiles;
        // Only the first command of the script is parsed; anything after it in Text is not read
        // here.
        Processor.ParseNextCommand(Lexer);
    }
    // dynamic_cast on a reference throws std::bad_cast when the current statement is not a
    // TVOZSQLUnion, so every caller here expects a SELECT statement or a set operation.
    const TVOZSQLUnion& Statement() const { return dynamic_cast<const TVOZSQLUnion&>(*Processor.CurrentStatement()); }
    // Processor is declared before Lexer and so is built first, in the order of the initializer
    // list.
    TVOZSQLProcessor Processor;
    TVOZLexer Lexer;
};

// A parse error becomes the text "error" and its native code, so a shape case can name an expected
// failure as its shape.
std::string ParseShape(const std::u16string& Text) {
    try {
        ParsedScript parsed(Text);
        return UnionShape(parsed.Statement());
    } catch (const EVOZException& e) {
        return "error " + std::to_string(e.NativeError);
    }
}

// Text is the SQL as parsed; Shape is the text UnionShape is expected to give for it.
struct ShapeCase {
    const char16_t* Text;
    const char* Shape;
};

TEST(SelectParse, ClausesListsAndJoinsTakeTheirShapes) {
    // In the shapes TOP shows count and first, with -1 when no first is given; a repeated output
    // name is marked with ! and numbered from _1, names matching regardless of case ("a, A" gives
    // A_1); conditions are prefix operator calls; a join without ON takes the join after it as its
    // right operand.
    const ShapeCase cases[] = {
        // select lists, quantifiers, TOP
        {u"SELECT * FROM t", "SELECT * FROM t"},
        {u"SELECT DISTINCT TOP 10 a FROM t", "SELECT DISTINCT TOP 10,-1 a FROM t"},
        {u"SELECT ALL TOP 5, 10 * FROM t", "SELECT TOP 5,10 * FROM t"},
        {u"SELECT t.* FROM t", "SELECT t.* FROM t"},
        {u"SELECT a x, b AS y, a + 1 z FROM t", "SELECT a AS x, b AS y, ADD(a,1) AS z FROM t"},
        {u"SELECT a, a FROM t", "SELECT a, !a AS a_1 FROM t"},
        {u"SELECT a, A, a_1 FROM t", "SELECT a, !A AS A_1, a_1 FROM t"},
        // Shown under another name first, the column keeps its own.
        {u"SELECT a AS d, a, a FROM t", "SELECT a AS d, !a AS a, !a AS a_1 FROM t"},
        {u"SELECT t.a, u.a FROM t, u", "SELECT t.a, u.a FROM t, u"},
        // Three columns of one name get three names.
        {u"SELECT t.a, t.a, t.a FROM t", "SELECT t.a, !t.a AS a_1, !t.a AS a_2 FROM t"},
        {u"SELECT COUNT(*) FROM t", "SELECT COUNTALL FROM t"},
        // INTO
        {u"SELECT a INTO x FROM t", "SELECT a INTO x FROM t"},
        {u"SELECT a INTO MEMORY IMMEDIATE x FROM t", "SELECT a INTO MEMORY IMMEDIATE x FROM t"},
        // FROM items, aliases, derived tables
        {u"SELECT * FROM t A", "SELECT * FROM t AS A"},
        {u"SELECT * FROM t AS 'q'", "SELECT * FROM t AS q"},
        {u"SELECT * FROM MEMORY t", "SELECT * FROM MEMORY t"},
        {u"SELECT * FROM ((t))", "SELECT * FROM t"},
        {u"SELECT * FROM (t x) y", "SELECT * FROM t AS y"},
        {u"SELECT * FROM (SELECT x FROM t) AS s", "SELECT * FROM {SELECT x FROM t} AS s"},
        // joins
        {u"SELECT * FROM a JOIN b ON a.k = b.k JOIN c ON b.j = c.j",
         "SELECT * FROM ((a JOIN b ON =(a.k,b.k)) JOIN c ON =(b.j,c.j))"},
        {u"SELECT * FROM a JOIN b JOIN c ON b.j = c.j", "SELECT * FROM (a JOIN (b JOIN c ON =(b.j,c.j)))"},
        {u"SELECT * FROM a LEFT OUTER JOIN b USING (k, m)", "SELECT * FROM (a LEFT JOIN b USING(k,m))"},
        {u"SELECT * FROM a CROSS JOIN b", "SELECT * FROM (a CROSS JOIN b)"},
        {u"SELECT * FROM a NATURAL FULL OUTER JOIN b", "SELECT * FROM (a NATURAL FULL JOIN b)"},
        {u"SELECT * FROM a x RIGHT JOIN b y ON x.k = y.k", "SELECT * FROM (a AS x RIGHT JOIN b AS y ON =(x.k,y.k))"},
        // WHERE, GROUP BY, HAVING, ORDER BY
        {u"SELECT a FROM t WHERE a > 1 AND b = 'x'", "SELECT a FROM t WHERE AND(>(a,1),=2(b,'x'))"},
        {u"SELECT g, SUM(v) FROM t GROUP BY g, t.h HAVING SUM(v) > 2",
         "SELECT g, SUM(v) FROM t GROUP BY g,t.h HAVING >(SUM(v),2)"},
        {u"SELECT a FROM t ORDER BY t.a DESC, b ASC, 2", "SELECT a FROM t ORDER BY t.a DESC, b, 2"},
        // aliases of plain columns in HAVING name their columns outside
        // the aggregates; those in WHERE, ON and aggregates' arguments only
        // where no input column has the name, which the plan knows
        {u"SELECT t.a x, b + 1 y FROM t WHERE x > 1 AND y = 2 AND t.x = 3 AND u.x = 4",
         "SELECT t.a AS x, ADD(b,1) AS y FROM t WHERE AND(>(x,1),=(y,2),=(t.x,3),=(u.x,4))"},
        {u"SELECT a AS x FROM t JOIN u ON x = u.k GROUP BY a HAVING COUNT(x) > 1",
         "SELECT a AS x FROM (t JOIN u ON =(x,u.k)) GROUP BY a HAVING >(COUNT(x),1)"},
        {u"SELECT a AS x FROM t GROUP BY a HAVING x > MAX(x)",
         "SELECT a AS x FROM t GROUP BY a HAVING >(a,MAX(x))"},
        {u"SELECT * FROM t WHERE x = 1", "SELECT * FROM t WHERE =(x,1)"},
        // set operations
        {u"SELECT a FROM t UNION SELECT a FROM u ORDER BY 1", "(SELECT a FROM t UNION SELECT a FROM u) ORDER BY 1"},
        {u"SELECT a FROM t ORDER BY 1 UNION SELECT a FROM u",
         "(SELECT a FROM t ORDER BY 1 UNION SELECT a FROM u)"},
        {u"SELECT a FROM t INTERSECT SELECT a FROM u UNION SELECT a FROM v",
         "((SELECT a FROM t INTERSECT SELECT a FROM u) UNION SELECT a FROM v)"},
        {u"SELECT a FROM t INTERSECT (SELECT a FROM u UNION ALL SELECT a FROM v)",
         "(SELECT a FROM t INTERSECT (SELECT a FROM u UNION ALL SELECT a FROM v))"},
        {u"SELECT a FROM t MINUS SELECT a FROM u EXCEPT CORRESPONDING BY (a) SELECT a FROM v",
         "((SELECT a FROM t EXCEPT SELECT a FROM u) EXCEPT CORR(a) SELECT a FROM v)"},
        {u"(SELECT a FROM t) UNION CORRESPONDING SELECT a FROM u",
         "(SELECT a FROM t UNION CORR SELECT a FROM u)"},
    };
    // Narrow puts the failing text into the message.
    for (const ShapeCase& c : cases) EXPECT_EQ(ParseShape(c.Text), c.Shape) << Narrow(c.Text);
}

// CRLF line breaks and many redundant brackets around one table's condition; the nested ANDs and
// ORs come out flattened, one OR of four operands inside one AND of three.
TEST(SelectParse, ThePrograms_ToDoQueryParsesIntoOneTableAndItsCondition) {
    const std::u16string text =
        u"Select * From tbToDo\r\n"
        u"Where (TState = 1)\r\n"
        u"and (((TType = 1) and (WDate = '1405/09/22'))\r\n"
        u"or (TType = 2)\r\n"
        u"or ((TType = 3) and (DayNum = 6))\r\n"
        u"or ((TType = 4) and (MonthDay = 22)))\r\n"
        u"and (ManageIns = 0)";
    ParsedScript parsed(text);
    const TVOZSQLUnion& statement = parsed.Statement();
    // A single SELECT has a select node at the root; a set operation would not.
    ASSERT_EQ(statement.FRootNode->NodeType, qetSelect);
    const TVOZSQLSelect& select = *statement.FRootNode->SelectCommand;
    EXPECT_TRUE(select.AllFields);
    // Without TOP, TopRowCount stays at -1.
    EXPECT_EQ(select.TopRowCount, -1);
    EXPECT_TRUE(select.GroupByFields.empty());
    EXPECT_EQ(select.HavingCondition, nullptr);
    EXPECT_TRUE(statement.OrderBySpecs.empty());
    EXPECT_TRUE(statement.IntoTable.empty());
    ASSERT_EQ(select.FromTablesCount(), 1);
    EXPECT_EQ(select.FromTables[0]->TableType, attTable);
    EXPECT_EQ(select.FromTables[0]->TableName, u"tbToDo");
    EXPECT_EQ(Shape(select.SearchCondition->Root()),
              "AND(=(TState,1),OR(AND(=(TType,1),=2(WDate,'1405/09/22')),=(TType,2),"
              "AND(=(TType,3),=(DayNum,6)),AND(=(TType,4),=(MonthDay,22))),=(ManageIns,0))");
    // Right after parsing the condition is not marked as applied.
    EXPECT_FALSE(statement.FRootNode->SelectCommand->AllConditionsApplied());
}

// Names in a script written in other scripts than Latin come through whole as UTF-16: table, alias
// and both parts of an ORDER BY column.
TEST(SelectParse, NamesKeepTheirWholeWideText) {
    ParsedScript parsed(u"SELECT * FROM جدول ج ORDER BY ج.نام DESC, تاریخ");
    const TVOZSQLUnion& statement = parsed.Statement();
    const TVOZSQLSelect& select = *statement.FRootNode->SelectCommand;
    EXPECT_EQ(select.FromTables[0]->TableName, u"جدول");
    EXPECT_EQ(select.FromTables[0]->Pseudonym, u"ج");
    ASSERT_EQ(select.OrderBySpecs.size(), 2u);
    // The qualifier of an ORDER BY column is kept as its TableName, here the alias.
    EXPECT_EQ(select.OrderBySpecs[0].TableName, u"ج");
    EXPECT_EQ(select.OrderBySpecs[0].ColumnName, u"نام");
    EXPECT_TRUE(select.OrderBySpecs[0].Descending);
    EXPECT_EQ(select.OrderBySpecs[1].ColumnName, u"تاریخ");
}

// Code is the native error number the exception carries.
struct ErrorCase {
    const char16_t* Text;
    int32_t Code;
    const char* Message;  // nullptr: only the code is compared
};

TEST(SelectParse, MalformedSelectsRaiseTheirErrors) {
    const ErrorCase cases[] = {
        {u"SELECT * FROM t u extra", 20260,
         "End of SQL command expected, but 'extra' found at line 1, column 19 - Native error: 20260"},
        {u"SELECT * FROM t WHERE a = 1 b", 20260, nullptr},
        {u"SELECT TOP x * FROM t", 30158, "Integer expected, but 'x' found at line 1, column 12 - Native error: 30158"},
        {u"SELECT TOP 1, y * FROM t", 30159, nullptr},
        {u"SELECT FROM t", 30160, "Expression expected, but 'FROM' found at line 1, column 8 - Native error: 30160"},
        {u"SELECT a, FROM t", 30160, "Expression expected, but 'FROM' found at line 1, column 11 - Native error: 30160"},
        {u"SELECT a,\n  FROM t", 30160, "Expression expected, but 'FROM' found at line 2, column 3 - Native error: 30160"},
        {u"SELECT a,", 30136, "Unexpected end of SQL command found at line 1, column 9 - Native error: 30136"},
        {u"SELECT a AS FROM t", 30162, nullptr},
        {u"SELECT a INTO , FROM t", 30165, nullptr},
        {u"SELECT a", 30184, nullptr},
        {u"SELECT a b c FROM t", 30184, "Token 'FROM' expected, but 'c' found at line 1, column 12 - Native error: 30184"},
        {u"SELECT * FROM ,", 30180, nullptr},
        {u"SELECT * FROM t, ,", 30181, nullptr},
        {u"SELECT * FROM", 30161, "Unexpected end of SQL command found at line 1, column 10 - Native error: 30161"},
        {u"SELECT * FROM ( , )", 30179, nullptr},
        {u"SELECT * FROM a CROSS b", 30168, nullptr},
        {u"SELECT * FROM a NATURAL b", 30169, nullptr},
        {u"SELECT * FROM a INNER b", 30170, nullptr},
        {u"SELECT * FROM a LEFT b", 30171, "Unexpected token 'b' found at line 1, column 22 - Native error: 30171"},
        {u"SELECT * FROM a RIGHT b", 30172, nullptr},
        {u"SELECT * FROM a FULL b", 30173, nullptr},
        {u"SELECT * FROM a LEFT OUTER b", 30174, nullptr},
        {u"SELECT * FROM a LEFT ORDER BY c", 30175,
         "Token 'JOIN' expected, but 'ORDER' found at line 1, column 22 - Native error: 30175"},
        {u"SELECT * FROM a JOIN , ON x", 30176, nullptr},
        {u"SELECT * FROM a JOIN b USING k", 30167, nullptr},
        {u"SELECT * FROM t AS ,", 30177, nullptr},
        {u"SELECT * FROM t GROUP a", 30185, nullptr},
        {u"SELECT * FROM t GROUP BY a + 1", 10409, nullptr},
        {u"SELECT * FROM t ORDER a", 30188, nullptr},
        {u"SELECT * FROM t ORDER BY ,", 30187, nullptr},
        {u"SELECT * FROM t ORDER BY t.,", 30186, nullptr},
        {u"SELECT * FROM t ORDER BY a, ,", 30189, nullptr},
        {u"SELECT a FROM t UNION CORRESPONDING BY a SELECT a FROM u", 30193, nullptr},
        {u"SELECT a FROM t UNION CORRESPONDING BY (5) SELECT a FROM u", 10408, nullptr},
        {u"SELECT a FROM t UNION CORRESPONDING BY (a, 5) SELECT a FROM u", 10406, nullptr},
        {u"SELECT a FROM t UNION t", 30194, "Token 'SELECT' expected, but 't' found at line 1, column 23 - Native error: 30194"},
        {u"SELECT a INTO x FROM t UNION SELECT a FROM u", 20272, nullptr},
        {u"SELECT a FROM t UNION SELECT a INTO x FROM u", 20272, nullptr},
        // A quantifier not followed by a subquery: the right operand is
        // read from the quantifier on, as for any comparison.
        {u"SELECT a FROM t WHERE a = ANY (1)", 20260,
         "End of SQL command expected, but '=' found at line 1, column 25 - Native error: 20260"},
        {u"SELECT a FROM t WHERE a > ALL b", 20260,
         "End of SQL command expected, but '>' found at line 1, column 25 - Native error: 20260"},
        {u"SELECT a FROM t WHERE a < SOME", 20260,
         "End of SQL command expected, but '<' found at line 1, column 25 - Native error: 20260"},
    };
    for (const ErrorCase& c : cases) {
        std::string message;
        // Building ParsedScript parses the text, so constructing it in the lambda is the whole
        // check; NativeErrorOf returns the code of what it throws and fills message.
        const int32_t code = NativeErrorOf([&] { ParsedScript parsed(c.Text); }, &message);
        EXPECT_EQ(code, c.Code) << Narrow(c.Text) << ": " << message;
        // Cases with a message compare the whole text, position included.
        if (c.Message) {
            EXPECT_EQ(message, c.Message) << Narrow(c.Text);
        }
    }
}

// Another database file is opened only when the engine option allows it;
// the refusal comes at parsing, and no error ever shows a password.
TEST(SelectParse, OtherDatabaseFilesNeedTheEngineOption) {
    // The parameter tab carries a database file in double quotes and a table after the dot, for
    // FROM :tab.
    TVOZSQLParams params;
    TVOZSQLParam* p = params.AddCreated();
    p->SetName(u"tab");
    p->SetAsWideString(u"\"/tmp/other.db\".secrets");
    // Each way a table can name another database file is tried: a plain FROM, with a password,
    // through a parameter, in a join, in a derived table of a later UNION operand, and as an INTO
    // target.
    const char16_t* refused[] = {
        u"SELECT * FROM other.t",
        u"SELECT * FROM other.t PASSWORD 'hunter2'",
        u"SELECT * FROM :tab",
        u"SELECT * FROM t JOIN other.u ON t.k = u.k",
        u"SELECT * FROM t WHERE 1 = 1 UNION SELECT * FROM (SELECT * FROM other.t PASSWORD 'hunter2') s",
        u"SELECT a INTO other.x FROM t",
    };
    for (const char16_t* text : refused) {
        std::string message;
        // Without the option each is refused with 30418, and the message must not contain the
        // password.
        EXPECT_EQ(NativeErrorOf([&] { ParsedScript parsed(text, &params); }, &message), 30418) << Narrow(text);
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    }

    // With AllowFiles true the same forms parse; the quoted path of :tab becomes the database name
    // and the rest the table.
    ParsedScript allowed(u"SELECT * FROM other.t x PASSWORD 'hunter2', :tab", &params, true);
    const TVOZSQLSelect& select = *allowed.Statement().FRootNode->SelectCommand;
    ASSERT_EQ(select.FromTablesCount(), 2);
    EXPECT_EQ(select.FromTables[0]->DatabaseName, u"other");
    EXPECT_EQ(select.FromTables[0]->TableName, u"t");
    EXPECT_EQ(select.FromTables[0]->Pseudonym, u"x");
    EXPECT_EQ(select.FromTables[0]->Password, u"hunter2");
    EXPECT_EQ(select.FromTables[1]->DatabaseName, u"/tmp/other.db");
    EXPECT_EQ(select.FromTables[1]->TableName, u"secrets");

    // A password written without quotes is not echoed by the error.
    std::string message;
    // Even with the option an unquoted password fails with 30178, and the message still leaves it
    // out.
    EXPECT_EQ(NativeErrorOf([&] { ParsedScript parsed(u"SELECT * FROM other.t PASSWORD hunter2", nullptr, true); },
                            &message),
              30178);
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
}

TEST(SelectParse, ParametersGiveTopCountsAndNames) {
    // Parameter values stand in the statement: an integer as the TOP count, a wide string as a
    // table name.
    TVOZSQLParams params;
    TVOZSQLParam* n = params.AddCreated();
    n->SetName(u"n");
    n->SetAsInteger(3);
    TVOZSQLParam* t = params.AddCreated();
    t->SetName(u"t");
    t->SetAsWideString(u"tbPhone");
    ParsedScript parsed(u"SELECT TOP :n * FROM :t ORDER BY :t", &params);
    const TVOZSQLSelect& select = *parsed.Statement().FRootNode->SelectCommand;
    EXPECT_EQ(select.TopRowCount, 3);
    EXPECT_EQ(select.FromTables[0]->TableName, u"tbPhone");
    // ORDER BY :t reads the same parameter as a column name, so the spec names tbPhone.
    EXPECT_EQ(select.OrderBySpecs[0].ColumnName, u"tbPhone");
}

// The tree of a condition with every subquery written as {its query}.
std::string TreeWithSubqueries(TVOZExprNode* n) {
    // A subquery node prints as its parsed statement in braces, "{1 row: " marking one that must
    // give one row, as a subquery compared with = does.
    if (auto* sub = dynamic_cast<TVOZExprNodeSubquery*>(n))
        return std::string(sub->MustHaveOneRow() ? "{1 row: " : "{") + UnionShape(sub->Query()) + "}";
    // Constants, fields and nodes without children print as Shape writes them.
    if (dynamic_cast<TVOZExprNodeConst*>(n) || dynamic_cast<TVOZExprNodeField*>(n) || n->ChildCount() == 0)
        return Shape(n);
    std::string s = OperatorText(n);
    // Any quantifier other than ALL prints as ANY, so SOME and ANY read the same.
    if (auto* cmp = dynamic_cast<TVOZExprNodeComparison*>(n); cmp && cmp->Quantifier() != qUNDEFINED)
        s += cmp->Quantifier() == qALL ? " ALL" : " ANY";
    s += "(";
    for (int32_t i = 0; i < n->ChildCount(); ++i) s += (i ? "," : "") + TreeWithSubqueries(n->Child(i));
    return s + ")";
}

// A subquery is parsed once, with the expression around it, into a node
// that holds the parsed statement; a correlated one names the outer table.
TEST(SelectParse, SubqueriesAreParsedIntoTheirNodes) {
    // Redundant brackets around an EXISTS subquery leave no trace; a set operation inside a
    // subquery keeps its own brackets in the shape.
    const ShapeCase cases[] = {
        {u"SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.k)",
         "EXISTS({SELECT * FROM u WHERE =(u.k,t.k)})"},
        {u"SELECT a FROM t WHERE EXISTS ((SELECT * FROM u))", "EXISTS({SELECT * FROM u})"},
        {u"SELECT a FROM t WHERE a NOT IN (SELECT b FROM u) AND c = 1",
         "AND(NOTIN(a,{SELECT b FROM u}),=(c,1))"},
        {u"SELECT a FROM t WHERE a > ALL (SELECT b FROM u WHERE 1 = 0)", "> ALL(a,{SELECT b FROM u WHERE =(1,0)})"},
        {u"SELECT a FROM t WHERE a = ANY (SELECT b FROM u UNION SELECT c FROM v)",
         "= ANY(a,{(SELECT b FROM u UNION SELECT c FROM v)})"},
        {u"SELECT a FROM t WHERE a = (SELECT MAX(b) FROM u WHERE u.k = t.k)",
         "=(a,{1 row: SELECT MAX(b) FROM u WHERE =(u.k,t.k)})"},
    };
    for (const ShapeCase& c : cases) {
        std::string shape;
        try {
            ParsedScript parsed(c.Text);
            shape = TreeWithSubqueries(parsed.Statement().FRootNode->SelectCommand->SearchCondition->Root());
        } catch (const EVOZException& e) {
            // A parse error shows as its message in place of the tree, so a failing case tells
            // why.
            shape = e.what();
        }
        EXPECT_EQ(shape, c.Shape) << Narrow(c.Text);
    }

    // A subquery in the select list; a filter or default has no statement
    // to parse one and refuses it.
    ParsedScript scalar(u"SELECT (SELECT COUNT(*) FROM u) n FROM t");
    // The first select list item holds the subquery as its value expression, with n as its alias.
    const TVOZSelectListItem& item = scalar.Statement().FRootNode->SelectCommand->SelectList[0];
    EXPECT_EQ(TreeWithSubqueries(item.ValueExpr->Root()), "{SELECT COUNTALL FROM u}");
    EXPECT_EQ(item.Pseudonym, u"n");
    TVOZSQLExpression filter;
    // An expression parsed on its own, as for a filter or a default, refuses a subquery with
    // 30293.
    EXPECT_EQ(ParseText(filter, u"a IN (SELECT b FROM u)", true), 30293);

    // Errors inside the subquery pass through; EXISTS checks its brackets.
    EXPECT_EQ(NativeErrorOf([] { ParsedScript parsed(u"SELECT a FROM t WHERE EXISTS ((SELECT * FROM u) AND (1 = 1))"); }),
              30492);
    // The subquery's own error, here a missing select list, comes out with the code it has at top
    // level.
    EXPECT_EQ(NativeErrorOf([] { ParsedScript parsed(u"SELECT a FROM t WHERE a IN (SELECT FROM u)"); }), 30160);
    // Another database file inside a subquery is refused as well.
    EXPECT_EQ(NativeErrorOf([] { ParsedScript parsed(u"SELECT a FROM t WHERE a IN (SELECT b FROM f.u)"); }), 30418);
}

// A statement that runs once per outer row is planned from a copy of its
// parse each time: the copy must be the parse, clause for clause.
TEST(SelectParse, ACopyOfAParsedSelectIsTheSameStatement) {
    // Each text covers another group of clauses, the last one nested subqueries in the select
    // list, in EXISTS, under ALL and in IN.
    const char16_t* texts[] = {
        u"SELECT DISTINCT TOP 5, 2 a, t.b AS x, a FROM t WHERE a > 1 AND b = 'x' ORDER BY 2 DESC, t.a",
        u"SELECT a INTO MEMORY r FROM t",
        u"SELECT * FROM a x LEFT JOIN b y ON x.k = y.k AND y.m = 1 JOIN c USING (j) CROSS JOIN d",
        u"SELECT s.x FROM (SELECT x FROM t WHERE x BETWEEN 1 AND 3) AS s NATURAL FULL JOIN u",
        u"SELECT a FROM t UNION ALL CORRESPONDING BY (a) SELECT a FROM u INTERSECT SELECT a FROM v ORDER BY 1",
        u"SELECT k, COUNT(DISTINCT v), SUM(v * 2), MAX(n || '!') FROM t GROUP BY k HAVING COUNT(*) > 1",
        u"SELECT CASE WHEN a > 1 THEN 'big' ELSE 'small' END, CASE a WHEN 1 THEN 'one' END, COALESCE(a, b, 0), "
        u"CAST(a AS VARCHAR(3)), TOSTRING(d, 'yyyy/mm/dd'), EXTRACT(YEAR FROM d), -a, ROUND(v, 2) FROM t",
        u"SELECT a FROM t WHERE n LIKE 'ab%' OR n NOT LIKE '%c_' ESCAPE '\\' OR a IN (1, 2) OR a IS NULL",
        u"SELECT a, (SELECT COUNT(*) FROM u WHERE u.k = t.k) FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.k) "
        u"AND a > ALL (SELECT b FROM u WHERE b IN (SELECT c FROM v))",
    };
    for (const char16_t* text : texts) {
        SCOPED_TRACE(Narrow(text));
        ParsedScript parsed(text);
        const TVOZSQLUnion& original = parsed.Statement();
        // Clone gives an owned copy; the original stays with parsed.
        const std::unique_ptr<TVOZSQLUnion> copy = original.Clone();
        EXPECT_EQ(UnionShape(*copy), UnionShape(original));
        // SingleSelect is null for a set operation, which is then checked by its shape only.
        const TVOZSQLSelect* select = original.SingleSelect();
        if (!select) continue;
        const TVOZSQLSelect& copied = *copy->SingleSelect();
        // Conditions and select items are compared with subqueries written out, so each nested
        // statement in the copy is checked as well.
        if (select->SearchCondition) {
            EXPECT_EQ(TreeWithSubqueries(copied.SearchCondition->Root()),
                      TreeWithSubqueries(select->SearchCondition->Root()));
        }
        // ASSERT ends the test here, since the loop below indexes both lists by the original's
        // size.
        ASSERT_EQ(copied.SelectList.size(), select->SelectList.size());
        for (size_t i = 0; i < select->SelectList.size(); ++i) {
            // Items without a value expression have no tree to compare.
            if (!select->SelectList[i].ValueExpr) continue;
            EXPECT_EQ(TreeWithSubqueries(copied.SelectList[i].ValueExpr->Root()),
                      TreeWithSubqueries(select->SelectList[i].ValueExpr->Root()));
        }
    }
}

}  // namespace
}  // namespace voz_test
