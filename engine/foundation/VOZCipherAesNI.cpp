// Rijndael through the CPU's AES instructions; see VOZCipherAesNI.h. Only
// the functions that use the instructions are compiled for them (a target
// attribute each), and they run only after the CPU said it has them.
#include "engine/foundation/VOZCipherAesNI.h"

#include <atomic>
#include <cassert>
#include <cstdlib>
#include <type_traits>

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZInstructionChoice.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <wmmintrin.h>
#endif

namespace voz::cipher_detail {

namespace {

#if defined(__x86_64__)

bool CpuHasAesInstructions() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes");
}

// The AES instructions on four blocks at once in the 512-bit registers,
// which the system must save for the process as well (the check below
// includes that).
bool CpuHasWideAesInstructions() {
    __builtin_cpu_init();
    return CpuHasAesInstructions() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vaes");
}

inline __m128i AesLoad(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void AesStore(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// The Rounds + 1 round keys of a schedule, taken into registers once per
// call rather than once per block.
template <int Rounds>
struct AesRoundKeys {
    __m128i K[Rounds + 1];
    explicit AesRoundKeys(const uint32_t* Schedule) {
#pragma GCC unroll 15
        for (int r = 0; r <= Rounds; ++r) K[r] = AesLoad(Schedule + 4 * r);
    }
};

template <int Rounds>
[[gnu::target("aes")]] inline __m128i AesEncryptRounds(const AesRoundKeys<Rounds>& k, __m128i x) {
    x = _mm_xor_si128(x, k.K[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) x = _mm_aesenc_si128(x, k.K[r]);
    return _mm_aesenclast_si128(x, k.K[Rounds]);
}

// The equivalent inverse cipher: the schedule walked from its last round key
// to its first.
template <int Rounds>
[[gnu::target("aes")]] inline __m128i AesDecryptRounds(const AesRoundKeys<Rounds>& k, __m128i x) {
    x = _mm_xor_si128(x, k.K[Rounds]);
#pragma GCC unroll 14
    for (int r = Rounds - 1; r >= 1; --r) x = _mm_aesdec_si128(x, k.K[r]);
    return _mm_aesdeclast_si128(x, k.K[0]);
}

template <int Rounds>
[[gnu::target("aes")]] void EncodeBlockRounds(const uint32_t* EncKey, uint8_t* Block) {
    const AesRoundKeys<Rounds> k(EncKey);
    AesStore(Block, AesEncryptRounds(k, AesLoad(Block)));
}

template <int Rounds>
[[gnu::target("aes")]] void DecodeBlockRounds(const uint32_t* DecKey, uint8_t* Block) {
    const AesRoundKeys<Rounds> k(DecKey);
    AesStore(Block, AesDecryptRounds(k, AesLoad(Block)));
}

// Encryption is a chain: each block waits for the one before.
template <int Rounds, bool XorFeedback>
[[gnu::target("aes")]] void EncodeChainRounds(const uint32_t* EncKey, const uint8_t* Source, uint8_t* Dest,
                                              int32_t Blocks, uint8_t* F) {
    const AesRoundKeys<Rounds> k(EncKey);
    __m128i f = AesLoad(F);
    for (int32_t i = 0; i < Blocks; ++i, Source += 16, Dest += 16) {
        const __m128i c = AesEncryptRounds(k, _mm_xor_si128(AesLoad(Source), f));
        AesStore(Dest, c);
        f = XorFeedback ? _mm_xor_si128(f, c) : c;
    }
    AesStore(F, f);
}

// Chains that do not depend on each other (one per buffer, coded from the
// same vector) go through the rounds side by side: one chain keeps the unit
// waiting on each round's latency, Lanes chains keep it busy. F holds each
// chain's feedback, 16 bytes a chain, updated as the chains go. A chain's
// Source and Dest may be one buffer; the buffers of two chains are apart.
template <int Rounds, bool XorFeedback, int Lanes>
[[gnu::target("aes")]] void EncodeLanesRounds(const AesRoundKeys<Rounds>& k, const uint8_t* const* Sources,
                                              uint8_t* const* Dests, int32_t Blocks, uint8_t* F) {
    __m128i f[Lanes];
#pragma GCC unroll 8
    for (int j = 0; j < Lanes; ++j) f[j] = AesLoad(F + 16 * j);
    for (int32_t i = 0; i < Blocks; ++i) {
        const size_t at = static_cast<size_t>(i) * 16;
        __m128i x[Lanes];
#pragma GCC unroll 8
        for (int j = 0; j < Lanes; ++j) x[j] = _mm_xor_si128(_mm_xor_si128(AesLoad(Sources[j] + at), f[j]), k.K[0]);
#pragma GCC unroll 14
        for (int r = 1; r < Rounds; ++r)
#pragma GCC unroll 8
            for (int j = 0; j < Lanes; ++j) x[j] = _mm_aesenc_si128(x[j], k.K[r]);
#pragma GCC unroll 8
        for (int j = 0; j < Lanes; ++j) {
            const __m128i c = _mm_aesenclast_si128(x[j], k.K[Rounds]);
            AesStore(Dests[j] + at, c);
            f[j] = XorFeedback ? _mm_xor_si128(f[j], c) : c;
        }
    }
#pragma GCC unroll 8
    for (int j = 0; j < Lanes; ++j) AesStore(F + 16 * j, f[j]);
}

// Count chains: eight at a time, then four, two, and a last one alone. A
// round takes several cycles and the unit starts one about every cycle:
// eight chains coded a commit's run of 32 pages 5.8 times as fast as one
// chain after another, four only 3 times.
template <int Rounds, bool XorFeedback>
[[gnu::target("aes")]] void EncodeChainsRounds(const uint32_t* EncKey, const uint8_t* const* Sources,
                                               uint8_t* const* Dests, int32_t Count, int32_t Blocks, uint8_t* F) {
    const AesRoundKeys<Rounds> k(EncKey);
    int32_t j = 0;
    for (; j + 8 <= Count; j += 8)
        EncodeLanesRounds<Rounds, XorFeedback, 8>(k, Sources + j, Dests + j, Blocks, F + 16 * j);
    if (j + 4 <= Count) {
        EncodeLanesRounds<Rounds, XorFeedback, 4>(k, Sources + j, Dests + j, Blocks, F + 16 * j);
        j += 4;
    }
    if (j + 2 <= Count) {
        EncodeLanesRounds<Rounds, XorFeedback, 2>(k, Sources + j, Dests + j, Blocks, F + 16 * j);
        j += 2;
    }
    if (j < Count) EncodeLanesRounds<Rounds, XorFeedback, 1>(k, Sources + j, Dests + j, Blocks, F + 16 * j);
}

// Decryption of a block needs only its coded bytes: eight blocks go through
// the rounds side by side, then the feedback runs over them in order. A coded
// block is read again just before its plain block replaces it (Source and
// Dest may be one buffer).
template <int Rounds, bool XorFeedback>
[[gnu::target("aes")]] void DecodeChainRounds(const uint32_t* DecKey, const uint8_t* Source, uint8_t* Dest,
                                              int32_t Blocks, uint8_t* F) {
    constexpr int kLanes = 8;
    const AesRoundKeys<Rounds> k(DecKey);
    __m128i f = AesLoad(F);
    auto feed = [&f](const uint8_t* s, uint8_t* d, __m128i x) {
        const __m128i c = AesLoad(s);
        AesStore(d, _mm_xor_si128(x, f));
        f = XorFeedback ? _mm_xor_si128(f, c) : c;
    };
    int32_t i = 0;
    for (; i + kLanes <= Blocks; i += kLanes, Source += 16 * kLanes, Dest += 16 * kLanes) {
        __m128i x[kLanes];
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = _mm_xor_si128(AesLoad(Source + 16 * j), k.K[Rounds]);
#pragma GCC unroll 14
        for (int r = Rounds - 1; r >= 1; --r)
#pragma GCC unroll 8
            for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesdec_si128(x[j], k.K[r]);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) x[j] = _mm_aesdeclast_si128(x[j], k.K[0]);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) feed(Source + 16 * j, Dest + 16 * j, x[j]);
    }
    for (; i < Blocks; ++i, Source += 16, Dest += 16) feed(Source, Dest, AesDecryptRounds(k, AesLoad(Source)));
    AesStore(F, f);
}

// Decryption four blocks to a register, Regs registers side by side: the
// feedback of a register's blocks is the block before each (the last
// register's last block for the first), or with XorFeedback the running
// exclusive or of all coded blocks before each, which two shifted
// exclusive ors within the register give. The coded blocks stay in
// registers until their plain blocks are stored (Source and Dest may be one
// buffer). Whole groups of 4 * Regs blocks only; the rest is left to the
// caller. Eight registers keep the unit busy; a page's data (253 blocks)
// leaves 29 after its groups of 32, which go four, two and one register at
// a time rather than through the 128-bit path at half the rate.
constexpr int32_t WideLanes = 8;
constexpr int32_t WideBlocks = 4 * WideLanes;

// The register forms through masks of all lanes: the unmasked ones start
// from undefined registers, which the compiler takes for uninitialised.
[[gnu::target("avx512f")]] inline __m512i Lanes(__m128i Block) { return _mm512_maskz_broadcast_i32x4(0xFFFF, Block); }
template <int QWords>
[[gnu::target("avx512f")]] inline __m512i Shift(__m512i High, __m512i Low) {
    return _mm512_maskz_alignr_epi64(0xFF, High, Low, QWords);
}
[[gnu::target("avx512f")]] inline __m512i LastLane(__m512i V) { return _mm512_maskz_shuffle_i64x2(0xFF, V, V, 0xFF); }
[[gnu::target("avx512f")]] inline __m128i FirstBlock(__m512i V) { return _mm512_maskz_extracti32x4_epi32(0xF, V, 0); }

template <int Rounds, bool XorFeedback, int Regs = WideLanes>
[[gnu::target("avx512f,vaes")]] void DecodeChainWide(const uint32_t* DecKey, const uint8_t* Source, uint8_t* Dest,
                                                     int32_t Groups, uint8_t* F) {
    constexpr int32_t kBlocks = 4 * Regs;
    __m512i k[Rounds + 1];
#pragma GCC unroll 15
    for (int r = 0; r <= Rounds; ++r)
        k[r] = Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(DecKey + 4 * r)));
    const __m512i zero = _mm512_setzero_si512();
    // The feedback in every lane; only the last lane is read.
    __m512i f = Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(F)));
    for (int32_t g = 0; g < Groups; ++g, Source += 16 * kBlocks, Dest += 16 * kBlocks) {
        __m512i c[Regs], x[Regs];
#pragma GCC unroll 8
        for (int j = 0; j < Regs; ++j) {
            c[j] = _mm512_loadu_si512(Source + 64 * j);
            x[j] = _mm512_xor_si512(c[j], k[Rounds]);
        }
#pragma GCC unroll 14
        for (int r = Rounds - 1; r >= 1; --r)
#pragma GCC unroll 8
            for (int j = 0; j < Regs; ++j) x[j] = _mm512_aesdec_epi128(x[j], k[r]);
#pragma GCC unroll 8
        for (int j = 0; j < Regs; ++j) x[j] = _mm512_aesdeclast_epi128(x[j], k[0]);
#pragma GCC unroll 8
        for (int j = 0; j < Regs; ++j) {
            // Shift<6>(a, b) moves the blocks of a one lane up and brings
            // b's last block into the first lane.
            __m512i feedback;
            if constexpr (XorFeedback) {
                const __m512i pairs = _mm512_xor_si512(c[j], Shift<6>(c[j], zero));
                const __m512i running = _mm512_xor_si512(pairs, Shift<4>(pairs, zero));
                feedback = _mm512_xor_si512(f, Shift<6>(running, zero));
                f = _mm512_xor_si512(f, LastLane(running));
            } else {
                feedback = Shift<6>(c[j], f);
                f = LastLane(c[j]);
            }
            _mm512_storeu_si512(Dest + 64 * j, _mm512_xor_si512(x[j], feedback));
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(F), FirstBlock(f));
}

