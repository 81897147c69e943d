// DES (FIPS 46-3) and the two triple forms of the cipher library, on tables
// built at compile time from the published permutations and S-boxes.
#include <array>
#include <cstring>
#include <utility>

#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCipherBlockWords.h"
#include "platform/rtl/Endian.h"

namespace voz {

namespace {

using namespace block_words;


constexpr uint8_t kDesIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
constexpr uint8_t kDesPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                 35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kDesPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                 26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
constexpr uint8_t kDesShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kDesP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                               2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
constexpr uint8_t kDesS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0,  5, 10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// A bit permutation of a 64-bit block (bit 1 = most significant), as eight
// tables indexed by the input bytes.
struct BlockPermutation {
    uint64_t T[8][256];
};

constexpr BlockPermutation MakeBlockPermutation(const uint8_t (&from)[64]) {
    BlockPermutation p{};
    for (int out = 1; out <= 64; ++out) {
        const int in = from[out - 1];
        const int byte = (in - 1) / 8;
        const int mask = 0x80 >> ((in - 1) % 8);
        for (int v = 0; v < 256; ++v)
            if (v & mask) p.T[byte][v] |= uint64_t(1) << (64 - out);
    }
    return p;
}

constexpr std::array<uint8_t, 64> InverseIP() {
    std::array<uint8_t, 64> fp{};
    for (int k = 1; k <= 64; ++k) fp[kDesIP[k - 1] - 1] = static_cast<uint8_t>(k);
    return fp;
}

constexpr BlockPermutation MakeFP() {
    constexpr std::array<uint8_t, 64> fp = InverseIP();
    uint8_t from[64]{};
    for (int i = 0; i < 64; ++i) from[i] = fp[i];
    return MakeBlockPermutation(from);
}

constexpr BlockPermutation kDesIPT = MakeBlockPermutation(kDesIP);
constexpr BlockPermutation kDesFPT = MakeFP();

// S-box i combined with the P permutation; the result is rotated left by one
// bit because the rounds keep both halves rotated so that every S-box's six
// input bits sit together in one byte.
struct DesSP {
    uint32_t T[8][64];
};

constexpr DesSP MakeDesSP() {
    DesSP sp{};
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < 64; ++x) {
            const int row = ((x >> 4) & 2) | (x & 1);
            const int col = (x >> 1) & 15;
            const uint32_t s = kDesS[i][row * 16 + col];
            // Pre-P word: S-box i's four bits at DES bits 4i+1..4i+4.
            const uint32_t pre = s << (28 - 4 * i);
            uint32_t out = 0;
            for (int k = 1; k <= 32; ++k)
                if ((pre >> (32 - kDesP[k - 1])) & 1) out |= uint32_t(1) << (32 - k);
            sp.T[i][x] = ROL(out, 1);
        }
    return sp;
}

constexpr DesSP kDesSP = MakeDesSP();

inline uint64_t Permute(const BlockPermutation& p, uint64_t x) {
    uint64_t r = 0;
    for (int b = 0; b < 8; ++b) r |= p.T[b][(x >> (56 - 8 * b)) & 0xFF];
    return r;
}

// Four S-boxes combined with P on the four 6-bit groups of w, one group per
// byte: the even-numbered boxes (Odd 0) or the odd-numbered ones (Odd 1).
inline uint32_t DesSBoxes(uint32_t w, int Odd) {
    return kDesSP.T[6 + Odd][w & 63] | kDesSP.T[4 + Odd][(w >> 8) & 63] | kDesSP.T[2 + Odd][(w >> 16) & 63] |
           kDesSP.T[Odd][(w >> 24) & 63];
}

// The round function on a rotated half with one round's two subkey words.
inline uint32_t DesF(uint32_t r, const uint32_t* K) { return DesSBoxes(ROR(r, 4) ^ K[0], 0) | DesSBoxes(r ^ K[1], 1); }

// Sixteen rounds on the halves after the initial permutation; the result is
// the pre-output block (R16, L16) ready for the final permutation.
inline void DesRounds(const uint32_t* K, uint32_t& left, uint32_t& right) {
    uint32_t l = ROL(left, 1), r = ROL(right, 1);
    for (int round = 0; round < 16; round += 2, K += 4) {
        l ^= DesF(r, K);
        r ^= DesF(l, K + 2);
    }
    left = ROR(r, 1);
    right = ROR(l, 1);
}

inline void PermuteHalves(const BlockPermutation& p, uint32_t& hi, uint32_t& lo) {
    const uint64_t x = Permute(p, (uint64_t(hi) << 32) | lo);
    hi = static_cast<uint32_t>(x >> 32);
    lo = static_cast<uint32_t>(x);
}

// DES layers on one lane held as two big-endian words: the initial
// permutation, the rounds of each schedule in turn (between two layers the
// final and the initial permutation cancel), the final permutation.
template <class... Schedules>
inline void DesWords(uint32_t& hi, uint32_t& lo, Schedules... K) {
    PermuteHalves(kDesIPT, hi, lo);
    (DesRounds(K, hi, lo), ...);
    PermuteHalves(kDesFPT, hi, lo);
}

template <class... Schedules>
inline void DesBlock(uint8_t* data, Schedules... K) {
    uint32_t hi = LoadBE32(data), lo = LoadBE32(data + 4);
    DesWords(hi, lo, K...);
    StoreBE32(data, hi);
    StoreBE32(data + 4, lo);
}

}  // namespace

