// The 80-bit extended format: documented bytes, exact round trips of every
// double, and rounding checked against the x87 unit where long double is
// that format.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/storage/VOZBaseEngine.h"

using namespace voz;

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the 10-byte extended form of v.
Bytes ToExtended(double v) {
    Bytes b(10);
    DoubleToExtended(v, b.data());
    return b;
}

// Builds stored bytes in x87 layout: a little-endian 64-bit significand with an explicit integer
// bit, then a little-endian 16-bit word holding the sign bit and an exponent biased by 16383. For
// example, 1.0 is significand 0x8000000000000000 with exponent 0x3FFF.
Bytes Ext(uint64_t Significand, uint16_t SignExponent) {
    Bytes b(10);
    for (int i = 0; i < 8; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(Significand >> (8 * i));
    b[8] = static_cast<uint8_t>(SignExponent);
    b[9] = static_cast<uint8_t>(SignExponent >> 8);
    return b;
}

// Comparing bit patterns tells -0.0 from 0.0 and tells NaN payloads apart, which == on doubles
// cannot do.
uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

TEST(ExtendedFloat, DocumentedBytes) {
    struct Case {
        double Value;
        Bytes Stored;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Every case is checked in both directions. A double's 52 fraction bits move up 11 places, so
    // 0.1 ends in 0xD000. Exponents re-bias: DBL_MAX is 2^1023 giving 16383+1023 = 0x43FE, and
    // DBL_MIN is 2^-1022 giving 0x3C01. The subnormal DBL_TRUE_MIN becomes a normal extended
    // value, 2^-1074 giving 0x3BCD.
    const Case cases[] = {
        {1.0, Ext(0x8000000000000000ULL, 0x3FFF)},
        {-2.0, Ext(0x8000000000000000ULL, 0xC000)},
        {0.1, Ext(0xCCCCCCCCCCCCD000ULL, 0x3FFB)},
        {0.0, Ext(0, 0)},
        {-0.0, Ext(0, 0x8000)},
        {inf, Ext(0x8000000000000000ULL, 0x7FFF)},
        {-inf, Ext(0x8000000000000000ULL, 0xFFFF)},
        {DBL_MAX, Ext(0xFFFFFFFFFFFFF800ULL, 0x43FE)},
        {DBL_MIN, Ext(0x8000000000000000ULL, 0x3C01)},
        {DBL_TRUE_MIN, Ext(0x8000000000000000ULL, 0x3BCD)},  // 2^-1074
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ToExtended(c.Value), c.Stored);
        EXPECT_EQ(Bits(ExtendedToDouble(c.Stored.data())), Bits(c.Value));
    }
}

TEST(ExtendedFloat, EveryDoubleRoundTripsExactly) {
    std::mt19937_64 rng(20261212);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = rng();
        // The mask keeps the sign and the 52 fraction bits but zeroes the exponent.
        if (i % 4 == 1) bits &= 0x800FFFFFFFFFFFFFULL;  // subnormals
        const double v = std::bit_cast<double>(bits);
        const double back = ExtendedToDouble(ToExtended(v).data());
        if (std::isnan(v)) {
            ASSERT_TRUE(std::isnan(back));
            // A NaN comes back with its quiet bit (bit 51) set and its other bits unchanged, so
            // signaling NaNs return quiet.
            ASSERT_EQ(Bits(back), bits | (uint64_t{1} << 51)) << "payload kept, quiet";
        } else {
            ASSERT_EQ(Bits(back), bits) << std::hexfloat << v;
        }
    }
}

