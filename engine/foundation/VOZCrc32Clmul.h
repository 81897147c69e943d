// Internal to the compression unit: the reflected CRC-32 (polynomial
// EDB88320) through the CPU's carry-less multiplication (x86-64 PCLMULQDQ
// with SSE4.1), folding 64 bytes a step. Every page read from an encrypted
// file is checked against its CRC, and a page costs about as much to check
// a byte at a time through tables as to read and decrypt; folding makes the
// check a small part of it. The value is the one CRC32 gives by tables,
// start value for start value.
//
// The folding function is compiled for the instructions only, so the
// program still starts on a CPU without them: call it only while
// CrcInstructionsUsed() is true.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voz::compression_detail {

// The fewest bytes the folding takes; past them any length.
inline constexpr size_t CrcFoldMinimum = 64;
// The fewest bytes folded in the 512-bit registers first, where the CPU has
// them: shorter runs would spend more on bringing them together again.
inline constexpr size_t WideFoldMinimum = 512;

// Whether CRC32 folds through the instructions now: on wherever the CPU has
// them, unless a test turned them off (UseCrcInstructions).
bool CrcInstructionsUsed();
// On: back to the instructions where the CPU has them; off: tables only
// from then on, so that tests check both ways. Returns whether the
// instructions are used now.
bool UseCrcInstructions(bool On);
// On: long runs through the 512-bit registers where the CPU has them (and
// the instructions are used); off: 128-bit folding only, so that tests
// check both. Returns whether they are used now.
bool UseWideCrcInstructions(bool On);

// The CRC of Size bytes (at least CrcFoldMinimum) from the start value Crc,
// with no inversion before or after (as CRC32).
uint32_t CrcFold(uint32_t Crc, const uint8_t* Data, size_t Size);

}  // namespace voz::compression_detail
