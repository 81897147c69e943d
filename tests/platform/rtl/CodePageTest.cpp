/*
 * Checks the Windows-1256 conversion routines: single bytes to UTF-16 code units and back, and
 * whole strings with '?' for what the code page cannot hold. It also covers a variant that reports
 * whether the result was exact, and a password conversion that throws instead of substituting.
 * Expected results come from a table built from the decoding direction and from the system iconv
 * converter where it exists.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

using namespace rtl;

// Each byte decodes to exactly one code unit and encodes back to itself, which also means no two
// bytes decode to the same character.
TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::u16string wide = Cp1256ToWide(one);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(WideToCp1256(wide), one) << b;
        EXPECT_EQ(CharToCp1256(wide[0]), static_cast<uint8_t>(b)) << b;
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(WideToCp1256(Cp1256ToWide(all)), all);
}

// Every code unit of the BMP against the table built the plain way: the
// bytes' characters, then the two best-fit letters.
TEST(CodePage, EveryCodeUnitEncodesAsTheBytesCharactersSay) {
    // -1 marks a code unit with no byte; the loop fills the table from decoding, and the two
    // assignments after it add the best-fit letters.
    std::vector<int> byteOf(65536, -1);
    for (int b = 0; b < 256; ++b) byteOf[Cp1256ToChar(static_cast<uint8_t>(b))] = b;
    byteOf[0x06CC] = 0xED;
    byteOf[0x06A9] = 0x98;
    for (uint32_t c = 0; c < 65536; ++c) {
        const auto got = CharToCp1256(c);
        ASSERT_EQ(got ? int(*got) : -1, byteOf[c]) << c;
        // Surrogate halves are checked only through CharToCp1256 here; WideToCp1256's handling of
        // a lone surrogate is covered by its own case further down.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::u16string one(1, static_cast<char16_t>(c));
        ASSERT_EQ(WideToCp1256(one), byteOf[c] < 0 ? std::string("?") : std::string(1, static_cast<char>(byteOf[c]))) << c;
    }
    // A value above the BMP has no byte at all.
    EXPECT_FALSE(CharToCp1256(0x10000).has_value());
}

TEST(CodePage, AgreesWithTheSystemConverter) {
    // glibc's converter is an independent reference for the table.
    iconv_t cd = iconv_open("UTF-16LE", "CP1256");
    // Skipped rather than failed when iconv on this system has no CP1256 converter.
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1256 converter on this system";
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[8] = {};
        char* pin = &in;
        char* pout = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &pin, &inLeft, &pout, &outLeft), size_t(-1)) << b;
        // Each byte must produce one UTF-16 unit, that is two output bytes, which are then
        // combined little-endian.
        ASSERT_EQ(sizeof out - outLeft, 2u) << b;
        const char16_t expected = static_cast<char16_t>(uint8_t(out[0]) | (uint8_t(out[1]) << 8));
        EXPECT_EQ(Cp1256ToChar(static_cast<uint8_t>(b)), expected) << b;
    }
    iconv_close(cd);
}

TEST(CodePage, PersianLettersAndUnmappableCharacters) {
    EXPECT_EQ(CharToCp1256(0x06CC), 0xED);  // FARSI YEH, best fit to ARABIC YEH
    EXPECT_EQ(CharToCp1256(0x064A), 0xED);
    EXPECT_EQ(CharToCp1256(0x06A9), 0x98);  // KEHEH
    EXPECT_EQ(Cp1256ToChar(0xED), 0x064A);
    EXPECT_EQ(CharToCp1256(0x06F1), std::nullopt);  // Persian digit one
    EXPECT_EQ(CharToCp1256(0x1F600), std::nullopt);

    struct Case {
        std::u16string wide;
        std::string bytes;
        bool exact;
    };
    const Case cases[] = {
        {u"\u06A9\u06CC\u0641", "\x98\xED\xDD", true},                      // کیف
        {u"salam", "salam", true},
        {u"\u06F1\u06F4\u06F0\u06F3", "????", false},                      // ۱۴۰۳
        {u"a\U0001F600b", "a?b", false},                                   // one '?' for a pair
        {u"a\xD800" u"b", "a?b", false},                                   // lone surrogate
        {u"", "", true},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(WideToCp1256(c.wide), c.bytes);
        // TryWideToCp1256 writes the same substituted text but returns false once any '?' stood in
        // for a character.
        EXPECT_EQ(TryWideToCp1256(c.wide, out), c.exact);
        EXPECT_EQ(out, c.bytes);
    }
}

// Unlike WideToCp1256, the password conversion throws at a character it cannot encode, giving its
// code point and one-based position, here 3.
TEST(CodePage, PasswordsRefuseWhatTheCodePageCannotHold) {
    EXPECT_EQ(PasswordToCp1256(u"\u0631\u0645\u0632"), "\xD1\xE3\xD2");  // رمز
    try {
        PasswordToCp1256(u"ab\u06F1");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(),
                     "The password contains the character U+06F1 at position 3, which the database's 8-bit "
                     "code page (Windows-1256) cannot hold");
    }
    EXPECT_THROW(PasswordToCp1256(u"\U0001F600"), EConvertError);
}
