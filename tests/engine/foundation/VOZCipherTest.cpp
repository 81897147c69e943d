// The cipher base: key set-up from a password, the chaining modes, the
// vector and feedback, errors, and the protection chain.
#include <gtest/gtest.h>

#include <numeric>
#include <tuple>

#include <crypto++/aes.h>
#include <crypto++/modes.h>
#include <crypto++/rijndael.h>
#include <crypto++/square.h>

#include "CipherTestSupport.h"
#include "engine/foundation/VOZCipher.h"

using namespace voz;
using namespace cipher_test;

namespace {

const Bytes kFF16(16, 0xFF);

// The library's cmCTS (or cmCBC), written out with Crypto++'s AES as the
// block cipher.
Bytes ReferenceCTS(const Bytes& key, Bytes feedback, const Bytes& plain, bool cts = true) {
    CryptoPP::AES::Encryption aes(key.data(), key.size());
    Bytes out(plain.size());
    size_t pos = 0;
    for (; pos + 16 <= plain.size(); pos += 16) {
        uint8_t block[16];
        for (int i = 0; i < 16; ++i) block[i] = plain[pos + i] ^ feedback[i];
        aes.ProcessBlock(block);
        for (int i = 0; i < 16; ++i) {
            out[pos + i] = block[i];
            feedback[i] = cts ? feedback[i] ^ block[i] : block[i];
        }
    }
    if (pos < plain.size()) {
        uint8_t w[16];
        aes.ProcessBlock(feedback.data(), w);
        for (size_t i = pos; i < plain.size(); ++i) out[i] = plain[i] ^ w[i - pos];
    }
    return out;
}

std::unique_ptr<TCipher_Rijndael> KeyedAES(const Bytes& key, const void* iv = nullptr) {
    auto c = std::make_unique<TCipher_Rijndael>();
    c->Init(key.data(), static_cast<int32_t>(key.size()), iv);
    return c;
}

}  // namespace

VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(CipherCTS);
VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(CipherModes);
VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(CipherInitKey);
VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(CipherErrors);

// 40 bytes: two chained blocks and an 8-byte tail XORed with E(feedback);
// the coded buffer keeps the plain length and a fresh object decodes it.
TEST_P(CipherCTS, FortyBytesTwoBlocksAndATail) {
    std::mt19937 rng(41);
    const Bytes key = RandomBytes(rng, 16), plain = RandomBytes(rng, 40);
    auto enc = KeyedAES(key, kFF16.data());
    Bytes coded = plain;
    enc->EncodeBuffer(coded.data(), coded.data(), 40);
    EXPECT_EQ(ToHex(coded), ToHex(ReferenceCTS(key, kFF16, plain)));
    auto dec = KeyedAES(key, kFF16.data());
    Bytes back(40);
    dec->DecodeBuffer(coded.data(), back.data(), 40);  // separate buffers
    EXPECT_EQ(back, plain);
    EXPECT_EQ(std::vector<uint8_t>(enc->Feedback(), enc->Feedback() + 16),
              std::vector<uint8_t>(dec->Feedback(), dec->Feedback() + 16));
}

// A buffer shorter than a block is only XORed with E(vector): coding it twice
// with fresh objects gives the plain bytes back.
TEST_P(CipherCTS, ShortBufferIsItsOwnInverse) {
    const Bytes key(16, 7);
    const Bytes plain = {1, 2, 3, 4, 5};
    Bytes b = plain;
    KeyedAES(key, kFF16.data())->EncodeBuffer(b.data(), b.data(), 5);
    EXPECT_NE(b, plain);
    KeyedAES(key, kFF16.data())->EncodeBuffer(b.data(), b.data(), 5);
    EXPECT_EQ(b, plain);
}

