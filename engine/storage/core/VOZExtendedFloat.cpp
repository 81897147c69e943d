#include "engine/storage/core/VOZExtendedFloat.h"

#include <bit>
#include <cstring>

namespace voz {

namespace {

constexpr int32_t ExtendedBias = 16383;
constexpr int32_t DoubleBias = 1023;
constexpr uint64_t IntegerBit = uint64_t{1} << 63;

void Store(uint8_t* p, uint64_t Significand, uint16_t SignExponent) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(Significand >> (8 * i));
    p[8] = static_cast<uint8_t>(SignExponent);
    p[9] = static_cast<uint8_t>(SignExponent >> 8);
}

// Value >> Shift rounded to nearest, ties to even (Shift >= 1).
uint64_t ShiftRightRounded(uint64_t Value, int32_t Shift) {
    if (Shift > 64) return 0;  // below half of the last place
    const unsigned __int128 v = static_cast<unsigned __int128>(Value) << 1;  // room for Shift == 64
    const unsigned __int128 kept = v >> (Shift + 1);
    const unsigned __int128 rest = v - (kept << (Shift + 1));
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << Shift;
    uint64_t r = static_cast<uint64_t>(kept);
    if (rest > half || (rest == half && (r & 1) != 0)) ++r;
    return r;
}

}  // namespace

void DoubleToExtended(double Value, uint8_t* Extended) {
    const uint64_t bits = std::bit_cast<uint64_t>(Value);
    const uint16_t sign = (bits >> 63) != 0 ? 0x8000 : 0;
    const int32_t exponent = static_cast<int32_t>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);

    if (exponent == 0x7FF) {
        // Infinity, or a NaN with its payload and the quiet bit set.
        const uint64_t significand = fraction == 0 ? IntegerBit : IntegerBit | (uint64_t{1} << 62) | (fraction << 11);
        Store(Extended, significand, sign | 0x7FFF);
        return;
    }
    if (exponent == 0) {
        if (fraction == 0) {
            Store(Extended, 0, sign);
            return;
        }
        // A subnormal double is a normal extended value.
        const int32_t lead = 63 - std::countl_zero(fraction);  // below 52
        const uint64_t significand = fraction << (63 - lead);
        const int32_t e = 1 - DoubleBias - 52 + lead + ExtendedBias;
        Store(Extended, significand, static_cast<uint16_t>(sign | e));
        return;
    }
    const uint64_t significand = IntegerBit | (fraction << 11);
    Store(Extended, significand, static_cast<uint16_t>(sign | (exponent - DoubleBias + ExtendedBias)));
}

double ExtendedToDouble(const uint8_t* Extended) {
    uint64_t significand = 0;
    for (int i = 0; i < 8; ++i) significand |= static_cast<uint64_t>(Extended[i]) << (8 * i);
    const uint16_t signExponent = static_cast<uint16_t>(Extended[8] | (Extended[9] << 8));
    const uint64_t sign = static_cast<uint64_t>(signExponent >> 15) << 63;
    const int32_t exponent = signExponent & 0x7FFF;

    if (exponent == 0x7FFF) {
        const uint64_t payload = significand & ~IntegerBit;
        if (payload == 0) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
        // NaN: the payload's top bits, quiet.
        return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52) | (uint64_t{1} << 51) | (payload >> 11));
    }
    if (significand == 0) return std::bit_cast<double>(sign);

    // Value = significand * 2^scale; the exponent field 0 reads as 1.
    const int32_t scale = (exponent == 0 ? 1 : exponent) - ExtendedBias - 63;
    const int32_t lead = 63 - std::countl_zero(significand);
    const int32_t unbiased = scale + lead;  // value in [2^unbiased, 2^(unbiased+1))

    uint64_t mantissa;
    int32_t e;
    if (unbiased >= 1 - DoubleBias) {
        // Normal range: keep 53 significant bits.
        mantissa = lead > 52 ? ShiftRightRounded(significand, lead - 52) : significand << (52 - lead);
        e = unbiased;
        if (mantissa >> 53) {  // rounding carried into a new bit
            mantissa >>= 1;
            ++e;
        }
        if (e > DoubleBias) return std::bit_cast<double>(sign | (uint64_t{0x7FF} << 52));
        return std::bit_cast<double>(sign | (static_cast<uint64_t>(e + DoubleBias) << 52) |
                                     (mantissa & ((uint64_t{1} << 52) - 1)));
    }
    // Subnormal range: multiples of 2^-1074. A result rounded up to 2^52
    // lands in the exponent field as the smallest normal, as it should.
    const int32_t shift = -1074 - scale;
    mantissa = shift > 0 ? ShiftRightRounded(significand, shift) : significand << -shift;
    return std::bit_cast<double>(sign | mantissa);
}

}  // namespace voz
