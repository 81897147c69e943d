/*
 * Checks that numbers, currency amounts and dates turn into text and back the same way under the C
 * locale and under the Persian one. Floats show at most 15 significant digits and switch to an
 * exponent outside a range. Currency keeps four decimals, and dates read year-month-day. Bad text
 * is reported by a false result or by EConvertError.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Runs the body under the Persian locale (whose decimal separator is not
// "."), when the machine has it, and restores the locale afterwards.
class UnderPersianLocale {
public:
    UnderPersianLocale() {
        // The name is copied into FSaved because a later setlocale call may overwrite the string
        // it returned.
        const char* cur = std::setlocale(LC_ALL, nullptr);
        FSaved = cur ? cur : "C";
        // Two spellings of the locale name are tried; either one being installed is enough.
        FActive = std::setlocale(LC_ALL, "fa_IR.UTF-8") != nullptr || std::setlocale(LC_ALL, "fa_IR.utf8") != nullptr;
    }
    ~UnderPersianLocale() { std::setlocale(LC_ALL, FSaved.c_str()); }
    bool Active() const { return FActive; }

private:
    std::string FSaved;
    bool FActive = false;
};

struct FloatCase {
    long double value;
    const char* text;
};

// Worked values: 1/3 shows fifteen threes, and 2/3 ends in 7 after rounding to 15 significant
// digits. 123456789012345 has 15 digits and stays plain, while a 16-digit value takes an exponent.
// 0.00001 stays plain, but 0.000001 becomes 1E-6.
const FloatCase kFloatTexts[] = {
    {12.5L, "12.5"},
    {-0.5L, "-0.5"},
    {0, "0"},
    {static_cast<long double>(0.1f), "0.100000001490116"},  // a single shows its binary value
    {static_cast<long double>(0.1), "0.1"},
    {1.0L / 3, "0.333333333333333"},
    {2.0L / 3, "0.666666666666667"},
    {123456789012345.0L, "123456789012345"},
    {1234567890123456.0L, "1.23456789012346E15"},
    {1e20L, "1E20"},
    {0.00001L, "0.00001"},
    {0.000001L, "1E-6"},
    {1.5e-7L, "1.5E-7"},
    {-2.5e300L, "-2.5E300"},
    {730120.5L, "730120.5"},
    {std::numeric_limits<long double>::infinity(), "INF"},
    {-std::numeric_limits<long double>::infinity(), "-INF"},
    {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
};

void CheckFloatTexts() {
    for (const auto& c : kFloatTexts) EXPECT_EQ(rtl::FloatToStr(c.value), c.text) << c.text;
}

void CheckParses() {
    struct ParseCase {
        const char* text;
        bool ok;
        long double value;
    };
    // Accepted: spaces around the number, a leading sign, a bare leading or trailing point, and an
    // exponent. An exponent that underflows gives 0, but one that overflows fails; commas, hex,
    // inf and nan are refused.
    const ParseCase cases[] = {
        {"12.5", true, 12.5L}, {" -12.5 ", true, -12.5L}, {"+3", true, 3}, {".5", true, 0.5L},
        {"5.", true, 5}, {"1e3", true, 1000}, {"1.5E-2", true, 0.015L}, {"1e-99999", true, 0},
        {"12,5", false, 0}, {"", false, 0}, {".", false, 0}, {"1e", false, 0}, {"abc", false, 0},
        {"inf", false, 0}, {"nan", false, 0}, {"0x10", false, 0}, {"1 000", false, 0}, {"1e99999", false, 0},
        {"--1", false, 0},
    };
    for (const auto& c : cases) {
        // v starts at -1, so a successful parse is seen to write the value.
        long double v = -1;
        EXPECT_EQ(rtl::TryStrToFloat(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_THROW(rtl::StrToFloat("12,5"), rtl::EConvertError);
    try {
        rtl::StrToFloat("x");
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid floating point value");
    }
}

}  // namespace

TEST(FormatSettings, FloatTextsAndParses) {
    CheckFloatTexts();
    CheckParses();
}

TEST(FormatSettings, SameUnderAPersianLocale) {
    UnderPersianLocale persian;
    if (!persian.Active()) GTEST_SKIP() << "fa_IR locale not installed";
    CheckFloatTexts();
    CheckParses();
    EXPECT_EQ(rtl::CurrToStr(1.23456), "1.2346");
    EXPECT_EQ(rtl::DateTimeToStr(rtl::EncodeDate(2019, 3, 21) + rtl::EncodeTime(10, 15, 0, 0)), "2019-03-21 10:15:00");
}

TEST(FormatSettings, Currency) {
    struct Case {
        double value;
        const char* text;
    };
    // 1.03125 lies halfway between 1.0312 and 1.0313 and keeps the 2, while 1.09375 rises to 8;
    // trailing zeros are dropped, so 1 shows as "1".
    const Case cases[] = {
        {1.23456, "1.2346"}, {1, "1"}, {-1.5, "-1.5"},
        {1.03125, "1.0312"}, {1.09375, "1.0938"},  // halves go to the even neighbour
        {123456789.0001, "123456789.0001"}, {-0.25, "-0.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::CurrToStr(c.value), c.text) << c.text;
    EXPECT_EQ(rtl::StrToCurr("1.23456"), 1.2346);
    EXPECT_EQ(rtl::StrToCurr(" 7 "), 7.0);
    EXPECT_THROW(rtl::StrToCurr("1e20"), rtl::EConvertError);
    EXPECT_THROW(rtl::CurrToStr(1e20), rtl::EConvertError);
    EXPECT_EQ(rtl::RoundToCurrency(2.00005L), 2.0);
}

// The ends of the range have no double of their own: what is stored there
// is the nearest double, and it reads back as itself.
TEST(FormatSettings, EveryCurrencyValueStoredReadsBack) {
    // 922337203685477.5807 is the largest 64-bit integer divided by 10000; doubles near it are
    // 0.125 apart, so it is stored as 922337203685477.625. Likewise -922337203685476.9999 lands on
    // -922337203685477.
    const struct {
        const char* text;
        const char* readBack;
    } cases[] = {
        {"922337203685477.5807", "922337203685477.625"},
        {"-922337203685477.5807", "-922337203685477.625"},
        {"-922337203685477.5808", "-922337203685477.625"},
        {"922337203685477.5", "922337203685477.5"},
        {"-922337203685476.9999", "-922337203685477"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const double stored = rtl::StrToCurr(c.text);
        // Parsing as a float and then rounding must give the same double as parsing as currency.
        EXPECT_EQ(rtl::RoundToCurrency(rtl::StrToFloat(c.text)), stored);
        EXPECT_EQ(rtl::CurrToStr(stored), c.readBack);
        EXPECT_EQ(rtl::StrToCurr(rtl::CurrToStr(stored)), stored);
    }
    // Past the range, as text or as a stored double.
    for (const char* text : {"922337203685478", "-922337203685477.75", "1e300"}) {
        // -922337203685477.75 is one step of 0.125 past the lowest stored value and is refused,
        // both as text and as a double.
        SCOPED_TRACE(text);
        EXPECT_THROW(rtl::StrToCurr(text), rtl::EConvertError);
        EXPECT_THROW(rtl::CurrToStr(std::stod(text)), rtl::EConvertError);
    }
}

TEST(FormatSettings, DateAndTimeTexts) {
    const rtl::TDateTime d = rtl::EncodeDate(2019, 3, 21);
    const rtl::TDateTime t = rtl::EncodeTime(10, 15, 7, 0);
    EXPECT_EQ(rtl::DateToStr(d), "2019-03-21");
    EXPECT_EQ(rtl::TimeToStr(t), "10:15:07");
    EXPECT_EQ(rtl::DateTimeToStr(d + t), "2019-03-21 10:15:07");
    EXPECT_EQ(rtl::DateTimeToStr(d), "2019-03-21");  // no time at midnight
    EXPECT_EQ(rtl::DateToStr(rtl::EncodeDate(1, 1, 1)), "0001-01-01");
    // EncodeDate(1800, 1, 2) is negative; after subtracting 0.75, the whole part still names that
    // day and the fraction, taken by its size, is 18:00.
    EXPECT_EQ(rtl::DateTimeToStr(rtl::EncodeDate(1800, 1, 2) - 0.75), "1800-01-02 18:00:00");
    // -700000 lies before -693593, the serial of 0001-01-01, so it cannot be shown.
    EXPECT_THROW(rtl::DateToStr(-700000), rtl::EConvertError);

    struct Case {
        const char* text;
        bool date, time, dateTime;
        rtl::TDateTime value;
    };
    // The date parser takes "-" or "/", but not both in one text. The time parser takes hours and
    // minutes with optional seconds and refuses 24:00. The date-time parser also takes a lone date
    // or time, with a space or T between the two parts.
    const Case cases[] = {
        {"2019-03-21", true, false, true, d},
        {" 2019/3/21 ", true, false, true, d},
        {"2019-03/21", false, false, false, 0},
        {"2019-02-29", false, false, false, 0},
        {"10:15:07", false, true, true, t},
        {"10:15", false, true, true, rtl::EncodeTime(10, 15, 0, 0)},
        {"10:15:07.5", false, true, true, rtl::EncodeTime(10, 15, 7, 5)},
        {"24:00", false, false, false, 0},
        {"2019-03-21 10:15:07", false, false, true, d + t},
        {"2019-03-21T10:15:07", false, false, true, d + t},
        {"2019-03-21 x", false, false, false, 0},
        {"21.03.2019", false, false, false, 0},
        {"", false, false, false, 0},
    };
    for (const auto& c : cases) {
        rtl::TDateTime v = -1;
        EXPECT_EQ(rtl::TryStrToDate(c.text, v), c.date) << c.text;
        if (c.date) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(rtl::TryStrToTime(c.text, v), c.time) << c.text;
        if (c.time) {
            // Times are fractions of a day, so they are compared to within a few units in the last
            // place.
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(rtl::TryStrToDateTime(c.text, v), c.dateTime) << c.text;
        if (c.dateTime) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    try {
        rtl::StrToDate("soon");
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'soon' is not a valid date");
    }
}