template <int Rounds, bool XorFeedback>
void DecodeChainAll(const uint32_t* DecKey, const uint8_t* Source, uint8_t* Dest, int32_t Blocks, uint8_t* F,
                    bool Wide) {
    if (Wide) {
        if (Blocks >= WideBlocks) {
            const int32_t groups = Blocks / WideBlocks;
            DecodeChainWide<Rounds, XorFeedback>(DecKey, Source, Dest, groups, F);
            Source += 16 * WideBlocks * groups;
            Dest += 16 * WideBlocks * groups;
            Blocks -= WideBlocks * groups;
        }
        // What is left, in one group each of 16, 8 and 4 blocks.
        const auto step = [&](auto lanes) {
            constexpr int32_t n = 4 * decltype(lanes)::value;
            if (Blocks < n) return;
            DecodeChainWide<Rounds, XorFeedback, decltype(lanes)::value>(DecKey, Source, Dest, 1, F);
            Source += 16 * n;
            Dest += 16 * n;
            Blocks -= n;
        };
        step(std::integral_constant<int, 4>{});
        step(std::integral_constant<int, 2>{});
        step(std::integral_constant<int, 1>{});
    }
    if (Blocks > 0) DecodeChainRounds<Rounds, XorFeedback>(DecKey, Source, Dest, Blocks, F);
}

