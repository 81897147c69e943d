// Rijndael through the CPU's AES instructions; see VOZCipherAesNI.h. Only
// the functions that use the instructions are compiled for them (a target
// attribute each), and they run only after the CPU said it has them.
#include "engine/foundation/VOZCipherAesNI.h"

#include <atomic>
#include <cassert>
#include <cstdlib>

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZInstructionChoice.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace voz::cipher_detail {

namespace {

#if defined(__x86_64__)

bool CpuHasAesInstructions() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes");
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
struct DecodeChainFn {
    static void Run(const uint32_t* k, const uint8_t* s, uint8_t* d, int32_t n, uint8_t* f, bool x) {
        x ? DecodeChainRounds<R, true>(k, s, d, n, f) : DecodeChainRounds<R, false>(k, s, d, n, f);
    }
};

#else

bool CpuHasAesInstructions() { return false; }

#endif

bool Available() {
    static const bool has = CpuHasAesInstructions();
    return has;
}

constinit TVOZInstructionChoice gAesChoice(Available);

}  // namespace

bool RijndaelInstructionsAvailable() { return Available(); }

bool UseRijndaelInstructions(bool On) { return gAesChoice.Use(On); }

bool AesInstructionsUsed() { return gAesChoice.Used(); }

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

void AesDecodeChain(const uint32_t* DecKey, int Rounds, const uint8_t* Source, uint8_t* Dest, int32_t Blocks,
                    uint8_t* F, bool XorFeedback) {
    ByRounds<DecodeChainFn>(Rounds, DecKey, Source, Dest, Blocks, F, XorFeedback);
}

#else

// Never reached: AesInstructionsUsed() is false on other CPUs.
void AesEncodeBlock(const uint32_t*, int, uint8_t*) { std::abort(); }
void AesDecodeBlock(const uint32_t*, int, uint8_t*) { std::abort(); }
void AesEncodeChain(const uint32_t*, int, const uint8_t*, uint8_t*, int32_t, uint8_t*, bool) { std::abort(); }
void AesDecodeChain(const uint32_t*, int, const uint8_t*, uint8_t*, int32_t, uint8_t*, bool) { std::abort(); }

#endif

}  // namespace voz::cipher_detail