// The feedback runs on between calls until Done, which starts the next buffer
// from the vector again. A size of 0 or below codes nothing.
TEST_P(CipherCTS, FeedbackCarriesOverUntilDone) {
    std::mt19937 rng(43);
    const Bytes key = RandomBytes(rng, 16), plain = RandomBytes(rng, 32);
    Bytes once = plain;
    KeyedAES(key)->EncodeBuffer(once.data(), once.data(), 32);

    auto c = KeyedAES(key);
    const Bytes vector(c->Vector(), c->Vector() + 16);
    Bytes twice = plain;
    c->EncodeBuffer(twice.data(), twice.data(), 16);
    const Bytes feedback(c->Feedback(), c->Feedback() + 16);
    c->EncodeBuffer(twice.data(), twice.data(), 0);
    c->EncodeBuffer(twice.data(), twice.data(), -3);
    EXPECT_EQ(Bytes(c->Feedback(), c->Feedback() + 16), feedback);
    c->EncodeBuffer(twice.data() + 16, twice.data() + 16, 16);
    EXPECT_EQ(twice, once);

    c->Done();
    EXPECT_EQ(Bytes(c->Feedback(), c->Feedback() + 16), vector);
    Bytes again(plain.begin() + 16, plain.end());
    c->EncodeBuffer(again.data(), again.data(), 16);
    Bytes fresh(plain.begin() + 16, plain.end());
    KeyedAES(key)->EncodeBuffer(fresh.data(), fresh.data(), 16);
    EXPECT_EQ(again, fresh);
}

// The other modes: CBC and byte-wise CFB against Crypto++; every mode
// decodes what it encoded, over whole blocks and tails; the MAC modes leave
// the data unchanged and end with the same feedback both ways.
TEST_P(CipherModes, AgreeWithReferencesAndRoundTrip) {
    std::mt19937 rng(47);
    const Bytes key = RandomBytes(rng, 16), iv = RandomBytes(rng, 16);
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cbc(key.data(), 16, iv.data());
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cfb(key.data(), 16, iv.data(), 1);
    const std::tuple<TCipherMode, size_t, CryptoPP::StreamTransformation*> references[] = {{cmCBC, 64, &cbc},
                                                                                           {cmCFB, 37, &cfb}};
    for (const auto& [mode, len, reference] : references) {
        const Bytes plain = RandomBytes(rng, len);
        Bytes expected(len);
        reference->ProcessData(expected.data(), plain.data(), len);
        auto c = KeyedAES(key, iv.data());
        c->SetMode(mode);
        Bytes coded = plain;
        c->EncodeBuffer(coded.data(), coded.data(), static_cast<int32_t>(len));
        EXPECT_EQ(ToHex(coded), ToHex(expected)) << "mode " << int(mode);
    }
    for (TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB, cmCTSMAC, cmCBCMAC, cmCFBMAC})
        for (int len : {1, 15, 16, 17, 40, 48, 100}) {
            const Bytes plain = RandomBytes(rng, static_cast<size_t>(len));
            auto enc = KeyedAES(key, iv.data());
            auto dec = KeyedAES(key, iv.data());
            enc->SetMode(mode);
            dec->SetMode(mode);
            Bytes coded(plain.size()), back(plain.size());
            enc->EncodeBuffer(plain.data(), coded.data(), len);
            dec->DecodeBuffer(coded.data(), back.data(), len);
            EXPECT_EQ(back, plain) << "mode " << int(mode) << " length " << len;
            const bool mac = mode >= cmCTSMAC;
            EXPECT_EQ(coded == plain, mac) << "mode " << int(mode) << " length " << len;
            if (mac) {
                EXPECT_EQ(Bytes(enc->Feedback(), enc->Feedback() + 16), Bytes(dec->Feedback(), dec->Feedback() + 16));
            }
        }
}

// InitKey hashes the password (RIPEMD-256 by default) and keys the cipher
// with the digest's first bytes; with nullptr the vector becomes E(all FF),
// with the cipher's own Vector it stays all FF.
TEST_P(CipherInitKey, VectorAndKeyFromThePassword) {
    const std::string password = "secret";
    const Bytes key = RipeMD(256, password);
    Bytes expectedVector(16);
    CryptoPP::Square::Encryption(key.data(), 16).ProcessBlock(kFF16.data(), expectedVector.data());

    auto c = TCipher::Create<TCipher_Square>(password);
    EXPECT_TRUE(c->Initialized());
    EXPECT_TRUE(c->HasHashKey());
    EXPECT_EQ(c->HashClass(), &THash_RipeMD256::ClassInfo);
    EXPECT_EQ(ToHex(c->Vector(), 16), ToHex(expectedVector));
    EXPECT_EQ(ToHex(c->Feedback(), 16), ToHex(expectedVector));
    // The hash object does not keep the key in plain.
    EXPECT_NE(ToHex(c->Hash()->DigestKey(), 32), ToHex(key));

    c->InitKey(password, c->Vector());
    EXPECT_EQ(ToHex(c->Vector(), 16), ToHex(kFF16));
    EXPECT_EQ(ToHex(c->Feedback(), 16), ToHex(kFF16));
}