TEST(ExtendedFloat, RoundingToDoubleAtTheEdges) {
    struct Case {
        const char* What;
        Bytes Stored;
        double Expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A double keeps the top 53 of the 64 significand bits and drops 11, so 0x400 in the dropped
    // bits is exactly half an ulp. With 0x...0400 the kept part is even and rounds down to 1.0.
    // With 0x...0C00 it is odd and rounds up to 1+2ε. Exponent 0x3BCC is 2^-1075, exactly half of
    // DBL_TRUE_MIN, so it ties to zero. The unnormal has exponent 2^1 with significand 0.5, which
    // is 1.0.
    const Case cases[] = {
        {"half an ulp above 1 ties to even (down)", Ext(0x8000000000000400ULL, 0x3FFF), 1.0},
        {"half an ulp above 1+ulp ties to even (up)", Ext(0x8000000000000C00ULL, 0x3FFF), 1.0 + 2 * DBL_EPSILON},
        {"just above half rounds up", Ext(0x8000000000000401ULL, 0x3FFF), 1.0 + DBL_EPSILON},
        {"all ones carries into the exponent", Ext(0xFFFFFFFFFFFFFFFFULL, 0x3FFF), 2.0},
        {"past the largest double", Ext(0xFFFFFFFFFFFFFC00ULL, 0x43FE), inf},
        {"far past the double range", Ext(0x8000000000000000ULL, 0x7000), inf},
        {"negative overflow", Ext(0x8000000000000000ULL, 0xF000), -inf},
        {"half the smallest subnormal ties to zero", Ext(0x8000000000000000ULL, 0x3BCC), 0.0},
        {"above half the smallest subnormal", Ext(0x8000000000000001ULL, 0x3BCC), DBL_TRUE_MIN},
        {"far below the double range", Ext(0x8000000000000000ULL, 0x0001), 0.0},
        {"extended denormal", Ext(0x0000000000000001ULL, 0x0000), 0.0},
        {"subnormal rounding up to the smallest normal", Ext(0xFFFFFFFFFFFFFFFFULL, 0x3C00), DBL_MIN},
        {"unnormal read by its significand", Ext(0x4000000000000000ULL, 0x4000), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(Bits(ExtendedToDouble(c.Stored.data())), Bits(c.Expected));
    }
    // An all-ones exponent with a non-zero fraction is NaN. Only isnan is checked, so no payload
    // is expected here.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0xC000000000000001ULL, 0x7FFF).data())));
}

// Where long double is the x87 format, the machine's own conversion is an
// independent reference for well-formed values.
TEST(ExtendedFloat, AgreesWithTheX87UnitWhereThereIsOne) {
    if constexpr (LDBL_MANT_DIG != 64 || sizeof(long double) < 10) {
        GTEST_SKIP() << "long double is not the 80-bit format here";
    } else {
        std::mt19937_64 rng(80);
        for (int i = 0; i < 200000; ++i) {
            uint64_t significand = rng();
            // Exponents around the double range, its edges included.
            const int32_t exponent =
                i % 3 == 0 ? static_cast<int32_t>(rng() % 0x7FFF) : 16383 - 1130 + static_cast<int32_t>(rng() % 2270);
            // An exponent of zero gets a clear integer bit and every other exponent gets a set
            // one, so only the well-formed encodings that serve as the reference are produced.
            if (exponent == 0)
                significand &= ~(uint64_t{1} << 63);
            else
                significand |= uint64_t{1} << 63;
            // Clears the 11 bits a double drops and keeps just one random bit of them. The dropped
            // part is then zero or a single power of two, and bit 10 alone is an exact tie.
            if (i % 5 == 0) significand &= ~uint64_t{0x7FF} | (uint64_t{1} << (rng() % 11));  // near ties
            const uint16_t se = static_cast<uint16_t>(exponent | ((rng() & 1) << 15));
            const Bytes stored = Ext(significand, se);
            long double ld = 0;
            // Copies only the 10 meaningful bytes; the rest of ld stays zero.
            std::memcpy(&ld, stored.data(), 10);
            ASSERT_EQ(Bits(ExtendedToDouble(stored.data())), Bits(static_cast<double>(ld)))
                << std::hex << significand << " " << se;
        }
        for (int i = 0; i < 100000; ++i) {
            const double v = std::bit_cast<double>(rng());
            // NaNs are skipped; only the other values are compared with the hardware's conversion.
            if (std::isnan(v)) continue;
            const long double ld = v;
            // Only the first 10 bytes are compared, since a long double can be larger and the rest
            // is padding.
            ASSERT_EQ(Bytes(reinterpret_cast<const uint8_t*>(&ld), reinterpret_cast<const uint8_t*>(&ld) + 10),
                      ToExtended(v));
        }
    }
}

}  // namespace
