// The engine's PPM compressor: prediction by partial matching with
// information inheritance, escape estimation by symbol counts and by a
// secondary estimator, a model of fixed memory under its own sub-allocator,
// and a carry-less range coder (variant G of the stream format).
#pragma once

#include <array>
#include <cstdint>

namespace voz {

// Parameters by compression mode 1..9: model order and model memory (MB).
extern const std::array<uint8_t, 9> PPM_MO;
extern const std::array<uint8_t, 9> PPM_SA;

// The parameter word at the head of a compressed buffer for a mode (the mode
// is clamped to 1..9).
uint32_t PPMParameterWord(int32_t CompressionMode);

// Compresses InSize bytes into a new platform-heap block (std::free) of
// exactly OutSize bytes. Raises "PPM Compression error" (rtl::Exception)
// when the data does not fit InSize + InSize div 20 + 50 bytes or the model
// memory cannot be had: the caller then stores the data another way.
void PPMCompressBuf(const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize, int32_t CompressionMode);

// OutSize must hold the expected plain length. OutBuf becomes a
// platform-heap block of that many bytes; OutSize the decoded length.
// Raises "PPM DecpmpressBuf: OutSize must be set" for OutSize <= 0 and
// "PPM Decompression error" for a stream that is not valid, that would
// decode to more than OutSize bytes or that ends early.
void PPMDecompressBuf(const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize);

// The coding runs. Compression writes at most OutCapacity bytes (by default
// InSize + InSize div 20 + 50) and returns the length written, header
// included, or 0 when the output would not fit or the model memory (SASize
// MB) cannot be had. Decompression writes at most OutCapacity bytes and
// returns the decoded length, or 0 for a refused or corrupt stream.
int32_t PPMCompressBuffer(const void* InBuf, int32_t InSize, void* OutBuf, int32_t MaxOrder, int32_t SASize,
                          int32_t OutCapacity = -1);
int32_t PPMDecompressBuffer(const void* InBuf, int32_t InSize, void* OutBuf, int32_t OutCapacity);

// The PPM lock: every coding run holds it, so PPM work runs one call at a
// time and at most one model is in memory.
void LockForPPMCompression();
void UnlockForPPMCompression();

// How often the model of the last coding run was started afresh because
// its memory was full (the decoder restarts at the same symbols).
int32_t PPMRestartCountOfLastRun();

}  // namespace voz
