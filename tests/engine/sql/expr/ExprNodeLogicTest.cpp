// Boolean and comparison nodes over constants: the logic tables, the
// dialect's two-valued comparison, mixed-type promotion, IN, BETWEEN and
// LIKE.
#include <gtest/gtest.h>

#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// Truth(N) builds a NULL boolean, and Eval reports NULL as N.
constexpr int N = -1;  // NULL in the tables

TEST(ExprNodeLogic, AndOrNotFollowThreeValuedLogic) {
    struct Row {
        int a, b, andResult, orResult;
    };
    // False decides an AND and True decides an OR, whatever the other side is. Otherwise a NULL
    // operand gives NULL.
    const Row rows[] = {
        {1, 1, 1, 1}, {1, 0, 0, 1}, {1, N, N, 1}, {0, 1, 0, 1}, {0, 0, 0, 0},
        {0, N, 0, N}, {N, 1, N, 1}, {N, 0, 0, N}, {N, N, N, N},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.a << " op " << r.b);
        auto andNode = Bool(doAND, Truth(r.a), Truth(r.b));
        auto orNode = Bool(doOR, Truth(r.a), Truth(r.b));
        EXPECT_EQ(Eval(*andNode), r.andResult);
        EXPECT_EQ(Eval(*orNode), r.orResult);
    }
    // Each pair holds an input and its expected NOT result, and NOT NULL stays NULL.
    const int notTable[][2] = {{1, 0}, {0, 1}, {N, N}};
    for (const auto& r : notTable) {
        auto notNode = Bool(doNOT, Truth(r[0]));
        EXPECT_EQ(Eval(*notNode), r[1]) << r[0];
    }
}

TEST(ExprNodeLogic, AndAndOrStopAtTheDecidingChild) {
    // A later child that cannot be evaluated is never reached.
    auto unknown = std::make_unique<TVOZExprNodeBoolean>(doEXISTS, false, false, u"");
    // The leading NULL does not end the scan. The False after it decides the AND before the
    // unevaluable third child is reached.
    auto andNode = Bool(doAND, Truth(N), Truth(0));
    andNode->AddChild(std::move(unknown));
    EXPECT_EQ(Eval(*andNode), 0);

    auto orNode = Bool(doOR, Truth(N), Truth(1));
    orNode->AddChild(std::make_unique<TVOZExprNodeBoolean>(doEXISTS, false, false, u""));
    EXPECT_EQ(Eval(*orNode), 1);

    // An AND list of many members: NULL survives only without a False.
    auto list = Bool(doAND, Truth(1), Truth(N), Truth(1));
    list->AddChild(Truth(1));
    EXPECT_EQ(Eval(*list), N);
}

// Cmp's fourth argument picks three-valued (true) or two-valued (false) comparison. In
// three-valued mode any NULL operand gives 0, never NULL. In two-valued mode NULL sorts below
// every value and equals NULL: NULL < 1 is 1, 1 < NULL is 0, and NULL <= NULL is 1.
TEST(ExprNodeLogic, ComparisonsNeverYieldNull) {
    // op, left, right (N: NULL), three-valued result, two-valued result
    struct Row {
        TVOZDataOperator op;
        int left, right, threeValued, twoValued;
    };
    const Row rows[] = {
        {doEQ, 1, 1, 1, 1}, {doEQ, 1, 2, 0, 0}, {doEQ, N, 1, 0, 0}, {doEQ, N, N, 0, 1},
        {doNE, 1, 2, 1, 1}, {doNE, N, 1, 0, 1}, {doNE, N, N, 0, 0}, {doNE, 1, N, 0, 1},
        {doLT, N, 1, 0, 1}, {doLT, 1, N, 0, 0}, {doGT, 1, N, 0, 1}, {doGT, N, N, 0, 0},
        {doLE, N, N, 0, 1}, {doGE, N, N, 0, 1}, {doGE, N, 1, 0, 0}, {doLE, 2, 1, 0, 0},
    };
    auto operand = [](int v) { return v == N ? Null() : Int(v); };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << GetOperatorName(r.op) << " " << r.left << " " << r.right);
        // Each node is built from fresh operands because Cmp takes ownership of its children.
        auto three = Cmp(r.op, operand(r.left), operand(r.right), true);
        auto two = Cmp(r.op, operand(r.left), operand(r.right), false);
        EXPECT_EQ(Eval(*three), r.threeValued);
        EXPECT_EQ(Eval(*two), r.twoValued);
    }
    // NOT over a comparison with NULL is True under three-valued logic.
    auto notEq = Bool(doNOT, Cmp(doEQ, Int(5), Null()));
    EXPECT_EQ(Eval(*notEq), 1);
}

