// The trees the grammar builds, as compact shapes (GrammarTestSupport.h),
// and the errors it raises where no reading remains.
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "tests/engine/sql/grammar/GrammarTestSupport.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// One case: the text to parse and the compact shape its tree must render to.
struct ShapeCase {
    const char16_t* text;
    const char* shape;
};

// Parses each text as a condition or a value, as Condition chooses, into a fresh expression. It
// checks for a zero code, and on failure prints the parse message next to the text so the cause
// shows.
void ExpectShapes(const ShapeCase* begin, const ShapeCase* end, bool Condition) {
    for (const ShapeCase* c = begin; c != end; ++c) {
        TVOZSQLExpression e;
        // ParseText returns 0 on success and otherwise the native error code.
        const int32_t code = ParseText(e, c->text, Condition);
        EXPECT_EQ(code, 0) << rtl::WideToCp1256(c->text) << ": " << ParseMessage(c->text, Condition);
        // A failed or empty parse renders as "nil", so a wrong shape and a missing tree both fail
        // here.
        EXPECT_EQ(Shape(e.Root()), c->shape) << rtl::WideToCp1256(c->text);
    }
}

// From the table: a minus before a number gives a negative literal, subtraction is ADD of a NEG,
// and a double minus folds to a plus ("-b - -1" gives ADD(NEG(b),1)). AND and OR chains become one
// node with many children, and AND binds tighter than OR. IS TRUE and IS NOT FALSE reduce to the
// operand, and IS FALSE and IS NOT TRUE to NOT.
TEST(GrammarShapes, Conditions) {
    static const ShapeCase cases[] = {
        {u"a = 1", "=(a,1)"},
        {u"b + -1 = 0", "=(ADD(b,-1),0)"},
        {u"-b - -1 < +0", "<(ADD(NEG(b),1),0)"},
        {u"a = 1 AND b > 2 AND c <= 3", "AND(=(a,1),>(b,2),<=(c,3))"},
        // Nested AND lists are flattened into the root list.
        {u"a = 1 AND (b = 2 AND c = 3) AND d = 4", "AND(=(a,1),=(d,4),=(b,2),=(c,3))"},
        {u"a = 1 OR b = 2 OR c = 3", "OR(=(a,1),=(b,2),=(c,3))"},
        {u"a = 1 OR b = 2 AND c = 3", "OR(=(a,1),AND(=(b,2),=(c,3)))"},
        {u"NOT (A > 1)", "NOT(>(A,1))"},
        {u"NOT a = 1 AND b = 2", "AND(NOT(=(a,1)),=(b,2))"},
        {u"x IS NOT UNKNOWN", "ISNOTNULL(x)"},
        {u"x IS UNKNOWN", "ISNULL(x)"},
        {u"x IS FALSE", "NOT(x)"},
        {u"x IS NOT TRUE", "NOT(x)"},
        {u"x IS TRUE", "x"},
        {u"x IS NOT FALSE", "x"},
        {u"x IS NULL", "ISNULL(x)"},
        {u"x IS NOT NULL", "ISNOTNULL(x)"},
        {u"TRUE", "TRUE"},
        {u"Active", "Active"},
        // Comparisons: strings, dates and NULL against a column are
        // two-valued; numbers and columns three-valued.
        {u"x = NULL", "=2(x,NULL)"},
        {u"S < 'b'", "<2(S,'b')"},
        {u"A > 1", ">(A,1)"},
        {u"A = B", "=(A,B)"},
        {u"'b' > S", ">2('b',S)"},
        {u"UPPER(S) = 'B'", "=2(UPPER(S),'B')"},
        {u"d >= DATE '2020-01-05'", ">=2(d,DATE(737429))"},
        {u"t.name = 'x'", "=2(t.name,'x')"},
        {u"a <> 1", "<>(a,1)"},
        // LIKE: a plain prefix becomes a prefix comparison; anything else,
        // an underscore before the "%" included, stays LIKE.
        {u"Name LIKE 'Ab%'", "=2~(Name,'Ab')"},
        {u"Name NOT LIKE 'Ab%'", "<>2~(Name,'Ab')"},
        {u"Name LIKE 'A_%'", "LIKE(Name,'A_%')"},
        {u"Name LIKE '%b'", "LIKE(Name,'%b')"},
        {u"Name LIKE 'A%b%'", "LIKE(Name,'A%b%')"},
        {u"Name LIKE '%'", "LIKE(Name,'%')"},
        {u"Name LIKE 'Ab%' ESCAPE '\\'", "LIKE[\\](Name,'Ab%')"},
        {u"a BETWEEN 1 AND 3", "BETWEEN(a,1,3)"},
        {u"a NOT BETWEEN 1 AND 3 AND b = 1", "AND(NOTBETWEEN(a,1,3),=(b,1))"},
        {u"x IN (1, 2, 3)", "IN(x,1,2,3)"},
        {u"x NOT IN ('a', 'b')", "NOTIN(x,'a','b')"},
        {u"(a = 1)", "=(a,1)"},
        {u"((a = 1) OR (b = 2))", "OR(=(a,1),=(b,2))"},
        // The Lunar look-up's columns are reserved words; with a table
        // qualifier they are columns.
        {u"M.Day = 5 and M.Month = 1 and M.Year = 1403", "AND(=(M.Day,5),=(M.Month,1),=(M.Year,1403))"},
        // Tokens after a complete condition are left to the caller.
        {u"a = 1 b", "=(a,1)"},
    };
    // true parses each text as a condition.
    ExpectShapes(std::begin(cases), std::end(cases), true);
}

