// Arithmetic and string-function nodes over constants.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/rtl/Random.h"
#include "tests/engine/sql/expr/ExprTestValues.h"
#include "tests/support/EngineErrors.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// Fn sends CONCAT and every operator in the enum span doUPPER..doSUBSTRING to a string-function
// node, and all other operators to an arithmetic node. The first argument goes to the constructor,
// and b and c are appended as further children only when non-null, so Fn(doUPPER, x) builds a node
// with one child. Both node kinds get the same two flags, true and false.
TVOZExprNodePtr Fn(TVOZDataOperator op, TVOZExprNodePtr a, TVOZExprNodePtr b = nullptr, TVOZExprNodePtr c = nullptr) {
    // The range test depends on the enum order. An operator placed outside the
    // doUPPER..doSUBSTRING span, other than CONCAT, is built as an arithmetic node.
    const bool text = op == doCONCAT || (op >= doUPPER && op <= doSUBSTRING);
    TVOZExprNodePtr n = text ? TVOZExprNodePtr(std::make_unique<TVOZExprNodeStringFunction>(op, std::move(a), true, false))
                             : TVOZExprNodePtr(std::make_unique<TVOZExprNodeArithmetic>(op, std::move(a), true, false));
    // Child order is the argument order. For SUBSTRING the second child is the start and the third
    // the length. For POS the first child is the text looked for and the second the text searched,
    // so POS('b', 'abc') is 2.
    if (b) n->AddChild(std::move(b));
    if (c) n->AddChild(std::move(c));
    return n;
}

// Each row's node is evaluated once and its text compared, with NULL shown as "<NULL>". Numeric
// results, result types and an operator error follow.
TEST(ExprNodeFunctions, StringFunctions) {
    struct Row {
        const char* what;
        TVOZExprNodePtr node;
        std::u16string expected;  // u"<NULL>" for NULL
    };
    // CONCAT skips NULL operands instead of making the whole result NULL ('ab' || NULL || 'd'
    // gives 'abd'). SUBSTRING counts from 1: ('abcdef', 2, 3) gives 'bcd'. A start of 0 acts like
    // 1 here, giving 'ab'. A start past the end leaves nothing, which reads as NULL. A length past
    // the end stops at the end: ('abcdef', 5, 10) gives 'ef'.
    Row rows[] = {
        {"'ab' || NULL || 'd'", Fn(doCONCAT, Str("ab"), Null(bftVarchar), Str("d")), u"abd"},
        {"NULL || 'b'", Fn(doCONCAT, Null(bftVarchar), Str("b")), u"b"},
        {"8-bit || wide", Fn(doCONCAT, Str("a"), Wide(u"\u4e2d")), u"a\u4e2d"},
        {"1 || 'x'", Fn(doCONCAT, Int(1), Str("x")), u"1x"},
        {"UPPER('abc')", Fn(doUPPER, Str("abc")), u"ABC"},
        {"LOWER(wide)", Fn(doLOWER, Wide(u"ÄBC سلام")), u"äbc سلام"},
        {"UPPER(NULL)", Fn(doUPPER, Null(bftVarchar)), u"<NULL>"},
        {"TRIM", Fn(doTRIM, Str("  a b\t ")), u"a b"},
        {"LTRIM", Fn(doLTRIM, Str("  a b  ")), u"a b  "},
        {"RTRIM", Fn(doRTRIM, Wide(u"  a b  ")), u"  a b"},
        {"SUBSTRING('abcdef', 2, 3)", Fn(doSUBSTRING, Str("abcdef"), Int(2), Int(3)), u"bcd"},
        {"SUBSTRING('abcdef', 0, 2)", Fn(doSUBSTRING, Str("abcdef"), Int(0), Int(2)), u"ab"},
        {"SUBSTRING('abc', 5, 2)", Fn(doSUBSTRING, Str("abc"), Int(5), Int(2)), u"<NULL>"},
        {"SUBSTRING('abcdef', 3)", Fn(doSUBSTRING, Str("abcdef"), Int(3)), u"cdef"},
        {"SUBSTRING('abcdef', 5, 10)", Fn(doSUBSTRING, Str("abcdef"), Int(5), Int(10)), u"ef"},
        {"SUBSTRING(wide, 2, 2)", Fn(doSUBSTRING, Wide(u"کتابخانه"), Int(2), Int(2)), u"تا"},
    };
    for (Row& r : rows) {
        // GetDataValue hands back a reference to the node's own value box, so the node must
        // outlive v.
        TVOZVariant& v = r.node->GetDataValue();
        // An empty text is a NULL box: the value box keeps no empty texts.
        EXPECT_EQ(v.IsNull() ? u"<NULL>" : v.GetDataAsWideString(), r.expected) << r.what;
    }
    struct Number {
        const char* what;
        TVOZExprNodePtr node;
        int32_t expected;
    };
    // LENGTH(NULL) is 0, not NULL. LENGTH(123) measures the text '123', giving 3. POS gives 0 both
    // when the text is absent and when it is NULL. A wide needle is found in 8-bit text, at 3 in
    // 'abc'.
    Number numbers[] = {
        {"LENGTH(NULL)", Fn(doLENGTH, Null(bftVarchar)), 0},
        {"LENGTH(Persian)", Fn(doLENGTH, Wide(u"سلام")), 4},
        {"LENGTH(123)", Fn(doLENGTH, Int(123)), 3},
        {"POS('b', 'abc')", Fn(doPOS, Str("b"), Str("abc")), 2},
        {"POS('x', 'abc')", Fn(doPOS, Str("x"), Str("abc")), 0},
        {"POS(NULL, 'abc')", Fn(doPOS, Null(bftVarchar), Str("abc")), 0},
        {"POS(wide, 8-bit)", Fn(doPOS, Wide(u"c"), Str("abc")), 3},
    };
    for (Number& n : numbers) EXPECT_EQ(n.node->GetDataValue().GetDataAsSignedInt32(), n.expected) << n.what;

    // UPPER over an integer reports aftInteger, so the type follows the argument instead of being
    // forced to text.
    auto upper = Fn(doUPPER, Int(1));
    EXPECT_EQ(Fn(doLENGTH, Str("a"))->GetDataType(), aftInteger);
    EXPECT_EQ(upper->GetDataType(), aftInteger);
    // This is built directly because Fn would route doSUM to an arithmetic node. The string node
    // accepts SUM at construction and raises 30131 only when evaluated.
    auto bad = std::make_unique<TVOZExprNodeStringFunction>(doSUM, Str("a"), false, false);
    ExpectError([&] { bad->GetDataValue(); }, 30131, "Unknown operator: 'SUM' - Native error: 30131");
}

