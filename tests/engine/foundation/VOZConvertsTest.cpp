/*
 * Tests cover SQL LIKE matching over 8-bit and UTF-16 text, fixed-width numeric field extraction,
 * the ISO date, time and timestamp readers, and the collation-based case and comparison helpers.
 * Most cases are written once as 8-bit text and run again through Cp1256ToWide on the wide
 * overload, so the two overloads must agree. Matching is checked against a table of hand-picked
 * cases, against an independent dynamic program on random patterns, and with long runs of percent
 * signs. Wide matching is also tied to CompareWideStrings: ignoring case, a pattern without
 * wildcards matches exactly the strings that compare equal.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/VOZConverts.h"
#include "engine/foundation/VOZStrUtils.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

using namespace voz;

namespace {

// One LIKE case: escaped turns the backslash into the escape character, ignoreCase selects
// case-insensitive matching, and match is the expected result.
struct LikeCase {
    const char* text;
    const char* pattern;
    bool escaped;
    bool ignoreCase;
    bool match;
};

// The table fixes that % matches any run including an empty one, that _ matches exactly one
// character, that an escaped % or _ is a literal, and that without escaping a backslash is an
// ordinary character.
const LikeCase kLikeCases[] = {
    {"abc", "a%", false, false, true},
    {"abc", "%c", false, false, true},
    {"abc", "a_c", false, false, true},
    {"abc", "a_", false, false, false},
    {"ab", "%%", false, false, true},
    {"abc", "%_", false, false, true},
    {"", "%", false, false, true},
    {"", "", false, false, true},
    {"", "%%", false, false, true},
    {"ab", "ab%%", false, false, true},
    {"a", "a%%", false, false, true},
    {"", "_", false, false, false},
    {"abc", "", false, false, false},
    {"abc", "abc", false, false, true},
    {"abc", "ab", false, false, false},
    {"abcbc", "%bc", false, false, true},
    {"abcbd", "a%bc", false, false, false},
    {"mississippi", "%iss%ppi", false, false, true},
    {"mississippi", "m%s_s%i", false, false, true},
    {"50%", "50\\%", true, false, true},
    {"50x", "50\\%", true, false, false},
    {"a_c", "a\\_c", true, false, true},
    {"abc", "a\\_c", true, false, false},
    {"a\\", "a\\\\", true, false, true},
    {"ab", "ab\\", true, false, false},  // an escape at the very end matches nothing
    {"ab\\", "ab\\", false, false, true},
    {"ABC", "abc", false, false, false},
    {"ABC", "abc", false, true, true},
    {"ABC", "a%C", false, true, true},
};

// An independent reference: the textbook dynamic program over both texts.
bool ReferenceLike(const std::string& s, const std::string& p) {
    // m[i][j] is true when the first i text characters match the first j pattern characters. Row 0
    // holds only for pattern prefixes made wholly of %.
    std::vector<std::vector<bool>> m(s.size() + 1, std::vector<bool>(p.size() + 1));
    m[0][0] = true;
    for (size_t j = 1; j <= p.size(); ++j) m[0][j] = m[0][j - 1] && p[j - 1] == '%';
    for (size_t i = 1; i <= s.size(); ++i)
        for (size_t j = 1; j <= p.size(); ++j)
            m[i][j] = p[j - 1] == '%' ? m[i][j - 1] || m[i - 1][j]
                                       : m[i - 1][j - 1] && (p[j - 1] == '_' || p[j - 1] == s[i - 1]);
    return m[s.size()][p.size()];
}

}  // namespace

TEST(Like, DocumentedCases) {
    for (const auto& c : kLikeCases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        // The last three arguments are the escaping flag, the escape character and the ignore-case
        // flag.
        EXPECT_EQ(IsStrMatchPattern(c.text, c.pattern, c.escaped, '\\', c.ignoreCase), c.match);
        const std::u16string text = rtl::Cp1256ToWide(c.text), pattern = rtl::Cp1256ToWide(c.pattern);
        EXPECT_EQ(IsWideStrMatchPattern(text, pattern, c.escaped, u'\\', c.ignoreCase), c.match);
    }
}

TEST(Like, AgreesWithTheReferenceOnRandomPatterns) {
    std::mt19937 rng(7);
    const char textChars[] = "ab";
    const char patternChars[] = "ab%_";
    // The reference knows no escapes, so the random patterns use only a, b, % and _. Texts are up
    // to 8 characters long and patterns up to 6.
    for (int round = 0; round < 20000; ++round) {
        std::string s, p;
        for (int n = rng() % 9; n > 0; --n) s += textChars[rng() % 2];
        for (int n = rng() % 7; n > 0; --n) p += patternChars[rng() % 4];
        ASSERT_EQ(IsStrMatchPattern(s, p, false, '\\', false), ReferenceLike(s, p)) << s << " LIKE " << p;
    }
}

TEST(Like, ManyPercentSignsDoNotBacktrackExponentially) {
    const std::string text(4000, 'a');
    std::string pattern;
    // Sixty %a pieces over 4000 letters leave a huge number of ways to split the text. The
    // trailing %b can never match, so a matcher that tried each split would not finish the
    // assertion in practice.
    for (int i = 0; i < 60; ++i) pattern += "%a";
    EXPECT_TRUE(IsStrMatchPattern(text, pattern, false, 0, false));
    EXPECT_FALSE(IsStrMatchPattern(text, pattern + "%b", false, 0, false));
    std::u16string wide(4000, u'\u0628');
    std::u16string widePattern;
    for (int i = 0; i < 60; ++i) widePattern += u"%\u0628";
    // The wide overload gets the same load with Arabic letters, ending in a _ followed by a letter
    // the text never has.
    EXPECT_FALSE(IsWideStrMatchPattern(wide, widePattern + u"_\u067E", false, 0, false));
}

TEST(Like, PersianTextsAndWideCharacters) {
    const std::u16string tehran = u"\u062A\u0647\u0631\u0627\u0646";  // تهران
    EXPECT_TRUE(IsWideStrMatchPattern(tehran, u"\u062A%", false, 0, false));
    EXPECT_TRUE(IsWideStrMatchPattern(tehran, u"%\u0631\u0627_", false, 0, false));
    // Persian yeh and Arabic yeh stay distinct even when case is ignored.
    EXPECT_FALSE(IsWideStrMatchPattern(u"\u06CC\u0627\u0633", u"\u064A%", false, 0, true));  // yeh forms differ
    // A supplementary-plane character, stored as a surrogate pair, is one character to _.
    EXPECT_TRUE(IsWideStrMatchPattern(u"a\U0001F600b", u"a_b", false, 0, false));  // "_" takes a whole pair
    EXPECT_TRUE(IsWideStrMatchPattern(u"\u00C9T\u00C9", u"\u00E9t\u00E9", false, 0, true));
    // LIKE ignoring case equates exactly what case-insensitive comparison
    // does, also for letters outside the BMP.
    const std::u16string cased[] = {u"Apple", u"aPPLE", u"\U00010400x", u"\U00010428X", u"\U00010429x",
                                    u"\u06CC", u"\u064A", u"\u212A", u"k", u"\u03C3\u03C2", u"\u03A3\u03A3"};
    // For every ordered pair, case-insensitive LIKE with no wildcards must match exactly when
    // CompareWideStrings reports equality, and case-sensitive LIKE exactly when the strings are
    // identical. The set includes the Kelvin sign, final and capital sigma, and
    // supplementary-plane letters.
    for (const auto& a : cased)
        for (const auto& b : cased) {
            SCOPED_TRACE(std::string(rtl::WideToCp1256(a)) + " / " + rtl::WideToCp1256(b));
            EXPECT_EQ(IsWideStrMatchPattern(a, b, false, 0, true), CompareWideStrings(a, b, true) == cmprEqual);
            EXPECT_EQ(IsWideStrMatchPattern(a, b, false, 0, false), a == b);
        }
    EXPECT_TRUE(IsWideStrMatchPattern(u"\U00010400\U00010401", u"\U00010428%", false, 0, true));
    // An escaped supplementary letter is still folded as one whole character, so U+10428 in the
    // pattern matches U+10400 in the text.
    EXPECT_TRUE(IsWideStrMatchPattern(u"\U00010400", u"\\\U00010428", true, u'\\', true));
    // 8-bit Windows-1256 texts: keheh and Arabic yeh as stored.
    EXPECT_TRUE(IsStrMatchPattern("\x98\xED\xE1", "\x98%", false, 0, false));
    EXPECT_TRUE(IsStrMatchPattern("\x9C", "\x8C", false, 0, true));  // œ, Œ
    // An escape character that is itself a wildcard stays a wildcard.
    EXPECT_TRUE(IsStrMatchPattern("abc", "a%", true, '%', false));
}

// An escape character is no half of a surrogate pair with the unit it
// escapes, nor with a literal before it: each is folded on its own side.
TEST(Like, AnEscapeCharacterPairsWithNoNeighbour) {
    // high and low are surrogate halves; foldedLow is the low half of the folded form of the pair
    // high+low.
    const char16_t high = 0xD801, low = 0xDC00, foldedLow = 0xDC28;
    struct Case {
        std::u16string text, pattern;
        char16_t escape;
        bool keepingCase, ignoringCase;
    };
    // The first pair of cases uses the high surrogate as the escape character, so it escapes the
    // lone low unit. That unit matches itself, but not foldedLow even when case is ignored. In the
    // third case the escaped high unit pairs with the literal low one into U+10400, which matches
    // high+foldedLow only when case is ignored. In the last two cases the low surrogate escapes
    // 'a', so the literal high unit before it stays alone.
    const Case cases[] = {
        // The escape a high surrogate, the escaped unit a lone low one.
        {{low}, {high, low}, high, true, true},
        {{foldedLow}, {high, low}, high, false, false},
        // An escaped high surrogate still pairs with the literal low one
        // after it (U+10400, whose folded form is U+10428).
        {{high, foldedLow}, {high, high, low}, high, false, true},
        // The escape a low surrogate after a literal high one.
        {{high, u'a'}, {high, low, u'a'}, low, true, true},
        {{high, u'A'}, {high, low, u'a'}, low, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>(c.pattern.begin(), c.pattern.end())));
        EXPECT_EQ(IsWideStrMatchPattern(c.text, c.pattern, true, c.escape, false), c.keepingCase);
        EXPECT_EQ(IsWideStrMatchPattern(c.text, c.pattern, true, c.escape, true), c.ignoringCase);
    }
}

TEST(ExtractNumericPart, PositionsAndCounts) {
    struct Case {
        const char* text;
        int32_t pos, digits;
        bool ok;
        uint16_t value;
        int32_t posAfter;
    };
    // Positions are 1-based. A successful read moves past the digits and one separator: "2019" at
    // position 1 with 4 digits ends at 1 + 4 + 1 = 6. The failure rows fix exactly where the
    // position is left.
    const Case cases[] = {
        {"2019-03-21", 1, 4, true, 2019, 6},  {"2019-03-21", 6, 2, true, 3, 9},
        {"2019-03-21", 9, 2, true, 21, 12},   {"2019-3-21", 6, 2, false, 0, 8},
        {"12:5", 4, 2, false, 0, 6},          {"", 1, 2, false, 0, 2},
        {"20190", 1, 4, false, 0, 7},         {"0007x", 1, 4, true, 7, 6},
        {"12", 9, 2, false, 0, 10},           {"12", INT32_MAX, 2, false, 0, INT32_MAX},
        {"99999", 1, 5, false, 0, 7},         {"65535", 1, 5, true, 65535, 7},
        // Digits past the ninth still count in the value.
        {"0000000002", 1, 10, true, 2, 12},   {"000000000065535", 1, 15, true, 65535, 17},
        {"0000000000065536", 1, 16, false, 0, 18}, {"1000000000", 1, 10, false, 0, 12},
        {"99999999999999999999", 1, 20, false, 0, 22}, {"00000000010", 1, 11, true, 10, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.pos));
        uint16_t v = 0;
        int32_t pos = c.pos;
        // The wide overload gets the same text and must give the same result, position and value.
        EXPECT_EQ(ExtractNumericPart(std::string_view(c.text), c.digits, v, pos), c.ok);
        EXPECT_EQ(pos, c.posAfter);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        uint16_t w = 0;
        int32_t wpos = c.pos;
        EXPECT_EQ(ExtractNumericPart(rtl::Cp1256ToWide(c.text), c.digits, w, wpos), c.ok);
        EXPECT_EQ(wpos, c.posAfter);
        if (c.ok) {
            EXPECT_EQ(w, c.value);
        }
    }
}

TEST(ISOReaders, DatesTimesAndTimestamps) {
    const rtl::TDateTime day = rtl::EncodeDate(2019, 3, 21);
    const rtl::TDateTime moment = day + rtl::EncodeTime(10, 15, 0, 0);
    struct Case {
        const char* text;
        int kind;  // 0 date, 1 time, 2 timestamp
        bool ok;
        rtl::TDateTime value;
    };
    // Dates need a 4-digit year and 2-digit month and day; / is accepted as a separator and a
    // trailing T is allowed. Times need seconds and no fraction. Timestamps accept a space or T
    // and a trailing Z. In -1.25 the 06:00 fraction is added away from zero for a date before
    // 1899-12-30.
    const Case cases[] = {
        {"2019-03-21", 0, true, day},
        {"2019-3-21", 0, false, 0},
        {"2019-03-21T", 0, true, day},
        {"2019-03-21 10", 0, false, 0},
        {"2019/03/21", 0, true, day},
        {"19-03-21", 0, false, 0},
        {"", 0, false, 0},
        {"10:15:00", 1, true, rtl::EncodeTime(10, 15, 0, 0)},
        {"23:59:59", 1, true, rtl::EncodeTime(23, 59, 59, 0)},
        {"10:15", 1, false, 0},
        {"10:15:00.5", 1, false, 0},
        {"2019-03-21 10:15:00", 2, true, moment},
        {"2019-03-21T10:15:00", 2, true, moment},
        {"2019-03-21 10:15:00Z", 2, true, moment},
        {"2019-03-21 10:15", 2, false, 0},
        {"1899-12-29 06:00:00", 2, true, -1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // -999 only marks a value as unset; it is compared only when the read succeeds.
        rtl::TDateTime got = -999, wgot = -999;
        const std::u16string wide = rtl::Cp1256ToWide(c.text);
        bool ok, wok;
        if (c.kind == 0) {
            ok = ISODateStrToDate(std::string_view(c.text), got);
            wok = ISODateStrToDate(std::u16string_view(wide), wgot);
        } else if (c.kind == 1) {
            ok = ISOTimeStrToTime(std::string_view(c.text), got);
            wok = ISOTimeStrToTime(std::u16string_view(wide), wgot);
        } else {
            ok = ISOTimeStampStrToDateTime(std::string_view(c.text), got);
            wok = ISOTimeStampStrToDateTime(std::u16string_view(wide), wgot);
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(wok, c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(got, c.value);
            EXPECT_DOUBLE_EQ(wgot, c.value);
        }
    }
    rtl::TDateTime t;
    // Text that is well formed but names no real date or time, such as month 13, hour 25 or 29
    // February 2019, throws EConvertError rather than returning false.
    EXPECT_THROW(ISODateStrToDate(std::string_view("2019-13-01"), t), rtl::EConvertError);
    EXPECT_THROW(ISOTimeStrToTime(std::string_view("25:00:00"), t), rtl::EConvertError);
    EXPECT_THROW(ISOTimeStampStrToDateTime(std::string_view("2019-02-29 00:00:00"), t), rtl::EConvertError);
    // The second field is milliseconds since midnight: 10:15 is (10 * 3600 + 15 * 60) * 1000 =
    // 36900000.
    EXPECT_EQ(DateTimeToVOZDateTime(moment), (TVOZDateTime{737139, 36900000}));
}

TEST(VOZStrUtils, CaseAndComparisonsGoThroughTheCollation) {
    EXPECT_EQ(WideUpperCase(u""), u"");
    EXPECT_EQ(WideUpperCase(u"select \u0628"), u"SELECT \u0628");
    EXPECT_EQ(WideLowerCase(u"SELECT"), u"select");
    EXPECT_EQ(AnsiUpperCase("abc"), "ABC");
    EXPECT_EQ(CompareAnsiStrings("abc", "ABD", true), cmprLower);
    // The optional fourth argument limits the comparison to the first 2 characters, so "ab" and
    // "AB" are equal ignoring case.
    EXPECT_EQ(CompareAnsiStrings("abc", "ABD", true, 2), cmprEqual);
    // Keheh (U+06A9) sorts below kaf (U+0643) even though its code point is higher, so the
    // ordering comes from the collation and not from code units.
    EXPECT_EQ(CompareWideStrings(u"\u06A9", u"\u0643", false), cmprLower);
    EXPECT_EQ(CompareWideStrings(u"b", u"a", false), cmprGreater);
    EXPECT_EQ(CompareWideStrings(u"Ab", u"aB", true), cmprEqual);
}
