// The 80-bit extended floating-point format of bftExtended values in
// record buffers: 10 bytes, little-endian, a 64-bit significand with an
// explicit integer bit, a 15-bit exponent biased by 16383 and the sign in
// the top bit of the last byte.
//
// The conversions work on the bits alone, so they give the same bytes and
// the same doubles on every machine, whatever `long double` is there.
#pragma once

#include <cstdint>

namespace voz {

inline constexpr int32_t ExtendedSize = 10;

// Every double (subnormals, infinities and NaNs included) has an exact
// extended form; a NaN keeps its payload bits and comes out quiet.
void DoubleToExtended(double Value, uint8_t* Extended);
// Rounded to the nearest double, ties to even; values beyond the double
// range become infinities, values below it zero or a subnormal. Pseudo-
// denormals and unnormals (integer bit disagreeing with the exponent) are
// read by their significand as it stands.
double ExtendedToDouble(const uint8_t* Extended);

}  // namespace voz