TEST(ExprNodeLogic, TwoValuedStringsAndDatesSortNullLowest) {
    auto nullText = [] { return Null(bftVarchar); };
    // The two-valued order holds for text and dates as well. NULL is below 'a' and at or below the
    // date 1-1-1.
    EXPECT_EQ(Eval(*Cmp(doLT, nullText(), Str("a"), false)), 1);
    EXPECT_EQ(Eval(*Cmp(doEQ, nullText(), nullText(), false)), 1);
    EXPECT_EQ(Eval(*Cmp(doGT, Date(2020, 1, 1), Null(bftDate), false)), 1);
    EXPECT_EQ(Eval(*Cmp(doLE, Null(bftDate), Date(1, 1, 1), false)), 1);
}

TEST(ExprNodeLogic, MixedTypesFollowThePromotionRules) {
    struct Row {
        const char* what;
        // The rows hold factories instead of nodes so that each comparison gets operands of its
        // own.
        TVOZExprNodePtr (*left)();
        TVOZDataOperator op;
        TVOZExprNodePtr (*right)();
        int expected;
    };
    // Text against a number compares as text: not a total order.
    const Row rows[] = {
        {"10 < '9' as text", [] { return Int(10); }, doLT, [] { return Str("9"); }, 1},
        {"'9' = 9", [] { return Str("9"); }, doEQ, [] { return Int(9); }, 1},
        {"10 > 9", [] { return Int(10); }, doGT, [] { return Int(9); }, 1},
        {"int = double", [] { return Int(3); }, doEQ, [] { return Dbl(3.0); }, 1},
        {"int < double", [] { return Int(3); }, doLT, [] { return Dbl(3.5); }, 1},
        {"int32 < int64", [] { return Int(2147483647); }, doLT, [] { return Int64(2147483648LL); }, 1},
        {"date = date text", [] { return Date(2020, 1, 5); }, doEQ, [] { return Str("2020-01-05"); }, 1},
        {"wide = 8-bit", [] { return Wide(u"abc"); }, doEQ, [] { return Str("abc"); }, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(Eval(*Cmp(r.op, r.left(), r.right())), r.expected) << r.what;
    // Types that never meet: an engine error, not a guess.
    auto blobConst = std::make_unique<TVOZExprNodeConst>();
    // The constant holds one raw byte typed as a blob, and comparing it with an integer raises a
    // nonzero native error.
    blobConst->Value().SetData(const_cast<char*>("x"), 1, bftBlob, true);
    auto bad = Cmp(doEQ, Int(1), std::move(blobConst));
    EXPECT_NE(NativeErrorOf([&] { bad->GetDataValue(); }), 0);
}

TEST(ExprNodeLogic, CaseAndPrefixFlags) {
    // The fifth argument of Cmp ignores case and the sixth compares only the length of the right
    // side. 'Abcdef' = 'Abc' holds as a prefix, 'Abd' does not, and the same works on wide text.
    EXPECT_EQ(Eval(*Cmp(doEQ, Str("ABC"), Str("abc"), true, false)), 0);
    EXPECT_EQ(Eval(*Cmp(doEQ, Str("ABC"), Str("abc"), true, true)), 1);
    EXPECT_EQ(Eval(*Cmp(doEQ, Str("Abcdef"), Str("Abc"), false, false, true)), 1);
    EXPECT_EQ(Eval(*Cmp(doEQ, Str("Abcdef"), Str("Abd"), false, false, true)), 0);
    EXPECT_EQ(Eval(*Cmp(doEQ, Wide(u"سلام دنیا"), Wide(u"سلام"), false, false, true)), 1);
}

TEST(ExprNodeLogic, InListsIgnoreCaseAndNeverMatchNull) {
    struct Row {
        const char* what;
        TVOZExprNodePtr node;
        int expected;
    };
    // A NULL in the list never matches, so 2 IN (1, NULL) is 0 and 2 NOT IN (1, NULL) is 1. A NULL
    // left side gives NULL for both IN and NOT IN.
    Row rows[] = {
        {"'b' IN ('B')", Bool(doIN, Str("b"), Str("B")), 1},
        {"2 IN (1, NULL)", Bool(doIN, Int(2), Int(1), Null()), 0},
        {"NULL IN (1)", Bool(doIN, Null(), Int(1)), N},
        {"NULL NOT IN (1)", Bool(doNOTIN, Null(), Int(1)), N},
        {"2 NOT IN (1, NULL)", Bool(doNOTIN, Int(2), Int(1), Null()), 1},
        {"3 IN (1, 3)", Bool(doIN, Int(3), Int(1), Int(3)), 1},
        {"'9' IN (9)", Bool(doIN, Str("9"), Int(9)), 1},
    };
    for (Row& r : rows) EXPECT_EQ(Eval(*r.node), r.expected) << r.what;
}

TEST(ExprNodeLogic, BetweenIgnoresCaseAndPassesNullOn) {
    struct Row {
        const char* what;
        TVOZExprNodePtr node;
        int expected;
    };
    // A NULL bound makes BETWEEN and NOT BETWEEN NULL. Both bounds are inclusive, and text
    // compares ignoring case.
    Row rows[] = {
        {"5 BETWEEN NULL AND 10", Bool(doBETWEEN, Int(5), Null(), Int(10)), N},
        {"5 NOT BETWEEN NULL AND 10", Bool(doNOTBETWEEN, Int(5), Null(), Int(10)), N},
        {"'b' BETWEEN 'A' AND 'C'", Bool(doBETWEEN, Str("b"), Str("A"), Str("C")), 1},
        {"10 BETWEEN 10 AND 10", Bool(doBETWEEN, Int(10), Int(10), Int(10)), 1},
        {"11 BETWEEN 1 AND 10", Bool(doBETWEEN, Int(11), Int(1), Int(10)), 0},
        {"11 NOT BETWEEN 1 AND 10", Bool(doNOTBETWEEN, Int(11), Int(1), Int(10)), 1},
    };
    for (Row& r : rows) EXPECT_EQ(Eval(*r.node), r.expected) << r.what;
}

TEST(ExprNodeLogic, LikeWithEscapeAndNulls) {
    // An empty escape means no escape character, and op lets NOT LIKE share the builder.
    auto like = [](TVOZExprNodePtr value, TVOZExprNodePtr pattern, const std::u16string& escape = u"",
                   bool caseInsensitive = false, TVOZDataOperator op = doLIKE) {
        auto n = std::make_unique<TVOZExprNodeBoolean>(op, caseInsensitive, false, escape);
        n->AddChild(std::move(value));
        n->AddChild(std::move(pattern));
        return n;
    };
    struct Row {
        const char* what;
        TVOZExprNodePtr node;
        int expected;
    };
    // '_' needs exactly one character, so 'A' fails 'A_%'. A NULL value matches '%' and fails
    // 'a%', and only a NULL pattern makes the result NULL. An integer value is matched as its
    // text.
    Row rows[] = {
        {"'a_c' LIKE 'a\\_c' ESCAPE '\\'", like(Str("a_c"), Str("a\\_c"), u"\\"), 1},
        {"'abc' LIKE 'a\\_c' ESCAPE '\\'", like(Str("abc"), Str("a\\_c"), u"\\"), 0},
        {"'abc' LIKE 'a_c'", like(Str("abc"), Str("a_c")), 1},
        {"'ABx' LIKE 'A_%'", like(Str("ABx"), Str("A_%")), 1},
        {"'A' LIKE 'A_%'", like(Str("A"), Str("A_%")), 0},
        {"'50%' LIKE '50!%' ESCAPE '!'", like(Str("50%"), Str("50!%"), u"!"), 1},
        {"'500' LIKE '50!%' ESCAPE '!'", like(Str("500"), Str("50!%"), u"!"), 0},
        {"NULL LIKE NULL", like(Null(bftVarchar), Null(bftVarchar)), N},
        {"NULL LIKE '%'", like(Null(bftVarchar), Str("%")), 1},
        {"NULL LIKE 'a%'", like(Null(bftVarchar), Str("a%")), 0},
        {"NULL NOT LIKE 'a%'", like(Null(bftVarchar), Str("a%"), u"", false, doNOTLIKE), 1},
        {"'x' NOT LIKE NULL", like(Str("x"), Null(bftVarchar), u"", false, doNOTLIKE), N},
        {"'ABC' LIKE 'a%' ignoring case", like(Str("ABC"), Str("a%"), u"", true), 1},
        {"'ABC' LIKE 'a%' with case", like(Str("ABC"), Str("a%"), u"", false), 0},
        {"wide Persian", like(Wide(u"کتاب‌خانه"), Wide(u"کتاب%")), 1},
        {"wide escape", like(Wide(u"a_ب"), Wide(u"a#_ب"), u"#"), 1},
        {"a number as text pattern", like(Int(123), Str("1%")), 1},
        // A high surrogate as the escape character, ignoring case: it
        // escapes the one code unit after it, never pairs with it.
        {"surrogate escape before %", like(Wide(u"a%"), Wide(u"a\xD83D%"), u"\xD83D", true), 1},
        {"surrogate escape before % (no match)", like(Wide(u"ab"), Wide(u"a\xD83D%"), u"\xD83D", true), 0},
        {"escaped surrogate escape", like(Wide(u"\xD83D\xDE00"), Wide(u"\xD83D\xD83D_"), u"\xD83D", true), 1},
    };
    for (Row& r : rows) EXPECT_EQ(Eval(*r.node), r.expected) << r.what;

    auto numbers = like(Int(1), Int(1));
    // With both sides integers LIKE raises 30120, although an integer value with a text pattern is
    // accepted.
    ExpectError([&] { numbers->GetDataValue(); }, 30120, "Not string argument in function 'LIKE' - Native error: 30120");
}

TEST(ExprNodeLogic, UnknownOperatorsAreEngineErrors) {
    // Each node kind rejects an operator it does not handle only at evaluation, and each kind has
    // its own code: boolean 30116, comparison 30117, system 30338.
    auto boolean = std::make_unique<TVOZExprNodeBoolean>(doADD, false, false, u"");
    ExpectError([&] { boolean->GetDataValue(); }, 30116, "Unknown operator: '+' - Native error: 30116");
    auto comparison = Cmp(doLIKE, Int(1), Int(1));
    ExpectError([&] { comparison->GetDataValue(); }, 30117, "Unknown operator: 'LIKE' - Native error: 30117");
    TVOZExprNodeSystem system(doSUM, "", "", "", "", false);
    ExpectError([&] { system.GetDataValue(); }, 30338, "Unknown operator: 'SUM' - Native error: 30338");
}

TEST(ExprNodeLogic, OperatorHelpers) {
    // The three arrays run in parallel. Reversing swaps operand sides (GT becomes LT) and
    // inverting negates (GT becomes LE). A non-comparison such as doAND gives doUNDEFINED for
    // both.
    const TVOZDataOperator ops[] = {doEQ, doNE, doGT, doLT, doGE, doLE, doAND};
    const TVOZDataOperator reversed[] = {doEQ, doNE, doLT, doGT, doLE, doGE, doUNDEFINED};
    const TVOZDataOperator inverted[] = {doNE, doEQ, doLE, doGE, doLT, doGT, doUNDEFINED};
    for (size_t i = 0; i < std::size(ops); ++i) {
        EXPECT_EQ(ReverseComparisonOperator(ops[i]), reversed[i]) << i;
        EXPECT_EQ(InvertComparisonOperator(ops[i]), inverted[i]) << i;
    }
    EXPECT_EQ(GetOperatorName(doCOUNTALL), "COUNT(*)");
    EXPECT_EQ(GetOperatorName(doNOTLIKE), "NOT LIKE");
    // GetOperatorName has no name for some operators, doIN and doSQRT among them, and gives
    // "unknown".
    EXPECT_EQ(GetOperatorName(doIN), "unknown");
    EXPECT_EQ(GetOperatorName(doSQRT), "unknown");

    // Names are split on ';', trimmed of spaces and tabs, and upper-cased. An empty name between
    // ';;' is kept, but nothing follows the final ';', and empty input gives no names.
    EXPECT_EQ(FillFieldNames(" a ;b;;c\t;"), (std::vector<std::string>{"A", "B", "", "C"}));
    EXPECT_TRUE(FillFieldNames("").empty());
}

TEST(ExprNodeLogic, RowNumCountsEveryRead) {
    TVOZExprNodeSystem rownum(doROWNUM, "", "", "", "", false);
    EXPECT_EQ(rownum.GetDataType(), aftInteger);
    // Each read of ROWNUM advances it, so three reads give 1, 2, 3.
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(rownum.GetDataValue().GetDataAsSignedInt32(), i);
}

TEST(ExprNodeLogic, ConstantHelpers) {
    struct Row {
        const char* text;
        bool partialPattern;
    };
    // Only text followed by one trailing '%' counts. '%' alone has no text, 'A%b%' has a second
    // wildcard, 'Ab' none, and 'A%%' two.
    const Row rows[] = {{"Ab%", true}, {"%", false}, {"A%b%", false}, {"Ab", false}, {"A%%", false}};
    for (const Row& r : rows) {
        TVOZExprNodeConst c;
        c.Value().Clear(bftVarchar);
        c.Value().SetDataAsAnsiString(r.text);
        EXPECT_EQ(c.IsLikePatternEqualToPartialComparePattern(), r.partialPattern) << r.text;
    }
    auto wide = Wide(u"AB%");
    auto* c = static_cast<TVOZExprNodeConst*>(wide.get());
    // Truncation drops the trailing '%', leaving 'AB', with a data size of 4.
    c->TruncateForPartialCompare();
    EXPECT_EQ(c->Value().GetDataAsWideString(), u"AB");
    EXPECT_EQ(c->GetDataSize(), 4);
    EXPECT_TRUE(c->IsUpperCase());
    EXPECT_FALSE(c->IsLowerCase());
    // The temporary from Int(5) lives until the end of the full expression, so the cast pointer is
    // valid for the call.
    EXPECT_EQ(static_cast<TVOZExprNodeConst*>(Int(5).get())->GetDataType(), aftInteger);

    // A node without children has no type.
    TVOZExprNodeBoolean empty(doAND, false, false, u"");
    // GetDataType on a childless AND raises 30283.
    ExpectError([&] { empty.GetDataType(); }, 30283, "Cannot determine expression type - Native error: 30283");
}

TEST(ExprNodeLogic, ChildrenMoveBetweenOwnersExplicitly) {
    auto andNode = Bool(doAND, Truth(1), Truth(0), Truth(N));
    // Child(1) is the False. Without it, 1 and N give NULL, and appending it again at the end
    // makes the AND 0.
    TVOZExprNode* second = andNode->Child(1);
    TVOZExprNodePtr taken = andNode->ExtractChild(second);
    ASSERT_EQ(taken.get(), second);
    EXPECT_EQ(andNode->ChildCount(), 2);
    EXPECT_EQ(Eval(*andNode), N);
    // Not a child (any more): nothing happens.
    EXPECT_EQ(andNode->ExtractChild(second), nullptr);
    andNode->AddChild(std::move(taken));
    EXPECT_EQ(Eval(*andNode), 0);
}

}  // namespace
}  // namespace voz_test
