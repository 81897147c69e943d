// Whole-buffer compression in the zlib format (deflate with the zlib header
// and checksum), called through the zlib library.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace voz {

class EZlibError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};
class ECompressionError : public EZlibError {
public:
    using EZlibError::EZlibError;
};

// Text of the last failed inflate initialisation ("InflateInit_ error: N");
// empty until one fails.
std::string zlib_last_error();
void ClearZlibLastError();

// Deflates InBytes bytes at level compMode (0 stores, 1 fastest, 9 best).
// OutBuf is a block of the platform heap (free it with std::free). Raises
// ECompressionError ("error N") when the library refuses, e.g. a level
// outside 0..9; nothing is allocated then.
void ZLIBCompressBuf(const void* InBuf, int32_t InBytes, uint8_t*& OutBuf, int32_t& OutBytes, uint8_t compMode);

// Inflates a zlib stream. OutEstimate is the expected plain size (0 when
// unknown). Never raises: any failure leaves OutBuf nil and OutBytes 0.
void ZLIBDecompressBuf(const void* InBuf, int32_t InBytes, int32_t OutEstimate, uint8_t*& OutBuf, int32_t& OutBytes);

// Inflates a zlib stream of Plain bytes (Plain > 0) straight into Out, so
// that neither a buffer for the result nor the library's state is taken
// from the heap when the stream is what it claims. Answers the OutBytes
// that ZLIBDecompressBuf(InBuf, InBytes, Plain, ...) gives for the same
// stream (0 for a failure, with the same last-error text); Out holds the
// plain bytes when the answer is Plain, and anything otherwise.
int32_t ZLIBDecompressInto(const void* InBuf, int32_t InBytes, uint8_t* Out, int32_t Plain);

// zlib's crc32: the reflected CRC-32 of polynomial EDB88320 with the value
// inverted on the way in and out, DataSize > 0.
uint32_t ZLIBCrc32(uint32_t Crc, const void* Data, uint32_t DataSize);

}  // namespace voz
