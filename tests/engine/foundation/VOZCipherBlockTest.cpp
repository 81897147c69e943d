// The seven block ciphers, one block at a time: published vectors, the
// documented vectors of this library's own variants, and Crypto++ on random
// keys and blocks.
#include <gtest/gtest.h>

#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/rijndael.h>
#include <crypto++/square.h>
#include <crypto++/twofish.h>

#include "CipherTestSupport.h"
#include "engine/foundation/VOZCipher.h"

using namespace voz;
using namespace cipher_test;

namespace {

struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

template <class C>
void CheckVectors(std::initializer_list<BlockVector> vectors) {
    for (const BlockVector& v : vectors) {
        const Bytes key = FromHex(v.key), plain = FromHex(v.plain);
        EXPECT_EQ(ToHex(EncodeBlock<C>(key, plain)), v.cipher) << C::ClassInfo.ClassName << " key " << v.key;
        EXPECT_EQ(ToHex(DecodeBlock<C>(key, FromHex(v.cipher))), v.plain) << C::ClassInfo.ClassName << " key " << v.key;
    }
}

// Our cipher and Crypto++'s on random keys of the given lengths and random
// blocks, both directions.
template <class Ours, class Theirs>
void CompareWithCryptoPP(std::initializer_list<size_t> keyLengths, int rounds = 20) {
    std::mt19937 rng(static_cast<uint32_t>(keyLengths.size() * 7919 + sizeof(Ours)));
    for (size_t keyLen : keyLengths)
        for (int i = 0; i < rounds; ++i) {
            const Bytes key = RandomBytes(rng, keyLen);
            typename Theirs::Encryption enc(key.data(), key.size());
            typename Theirs::Decryption dec(key.data(), key.size());
            const Bytes plain = RandomBytes(rng, enc.BlockSize());
            Bytes expected(plain.size());
            enc.ProcessBlock(plain.data(), expected.data());
            EXPECT_EQ(ToHex(EncodeBlock<Ours>(key, plain)), ToHex(expected))
                << Ours::ClassInfo.ClassName << " key " << ToHex(key);
            Bytes back(plain.size());
            dec.ProcessBlock(expected.data(), back.data());
            ASSERT_EQ(back, plain);
            EXPECT_EQ(ToHex(DecodeBlock<Ours>(key, expected)), ToHex(plain)) << Ours::ClassInfo.ClassName;
        }
}

}  // namespace

VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(Rijndael);

// FIPS 197 appendix C (AES-128, AES-192) and the engine's own 32-byte key
// expansion (published AES-256 would give 8EA2B7CA516745BFEAFC49904B496089).
TEST_P(Rijndael, FIPS197AndTheLibrarysLongKeyExpansion) {
    CheckVectors<TCipher_Rijndael>({
        {"000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF", "69C4E0D86A7B0430D8CDB78070B4C55A"},
        {"000102030405060708090A0B0C0D0E0F1011121314151617", "00112233445566778899AABBCCDDEEFF",
         "DDA97CA4864CDFE06EAF70A0EC0D7191"},
        {"2B7E151628AED2A6ABF7158809CF4F3C", "3243F6A8885A308D313198A2E0370734", "3925841D02DC09FBDC118597196A0B32"},
        {"000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", "00112233445566778899AABBCCDDEEFF",
         "7DB8CA4EBC1555CD9B4E8C321B572299"},
    });
}

TEST_P(Rijndael, AgreesWithCryptoPPFor128And192BitKeys) {
    CompareWithCryptoPP<TCipher_Rijndael, CryptoPP::Rijndael>({16, 24});
}

// Keys of other lengths are padded with zero bytes to 16, 24 or 32; 17 to 24
// bytes run the published 12-round cipher, 25 to 31 the 32-byte expansion.
TEST_P(Rijndael, ShortKeysArePaddedWithZeros) {
    std::mt19937 rng(99);
    const Bytes plain = RandomBytes(rng, 16);
    for (size_t len : {0, 5, 15, 17, 20, 23, 25, 31}) {
        Bytes key = RandomBytes(rng, len);
        Bytes padded = key;
        padded.resize(len <= 16 ? 16 : len <= 24 ? 24 : 32, 0);
        EXPECT_EQ(EncodeBlock<TCipher_Rijndael>(key, plain), EncodeBlock<TCipher_Rijndael>(padded, plain)) << len;
        TCipher_Rijndael c;
        c.Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
        EXPECT_EQ(c.Rounds(), len <= 16 ? 10 : len <= 24 ? 12 : 14);
        if (len > 16 && len <= 24) {
            CryptoPP::Rijndael::Encryption ref(padded.data(), padded.size());
            Bytes expected(16);
            ref.ProcessBlock(plain.data(), expected.data());
            EXPECT_EQ(EncodeBlock<TCipher_Rijndael>(key, plain), expected) << "20-byte key runs AES-192";
        }
    }
}