// Integral results change to bftSignedInt64 once the value leaves 32 bits, instead of wrapping.
TEST(ExprNodeFunctions, ArithmeticNeverWraps) {
    struct Row {
        const char* what;
        TVOZExprNodePtr node;
        TVOZBaseFieldType type;
        int64_t expected;
    };
    // SUB with one child negates. ADD takes three children. Integral results are bftSignedInt32
    // while they fit and bftSignedInt64 beyond: CEIL(2^40 + 0.5) is 1099511627777. ROUND without
    // digits rounds halves to even, so 2.5 gives 2 and 3.5 gives 4. RAND(0) and RAND(1) both give
    // 0, so the draw stays below the bound.
    Row rows[] = {
        {"1 + 2 + 3", Fn(doADD, Int(1), Int(2), Int(3)), bftSignedInt32, 6},
        {"-(5)", Fn(doSUB, Int(5)), bftSignedInt32, -5},
        {"6 * 7", Fn(doMUL, Int(6), Int(7)), bftSignedInt32, 42},
        {"ABS(-3)", Fn(doABS, Int(-3)), bftSignedInt32, 3},
        {"SQR(3)", Fn(doSQR, Int(3)), bftSignedInt32, 9},
        {"CEIL(2.1)", Fn(doCEIL, Dbl(2.1)), bftSignedInt32, 3},
        {"FLOOR(-1.5)", Fn(doFLOOR, Dbl(-1.5)), bftSignedInt32, -2},
        {"CEIL(2^40 + 0.5)", Fn(doCEIL, Dbl(1099511627776.5)), bftSignedInt64, 1099511627777},
        {"FLOOR(-2^40 - 0.5)", Fn(doFLOOR, Dbl(-1099511627776.5)), bftSignedInt64, -1099511627777},
        {"SIGN(-1e12)", Fn(doSIGN, Dbl(-1e12)), bftSignedInt32, -1},
        {"SIGN(2^40)", Fn(doSIGN, Int64(1LL << 40)), bftSignedInt32, 1},
        {"ROUND(2.5)", Fn(doROUND, Dbl(2.5)), bftSignedInt32, 2},
        {"ROUND(3.5)", Fn(doROUND, Dbl(3.5)), bftSignedInt32, 4},
        {"ROUND(1e16)", Fn(doROUND, Dbl(1e16)), bftSignedInt64, 10000000000000000},
        {"RAND(0)", Fn(doRAND, Int(0)), bftSignedInt32, 0},
        {"RAND(1)", Fn(doRAND, Int(1)), bftSignedInt32, 0},
    };
    for (Row& r : rows) {
        TVOZVariant& v = r.node->GetDataValue();
        // Both the base type and the value are checked, so a right number in the wrong width still
        // fails.
        EXPECT_EQ(v.DataType(), r.type) << r.what;
        EXPECT_EQ(v.GetDataAsSignedInt64(), r.expected) << r.what;
    }
    EXPECT_DOUBLE_EQ(Fn(doSQRT, Int(16))->GetDataValue().GetDataAsDouble(), 4.0);
    EXPECT_DOUBLE_EQ(Fn(doPOWER, Int(2), Int(10))->GetDataValue().GetDataAsDouble(), 1024.0);
    // A NULL operand makes ADD NULL, while SQRT(NULL) below raises 30016 instead.
    EXPECT_TRUE(Fn(doADD, Int(1), Null())->GetDataValue().IsNull());

    // A bound past 32 bits draws past 32 bits, from the injected source.
    rtl::SeededRandom seeded(7);
    // The scope makes the seeded source the one RAND draws from, so the loop below is repeatable.
    rtl::ScopedRandom scope(seeded);
    bool wide = false;
    // The loop takes up to 16 draws below 2^40 and stops at the first one above INT32_MAX. A
    // single draw lands at or below 2^31 with chance about 2^-9, so sixteen such draws in a row
    // would mean the bound had been cut to 32 bits.
    for (int i = 0; i < 16 && !wide; ++i) {
        const int64_t r = Fn(doRAND, Int64(1LL << 40))->GetDataValue().GetDataAsSignedInt64();
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 1LL << 40);
        wide = r > INT32_MAX;
    }
    EXPECT_TRUE(wide);

    // No 64-bit integer holds 1e300, so CEIL raises 30201 instead of returning a wrapped value.
    auto huge = Fn(doCEIL, Dbl(1e300));
    ExpectError([&] { huge->GetDataValue(); }, 30201, "Numeric overflow in function 'CEIL' - Native error: 30201");
    // ROUND with digits: halves to even by default, or by the rounding
    // word's number (HALFUP is entry 287, RNDDOWN 290).
    struct Rounding {
        double value;
        int32_t digits, word;  // word 0: none
        double expected;
    };
    // With no word, halves go to even: 1.25 gives 1.2 and 1.35 gives 1.4. Word 287 rounds halves
    // away from zero, giving 1.3 and -1.3. Word 290 drops the extra digits, so 1.29 gives 1.2.
    // Negative digits round left of the point, so 1234.5 at -2 gives 1200. 1e16 comes back
    // unchanged.
    const Rounding roundings[] = {
        {1.25, 1, 0, 1.2}, {1.35, 1, 0, 1.4}, {2.345, 2, 0, 2.34}, {1.25, 1, 287, 1.3},
        {-1.25, 1, 287, -1.3}, {1.29, 1, 290, 1.2}, {1234.5, -2, 0, 1200.0}, {1e16, 2, 0, 1e16},
    };
    for (const Rounding& r : roundings) {
        // Word 0 leaves out the third child, so the node is two-argument ROUND.
        auto node = r.word ? Fn(doROUND, Dbl(r.value), Int(r.digits), Int(r.word))
                           : Fn(doROUND, Dbl(r.value), Int(r.digits));
        EXPECT_DOUBLE_EQ(node->GetDataValue().GetDataAsDouble(), r.expected) << r.value << " " << r.digits;
    }
    // 5 is not an accepted rounding word, and evaluation raises 30121.
    auto badWord = Fn(doROUND, Dbl(1.25), Int(1), Int(5));
    EXPECT_EQ(NativeErrorOf([&] { badWord->GetDataValue(); }), 30121);
    // Only a nonzero native error is required for division by zero.
    EXPECT_NE(NativeErrorOf([&] { Fn(doDIV, Int(1), Int(0))->GetDataValue(); }), 0);
    EXPECT_EQ(NativeErrorOf([&] { Fn(doSQRT, Null())->GetDataValue(); }), 30016);
    // ROUND without digits reports an integer type, and with digits a double.
    EXPECT_EQ(Fn(doROUND, Dbl(1.5))->GetDataType(), aftInteger);
    EXPECT_EQ(Fn(doROUND, Dbl(1.5), Int(1))->GetDataType(), aftDouble);
}