// A numeric literal past the double's range is an overflow where it stands,
// the one 1e308 * 10 raises when it is computed; one too small for a double
// reads as 0.
// An engine error like every other error of the text, with its own code.
TEST(GrammarShapes, ANumberPastTheDoubleRangeIsAnOverflowAtItsPlace) {
    // message nullptr means the text must parse; shape nullptr means the tree is not checked.
    const struct {
        std::u16string text;
        const char* message;  // nullptr: reads, as shape
        const char* shape;
    } cases[] = {
        {u"1e309", "Floating point overflow at line 1, column 1 - Native error: 30420", nullptr},
        {u"a +\r\n  2.5E400 * 2", "Floating point overflow at line 2, column 3 - Native error: 30420", nullptr},
        {u"1" + std::u16string(400, u'0'), "Floating point overflow at line 1, column 1 - Native error: 30420",
         nullptr},
        {u"- -1e309", "Floating point overflow at line 1, column 4 - Native error: 30420", nullptr},
        {u"1e-400", nullptr, "0.d"},
        {u"100000000000000000000", nullptr, "100000000000000000000.d"},
        {u"1.7e308", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The trace keeps only the first 20 characters, since one text is a 401-digit number.
        SCOPED_TRACE(rtl::WideToCp1256(c.text.substr(0, 20)));
        TVOZSQLExpression e;
        const int32_t code = ParseText(e, c.text, false);
        // ParseMessage parses the text again and returns its error message, or "" when it parses.
        EXPECT_EQ(ParseMessage(c.text, false), c.message ? c.message : "");
        // Every failing row expects the same overflow code.
        EXPECT_EQ(code, c.message ? 30420 : 0);
        if (c.shape) {
            EXPECT_EQ(Shape(e.Root()), c.shape);
        }
    }
}

// From the table: "-" chains become one ADD with NEG terms, while "*" and "/" stay binary and nest
// to the left. Integers of magnitude 2147483647 and above carry an L suffix, and 2147483646 has
// none. Decimals carry ".d". "+" between two strings becomes CONCAT, and double-quoted text is a
// string literal in value parsing.
TEST(GrammarShapes, Values) {
    static const ShapeCase cases[] = {
        {u"a - b - c", "ADD(a,NEG(b),NEG(c))"},
        {u"a * b / c", "DIV(MUL(a,b),c)"},
        {u"a + b * c", "ADD(a,MUL(b,c))"},
        // A sign before a number written out gives the negative number.
        {u"-5", "-5"},
        {u"-1.5", "-1.5d"},
        {u"-(a + 1)", "NEG(ADD(a,1))"},
        // A sign after a binary operator, and signs one after another.
        {u"1 + -2", "ADD(1,-2)"},
        {u"a - -1", "ADD(a,1)"},
        {u"a + +2", "ADD(a,2)"},
        {u"- -a", "NEG(NEG(a))"},
        {u"-+-a", "NEG(NEG(a))"},
        {u"a * -b / +c", "DIV(MUL(a,NEG(b)),c)"},
        {u"a - +-b", "ADD(a,NEG(NEG(b)))"},
        {u"2147483646", "2147483646"},
        {u"2147483647", "2147483647L"},
        {u"-2147483647", "-2147483647L"},
        {u"-2147483648", "-2147483648L"},
        {u"1.5", "1.5d"},
        {u"'abc' || 'def'", "CONCAT('abc','def')"},
        {u"'abc' + 'def'", "CONCAT('abc','def')"},
        {u"a || 'x' || b", "CONCAT(a,'x',b)"},
        {u"1 + 2", "ADD(1,2)"},
        {u"\"double quoted\"", "'double quoted'"},
        {u"'\u0641\u0627\u0631\u0633\u064A'", "'\xDD\xC7\xD1\xD3\xED'"},
        // Only a text the code page holds exactly becomes 8-bit: the
        // Persian yeh has only a best-fit byte, so its text stays wide.
        {u"'\u06CC'", "N'\xED'"},
        {u"'\u4E2D'", "N'?'"},
        {u"NULL", "NULL"},
        {u"DATE '2020-01-05'", "DATE(737429)"},
        {u"TIME '10:20:30'", "TIME(37230000)"},
        {u"TIMESTAMP '2020-01-05 10:20:30'", "TS(43835.430903)"},
        // Functions.
        {u"COUNT(*)", "COUNTALL"},
        {u"COUNT(DISTINCT a)", "COUNT DISTINCT(a)"},
        {u"SUM DISTINCT (a)", "SUM DISTINCT(a)"},
        {u"SUM(a + 1)", "SUM(ADD(a,1))"},
        {u"CAST(x AS VARCHAR(20))", "CAST(x,20)"},
        {u"CAST(x, INTEGER)", "CAST(x)"},
        {u"CAST(NULL AS INTEGER)", "CAST(NULL)"},
        {u"SUBSTRING(s FROM 2 FOR 3)", "SUBSTRING(s,2,3)"},
        {u"SUBSTRING(s, 2, 3)", "SUBSTRING(s,2,3)"},
        {u"SUBSTRING(s, 2)", "SUBSTRING(s,2)"},
        {u"POSITION('b' IN s)", "POS('b',s)"},
        {u"POS('b', s)", "POS('b',s)"},
        {u"EXTRACT(YEAR FROM d)", "EXTRACT0(d)"},
        {u"EXTRACT(SECOND FROM d)", "EXTRACT5(d)"},
        {u"LENGTH(s)", "LENGTH(s)"},
        {u"ROWNUM", "ROWNUM"},
        {u"ABS(-a)", "ABS(NEG(a))"},
        {u"POWER(2, 10)", "POWER(2,10)"},
        {u"ROUND(x)", "ROUND(x)"},
        {u"ROUND(x, 2)", "ROUND(x,2)"},
        {u"ROUND(x, 2, HALFUP)", "ROUND(x,2,287)"},
        {u"UPPER(s) || LOWER(s)", "CONCAT(UPPER(s),LOWER(s))"},
        {u"TRIM(s)", "TRIM(s)"},
        {u"TOSTRING(d, 'YYYY')", "TOSTRING(d)"},
        {u"TOSTRING(d FROM 'YYYY')", "TOSTRING(d)"},
        {u"TODATE('2019-04-08', 'YYYY-MM-DD')", "TODATE('2019-04-08')"},
        {u"SYSDATE", "SYSDATE"},
        {u"NOW", "SYSDATE"},
        {u"CURRENT_TIMESTAMP", "SYSDATE"},
        {u"CURRENT_DATE", "CURRENT_DATE"},
        {u"CURRENT_TIME", "CURRENT_TIME"},
        {u"SYSDATE - 1", "ADD(SYSDATE,NEG(1))"},
        {u"SYSDATE + 1", "ADD(SYSDATE,ADD(1))"},
        {u"CASE WHEN a > 1 THEN 'x' END", "CASE(>(a,1),'x')"},
        {u"CASE a WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END", "CASE(a,1,'x',2,'y','z')"},
        {u"COALESCE(a, b, c)", "CASE(a,b,c)"},
        {u"COALESCE(a b)", "CASE(a,b)"},
        {u"MIMETOBIN('AAE=')", "MIMETOBIN('AAE=')"},
        // A reserved word is no column, nor a name followed by "(".
        {u"FROM", "nil"},
        {u"name(1)", "nil"},
    };
    // false parses each text as a value.
    ExpectShapes(std::begin(cases), std::end(cases), false);
}

// SetPartialKey, set before parsing, decides whether a trailing "*" in a compared text makes a
// prefix comparison ("=2~") or stays a literal character.
TEST(GrammarShapes, PartialKeyStarMakesAPrefixOnlyInPartialMode) {
    for (bool partial : {false, true}) {
        TVOZSQLExpression e;
        e.SetPartialKey(partial);
        ASSERT_EQ(ParseText(e, u"Name = 'Ab*'", true), 0);
        EXPECT_EQ(Shape(e.Root()), partial ? "=2~(Name,'Ab')" : "=2(Name,'Ab*')");
    }
}

// Each ":name" in the text is replaced by a constant of the named parameter's type. An integer
// gives the three-valued "=", a text gives "=2", a date gives DATE(...), and a boolean on its own
// gives TRUE.
TEST(GrammarShapes, ParametersBecomeConstantsOfTheirKind) {
    TVOZSQLParams params;
    // Adds a parameter to the shared list under the given name and returns it so its value can be
    // set.
    auto add = [&](const char16_t* name) {
        TVOZSQLParam* p = params.AddCreated();
        p->SetName(name);
        return p;
    };
    add(u"n")->SetDataAsSignedInt32(7);
    add(u"s")->SetDataAsAnsiString("x");
    TVOZSQLParam* nullText = add(u"ns");
    // Clear with a text type leaves ns as a NULL of type varchar, which the comparisons below turn
    // into ISNULL and ISNOTNULL tests.
    nullText->Clear(bftVarchar);
    add(u"b")->SetDataAsBoolean(true);
    add(u"d")->SetDataAsTDate(rtl::EncodeDate(2020, 1, 5));
    struct Case {
        const char16_t* text;
        const char* shape;
    } cases[] = {
        {u"a = :n", "=(a,7)"},
        {u"a = :s", "=2(a,'x')"},
        // A NULL of a text type against a column is an IS NULL test.
        {u"a = :ns", "ISNULL(a)"},
        {u"a <> :ns", "ISNOTNULL(a)"},
        {u":b", "TRUE"},
        {u"a > :d", ">2(a,DATE(737429))"},
    };
    for (const Case& c : cases) {
        TVOZSQLExpression e;
        // The lexer is built directly, with the parameter list, so its ":name" tokens are looked
        // up in params.
        TVOZLexer lexer(c.text, &params, false);
        // The lexer is moved onto its first command before the parser reads from it.
        lexer.GetNextCommand();
        ParseForBooleanExpression(e, nullptr, lexer);
        EXPECT_EQ(Shape(e.Root()), c.shape) << rtl::WideToCp1256(c.text);
    }
}

// One failing case: the text, whether it is parsed as a condition, and the native error code
// expected.
struct ErrorCase {
    const char16_t* text;
    bool condition;
    int32_t code;
};

// Each row must fail with its own code. The code comes from the first place the parse cannot go
// on: "a = 1 AND OR b = 2" fails at the missing operand after AND, so it gets AND's code. Empty
// text fails with 30118.
TEST(GrammarErrors, CodesWhereNoReadingRemains) {
    static const ErrorCase cases[] = {
        {u"a = 1 AND", true, 30069},
        {u"a = 1 OR", true, 30070},
        {u"a = 1 AND OR b = 2", true, 30069},
        {u"x IS 5", true, 30067},
        {u"x IS NOT", true, 30067},
        {u"", true, 30118},
        {u"+", true, 30066},
        {u"DATE '2020-1-05'", false, 20284},
        {u"DATE 5", false, 20283},
        {u"TIME '10:2:30'", false, 20286},
        {u"TIME 5", false, 20285},
        {u"TIMESTAMP 5", false, 20287},
        {u"TIMESTAMP '2020-01-05'", false, 20288},
        {u"Name LIKE 'a%' ESCAPE 'ab'", true, 20294},
        {u"EXTRACT(WEEK FROM d)", false, 20278},
        {u"EXTRACT(DATE FROM d)", false, 20279},
        {u"EXTRACT YEAR", false, 20277},
        {u"EXTRACT(YEAR d)", false, 20280},
        {u"EXTRACT(YEAR FROM)", false, 20281},
        {u"EXTRACT(YEAR FROM d e)", false, 20282},
        {u"COALESCE()", false, 20276},
        {u"COALESCE(a,)", false, 20276},
        {u"COALESCE(a, )", false, 20276},
        {u"COALESCE a", false, 20275},
        {u"ROUND(x,2,'HALFUP')", false, 30505},
        {u"ROUND x", false, 30502},
        {u"ROUND()", false, 30503},
        {u"ROUND(x,)", false, 30504},
        {u"ROUND(x,2 3)", false, 30506},
        {u"ABS x", false, 20261},
        {u"ABS()", false, 20262},
        {u"ABS(x y)", false, 20263},
        {u"POWER(x y)", false, 20267},
        {u"POWER(x,)", false, 20268},
        {u"POWER()", false, 20265},
        {u"COUNT(a b)", false, 30075},
        {u"COUNT(* a)", false, 30073},
        {u"SUM()", false, 30102},
        {u"SUM a", false, 30074},
        {u"CAST(x AS BLOB)", false, 30077},
        {u"CAST(x AS NOSUCHTYPE)", false, 30077},
        {u"CAST(NULL x INTEGER)", false, 30077},
        {u"CAST(x AS INTEGER x)", false, 30076},
        {u"CAST(x AS VARCHAR(20) x)", false, 30465},
        {u"POS('b' s)", false, 30080},
        {u"POS(, s)", false, 30079},
        {u"LENGTH()", false, 30085},
        {u"LENGTH(s t)", false, 30084},
        {u"LASTAUTOINC(t id)", false, 30334},
        {u"LASTAUTOINC(t, id x)", false, 30089},
        {u"UPPER()", false, 30092},
        {u"UPPER(s t)", false, 30091},
        {u"TRIM(LEADING 'x' FROM s)", false, 30091},
        {u"SUBSTRING(s 2)", false, 30100},
        {u"SUBSTRING(s, 2 3)", false, 30103},
        {u"SUBSTRING(s, )", false, 30101},
        {u"TOSTRING(d 'YYYY')", false, 30095},
        {u"TOSTRING(d, f)", false, 30096},
        {u"TODATE(s FROM 'YYYY')", false, 30108},
        {u"TODATE(s, f)", false, 30109},
        {u"TODATE(s, 'YYYY' x)", false, 30106},
        {u"CASE a WHEN 1 THEN 'x' ELSE END", false, 30471},
        {u"CASE a THEN 1 END", false, 30468},
        {u"CASE a WHEN 1 'x' END", false, 30470},
        {u"CASE a WHEN 1 THEN 'x'", false, 30472},
        {u"CASE WHEN THEN 1 END", false, 30474},
        {u"CASE WHEN a > 1 'x' END", false, 30475},
        {u"CASE WHEN a > 1 THEN 'x' ELSE END", false, 30477},
        {u"CASE WHEN a > 1 THEN 'x'", false, 30478},
        {u"MIMETOBIN(x)", false, 30480},
        {u"MIMETOBIN('AA' x)", false, 30481},
        // Subqueries need the SELECT parser.
        {u"EXISTS (SELECT a FROM t)", true, 30293},
        {u"x IN (SELECT a FROM t)", true, 30293},
        {u"x = ANY (SELECT a FROM t)", true, 30293},
    };
    for (const ErrorCase& c : cases) {
        TVOZSQLExpression e;
        EXPECT_EQ(ParseText(e, c.text, c.condition), c.code) << rtl::WideToCp1256(c.text);
    }
}

// The message names the token found and its position. For "a = 1 AND" the token found is empty and
// the position, column 7, is that of the AND. The CAST message names the type and gives no
// position.
TEST(GrammarErrors, MessagesNameTheTokenAndItsPosition) {
    struct Case {
        const char16_t* text;
        bool condition;
        const char* message;
    } cases[] = {
        {u"a = 1 AND", true,
         "Boolean expression expected, but '' found at line 1, column 7 - Native error: 30069"},
        {u"a = 1 AND\r\n  +", true,
         "Boolean expression expected, but '+' found at line 2, column 3 - Native error: 30069"},
        {u"DATE '2020-1-05'", false,
         "Token 'YYYY-MM-DD' expected, but '2020-1-05' found at line 1, column 6 - Native error: 20284"},
        {u"EXTRACT(WEEK FROM d)", false,
         "Token 'YEAR or MONTH or DAY or HOUR or MINUTE or SECOND' expected, but 'WEEK' found at line 1, "
         "column 9 - Native error: 20278"},
        {u"COALESCE()", false, "COALESCE arguments are missing at line 1, column 10 - Native error: 20276"},
        {u"ROUND(x,2,'HALFUP')", false,
         "Argument expected for function 'ROUND' at line 1, column 11 - Native error: 30505"},
        {u"CAST(x AS BLOB)", false, "Cannot convert an expression to specified type: 'BLOB' - Native error: 30077"},
        {u"UPPER()", false,
         "String argument expected for function 'UPPER', but ')' found at line 1, column 7 - Native error: 30092"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseMessage(c.text, c.condition), c.message) << rtl::WideToCp1256(c.text);
}

// Builds by hand a command that ends after "b", before any ")". COALESCE must then meet the end of
// the command inside its list and raise 20276 rather than read past it.
TEST(GrammarErrors, CoalesceStopsAtTheEndOfTheCommand) {
    // The lexer refuses unpaired brackets in text; a parser that builds a
    // command of its own can still end one before the ")".
    TVOZLexer lexer(u"", nullptr, false);
    // AddCommand opens the command that the tokens below join; it is Command(0).
    lexer.AddCommand();
    // Appends one token of the given kind and text to command 0, with the reserved word where
    // there is one.
    auto add = [&](TTokenType kind, const char16_t* text, TReservedWord word = rwNone) {
        TToken t;
        t.TokenType = kind;
        t.Text = text;
        t.ReservedWord = word;
        t.LineNum = 1;
        // The column is the token's index counted from 1, so an error still has a position without
        // source text.
        t.ColumnNum = lexer.Command(0).NumTokens() + 1;
        lexer.AddToken(t);
    };
    add(tktReservedWord, u"COALESCE", rwCOALESCE);
    add(tktLeftParenthesis, u"(");
    add(tktString, u"a");
    add(tktComma, u",");
    add(tktString, u"b");
    // The parser starts at token 0, the COALESCE word.
    lexer.SetCurrentTokenNo(0);
    TVOZSQLExpression e;
    // NativeErrorOf runs the call and returns the native code of the engine error it raises.
    EXPECT_EQ(NativeErrorOf([&] { ParseForValueExpression(e, nullptr, lexer); }), 20276);
}

// The parse fails at the last AND after two terms have already been read.
TEST(GrammarErrors, AFailedFilterLeavesNoFilterAndNoLeak) {
    // The sanitizer build checks that the nodes made before the error are
    // freed; the expression keeps no half-built root.
    TVOZSQLExpression e;
    EXPECT_EQ(ParseText(e, u"a = 1 AND b = 2 AND", true), 30069);
    // After the error the expression has no root, so it is empty, not holding the terms read
    // before the failure.
    EXPECT_TRUE(e.IsEmpty());
}

}  // namespace
}  // namespace voz_test

