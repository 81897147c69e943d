#include "engine/foundation/VOZZlib.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace voz {

namespace {

std::mutex& LastErrorLock() {
    static std::mutex m;
    return m;
}
std::string& LastErrorText() {
    static std::string s;
    return s;
}
void SetLastErrorText(std::string s) {
    std::lock_guard<std::mutex> g(LastErrorLock());
    LastErrorText() = std::move(s);
}

constexpr int64_t kMaxBuffer = std::numeric_limits<int32_t>::max();

int64_t RoundUp(int64_t v, int64_t step) { return (v + step - 1) / step * step; }

// Grows a platform-heap block, zero-filling nothing (the library writes it).
uint8_t* Grow(uint8_t* p, int64_t newSize) {
    void* q = std::realloc(p, static_cast<size_t>(newSize));
    if (!q) throw rtl::EOutOfMemory("Out of memory");
    return static_cast<uint8_t*>(q);
}

}  // namespace

std::string zlib_last_error() {
    std::lock_guard<std::mutex> g(LastErrorLock());
    return LastErrorText();
}

void ClearZlibLastError() { SetLastErrorText(std::string()); }

void ZLIBCompressBuf(const void* InBuf, int32_t InBytes, uint8_t*& OutBuf, int32_t& OutBytes, uint8_t compMode) {
    OutBuf = nullptr;
    OutBytes = 0;
    if (InBytes < 0) throw ECompressionError("error " + std::to_string(Z_BUF_ERROR));
    int64_t capacity = RoundUp(int64_t(InBytes) + InBytes / 10 + 12, 256);
    uint8_t* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
    if (!out) throw rtl::EOutOfMemory("Out of memory");

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int rc = deflateInit(&zs, compMode);
    if (rc < 0) {
        std::free(out);
        throw ECompressionError("error " + std::to_string(rc));
    }
    try {
        zs.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
        zs.avail_in = static_cast<uInt>(InBytes);
        zs.next_out = out;
        zs.avail_out = static_cast<uInt>(capacity);
        for (;;) {
            rc = deflate(&zs, Z_FINISH);
            if (rc == Z_STREAM_END) break;
            if (rc < 0) throw ECompressionError("error " + std::to_string(rc));
            // Stopped short of the end: give it 256 more bytes of room.
            if (capacity + 256 > kMaxBuffer) throw ECompressionError("error " + std::to_string(Z_BUF_ERROR));
            int64_t produced = capacity - zs.avail_out;
            out = Grow(out, capacity + 256);
            capacity += 256;
            zs.next_out = out + produced;
            zs.avail_out = static_cast<uInt>(capacity - produced);
        }
        int64_t produced = static_cast<int64_t>(zs.total_out);
        rc = deflateEnd(&zs);
        // The handler below frees the buffer (ending an ended stream is harmless).
        if (rc < 0) throw ECompressionError("error " + std::to_string(rc));
        if (produced > 0 && produced < capacity) out = Grow(out, produced);
        OutBuf = out;
        OutBytes = static_cast<int32_t>(produced);
    } catch (...) {
        deflateEnd(&zs);
        std::free(out);
        throw;
    }
}

