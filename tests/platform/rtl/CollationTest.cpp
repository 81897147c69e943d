#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CaseMapRuns.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Cp1256SameCase.h"
#include "platform/rtl/Collation.h"
#include "tests/support/ScopedValue.h"

using namespace rtl;

namespace {

// In their expected order.
const std::vector<std::u16string> kWords = {
    u"",
    u" space",
    u"(note)",
    u"10",
    u"2",
    u"\u06F1\u06F0",                                // ۱۰
    u"\u06F2",                                      // ۲
    u"\u0661",                                      // ١
    u"Apple",
    u"apple",
    u"apricot",
    u"Banana",
    u"banana",
    u"Zebra",
    u"zebra",
    u"\u0622\u0628",                                // آب
    u"\u0622\u0633\u0645\u0627\u0646",              // آسمان
    u"\u0627\u0633\u0628",                          // اسب
    u"\u0627\u06CC\u0631\u0627\u0646",              // ایران
    u"\u0628\u0627\u0631\u0627\u0646",              // باران
    u"\u067E\u062F\u0631",                          // پدر
    u"\u062A\u0647\u0631\u0627\u0646",              // تهران
    u"\u0686\u0627\u06CC",                          // چای
    u"\u062E\u0627\u0646\u0647",                    // خانه
    u"\u0698\u0627\u0644\u0647",                    // ژاله
    u"\u0633\u06CC\u0628",                          // سیب
    u"\u0634\u0647\u0631",                          // شهر
    u"\u06A9\u062A\u0627\u0628",                    // کتاب (keheh)
    u"\u0643\u062A\u0627\u0628",                    // كتاب (Arabic kaf)
    u"\u06AF\u0644",                                // گل
    u"\u0644\u0627\u0644\u0647",                    // لاله
    u"\u0645\u0627\u062F\u0631",                    // مادر
    u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",  // می‌خواهم (with ZWNJ)
    u"\u0645\u06CC\u062E\u0648\u0627\u0647\u0645",        // میخواهم
    u"\u0646\u0627\u0646",                          // نان
    u"\u0648\u0637\u0646",                          // وطن
    u"\u0647\u0648\u0627",                          // هوا
    u"\u06CC\u0627\u0633",                          // یاس (Farsi yeh)
    u"\u064A\u0627\u0631",                          // يار (Arabic yeh)
    u"\u00E9mile",                                  // other characters by code point
    u"\u0621",
};

std::vector<std::u16string> Sorted(std::vector<std::u16string> v, bool ignoreCase = false) {
    std::stable_sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return CompareWide(a, b, ignoreCase) < 0; });
    return v;
}