TEST_P(CipherInitKey, DigestIsCutButNeverPadded) {
    std::mt19937 rng(53);
    const Bytes plain = RandomBytes(rng, 16);
    // RIPEMD-128 with Rijndael's 32-byte key size: a 16-byte key, AES-128.
    auto r = TCipher::Create<TCipher_Rijndael>();
    r->SetHashClass(&THash_RipeMD128::ClassInfo);
    r->InitKey("pw", r->Vector());
    EXPECT_EQ(r->Rounds(), 10);
    Bytes coded = plain;
    r->Encode(coded.data());
    Bytes expected(16);
    const Bytes key = RipeMD(128, "pw");
    CryptoPP::AES::Encryption(key.data(), 16).ProcessBlock(plain.data(), expected.data());
    EXPECT_EQ(ToHex(coded), ToHex(expected));
    // RIPEMD-256 for single DES: its first 8 bytes.
    auto d = TCipher::Create<TCipher_1DES>("pw");
    const Bytes key256 = RipeMD(256, "pw");
    EXPECT_EQ(EncodeBlock<TCipher_1DES>(Bytes(key256.begin(), key256.begin() + 8), Bytes(8, 1)),
              [&] {
                  Bytes b(8, 1);
                  d->Encode(b.data());
                  return b;
              }());
}

// The hash class can change; the schedule in place stays until the next
// InitKey; nullptr means the default class.
TEST_P(CipherInitKey, HashClassChanges) {
    auto c = TCipher::Create<TCipher_Rijndael>("pw");
    THash* first = c->Hash();
    ASSERT_NE(first, nullptr);
    const int rounds = c->Rounds();
    c->SetHashClass(&THash_MD4::ClassInfo);
    EXPECT_EQ(c->Rounds(), rounds);
    EXPECT_TRUE(c->Initialized());
    EXPECT_EQ(c->Hash()->ClassType(), &THash_MD4::ClassInfo);
    c->SetHashClass(nullptr);
    EXPECT_EQ(c->HashClass(), DefaultHashClass);
}

TEST_P(CipherErrors, NotInitializedAndKeySize) {
    auto c = TCipher::Create<TCipher_Rijndael>("");
    EXPECT_FALSE(c->Initialized());
    uint8_t b[16] = {};
    try {
        c->EncodeBuffer(b, b, 16);
        FAIL() << "no exception";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode, 3);
        EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
    }
    EXPECT_THROW(c->DecodeBuffer(b, b, 16), ECipherException);
    EXPECT_THROW(c->CodeInit(paEncode), ECipherException);

    // An over-long key is cut while CheckCipherKeySize is clear ...
    const Bytes longKey(40, 0x11), cut(32, 0x11);
    EXPECT_EQ(EncodeBlock<TCipher_Rijndael>(longKey, Bytes(16, 0)), EncodeBlock<TCipher_Rijndael>(cut, Bytes(16, 0)));
    // ... and refused while it is set.
    CheckCipherKeySize = true;
    try {
        TCipher_Square s;
        s.Init(longKey.data(), 17, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_STREQ(e.what(), "Length from Encryptionkey is invalid.\r\nKeysize for TCipher_Square must be to 0-16 bytes");
    }
    CheckCipherKeySize = false;
}

TEST(CipherState, ProtectWipesAndAssignKeyCopies) {
    auto c = TCipher::Create<TCipher_Twofish>("pw");
    auto copy = std::make_unique<TCipher_Twofish>();
    copy->AssignKey(*c);
    std::mt19937 rng(59);
    const Bytes plain = RandomBytes(rng, 100);
    Bytes a = plain, b = plain;
    c->EncodeBuffer(a.data(), a.data(), 100);
    copy->EncodeBuffer(b.data(), b.data(), 100);
    EXPECT_EQ(a, b);
    TCipher_Square other;
    EXPECT_THROW(other.AssignKey(*c), ECipherException);

    c->Protect();
    EXPECT_FALSE(c->Initialized());
    EXPECT_FALSE(c->HasHashKey());
    EXPECT_EQ(ToHex(c->Vector(), 16), ToHex(kFF16));
    EXPECT_THROW(c->EncodeBuffer(a.data(), a.data(), 1), ECipherException);
}

