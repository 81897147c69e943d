/*
 * Compresses and decompresses whole buffers through the bzip2 library's one-shot buffer calls.
 * Compression sizes its output once, from the input length. Decompression starts from an estimate
 * and grows the buffer by a fixed step while the library reports it full. Both return a
 * std::malloc block that the caller releases with std::free, and both report failure by throwing
 * rather than by a return code.
 */
#include "engine/foundation/VOZBZip2.h"

#include <bzlib.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace voz {

namespace {
// The largest buffer either routine allocates, so the used size always fits in the Int32 OutBytes.
constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();

// The message carries only the library's numeric return code.
std::string ErrorText(int rc) { return rtl::Format("error %d", rc); }
}  // namespace

void BZCompressBuf(const void* InBuf, int32_t InBytes, uint8_t*& OutBuf, int32_t& OutBytes, int32_t bzBlockSize) {
    // The outputs are cleared first, so a throw never leaves a stale pointer or size in the
    // caller's variables.
    OutBuf = nullptr;
    OutBytes = 0;
    if (InBytes < 0) throw EBZCompressionError(ErrorText(BZ_PARAM_ERROR));
    // round() of the documented estimate rounds halves to even.
    int64_t capacity = static_cast<int64_t>(std::nearbyint(InBytes * 1.01)) + 600;
    // For example, 1000 input bytes give 1010 + 600 = 1610 bytes of capacity.
    if (capacity > kMaxBuffer) throw EBZCompressionError(ErrorText(BZ_OUTBUFF_FULL));
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!out) throw rtl::EOutOfMemory("Out of memory");
    unsigned int destLen = static_cast<unsigned int>(capacity);
    // The last two arguments are verbosity 0 and work factor 0, which is the library's default.
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out), &destLen,
                                      static_cast<char*>(const_cast<void*>(InBuf)),
                                      static_cast<unsigned int>(InBytes), bzBlockSize, 0, 0);
    // bzip2 error codes are negative and success is zero. The buffer is freed before the throw, so
    // nothing leaks.
    if (rc < 0) {
        std::free(out);
        throw EBZCompressionError(ErrorText(rc));
    }
    OutBuf = out;
    OutBytes = static_cast<int32_t>(destLen);
}

void BZDecompressBuf(const void* InBuf, int32_t InBytes, int32_t OutEstimate, uint8_t*& OutBuf, int32_t& OutBytes) {
    OutBuf = nullptr;
    OutBytes = 0;
    if (InBytes < 0) throw EBZDecompressionError(ErrorText(BZ_PARAM_ERROR));
    // Ten times the input, rounded up to a multiple of 64 KiB. For example, 10000 bytes give
    // 165535 / 65536 = 2, so the step is 131072 bytes.
    const int64_t step = (int64_t(InBytes) * 10 + 0xFFFF) / 0x10000 * 0x10000;
    int64_t capacity = OutEstimate > 0 ? OutEstimate : step;
    // With no estimate and an empty input the step is 0, so a single 64 KiB block is used instead.
    if (capacity <= 0) capacity = 0x10000;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!out) throw rtl::EOutOfMemory("Out of memory");
    for (;;) {
        unsigned int destLen = static_cast<unsigned int>(capacity);
        int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &destLen,
                                            static_cast<char*>(const_cast<void*>(InBuf)),
                                            static_cast<unsigned int>(InBytes), 0, 0);
        // Each pass decompresses again from the start of InBuf into the larger buffer; no partial
        // output from an earlier pass is kept.
        if (rc == BZ_OUTBUFF_FULL) {
            // Plain data of 2 GB or more cannot be held by a 32-bit size.
            if (capacity + step > kMaxBuffer) {
                std::free(out);
                throw EBZDecompressionError(ErrorText(rc));
            }
            // realloc leaves the old block in place when it fails, so that block is freed here
            // before the throw.
            void* q = std::realloc(out, static_cast<size_t>(capacity + step));
            if (!q) {
                std::free(out);
                throw rtl::EOutOfMemory("Out of memory");
            }
            out = static_cast<uint8_t*>(q);
            capacity += step;
            continue;
        }
        if (rc < 0) {
            std::free(out);
            throw EBZDecompressionError(ErrorText(rc));
        }
        OutBuf = out;
        OutBytes = static_cast<int32_t>(destLen);
        return;
    }
}

}  // namespace voz