// A column stand-in whose value the test sets row by row.
class Slot : public TVOZExprNodeConst {
public:
    // Slot always reports the type it was built with, whatever the test stores in Value(), so the
    // aggregate sees a fixed column type while the row values change.
    explicit Slot(TVOZAdvancedFieldType Type) : FType(Type) {}
    TVOZAdvancedFieldType GetDataType() override { return FType; }

private:
    TVOZAdvancedFieldType FType;
};

// Runs an aggregate over one group of rows (N: NULL).
template <class T>
TVOZVariant& Aggregate(TVOZDataOperator op, bool distinct, TVOZAdvancedFieldType type, const std::vector<T>& rows,
                       std::unique_ptr<TVOZExprNodeAggregated>& node) {
    // The node takes ownership of the slot. The raw pointer s is how each row's value is written
    // before Accumulate reads it.
    auto slot = std::make_unique<Slot>(type);
    Slot* s = slot.get();
    // Assigning node destroys the node from the previous call, so a reference returned by that
    // call no longer points to a live value.
    node = std::make_unique<TVOZExprNodeAggregated>(op, distinct, std::move(slot));
    // Init starts a fresh group and must come before the first Accumulate.
    node->Init();
    for (const T& v : rows) {
        // "N" marks a NULL text row and INT32_MIN a NULL integer row, so neither value can appear
        // as real data.
        if constexpr (std::is_same_v<T, std::string>) {
            // The box is cleared to the row's base type first, so a NULL row is an empty box of
            // that type.
            s->Value().Clear(bftVarchar);
            if (v != "N") s->Value().SetDataAsAnsiString(v);
        } else {
            s->Value().Clear(bftSignedInt32);
            if (v != INT32_MIN) s->Value().SetDataAsSignedInt32(v);
        }
        node->Accumulate();
    }
    return node->GetDataValue();
}

