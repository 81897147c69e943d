/*
 * Checks rtl::Format directive by directive against expected text. Then it checks that formats and
 * arguments that do not match raise EConvertError with a set message, and that '*' widths and
 * precisions are bounded. Last come TryStrToInt, StrToInt and IntToHex.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/rtl/SysUtils.h"

using rtl::Format;

TEST(Format, Directives) {
    struct Case {
        std::string got, want;
    };
    // Hex digits come out upper-case, and %f with no precision gives two decimals. The int -1
    // reads as 32 bits under %x and %u, while UINT64_MAX keeps its unsignedness under %d. A
    // negative '*' width left-justifies as '-' does.
    const Case cases[] = {
        {Format("%s - %d", "abc", 42), "abc - 42"},
        {Format("%d", -7), "-7"},
        {Format("%.5d", 2011), "02011"},
        {Format("%.5d", 30016), "30016"},
        {Format("%.5d", -12), "-00012"},
        {Format("%5d", 2011), " 2011"},
        {Format("%-5d|", 12), "12   |"},
        {Format("%x", 255), "FF"},
        {Format("%.8x", 0xBEEF), "0000BEEF"},
        {Format("%x", -1), "FFFFFFFF"},
        {Format("%u", -1), "4294967295"},
        {Format("%d", INT64_MIN), "-9223372036854775808"},
        {Format("%d", UINT64_MAX), "18446744073709551615"},
        {Format("100%%"), "100%"},
        {Format("%.2s", "abcdef"), "ab"},
        {Format("%6s", "ab"), "    ab"},
        {Format("%*d", 4, 7), "   7"},
        {Format("%*d|", -3, 7), "7  |"},
        {Format("%*d|", -1, 7), "7|"},
        {Format("%1:s %0:s", "a", "b"), "b a"},
        {Format("%.3f", 2.5), "2.500"},
        {Format("%f", 1.0), "1.00"},
        {Format("%n", 1234567.891), "1,234,567.89"},
        {Format("%e", 1.5), "1.50000000000000E+000"},
        {Format("%g", 0.25), "0.25"},
        {Format("%d", static_cast<uint16_t>(65535)), "65535"},
        {Format("%d%%", true), "1%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, MismatchRaisesAndNeverReadsPastTheArguments) {
    // '%q' is no directive, and a lone '%' and '%5' end before any type letter. Each must raise
    // rather than read an argument that was never passed.
    const char* bad[] = {"%d", "%s", "%f", "%q", "%", "%5"};
    for (const char* f : bad) {
        EXPECT_THROW(Format(f), rtl::EConvertError) << f;  // no argument at all
    }
    EXPECT_THROW(Format("%d", "text"), rtl::EConvertError);
    EXPECT_THROW(Format("%s", 12), rtl::EConvertError);
    EXPECT_THROW(Format("%f", 12), rtl::EConvertError);
    EXPECT_THROW(Format("%x", 1.5), rtl::EConvertError);
    // The second %s finds no argument.
    EXPECT_THROW(Format("%s %s", "one"), rtl::EConvertError);
    // The two messages tell a mismatched argument from a missing one.
    try {
        Format("%d", "x");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
    }
    try {
        Format("%s");
        FAIL();
    } catch (const rtl::EConvertError& e) {
        EXPECT_STREQ(e.what(), "No argument for format '%s'");
    }
}

// A '*' width or precision outside a sane range is refused whatever its
// sign: the smallest int has no positive counterpart, and a width of
// -2147483647 would build a 2 GB text.
TEST(Format, StarWidthIsBoundedOnBothSides) {
    // The bound is 1 << 20 in magnitude: 1048577 and -1048577 are refused, while the checks below
    // accept exactly 1048576 and -1048576.
    const int64_t refused[] = {INT32_MIN, -2147483647, -(1 << 20) - 1, (1 << 20) + 1, INT32_MAX, INT64_MIN};
    for (int64_t w : refused) {
        SCOPED_TRACE(w);
        EXPECT_THROW(Format("%*d", w, 7), rtl::EConvertError);
        EXPECT_THROW(Format("%-*d", w, 7), rtl::EConvertError);
        EXPECT_THROW(Format("%.*d", w, 7), rtl::EConvertError);
        EXPECT_THROW(Format("%*.*f", 3, w, 1.5), rtl::EConvertError);
    }
    // Width -1048576 left-justifies '7' in 1048576 characters, and the '|' makes 1048577.
    EXPECT_EQ(Format("%*d|", -(1 << 20), 7).size(), static_cast<size_t>(1 << 20) + 1);
    EXPECT_EQ(Format("%*d", 1 << 20, 7).size(), static_cast<size_t>(1 << 20));
    EXPECT_EQ(Format("%.*d", -5, 7), "7");  // a negative precision is no precision
}

TEST(Format, IntegerTexts) {
    int64_t v = 0;
    // Blanks around the digits are skipped and '$' marks hexadecimal. INT64_MIN parses, but one
    // above INT64_MAX, trailing letters or an empty text give false.
    EXPECT_TRUE(rtl::TryStrToInt(" -42 ", v));
    EXPECT_EQ(v, -42);
    EXPECT_TRUE(rtl::TryStrToInt("$FF", v));
    EXPECT_EQ(v, 255);
    EXPECT_TRUE(rtl::TryStrToInt("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_FALSE(rtl::TryStrToInt("9223372036854775808", v));
    EXPECT_FALSE(rtl::TryStrToInt("12a", v));
    EXPECT_FALSE(rtl::TryStrToInt("", v));
    EXPECT_THROW(rtl::StrToInt("x"), rtl::EConvertError);
    EXPECT_EQ(rtl::IntToHex(0xAB, 4), "00AB");
}
