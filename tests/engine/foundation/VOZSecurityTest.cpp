// The engine's buffer routines: every algorithm id rebuilt from independent
// parts (in place and into another buffer), round trips over page-sized and
// odd lengths, the key cache, and the failure results.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <thread>

#include <crypto++/aes.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/square.h>

#include "CipherTestSupport.h"
#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCipherKey.h"
#include "engine/foundation/VOZSecurity.h"

using namespace voz;
using namespace cipher_test;

namespace {

constexpr TVOZCryptoAlgorithm kAll[] = {craRijndael_128, craRijndael_256, craDES_Single, craDES_Triple,
                                       craBlowfish,     craTwofish_128,  craTwofish_256, craSquare};

// One algorithm id written out: key = the first bytes of the key hash's
// digest (Crypto++), block cipher (Crypto++ for the published ones, ours with
// a raw key for the library's variants), cmCTS from the all-FF vector.
Bytes Reference(TVOZCryptoAlgorithm alg, const std::string& password, const Bytes& plain) {
    std::function<void(uint8_t*)> encode;
    size_t block = 16;
    std::shared_ptr<void> keep;
    auto ours = [&](auto cipher, const Bytes& key) {
        auto c = std::make_shared<decltype(cipher)>();
        c->Init(key.data(), static_cast<int32_t>(key.size()), nullptr);
        keep = c;
        encode = [c](uint8_t* b) { c->Encode(b); };
        block = static_cast<size_t>(c->BufSize());
    };
    auto theirs = [&](auto* tag, const Bytes& key) {
        using E = std::remove_pointer_t<decltype(tag)>;
        auto c = std::make_shared<E>(key.data(), key.size());
        keep = c;
        encode = [c](uint8_t* b) { c->ProcessBlock(b); };
        block = c->BlockSize();
    };
    const Bytes r128 = RipeMD(128, password), r256 = RipeMD(256, password);
    switch (alg) {
        case craRijndael_128: theirs(static_cast<CryptoPP::AES::Encryption*>(nullptr), r128); break;
        case craRijndael_256: ours(TCipher_Rijndael(), r256); break;
        case craDES_Single: theirs(static_cast<CryptoPP::DES::Encryption*>(nullptr), Bytes(r128.begin(), r128.begin() + 8)); break;
        case craDES_Triple: ours(TCipher_3TDES(), r128); break;
        case craBlowfish: theirs(static_cast<CryptoPP::Blowfish::Encryption*>(nullptr), r256); break;
        case craTwofish_128: ours(TCipher_Twofish(), r128); break;
        case craTwofish_256: ours(TCipher_Twofish(), r256); break;
        case craSquare: theirs(static_cast<CryptoPP::Square::Encryption*>(nullptr), r128); break;
    }
    Bytes f(block, 0xFF), out(plain.size()), w(block);
    size_t pos = 0;
    for (; pos + block <= plain.size(); pos += block) {
        for (size_t i = 0; i < block; ++i) w[i] = plain[pos + i] ^ f[i];
        encode(w.data());
        for (size_t i = 0; i < block; ++i) {
            out[pos + i] = w[i];
            f[i] ^= w[i];
        }
    }
    if (pos < plain.size()) {
        w = f;
        encode(w.data());
        for (size_t i = pos; i < plain.size(); ++i) out[i] = plain[i] ^ w[i - pos];
    }
    return out;
}

// A key hash with an empty digest.
struct NoDigest : THash_MD4 {
    using THash_MD4::THash_MD4;
    THashClass ClassType() const override { return &Info; }
    static int32_t Size() { return 0; }
    static THash* Make(TProtection* p) { return new NoDigest(p); }
    static const THashClassInfo Info;
};
const THashClassInfo NoDigest::Info = {"NoDigest", &NoDigest::Size, &NoDigest::Make};

}  // namespace

VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(VOZSecurity);