// A chain codes in one order and decodes in the reverse order; a chain that
// would lead back to an object is refused and the old chain stays.
TEST(ProtectionChain, OrderAndCircularity) {
    auto inner = TCipher::Create<TCipher_Blowfish>("inner").release();
    TProtectionRef<TCipher> innerRef(inner);
    auto outer = TCipher::Create<TCipher_Square>("outer", inner);
    EXPECT_EQ(outer->Protection(), inner);
    EXPECT_EQ(inner->RefCount(), 2);

    std::mt19937 rng(61);
    const Bytes plain = RandomBytes(rng, 50);
    Bytes b = plain;
    EXPECT_EQ(outer->CodeBuffer(b.data(), 50, paEncode), 50);
    // Encoding hands the buffer on first, then encodes itself.
    Bytes expected = plain;
    {
        auto i2 = TCipher::Create<TCipher_Blowfish>("inner");
        auto o2 = TCipher::Create<TCipher_Square>("outer");
        i2->EncodeBuffer(expected.data(), expected.data(), 50);
        o2->EncodeBuffer(expected.data(), expected.data(), 50);
    }
    EXPECT_EQ(b, expected);
    outer->CodeBuffer(b.data(), 50, paDecode);
    EXPECT_EQ(b, plain);

    try {
        inner->SetProtection(outer.get());
        FAIL() << "no exception";
    } catch (const EProtection& e) {
        EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
    }
    EXPECT_EQ(inner->Protection(), nullptr);
    EXPECT_THROW(outer->SetProtection(outer.get()), EProtection);
    EXPECT_EQ(outer->Protection(), inner);

    // An action outside Actions passes through untouched.
    TPActions actions = outer->Actions();
    outer->SetActions(actions.Exclude(paEncode));
    inner->SetActions(TPActions{});
    Bytes c = plain;
    outer->CodeBuffer(c.data(), 50, paEncode);
    EXPECT_EQ(c, plain);
    try {
        outer->CodeBuffer(c.data(), 50, paWipe);
        FAIL() << "no exception";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Not implemented 12");
    }
    outer.reset();
    EXPECT_EQ(inner->RefCount(), 1);
}

// A hash in a chain: paCalc takes the data in; CodeDone completes it.
TEST(ProtectionChain, HashCalcThroughCodeBuffer) {
    TProtectionRef<THash> h(new THash_RipeMD128);
    std::string data = "message digest";
    h->CodeBuffer(data.data(), static_cast<int32_t>(data.size()), paCalc);
    EXPECT_EQ(ToHex(h->DigestKey(), 16), "9E327B3D6E523062AFC1132D7DF9D1B8");
    EXPECT_EQ(data, "message digest");
    // Scrambling overwrites each chunk with digest bytes.
    std::string s(40, 'x');
    h->CodeBuffer(s.data(), 40, paScramble);
    EXPECT_NE(s, std::string(40, 'x'));
}