// Vectors are checked in both directions. The last two use the all-zero and all-ones keys on
// all-zero and all-ones blocks.
TEST(DES, PublishedVectors) {
    CheckVectors<TCipher_1DES>({
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    });
    // The low bit of every key byte is a parity position and is ignored.
    const Bytes plain = FromHex("0123456789ABCDEF");
    // The second key flips only the low bit of each byte of the first (13 to 12, 34 to 35, and so
    // on to F1 to F0). If DES used those bits, the two ciphertexts would differ.
    EXPECT_EQ(EncodeBlock<TCipher_1DES>(FromHex("133457799BBCDFF1"), plain),
              EncodeBlock<TCipher_1DES>(FromHex("123556789ABDDEF0"), plain));
}

TEST(DES, AgreesWithCryptoPP) {
    // Single DES takes 8-byte keys and triple DES 24-byte keys, checked against Crypto++'s EDE3.
    // Fifty rounds each, since both have one key length.
    CompareWithCryptoPP<TCipher_1DES, CryptoPP::DES>({8}, 50);
    CompareWithCryptoPP<TCipher_3DES, CryptoPP::DES_EDE3>({24}, 50);
}

// A 16-byte key leaves key 3 as eight zero bytes: not two-key triple DES.
TEST(DES, TripleDESWithSixteenByteKey) {
    // Each case checks two things. The 16-byte key must act like the same key padded with 8 zero
    // bytes. It must also differ from Crypto++'s two-key EDE2, which reuses the first key as the
    // third.
    std::mt19937 rng(3);
    for (int i = 0; i < 10; ++i) {
        const Bytes key16 = RandomBytes(rng, 16), plain = RandomBytes(rng, 8);
        Bytes key24 = key16;
        key24.resize(24, 0);
        const Bytes ours = EncodeBlock<TCipher_3DES>(key16, plain);
        EXPECT_EQ(ours, EncodeBlock<TCipher_3DES>(key24, plain));
        Bytes twoKey(8);
        // A temporary Crypto++ encryptor is built and used once per case.
        CryptoPP::DES_EDE2::Encryption(key16.data(), 16).ProcessBlock(plain.data(), twoKey.data());
        EXPECT_NE(ours, twoKey);
    }
}

// The 24-byte-block triple DES: three DES layers over three 8-byte lanes with
// only the second and third words exchanged between the layers. Rebuilt here
// from Crypto++'s single DES.
TEST(DES, ThreeLaneTripleDESMovesOnlyTheMiddleWords) {
    std::mt19937 rng(11);
    // Encrypts or decrypts each of the three 8-byte lanes in place with one 8-byte key, using
    // independent single DES.
    auto lanes = [](const Bytes& key8, bool encrypt, Bytes& block) {
        for (int lane = 0; lane < 3; ++lane) {
            uint8_t* p = block.data() + 8 * lane;
            if (encrypt)
                CryptoPP::DES::Encryption(key8.data(), 8).ProcessBlock(p);
            else
                CryptoPP::DES::Decryption(key8.data(), 8).ProcessBlock(p);
        }
    };
    // Swaps bytes 4 to 7 with bytes 8 to 11. That is the second half of lane one against the first
    // half of lane two. Lane three is never touched.
    auto exchange = [](Bytes& block) { std::swap_ranges(block.begin() + 4, block.begin() + 8, block.begin() + 8); };
    for (int i = 0; i < 20; ++i) {
        const Bytes key = RandomBytes(rng, 24), plain = RandomBytes(rng, 24);
        const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16),
            k3(key.begin() + 16, key.end());
        // The model builds encrypt with k1, exchange, decrypt with k2, exchange, then encrypt with
        // k3.
        Bytes expected = plain;
        lanes(k1, true, expected);
        exchange(expected);
        lanes(k2, false, expected);
        exchange(expected);
        lanes(k3, true, expected);
        EXPECT_EQ(ToHex(EncodeBlock<TCipher_3TDES>(key, plain)), ToHex(expected));
        EXPECT_EQ(ToHex(DecodeBlock<TCipher_3TDES>(key, expected)), ToHex(plain));
    }
    // With three equal keys the last lane is single DES; the first two are not.
    const Bytes k = RandomBytes(rng, 8), plain = RandomBytes(rng, 24);
    // Builds a 24-byte key from the same 8 bytes three times.
    Bytes key3 = k;
    key3.insert(key3.end(), k.begin(), k.end());
    key3.insert(key3.end(), k.begin(), k.end());
    const Bytes coded = EncodeBlock<TCipher_3TDES>(key3, plain);
    Bytes single = plain;
    lanes(k, true, single);
    // Lane three never takes part in an exchange. With equal keys, its encrypt-decrypt-encrypt
    // collapses to a single encrypt. The exchanges keep lanes one and two from collapsing.
    EXPECT_TRUE(std::equal(coded.begin() + 16, coded.end(), single.begin() + 16));
    EXPECT_FALSE(std::equal(coded.begin(), coded.begin() + 8, single.begin()));
    EXPECT_FALSE(std::equal(coded.begin() + 8, coded.begin() + 16, single.begin() + 8));
    EXPECT_EQ(DecodeBlock<TCipher_3TDES>(key3, coded), plain);
}

