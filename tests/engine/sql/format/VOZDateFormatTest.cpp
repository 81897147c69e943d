/*
 * Checks the date formatter end to end: a format string is split into word and quoted-text tokens,
 * the tokens write a date-time as text, and the same tokens read text back into a date. Other
 * tests check the result type and longest text a format implies, the word lookup and token dump,
 * and the date helper functions. Each case builds a fresh TDateFormater from its format and
 * compares one output with a table row. The only shared state is the fixed instant kApril8 used by
 * the writing tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/format/VOZDateFormat.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/EngineErrors.h"

namespace voz {
namespace {

// 8 April 2019 (a Monday) 13:05:09
const rtl::TDateTime kApril8 = rtl::EncodeDate(2019, 4, 8) + rtl::EncodeTime(13, 5, 9, 0);

// One tokenizing case: the format and the tokens expected from it in order, each with its type and
// its text as written, with case kept and quotes removed.
struct TokenCase {
    std::u16string Format;
    std::vector<TDateFormatToken> Tokens;
};

// At each position the longest matching word wins, so "MONTHS" gives MONTH then the seconds word
// S, not MON. Matching ignores case, but each token keeps its source text. Single- or
// double-quoted text becomes one text token without its quotes. An empty pair gives an empty text
// token, an unclosed quote runs to the end, and the other quote kind inside is literal.
TEST(TDateFormater, ParsesWordsLongestFirstAndQuotedText) {
    const std::vector<TokenCase> cases = {
        {u"YYYYMMDD", {{dfYYYY, u"YYYY"}, {dfMM, u"MM"}, {dfDD, u"DD"}}},
        // S is the seconds word, also right after MONTH
        {u"MONTHS", {{dfMONTH, u"MONTH"}, {dfS, u"S"}}},
        {u"MONTH-s", {{dfMONTH, u"MONTH"}, {dfText, u"-"}, {dfS, u"s"}}},
        {u"HH24:NN", {{dfHH24, u"HH24"}, {dfText, u":"}, {dfNN, u"NN"}}},
        {u"'Day' DD", {{dfText, u"Day"}, {dfText, u" "}, {dfDD, u"DD"}}},
        {u"DAY", {{dfDAY, u"DAY"}}},
        {u"yyyy YyYy", {{dfYYYY, u"yyyy"}, {dfText, u" "}, {dfYYYY, u"YyYy"}}},
        {u"'YYYY'", {{dfText, u"YYYY"}}},
        {u"''DD\"a'b\"", {{dfText, u""}, {dfDD, u"DD"}, {dfText, u"a'b"}}},
        {u"DD 'open", {{dfDD, u"DD"}, {dfText, u" "}, {dfText, u"open"}}},
        {u"AMPM HH12 H24 RM DDD", {{dfAMPM, u"AMPM"}, {dfText, u" "}, {dfHH12, u"HH12"}, {dfText, u" "},
                                  {dfH24, u"H24"}, {dfText, u" "}, {dfRM, u"RM"}, {dfText, u" "}, {dfDDD, u"DDD"}}},
        {u"", {}},
    };
    for (const auto& c : cases) {
        const TDateFormater f(c.Format);
        // ASSERT ends this case when the counts differ, because the loop below indexes both lists
        // by the expected count. The format is converted to a code page so the failure can print
        // it.
        ASSERT_EQ(f.Tokens().size(), c.Tokens.size()) << rtl::WideToCp1256(c.Format);
        for (std::size_t i = 0; i < c.Tokens.size(); ++i) {
            // The index is streamed so a mismatch names the token position that failed.
            EXPECT_EQ(f.Tokens()[i].TokenType, c.Tokens[i].TokenType) << i;
            EXPECT_EQ(f.Tokens()[i].Text, c.Tokens[i].Text) << i;
        }
    }
}

// One writing case: a format and the exact text ToString must give for kApril8.
struct FormatCase {
    std::u16string Format;
    std::u16string Text;
};

// Traced on kApril8, Monday 8 April 2019 13:05:09. HH and HH12 give the 12-hour 01 with PM, and
// single letters (H, N, S, M, D) write unpadded. Q is 2 because April is in the second quarter,
// and DW is 1 for Monday. DY is 98 (31 + 28 + 31 + 8). DDD writes the short day name.
TEST(TDateFormater, ToStringWritesEachWord) {
    const std::vector<FormatCase> cases = {
        {u"YYYY/MM/DD HH24:NN:SS", u"2019/04/08 13:05:09"},
        {u"DD-MON-YY", u"08-Apr-19"},
        {u"HH12:NN AMPM", u"01:05 PM"},
        {u"H12:N:S", u"1:5:9"},
        {u"H24 HH H", u"13 01 1"},
        {u"Q", u"2"},
        {u"RM", u"IV"},
        {u"DW", u"1"},
        {u"DY", u"98"},
        {u"DAY DDD MONTH M D", u"Monday Mon April 4 8"},
        {u"YEAR", u"2019"},
        {u"'Day' DD", u"Day 08"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDateFormater(c.Format).ToString(kApril8), c.Text);
}

// The documented 12-hour clock: noon and midnight are hour 00, told apart
// only by AMPM.
TEST(TDateFormater, TwelveHourClockWritesNoonAsZero) {
    // H, the unpadded 12-hour word, shows the same zero hour as HH12.
    const TDateFormater f(u"HH12:NN AMPM H");
    // 12:30 writes as hour 00 with PM, and 0:30 as hour 00 with AM, so only AMPM tells noon from
    // midnight.
    EXPECT_EQ(f.ToString(rtl::EncodeDate(2020, 1, 1) + rtl::EncodeTime(12, 30, 0, 0)), u"00:30 PM 0");
    EXPECT_EQ(f.ToString(rtl::EncodeDate(2020, 1, 1) + rtl::EncodeTime(0, 30, 0, 0)), u"00:30 AM 0");
    EXPECT_EQ(f.ToString(rtl::EncodeDate(2020, 1, 1) + rtl::EncodeTime(23, 59, 0, 0)), u"11:59 PM 11");
    // and reading 12 PM asks for hour 24
    EXPECT_THROW(TDateFormater(u"HH:NN AMPM").ToDate(u"12:30 PM"), rtl::EConvertError);
    EXPECT_EQ(TDateFormater(u"HH:NN AMPM").ToDate(u"00:30 PM"), rtl::EncodeTime(12, 30, 0, 0));
}

// One reading case: the text, the format used to read it, and the TDateTime expected.
struct ReadCase {
    std::u16string Text;
    std::u16string Format;
    rtl::TDateTime Value;
};

// Two-digit years pivot, so 19 and 29 read as 20xx and 30 as 1930. Parts the format lacks stay 0,
// and a date with month or day 0 is the zero date, so "YY" alone and "YYYY Q" give 0. Q sets the
// quarter's first month: 3 gives month (3 - 1) * 3 + 1 = 7. AMPM is read in lower case too, and a
// time-only format gives only the time fraction.
TEST(TDateFormater, ToDateReadsByTheFormat) {
    const std::vector<ReadCase> cases = {
        {u"19-04-08", u"YY-MM-DD", rtl::EncodeDate(2019, 4, 8)},
        {u"30-04-08", u"YY-MM-DD", rtl::EncodeDate(1930, 4, 8)},
        {u"29-04-08", u"YY-MM-DD", rtl::EncodeDate(2029, 4, 8)},
        {u"45", u"YY", 0},  // month and day stay 0: the zero date
        {u"2019 3", u"YYYY Q", 0},
        {u"2019-3-01", u"YYYY-Q-DD", rtl::EncodeDate(2019, 7, 1)},
        {u"7:05 pm", u"H:NN AMPM", rtl::EncodeTime(19, 5, 0, 0)},
        {u"07:05 am", u"HH:NN AMPM", rtl::EncodeTime(7, 5, 0, 0)},
        {u"2019/4/8 13:05:09", u"YYYY/M/D HH24:NN:SS", kApril8},
        {u"2019/12/25 1:2:3", u"YYYY/M/D H24:N:S", rtl::EncodeDate(2019, 12, 25) + rtl::EncodeTime(1, 2, 3, 0)},
        {u"Day 08/04/2019", u"'Day' DD/MM/YYYY", rtl::EncodeDate(2019, 4, 8)},
    };
    for (const auto& c : cases) {
        // EXPECT_DOUBLE_EQ allows a few units in the last place, because a date plus a time
        // fraction is a sum of doubles.
        EXPECT_DOUBLE_EQ(TDateFormater(c.Format).ToDate(c.Text), c.Value) << rtl::WideToCp1256(c.Text);
    }
    // Words that read nothing move by the length of the word, not of a name.
    EXPECT_DOUBLE_EQ(TDateFormater(u"DAY DD/MM/YYYY").ToDate(u"Mon 08/04/2019"), rtl::EncodeDate(2019, 4, 8));
    // DAY skips three characters, so after "Mon" the text "day 08/..." meets the space and DD and
    // cannot be read.
    EXPECT_THROW(TDateFormater(u"DAY DD/MM/YYYY").ToDate(u"Monday 08/04/2019"), rtl::EConvertError);
    // MON reads nothing, so the month stays unknown: the zero date
    EXPECT_DOUBLE_EQ(TDateFormater(u"DD MON YYYY").ToDate(u"08 Apr 2019"), 0);
}

// Only the AM/PM case checks the full message and native code; the others check just the exception
// type, for a non-digit in a number, month 13 and text that ends before every word is read.
TEST(TDateFormater, ToDateErrors) {
    voz_test::ExpectError([] { TDateFormater(u"HH:NN AMPM").ToDate(u"07:05 XM"); }, 30129,
                          "AM/PM word expected, but 'XM' found - Native error: 30129");
    EXPECT_THROW(TDateFormater(u"YYYY").ToDate(u"20x9"), rtl::EConvertError);
    EXPECT_THROW(TDateFormater(u"YYYY-MM-DD").ToDate(u"2019-13-01"), rtl::EConvertError);
    EXPECT_THROW(TDateFormater(u"YYYY-MM-DD").ToDate(u"2019-02"), rtl::EConvertError);  // text ends early
}

// The type is date for date words only, time for time words only, and date-time for a mix or for
// no words at all. The longest size adds each word's widest text and each text token's length; the
// last row adds seven words and six spaces.
TEST(TDateFormater, ResultTypeAndLongestText) {
    struct Case {
        std::u16string Format;
        TVOZAdvancedFieldType Type;
        int32_t MaxSize;
    };
    const std::vector<Case> cases = {
        {u"YYYY-MM-DD", aftDate, 10},
        {u"HH24:NN:SS", aftTime, 8},
        {u"HH12 AMPM", aftTime, 5},
        {u"YYYY HH", aftDateTime, 7},
        {u"'text'", aftDateTime, 4},
        {u"MONTH DAY Q RM MON DDD DY", aftDate, 9 + 12 + 1 + 4 + 3 + 3 + 3 + 6},
    };
    for (const auto& c : cases) {
        const TDateFormater f(c.Format);
        EXPECT_EQ(f.GetDataType(), c.Type) << rtl::WideToCp1256(c.Format);
        EXPECT_EQ(f.GetStringMaxSize(), c.MaxSize) << rtl::WideToCp1256(c.Format);
        // every text written fits the longest size
        EXPECT_LE(static_cast<int32_t>(f.ToString(rtl::EncodeDate(2019, 9, 25) + 0.75).size()), c.MaxSize);
    }
}

// GetReservedWord is static, ignores case, and returns dfText for anything that is not a word. The
// dump numbers tokens from 1 and gives each its type name and quoted text, ending each line with
// CRLF.
TEST(TDateFormater, WordLookupAndDump) {
    EXPECT_EQ(DateFormatReservedWordsMaxLength, 5);
    EXPECT_EQ(TDateFormater::GetReservedWord(u"hh24"), dfHH24);
    EXPECT_EQ(TDateFormater::GetReservedWord(u"ampm"), dfAMPM);
    EXPECT_EQ(TDateFormater::GetReservedWord(u"X"), dfText);
    EXPECT_EQ(TDateFormater(u"YYYY-'a'").DebugGetTotenList(),
              u"1 <dfYYYY> = 'YYYY'\r\n2 <dfText> = '-'\r\n3 <dfText> = 'a'\r\n");
}

// sunday is 14 April 2019 at noon. DayOfTheWeek counts Monday as 1 through Sunday as 7,
// DayOfTheYear counts from 1 (2020 is a leap year, so 31 December is 366), and HourOfTheDay of a
// 0.5 fraction is 12.
TEST(TDateFormater, DateHelpers) {
    const rtl::TDateTime sunday = rtl::EncodeDate(2019, 4, 14) + 0.5;
    EXPECT_EQ(YearOf(kApril8), 2019);
    EXPECT_EQ(MonthOf(kApril8), 4);
    EXPECT_EQ(StartOfTheYear(kApril8), rtl::EncodeDate(2019, 1, 1));
    EXPECT_EQ(DayOfTheYear(kApril8), 98);
    EXPECT_EQ(DayOfTheYear(rtl::EncodeDate(2020, 12, 31)), 366);
    EXPECT_EQ(DayOfTheWeek(kApril8), 1);
    EXPECT_EQ(DayOfTheWeek(sunday), 7);
    EXPECT_EQ(HourOf(kApril8), 13);
    EXPECT_EQ(HourOfTheDay(sunday), 12);
}

}  // namespace
}  // namespace voz