namespace voz_test {
namespace {

// For each depth, seven texts are nested that deep: brackets around a condition, NOT, a sum, a
// concatenation, function calls, CASE, and a date conversion round trip.
TEST(GrammarShapes, DeeplyBracketedTextParses) {
    // Every bracket level is tried by several readings; the parse must
    // still end promptly, so a user's search text cannot stall the program.
    for (int depth : {1, 4, 12, 40}) {
        std::u16string condition = u"a = 1";
        std::u16string sum = u"a";
        std::u16string text = u"'x'";
        std::u16string calls = u"s";
        std::u16string negations = u"a = 1";
        std::u16string cases = u"a";
        std::u16string dates = u"s";
        for (int i = 0; i < depth; ++i) {
            // Each level adds two calls, so depth 40 nests 80 calls.
            dates = u"TOSTRING(TODATE(" + dates + u", 'YYYY'), 'YYYY')";
            negations = u"NOT (" + negations + u")";
            cases = u"CASE WHEN b > 1 THEN (" + cases + u") ELSE 'z' END";
            condition = u"(" + condition + u")";
            sum = u"(" + sum + u" + 1)";
            text = u"(" + text + u" || 'y')";
            // Two calls per level here as well.
            calls = u"UPPER(TRIM(" + calls + u"))";
        }
        TVOZSQLExpression c;
        // Brackets add no node, so at any depth the shape is the plain =(a,1).
        EXPECT_EQ(ParseText(c, condition, true), 0) << depth;
        EXPECT_EQ(Shape(c.Root()), "=(a,1)") << depth;
        TVOZSQLExpression n;
        EXPECT_EQ(ParseText(n, negations, true), 0) << depth;
        for (const std::u16string& value : {sum, text, calls, cases, dates}) {
            TVOZSQLExpression v;
            // Each value is parsed inside a "> 2" comparison, since the parse is as a condition.
            // The test checks only that a tree exists, not its shape.
            EXPECT_EQ(ParseText(v, value + u" > 2", true), 0) << depth << rtl::WideToCp1256(value);
            EXPECT_NE(Shape(v.Root()), "nil");
        }
    }
}

}  // namespace
}  // namespace voz_test

