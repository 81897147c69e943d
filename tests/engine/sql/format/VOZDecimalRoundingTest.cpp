/*
 * Checks decimal rounding of a double to a given count of decimal digits under nine tie and
 * direction modes, plus drNone. A table of written decimals, with one expected result per mode, is
 * compared with DecimalRoundDbl, which must act as if the written decimal itself were rounded.
 * Further tests cover whole values that must come back unchanged, NaN and infinities, the mode
 * name table, and the error allowance that separates DecimalRoundDbl from DecimalRound with a zero
 * allowance.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "engine/sql/format/VOZDecimalRounding.h"

namespace voz {
namespace {

// This order is the column order of every Expected array in kRoundCases, and the two are paired by
// index, so reordering one needs the same change in the other.
constexpr tDecimalRoundingCtrl kModes[] = {drHalfEven, drHalfPos, drHalfNeg, drHalfDown, drHalfUp,
                                           drRndNeg,   drRndPos,  drRndDown, drRndUp};

// One rounding row: the value as written, the digit count, and the nine results.
struct RoundCase {
    const char* Value;        // the decimal as written; the double nearest to it is rounded
    // The number of decimal digits kept. A negative count rounds to tens, hundreds and so on:
    // 1234.5 at -2 becomes 1200.
    int32_t NDFD;
    // These strings are read with strtod, so "1.2E+3" is 1200. "-0" is negative zero, which
    // EXPECT_EQ treats as equal to 0.
    const char* Expected[9];  // one per mode of kModes
};

// Expected values made once with Python's decimal module (precision 60),
// rounding the written decimal with Decimal.quantize:
//   HalfEven ROUND_HALF_EVEN, HalfDown ROUND_HALF_DOWN, HalfUp ROUND_HALF_UP,
//   RndNeg ROUND_FLOOR, RndPos ROUND_CEILING, RndDown ROUND_DOWN, RndUp ROUND_UP;
//   HalfPos and HalfNeg, which decimal lacks, as ROUND_HALF_UP and
//   ROUND_HALF_DOWN chosen by the sign (ties toward +inf / -inf).
// e.g. Decimal("2.345").quantize(Decimal(1).scaleb(-2), rounding=ROUND_HALF_UP)
const RoundCase kRoundCases[] = {
    {"2.5", 0, {"2", "3", "2", "2", "3", "2", "3", "2", "3"}},
    {"-2.5", 0, {"-2", "-2", "-3", "-2", "-3", "-3", "-2", "-2", "-3"}},
    {"3.5", 0, {"4", "4", "3", "3", "4", "3", "4", "3", "4"}},
    {"-3.5", 0, {"-4", "-3", "-4", "-3", "-4", "-4", "-3", "-3", "-4"}},
    {"0.5", 0, {"0", "1", "0", "0", "1", "0", "1", "0", "1"}},
    {"-0.5", 0, {"-0", "-0", "-1", "-0", "-1", "-1", "-0", "-0", "-1"}},
    {"2.345", 0, {"2", "2", "2", "2", "2", "2", "3", "2", "3"}},
    {"2.345", 1, {"2.3", "2.3", "2.3", "2.3", "2.3", "2.3", "2.4", "2.3", "2.4"}},
    {"2.345", 2, {"2.34", "2.35", "2.34", "2.34", "2.35", "2.34", "2.35", "2.34", "2.35"}},
    {"-2.345", 2, {"-2.34", "-2.34", "-2.35", "-2.34", "-2.35", "-2.35", "-2.34", "-2.34", "-2.35"}},
    {"2.675", 2, {"2.68", "2.68", "2.67", "2.67", "2.68", "2.67", "2.68", "2.67", "2.68"}},
    {"-2.675", 2, {"-2.68", "-2.67", "-2.68", "-2.67", "-2.68", "-2.68", "-2.67", "-2.67", "-2.68"}},
    {"1.005", 2, {"1.00", "1.01", "1.00", "1.00", "1.01", "1.00", "1.01", "1.00", "1.01"}},
    {"0.285", 2, {"0.28", "0.29", "0.28", "0.28", "0.29", "0.28", "0.29", "0.28", "0.29"}},
    {"1234.5", -2, {"1.2E+3", "1.2E+3", "1.2E+3", "1.2E+3", "1.2E+3", "1.2E+3", "1.3E+3", "1.2E+3", "1.3E+3"}},
    {"1234.5", -1, {"1.23E+3", "1.23E+3", "1.23E+3", "1.23E+3", "1.23E+3", "1.23E+3", "1.24E+3", "1.23E+3", "1.24E+3"}},
    {"1234.5", 0, {"1234", "1235", "1234", "1234", "1235", "1234", "1235", "1234", "1235"}},
    {"-1234.5", -2, {"-1.2E+3", "-1.2E+3", "-1.2E+3", "-1.2E+3", "-1.2E+3", "-1.3E+3", "-1.2E+3", "-1.2E+3", "-1.3E+3"}},
    {"-1234.5", 0, {"-1234", "-1234", "-1235", "-1234", "-1235", "-1235", "-1234", "-1234", "-1235"}},
    {"1250", -2, {"1.2E+3", "1.3E+3", "1.2E+3", "1.2E+3", "1.3E+3", "1.2E+3", "1.3E+3", "1.2E+3", "1.3E+3"}},
    {"1250", -1, {"1.25E+3", "1.25E+3", "1.25E+3", "1.25E+3", "1.25E+3", "1.25E+3", "1.25E+3", "1.25E+3", "1.25E+3"}},
    {"-1350", -2, {"-1.4E+3", "-1.3E+3", "-1.4E+3", "-1.3E+3", "-1.4E+3", "-1.4E+3", "-1.3E+3", "-1.3E+3", "-1.4E+3"}},
    {"0.125", 0, {"0", "0", "0", "0", "0", "0", "1", "0", "1"}},
    {"0.125", 2, {"0.12", "0.13", "0.12", "0.12", "0.13", "0.12", "0.13", "0.12", "0.13"}},
    {"-0.125", 0, {"-0", "-0", "-0", "-0", "-0", "-1", "-0", "-0", "-1"}},
    {"-0.125", 2, {"-0.12", "-0.12", "-0.13", "-0.12", "-0.13", "-0.13", "-0.12", "-0.12", "-0.13"}},
    {"123.456", -1, {"1.2E+2", "1.2E+2", "1.2E+2", "1.2E+2", "1.2E+2", "1.2E+2", "1.3E+2", "1.2E+2", "1.3E+2"}},
    {"123.456", 0, {"123", "123", "123", "123", "123", "123", "124", "123", "124"}},
    {"123.456", 1, {"123.5", "123.5", "123.5", "123.5", "123.5", "123.4", "123.5", "123.4", "123.5"}},
    {"123.456", 2, {"123.46", "123.46", "123.46", "123.46", "123.46", "123.45", "123.46", "123.45", "123.46"}},
    {"-123.456", 1, {"-123.5", "-123.5", "-123.5", "-123.5", "-123.5", "-123.5", "-123.4", "-123.4", "-123.5"}},
    {"-123.456", 2, {"-123.46", "-123.46", "-123.46", "-123.46", "-123.46", "-123.46", "-123.45", "-123.45", "-123.46"}},
    {"1.1", 0, {"1", "1", "1", "1", "1", "1", "2", "1", "2"}},
    {"1.1", 1, {"1.1", "1.1", "1.1", "1.1", "1.1", "1.1", "1.1", "1.1", "1.1"}},
    {"-1.1", 0, {"-1", "-1", "-1", "-1", "-1", "-2", "-1", "-1", "-2"}},
    {"-1.1", 1, {"-1.1", "-1.1", "-1.1", "-1.1", "-1.1", "-1.1", "-1.1", "-1.1", "-1.1"}},
    {"2.9999", 3, {"3.000", "3.000", "3.000", "3.000", "3.000", "2.999", "3.000", "2.999", "3.000"}},
    {"0.0005", 3, {"0.000", "0.001", "0.000", "0.000", "0.001", "0.000", "0.001", "0.000", "0.001"}},
    {"99.995", 2, {"100.00", "100.00", "99.99", "99.99", "100.00", "99.99", "100.00", "99.99", "100.00"}},
    {"-99.995", 2, {"-100.00", "-99.99", "-100.00", "-99.99", "-100.00", "-100.00", "-99.99", "-99.99", "-100.00"}},
    {"0.1", 1, {"0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1", "0.1"}},
    {"0.3", 0, {"0", "0", "0", "0", "0", "0", "1", "0", "1"}},
    {"0.3", 1, {"0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3", "0.3"}},
    {"7", -1, {"1E+1", "1E+1", "1E+1", "1E+1", "1E+1", "0E+1", "1E+1", "0E+1", "1E+1"}},
    {"7", 0, {"7", "7", "7", "7", "7", "7", "7", "7", "7"}},
    {"7", 2, {"7.00", "7.00", "7.00", "7.00", "7.00", "7.00", "7.00", "7.00", "7.00"}},
    {"1e16", 0, {"10000000000000000", "10000000000000000", "10000000000000000", "10000000000000000", "10000000000000000", "10000000000000000", "10000000000000000", "10000000000000000", "10000000000000000"}},
    {"1e16", 2, {"10000000000000000.00", "10000000000000000.00", "10000000000000000.00", "10000000000000000.00", "10000000000000000.00", "10000000000000000.00", "10000000000000000.00", "10000000000000000.00", "10000000000000000.00"}},
    {"1e16", -3, {"1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16", "1.0000000000000E+16"}},
    {"-1e16", 0, {"-10000000000000000", "-10000000000000000", "-10000000000000000", "-10000000000000000", "-10000000000000000", "-10000000000000000", "-10000000000000000", "-10000000000000000", "-10000000000000000"}},
    {"1.5e15", 0, {"1500000000000000", "1500000000000000", "1500000000000000", "1500000000000000", "1500000000000000", "1500000000000000", "1500000000000000", "1500000000000000", "1500000000000000"}},
    {"1.5e15", -15, {"2E+15", "2E+15", "1E+15", "1E+15", "2E+15", "1E+15", "2E+15", "1E+15", "2E+15"}},
    {"4503599627370495.5", 0, {"4503599627370496", "4503599627370496", "4503599627370495", "4503599627370495", "4503599627370496", "4503599627370495", "4503599627370496", "4503599627370495", "4503599627370496"}},
    {"4503599627370495.5", 1, {"4503599627370495.5", "4503599627370495.5", "4503599627370495.5", "4503599627370495.5", "4503599627370495.5", "4503599627370495.5", "4503599627370495.5", "4503599627370495.5", "4503599627370495.5"}},
    {"-4503599627370495.5", 0, {"-4503599627370496", "-4503599627370495", "-4503599627370496", "-4503599627370495", "-4503599627370496", "-4503599627370496", "-4503599627370495", "-4503599627370495", "-4503599627370496"}},
    {"12345.678901", 4, {"12345.6789", "12345.6789", "12345.6789", "12345.6789", "12345.6789", "12345.6789", "12345.6790", "12345.6789", "12345.6790"}},
    {"12345.678901", 5, {"12345.67890", "12345.67890", "12345.67890", "12345.67890", "12345.67890", "12345.67890", "12345.67891", "12345.67890", "12345.67891"}},
    {"5e-5", 4, {"0.0000", "0.0001", "0.0000", "0.0000", "0.0001", "0.0000", "0.0001", "0.0000", "0.0001"}},
    {"-0.75", 1, {"-0.8", "-0.7", "-0.8", "-0.7", "-0.8", "-0.8", "-0.7", "-0.7", "-0.8"}},
};

// Most written values, such as 2.675, have no exact double, and the nearest double lies just off
// the decimal. DecimalRoundDbl must still give what decimal arithmetic gives on the written value:
// 2.675 to 2 digits by HalfUp is 2.68, and 1.005 by HalfEven is 1.00.
TEST(DecimalRound, AgreesWithDecimalArithmeticOnTheWrittenValue) {
    for (const RoundCase& c : kRoundCases) {
        // strtod gives the double nearest to the written decimal, the same value the literal would
        // have in code.
        const double value = std::strtod(c.Value, nullptr);
        for (std::size_t m = 0; m < std::size(kModes); ++m) {
            const double expected = std::strtod(c.Expected[m], nullptr);
            // The result is a long double and is narrowed to double before the compare, because
            // the expected values are doubles.
            const long double got = DecimalRoundDbl(value, c.NDFD, kModes[m]);
            EXPECT_EQ(static_cast<double>(got), expected)
                << c.Value << " to " << c.NDFD << " digits by " << DecimalRoundingCtrlStrs[kModes[m]][0];
        }
    }
}

// Cases worked by hand: RndDown goes toward zero (-2.5 to -2) and RndNeg toward minus infinity
// (-3). HalfEven sends 2.5 to 2 and 3.5 to 4. drNone returns the value unchanged at any size,
// 1e300 included.
TEST(DecimalRound, DocumentedCases) {
    EXPECT_EQ(DecimalRoundDbl(1234.5, -2, drHalfEven), 1200);
    EXPECT_EQ(DecimalRoundDbl(-2.5, 0, drRndDown), -2);
    EXPECT_EQ(DecimalRoundDbl(-2.5, 0, drRndNeg), -3);
    EXPECT_EQ(DecimalRoundDbl(2.5, 0, drHalfEven), 2);
    EXPECT_EQ(DecimalRoundDbl(3.5, 0, drHalfEven), 4);
    EXPECT_EQ(DecimalRoundDbl(2.345, 2, drHalfUp), 2.35L);
    for (double v : {0.1, 2.345, -7.77, 1e300}) EXPECT_EQ(DecimalRoundDbl(v, 1, drNone), static_cast<long double>(v));
}

// A value with nothing to round at the scale comes back as it is: the error
// allowance must not push a large whole value such as 1e16 to an odd
// neighbour and back.
TEST(DecimalRound, WholeValuesAtTheScaleStayUnchanged) {
    // Besides 0 and 5, every value is above 2^53, where each double is a whole number and
    // neighbouring doubles are 2 or more apart. Any shift from the allowance would land on a
    // different double.
    const double values[] = {1e16, -1e16, 1e17 + 16, 9007199254740993.0, 123456789012345678.0, 1e300, 0.0, 5.0};
    for (double v : values)
        for (tDecimalRoundingCtrl m : kModes)
            for (int32_t nd : {0, 2})
                EXPECT_EQ(DecimalRoundDbl(v, nd, m), static_cast<long double>(v)) << v << " mode " << int(m);
    // 1200 is already a multiple of 100, so rounding up at -2 digits keeps it.
    EXPECT_EQ(DecimalRoundDbl(1200, -2, drRndUp), 1200);
    // DecimalRound takes the allowance as its third argument. A relative 1e-15 on 1e16 spans 10
    // units, wider than the gap to the next double, yet the value must stay.
    EXPECT_EQ(DecimalRound(1e16L, 0, 1e-15, drHalfEven), 1e16L);
}

// IsNAN is true for NaN and both infinities, but false for every finite value, down to the
// smallest denormal.
TEST(DecimalRound, NotANumberAndInfinities) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    EXPECT_TRUE(IsNAN(nan));
    EXPECT_TRUE(IsNAN(inf));
    EXPECT_TRUE(IsNAN(-inf));
    EXPECT_FALSE(IsNAN(0.0L));
    EXPECT_FALSE(IsNAN(std::numeric_limits<long double>::max()));
    EXPECT_FALSE(IsNAN(std::numeric_limits<long double>::denorm_min()));
    // In every mode NaN comes back as NaN, checked with isnan because NaN never equals itself, and
    // minus infinity comes back unchanged.
    for (tDecimalRoundingCtrl m : kModes) {
        EXPECT_TRUE(std::isnan(DecimalRound(nan, 2, 0, m)));
        EXPECT_EQ(DecimalRound(-inf, 2, 0, m), -inf);
    }
}

// Checks the allowance constant exactly and the mode name table, where [0] is the short name and
// [1] the description with a trailing space.
TEST(DecimalRound, ModeNamesAndAllowance) {
    // bit_cast compares the exact bit pattern, so a change in the last bit fails here even where
    // the decimal print would hide it.
    EXPECT_EQ(std::bit_cast<uint64_t>(DecimalRoundDblMaxRelErr), 0x3CC3C0000001E5EDull);
    EXPECT_EQ(DecimalRoundDblMaxRelErr, 5.481726184209375e-16);
    EXPECT_EQ(DecimalRoundingCtrlStrs[drNone][0], "None");
    EXPECT_EQ(DecimalRoundingCtrlStrs[drHalfEven][1], "Round to nearest or to even whole number (a.k.a Bankers) ");
    EXPECT_EQ(DecimalRoundingCtrlStrs[drRndPos][1], "Round toward positive. (a.k.a. Ceil ) ");
    EXPECT_EQ(DecimalRoundingCtrlStrs[drRndUp][0], "RndUp");
    // Without an allowance the stored value decides: 2.675 is kept below the tie.
    EXPECT_EQ(static_cast<double>(DecimalRound(2.675, 2, 0, drHalfUp)), 2.67);
    EXPECT_EQ(static_cast<double>(DecimalRoundDbl(2.675, 2, drHalfUp)), 2.68);
}

}  // namespace
}  // namespace voz