TEST_P(VOZSecurity, EveryAlgorithmMatchesItsParts) {
    std::mt19937 rng(73);
    for (TVOZCryptoAlgorithm alg : kAll)
        for (const std::string password : {"", "a", "my database password", "\xD8\xB1\xD9\x85\xD8\xB2"})
            // 256: the control block of the crypto header; 4056: a page's data.
            for (size_t len : {1, 8, 23, 24, 40, 256, 4056}) {
                const Bytes plain = RandomBytes(rng, len);
                Bytes b = plain;
                ASSERT_TRUE(VOZInternalEncryptBuffer(alg, b.data(), static_cast<int32_t>(len), password));
                EXPECT_EQ(ToHex(b), ToHex(Reference(alg, password, plain)))
                    << CryptoAlgorithmNames[alg] << " password '" << password << "' length " << len;
                // Into another buffer: the same bytes, the source left plain.
                Bytes to(len);
                ASSERT_TRUE(
                    VOZInternalEncryptBufferTo(alg, plain.data(), to.data(), static_cast<int32_t>(len), password));
                EXPECT_EQ(to, b) << CryptoAlgorithmNames[alg] << " length " << len;
                // A kept key: the same bytes, and back.
                TVOZCipherKey key;
                ASSERT_TRUE(key.Take(alg, TVOZPassword(password, alg)));
                Bytes kept(len);
                ASSERT_TRUE(key.EncryptTo(plain.data(), kept.data(), static_cast<int32_t>(len)));
                EXPECT_EQ(kept, b) << CryptoAlgorithmNames[alg] << " length " << len;
                // Back into another buffer, the coded bytes left as they
                // are, then in place.
                Bytes back(len);
                ASSERT_TRUE(key.DecryptTo(kept.data(), back.data(), static_cast<int32_t>(len)));
                EXPECT_EQ(back, plain) << CryptoAlgorithmNames[alg] << " length " << len;
                EXPECT_EQ(kept, b) << CryptoAlgorithmNames[alg] << " length " << len;
                ASSERT_TRUE(key.Decrypt(kept.data(), static_cast<int32_t>(len)));
                EXPECT_EQ(kept, plain) << CryptoAlgorithmNames[alg] << " length " << len;
            }
}

// A kept key codes many buffers in one call (EncryptManyTo) as it codes each
// alone (EncryptTo) and as the algorithm written out codes it: every id the
// key accepts (an unknown one codes nothing), lane counts 1 to 9, lengths
// with a tail for every block size (5), with none (48) and a page's data,
// in place and apart.
TEST_P(VOZSecurity, ManyBuffersAsEachAlone) {
    std::mt19937 rng(74);
    std::vector<TVOZCryptoAlgorithm> algs(std::begin(kAll), std::end(kAll));
    algs.push_back(static_cast<TVOZCryptoAlgorithm>(8));
    for (const TVOZCryptoAlgorithm alg : algs) {
        const bool known = alg <= craSquare;
        TVOZCipherKey key;
        ASSERT_TRUE(key.Take(alg, TVOZPassword("my database password", alg)));
        for (const size_t len : {5, 48, 4056})
            for (int32_t lanes = 1; lanes <= 9; ++lanes)
                for (const bool inPlace : {true, false}) {
                    std::vector<Bytes> plain, out;
                    for (int32_t i = 0; i < lanes; ++i) {
                        plain.push_back(RandomBytes(rng, len));
                        out.push_back(inPlace ? plain.back() : Bytes(len, 0));
                    }
                    std::vector<const void*> from;
                    std::vector<void*> to;
                    for (int32_t i = 0; i < lanes; ++i) {
                        from.push_back(inPlace ? out[i].data() : plain[i].data());
                        to.push_back(out[i].data());
                    }
                    ASSERT_TRUE(key.EncryptManyTo(from.data(), to.data(), lanes, static_cast<int32_t>(len)));
                    for (int32_t i = 0; i < lanes; ++i) {
                        const std::string what = std::to_string(alg) + " length " + std::to_string(len) + " lane " +
                                                 std::to_string(i) + " of " + std::to_string(lanes) +
                                                 (inPlace ? " in place" : "");
                        Bytes alone(len);
                        ASSERT_TRUE(key.EncryptTo(plain[i].data(), alone.data(), static_cast<int32_t>(len)));
                        ASSERT_EQ(out[i], alone) << what;
                        ASSERT_EQ(out[i], known ? Reference(alg, "my database password", plain[i]) : plain[i]) << what;
                    }
                }
    }
    // Failures: no key set, a missing buffer.
    Bytes b(16), c(16);
    const void* from[] = {b.data(), c.data()};
    void* to[] = {b.data(), c.data()};
    TVOZCipherKey none;
    EXPECT_FALSE(none.EncryptManyTo(from, to, 2, 16));
    TVOZCipherKey key;
    ASSERT_TRUE(key.Take(craRijndael_128, TVOZPassword("pw", craRijndael_128)));
    void* missing[] = {b.data(), nullptr};
    EXPECT_FALSE(key.EncryptManyTo(from, missing, 2, 16));
    EXPECT_FALSE(key.EncryptManyTo(nullptr, to, 2, 16));
    EXPECT_TRUE(key.EncryptManyTo(from, to, 0, 16));
    EXPECT_EQ(b, Bytes(16)) << "nothing coded";
}

