// Whole-buffer bzip2 compression, called through the bzip2 library.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

namespace voz {

class EBZip2Error : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};
class EBZCompressionError : public EBZip2Error {
public:
    using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
public:
    using EBZip2Error::EBZip2Error;
};

// Compresses in one call with the block size bzBlockSize (x 100,000 bytes,
// 1..9). OutBuf is a block of the platform heap (std::free); it is not
// shrunk, OutBytes tells how much of it is used. Raises EBZCompressionError
// ("error N") when the library refuses.
void BZCompressBuf(const void* InBuf, int32_t InBytes, uint8_t*& OutBuf, int32_t& OutBytes, int32_t bzBlockSize);

// Decompresses in one call, growing the output while the library reports it
// full. OutEstimate is the expected plain size (0 when unknown). Raises
// EBZDecompressionError ("error N") on any other failure.
void BZDecompressBuf(const void* InBuf, int32_t InBytes, int32_t OutEstimate, uint8_t*& OutBuf, int32_t& OutBytes);

}  // namespace voz