void TCipher_1DES::MakeKey(const uint8_t* Data, uint32_t* Key, bool Reverse) {
    uint64_t k = 0;
    for (int i = 0; i < 8; ++i) k = (k << 8) | Data[i];
    uint64_t cd = 0;
    for (int i = 0; i < 56; ++i) cd = (cd << 1) | ((k >> (64 - kDesPC1[i])) & 1);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF, d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kDesShifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        const uint64_t both = (uint64_t(c) << 28) | d;
        uint64_t sub = 0;
        for (int i = 0; i < 48; ++i) sub = (sub << 1) | ((both >> (56 - kDesPC2[i])) & 1);
        uint32_t g[8];
        for (int i = 0; i < 8; ++i) g[i] = static_cast<uint32_t>(sub >> (42 - 6 * i)) & 63;
        const int at = 2 * (Reverse ? 15 - round : round);
        Key[at] = g[0] << 24 | g[2] << 16 | g[4] << 8 | g[6];
        Key[at + 1] = g[1] << 24 | g[3] << 16 | g[5] << 8 | g[7];
        SecureZero(g, sizeof g);
    }
}

void TCipher_1DES::MakeSchedule(const uint8_t* Key, int32_t Size) {
    const PaddedKey<8> key(Key, Size);
    MakeKey(key.Bytes, UserWords(), false);
    MakeKey(key.Bytes, UserWords() + 32, true);
}

void TCipher_1DES::Encode(void* Data) const { DesBlock(static_cast<uint8_t*>(Data), UserWords()); }
void TCipher_1DES::Decode(void* Data) const { DesBlock(static_cast<uint8_t*>(Data), UserWords() + 32); }

void TCipher_3DES::MakeSchedule(const uint8_t* Key, int32_t Size) {
    // A 16-byte key leaves key 3 as eight zero bytes (not a copy of key 1).
    const PaddedKey<24> key(Key, Size);
    const uint8_t* k = key.Bytes;
    uint32_t* u = UserWords();
    // Key 1 encrypt, key 2 decrypt, key 3 encrypt, then the mirror image.
    MakeKey(k, u, false);
    MakeKey(k + 8, u + 32, true);
    MakeKey(k + 16, u + 64, false);
    MakeKey(k + 16, u + 96, true);
    MakeKey(k + 8, u + 128, false);
    MakeKey(k, u + 160, true);
}

void TCipher_3DES::Encode(void* Data) const {
    const uint32_t* u = UserWords();
    DesBlock(static_cast<uint8_t*>(Data), u, u + 32, u + 64);
}

void TCipher_3DES::Decode(void* Data) const {
    const uint32_t* u = UserWords();
    DesBlock(static_cast<uint8_t*>(Data), u + 96, u + 128, u + 160);
}

namespace {

// Three DES layers over the lanes (w0, w1), (w2, w3), (w4, w5), with w1 and
// w2 exchanged between the layers. Only w1 and w2 move: w3 and w4 stay in
// their lanes. Databases of algorithm id 3 depend on exactly this movement.
void ThreeLaneDes(uint8_t* p, const uint32_t* k1, const uint32_t* k2, const uint32_t* k3) {
    uint32_t w[6];
    for (int i = 0; i < 6; ++i) w[i] = LoadBE32(p + 4 * i);
    const uint32_t* layers[3] = {k1, k2, k3};
    for (int layer = 0; layer < 3; ++layer) {
        if (layer > 0) std::swap(w[1], w[2]);
        for (int lane = 0; lane < 3; ++lane) DesWords(w[2 * lane], w[2 * lane + 1], layers[layer]);
    }
    for (int i = 0; i < 6; ++i) StoreBE32(p + 4 * i, w[i]);
}

}  // namespace

void TCipher_3TDES::Encode(void* Data) const {
    const uint32_t* u = UserWords();
    ThreeLaneDes(static_cast<uint8_t*>(Data), u, u + 32, u + 64);
}

void TCipher_3TDES::Decode(void* Data) const {
    const uint32_t* u = UserWords();
    ThreeLaneDes(static_cast<uint8_t*>(Data), u + 96, u + 128, u + 160);
}

}  // namespace voz
