// The CRC-32 by carry-less multiplication; see VOZCrc32Clmul.h. Four
// 128-bit lanes are carried through the data, each multiplied forward by
// x^(512) mod P and x^(576) mod P per 64-byte step, then folded into one
// lane, which takes the last bytes of a length no multiple of 16 as a lane
// shifted by them, reduced to 64 bits and brought to 32 by Barrett
// reduction. The
// constants are those powers of x modulo the polynomial in the bit-reflected
// form the CRC uses (the test checks the result against the table-driven
// CRC for every length and start value it tries). Where the CPU multiplies
// in its 512-bit registers, a long run is first carried through four of
// them, 256 bytes a step, and then folded into the four 128-bit lanes,
// which go on as above: a page takes a quarter of the steps.
#include "engine/foundation/VOZCrc32Clmul.h"

#include "engine/foundation/VOZInstructionChoice.h"

#include <atomic>
#include <cstdlib>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <immintrin.h>
#include <smmintrin.h>
#include <wmmintrin.h>
#endif

namespace voz::compression_detail {

namespace {

#if defined(__x86_64__)

bool CpuHasCrcInstructions() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i CrcFoldLane(__m128i Lane, __m128i Keys, __m128i Next) {
    const __m128i low = _mm_clmulepi64_si128(Lane, Keys, 0x00);
    const __m128i high = _mm_clmulepi64_si128(Lane, Keys, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), Next);
}

[[gnu::target("pclmul,sse4.1")]] inline __m128i CrcLoad(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lane Lane, the state after the data up to Data, moved on by the
// last Size bytes (1 to 15) there, at least 16 bytes of data lying before
// Data + Size. The lane and the tail make 16 + Size bytes: the lane's first
// Size bytes, shifted to the top of a block of their own, are folded
// forward by 16 bytes onto the block of its other bytes followed by the
// tail. The tail is loaded as the 16 bytes that end the data, its bytes
// before the tail (folded already) taken from the lane instead. A page's
// data are no multiple of 16 bytes: through tables the last few cost a
// look-up each, mostly a miss of the processor's caches in a fresh process.
[[gnu::target("pclmul,sse4.1")]] inline __m128i CrcFoldTail(__m128i Lane, __m128i By16, const uint8_t* Data,
                                                           size_t Size) {
    // Byte shuffles: read at Size, byte i of the block takes byte i + Size
    // - 16 (0x80: a zero byte); read at 16 + Size, byte i + Size.
    alignas(16) static constexpr uint8_t shuffles[48] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    const __m128i toTop = CrcLoad(shuffles + Size);
    const __m128i toBottom = CrcLoad(shuffles + 16 + Size);
    const __m128i first = _mm_shuffle_epi8(Lane, toTop);
    const __m128i rest = _mm_shuffle_epi8(Lane, toBottom);
    // The bytes toTop leaves zero (its high bit set) come from the lane.
    const __m128i next = _mm_blendv_epi8(CrcLoad(Data + Size - 16), rest, toTop);
    return CrcFoldLane(first, By16, next);
}

// The multiplication in the 512-bit registers, which the system must save
// for the process as well (the check includes that).
bool CpuHasWideCrcInstructions() {
    return CpuHasCrcInstructions() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
}

#define VOZ_WIDE_CRC_TARGET gnu::target("avx512f,vpclmulqdq,pclmul,sse4.1")

[[VOZ_WIDE_CRC_TARGET]] inline __m512i CrcFoldWideLane(__m512i Lane, __m512i Keys, __m512i Next) {
    const __m512i low = _mm512_clmulepi64_epi128(Lane, Keys, 0x00);
    const __m512i high = _mm512_clmulepi64_epi128(Lane, Keys, 0x11);
    return _mm512_ternarylogic_epi64(high, low, Next, 0x96);  // the three xor'ed
}

[[VOZ_WIDE_CRC_TARGET]] inline __m512i CrcLoadWide(const uint8_t* p) { return _mm512_loadu_si512(p); }

// From Data on (at least 256 bytes), every whole 256-byte step; the four
// 128-bit lanes they fold to, the state of the 64-byte folding at the last
// 64 bytes taken, into Lanes; Data and Size past what was taken.
[[VOZ_WIDE_CRC_TARGET]] void CrcFoldWide(uint32_t Crc, const uint8_t*& Data, size_t& Size, __m128i (&Lanes)[4]) {
    // (The masked forms of the broadcasts and the extractions say what every
    // lane holds, where the plain ones leave some undefined.)
    // x^(256*8+32) and x^(256*8-32) mod P per 128-bit lane: forward by 256 bytes.
    const __m512i by256 = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_set_epi64x(0x01322d1430, 0x011542778a));
    // Forward by 64 bytes, as by64 below.
    const __m512i by64 = _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_set_epi64x(0x01c6e41596, 0x0154442bd4));
    const __m512i start = _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(Crc)));
    __m512i z1 = _mm512_xor_si512(CrcLoadWide(Data), start);
    __m512i z2 = CrcLoadWide(Data + 64), z3 = CrcLoadWide(Data + 128), z4 = CrcLoadWide(Data + 192);
    Data += 256;
    Size -= 256;
    for (; Size >= 256; Data += 256, Size -= 256) {
        z1 = CrcFoldWideLane(z1, by256, CrcLoadWide(Data));
        z2 = CrcFoldWideLane(z2, by256, CrcLoadWide(Data + 64));
        z3 = CrcFoldWideLane(z3, by256, CrcLoadWide(Data + 128));
        z4 = CrcFoldWideLane(z4, by256, CrcLoadWide(Data + 192));
    }
    z1 = CrcFoldWideLane(z1, by64, z2);
    z1 = CrcFoldWideLane(z1, by64, z3);
    z1 = CrcFoldWideLane(z1, by64, z4);
    Lanes[0] = _mm512_maskz_extracti32x4_epi32(0xF, z1, 0);
    Lanes[1] = _mm512_maskz_extracti32x4_epi32(0xF, z1, 1);
    Lanes[2] = _mm512_maskz_extracti32x4_epi32(0xF, z1, 2);
    Lanes[3] = _mm512_maskz_extracti32x4_epi32(0xF, z1, 3);
}