TEST(ExprNodeFunctions, AggregatesWithAndWithoutDistinct) {
    constexpr int32_t N = INT32_MIN;
    std::unique_ptr<TVOZExprNodeAggregated> node;
    struct Row {
        const char* what;
        TVOZDataOperator op;
        bool distinct;
        std::vector<int32_t> rows;
        int64_t expected;  // N for NULL
    };
    // SUM DISTINCT of 1, 2, 2 adds 1 + 2 = 3. COUNT skips NULLs, and COUNT DISTINCT of 1, N, 1, 3
    // gives 2. An empty or all-NULL SUM is NULL, while COUNT gives 0. MIN skips a leading NULL.
    // SUM of INT32_MAX twice plus 2 gives 4294967296, which only a 64-bit total holds.
    const Row rows[] = {
        {"SUM(1, 2, 2)", doSUM, false, {1, 2, 2}, 5},
        {"SUM(DISTINCT 1, 2, 2)", doSUM, true, {1, 2, 2}, 3},
        {"COUNT(1, NULL, 1)", doCOUNT, false, {1, N, 1}, 2},
        {"COUNT(DISTINCT 1, NULL, 1, 3)", doCOUNT, true, {1, N, 1, 3}, 2},
        {"SUM of nothing", doSUM, false, {}, N},
        {"SUM of NULLs", doSUM, false, {N, N}, N},
        {"COUNT of NULLs", doCOUNT, false, {N, N}, 0},
        {"SUM past 2^31", doSUM, false, {INT32_MAX, INT32_MAX, 2}, 2LL * INT32_MAX + 2},
        {"MIN with a NULL first", doMIN, false, {N, 5, 3}, 3},
        {"MAX", doMAX, false, {2, 9, N, 4}, 9},
    };
    for (const Row& r : rows) {
        // node is replaced on each call, and v refers into the current node.
        TVOZVariant& v = Aggregate(r.op, r.distinct, aftInteger, r.rows, node);
        if (r.expected == N)
            EXPECT_TRUE(v.IsNull()) << r.what;
        else
            EXPECT_EQ(v.GetDataAsSignedInt64(), r.expected) << r.what;
    }
    EXPECT_EQ(node->GetDataType(), aftInteger);  // MAX: the argument's type
    // SUM over integers reports aftLargeint, wider than its argument.
    Aggregate(doSUM, false, aftInteger, std::vector<int32_t>{1}, node);
    EXPECT_EQ(node->GetDataType(), aftLargeint);

    // AVG of 1, 2 is 3 / 2 = 1.5. AVG DISTINCT of 1, 1, 1, 4 averages only 1 and 4, giving 2.5.
    // AVG of a single NULL is NULL.
    EXPECT_DOUBLE_EQ(Aggregate(doAVG, false, aftInteger, std::vector<int32_t>{1, 2}, node).GetDataAsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(Aggregate(doAVG, true, aftInteger, std::vector<int32_t>{1, 1, 1, 4}, node).GetDataAsDouble(),
                     2.5);
    EXPECT_TRUE(Aggregate(doAVG, false, aftInteger, std::vector<int32_t>{N}, node).IsNull());
    // The result reads the same twice.
    EXPECT_TRUE(node->GetDataValue().IsNull());

    // Texts: MIN ignores case; DISTINCT tells 'a' from 'A' and from NULL.
    EXPECT_EQ(Aggregate(doMIN, false, aftString, std::vector<std::string>{"b", "A"}, node).GetDataAsAnsiString(), "A");
    EXPECT_EQ(Aggregate(doCOUNT, true, aftString, std::vector<std::string>{"a", "A", "a", "N"}, node)
                  .GetDataAsSignedInt32(),
              2);

    // COUNT(*) counts NULL rows too, or takes the count it is given.
    TVOZExprNodeAggregated countAll(doCOUNTALL);
    EXPECT_TRUE(countAll.IsAggregatedCountAll());
    countAll.Init();
    // COUNT(*) has no argument node, and each Accumulate counts one row.
    for (int i = 0; i < 3; ++i) countAll.Accumulate();
    EXPECT_EQ(countAll.GetDataValue().GetDataAsSignedInt32(), 3);
    // SetCountAll replaces the accumulated count, so 3 becomes 10.
    countAll.SetCountAll(10);
    EXPECT_EQ(countAll.GetDataValue().GetDataAsSignedInt32(), 10);

    // A text argument to SUM passes Init and fails at the first Accumulate with 30132.
    auto text = std::make_unique<TVOZExprNodeAggregated>(doSUM, false, Str("x"));
    text->Init();
    ExpectError([&] { text->Accumulate(); }, 30132, "Not numeric argument in numeric operator 'SUM' - Native error: 30132");
    // IsAggregated is true for an AND whose child is an aggregate, not only for the aggregate
    // itself.
    EXPECT_TRUE(Bool(doAND, std::make_unique<TVOZExprNodeAggregated>(doCOUNTALL), Truth(1))->IsAggregated());
}

// SUM over values whose kind changes within a group: whole numbers add in
// 64 bits and wrap around there, a fractional value turns the total into
// a fraction from then on, NULLs are skipped; each group starts afresh.
TEST(ExprNodeFunctions, SumOfMixedKinds) {
    struct In {
        TVOZBaseFieldType type;  // bftUnknown: NULL
        double value;
    };
    struct Case {
        const char* what;
        std::vector<In> rows;
        TVOZBaseFieldType type;  // of the result; bftUnknown: NULL
        double expected;
        int64_t expectedWhole;
    };
    // 5 + NULL + (-2) + 4e9 gives 4000000003 as bftSignedInt64. 1 + 0.5 + 2 gives 3.5 and 0.25 + 1
    // + 2 gives 3.25 as bftDouble. Two NULLs give NULL.
    const Case cases[] = {
        {"small whole kinds", {{bftSignedInt16, 5}, {bftUnknown, 0}, {bftSignedInt8, -2}, {bftUnsignedInt32, 4e9}},
         bftSignedInt64, 0, 4000000003LL},
        {"whole then fraction then whole", {{bftSignedInt32, 1}, {bftDouble, 0.5}, {bftSignedInt32, 2}}, bftDouble,
         3.5, 0},
        {"fraction then whole", {{bftDouble, 0.25}, {bftSignedInt32, 1}, {bftSignedInt16, 2}}, bftDouble, 3.25, 0},
        {"only NULLs", {{bftUnknown, 0}, {bftUnknown, 0}}, bftUnknown, 0, 0},
    };
    // The slot declares aftLargeint while put stores 8-, 16- and 32-bit and double values in it.
    auto slot = std::make_unique<Slot>(aftLargeint);
    Slot* s = slot.get();
    TVOZExprNodeAggregated node(doSUM, false, std::move(slot));
    auto put = [&](const In& in) {
        TVOZVariant& v = s->Value();
        // A NULL row is a box cleared to bftSignedInt32 and left without data, since the default
        // branch writes nothing.
        v.Clear(in.type == bftUnknown ? bftSignedInt32 : in.type);
        switch (in.type) {
            case bftSignedInt8: v.SetDataAsSignedInt8(static_cast<int8_t>(in.value)); break;
            case bftSignedInt16: v.SetDataAsSignedInt16(static_cast<int16_t>(in.value)); break;
            case bftSignedInt32: v.SetDataAsSignedInt32(static_cast<int32_t>(in.value)); break;
            // 4e9 fits an unsigned 32-bit value but not a signed one, so it goes through
            // SetDataAsUnsignedInt32.
            case bftUnsignedInt32: v.SetDataAsUnsignedInt32(static_cast<uint32_t>(in.value)); break;
            case bftDouble: v.SetDataAsDouble(in.value); break;
            default: break;
        }
        node.Accumulate();
    };
    // One node over every case in turn: a group's total never leaks into
    // the next.
    for (const Case& c : cases) {
        // Init clears the previous case's total before each group.
        node.Init();
        for (const In& in : c.rows) put(in);
        TVOZVariant& sum = node.GetDataValue();
        if (c.type == bftUnknown) {
            EXPECT_TRUE(sum.IsNull()) << c.what;
            continue;
        }
        EXPECT_EQ(sum.DataType(), c.type) << c.what;
        if (c.type == bftDouble) EXPECT_DOUBLE_EQ(sum.GetDataAsDouble(), c.expected) << c.what;
        else EXPECT_EQ(sum.GetDataAsSignedInt64(), c.expectedWhole) << c.what;
    }
    // 64-bit totals wrap around, and a total read in the middle of a
    // group goes on from where it stood.
    node.Init();
    TVOZVariant& v = s->Value();
    // The value is written directly because put has no 64-bit case.
    v.Clear(bftSignedInt64);
    v.SetDataAsSignedInt64(INT64_MAX);
    // INT64_MAX plus 1 wraps to INT64_MIN, and one more gives INT64_MIN + 1, so reading the total
    // does not reset the group.
    node.Accumulate();
    EXPECT_EQ(node.GetDataValue().GetDataAsSignedInt64(), INT64_MAX);
    put({bftSignedInt32, 1});
    EXPECT_EQ(node.GetDataValue().GetDataAsSignedInt64(), INT64_MIN);
    put({bftSignedInt32, 1});
    EXPECT_EQ(node.GetDataValue().GetDataAsSignedInt64(), INT64_MIN + 1);
}

TEST(ExprNodeFunctions, CaseCoalesceAndCast) {
    // CASE x WHEN NULL THEN 1 END with x NULL gives 1 (two-valued match).
    TVOZExprNodeCase simple(Null());
    simple.AddWhenExpression(Null());
    simple.AddResultExpression(Int(1));
    EXPECT_EQ(simple.GetDataValue().GetDataAsSignedInt32(), 1);

    // CASE 'b' WHEN 'B' THEN 'x' ELSE 'y' END: strings match ignoring case.
    TVOZExprNodeCase text(Str("b"));
    text.AddWhenExpression(Str("B"));
    text.AddResultExpression(Str("x"));
    text.SetElseResultExpression(Str("y"));
    EXPECT_EQ(text.GetDataValue().GetDataAsAnsiString(), "x");

    // A searched WHEN that is NULL takes no branch.
    TVOZExprNodeCase searched;
    // 1 = NULL is not true and TRUE AND NULL is NULL, so neither of the first two branches is
    // taken. The third WHEN is true and gives 3.
    searched.AddWhenExpression(Cmp(doEQ, Int(1), Null()));
    searched.AddResultExpression(Int(1));
    searched.AddWhenExpression(Bool(doAND, Truth(1), Truth(-1)));
    searched.AddResultExpression(Int(2));
    searched.AddWhenExpression(Truth(1));
    searched.AddResultExpression(Int(3));
    EXPECT_EQ(searched.GetDataValue().GetDataAsSignedInt32(), 3);
    // With no true WHEN and no ELSE, the result is NULL.
    TVOZExprNodeCase noElse;
    noElse.AddWhenExpression(Truth(-1));
    noElse.AddResultExpression(Int(1));
    EXPECT_TRUE(noElse.GetDataValue().IsNull());

    // COALESCE(NULL, 2, 1/0) is 2 without evaluating 1/0.
    std::vector<TVOZExprNodePtr> args;
    args.push_back(Null());
    args.push_back(Int(2));
    args.push_back(Fn(doDIV, Int(1), Int(0)));
    // The vector constructor builds the COALESCE form, which stops at the first non-NULL argument.
    TVOZExprNodeCase coalesce(std::move(args));
    EXPECT_EQ(coalesce.GetDataValue().GetDataAsSignedInt32(), 2);
    std::vector<TVOZExprNodePtr> nulls;
    nulls.push_back(Null());
    nulls.push_back(Null());
    EXPECT_TRUE(TVOZExprNodeCase(std::move(nulls)).GetDataValue().IsNull());

    // The length child cuts the text to 3 characters, and GetDataSize reports that length.
    TVOZExprNodeCast cut(Str("abcdef"), aftString, Int(3));
    EXPECT_EQ(cut.GetDataValue().GetDataAsAnsiString(), "abc");
    EXPECT_EQ(cut.GetDataSize(), 3);
    // The wide cut counts characters, keeping the first 4.
    TVOZExprNodeCast wide(Wide(u"کتابخانه"), aftWideString, Int(4));
    EXPECT_EQ(wide.GetDataValue().GetDataAsWideString(), u"کتاب");
    TVOZExprNodeCast number(Str("42"), aftInteger, nullptr);
    EXPECT_EQ(number.GetDataValue().GetDataAsSignedInt32(), 42);
    EXPECT_EQ(number.GetDataType(), aftInteger);
    TVOZExprNodeCast asText(Int(123), aftString, nullptr);
    EXPECT_EQ(asText.GetDataValue().GetDataAsAnsiString(), "123");
    // Without a length, an integer cast to text reports a size of 11, the number of characters in
    // '-2147483648'.
    EXPECT_EQ(asText.GetDataSize(), 11);
    // A time through a date-time and back to text keeps its time of day.
    auto time = std::make_unique<TVOZExprNodeConst>();
    time->Value().Clear(bftTime);
    time->Value().SetDataAsTTime(rtl::EncodeTime(10, 20, 30, 0));
    // The time is cast to a timestamp and then to text, and only the time of day is searched for.
    TVOZExprNodeCast timeText(std::make_unique<TVOZExprNodeCast>(std::move(time), aftTimeStamp, nullptr), aftString,
                              nullptr);
    const std::string timeString = timeText.GetDataValue().GetDataAsAnsiString();
    EXPECT_NE(timeString.find("10:20:30"), std::string::npos) << timeString;
    // Text that is not a number raises a nonzero native error when cast to an integer.
    TVOZExprNodeCast notANumber(Str("x"), aftInteger, nullptr);
    EXPECT_NE(NativeErrorOf([&] { notANumber.GetDataValue(); }), 0);
}

}  // namespace
}  // namespace voz_test
