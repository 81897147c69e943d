// Rounding a binary floating-point value to a number of decimal fraction
// digits, by one of nine rules, as if the value were the decimal it stands
// for: a value stored slightly below a written tie (2.345 is kept as
// 2.34499999...) still counts as the tie, because every tie is widened by
// the relative error the value may carry.
#pragma once

#include <cstdint>
#include <string_view>

namespace voz {

enum tDecimalRoundingCtrl : uint8_t {
    drNone,      // no rounding
    drHalfEven,  // to nearest, ties to even (the default of ROUND)
    drHalfPos,   // to nearest, ties toward positive
    drHalfNeg,   // to nearest, ties toward negative
    drHalfDown,  // to nearest, ties toward zero
    drHalfUp,    // to nearest, ties away from zero
    drRndNeg,    // toward negative (floor)
    drRndPos,    // toward positive (ceiling)
    drRndDown,   // toward zero (truncate)
    drRndUp      // away from zero
};

// Name and description of each mode, in the order of the enumeration.
extern const std::string_view DecimalRoundingCtrlStrs[drRndUp + 1][2];

// The relative error of a double that DecimalRoundDbl allows for (the
// double whose bits are 3CC3C0000001E5ED).
extern const double DecimalRoundDblMaxRelErr;

// True for a NaN or an infinity of the 80-bit extended format: exponent bits
// all ones and a significand that is not zero.
bool IsNAN(long double ext);

// Value rounded to NDFD decimal fraction digits (a negative NDFD rounds to
// tens, hundreds, ...), a tie being anything within |Value| * MaxRelErr of
// one. A NaN, an infinity, drNone, and a value with nothing to round at
// that scale come back unchanged; the allowance applies only while it is
// smaller than half a unit of the last digit kept, so a value too large for
// it is rounded as it is stored.
long double DecimalRound(long double Value, int32_t NDFD, double MaxRelErr, tDecimalRoundingCtrl Ctrl);
long double DecimalRoundDbl(double Value, int32_t NDFD, tDecimalRoundingCtrl Ctrl);

}  // namespace voz
