// What the block ciphers' files share: big-endian words of a block, a byte
// of a word, and a key padded with zero bytes to its schedule's length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/foundation/VOZCipher.h"
#include "platform/rtl/Endian.h"

namespace voz::block_words {

inline uint32_t LoadBE32(const uint8_t* p) { return BSwapInt(rtl::LoadU32(p)); }
inline void StoreBE32(uint8_t* p, uint32_t v) { rtl::StoreU32(p, BSwapInt(v)); }
constexpr uint8_t Byte(uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); }

// The key bytes copied into a zeroed area of N bytes, so that a shorter key
// is padded with zero bytes; wiped once the schedule is built.
template <size_t N>
struct PaddedKey {
    uint8_t Bytes[N] = {};
    PaddedKey(const uint8_t* Key, int32_t Size) {
        if (Size > 0) std::memcpy(Bytes, Key, std::min(static_cast<size_t>(Size), N));
    }
    ~PaddedKey() { SecureZero(Bytes, N); }
    PaddedKey(const PaddedKey&) = delete;
    PaddedKey& operator=(const PaddedKey&) = delete;
};

}  // namespace voz::block_words