#undef VOZ_WIDE_CRC_TARGET

#else

bool CpuHasCrcInstructions() { return false; }
bool CpuHasWideCrcInstructions() { return false; }

#endif

bool CrcAvailable() {
    static const bool available = CpuHasCrcInstructions();
    return available;
}

bool WideCrcAvailable() {
    static const bool available = CpuHasWideCrcInstructions();
    return available;
}

constinit TVOZInstructionChoice gCrcChoice(CrcAvailable);
constinit TVOZInstructionChoice gWideCrcChoice(WideCrcAvailable);

}  // namespace

bool UseCrcInstructions(bool On) { return gCrcChoice.Use(On); }

bool UseWideCrcInstructions(bool On) { return gWideCrcChoice.Use(On); }

bool CrcInstructionsUsed() { return gCrcChoice.Used(); }

#if defined(__x86_64__)

[[gnu::target("pclmul,sse4.1")]] uint32_t CrcFold(uint32_t Crc, const uint8_t* Data, size_t Size) {
    // x^(4*128+32) and x^(4*128-32) mod P: one lane forward by 64 bytes.
    const __m128i by64 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    // x^(128+32) and x^(128-32) mod P: forward by 16 bytes.
    const __m128i by16 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    // x^64 mod P, for the last 96 bits to 64.
    const __m128i by8 = _mm_set_epi64x(0, 0x0163cd6124);
    // P itself (33 bits) and the Barrett constant floor(x^64 / P).
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

    __m128i x1, x2, x3, x4;
    if (Size >= WideFoldMinimum && gWideCrcChoice.Used()) {
        __m128i lanes[4];
        CrcFoldWide(Crc, Data, Size, lanes);
        x1 = lanes[0], x2 = lanes[1], x3 = lanes[2], x4 = lanes[3];
    } else {
        x1 = _mm_xor_si128(CrcLoad(Data), _mm_cvtsi32_si128(static_cast<int>(Crc)));
        x2 = CrcLoad(Data + 16), x3 = CrcLoad(Data + 32), x4 = CrcLoad(Data + 48);
        Data += 64;
        Size -= 64;
    }
    for (; Size >= 64; Data += 64, Size -= 64) {
        x1 = CrcFoldLane(x1, by64, CrcLoad(Data));
        x2 = CrcFoldLane(x2, by64, CrcLoad(Data + 16));
        x3 = CrcFoldLane(x3, by64, CrcLoad(Data + 32));
        x4 = CrcFoldLane(x4, by64, CrcLoad(Data + 48));
    }
    // The four lanes into one, then what is left 16 bytes at a time.
    x1 = CrcFoldLane(x1, by16, x2);
    x1 = CrcFoldLane(x1, by16, x3);
    x1 = CrcFoldLane(x1, by16, x4);
    for (; Size >= 16; Data += 16, Size -= 16) x1 = CrcFoldLane(x1, by16, CrcLoad(Data));
    if (Size > 0) x1 = CrcFoldTail(x1, by16, Data, Size);

    // 128 bits to 96, then to 64.
    __m128i x = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by16, 0x10));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), by8, 0x00), _mm_srli_si128(x, 4));
    // Barrett: the quotient by P from its low 32 bits, times P, taken away.
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, q), 1));
}

#else

// Never reached: CrcInstructionsUsed() is false on other CPUs.
uint32_t CrcFold(uint32_t, const uint8_t*, size_t) { std::abort(); }

#endif

}  // namespace voz::compression_detail
