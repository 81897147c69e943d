// The date-function and MIMETOBIN nodes, read through the grammar: the
// clock functions under a fixed clock, TODATE and TOSTRING with their
// formats, EXTRACT of each part, and Base64 text to BLOB bytes.
#include <gtest/gtest.h>

#include "platform/rtl/Clock.h"
#include "tests/engine/sql/grammar/GrammarTestSupport.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace voz_test {
namespace {

// A time value has no date: read it as a time.
double Moment(const TVOZVariant& v) { return v.DataType() == bftTime ? v.GetDataAsTTime() : v.GetDataAsTDateTime(); }

// Parses the text into e, then evaluates it with GetValue(true) and returns the value by
// reference. A nonzero parse result fails the test with the parser's message, but evaluation still
// goes ahead.
TVOZVariant& ValueOf(TVOZSQLExpression& e, const std::u16string& text) {
    EXPECT_EQ(ParseText(e, text, false), 0) << ParseMessage(text, false);
    return *e.GetValue(true);
}

TEST(ExprNodeDates, ClockFunctionsReadTheClockAtEachEvaluation) {
    // 2024-03-20 at 12:30:15. ScopedClock installs the fixed clock for the rest of this test, so
    // every clock function reads this moment.
    const rtl::TDateTime noonish = rtl::EncodeDate(2024, 3, 20) + rtl::EncodeTime(12, 30, 15, 0);
    rtl::FixedClock clock(noonish);
    rtl::ScopedClock scoped(clock);
    struct Case {
        const char16_t* text;
        TVOZBaseFieldType type;
        // The type the expression reports for a result column, checked apart from the base type of
        // the variant it yields.
        TVOZAdvancedFieldType reported;
        double value;
    } cases[] = {
        {u"SYSDATE", bftDateTime, aftDateTime, noonish},
        {u"NOW", bftDateTime, aftDateTime, noonish},
        {u"CURRENT_DATE", bftDate, aftDate, rtl::EncodeDate(2024, 3, 20)},
        {u"CURRENT_TIME", bftTime, aftTime, rtl::EncodeTime(12, 30, 15, 0)},
    };
    for (const Case& c : cases) {
        TVOZSQLExpression e;
        TVOZVariant& v = ValueOf(e, c.text);
        EXPECT_EQ(v.DataType(), c.type) << rtl::WideToCp1256(c.text);
        // Moment reads a time value as a time and any other value as a date-time. The tolerance of
        // 1e-8 of a day is under a millisecond.
        EXPECT_NEAR(Moment(v), c.value, 1e-8) << rtl::WideToCp1256(c.text);
        EXPECT_EQ(e.GetDataType(), c.reported);
    }
    // One expression is evaluated again after the clock moves, so its value must not be kept from
    // the first evaluation.
    TVOZSQLExpression e;
    ValueOf(e, u"SYSDATE");
    // noonish + 1 is the same time of day one day later.
    clock.Set(noonish + 1);
    EXPECT_NEAR(e.GetValue(true)->GetDataAsTDateTime(), noonish + 1, 1e-8);
}

TEST(ExprNodeDates, ToDateGivesADateATimeOrBoth) {
    struct Case {
        const char16_t* text;
        TVOZBaseFieldType type;
        TVOZAdvancedFieldType reported;
        double value;
    } cases[] = {
        {u"TODATE('2019-04-08', 'YYYY-MM-DD')", bftDate, aftDate, rtl::EncodeDate(2019, 4, 8)},
        {u"TODATE('10:15', 'HH24:NN')", bftTime, aftTime, rtl::EncodeTime(10, 15, 0, 0)},
        {u"TODATE('2019-04-08 10:15', 'YYYY-MM-DD HH24:NN')", bftDateTime, aftDateTime,
         rtl::EncodeDate(2019, 4, 8) + rtl::EncodeTime(10, 15, 0, 0)},
    };
    // The fields in the format choose the kind of result. Year, month and day alone give a date,
    // HH24:NN alone gives a time, and both give a date-time.
    for (const Case& c : cases) {
        TVOZSQLExpression e;
        TVOZVariant& v = ValueOf(e, c.text);
        EXPECT_EQ(v.DataType(), c.type) << rtl::WideToCp1256(c.text);
        EXPECT_NEAR(Moment(v), c.value, 1e-8) << rtl::WideToCp1256(c.text);
        EXPECT_EQ(e.GetDataType(), c.reported) << rtl::WideToCp1256(c.text);
    }
    // A NULL text gives NULL rather than an error, even though the format does not match.
    TVOZSQLExpression nullText;
    EXPECT_TRUE(ValueOf(nullText, u"TODATE(CAST(NULL AS VARCHAR), 'YYYY')").IsNull());
}

TEST(ExprNodeDates, ToStringFormatsAndKeepsNull) {
    TVOZSQLExpression e;
    // DD/MM/YYYY zero-pads day and month, so 8 April 2019 becomes "08/04/2019".
    TVOZVariant& v = ValueOf(e, u"TOSTRING(DATE '2019-04-08', 'DD/MM/YYYY')");
    EXPECT_EQ(v.DataType(), bftVarchar);
    EXPECT_EQ(v.GetDataAsAnsiString(), "08/04/2019");
    EXPECT_EQ(e.GetDataType(), aftString);
    // The reported size must hold the 10 characters of the formatted text.
    EXPECT_GE(e.GetDataSize(), 10);
    TVOZSQLExpression n;
    EXPECT_TRUE(ValueOf(n, u"TOSTRING(CAST(NULL AS DATE), 'YYYY')").IsNull());
}

TEST(ExprNodeDates, ExtractEachPart) {
    struct Case {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"EXTRACT(YEAR FROM TIMESTAMP '2020-01-05 10:20:30')", 2020},
        {u"EXTRACT(MONTH FROM TIMESTAMP '2020-01-05 10:20:30')", 1},
        {u"EXTRACT(DAY FROM TIMESTAMP '2020-01-05 10:20:30')", 5},
        {u"EXTRACT(HOUR FROM TIMESTAMP '2020-01-05 10:20:30')", 10},
        {u"EXTRACT(MINUTE FROM TIMESTAMP '2020-01-05 10:20:30')", 20},
        {u"EXTRACT(SECOND FROM TIMESTAMP '2020-01-05 10:20:30')", 30},
        {u"EXTRACT(DAY FROM DATE '2024-02-29')", 29},
        {u"EXTRACT(HOUR FROM TIME '23:59:58')", 23},
    };
    for (const Case& c : cases) {
        TVOZSQLExpression e;
        TVOZVariant& v = ValueOf(e, c.text);
        // Every part comes back as an unsigned 16-bit value, read through signed 32 bits for the
        // comparison and reported as aftWord.
        EXPECT_EQ(v.DataType(), bftUnsignedInt16) << rtl::WideToCp1256(c.text);
        EXPECT_EQ(v.GetDataAsSignedInt32(), c.value) << rtl::WideToCp1256(c.text);
        EXPECT_EQ(e.GetDataType(), aftWord);
    }
    TVOZSQLExpression n;
    // A NULL source gives NULL for the extracted part as well.
    EXPECT_TRUE(ValueOf(n, u"EXTRACT(YEAR FROM CAST(NULL AS DATE))").IsNull());
}