// A kept key fits the password only as long as neither its text nor the
// algorithm changed; taken again it codes with the password as it is now.
TEST_P(VOZSecurity, KeptKeyFitsOnlyTheUnchangedPassword) {
    const Bytes plain(4056, 0x5A);
    const auto coded = [&](TVOZCryptoAlgorithm alg, const std::string& text) {
        Bytes b = plain;
        EXPECT_TRUE(VOZInternalEncryptBuffer(alg, b.data(), 4056, text));
        return b;
    };
    const auto codedByKey = [&](TVOZCipherKey& key, const TVOZPassword& password, TVOZCryptoAlgorithm alg) {
        Bytes b(plain.size());
        EXPECT_TRUE(key.Take(alg, password));
        EXPECT_TRUE(key.EncryptTo(plain.data(), b.data(), 4056));
        return b;
    };
    TVOZPassword password("first", craRijndael_128);
    TVOZCipherKey key;
    EXPECT_FALSE(key.Fits(craRijndael_128, password));
    EXPECT_EQ(codedByKey(key, password, craRijndael_128), coded(craRijndael_128, "first"));
    EXPECT_TRUE(key.Fits(craRijndael_128, password));
    EXPECT_FALSE(key.Fits(craBlowfish, password));
    EXPECT_EQ(codedByKey(key, password, craBlowfish), coded(craBlowfish, "first"));

    const std::function<void(TVOZPassword&)> changes[] = {
        [](TVOZPassword& p) { p.SetText(std::string_view("second")); },
        [](TVOZPassword& p) { p.SetText(std::u16string_view(u"third")); },
        [](TVOZPassword& p) { p = TVOZPassword("fourth", craBlowfish); },
        // The same text again is still a change: the key is set afresh.
        [](TVOZPassword& p) { p = TVOZPassword("fourth", craBlowfish); },
        [](TVOZPassword& p) { p.Clear(); },
    };
    for (const auto& change : changes) {
        change(password);
        EXPECT_FALSE(key.Fits(craBlowfish, password)) << "'" << password.Password << "'";
        EXPECT_EQ(codedByKey(key, password, craBlowfish), coded(craBlowfish, password.Password));
    }
    // A copy is a password of its own.
    const TVOZPassword copy = password;
    EXPECT_FALSE(key.Fits(craBlowfish, copy));
    key.Reset();
    EXPECT_FALSE(key.Fits(craBlowfish, password));
    Bytes b(plain.size());
    EXPECT_FALSE(key.EncryptTo(plain.data(), b.data(), 4056)) << "no key is set";
    EXPECT_FALSE(key.DecryptTo(plain.data(), b.data(), 4056)) << "no key is set";
    // An id outside 0 to 7 codes nothing.
    ASSERT_TRUE(key.Take(static_cast<TVOZCryptoAlgorithm>(8), password));
    ASSERT_TRUE(key.EncryptTo(plain.data(), b.data(), 4056));
    EXPECT_EQ(b, plain);
    b.assign(b.size(), 0);
    ASSERT_TRUE(key.DecryptTo(plain.data(), b.data(), 4056));
    EXPECT_EQ(b, plain);
}

