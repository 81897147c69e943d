/*
 * Exercises arithmetic, negation and ordering of TVOZVariant value boxes through gtest cases on
 * the shared VariantTest fixture. Each test builds boxes in one of three ways: with typed setters,
 * with bytes loaded from a TVOZMemoryStream, or by linking them to raw buffers. It then calls Add,
 * Sub, Mul, Division, InvertValue or Compare, and checks the resulting type and value or, through
 * ExpectError, the raised code and message. The left operand is changed in place, so the Int32 and
 * DateTime helpers return heap boxes that can serve as throwaway right operands. Cases cover
 * wraparound, promotion to a common type, NULL propagation, date-time carries, floating failures
 * and where NaN sorts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/VOZCompression.h"
#include "engine/foundation/VOZConst.h"
#include "engine/foundation/VOZExcept.h"
#include "engine/foundation/VOZMemory.h"
#include "engine/foundation/VOZTypesRoutines.h"
#include "engine/foundation/VOZVariant.h"
#include "tests/support/EngineErrors.h"
#include "tests/engine/foundation/StreamTestSupport.h"
#include "tests/engine/foundation/VariantTestSupport.h"

using namespace voz;
using voz_test::CappedStream;
using voz_test::ExpectError;

// Arithmetic and comparison of value boxes.

using TVOZVariantArithmetic = voz_test::VariantTest;

namespace {

// The box is typed bftSignedInt32 before the setter, so it keeps that type. It is heap-allocated
// so a call like *Int32(5) can be passed by reference as a right operand and live to the end of
// the full expression.
std::unique_ptr<TVOZVariant> Int32(int32_t v) {
    auto b = std::make_unique<TVOZVariant>(bftSignedInt32);
    b->SetAsInteger(v);
    return b;
}

// The box is untyped, so SetAsVOZDateTime gives it the date-time type. The arguments are a day
// count and milliseconds within the day, as the 3600000-per-hour values in DateTimeCarries use
// them.
std::unique_ptr<TVOZVariant> DateTime(int32_t d, int32_t t) {
    auto b = std::make_unique<TVOZVariant>();
    b->SetAsVOZDateTime({d, t});
    return b;
}

}  // namespace

// Both operands are set with SetAsInt64 in the case's type, and the result must stay in that type,
// cut to its width. For example, Int8 127 + 1 = 128 wraps to -128, UInt16 0 - 1 wraps to 65535,
// and Int32 65536 * 65536 = 2^32 keeps only its low 32 bits, 0.
TEST_F(TVOZVariantArithmetic, IntegerArithmeticWrapsAround) {
    struct Case {
        TVOZBaseFieldType type;
        int64_t a, b;
        char op;
        int64_t want;
    };
    // The Int8 case -128 / -1 gives 128 in a wide type, which is cut back to 8 bits as -128 with
    // no error. In contrast, Int32 INT32_MIN / -1 raises in ArithmeticErrors. Date and time boxes
    // follow the same integer rules here: 737139 + 10 days and 1000 * 3.
    const Case cases[] = {
        {bftSignedInt32, 2147483647, 1, '+', -2147483648LL},
        {bftSignedInt32, -2147483647 - 1, 1, '-', 2147483647},
        {bftSignedInt32, 65536, 65536, '*', 0},
        {bftSignedInt8, 127, 1, '+', -128},
        {bftSignedInt8, -128, -1, '/', -128},  // computed wide, then cut
        {bftSignedInt16, -32768, -1, '*', -32768},
        {bftSignedInt64, INT64_MAX, 1, '+', INT64_MIN},
        {bftUnsignedInt8, 255, 1, '+', 0},
        {bftUnsignedInt16, 0, 1, '-', 65535},
        {bftUnsignedInt32, 4000000000LL, 2, '/', 2000000000},
        {bftSignedInt32, 7, 2, '/', 3},
        {bftSignedInt32, -7, 2, '/', -3},
        {bftDate, 737139, 10, '+', 737149},
        {bftTime, 1000, 3, '*', 3000},
    };
    for (const auto& c : cases) {
        TVOZVariant a(c.type), b(c.type);
        a.SetAsInt64(c.a);
        b.SetAsInt64(c.b);
        // Exactly one branch runs per case. The operator changes a in place and only reads b.
        if (c.op == '+') a.Add(b);
        if (c.op == '-') a.Sub(b);
        if (c.op == '*') a.Mul(b);
        if (c.op == '/') a.Division(b);
        EXPECT_EQ(a.DataType(), c.type);
        // The operands and operator are streamed into the failure message so a failing case names
        // itself.
        EXPECT_EQ(a.AsInt64(), c.want) << c.a << c.op << c.b;
    }
}

// Operands of different types meet in a common type, which becomes the left box's type. Int32 +
// Double gives Double. Int16 + UInt16 gives Int32, so -1 + 65535 = 65534 fits where neither 16-bit
// type could hold every result.
TEST_F(TVOZVariantArithmetic, MixedTypesMeetInTheCommonType) {
    auto a = Int32(3);
    TVOZVariant d(bftDouble);
    d.SetAsDouble(0.5);
    a->Add(d);
    EXPECT_EQ(a->DataType(), bftDouble);
    EXPECT_EQ(a->AsDouble(), 3.5);

    TVOZVariant s(bftSignedInt16), u(bftUnsignedInt16);
    s.SetAsSmallint(-1);
    u.SetAsWord(65535);
    s.Add(u);
    EXPECT_EQ(s.DataType(), bftSignedInt32);
    EXPECT_EQ(s.AsInteger(), 65534);

    TVOZVariant text(bftVarchar);
    text.SetAsAnsiString("abc");
    // A text left side appends the right side's text form, so "abc" + 5 gives "abc5".
    text.Add(*Int32(5));
    EXPECT_EQ(text.AsAnsiString(), "abc5");

    TVOZVariant w(bftWideVarchar), n(bftVarchar);
    w.SetAsWideString(u"\u0641");
    n.SetAsAnsiString("x");
    // An ANSI left side meeting wide text becomes wide, so the non-ANSI character survives the
    // concatenation.
    n.Add(w);
    EXPECT_EQ(n.DataType(), bftWideVarchar);
    EXPECT_EQ(n.AsWideString(), u"x\u0641");

    TVOZVariant date(bftDate);
    date.SetAsVOZDate(10);
    // A date plus an integer counts days: 10 + 5 = 15, and the type stays bftDate.
    date.Add(*Int32(5));
    EXPECT_EQ(date.DataType(), bftDate);
    EXPECT_EQ(date.AsVOZDate(), 15);

    TVOZVariant cur(bftCurrency), single(bftSingle);
    cur.SetAsCurrency(1.5);
    single.SetAsSingle(2);
    single.Mul(cur);  // a floating left side with currency gives currency
    EXPECT_EQ(single.DataType(), bftCurrency);
    EXPECT_EQ(single.AsCurrency(), 3.0);
}

// For text, Add treats a NULL on either side as an absent operand. For a number, a NULL operand on
// either side makes the result NULL, even when that NULL is a text.
TEST_F(TVOZVariantArithmetic, TextsAndNulls) {
    TVOZVariant ab(bftVarchar), cd(bftVarchar), x(bftVarchar), nullText(bftVarchar);
    ab.SetAsAnsiString("ab");
    cd.SetAsAnsiString("cd");
    x.SetAsAnsiString("x");
    ab.Add(cd);
    EXPECT_EQ(ab.AsAnsiString(), "abcd");

    TVOZVariant t1(bftVarchar);
    t1.Add(x);  // a NULL text takes the value
    EXPECT_EQ(t1.AsAnsiString(), "x");
    TVOZVariant t2(bftVarchar);
    t2.Add(*Int32(5));  // ... as it is, type and all
    EXPECT_EQ(t2.DataType(), bftSignedInt32);
    EXPECT_EQ(t2.AsInteger(), 5);
    x.Add(nullText);  // a NULL value leaves a text alone
    EXPECT_EQ(x.AsAnsiString(), "x");
    auto three = Int32(3);
    // A NULL text on the right does not spare a number: 3 + NULL gives NULL.
    three->Add(nullText);
    EXPECT_TRUE(three->IsNull());
    TVOZVariant nullInt(bftSignedInt32);
    nullInt.Add(*Int32(1));
    EXPECT_TRUE(nullInt.IsNull());

    // The other three operators never concatenate, so NULL on either side gives NULL. A fresh NULL
    // box is made for each operator because v is changed by the first call.
    for (char op : {'-', '*', '/'}) {
        auto v = Int32(3);
        auto n = std::make_unique<TVOZVariant>(bftSignedInt32);
        if (op == '-') v->Sub(*n);
        if (op == '*') v->Mul(*n);
        if (op == '/') v->Division(*n);
        EXPECT_TRUE(v->IsNull()) << op;
        if (op == '-') n->Sub(*Int32(3));
        if (op == '*') n->Mul(*Int32(3));
        if (op == '/') n->Division(*Int32(3));
        EXPECT_TRUE(n->IsNull()) << op;
    }
}

// Date-times keep days and milliseconds apart, and results carry whole days out of the millisecond
// part. For example, (10, 23h) + (1, 2h) = (11, 25h), which becomes (12, 1h).
TEST_F(TVOZVariantArithmetic, DateTimeCarries) {
    auto a = DateTime(10, 23 * 3600000);
    a->Add(*DateTime(1, 2 * 3600000));
    EXPECT_EQ(a->AsVOZDateTime(), (TVOZDateTime{12, 3600000}));

    // (10, 1h) - (0, 2h) = (10, -1h). Borrowing one day, 86400000 ms, gives (9, 23h).
    auto b = DateTime(10, 3600000);
    b->Sub(*DateTime(0, 2 * 3600000));
    EXPECT_EQ(b->AsVOZDateTime(), (TVOZDateTime{9, 23 * 3600000}));

    // Each part is multiplied: days 1 * 2 = 2, and ms 50000000 * 4 = 200000000. Taking 2 *
    // 86400000 = 172800000 out as two days leaves 27200000, giving (4, 27200000).
    auto c = DateTime(1, 50000000);
    c->Mul(*DateTime(2, 4));  // 200000000 ms: two whole days move over
    EXPECT_EQ(c->AsVOZDateTime(), (TVOZDateTime{4, 27200000}));

    // A time meets a date as a date-time without a date: it adds no days.
    TVOZVariant day(bftDate), time(bftTime);
    day.SetAsVOZDate(737139);
    time.SetAsVOZTime(36900000);
    day.Add(time);
    EXPECT_EQ(day.DataType(), bftDateTime);
    EXPECT_EQ(day.AsVOZDateTime(), (TVOZDateTime{737139, 36900000}));
    // 3600000 - 36900000 = -33300000 ms. Borrowing a day gives 86400000 - 33300000 = 53100000 on
    // day 737138.
    auto d = DateTime(737139, 3600000);
    d->Sub(time);
    EXPECT_EQ(d->AsVOZDateTime(), (TVOZDateTime{737138, 53100000}));
    // The time box becomes a date-time. 23h + 2h = 25h carries one day and leaves 1h, and the
    // right side's DATE_IS_NULL day part adds no days.
    TVOZVariant late(bftTime);
    late.SetAsVOZTime(23 * 3600000);
    late.Add(*DateTime(DATE_IS_NULL, 2 * 3600000));
    EXPECT_EQ(late.AsVOZDateTime(), (TVOZDateTime{1, 3600000}));
}

// 1.5 / 0.25 is exactly 6. The Extended quotient is compared with long double 1/3, so the box must
// keep long double precision.
TEST_F(TVOZVariantArithmetic, FloatsAndLogicals) {
    TVOZVariant a(bftDouble), b(bftDouble);
    a.SetAsDouble(1.5);
    b.SetAsDouble(0.25);
    a.Division(b);
    EXPECT_EQ(a.AsDouble(), 6.0);
    TVOZVariant e(bftExtended), f(bftExtended);
    e.SetAsExtended(1);
    f.SetAsExtended(3);
    e.Division(f);
    EXPECT_EQ(e.AsExtended(), 1.0L / 3);

    TVOZVariant t(bftLogical), fl(bftLogical);
    t.SetAsBoolean(true);
    fl.SetAsBoolean(false);
    t.Mul(fl);  // logical values combine by OR in every operation
    EXPECT_TRUE(t.AsBoolean());
    // false OR false stays false, and Division of logicals raises no division-by-zero.
    fl.Division(fl);
    EXPECT_FALSE(fl.AsBoolean());

    // 1e308 * 10 is beyond the double range. The error is raised before the result is stored, so
    // big keeps 1e308. -1e308 - 1e308 and 1e308 + 1e308 overflow the same way.
    TVOZVariant big(bftDouble), ten(bftDouble);
    big.SetAsDouble(1e308);
    ten.SetAsDouble(10);
    ExpectError([&] { big.Mul(ten); }, 30421, "Floating point overflow - Native error: 30421");
    EXPECT_EQ(big.AsDouble(), 1e308);  // unchanged
    TVOZVariant minusBig(bftDouble);
    minusBig.SetAsDouble(-1e308);
    ExpectError([&] { minusBig.Sub(big); }, 30421, "Floating point overflow - Native error: 30421");
    ExpectError([&] { big.Add(big); }, 30421, "Floating point overflow - Native error: 30421");
}

// Every division failure raises 30128 with a message naming the cause, and the left box keeps its
// value.
TEST_F(TVOZVariantArithmetic, ArithmeticErrors) {
    auto seven = Int32(7);
    ExpectError([&] { seven->Division(*Int32(0)); }, 30128, "Division error: Division by zero - Native error: 30128");
    EXPECT_EQ(seven->AsInteger(), 7);
    // INT32_MIN / -1 = 2^31 does not fit. Here that raises an integer overflow, and the 64-bit
    // minimum does the same.
    auto minimum = Int32(INT32_MIN);
    ExpectError([&] { minimum->Division(*Int32(-1)); }, 30128, "Division error: Integer overflow - Native error: 30128");
    TVOZVariant min64(bftSignedInt64), minus(bftSignedInt64);
    min64.SetAsInt64(INT64_MIN);
    minus.SetAsInt64(-1);
    ExpectError([&] { min64.Division(minus); }, 30128, "Division error: Integer overflow - Native error: 30128");
    TVOZVariant one(bftDouble), zero(bftDouble);
    one.SetAsDouble(1);
    zero.SetAsDouble(0);
    // 1 / 0 is a division by zero. 0 / 0 has no value and is reported as an invalid floating point
    // operation instead.
    ExpectError([&] { one.Division(zero); }, 30128, "Division error: Floating point division by zero - Native error: 30128");
    ExpectError([&] { zero.Division(zero); }, 30128, "Division error: Invalid floating point operation - Native error: 30128");
    TVOZVariant huge(bftDouble), tiny(bftDouble);
    huge.SetAsDouble(1e308);
    tiny.SetAsDouble(1e-308);
    // 1e308 / 1e-308 = 1e616, beyond the double range.
    ExpectError([&] { huge.Division(tiny); }, 30128, "Division error: Floating point overflow - Native error: 30128");
    // A date-time divisor with a zero millisecond part raises division by zero even though its day
    // part is 1.
    ExpectError([&] { DateTime(1, 1)->Division(*DateTime(1, 0)); }, 30128,
                "Division error: Division by zero - Native error: 30128");

    TVOZVariant a(bftVarchar), b(bftVarchar);
    a.SetAsAnsiString("a");
    b.SetAsAnsiString("b");
    // Text supports only Add. Sub, Mul and Division each raise their own code, 30125, 30126 and
    // 30127, naming the operator.
    ExpectError([&] { a.Sub(b); }, 30125, "Not numeric argument in numeric operator '-' - Native error: 30125");
    ExpectError([&] { a.Mul(b); }, 30126, "Not numeric argument in numeric operator '*' - Native error: 30126");
    ExpectError([&] { a.Division(b); }, 30127, "Not numeric argument in numeric operator '/' - Native error: 30127");
    // Types without a common type fail as the cast to it does; only values
    // that are of no type at all are "not numeric" for Add.
    TVOZVariant blob;
    // The last SetData argument is true here. In LinkedBoxesNeverTouchTheLendersBytes, false is
    // what leaves a box linked to the given bytes.
    blob.SetData(const_cast<char*>("z"), 1, bftBlob, true);
    ExpectError([&] { blob.Add(blob); }, 30052, "Cannot cast from 'BLOB' to 'Unknown' - Native error: 30052");
    // DATE and LOGICAL have no common type. Both directions fail as a cast to 'Unknown', and
    // neither box changes.
    TVOZVariant logical(bftLogical), date(bftDate);
    logical.SetAsBoolean(true);
    date.SetAsVOZDate(1);
    ExpectError([&] { date.Add(logical); }, 30052, "Cannot cast from 'DATE' to 'Unknown' - Native error: 30052");
    ExpectError([&] { logical.Division(date); }, 30052, "Cannot cast from 'LOGICAL' to 'Unknown' - Native error: 30052");
    EXPECT_EQ(date.AsVOZDate(), 1);
    EXPECT_TRUE(logical.AsBoolean());
    TVOZVariant untyped;
    // An untyped value is the only case Add reports as not numeric (30124). Mul of the same value
    // with an integer still fails on the cast, naming the integer side.
    untyped.SetData(const_cast<char*>("z"), 1, bftUnknown, true);
    ExpectError([&] { untyped.Add(untyped); }, 30124, "Not numeric argument in numeric operator '+' - Native error: 30124");
    ExpectError([&] { untyped.Mul(*Int32(2)); }, 30052, "Cannot cast from 'INTEGER' to 'Unknown' - Native error: 30052");
    // A cast that fails on the way reaches the caller as it is.
    TVOZVariant cur(bftCurrency), single(bftSingle);
    // SINGLE is the common type here, and 1e300 cannot become a SINGLE. The cast's 30051 passes
    // out of Add unchanged and cur keeps 1e300.
    cur.SetAsCurrency(1e300);
    single.SetAsSingle(1);
    ExpectError([&] { cur.Add(single); }, 30051, "Cannot cast from 'CURRENCY' to 'SINGLE' - Native error: 30051");
    EXPECT_EQ(cur.AsCurrency(), 1e300);
}

// InvertValue negates in the box's own width. Unsigned 5 becomes 256 - 5 = 251, and unsigned
// 32-bit 1 becomes 0xFFFFFFFF.
TEST_F(TVOZVariantArithmetic, InvertValue) {
    TVOZVariant b(bftUnsignedInt8);
    b.SetAsByte(5);
    b.InvertValue();
    EXPECT_EQ(b.AsByte(), 251);
    TVOZVariant w(bftUnsignedInt32);
    w.SetAsCardinal(1);
    w.InvertValue();
    EXPECT_EQ(w.AsCardinal(), 0xFFFFFFFFu);
    TVOZVariant s(bftSignedInt8);
    // 8-bit -128 negates to 128, which wraps back to -128 without an error.
    s.SetAsShortint(-128);
    s.InvertValue();
    EXPECT_EQ(s.AsShortint(), -128);
    TVOZVariant d(bftDouble);
    d.SetAsDouble(2.5);
    d.InvertValue();
    EXPECT_EQ(d.AsDouble(), -2.5);
    TVOZVariant date(bftDate);
    date.SetAsVOZDate(5);
    date.InvertValue();
    EXPECT_EQ(date.AsVOZDate(), -5);
    // A logical flips: false becomes true.
    TVOZVariant l(bftLogical);
    l.SetAsBoolean(false);
    l.InvertValue();
    EXPECT_TRUE(l.AsBoolean());
    TVOZVariant n(bftSignedInt32);
    // A NULL box stays NULL without an error.
    n.InvertValue();
    EXPECT_TRUE(n.IsNull());

    // Negating INT32_MIN or INT64_MIN raises rtl::EIntOverflow instead of wrapping as the 8-bit
    // case does, and so does a date holding DATE_IS_NULL.
    EXPECT_THROW(Int32(INT32_MIN)->InvertValue(), rtl::EIntOverflow);
    TVOZVariant m64(bftSignedInt64);
    m64.SetAsInt64(INT64_MIN);
    EXPECT_THROW(m64.InvertValue(), rtl::EIntOverflow);
    TVOZVariant noDate(bftDate);
    noDate.SetAsVOZDate(DATE_IS_NULL);
    EXPECT_THROW(noDate.InvertValue(), rtl::EIntOverflow);

    TVOZVariant text(bftVarchar);
    text.SetAsAnsiString("1");
    // Text is refused with 30123 even when it holds a number like "1". Times and date-times are
    // refused the same way.
    ExpectError([&] { text.InvertValue(); }, 30123, "Cannot invert value with not numeric type 'STRING' - Native error: 30123");
    TVOZVariant time(bftTime);
    time.SetAsVOZTime(1);
    ExpectError([&] { time.InvertValue(); }, 30123, "Cannot invert value with not numeric type 'TIME' - Native error: 30123");
    ExpectError([&] { DateTime(1, 1)->InvertValue(); }, 30123,
                "Cannot invert value with not numeric type 'DATETIME' - Native error: 30123");
}

// ---------------------------------------------------------------------------
// Comparison

TEST_F(TVOZVariantArithmetic, Compare) {
    TVOZVariant null(bftSignedInt32);
    auto five = Int32(5);
    // With the first flag off, a NULL orders below any value and two NULLs are equal. With it on,
    // each NULL case gets its own result.
    EXPECT_EQ(null.Compare(*five, false, false, false), cmprLower);
    EXPECT_EQ(null.Compare(*five, true, false, false), cmprLeftNull);
    EXPECT_EQ(five->Compare(null, false, false, false), cmprGreater);
    EXPECT_EQ(five->Compare(null, true, false, false), cmprRightNull);
    EXPECT_EQ(null.Compare(null, false, false, false), cmprEqual);
    EXPECT_EQ(null.Compare(null, true, false, false), cmprBothNull);
    EXPECT_EQ(five->Compare(*Int32(6), false, false, false), cmprLower);

    TVOZVariant long_(bftVarchar), prefix(bftWideVarchar);
    long_.SetAsAnsiString("ABCdef");
    prefix.SetAsWideString(u"abc");
    // As the three calls show, the second flag ignores case and the third compares only over the
    // shorter length. "ABCdef" against "abc" is therefore greater, equal, or lower depending on
    // the flags.
    EXPECT_EQ(long_.Compare(prefix, false, true, false), cmprGreater);
    EXPECT_EQ(long_.Compare(prefix, false, true, true), cmprEqual);  // only over "abc"
    EXPECT_EQ(long_.Compare(prefix, false, false, true), cmprLower);  // capitals first

    // CLOB bytes and texts read from a stream need no terminator: the
    // comparison stops at the value's size (the lenders are exact-size heap
    // blocks, so a read past them shows under the address sanitizer).
    std::vector<char> clobBytes = {'a', 'b', 'c'};
    std::vector<char16_t> wideClobBytes = {u'a', u'b', u'c'};
    TVOZVariant clob, wideClob, abc(bftVarchar), abd(bftVarchar);
    clob.SetData(clobBytes.data(), 3, bftClob, false);
    // Size 6 is in bytes: three char16_t units. An ANSI CLOB and a wide CLOB with the same letters
    // compare equal.
    wideClob.SetData(wideClobBytes.data(), 6, bftWideClob, false);
    abc.SetAsAnsiString("abc");
    abd.SetAsAnsiString("abd");
    EXPECT_EQ(clob.Compare(abc, false, false, false), cmprEqual);
    EXPECT_EQ(abd.Compare(clob, false, false, false), cmprGreater);
    EXPECT_EQ(wideClob.Compare(abc, false, false, false), cmprEqual);
    EXPECT_EQ(clob.Compare(wideClob, false, false, false), cmprEqual);
    TVOZMemoryStream stored;
    // The bytes are type byte 3 (the one a saved ANSI text carries in VOZVariantTest), null flag
    // 0, a little-endian 4-byte size of 3, and then "abc" with no terminator.
    const uint8_t unterminated[] = {3, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    stored.WriteBuffer(unterminated, sizeof unterminated);
    stored.SetPosition(0);
    TVOZVariant loaded;
    loaded.LoadFromStream(stored);
    EXPECT_EQ(loaded.Compare(abc, false, false, false), cmprEqual);
    EXPECT_EQ(abd.Compare(loaded, false, false, false), cmprGreater);

    TVOZVariant blob;
    blob.SetData(const_cast<char*>("z"), 1, bftBlob, true);
    // BLOB has no comparison with INTEGER, and 30044 names both types.
    ExpectError([&] { blob.Compare(*five, false, false, false); }, 30044,
                "Cannot compare Incompatible DataTypes: 'BLOB' and 'INTEGER' - Native error: 30044");
}

// A value whose stored size is below its type's size (bytes of a damaged
// stream) is refused by the comparison, as by every getter, instead of
// being read past its end. The loaded boxes own exact-size heap blocks, so
// a read past them shows under the address sanitizer.
TEST_F(TVOZVariantArithmetic, CompareRefusesValuesShorterThanTheirType) {
    const struct {
        // Each stored size is smaller than the type needs, for example 1 byte for an 8-byte
        // LARGEINT or 2 bytes for a 4-byte INTEGER.
        std::vector<uint8_t> bytes;  // stream form: type, null flag, size, data
        TVOZBaseFieldType otherType;
        const char* message;
    } cases[] = {
        {{8, 0, 1, 0, 0, 0, 5}, bftSignedInt64, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051"},
        {{8, 0, 1, 0, 0, 0, 5}, bftSignedInt32, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051"},
        {{8, 0, 1, 0, 0, 0, 5}, bftVarchar, "Cannot cast from 'LARGEINT' to 'LARGEINT' - Native error: 30051"},
        {{13, 0, 4, 0, 0, 0, 0, 0, 0xF0, 0x3F}, bftDouble, "Cannot cast from 'FLOAT' to 'FLOAT' - Native error: 30051"},
        {{17, 0, 4, 0, 0, 0, 1, 0, 0, 0}, bftDateTime, "Cannot cast from 'DATETIME' to 'DATETIME' - Native error: 30051"},
        {{21, 0, 1, 0, 0, 0, 0xFF}, bftLogical, "Cannot cast from 'LOGICAL' to 'LOGICAL' - Native error: 30051"},
        {{7, 0, 2, 0, 0, 0, 1, 0}, bftDouble, "Cannot cast from 'INTEGER' to 'INTEGER' - Native error: 30051"},
    };
    // Whatever the other side's type, the comparison raises 30051 naming the short value's type as
    // both source and target. The loaded box is refused before its bytes are read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TVOZMemoryStream s;
        s.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
        s.SetPosition(0);
        TVOZVariant shortValue;
        shortValue.LoadFromStream(s);
        TVOZVariant other(c.otherType);
        if (c.otherType == bftVarchar)
            other.SetAsAnsiString("5");
        else
            other.SetAsInteger(5);
        ExpectError([&] { shortValue.Compare(other, false, false, false); }, 30051, c.message);
        // Swapping sides and turning on the NULL flag changes nothing, because neither side is
        // NULL.
        ExpectError([&] { other.Compare(shortValue, true, false, false); }, 30051, c.message);
        // A NULL on the other side is ordered without looking at the bytes.
        TVOZVariant null(c.otherType);
        EXPECT_EQ(shortValue.Compare(null, true, false, false), cmprRightNull);
        EXPECT_EQ(null.Compare(shortValue, true, false, false), cmprLeftNull);
    }
}

// NaN has no place among numbers; were it "equal" to every number, the
// order would not be transitive (1 = NaN, NaN = 2, but 1 < 2) and a tree
// or a sort would misplace such values. It orders before every number, as
// index keys do, and equals itself.
TEST_F(TVOZVariantArithmetic, NaNOrdersBeforeEveryNumber) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The lambda calls the free comparison with fixed options and the default wide-text locale,
    // and the result's sign gives the order. Each value is passed by address with its type, so a
    // float, long double or int32_t is read at its own width.
    auto order = [](const auto& a, TVOZBaseFieldType ta, const auto& b, TVOZBaseFieldType tb) {
        return CompareValueBuffersForOrder(&a, &b, ta, tb, false, false, -1, false, DefaultLocaleToCompareWideStrings);
    };
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    long double xnan = std::numeric_limits<long double>::quiet_NaN();
    const long double xone = 1;
    const int32_t one = 1;
    // In one type and across types (through the common type).
    EXPECT_EQ(order(nan, bftDouble, 1.0, bftDouble), -1);
    EXPECT_EQ(order(2.0, bftDouble, nan, bftDouble), 1);
    EXPECT_EQ(order(nan, bftDouble, -inf, bftDouble), -1);
    // -nan is also a NaN, so the two compare equal whatever their sign bits.
    EXPECT_EQ(order(nan, bftDouble, -nan, bftDouble), 0);
    EXPECT_EQ(order(nan, bftCurrency, 0.0, bftCurrency), -1);
    EXPECT_EQ(order(fnan, bftSingle, 1.0f, bftSingle), -1);
    EXPECT_EQ(order(xone, bftExtended, xnan, bftExtended), 1);
    // Across types the comparison goes through the common type, and NaN still sorts first on
    // either side.
    EXPECT_EQ(order(one, bftSignedInt32, nan, bftDouble), 1);
    EXPECT_EQ(order(nan, bftDouble, one, bftSignedInt32), -1);
    EXPECT_EQ(order(fnan, bftSingle, 1.0, bftDouble), -1);

    // A sort by this order puts every NaN first and the numbers in order.
    std::vector<double> values = {3, nan, -1, 2, nan, 0.5, -inf, 1, nan};
    // std::sort needs a strict weak order, and it has one only because every NaN sorts first and
    // NaNs equal one another. The three NaNs come first, then the six numbers in ascending order.
    std::sort(values.begin(), values.end(),
              [&](double a, double b) { return order(a, bftDouble, b, bftDouble) < 0; });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(values[static_cast<size_t>(i)])) << i;
    const std::vector<double> numbers(values.begin() + 3, values.end());
    EXPECT_EQ(numbers, (std::vector<double>{-inf, -1, 0.5, 1, 2, 3}));

    // The boxes agree with the order.
    TVOZVariant n(bftDouble), two(bftDouble);
    n.SetAsDouble(nan);
    two.SetAsDouble(2);
    // Compare on boxes gives the same answers as the free comparison: NaN is lower than 2 and
    // equal to itself.
    EXPECT_EQ(n.Compare(two, false, false, false), cmprLower);
    EXPECT_EQ(two.Compare(n, false, false, false), cmprGreater);
    EXPECT_EQ(n.Compare(n, false, false, false), cmprEqual);
}

// Infinities that meet in a way that has no value (INF - INF, INF * 0,
// INF / INF) raise as an overflow does, and leave the box unchanged.
TEST_F(TVOZVariantArithmetic, InfinitiesThatGiveNaNRaise) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        TVOZBaseFieldType type;
        double a, b;
        char op;
    } cases[] = {
        {bftDouble, inf, inf, '-'},    {bftDouble, inf, -inf, '+'},   {bftDouble, inf, 0, '*'},
        {bftDouble, 0, -inf, '*'},     {bftSingle, inf, inf, '-'},    {bftExtended, -inf, inf, '+'},
        {bftCurrency, inf, 0, '*'},    {bftExtended, inf, 0, '*'},    {bftDouble, inf, inf, '/'},
        {bftSingle, -inf, inf, '/'},
    };
    // Add, Sub and Mul raise rtl::EInvalidOp directly, while Division reports the same failure as
    // 30128. Each case sets Single, Extended and Currency boxes through SetAsDouble.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(BftToStr(c.type)) + " " + c.op + " " + std::to_string(c.a) + ", " + std::to_string(c.b));
        TVOZVariant a(c.type), b(c.type);
        a.SetAsDouble(c.a);
        b.SetAsDouble(c.b);
        switch (c.op) {
            case '+': EXPECT_THROW(a.Add(b), rtl::EInvalidOp); break;
            case '-': EXPECT_THROW(a.Sub(b), rtl::EInvalidOp); break;
            case '*': EXPECT_THROW(a.Mul(b), rtl::EInvalidOp); break;
            default:
                ExpectError([&] { a.Division(b); }, 30128,
                            "Division error: Invalid floating point operation - Native error: 30128");
        }
        // The box still holds its first operand, so the NaN was never stored.
        EXPECT_EQ(a.AsDouble(), c.a);  // unchanged
    }
    // An infinity that stays one, and a NaN that was already there, are no
    // new failure.
    TVOZVariant a(bftDouble), b(bftDouble);
    // inf + 1 stays inf, and NaN * 1 stays NaN without raising: only a NaN made from non-NaN
    // operands is refused.
    a.SetAsDouble(inf);
    b.SetAsDouble(1);
    a.Add(b);
    EXPECT_EQ(a.AsDouble(), inf);
    a.SetAsDouble(std::numeric_limits<double>::quiet_NaN());
    a.Mul(b);
    EXPECT_TRUE(std::isnan(a.AsDouble()));
}