// Seeded random runs through every way of coding Rijndael blocks (one block;
// buffers in cmCTS and cmCBC, cut into random pieces so the feedback runs on
// between calls, in place and into another buffer; coding from the vector):
// the tables and the CPU's instructions give the same bytes and end with the
// same feedback, and those bytes are Crypto++'s for keys of 16 and 24 bytes
// (32 bytes take this library's own expansion). Lengths reach past the eight
// blocks that the instructions decode at once, and past the thirty-two of
// their 512-bit form, which every other three runs leave off.
TEST(RijndaelPaths, SameBytesOnBothPathsAndAsCryptoPP) {
    if (!cipher_detail::RijndaelInstructionsAvailable()) GTEST_SKIP() << "this CPU has no AES instructions";
    struct Restore {
        ~Restore() {
            cipher_detail::UseRijndaelInstructions(true);
            cipher_detail::UseWideRijndaelInstructions(true);
        }
    } restore;
    std::mt19937 rng(4056);
    // Codes Data in the pieces given, returning the bytes and the feedback.
    auto code = [](bool instructions, const Bytes& key, const Bytes& iv, TCipherMode mode, bool encrypt,
                   const std::vector<size_t>& pieces, const Bytes& data, bool inPlace) {
        cipher_detail::UseRijndaelInstructions(instructions);
        auto c = KeyedAES(key, iv.data());
        c->SetMode(mode);
        Bytes out = inPlace ? data : Bytes(data.size(), 0);
        size_t pos = 0;
        for (size_t n : pieces) {
            const uint8_t* from = inPlace ? out.data() + pos : data.data() + pos;
            if (encrypt)
                c->EncodeBuffer(from, out.data() + pos, static_cast<int32_t>(n));
            else
                c->DecodeBuffer(from, out.data() + pos, static_cast<int32_t>(n));
            pos += n;
        }
        return std::pair(out, Bytes(c->Feedback(), c->Feedback() + 16));
    };
    for (int run = 0; run < 300; ++run) {
        const size_t keyLen = std::array<size_t, 3>{16, 24, 32}[run % 3];
        const TCipherMode mode = run % 2 ? cmCTS : cmCBC;
        const Bytes key = RandomBytes(rng, keyLen), iv = RandomBytes(rng, 16);
        const size_t len = run % 10 == 0 ? 4056 : rng() % 600;
        const Bytes plain = RandomBytes(rng, len);
        std::vector<size_t> pieces;
        for (size_t left = len; left > 0;) {
            const size_t n = run % 4 == 0 ? left : std::min<size_t>(left, 1 + rng() % 200);
            pieces.push_back(n);
            left -= n;
        }
        const bool inPlace = run % 3 != 1;
        const bool wide = cipher_detail::UseWideRijndaelInstructions((run / 3) % 2 == 0);
        const std::string what = "run " + std::to_string(run) + " key " + ToHex(key) + " length " +
                                 std::to_string(len) + (wide ? " wide" : "");

        const auto tables = code(false, key, iv, mode, true, pieces, plain, inPlace);
        const auto instructions = code(true, key, iv, mode, true, pieces, plain, inPlace);
        ASSERT_EQ(ToHex(instructions.first), ToHex(tables.first)) << what;
        ASSERT_EQ(instructions.second, tables.second) << what;
        if (keyLen < 32 && pieces.size() <= 1) {
            ASSERT_EQ(ToHex(tables.first), ToHex(ReferenceCTS(key, iv, plain, mode == cmCTS))) << what;
        }
        for (bool hw : {false, true}) {
            const auto back = code(hw, key, iv, mode, false, pieces, tables.first, inPlace);
            ASSERT_EQ(back.first, plain) << what << (hw ? " instructions" : " tables");
            ASSERT_EQ(back.second, tables.second) << what;
        }

        // From the vector: the bytes of a whole buffer through a fresh cipher,
        // and the cipher keeps its feedback.
        for (bool hw : {false, true}) {
            cipher_detail::UseRijndaelInstructions(hw);
            auto c = KeyedAES(key, iv.data());
            c->SetMode(mode);
            Bytes coded = plain, decoded(len);
            c->EncodeFromVector(coded.data(), coded.data(), static_cast<int32_t>(len));
            c->DecodeFromVector(coded.data(), decoded.data(), static_cast<int32_t>(len));
            EXPECT_EQ(coded, code(false, key, iv, mode, true, {len}, plain, true).first) << what;
            EXPECT_EQ(decoded, plain) << what;
            EXPECT_EQ(Bytes(c->Feedback(), c->Feedback() + 16), iv) << what;
        }

        // One block each way.
        const Bytes block = RandomBytes(rng, 16);
        cipher_detail::UseRijndaelInstructions(false);
        const Bytes e = EncodeBlock<TCipher_Rijndael>(key, block), d = DecodeBlock<TCipher_Rijndael>(key, block);
        cipher_detail::UseRijndaelInstructions(true);
        EXPECT_EQ(EncodeBlock<TCipher_Rijndael>(key, block), e) << what;
        EXPECT_EQ(DecodeBlock<TCipher_Rijndael>(key, block), d) << what;
    }
}