// cmCTS round trips for every id on 1 to 100 bytes and a whole page's data.
TEST_P(VOZSecurity, RoundTripsOnAllLengths) {
    std::mt19937 rng(79);
    for (TVOZCryptoAlgorithm alg : kAll) {
        std::vector<size_t> lengths;
        for (size_t n = 1; n <= 100; ++n) lengths.push_back(n);
        lengths.push_back(4056);
        for (size_t len : lengths) {
            const Bytes plain = RandomBytes(rng, len);
            Bytes b = plain;
            ASSERT_TRUE(VOZInternalEncryptBuffer(alg, b.data(), static_cast<int32_t>(len), "pw"));
            if (len >= 8) {
                EXPECT_NE(b, plain) << CryptoAlgorithmNames[alg] << " " << len;
            }
            ASSERT_TRUE(VOZInternalDecryptBuffer(alg, b.data(), static_cast<int32_t>(len), "pw"));
            EXPECT_EQ(b, plain) << CryptoAlgorithmNames[alg] << " " << len;
        }
        // Another password does not decode it.
        Bytes page = RandomBytes(rng, 4056), b = page;
        VOZInternalEncryptBuffer(alg, b.data(), 4056, "pw");
        VOZInternalDecryptBuffer(alg, b.data(), 4056, "pw2");
        EXPECT_NE(b, page);
    }
}

// The cache gives the bytes of a fresh cipher, whatever the order of calls,
// keeps a bounded number of schedules and can be emptied.
TEST_P(VOZSecurity, KeyCacheMatchesFreshCiphers) {
    VOZClearCipherKeyCache();
    EXPECT_EQ(security_detail::CachedKeyCount(), 0);
    std::mt19937 rng(83);
    const std::string passwords[] = {"one", "two", "three"};
    for (int i = 0; i < 60; ++i) {
        const TVOZCryptoAlgorithm alg = kAll[rng() % 8];
        const std::string& pw = passwords[rng() % 3];
        const bool encrypt = rng() % 2;
        const Bytes plain = RandomBytes(rng, 1 + rng() % 300);
        Bytes cached = plain, fresh = plain;
        const bool ok = encrypt ? VOZInternalEncryptBuffer(alg, cached.data(), int32_t(cached.size()), pw)
                                : VOZInternalDecryptBuffer(alg, cached.data(), int32_t(cached.size()), pw);
        ASSERT_TRUE(ok);
        ASSERT_TRUE(security_detail::CodeBufferUncached(alg, fresh.data(), int32_t(fresh.size()), pw, encrypt));
        EXPECT_EQ(cached, fresh) << CryptoAlgorithmNames[alg] << " " << pw;
    }
    EXPECT_GT(security_detail::CachedKeyCount(), 0);
    EXPECT_LE(security_detail::CachedKeyCount(), 8);
    VOZClearCipherKeyCache();
    EXPECT_EQ(security_detail::CachedKeyCount(), 0);
}

