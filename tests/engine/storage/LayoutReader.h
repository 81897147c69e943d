// A reader of the database file written from its documented byte layout
// alone: its offsets, its little-endian loads and its CRC are its own,
// never the engine's format code, so that a slip in the engine's layout
// cannot hide behind the same slip in a test. Where a database cipher is the
// published algorithm, Crypto++ decodes the stored bytes as an independent
// reference.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/rijndael.h>
#include <crypto++/ripemd.h>
#include <crypto++/square.h>

#include "engine/foundation/VOZSecurity.h"

namespace voztest::layout {

using Bytes = std::vector<uint8_t>;

// Database header at 0, 76 bytes.
constexpr int64_t kSignature = 0, kHeaderSize = 16, kVersion = 18, kHdrPageSize = 26, kPageCountInExtent = 28,
                  kTotalPageCount = 30, kLastUsedPageNo = 34, kHdrState = 38, kWriteChangesState = 42,
                  kEncrypted = 43, kHdrReserved = 44;
// Crypto header at 76, 280 bytes.
constexpr int64_t kCrypto = 76;
constexpr int64_t kCryptoHeaderSize = kCrypto + 0, kCryptoAlgorithm = kCrypto + 2, kCryptoMode = kCrypto + 3,
                  kControlBlock = kCrypto + 4, kControlBlockCRC = kCrypto + 260, kCryptoReserved = kCrypto + 264;
constexpr int32_t kControlBlockSize = 256;
// Locked bytes at 356, 20 bytes; the object counter at 376; page 0 at 380.
constexpr int64_t kLockedBytes = 356, kLastObjectID = 376, kFirstPage = 380;
// Page header, 40 bytes.
constexpr int32_t kPageHeaderSize = 40;
constexpr int64_t kPgSignature = 0, kPgState = 4, kPgType = 8, kPgNext = 10, kPgCRC = 14, kPgCRCType = 18,
                  kPgHashType = 19, kPgCipher = 20, kPgMACType = 21, kPgObjectID = 22, kPgRecordPage = 26,
                  kPgRecordItem = 30, kPgReserved = 32;


// Little-endian fields of a byte buffer, read without the engine's helpers.
inline uint64_t LoadLE(const Bytes& b, int64_t at, int width) {
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | b.at(static_cast<size_t>(at + i));
    return v;
}
inline uint16_t U16(const Bytes& b, int64_t at) { return static_cast<uint16_t>(LoadLE(b, at, 2)); }
inline int16_t I16(const Bytes& b, int64_t at) { return static_cast<int16_t>(LoadLE(b, at, 2)); }
inline uint32_t U32(const Bytes& b, int64_t at) { return static_cast<uint32_t>(LoadLE(b, at, 4)); }
inline int32_t I32(const Bytes& b, int64_t at) { return static_cast<int32_t>(LoadLE(b, at, 4)); }
inline void StoreLE(uint8_t* p, uint64_t v, int width) {
    for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline Bytes Slice(const Bytes& b, int64_t at, int64_t count) {
    return Bytes(b.begin() + at, b.begin() + at + count);
}
inline bool AllZero(const Bytes& b, int64_t at, int64_t count) {
    return std::all_of(b.begin() + at, b.begin() + at + count, [](uint8_t x) { return x == 0; });
}

// The file's CRC32: the reflected CRC-32 of polynomial EDB88320, bit by bit,
// from 0 and without the customary inversions.
inline uint32_t RawCRC32(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}
inline uint32_t RawCRC32(const Bytes& b) { return RawCRC32(b.data(), b.size()); }

// ---------------------------------------------------------------------------
// The published ciphers, by Crypto++

inline Bytes RipeMD(int bits, const std::string& text) {
    Bytes d(static_cast<size_t>(bits / 8));
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (bits == 128)
        CryptoPP::RIPEMD128().CalculateDigest(d.data(), p, text.size());
    else
        CryptoPP::RIPEMD256().CalculateDigest(d.data(), p, text.size());
    return d;
}

// Decoding of the database's chaining: feedback F starts as the all-FF
// block; each full block P = D(C) xor F, then F = C xor F; a shorter tail is
// XORed with E(F).
template <class C>
Bytes DecodeChained(const Bytes& key, Bytes data) {
    typename C::Encryption enc(key.data(), key.size());
    typename C::Decryption dec(key.data(), key.size());
    constexpr size_t B = C::BLOCKSIZE;
    uint8_t f[B], block[B];
    std::fill(f, f + B, 0xFF);
    size_t pos = 0;
    for (; pos + B <= data.size(); pos += B) {
        dec.ProcessBlock(&data[pos], block);
        for (size_t i = 0; i < B; ++i) {
            const uint8_t coded = data[pos + i];
            data[pos + i] = block[i] ^ f[i];
            f[i] ^= coded;
        }
    }
    if (pos < data.size()) {
        enc.ProcessBlock(f, block);
        for (size_t i = pos; i < data.size(); ++i) data[i] ^= block[i - pos];
    }
    return data;
}

// The plain bytes of a buffer the database stored with algorithm id alg,
// for the ids whose cipher is the published one: the key is the RIPEMD
// digest of the password, cut to the cipher's key size. Nothing for the
// ids whose ciphers depart from their published algorithms.
inline std::optional<Bytes> PublishedDecode(int alg, const std::string& password, const Bytes& coded) {
    const Bytes r128 = RipeMD(128, password), r256 = RipeMD(256, password);
    switch (alg) {
        case voz::craRijndael_128: return DecodeChained<CryptoPP::Rijndael>(r128, coded);  // AES-128
        case voz::craDES_Single: return DecodeChained<CryptoPP::DES>(Bytes(r128.begin(), r128.begin() + 8), coded);
        case voz::craBlowfish: return DecodeChained<CryptoPP::Blowfish>(r256, coded);
        case voz::craSquare: return DecodeChained<CryptoPP::Square>(r128, coded);
        default: return std::nullopt;
    }
}

}  // namespace voztest::layout
