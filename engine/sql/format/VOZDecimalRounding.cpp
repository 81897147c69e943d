#include "engine/sql/format/VOZDecimalRounding.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace voz {

static_assert(std::numeric_limits<long double>::digits == 64, "extended must be the x87 80-bit format");

const std::string_view DecimalRoundingCtrlStrs[drRndUp + 1][2] = {
    {"None", "No rounding."},
    {"HalfEven", "Round to nearest or to even whole number (a.k.a Bankers) "},
    {"HalfPos", "Round to nearest or toward positive"},
    {"HalfNeg", "Round to nearest or toward negative"},
    {"HalfDown", "Round to nearest or toward zero"},
    {"HalfUp", "Round to nearest or away from zero"},
    {"RndNeg", "Round toward negative. (a.k.a. Floor) "},
    {"RndPos", "Round toward positive. (a.k.a. Ceil ) "},
    {"RndDown", "Round toward zero. (a.k.a. Trunc) "},
    {"RndUp", "Round away from zero."},
};

const double DecimalRoundDblMaxRelErr = std::bit_cast<double>(uint64_t{0x3CC3C0000001E5EDull});

namespace {

constexpr uint16_t ExtExpBits = 0x7FFF;

// Round to nearest, ties to even, whatever the current rounding mode.
long double RoundHalfEven(long double x) {
    long double r = std::round(x);  // ties away from zero
    if (std::fabs(r - x) == 0.5L && std::fmod(r, 2.0L) != 0) r -= std::copysign(1.0L, x);
    return r;
}

}  // namespace

bool IsNAN(long double ext) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &ext, sizeof ext);
    uint64_t significand;
    std::memcpy(&significand, bytes, 8);
    const uint16_t exponent = static_cast<uint16_t>((bytes[8] | (bytes[9] << 8)) & ExtExpBits);
    return exponent == ExtExpBits && significand != 0;
}

long double DecimalRound(long double Value, int32_t NDFD, double MaxRelErr, tDecimalRoundingCtrl Ctrl) {
    if (IsNAN(Value) || Ctrl == drNone) return Value;
    long double m = 1;
    for (int32_t i = NDFD < 0 ? -NDFD : NDFD; i > 0; --i) m *= 10;
    const long double err = std::fabs(Value * MaxRelErr);
    const long double ScaledVal = NDFD >= 0 ? Value * m : Value / m;
    long double ScaledErr = NDFD >= 0 ? err * m : err / m;
    // Nothing to round at this scale: the error allowance must not move a
    // whole number (1e16 would otherwise come back as 1e16 + 6).
    if (RoundHalfEven(ScaledVal) == ScaledVal) return Value;
    // An allowance of half a unit or more would reach the neighbouring whole
    // numbers (4503599627370495.5 came back as ...498). Such a value is taken
    // as stored: only an exact half is a tie, and a quarter still tells the
    // half-way modes which way it lies.
    if (ScaledErr >= 0.5L) ScaledErr = std::fabs(ScaledVal - std::trunc(ScaledVal)) == 0.5L ? 0.25L : 0;

    const long double a = std::fabs(ScaledVal);
    long double i;
    switch (Ctrl) {
        case drHalfEven:
            i = RoundHalfEven(ScaledVal - ScaledErr);
            if (std::fmod(i, 2.0L) != 0) i = RoundHalfEven(ScaledVal + ScaledErr);
            break;
        case drHalfPos: i = RoundHalfEven(ScaledVal + ScaledErr); break;
        case drHalfNeg: i = RoundHalfEven(ScaledVal - ScaledErr); break;
        case drHalfDown: i = RoundHalfEven(a - ScaledErr); break;
        case drHalfUp: i = RoundHalfEven(a + ScaledErr); break;
        case drRndNeg: i = RoundHalfEven(ScaledVal + (ScaledErr - 0.5L)); break;
        case drRndPos: i = RoundHalfEven(ScaledVal - (ScaledErr - 0.5L)); break;
        case drRndDown: i = RoundHalfEven(a + (ScaledErr - 0.5L)); break;
        case drRndUp: i = RoundHalfEven(a - (ScaledErr - 0.5L)); break;
        default: i = RoundHalfEven(ScaledVal); break;
    }
    long double result = NDFD >= 0 ? i / m : i * m;
    switch (Ctrl) {
        case drHalfDown: case drHalfUp: case drRndDown: case drRndUp:
            if (Value < 0) result = -result;
            break;
        default:
            break;
    }
    return result;
}

long double DecimalRoundDbl(double Value, int32_t NDFD, tDecimalRoundingCtrl Ctrl) {
    return DecimalRound(Value, NDFD, DecimalRoundDblMaxRelErr, Ctrl);
}

}  // namespace voz