std::vector<std::u16string> Shuffled() {
    auto v = kWords;
    std::mt19937 rng(1403);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(Collation, FixedWordListInItsOrder) {
    EXPECT_EQ(Sorted(Shuffled()), kWords);
    for (size_t i = 0; i < kWords.size(); ++i)
        for (size_t j = 0; j < kWords.size(); ++j)
            ASSERT_EQ(CompareWide(kWords[i], kWords[j]), Sign(int(i) - int(j))) << i << " " << j;
}

TEST(Collation, OrderDoesNotDependOnTheLocale) {
    const std::string before = setlocale(LC_ALL, nullptr);
    voztest::AtScopeEnd restore([&] { setlocale(LC_ALL, before.c_str()); });
    for (const char* name : {"C", "fa_IR.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(setlocale(LC_ALL, name), nullptr) << "locale " << name << " is missing; run scripts/setup";
        // The locale is in force: its own order of "a" and "B" differs from C's.
        EXPECT_EQ(strcoll("a", "B") < 0, std::string(name) == "fa_IR.UTF-8");
        EXPECT_EQ(Sorted(Shuffled()), kWords);
        // 8-bit texts as well, for the words the code page holds exactly
        // (not through a best-fit byte).
        for (const auto& a : kWords)
            for (const auto& b : kWords) {
                const std::string x = WideToCp1256(a), y = WideToCp1256(b);
                if (Cp1256ToWide(x) == a && Cp1256ToWide(y) == b) {
                    ASSERT_EQ(CompareCp1256(x, y), CompareWide(a, b));
                }
            }
    }
}

TEST(Collation, TruncationNeverReversesTheOrder) {
    for (bool ic : {false, true})
        for (const auto& a : kWords)
            for (const auto& b : kWords) {
                const int whole = CompareWide(a, b, ic);
                const size_t longest = std::max(a.size(), b.size());
                for (size_t n = 0; n <= longest; ++n) {
                    const int cut = CompareWide(a.substr(0, std::min(n, a.size())), b.substr(0, std::min(n, b.size())), ic);
                    if (whole == 0)
                        ASSERT_EQ(cut, 0) << "prefix " << n;
                    else
                        ASSERT_NE(cut, -whole) << "prefix " << n;
                    ASSERT_EQ(CompareWide(a, b, ic, static_cast<int32_t>(n)), cut);
                }
            }
}

TEST(Collation, CaseInsensitiveEquatesOnlyCaseVariants) {
    struct Case {
        std::u16string a, b;
        bool same;
    };
    const Case cases[] = {
        {u"Apple", u"APPLE", true},
        {u"apple", u"apples", false},
        {u"\u212A", u"k", true},                                 // KELVIN SIGN is a capital K
        {u"\u03A3\u03C3\u03C2", u"\u03C3\u03A3\u03A3", true},   // sigma, final sigma
        {u"\u00C9mile", u"\u00E9MILE", true},
        {u"e", u"\u00E9", false},
        {u"\u00DF", u"ss", false},                               // simple folding only
        {u"\u06CC\u0627\u0633", u"\u064A\u0627\u0633", false},   // Farsi and Arabic yeh differ
        {u"\u06A9", u"\u0643", false},
        {u"\u0645\u06CC\u200C", u"\u0645\u06CC", false},
        {u"\U00010400", u"\U00010428", true},                    // Deseret, outside the BMP
        {u"\U00010400", u"\U00010429", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareWide(c.a, c.b, true) == 0, c.same);
        EXPECT_EQ(SameWide(c.a, c.b, true), c.same);
        EXPECT_NE(CompareWide(c.a, c.b), 0);  // case-sensitive: never equal unless identical
    }
    // Letters without case are never equated, whatever block they are in.
    for (char16_t x = 0x0600; x < 0x0700; ++x)
        for (char16_t y = x + 1; y < 0x0700; ++y)
            ASSERT_NE(CompareWide(std::u16string(1, x), std::u16string(1, y), true), 0) << int(x) << " " << int(y);
    // Case-insensitive order is the order of the folded texts.
    for (const auto& a : kWords)
        for (const auto& b : kWords)
            ASSERT_EQ(CompareWide(a, b, true), CompareWide(WideFoldCase(a), WideFoldCase(b)));
}

TEST(Collation, WeightsAreAPermutationInTheDocumentedGroups) {
    std::vector<bool> seen(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
        const uint16_t w = CollationWeight(static_cast<char16_t>(c));
        ASSERT_FALSE(seen[w]) << c;
        seen[w] = true;
    }
    const char16_t chain[] = {u'\0', u' ', u'~', u'0', u'9', 0x06F0, 0x06F9, 0x0660, 0x0669, u'A', u'a', u'Z', u'z',
                              0x200C, 0x0622, 0x0627, 0x06A9, 0x0643, 0x06AF, 0x06CC, 0x064A, 0x0080, 0x0621, 0xFFFF};
    for (size_t i = 1; i < std::size(chain); ++i)
        EXPECT_LT(CollationWeight(chain[i - 1]), CollationWeight(chain[i])) << i;
}

TEST(Collation, EightBitTexts) {
    EXPECT_LT(CompareCp1256("abc", "ABD", true), 0);
    EXPECT_EQ(CompareCp1256("abc", "ABD", true, 2), 0);
    EXPECT_GT(CompareCp1256("abc", "ABD"), 0);  // 'a' sorts after 'A'
    EXPECT_LT(CompareCp1256("", "a"), 0);
    EXPECT_EQ(CompareCp1256("Salam \x9C", "sALAM \x8C", true), 0);  // œ and Œ
    EXPECT_NE(CompareCp1256("\xE9", "E", true), 0);
    // Every pair of characters orders as the wide texts they decode to, with
    // and without case.
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            const std::string a{'a', static_cast<char>(x)}, b{'a', static_cast<char>(y)};
            for (bool ic : {false, true})
                ASSERT_EQ(CompareCp1256(a, b, ic), CompareWide(Cp1256ToWide(a), Cp1256ToWide(b), ic)) << x << " " << y;
        }
}

TEST(CaseMap, SimpleMappingsKeepTheLength) {
    EXPECT_EQ(WideUpperCase(u""), u"");
    EXPECT_EQ(WideUpperCase(u"abc\u00DF\u00E9"), u"ABC\u00DF\u00C9");  // ß has no simple capital
    EXPECT_EQ(WideLowerCase(u"ABC\u0130"), u"abc\u0069");
    EXPECT_EQ(WideUpperCase(u"\u06A9\u062A\u0627\u0628"), u"\u06A9\u062A\u0627\u0628");
    EXPECT_EQ(WideUpperCase(u"\U00010428x"), u"\U00010400X");
    EXPECT_EQ(WideUpperCase(u"\xDC00z"), u"\xDC00Z");  // a lone surrogate stays
    // Agrees with ICU, entry by entry, over the whole BMP. The tables are
    // compiled in: a character the tables' Unicode version did not have yet
    // maps to itself whatever a later ICU says, since index order must not
    // move with a library version.
    UVersionInfo tablesVersion{};
    tablesVersion[0] = static_cast<uint8_t>(casemap::kUnicodeMajor);
    tablesVersion[1] = static_cast<uint8_t>(casemap::kUnicodeMinor);
    for (UChar32 c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const auto unit = static_cast<char16_t>(c);
        UVersionInfo age;
        u_charAge(c, age);
        if (std::memcmp(age, tablesVersion, sizeof age) > 0) {
            ASSERT_EQ(UpperChar(unit), unit) << c;
            ASSERT_EQ(LowerChar(unit), unit) << c;
            ASSERT_EQ(FoldChar(unit), unit) << c;
            continue;
        }
        ASSERT_EQ(UpperChar(unit), u_toupper(c)) << c;
        ASSERT_EQ(LowerChar(unit), u_tolower(c)) << c;
        ASSERT_EQ(FoldChar(unit), u_foldCase(c, U_FOLD_CASE_DEFAULT)) << c;
    }
    // É and Ç are not in the code page: é and ç stay; œ becomes Œ.
    EXPECT_EQ(Cp1256UpperCase("salam \xE9\xE7\x9C"), "SALAM \xE9\xE7\x8C");
    EXPECT_EQ(Cp1256LowerCase("ABC\x8C\xC9"), "abc\x9C\xC9");
}

// Every byte of the code page maps as its character does when the code page
// holds the other case, and stays otherwise; two texts are the same upper
// case exactly when their upper-cased forms are equal.
TEST(CaseMap, CodePageBytesFollowTheirCharacters) {
    std::vector<std::string> upper(256);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const char16_t c = Cp1256ToChar(static_cast<uint8_t>(b));
        for (const bool toUpper : {true, false}) {
            const auto mapped = CharToCp1256(toUpper ? UpperChar(c) : LowerChar(c));
            const std::string want(1, mapped ? static_cast<char>(*mapped) : static_cast<char>(b));
            ASSERT_EQ(toUpper ? Cp1256UpperCase(one) : Cp1256LowerCase(one), want) << b;
        }
        upper[static_cast<size_t>(b)] = Cp1256UpperCase(one);
    }
    // Written into a text that held more, less or the same: the same answer.
    std::string into = "a longer text that was there before";
    for (const std::string_view text : {"salam \xE9\xE7\x9C", "", "Temporary_Table_\x9C and more than before here",
                                        "id"}) {
        Cp1256UpperCaseInto(into, text);
        EXPECT_EQ(into, Cp1256UpperCase(text)) << text;
    }
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(Cp1256SameUpperCase(std::string(1, static_cast<char>(a)), std::string(1, static_cast<char>(b))),
                      upper[static_cast<size_t>(a)] == upper[static_cast<size_t>(b)])
                << a << " " << b;
    EXPECT_TRUE(Cp1256SameUpperCase("Temporary_Table_\x9C", "TEMPORARY_table_\x8C"));
    EXPECT_FALSE(Cp1256SameUpperCase("ABC", "ABCD"));
    EXPECT_FALSE(Cp1256SameUpperCase("ABC", "ABD"));
    EXPECT_TRUE(Cp1256SameUpperCase("", ""));
}