// Many buffers coded from the vector in one call (EncodeManyFromVector): for
// every cipher class and both chaining modes, lane counts from one past the
// batches of eight and the instructions' groups of eight, four and two, and
// sizes with and without a tail for every block size (7 has one for all, 48
// for none, 200 and 4056 for some), in place and apart, each buffer comes out
// as EncodeFromVector codes it alone, and Rijndael's with keys of 16 and 24
// bytes as Crypto++'s AES codes it. The suite runs on both of Rijndael's
// paths.
VOZ_SUITE_ON_BOTH_RIJNDAEL_PATHS(CipherMany);

TEST_P(CipherMany, EachBufferAsCodedAlone) {
    struct Case {
        TCipherClass Class;
        size_t KeyLen;
    };
    const Case cases[] = {{&TCipher_Rijndael::ClassInfo, 16}, {&TCipher_Rijndael::ClassInfo, 24},
                          {&TCipher_Rijndael::ClassInfo, 32}, {&TCipher_Blowfish::ClassInfo, 16},
                          {&TCipher_1DES::ClassInfo, 8},      {&TCipher_3DES::ClassInfo, 24},
                          {&TCipher_3TDES::ClassInfo, 24},    {&TCipher_Twofish::ClassInfo, 32},
                          {&TCipher_Square::ClassInfo, 16}};
    std::mt19937 rng(4057);
    for (const Case& c : cases)
        for (const TCipherMode mode : {cmCTS, cmCBC}) {
            auto cipher = TCipher::Create(c.Class);
            const Bytes key = RandomBytes(rng, c.KeyLen);
            // The vector is a block of the cipher's.
            const Bytes iv(static_cast<size_t>(cipher->BufSize()), 0xFF);
            cipher->Init(key.data(), static_cast<int32_t>(key.size()), iv.data());
            cipher->SetMode(mode);
            const bool aes = c.Class == &TCipher_Rijndael::ClassInfo && c.KeyLen < 32;
            for (const int32_t size : {7, 48, 200, 4056})
                for (int32_t lanes : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17})
                    for (const bool inPlace : {true, false}) {
                        std::vector<Bytes> plain, out;
                        std::vector<const void*> from;
                        std::vector<void*> to;
                        for (int32_t i = 0; i < lanes; ++i) {
                            plain.push_back(RandomBytes(rng, static_cast<size_t>(size)));
                            out.push_back(inPlace ? plain.back() : Bytes(static_cast<size_t>(size), 0));
                        }
                        for (int32_t i = 0; i < lanes; ++i) {
                            from.push_back(inPlace ? out[i].data() : plain[i].data());
                            to.push_back(out[i].data());
                        }
                        cipher->EncodeManyFromVector(from.data(), to.data(), lanes, size);
                        for (int32_t i = 0; i < lanes; ++i) {
                            const std::string what = std::string(c.Class->ClassName) + " key " +
                                                     std::to_string(c.KeyLen) + (mode == cmCTS ? " CTS" : " CBC") +
                                                     " size " + std::to_string(size) + " lane " + std::to_string(i) +
                                                     " of " + std::to_string(lanes) + (inPlace ? " in place" : "");
                            Bytes alone(static_cast<size_t>(size));
                            cipher->EncodeFromVector(plain[i].data(), alone.data(), size);
                            ASSERT_EQ(out[i], alone) << what;
                            if (aes) {
                                ASSERT_EQ(out[i], ReferenceCTS(key, kFF16, plain[i], mode == cmCTS)) << what;
                            }
                        }
                    }
            // Nothing to code: no buffer is touched.
            Bytes b = {1, 2, 3};
            const void* from[] = {b.data()};
            void* to[] = {b.data()};
            cipher->EncodeManyFromVector(from, to, 1, 0);
            cipher->EncodeManyFromVector(from, to, 0, 3);
            EXPECT_EQ(b, (Bytes{1, 2, 3}));
        }
    // Before a key is set, as EncodeFromVector.
    TCipher_Rijndael bare;
    bare.SetMode(cmCBC);
    Bytes b(16);
    const void* from[] = {b.data()};
    void* to[] = {b.data()};
    EXPECT_THROW(bare.EncodeManyFromVector(from, to, 1, 16), ECipherException);
}