// The last vector uses a 26-byte key, longer than a DES-sized key.
TEST(Blowfish, PublishedVectors) {
    CheckVectors<TCipher_Blowfish>({
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        // "abcdefghijklmnopqrstuvwxyz" and "BLOWFISH"
        {"6162636465666768696A6B6C6D6E6F707172737475767778797A", "424C4F5746495348", "324ED0FEF413A203"},
    });
}

TEST(Blowfish, AgreesWithCryptoPP) {
    // These lengths span from the shortest key Crypto++ accepts here up to the 56-byte maximum.
    CompareWithCryptoPP<TCipher_Blowfish, CryptoPP::Blowfish>({4, 8, 16, 32, 56});
    // Keys shorter than Crypto++ accepts: cycling through 1 to 3 key bytes is
    // the same as the key repeated.
    std::mt19937 rng(5);
    for (size_t len : {1, 2, 3}) {
        const Bytes key = RandomBytes(rng, len), plain = RandomBytes(rng, 8);
        Bytes repeated;
        while (repeated.size() < 4) repeated.insert(repeated.end(), key.begin(), key.end());
        Bytes expected(8);
        CryptoPP::Blowfish::Encryption(repeated.data(), repeated.size()).ProcessBlock(plain.data(), expected.data());
        EXPECT_EQ(EncodeBlock<TCipher_Blowfish>(key, plain), expected) << len;
    }
}

// Blowfish cycles through the key bytes; an empty key has none and must be
// refused, not loop.
TEST(Blowfish, EmptyKeyIsRefused) {
    // A zero key length must throw ECipherException with code 2 and this exact text. The object
    // must stay uninitialised afterwards.
    TCipher_Blowfish c;
    try {
        c.Init("", 0, nullptr);
        // FAIL returns from the test, so the Initialized check below runs only after the expected
        // throw.
        FAIL() << "no exception";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_STREQ(e.what(),
                     "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_Blowfish must be to 1-56 bytes");
    }
    EXPECT_FALSE(c.Initialized());
}

// The published Twofish vectors hold for the published subkey rule; the
// library's rule (halving where the publication doubles) gives the
// documented vectors.
TEST(Twofish, LibrarySubkeysAndPublishedRounds) {
    // Each vector has a zero block and a zero key at one of the three key lengths. These outputs
    // come from the library's own subkey rule, so they are checked through the class.
    CheckVectors<TCipher_Twofish>({
        {"00000000000000000000000000000000", "00000000000000000000000000000000", "9CCCA731B3D900D85D912173155BA26D"},
        {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "5D2C44D912FF30276151C44190769617"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
         "80B70A7BC36430FF520DEF79BC67F700"},
    });

    // Schedules with the final argument true, the rule this test treats as published. It encodes
    // one block, checks that decoding restores it, and returns the hex.
    auto published = [](const Bytes& key, const Bytes& plain) {
        // The 1064 words equal 4256 bytes. That matches the user context size expected for
        // TCipher_Twofish in ContextsAndStubs.
        std::vector<uint32_t> user(1064);
        cipher_detail::TwofishSchedule(user.data(), key.data(), static_cast<int32_t>(key.size()), true);
        Bytes b = plain;
        cipher_detail::TwofishEncode(user.data(), b.data());
        Bytes back = b;
        cipher_detail::TwofishDecode(user.data(), back.data());
        EXPECT_EQ(back, plain);
        return ToHex(b);
    };
    const Bytes zero16(16, 0);
    // These are the published vectors for 128-, 192- and 256-bit keys.
    EXPECT_EQ(published(zero16, zero16), "9F589F5CF6122C32B6BFEC2F2AE8C35A");
    EXPECT_EQ(published(FromHex("0123456789ABCDEFFEDCBA98765432100011223344556677"), zero16),
              "CFD1D2E5A9BE9CDF501F13B892BD2248");
    EXPECT_EQ(published(FromHex("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF"), zero16),
              "37527BE0052334B89F0CFCCAE87CFA20");

    // Everything but the subkey step (q permutations, MDS, RS code, key
    // dependent tables, rounds) against Crypto++.
    std::mt19937 rng(17);
    // Random keys at all three lengths must match Crypto++ through the published rule. This shows
    // that only the subkey step separates the class from the standard.
    for (size_t len : {16, 24, 32})
        for (int i = 0; i < 20; ++i) {
            const Bytes key = RandomBytes(rng, len), plain = RandomBytes(rng, 16);
            Bytes expected(16);
            CryptoPP::Twofish::Encryption(key.data(), key.size()).ProcessBlock(plain.data(), expected.data());
            EXPECT_EQ(published(key, plain), ToHex(expected)) << ToHex(key);
        }
}

