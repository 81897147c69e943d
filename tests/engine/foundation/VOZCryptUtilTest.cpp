// Binary-to-text formats, the registries, the helpers and the stream, file
// and string coding of protections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CipherTestSupport.h"
#include "engine/foundation/VOZCipher.h"
#include "engine/foundation/VOZCryptUtil.h"

using namespace voz;
using namespace cipher_test;

namespace {

// Returns what() of any std::exception the call throws, or "no exception", so tests can compare
// exact message texts. Exceptions of other types pass through.
std::string ErrorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

// StrTo encodes raw bytes into the format's text; ToStr decodes that text back to bytes.
std::string B64(const std::string& s) { return TStringFormat_MIME64::StrTo(s.data(), static_cast<int32_t>(s.size())); }
std::string UnB64(const std::string& s) {
    return TStringFormat_MIME64::ToStr(s.data(), static_cast<int32_t>(s.size()));
}

}  // namespace

// RFC 4648 section 10.
TEST(MIME64, RFC4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, text] : vectors) {
        EXPECT_EQ(B64(plain), text);
        EXPECT_EQ(UnB64(text), plain);
        // Decoding with fmtDEFAULT gives the same result as MIME64, since the default format id is
        // the MIME64 id, 4196.
        EXPECT_EQ(StrToFormat(plain, static_cast<int32_t>(strlen(plain)), fmtMIME64), text);
        EXPECT_EQ(FormatToStr(text, static_cast<int32_t>(strlen(text)), fmtDEFAULT), plain);
    }
    std::mt19937 rng(67);
    for (int len = 0; len < 70; ++len) {
        const Bytes b = RandomBytes(rng, static_cast<size_t>(len));
        const std::string s(b.begin(), b.end());
        const std::string t = B64(s);
        // The encoded length is 4 * ceil(len / 3), padding included: 4 bytes give 8 characters,
        // and 0 bytes give none.
        EXPECT_EQ(t.size(), static_cast<size_t>((len + 2) / 3 * 4));
        EXPECT_EQ(UnB64(t), s);
    }
}