namespace voz_test {
namespace {

// Conditions on constants only are parsed and then evaluated with GetResult. The prefix rewrite
// and the kept LIKE must therefore match exactly what LIKE matches: "_" needs one character, so
// 'A' fails 'A_%', and an escaped "%" matches only a literal percent sign.
TEST(GrammarShapes, LikePatternsMatchAsWritten) {
    // The prefix rewrite must not turn "_" into a literal underscore.
    struct Case {
        const char16_t* text;
        bool result;
    } cases[] = {
        {u"'ABC' LIKE 'A_%'", true},
        {u"'A_C' LIKE 'A_%'", true},
        {u"'A' LIKE 'A_%'", false},
        {u"'ABC' LIKE 'AB%'", true},
        {u"'ABC' NOT LIKE 'AB%'", false},
        {u"'XABC' LIKE 'AB%'", false},
        {u"'A%C' LIKE 'A\\%%' ESCAPE '\\'", true},
        {u"'ABC' LIKE 'A\\%%' ESCAPE '\\'", false},
    };
    for (const Case& c : cases) {
        TVOZSQLExpression e;
        // ASSERT stops the case, since evaluating after a failed parse would read an empty
        // expression.
        ASSERT_EQ(ParseText(e, c.text, true), 0) << rtl::WideToCp1256(c.text);
        EXPECT_EQ(e.GetResult(), c.result) << rtl::WideToCp1256(c.text);
    }
}

}  // namespace
}  // namespace voz_test
