// The three hashes: the published vectors, Crypto++ on random messages, and
// the message buffering (pieces, block boundaries).
#include <gtest/gtest.h>

// Crypto++ puts MD4 in the CryptoPP::Weak namespace. This macro must be defined before its header
// is included for that namespace to be usable.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/md4.h>
#include <crypto++/ripemd.h>

#include <cstring>

#include "CipherTestSupport.h"
#include "engine/foundation/VOZCipher.h"

using namespace voz;
using namespace cipher_test;

namespace {

// Runs the required order Init, Calc, Done on the whole message. It returns the hex of the first
// DigestKeySize bytes of the digest.
template <class H>
std::string Digest(const std::string& message) {
    H h;
    h.Init();
    h.Calc(message.data(), static_cast<int32_t>(message.size()));
    h.Done();
    return ToHex(h.DigestKey(), static_cast<size_t>(H::DigestKeySize()));
}

template <class Ours, class Theirs>
void CompareOnRandomMessages() {
    // The seed is fixed so failures reproduce. The lengths sit around the 64-byte block: 55 and 56
    // bracket the padding limit, 63 to 65 the block edge, and 119, 120 and 128 the second block.
    std::mt19937 rng(20240611);
    for (size_t len : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096, 10007}) {
        for (int round = 0; round < 3; ++round) {
            const Bytes msg = RandomBytes(rng, len);
            Theirs ref;
            // The reference's digest size decides how many bytes of DigestKey are compared.
            Bytes expected(ref.DigestSize());
            ref.CalculateDigest(expected.data(), msg.data(), msg.size());
            Ours h;
            h.Init();
            h.Calc(msg.data(), static_cast<int32_t>(msg.size()));
            h.Done();
            EXPECT_EQ(ToHex(h.DigestKey(), expected.size()), ToHex(expected)) << "length " << len;
        }
    }
}

// Holds one message and its expected uppercase hex digest under each of the three hashes.
struct Vector {
    std::string message;
    const char* md4;
    const char* ripemd128;
    const char* ripemd256;
};

const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Concatenates n copies; Repeat("1234567890", 8) gives the 80-character vector.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

}  // namespace

// RFC 1320 (MD4) and the RIPEMD authors' published vectors.
TEST(Hash, PublishedVectors) {
    const Vector vectors[] = {
        {"", "31D6CFE0D16AE931B73C59D7E0C089C0", "CDF26213A150DC3ECB610F18F6B38B46",
         "02BA4C4E5F8ECD1877FC52D64D30E37A2D9774FB1E5D026380AE0168E3C5522D"},
        {"a", "BDE52CB31DE33E46245E05FBDBD6FB24", "86BE7AFA339D0FC7CFC785E72F578D33",
         "F9333E45D857F5D90A91BAB70A1EBA0CFB1BE4B0783C9ACFCD883A9134692925"},
        {"abc", "A448017AAF21D8525FC10AE87AA6729D", "C14A12199C66E4BA84636B0F69144C77",
         "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65"},
        {"message digest", "D9130A8164549FE818874806E1C7014B", "9E327B3D6E523062AFC1132D7DF9D1B8",
         "87E971759A1CE47A514D5C914C392C9018C7C46BC14465554AFCDF54A5070C0E"},
        {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9", "FD2AA607F71DC8F510714922B371834E",
         "649D3034751EA216776BF9A18ACC81BC7896118A5197968782DD1FD97D8D5133"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "4691A9EC81B1A6BD1AB8557240B245C5",
         "A1AA0689D0FAFA2DDC22E88B49133A06", "3843045583AAC6C8C8D9128573E7A9809AFB2A0F34CCC36EA9E72F16F6368E3F"},
        {kAlnum, "043F8582F241DB351CE627E153E7F0E4", "D1E959EB179C911FAEA4624C60C5C702",
         "5740A408AC16B720B84424AE931CBB1FE363D1D0BF4017F1A89F7EA6DE77A0B8"},
        {Repeat("1234567890", 8), "E33B4DDC9C38F2199C3E7B164FCC0536", "3F45EF194732C2DBB2C4A2C769795FA3",
         "06FDCC7A409548AAF91368C06A6275B553E3F099BF0EA4EDFD6778DF89A890DD"},
        {std::string(1000000, 'a'), "BBCE80CC6BB65E5C6745E30D4EECA9A4", "4A7F5723F954EBA1216C9D8F6320431F",
         "AC953744E10E31514C150D4D8D7B677342E33399788296E43AE4850CE4F97978"},
    };
    for (const Vector& v : vectors) {
        // Failure labels keep only the first 20 characters, so the million-byte message stays
        // readable.
        const std::string label = v.message.substr(0, 20);
        EXPECT_EQ(Digest<THash_MD4>(v.message), v.md4) << label;
        EXPECT_EQ(Digest<THash_RipeMD128>(v.message), v.ripemd128) << label;
        EXPECT_EQ(Digest<THash_RipeMD256>(v.message), v.ripemd256) << label;
    }
}