void ZLIBDecompressBuf(const void* InBuf, int32_t InBytes, int32_t OutEstimate, uint8_t*& OutBuf, int32_t& OutBytes) {
    OutBuf = nullptr;
    OutBytes = 0;
    if (InBytes <= 0 || !InBuf) return;
    const int64_t step = RoundUp(InBytes, 256);
    int64_t capacity = OutEstimate > 0 ? OutEstimate : step;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
    if (!out) return;

    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    int rc = inflateInit(&zs);
    if (rc < 0) {
        SetLastErrorText("InflateInit_ error: " + std::to_string(rc));
        std::free(out);
        return;
    }
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
    zs.avail_in = static_cast<uInt>(InBytes);
    zs.next_out = out;
    zs.avail_out = static_cast<uInt>(capacity);
    // With the plain size known, the whole stream is inflated in one step:
    // a buffer of exactly that size then takes it, check included. Inflated
    // bit by bit, zlib stopped with the buffer full before it read the
    // stream's check, and the buffer was grown for it and cut back again
    // (two reallocations, each a copy); a stream not finished in one call
    // may also make it keep a sliding window. Should the estimate be short,
    // a full buffer is no error: it grows and the inflate goes on as before.
    int flush = OutEstimate > 0 ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        rc = inflate(&zs, flush);
        if (rc == Z_BUF_ERROR && flush == Z_FINISH && zs.avail_out == 0) rc = Z_OK;
        flush = Z_NO_FLUSH;
        if (rc == Z_STREAM_END) {
            int64_t produced = static_cast<int64_t>(zs.total_out);
            if (inflateEnd(&zs) < 0 || produced <= 0) break;
            if (produced < capacity) {
                void* q = std::realloc(out, static_cast<size_t>(produced));
                if (q) out = static_cast<uint8_t*>(q);
            }
            OutBuf = out;
            OutBytes = static_cast<int32_t>(produced);
            return;
        }
        // A stream that asks for a preset dictionary can never finish here:
        // treat it as the failure it is instead of growing without end.
        if (rc < 0 || rc == Z_NEED_DICT) {
            inflateEnd(&zs);
            break;
        }
        if (capacity + step > kMaxBuffer) {
            inflateEnd(&zs);
            break;
        }
        int64_t produced = capacity - zs.avail_out;
        void* q = std::realloc(out, static_cast<size_t>(capacity + step));
        if (!q) {
            inflateEnd(&zs);
            break;
        }
        out = static_cast<uint8_t*>(q);
        capacity += step;
        zs.next_out = out + produced;
        zs.avail_out = static_cast<uInt>(capacity - produced);
    }
    std::free(out);
}

namespace {

// The inflate state (some 7 KB) comes from the caller's stack; anything
// else the library asks for (a window, for a stream not finished in one
// step) from the heap. The state is freed last, so one bump is enough.
class TInflateArena {
public:
    static voidpf Alloc(voidpf Opaque, uInt Items, uInt Size) {
        auto* a = static_cast<TInflateArena*>(Opaque);
        const size_t bytes = size_t(Items) * Size;
        const size_t at = (a->FUsed + 15) & ~size_t(15);
        if (Size != 0 && bytes / Size == Items && at <= sizeof a->FBytes && bytes <= sizeof a->FBytes - at) {
            a->FUsed = at + bytes;
            return a->FBytes + at;
        }
        return std::calloc(Items, Size);
    }
    static void Free(voidpf Opaque, voidpf Address) {
        auto* a = static_cast<TInflateArena*>(Opaque);
        const auto* p = static_cast<const unsigned char*>(Address);
        if (p >= a->FBytes && p < a->FBytes + sizeof a->FBytes) return;
        std::free(Address);
    }

private:
    alignas(16) unsigned char FBytes[8192];
    size_t FUsed = 0;
};

}  // namespace

int32_t ZLIBDecompressInto(const void* InBuf, int32_t InBytes, uint8_t* Out, int32_t Plain) {
    if (InBytes <= 0 || !InBuf || Plain <= 0 || !Out) return 0;
    TInflateArena arena;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    zs.zalloc = &TInflateArena::Alloc;
    zs.zfree = &TInflateArena::Free;
    zs.opaque = &arena;
    int rc = inflateInit(&zs);
    if (rc < 0) {
        SetLastErrorText("InflateInit_ error: " + std::to_string(rc));
        return 0;
    }
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
    zs.avail_in = static_cast<uInt>(InBytes);
    zs.next_out = Out;
    zs.avail_out = static_cast<uInt>(Plain);
    rc = inflate(&zs, Z_FINISH);
    if (rc == Z_STREAM_END) {
        const int64_t produced = static_cast<int64_t>(zs.total_out);
        if (inflateEnd(&zs) < 0 || produced <= 0) return 0;
        return static_cast<int32_t>(produced);
    }
    inflateEnd(&zs);
    // Broken off as ZLIBDecompressBuf's first step breaks off.
    if (rc == Z_NEED_DICT || (rc < 0 && !(rc == Z_BUF_ERROR && zs.avail_out == 0))) return 0;
    // A stream longer than it claims: what it comes to (and whether it
    // fails on the way) is learnt as ZLIBDecompressBuf learns it.
    uint8_t* longer = nullptr;
    int32_t longerBytes = 0;
    ZLIBDecompressBuf(InBuf, InBytes, Plain, longer, longerBytes);
    std::free(longer);
    return longerBytes;
}

uint32_t ZLIBCrc32(uint32_t Crc, const void* Data, uint32_t DataSize) {
    return static_cast<uint32_t>(crc32(Crc, static_cast<const Bytef*>(Data), static_cast<uInt>(DataSize)));
}

}  // namespace voz