// The functions above for the schedule's number of rounds.
template <template <int> class Fn, class... Args>
void ByRounds(int Rounds, Args... args) {
    switch (Rounds) {
        case 10: Fn<10>::Run(args...); break;
        case 12: Fn<12>::Run(args...); break;
        case 14: Fn<14>::Run(args...); break;
        default: assert(!"Rijndael runs 10, 12 or 14 rounds"); std::abort();
    }
}

template <int R>
struct EncodeBlockFn {
    static void Run(const uint32_t* k, uint8_t* b) { EncodeBlockRounds<R>(k, b); }
};
template <int R>
struct DecodeBlockFn {
    static void Run(const uint32_t* k, uint8_t* b) { DecodeBlockRounds<R>(k, b); }
};
template <int R>
struct EncodeChainFn {
    static void Run(const uint32_t* k, const uint8_t* s, uint8_t* d, int32_t n, uint8_t* f, bool x) {
        x ? EncodeChainRounds<R, true>(k, s, d, n, f) : EncodeChainRounds<R, false>(k, s, d, n, f);
    }
};
template <int R>
struct EncodeChainsFn {
    static void Run(const uint32_t* k, const uint8_t* const* s, uint8_t* const* d, int32_t c, int32_t n, uint8_t* f,
                    bool x) {
        x ? EncodeChainsRounds<R, true>(k, s, d, c, n, f) : EncodeChainsRounds<R, false>(k, s, d, c, n, f);
    }
};
template <int R>
struct DecodeChainFn {
    static void Run(const uint32_t* k, const uint8_t* s, uint8_t* d, int32_t n, uint8_t* f, bool x, bool w) {
        x ? DecodeChainAll<R, true>(k, s, d, n, f, w) : DecodeChainAll<R, false>(k, s, d, n, f, w);
    }
};