// Length 0 pads to 16 zero bytes, and 17 and 25 cross into the 24- and 32-byte forms. Decoding
// with the unpadded key must still invert.
TEST(Twofish, KeysArePaddedAndDecodeInverts) {
    std::mt19937 rng(23);
    for (size_t len : {0, 1, 10, 16, 17, 24, 25, 31, 32}) {
        const Bytes key = RandomBytes(rng, len), plain = RandomBytes(rng, 16);
        Bytes padded = key;
        padded.resize(len <= 16 ? 16 : len <= 24 ? 24 : 32, 0);
        const Bytes coded = EncodeBlock<TCipher_Twofish>(key, plain);
        // Encoding with the original key must equal encoding with the key padded to 16, 24 or 32
        // bytes.
        EXPECT_EQ(coded, EncodeBlock<TCipher_Twofish>(padded, plain)) << len;
        EXPECT_EQ(DecodeBlock<TCipher_Twofish>(key, coded), plain) << len;
    }
}

// There is one published vector for the 16-byte key.
TEST(Square, PublishedVectorAndCryptoPP) {
    CheckVectors<TCipher_Square>({
        {"000102030405060708090A0B0C0D0E0F", "000102030405060708090A0B0C0D0E0F", "7C3491D94994E70F0EC2E7A5CCB5A14F"},
    });
    // Square takes only a 16-byte key, so Crypto++ is compared at that single length.
    CompareWithCryptoPP<TCipher_Square, CryptoPP::Square>({16}, 50);
    // A shorter key is padded with zero bytes to 16.
    std::mt19937 rng(29);
    const Bytes key = RandomBytes(rng, 9), plain = RandomBytes(rng, 16);
    Bytes padded = key;
    padded.resize(16, 0);
    // The 9-byte key gains 7 zero bytes.
    EXPECT_EQ(EncodeBlock<TCipher_Square>(key, plain), EncodeBlock<TCipher_Square>(padded, plain));
}

TEST(BlockCiphers, ContextsAndStubs) {
    // Each row holds the expected block buffer size, key size and user context size reported by
    // GetContext. It also holds the text SelfTest must throw.
    struct Row {
        TCipherClass cls;
        int32_t buf, key, user;
        const char* testVector;
    };
    const Row rows[] = {
        {&TCipher_Rijndael::ClassInfo, 16, 32, 480, "TCipher_Rijndael.TestVector not implemented 20"},
        {&TCipher_Blowfish::ClassInfo, 8, 56, 4168, "TCipher_Blowfish.TestVector not implemented 21"},
        {&TCipher_1DES::ClassInfo, 8, 8, 256, "TCipher_1DES.TestVector not implemented"},
        {&TCipher_3DES::ClassInfo, 8, 24, 768, "TCipher_3DES.TestVector not implemented 24"},
        {&TCipher_3TDES::ClassInfo, 24, 24, 768, "TCipher_3TDES.TestVector not implemented 25"},
        {&TCipher_Twofish::ClassInfo, 16, 32, 4256, "TCipher_Twofish.TestVector not implemented 26"},
        {&TCipher_Square::ClassInfo, 16, 16, 288, "TCipher_Square.TestVector not implemented 27"},
    };
    for (const Row& r : rows) {
        int32_t buf, key, user;
        // GetContext returns its three sizes through the reference arguments.
        r.cls->GetContext(buf, key, user);
        EXPECT_EQ(buf, r.buf) << r.cls->ClassName;
        EXPECT_EQ(key, r.key) << r.cls->ClassName;
        EXPECT_EQ(user, r.user) << r.cls->ClassName;
        // MaxKeySize must agree with the key size GetContext reports.
        EXPECT_EQ(TCipher::MaxKeySize(r.cls), r.key);
        // Sets the global flag before SelfTest so the test can see whether SelfTest leaves it as
        // found. It is set back to false after each row.
        CheckCipherKeySize = true;
        try {
            // SelfTest must throw. ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining
            // classes.
            TCipher::SelfTest(r.cls);
            ADD_FAILURE() << "no exception";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), r.testVector);
        }
        EXPECT_TRUE(CheckCipherKeySize) << "SelfTest restores the flag";
        CheckCipherKeySize = false;
    }
}
