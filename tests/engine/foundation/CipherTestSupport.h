// Helpers shared by the cipher library's tests: hex texts, seeded random
// bytes, one-block coding through a cipher object, RIPEMD digests by
// Crypto++, and the fixture that runs a test on both of Rijndael's paths.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <crypto++/ripemd.h>

#include "engine/foundation/VOZCipher.h"

namespace cipher_test {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::invalid_argument("bad hex digit");
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ' ') { --i; continue; }
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }
inline std::string ToHex(const std::string& b) { return ToHex(reinterpret_cast<const uint8_t*>(b.data()), b.size()); }

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
}

// Sets the raw key (no key hash) and codes one block.
template <class C>
Bytes CodeBlock(const Bytes& key, const Bytes& block, bool encode) {
    C c;
    c.Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
    Bytes b = block;
    if (encode)
        c.Encode(b.data());
    else
        c.Decode(b.data());
    return b;
}
template <class C>
Bytes EncodeBlock(const Bytes& key, const Bytes& block) { return CodeBlock<C>(key, block, true); }
template <class C>
Bytes DecodeBlock(const Bytes& key, const Bytes& block) { return CodeBlock<C>(key, block, false); }

// The RIPEMD-128 or RIPEMD-256 digest of a text, by Crypto++.
inline Bytes RipeMD(int bits, const std::string& text) {
    Bytes d(static_cast<size_t>(bits / 8));
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    if (bits == 128)
        CryptoPP::RIPEMD128().CalculateDigest(d.data(), p, text.size());
    else
        CryptoPP::RIPEMD256().CalculateDigest(d.data(), p, text.size());
    return d;
}

// Rijndael's two ways of coding (UseRijndaelInstructions): a suite whose
// fixture derives from this one runs each of its tests on both; the run on
// the instructions is skipped on a CPU without them.
enum class RijndaelPath { Tables, Instructions };

class OnBothRijndaelPaths : public ::testing::TestWithParam<RijndaelPath> {
protected:
    void SetUp() override {
        const bool instructions = GetParam() == RijndaelPath::Instructions;
        if (instructions && !voz::cipher_detail::RijndaelInstructionsAvailable())
            GTEST_SKIP() << "this CPU has no AES instructions";
        ASSERT_EQ(voz::cipher_detail::UseRijndaelInstructions(instructions), instructions);
    }
    void TearDown() override { voz::cipher_detail::UseRijndaelInstructions(true); }
};

inline void PrintTo(RijndaelPath Path, std::ostream* Out) {
    *Out << (Path == RijndaelPath::Tables ? "tables" : "instructions");
}

inline std::string RijndaelPathName(const ::testing::TestParamInfo<RijndaelPath>& info) {
    return info.param == RijndaelPath::Tables ? "Tables" : "Instructions";
}

}  // namespace cipher_test

// A suite of TEST_P tests on both of Rijndael's paths.
#define VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(Suite)                                                                  \
    class Suite : public cipher_test::OnBothRijndaelPaths {};                                                  \
    INSTANTIATE_TEST_SUITE_P(Paths, Suite,                                                                     \
                             ::testing::Values(cipher_test::RijndaelPath::Tables,                              \
                                               cipher_test::RijndaelPath::Instructions),                       \
                             cipher_test::RijndaelPathName)