#else

bool CpuHasAesInstructions() { return false; }
bool CpuHasWideAesInstructions() { return false; }

#endif

bool Available() {
    static const bool has = CpuHasAesInstructions();
    return has;
}

constinit TVOZInstructionChoice gAesChoice(Available);

bool WideAvailable() {
    static const bool has = CpuHasWideAesInstructions();
    return has;
}

constinit TVOZInstructionChoice gWideAesChoice(WideAvailable);

}  // namespace

bool RijndaelInstructionsAvailable() { return Available(); }

bool UseRijndaelInstructions(bool On) { return gAesChoice.Use(On); }

bool AesInstructionsUsed() { return gAesChoice.Used(); }

bool WideRijndaelInstructionsAvailable() { return WideAvailable(); }

bool UseWideRijndaelInstructions(bool On) { return gWideAesChoice.Use(On); }

#if defined(__x86_64__)

void AesEncodeBlock(const uint32_t* EncKey, int Rounds, uint8_t* Block) {
    ByRounds<EncodeBlockFn>(Rounds, EncKey, Block);
}

void AesDecodeBlock(const uint32_t* DecKey, int Rounds, uint8_t* Block) {
    ByRounds<DecodeBlockFn>(Rounds, DecKey, Block);
}

void AesEncodeChain(const uint32_t* EncKey, int Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Blocks,
                    uint8_t* F, bool XorFeedback) {
    ByRounds<EncodeChainFn>(Rounds, EncKey, Source, Dest, Blocks, F, XorFeedback);
}

void AesEncodeChains(const uint32_t* EncKey, int Rounds, const uint8_t* const* Sources, uint8_t* const* Dests,
                     int32_t Count, int32_t Blocks, uint8_t* F, bool XorFeedback) {
    ByRounds<EncodeChainsFn>(Rounds, EncKey, Sources, Dests, Count, Blocks, F, XorFeedback);
}

void AesDecodeChain(const uint32_t* DecKey, int Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Blocks,
                    uint8_t* F, bool XorFeedback) {
    ByRounds<DecodeChainFn>(Rounds, DecKey, Source, Dest, Blocks, F, XorFeedback, gWideAesChoice.Used());
}

#else

// Never reached: AesInstructionsUsed() is false on other CPUs.
void AesEncodeBlock(const uint32_t*, int, uint8_t*) { std::abort(); }
void AesDecodeBlock(const uint32_t*, int, uint8_t*) { std::abort(); }
void AesEncodeChain(const uint32_t*, int, const uint8_t*, uint8_t*, int32_t, uint8_t*, bool) { std::abort(); }
void AesDecodeChain(const uint32_t*, int, const uint8_t*, uint8_t*, int32_t, uint8_t*, bool) { std::abort(); }
void AesEncodeChains(const uint32_t*, int, const uint8_t* const*, uint8_t* const*, int32_t, int32_t, uint8_t*, bool) {
    std::abort();
}

#endif

}  // namespace voz::cipher_detail