TEST(Hash, AgreesWithCryptoPPOnRandomMessages) {
    CompareOnRandomMessages<THash_MD4, CryptoPP::Weak::MD4>();
    CompareOnRandomMessages<THash_RipeMD128, CryptoPP::RIPEMD128>();
    CompareOnRandomMessages<THash_RipeMD256, CryptoPP::RIPEMD256>();
}

// Pieces of 1, 63, 64 and 65 bytes give the digest of the whole message; 55
// bytes need one final block, 56 two (the length no longer fits).
TEST(Hash, MessageInPiecesAndPaddingBoundaries) {
    std::mt19937 rng(7);
    const Bytes msg = RandomBytes(rng, 1000);
    const std::string whole(msg.begin(), msg.end());
    const std::string expected = Digest<THash_RipeMD256>(whole);
    // The 1000 bytes in 65-byte pieces make 15 full pieces, 975 bytes, and a last piece of 25.
    // Pieces of 63 and 65 straddle block edges, while 64 falls exactly on them.
    for (int piece : {1, 63, 64, 65}) {
        THash_RipeMD256 h;
        h.Init();
        for (size_t pos = 0; pos < msg.size(); pos += static_cast<size_t>(piece))
            h.Calc(msg.data() + pos, static_cast<int32_t>(std::min<size_t>(piece, msg.size() - pos)));
        h.Done();
        EXPECT_EQ(ToHex(h.DigestKey(), 32), expected) << "pieces of " << piece;
    }

    // Count the compressions through a hash that records them.
    struct Counting : THash_MD4 {
        // Counts compression calls; the override still calls the base so the digest stays correct.
        int Blocks = 0;
        void Transform(const uint8_t* b) override {
            ++Blocks;
            THash_MD4::Transform(b);
        }
    };
    // Padding adds at least a 0x80 byte and an 8-byte length. For example, 55 + 1 + 8 = 64 fits
    // one block, but 56 + 9 = 65 needs two. Likewise 119 + 9 = 128 needs two, and 120 + 9 = 129
    // needs three.
    for (auto [len, blocks] : {std::pair{55, 1}, {56, 2}, {63, 2}, {64, 2}, {119, 2}, {120, 3}}) {
        Counting h;
        h.Init();
        const std::string m(static_cast<size_t>(len), 'x');
        h.Calc(m.data(), len);
        h.Done();
        EXPECT_EQ(h.Blocks, blocks) << "length " << len;
        // The same length is also checked against Crypto++'s digest, using a lambda called
        // immediately.
        EXPECT_EQ(Digest<THash_MD4>(m), [&] {
            CryptoPP::Weak::MD4 ref;
            Bytes d(16);
            ref.CalculateDigest(d.data(), reinterpret_cast<const uint8_t*>(m.data()), m.size());
            return ToHex(d);
        }());
    }
}

