/*
 * Wraps the PPM model and range coder into whole-buffer compression and decompression.
 * PPMCompressBuffer and PPMDecompressBuffer each do one coding run into caller memory: a 4-byte
 * parameter word, then the coded symbols, ended by an end-of-data escape. Each run gets a fresh
 * zero-filled model and records the model's restart count in LastRestarts. PPMCompressBuf and
 * PPMDecompressBuf allocate the output on the platform heap, hold the recursive PPM lock around
 * the run and turn a 0 result into an rtl::Exception.
 */
#include "engine/foundation/VOZPPM.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtl/Endian.h"
#include "platform/rtl/SysUtils.h"
#include "engine/foundation/VOZPPMModel.h"

namespace voz {

// Indexed by mode minus 1: mode 1 uses order 2 and 2 MB, mode 9 uses order 16 and 100 MB.
const std::array<uint8_t, 9> PPM_MO = {2, 3, 4, 5, 7, 8, 10, 13, 16};
const std::array<uint8_t, 9> PPM_SA = {2, 3, 7, 16, 22, 25, 40, 100, 100};

namespace {

// Recursive, so a thread that already holds it through LockForPPMCompression can still call
// PPMCompressBuf or PPMDecompressBuf without blocking itself.
std::recursive_mutex& PPMLock() {
    static std::recursive_mutex m;
    return m;
}

// Atomic because PPMCompressBuffer and PPMDecompressBuffer write it without taking the lock, while
// PPMRestartCountOfLastRun may read it from another thread.
std::atomic<int32_t> LastRestarts{0};

// Model memory for one run. Size is the model's byte budget (megabytes shifted by 20, so 16 gives
// 16777216); Base is a zeroed block of ArenaBytes(Size) bytes, or nullptr when calloc fails, in
// which case the run returns 0.
struct ModelMemory {
    explicit ModelMemory(uint32_t megabytes)
        : Size(megabytes << 20),
          // calloc hands large blocks out as untouched zero pages, so taking
          // the zero-filled model memory costs only the pages the model uses.
          Base(static_cast<uint8_t*>(std::calloc(ppm::Model::ArenaBytes(Size), 1))) {}
    ~ModelMemory() { std::free(Base); }
    ModelMemory(const ModelMemory&) = delete;
    ModelMemory& operator=(const ModelMemory&) = delete;
    uint32_t Size;
    uint8_t* Base;
};

// The caller's output block until it is handed over (freed on any way out).
struct FreeDeleter {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
};
using HeapBlock = std::unique_ptr<uint8_t, FreeDeleter>;

// Out-of-range modes take the nearest valid one: 0 acts as 1, and 12 acts as 9.
int32_t ClampMode(int32_t mode) { return std::clamp(mode, 1, 9); }

// Worst-case output size: 1000 input bytes give 1000 + 50 + 50 = 1100.
int64_t CompressBound(int32_t inSize) { return int64_t(inSize) + inSize / 20 + 50; }

}  // namespace

// Same layout as the word PPMCompressBuffer writes: order minus 1 in bits 0..3, megabytes minus 1
// in bits 4..11, and the variant from bit 12; mode 1 (order 2, 2 MB) gives 0x6011.
uint32_t PPMParameterWord(int32_t CompressionMode) {
    int32_t m = ClampMode(CompressionMode) - 1;
    return (uint32_t(PPM_SA[m]) - 1) << 4 | (uint32_t(PPM_MO[m]) - 1) | (ppm::VARIANT << 12);
}

int32_t PPMCompressBuffer(const void* InBuf, int32_t InSize, void* OutBuf, int32_t MaxOrder, int32_t SASize,
                          int32_t OutCapacity) {
    if (InSize < 0 || (InSize > 0 && !InBuf) || !OutBuf) return 0;
    // MaxOrder and SASize must fit the 4 and 8 bits the parameter word gives them.
    if (MaxOrder < 1 || MaxOrder > ppm::MAX_ORDER || SASize < 1 || SASize > 256) return 0;
    const int64_t capacity = OutCapacity < 0 ? CompressBound(InSize) : OutCapacity;
    if (capacity < 4) return 0;
    uint8_t* out = static_cast<uint8_t*>(OutBuf);
    rtl::StoreU32(out, uint32_t(SASize - 1) << 4 | uint32_t(MaxOrder - 1) | (ppm::VARIANT << 12));

    ModelMemory mem(static_cast<uint32_t>(SASize));
    if (!mem.Base) return 0;
    ppm::Model model(mem.Base, mem.Size, MaxOrder);
    ppm::Encoder rc(out, 4, capacity);
    const uint8_t* in = static_cast<const uint8_t*>(InBuf);
    bool failed = false;
    try {
        // Stops at the first overflow, since further symbols could not be written anyway.
        for (int32_t i = 0; i < InSize && !rc.Overflow(); ++i) model.EncodeSymbol(rc, in[i]);
        if (!rc.Overflow()) {
            // -1 matches no state, so it escapes through every context out of the root, which is
            // where the decoder stops.
            model.EncodeSymbol(rc, -1);
            rc.Flush();
        }
    } catch (const ppm::ModelFault&) {
        failed = true;
    }
    // Recorded even when the run fails.
    LastRestarts = model.Restarts;
    if (failed || rc.Overflow()) return 0;
    return static_cast<int32_t>(rc.Position());
}

int32_t PPMDecompressBuffer(const void* InBuf, int32_t InSize, void* OutBuf, int32_t OutCapacity) {
    // Fewer than 4 bytes cannot hold the parameter word.
    if (InSize < 4 || !InBuf || OutCapacity < 0 || (OutCapacity > 0 && !OutBuf)) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(InBuf);
    const uint32_t word = rtl::LoadU32(in);
    // Order and model memory are taken from the stream, so the decoder builds the same model the
    // encoder used.
    if ((word >> 12) != ppm::VARIANT) return 0;
    const uint32_t megabytes = ((word >> 4) & 0xFF) + 1;
    const int maxOrder = static_cast<int>(word & 0xF) + 1;

    ModelMemory mem(megabytes);
    if (!mem.Base) return 0;
    ppm::Model model(mem.Base, mem.Size, maxOrder);
    uint8_t* out = static_cast<uint8_t*>(OutBuf);
    int32_t n = 0;
    try {
        ppm::Decoder rc(in, 4, InSize);
        for (;;) {
            int symbol = model.DecodeSymbol(rc);
            if (symbol < 0) {
                // An end escape reached only after reading past the input means the stream was
                // cut, so no partial result is returned.
                if (rc.PastEnd()) n = 0;
                break;
            }
            if (n >= OutCapacity) {
                n = 0;  // more data than the caller expects
                break;
            }
            out[n++] = static_cast<uint8_t>(symbol);
        }
    } catch (const ppm::CorruptStream&) {
        n = 0;
    } catch (const ppm::ModelFault&) {
        n = 0;
    }
    LastRestarts = model.Restarts;
    return n;
}

void PPMCompressBuf(const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize, int32_t CompressionMode) {
    // Cleared first, so the caller holds no block after an exception.
    OutBuf = nullptr;
    OutSize = 0;
    if (InSize < 0) throw rtl::Exception("PPM Compression error");
    const int64_t capacity = CompressBound(InSize);
    HeapBlock out(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1)));
    if (!out) throw rtl::Exception("PPM Compression error");
    const int32_t m = ClampMode(CompressionMode) - 1;
    int32_t len;
    {
        std::lock_guard<std::recursive_mutex> g(PPMLock());
        len = PPMCompressBuffer(InBuf, InSize, out.get(), PPM_MO[m], PPM_SA[m], static_cast<int32_t>(capacity));
    }
    if (len <= 0) throw rtl::Exception("PPM Compression error");
    // Shrinks the block to the coded length. realloc has already given up the old pointer, so it
    // is released from out before the reset rather than freed. If realloc fails, the larger block
    // stays valid and is handed over as it is.
    if (void* q = std::realloc(out.get(), static_cast<size_t>(len))) {
        out.release();
        out.reset(static_cast<uint8_t*>(q));
    }
    OutBuf = out.release();
    OutSize = len;
}

void PPMDecompressBuf(const void* InBuf, int32_t InSize, uint8_t*& OutBuf, int32_t& OutSize) {
    OutBuf = nullptr;
    // Here OutSize is an input: the expected plain length sizes the block and bounds the decoder.
    if (OutSize <= 0) throw rtl::Exception("PPM DecpmpressBuf: OutSize must be set");
    HeapBlock out(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(OutSize), 1)));
    if (!out) throw rtl::Exception("PPM Decompression error");
    int32_t len;
    {
        std::lock_guard<std::recursive_mutex> g(PPMLock());
        len = PPMDecompressBuffer(InBuf, InSize, out.get(), OutSize);
    }
    // An empty plain text decodes to 0 bytes and is reported as an error too.
    if (len <= 0) {
        OutSize = 0;
        throw rtl::Exception("PPM Decompression error");
    }
    // The block keeps all OutSize bytes even when fewer were decoded; OutSize then reports the
    // decoded length.
    OutBuf = out.release();
    OutSize = len;
}

void LockForPPMCompression() { PPMLock().lock(); }
void UnlockForPPMCompression() { PPMLock().unlock(); }

int32_t PPMRestartCountOfLastRun() { return LastRestarts.load(); }

}  // namespace voz