TEST(ExprNodeDates, ABadFormatFailsWhenTheTextIsParsed) {
    TVOZSQLExpression e;
    // Parsing the format fails, or reading a value with it does: either
    // way an error, never a silently wrong date.
    const int32_t parse = ParseText(e, u"TODATE('x', 'YYYY')", false);
    // 'x' cannot match YYYY. If the parser accepts it anyway, evaluation must throw.
    if (parse == 0) {
        EXPECT_ANY_THROW(e.GetValue(true));
    }
}

TEST(ExprNodeBlob, MimeToBinDecodesBase64IntoBlobBytes) {
    struct Case {
        const char16_t* text;
        std::string bytes;
    } cases[] = {
        {u"MIMETOBIN('AAE=')", std::string("\x00\x01", 2)},
        {u"MIMETOBIN('aGVsbG8=')", "hello"},
        // Characters outside the alphabet are skipped.
        {u"MIMETOBIN('aGVs\nbG8=')", "hello"},
        {u"MIMETOBIN('')", ""},
    };
    for (const Case& c : cases) {
        TVOZSQLExpression e;
        TVOZVariant& v = ValueOf(e, c.text);
        // The decoded bytes come back as a BLOB value, and "AAE=" yields two bytes, the first of
        // them a zero.
        EXPECT_EQ(v.DataType(), bftBlob) << rtl::WideToCp1256(c.text);
        // pData may be null for an empty or NULL result, so a null pointer reads as "" and a NULL
        // value counts as size 0.
        EXPECT_EQ(std::string(static_cast<const char*>(v.pData()) ? static_cast<const char*>(v.pData()) : "",
                              static_cast<size_t>(v.IsNull() ? 0 : v.DataSize())),
                  c.bytes)
            << rtl::WideToCp1256(c.text);
        // BLOB bytes: a result column for them is a BLOB column.
        EXPECT_EQ(e.GetDataType(), aftBlob);
        // The BLOB column reports a size of 0.
        EXPECT_EQ(e.GetDataSize(), 0);
    }
}

TEST(ExprNodeDates, DefaultTextsThatAreExpressions) {
    // With the runtime's grammar installed, a stored default text tells
    // an expression (kept and evaluated per new record) from a constant.
    struct Case {
        const char* text;
        bool nonConstant;
    } cases[] = {{"NOW", true}, {"SYSDATE", true}, {"CURRENT_DATE", true}, {"10", false}, {"'x'", true},
                 {"abc", false}, {"", false}, {"1; 2", false}};
    // As the table shows, the clock functions and a quoted literal count as expressions, while a
    // number, a bare word and two statements do not.
    for (const Case& c : cases) {
        TVOZVariant v;
        v.SetDataAsAnsiString(c.text);
        EXPECT_EQ(IsNonConstantExpression(v), c.nonConstant) << c.text;
    }
}

}  // namespace
}  // namespace voz_test