// The length block carries all 64 bits of the bit count, so messages of
// 512 MiB and more keep the standard digest. The compression is skipped here;
// only the final block is looked at.
TEST(Hash, LengthOfLongMessagesIsNotCut) {
    // Transform never calls the base, so no compression runs and 513 MiB hash quickly. Record
    // limits copying to blocks passed during Done, leaving the last one in Block.
    struct LastBlock : THash_RipeMD128 {
        bool Record = false;
        uint8_t Block[64] = {};
        void Transform(const uint8_t* b) override {
            if (Record) std::memcpy(Block, b, 64);
        }
    };
    LastBlock h;
    h.Init();
    const std::vector<uint8_t> chunk(1 << 20, 0x61);
    // The input is 513 chunks of 1 MiB of 'a', just past 512 MiB. 512 MiB is where the bit count
    // reaches 2 to the power 32.
    for (int i = 0; i < 513; ++i) h.Calc(chunk.data(), static_cast<int32_t>(chunk.size()));
    // Three trailing bytes fill positions 0 to 2 of the final block, so the 0x80 marker lands at
    // index 3.
    h.Calc(chunk.data(), 3);
    h.Record = true;
    h.Done();
    const uint64_t bytes = 513ull * (1 << 20) + 3;
    EXPECT_EQ(h.Count(), bytes);
    EXPECT_EQ(h.Block[3], 0x80);
    uint64_t bits = 0;
    // Reads bytes 56 to 63 as a little-endian 64-bit bit count.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | h.Block[56 + i];
    EXPECT_EQ(bits, bytes * 8);
    // Here (513 × 2^20 + 3) × 8 = 513 × 2^23 + 24. Shifting right by 32 gives 1, so a 32-bit count
    // would have lost this bit.
    EXPECT_GT(bits >> 32, 0u);
}

TEST(Hash, DoneLeavesStateAndInitRestarts) {
    THash_RipeMD128 h;
    h.Init();
    h.Calc("abc", 3);
    h.Done();
    // Done keeps the byte count, here 3, until Init resets it.
    EXPECT_EQ(h.Count(), 3u);
    EXPECT_EQ(ToHex(h.DigestKey(), 16), "C14A12199C66E4BA84636B0F69144C77");
    h.Init();
    h.Calc("a", 1);
    h.Calc("", 0);
    // A zero or negative size adds nothing, so the digest still equals that of "abc".
    h.Calc("bc", -5);  // a size of 0 or below takes nothing
    h.Calc("bc", 2);
    h.Done();
    EXPECT_EQ(ToHex(h.DigestKey(), 16), "C14A12199C66E4BA84636B0F69144C77");
}

TEST(Hash, ClassOperationsAndFormats) {
    // fmtCOPY returns the 16 raw digest bytes unchanged in a std::string.
    EXPECT_EQ(THash::CalcString(&THash_MD4::ClassInfo, "abc", nullptr, fmtCOPY),
              std::string(reinterpret_cast<const char*>(FromHex("A448017AAF21D8525FC10AE87AA6729D").data()), 16));
    // The default format is MIME Base64.
    EXPECT_EQ(THash::CalcString(&THash_RipeMD128::ClassInfo, "abc"), "wUoSGZxm5LqEY2sPaRRMdw==");
    const char data[] = "message digest";
    // The length is 14, the text without the array's terminating null.
    EXPECT_EQ(ToHex(THash::CalcBuffer(&THash_RipeMD256::ClassInfo, data, 14, nullptr, fmtCOPY)),
              "87E971759A1CE47A514D5C914C392C9018C7C46BC14465554AFCDF54A5070C0E");
    EXPECT_EQ(THash_MD4::DigestKeySize(), 16);
    EXPECT_EQ(THash_RipeMD128::DigestKeySize(), 16);
    EXPECT_EQ(THash_RipeMD256::DigestKeySize(), 32);
}

TEST(Hash, StubsRaiseTheirOwnTexts) {
    // Calls f and returns its rtl::Exception text. If nothing is thrown, it returns "no
    // exception".
    auto text = [](auto f) {
        try {
            f();
        } catch (const rtl::Exception& e) {
            return std::string(e.what());
        }
        return std::string("no exception");
    };
    EXPECT_EQ(text([] { THash_MD4::TestVector(); }), "THash_MD4.TestVector not implemented 28");
    EXPECT_EQ(text([] { THash_RipeMD128::TestVector(); }), "THash_RipeMD128.TestVector not implemented 30");
    EXPECT_EQ(text([] { THash_RipeMD256::TestVector(); }), "THash_RipeMD256.TestVector not implemented 31");
    // SelfTest on THash has its own text, separate from the per-class TestVector stubs.
    EXPECT_EQ(text([] { THash::SelfTest(); }), "Not implemented 14");
}