TEST_P(VOZSecurity, ConcurrentCallersGetTheSameBytes) {
    std::mt19937 rng(89);
    const Bytes page = RandomBytes(rng, 4056);
    std::vector<Bytes> expected;
    for (TVOZCryptoAlgorithm alg : kAll) {
        Bytes b = page;
        security_detail::CodeBufferUncached(alg, b.data(), 4056, "shared", true);
        expected.push_back(b);
    }
    VOZClearCipherKeyCache();
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                const TVOZCryptoAlgorithm alg = kAll[(i + t) % 8];
                Bytes b = page;
                if (!VOZInternalEncryptBuffer(alg, b.data(), 4056, "shared") || b != expected[alg]) ++mismatches;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_P(VOZSecurity, ResultsForOddInput) {
    Bytes b = {1, 2, 3};
    // An unknown id leaves the buffer alone and reports success.
    EXPECT_TRUE(VOZInternalEncryptBuffer(static_cast<TVOZCryptoAlgorithm>(8), b.data(), 3, "pw"));
    EXPECT_TRUE(VOZInternalDecryptBuffer(static_cast<TVOZCryptoAlgorithm>(255), b.data(), 3, "pw"));
    EXPECT_EQ(b, (Bytes{1, 2, 3}));
    Bytes copy(3);
    EXPECT_TRUE(VOZInternalEncryptBufferTo(static_cast<TVOZCryptoAlgorithm>(8), b.data(), copy.data(), 3, "pw"));
    EXPECT_EQ(copy, b);
    // Nothing to code.
    EXPECT_TRUE(VOZInternalEncryptBuffer(craBlowfish, b.data(), 0, "pw"));
    EXPECT_TRUE(VOZInternalEncryptBuffer(craBlowfish, b.data(), -1, "pw"));
    EXPECT_EQ(b, (Bytes{1, 2, 3}));
    // A missing buffer is a failure, not a crash.
    EXPECT_FALSE(VOZInternalEncryptBuffer(craSquare, nullptr, 16, "pw"));
    EXPECT_FALSE(VOZInternalEncryptBufferTo(craSquare, b.data(), nullptr, 16, "pw"));
    EXPECT_FALSE(security_detail::CodeBufferUncached(craSquare, nullptr, 16, "pw", true));
    // A cipher library failure comes back as false: a key hash whose digest is
    // empty leaves Blowfish without a key.
    EXPECT_FALSE(security_detail::CodeBufferUncachedKeyedBy(craBlowfish, &NoDigest::Info, b.data(), 3, "pw", true));
    EXPECT_EQ(b, (Bytes{1, 2, 3}));
    // The key set-up hashes with the algorithm's own hash alone: the
    // default hash takes no part in it, whatever it is.
    const THashClass saved = DefaultHashClass;
    DefaultHashClass = &NoDigest::Info;
    Bytes viaDefault = {1, 2, 3}, expected = {1, 2, 3};
    const bool codedWithNoDigestDefault = security_detail::CodeBufferUncached(craBlowfish, viaDefault.data(), 3, "pw", true);
    DefaultHashClass = saved;
    EXPECT_TRUE(codedWithNoDigestDefault);
    ASSERT_TRUE(security_detail::CodeBufferUncachedKeyedBy(craBlowfish, &THash_RipeMD256::ClassInfo, expected.data(), 3,
                                                           "pw", true));
    EXPECT_EQ(viaDefault, expected);

    const char* names[] = {"Rijndael_128", "Rijndael_256", "DES_Single", "DES_Triple",
                           "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(CryptoAlgorithmNames[i], names[i]);
}

// A wipe clears every byte of the stretch it is given, whatever its length
// and start, and not one byte on either side of it.
TEST(VOZWipe, ClearsExactlyTheStretch) {
    struct Case {
        size_t Offset;
        size_t Size;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{3, 7}, Case{1, 31}, Case{8, 256}, Case{5, 4091}}) {
        Bytes b(c.Offset + c.Size + 8, 0xA5);
        VOZWipe(b.data() + c.Offset, c.Size);
        for (size_t i = 0; i < b.size(); ++i) {
            const bool inside = i >= c.Offset && i < c.Offset + c.Size;
            ASSERT_EQ(b[i], inside ? 0 : 0xA5) << "offset " << c.Offset << " size " << c.Size << " byte " << i;
        }
    }
    // Nothing to wipe: no buffer is touched.
    VOZWipe(nullptr, 0);
}