TEST(MIME64, EdgeCases) {
    // A null pointer or a zero length encodes to an empty string.
    EXPECT_EQ(TStringFormat_MIME64::StrTo(static_cast<const char*>(nullptr), 5), "");
    EXPECT_EQ(TStringFormat_MIME64::StrTo("abc", 0), "");
    // A negative length stops at the first zero byte.
    const char withZero[] = {'f', 'o', 'o', 0, 'b'};
    EXPECT_EQ(TStringFormat_MIME64::StrTo(withZero, -1), "Zm9v");
    // The decoder pads a short text and skips characters outside the alphabet.
    EXPECT_EQ(UnB64("Zm9vYg"), "foob");
    // ToStr alone ignores line breaks and spaces. FormatToStr below checks the alphabet first and
    // rejects the same kind of text with an error.
    EXPECT_EQ(UnB64("Zm9v\r\nYmFy"), "foobar");
    EXPECT_EQ(UnB64("Zm 9v Ym Fy"), "foobar");
    // FormatToStr checks the alphabet first.
    EXPECT_EQ(ErrorText([] { FormatToStr("Zm9v\n", 5, fmtMIME64); }), "Input is not an valid MIME Base 64 Format.");
    // The table holds the 64 alphabet characters followed by the padding character =.
    EXPECT_STREQ(TStringFormat_MIME64::CharTable(),
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
}

TEST(StringFormats, RegistryAndStubs) {
    struct Row {
        int32_t id;
        const char* name;
        const char* failure;  // nullptr: converts
    };
    // Only ids 1 and 4196 convert. The others are registered but throw the listed texts in both
    // directions.
    const Row rows[] = {
        {1, "copy Input to Output", nullptr},      {16, "Hexadecimal", "Not Implemented 2"},
        {1016, "Hexadecimal lowercase", "Not implemented 3"}, {4196, "MIME Base 64", nullptr},
        {21845, "UU Coding", "Not implemented 5"}, {22616, "XX Coding", "Not implemented 6"},
    };
    for (const Row& r : rows) {
        TStringFormatClass c = StringFormat(r.id);
        ASSERT_NE(c, nullptr) << r.id;
        EXPECT_EQ(c->Name(), r.name);
        if (r.failure) {
            EXPECT_EQ(ErrorText([&] { StrToFormat("ab", 2, r.id); }), r.failure);
            EXPECT_EQ(ErrorText([&] { FormatToStr("ab", 2, r.id); }), r.failure);
        }
    }
    EXPECT_EQ(DefaultStringFormat(), 4196);
    // -1 selects the MIME64 class, an unknown id such as 99 returns null, and id 0 gives an empty
    // string without throwing.
    EXPECT_EQ(StringFormat(-1), &TStringFormat_MIME64::ClassInfo);
    EXPECT_EQ(StringFormat(99), nullptr);
    EXPECT_EQ(StrToFormat("ab", 2, fmtCOPY), "ab");
    EXPECT_EQ(StrToFormat("ab", 2, 0), "");
    EXPECT_EQ(ErrorText([] { StrToFormat("ab", 2, 99); }), "String Format \"99\" not exists.");
    EXPECT_EQ(ErrorText([] { FormatToStr("ab", 2, 77); }), "String Format \"77\" not exists.");

    // Registering a class with a taken id replaces the old class.
    static const TStringFormatClassInfo shout = {
        "TStringFormat_Shout",
        [](const char* v, int32_t n) { return std::string(v, static_cast<size_t>(n)); },
        [](const char* v, int32_t n) { return std::string(v, static_cast<size_t>(n)) + "!"; },
        [] { return std::string("Shout"); },
        [] { return int32_t(1); },
        [](const char*, int32_t, bool toStr) { return !toStr; }};
    // The second function appends "!" and acts as the encoder. The fifth returns id 1, so this
    // class takes fmtCOPY's slot. The last function rejects input whenever toStr is true, so
    // decoding fails with a message built from the name.
    RegisterStringFormats({&shout, nullptr});
    EXPECT_EQ(StrToFormat("ab", 2, fmtCOPY), "ab!");
    EXPECT_EQ(ErrorText([] { FormatToStr("ab", 2, fmtCOPY); }), "Input is not an valid Shout Format.");
    // The registry is shared by the whole process, so the copy format is put back for any later
    // test.
    RegisterStringFormats({&TStringFormat::ClassInfo});
    EXPECT_EQ(StrToFormat("ab", 2, fmtCOPY), "ab");
}

TEST(CipherRegistry, NamesAndReplacement) {
    auto find = [](TCipherClass c) -> std::string {
        for (const TCipherListEntry& e : CipherList())
            if (e.Class == c) return e.Text;
        return "(none)";
    };
    // Entries read "Name=Description". Registering with an empty name uses the class's own name
    // "3TDES", and a new name is trimmed of spaces.
    EXPECT_EQ(find(&TCipher_Rijndael::ClassInfo), "Rijndael=");
    EXPECT_TRUE(RegisterCipher(&TCipher_3TDES::ClassInfo, "", "triple DES lanes"));
    EXPECT_EQ(find(&TCipher_3TDES::ClassInfo), "3TDES=triple DES lanes");
    const size_t count = CipherList().size();
    EXPECT_TRUE(RegisterCipher(&TCipher_3TDES::ClassInfo, "  Lanes ", "again"));
    EXPECT_EQ(find(&TCipher_3TDES::ClassInfo), "Lanes=again");
    // Registering a class again replaces its entry in place, so the list does not grow.
    EXPECT_EQ(CipherList().size(), count);
    EXPECT_FALSE(RegisterCipher(nullptr, "x", "y"));
}

TEST(CryptUtil, WordAndByteHelpers) {
    EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
    // A rotation count of 36 acts as 4, the count taken modulo 32.
    EXPECT_EQ(ROL(0x12345678u, 36), 0x23456781u);
    EXPECT_EQ(ROR(0x12345678u, 8), 0x78123456u);
    EXPECT_EQ(ROR(0x12345678u, 0), 0x12345678u);
    EXPECT_EQ(ROL_1(0x80000000u), 1u);
    EXPECT_EQ(ROR_1(1u), 0x80000000u);
    EXPECT_EQ(BSwapInt(0x12345678u), 0x78563412u);
    EXPECT_EQ(SwapInteger(0x12345678u), 0x78563412u);
    EXPECT_EQ(GetCPUType(), 4);
    const uint8_t a[] = {1, 2, 3}, b[] = {1, 5, 0};
    EXPECT_EQ(MemCompare(a, a, 3), 0);
    // MemCompare returns the difference of the first bytes that differ: 2 - 5 = -3, and the
    // opposite sign when the arguments are swapped.
    EXPECT_EQ(MemCompare(a, b, 3), -3);
    EXPECT_EQ(MemCompare(b, a, 3), 3);
    uint8_t x[3];
    // Bytes are XORed one by one: 2 ^ 5 = 7 and 3 ^ 0 = 3.
    XORBuffers(a, b, 3, x);
    EXPECT_EQ(Bytes(x, x + 3), (Bytes{0, 7, 3}));

    const std::pair<std::function<void()>, const char*> stubs[] = {
        {[] { SwapInt(1); }, "Not implemented: SwapInt"},
        {[] { SwapIntBuf(nullptr, nullptr, 0); }, "Not implemented 7"},
        {[] { SwapIntegerBuffer(nullptr, nullptr, 0); }, "Not implemented 8"},
        {[] { RndXORBuffer(0, nullptr, 0); }, "Not implemented 11"},
        {[] { RndTimeSeed(); }, "Not implemented 12"},
        {[] { CRC16(0, nullptr, 0); }, "Not implemented 13"},
        {[] { GetTestVector(); }, "Not implemented 14"},
        {[] { TCipher_Square().Identity(); }, "Not implemented 13"},
    };
    for (const auto& [f, text] : stubs) EXPECT_EQ(ErrorText(f), text);
    // IsObject is false for a null pointer. It follows derivation, so a 3TDES is a 1DES, but it is
    // never a Square.
    EXPECT_TRUE((IsObject<TCipher>(static_cast<TProtection*>(nullptr)) == false));
    TCipher_3TDES lanes;
    EXPECT_TRUE(IsObject<TCipher_1DES>(&lanes));
    EXPECT_FALSE(IsObject<TCipher_Square>(static_cast<TCipher*>(&lanes)));
}

// String, stream and file coding run through CodeStream in 4096-byte chunks.
TEST(ProtectionCoding, StringStreamAndFile) {
    auto cipher = TCipher::Create<TCipher_Blowfish>("file key");
    const std::string plain = "Persian calendar data, some bytes: \x01\x02\xff and more.";
    // Encoding ciphers the bytes and then writes them as MIME64 text; decoding reads the text and
    // deciphers. An empty input gives an empty output.
    const std::string text = cipher->CodeString(plain, paEncode, fmtMIME64);
    EXPECT_EQ(cipher->CodeString(text, paDecode, fmtMIME64), plain);
    EXPECT_EQ(cipher->CodeString("", paEncode, fmtMIME64), "");

    std::mt19937 rng(71);
    const Bytes data = RandomBytes(rng, 10000);
    std::vector<std::pair<int64_t, int64_t>> progress;
    // Progress is a shared hook. It reports 0 first, then after each 4096-byte chunk, then the
    // full 10000, and finally {0, 0} when coding ends, so it is cleared straight after the call.
    Progress() = [&](const void*, int64_t cur, int64_t max) { progress.emplace_back(cur, max); };
    std::stringstream src(std::string(data.begin(), data.end()), std::ios::in | std::ios::out | std::ios::binary);
    std::stringstream dst(std::ios::in | std::ios::out | std::ios::binary);
    cipher->CodeStream(&src, &dst, -1, paEncode);
    Progress() = nullptr;
    const std::vector<std::pair<int64_t, int64_t>> expectedProgress = {
        {0, 10000}, {4096, 10000}, {8192, 10000}, {10000, 10000}, {0, 0}};
    EXPECT_EQ(progress, expectedProgress);
    Bytes coded(data);
    // A separate cipher built from the same key codes the whole buffer in one call, so a match
    // shows that coding in chunks gives the same bytes as a single pass.
    TCipher::Create<TCipher_Blowfish>("file key")->EncodeBuffer(coded.data(), coded.data(), 10000);
    EXPECT_EQ(dst.str(), std::string(coded.begin(), coded.end()));
    // One stream as source and destination is coded in place, even where it
    // keeps its write position apart from its read position (a string
    // stream just written to): the coded bytes replace the plain ones.
    std::stringstream same(std::ios::in | std::ios::out | std::ios::binary);
    same.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A null destination codes the source stream in place.
    cipher->CodeStream(&same, nullptr, -1, paEncode);
    EXPECT_EQ(same.str().size(), data.size());
    EXPECT_TRUE(same.str() == std::string(coded.begin(), coded.end()));

    namespace fs = std::filesystem;
    // The directory name includes the process id, so parallel test runs do not share files.
    const fs::path dir = fs::temp_directory_path() / ("voz_crypt_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string a = (dir / "a.bin").string(), b = (dir / "b.bin").string(), link = (dir / "link.bin").string();
    auto write = [](const std::string& name, const Bytes& bytes) {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    auto read = [](const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    };
    write(a, data);
    cipher->CodeFile(a, b, paEncode);
    EXPECT_EQ(read(a), data);
    EXPECT_EQ(read(b), coded);
    // An empty destination name codes the file in place.
    cipher->CodeFile(b, "", paDecode);  // in place
    EXPECT_EQ(read(b), data);
    // A destination that is the source under another name is coded in place,
    // never emptied before it is read.
    fs::create_hard_link(a, link);
    cipher->CodeFile(a, link, paEncode);
    EXPECT_EQ(read(a), coded);
    // A missing source file throws EInOutError.
    EXPECT_THROW(cipher->CodeFile((dir / "missing").string(), b, paEncode), rtl::EInOutError);

    // The hash class operations over a stream and a file agree with the buffer.
    const std::string digest =
        THash::CalcBuffer(&THash_RipeMD256::ClassInfo, coded.data(), static_cast<int32_t>(coded.size()));
    EXPECT_EQ(THash::CalcFile(&THash_RipeMD256::ClassInfo, a), digest);
    std::stringstream stream(std::string(coded.begin(), coded.end()), std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(100);
    // Although the read position is 100, -1 hashes the whole stream from offset 0, so the result
    // equals the hash of the whole buffer.
    EXPECT_EQ(THash::CalcStream(&THash_RipeMD256::ClassInfo, stream, -1), digest);  // -1: all of it, from 0
    // The previous read stopped at the end of the stream, so its state is cleared before it is
    // repositioned.
    stream.clear();
    stream.seekg(100);
    // An explicit count hashes that many bytes from the current position: bytes 100 to 149 of the
    // buffer.
    EXPECT_EQ(THash::CalcStream(&THash_RipeMD256::ClassInfo, stream, 50),
              THash::CalcBuffer(&THash_RipeMD256::ClassInfo, coded.data() + 100, 50));
    // The directory and everything written in it are removed.
    fs::remove_all(dir);
}
