/*
 * Tests the conversions between the Gregorian and Solar calendars and the helpers around them:
 * leap years, validity, month lengths, day of the year, day numbers, encoding to rtl::TDateTime
 * and month names. The conversion functions take year, month and day by reference, rewrite them in
 * place and return false on refusal, so each test copies a Ymd, converts it and compares the whole
 * triple. Known pairs are checked both ways, refused input must leave its fields untouched, and
 * the last test walks every day of 1900..2100 against ICU's Persian calendar.
 */
#include "calendar/utSolarDate.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>

#include <memory>

#include "platform/rtl/SysUtils.h"
#include "CalendarTestSupport.h"

namespace cal {
namespace {

using fakes::Ymd;

// One day written in both calendars; each pair must convert in both directions.
struct DatePair {
    Ymd gregorian, solar;
};

// Days that convert both ways: equinox borders, leap days of both
// calendars, the first days of months and today.
const DatePair kPairs[] = {
    {{2019, 3, 21}, {1398, 1, 1}},   {{2020, 1, 1}, {1398, 10, 11}},  {{2021, 3, 20}, {1399, 12, 30}},
    {{2021, 3, 21}, {1400, 1, 1}},   {{2024, 3, 20}, {1403, 1, 1}},   {{2025, 3, 21}, {1404, 1, 1}},
    {{2019, 9, 23}, {1398, 7, 1}},   {{2024, 12, 31}, {1403, 10, 11}}, {{2025, 1, 1}, {1403, 10, 12}},
    {{2025, 3, 20}, {1403, 12, 30}}, {{2026, 3, 20}, {1404, 12, 29}}, {{2026, 3, 21}, {1405, 1, 1}},
    {{2026, 12, 12}, {1405, 9, 21}}, {{2024, 2, 29}, {1402, 12, 10}}, {{1979, 2, 11}, {1357, 11, 22}},
    {{622, 3, 22}, {1, 1, 1}},
};

// v is reset to the expected Solar date before the reverse step, so a wrong forward result does
// not feed into the backward check.
TEST(SolarDate, ConvertsKnownDaysBothWays) {
    for (const auto& p : kPairs) {
        Ymd v = p.gregorian;
        EXPECT_TRUE(GregorianToPersian(v.y, v.m, v.d)) << p.gregorian;
        EXPECT_EQ(v, p.solar) << "from " << p.gregorian;
        v = p.solar;
        EXPECT_TRUE(PersianToGregorian(v.y, v.m, v.d)) << p.solar;
        EXPECT_EQ(v, p.gregorian) << "from " << p.solar;
    }
}

TEST(SolarDate, RejectedConversionsLeaveTheDateAlone) {
    // Esfand 30 in the common years 1404 and 1405, month 13, a 31st day in month 7, year 0 and day
    // 0 are refused, as is a year whose Gregorian date passes 9999.
    const Ymd badSolar[] = {{1404, 12, 30}, {1405, 12, 30}, {1400, 13, 1}, {1400, 7, 31}, {0, 1, 1},
                            {1400, 1, 0},   {9999, 12, 29} /* Gregorian 10621 */};
    for (Ymd v : badSolar) {
        Ymd before = v;
        EXPECT_FALSE(PersianToGregorian(v.y, v.m, v.d)) << before;
        EXPECT_EQ(v, before);
    }
    // 1900 has no February 29 because a century year is leap only when divisible by 400; 622-03-21
    // is the day before Solar 1/1/1 in kPairs.
    const Ymd badGregorian[] = {{2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 0, 1},
                                {622, 3, 21} /* before the Solar era */, {1, 1, 1}};
    for (Ymd v : badGregorian) {
        Ymd before = v;
        EXPECT_FALSE(GregorianToPersian(v.y, v.m, v.d)) << before;
        EXPECT_EQ(v, before);
    }
}

TEST(SolarDate, LeapYearsOfBothCalendars) {
    struct Case {
        TCalendar cal;
        uint16_t year;
        bool leap;
    };
    // Among Solar years, 1399 and 1403 are four years apart, but the next leap year is 1408, five
    // years after 1403.
    const Case cases[] = {
        {csPersian, 1375, true},  {csPersian, 1379, true},    {csPersian, 1383, true},    {csPersian, 1387, true},
        {csPersian, 1391, true},  {csPersian, 1395, true},    {csPersian, 1399, true},    {csPersian, 1403, true},
        {csPersian, 1408, true},  {csPersian, 1412, true},    {csPersian, 1404, false},   {csPersian, 1405, false},
        {csPersian, 1400, false}, {csPersian, 1407, false},   {csGregorian, 1900, false}, {csGregorian, 2000, true},
        {csGregorian, 2024, true}, {csGregorian, 2100, false}, {csGregorian, 2023, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLeapYear(c.cal, c.year), c.leap) << (c.cal == csPersian ? "Solar " : "Gregorian ") << c.year;
}

TEST(SolarDate, ValidityAndMonthLengths) {
    // Months 1..6 have 31 days and months 7..11 have 30, so 1399/6/31 is valid and 1399/7/31 is
    // not.
    EXPECT_TRUE(IsValidDate(csPersian, 1403, 12, 30));
    EXPECT_FALSE(IsValidDate(csPersian, 1404, 12, 30));
    EXPECT_TRUE(IsValidDate(csPersian, 1399, 6, 31));
    EXPECT_FALSE(IsValidDate(csPersian, 1399, 7, 31));
    EXPECT_FALSE(IsValidDate(csGregorian, 10000, 1, 1));
    EXPECT_FALSE(IsValidDate(csGregorian, 2024, 1, 0));

    struct Case {
        TCalendar cal;
        uint16_t year, month, days;
    };
    // Any out-of-range year or month gives 0, not a length.
    const Case cases[] = {
        {csPersian, 1399, 12, 30},  {csPersian, 1403, 12, 30},  {csPersian, 1404, 12, 29},
        {csPersian, 1404, 6, 31},   {csPersian, 1404, 7, 30},   {csGregorian, 1900, 2, 28},
        {csGregorian, 2000, 2, 29}, {csGregorian, 2023, 4, 30}, {csPersian, 1404, 13, 0},
        {csGregorian, 2024, 0, 0},  {csPersian, 0, 1, 0},       {csGregorian, 10000, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DaysInMonth(c.cal, c.year, c.month), c.days) << c.year << '/' << c.month;
}

TEST(SolarDate, DayOfTheYearBothWays) {
    // Mehr 1 is 6*31 + 1 = 187. Esfand 30 of a leap year is 6*31 + 5*30 + 30 = 366. An invalid
    // date gives 0.
    EXPECT_EQ(DaysToDate(csPersian, 1398, 7, 1), 187);
    EXPECT_EQ(DaysToDate(csPersian, 1403, 12, 30), 366);
    EXPECT_EQ(DaysToDate(csGregorian, 2024, 3, 1), 61);
    EXPECT_EQ(DaysToDate(csGregorian, 2023, 3, 1), 60);
    EXPECT_EQ(DaysToDate(csPersian, 1404, 12, 30), 0);

    struct Case {
        TCalendar cal;
        uint16_t days, year, month, day;
        bool ok;
    };
    // Day 366 of a common year fails with month and day set to 0. Day 0 fails with month 1 and day
    // 0.
    const Case cases[] = {
        {csPersian, 366, 1399, 12, 30, true}, {csPersian, 366, 1398, 0, 0, false},
        {csPersian, 366, 1403, 12, 30, true}, {csPersian, 366, 1404, 0, 0, false},
        {csPersian, 187, 1398, 7, 1, true},   {csPersian, 186, 1398, 6, 31, true},
        {csGregorian, 60, 2024, 2, 29, true}, {csGregorian, 60, 2023, 3, 1, true},
        {csGregorian, 365, 2023, 12, 31, true}, {csPersian, 0, 1398, 1, 0, false},
    };
    for (const auto& c : cases) {
        // The 99 sentinels show that month and day are written even when DateOfDay returns false.
        uint16_t m = 99, d = 99;
        EXPECT_EQ(DateOfDay(c.cal, c.days, c.year, m, d), c.ok) << c.days << " of " << c.year;
        EXPECT_EQ(m, c.month) << c.days << " of " << c.year;
        EXPECT_EQ(d, c.day) << c.days << " of " << c.year;
    }
}

// Each Solar year starts the day after the last one ended, over the whole
// range of valid years, and the first and last day of each convert back.
TEST(SolarDate, YearsFollowEachOtherUpTo9999) {
    // The loop stops at 9998, so y + 1 never passes 9999, the last valid Solar year; the day
    // before each Nowruz must decode as Esfand 29 or 30.
    for (uint16_t y = 1; y < 9999; ++y) {
        int32_t start = PersianToDayNumber(y, 1, 1);
        int32_t next = PersianToDayNumber(static_cast<uint16_t>(y + 1), 1, 1);
        ASSERT_EQ(next - start, IsLeapYear(csPersian, y) ? 366 : 365) << "year " << y;
        Ymd v;
        ASSERT_TRUE(DayNumberToPersian(next - 1, v.y, v.m, v.d));
        ASSERT_EQ(v, (Ymd{y, 12, static_cast<uint16_t>(IsLeapYear(csPersian, y) ? 30 : 29)}));
    }
}

// Day counts past either end of the month run on into the next or previous
// months; a year or month out of range, or a count whose day number leaves
// 32 bits, gives 0.
TEST(SolarDate, DayNumbersOfDayCounts) {
    // 2026-03-21 is Solar 1405/1/1 in kPairs; each expected day number is an offset from it.
    const int32_t nowruz1405 = rtl::GregorianToDayNumber(2026, 3, 21);
    struct Case {
        uint16_t year, month;
        int32_t day, dayNumber;
    };
    // Days run on past month ends: day 0 is the day before, 1404/12/30 lands on Nowruz 1405 and
    // -400 is 401 days back. INT32_MAX - nowruz1405 + 1 reaches exactly INT32_MAX, and one more
    // day than that gives 0.
    const Case cases[] = {
        {1405, 1, 1, nowruz1405},
        {1405, 1, 0, nowruz1405 - 1},
        {1405, 7, 1, nowruz1405 + 186},
        {1404, 12, 29, nowruz1405 - 1},
        {1404, 12, 30, nowruz1405},
        {1405, 1, 366, nowruz1405 + 365},
        {1405, 1, -400, nowruz1405 - 401},
        {1405, 1, INT32_MAX, 0},
        {1405, 1, INT32_MAX - nowruz1405 + 1, INT32_MAX},
        {9999, 12, INT32_MAX, 0},
        {0, 1, 1, 0},
        {1405, 13, 1, 0},
        {10000, 1, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersianToDayNumber(c.year, c.month, c.day), c.dayNumber) << c.year << '/' << c.month << '/' << c.day;
}

TEST(SolarDate, EncodeDecodeAndStartOfMonth) {
    EXPECT_EQ(EncodeDate(csPersian, 1398, 1, 1), rtl::EncodeDate(2019, 3, 21));
    EXPECT_EQ(EncodeDate(csPersian, 1403, 12, 30), rtl::EncodeDate(2025, 3, 20));
    EXPECT_EQ(EncodeDate(csGregorian, 2025, 3, 20), rtl::EncodeDate(2025, 3, 20));
    // Only rtl::EConvertError is caught, so any other exception still fails the test, and the
    // message is checked too.
    for (const Ymd& bad : {Ymd{1404, 12, 30}, Ymd{1405, 0, 1}, Ymd{0, 1, 1}}) {
        try {
            EncodeDate(csPersian, bad.y, bad.m, bad.d);
            ADD_FAILURE() << bad << " encoded";
        } catch (const rtl::EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    EXPECT_THROW(EncodeDate(csGregorian, 2023, 2, 29), rtl::EConvertError);

    // 0.75 of a day adds 18:00, which decoding must ignore.
    rtl::TDateTime today = rtl::EncodeDate(2026, 12, 12) + 0.75;  // 18:00
    Ymd v;
    DecodeDate(csPersian, today, v.y, v.m, v.d);
    EXPECT_EQ(v, (Ymd{1405, 9, 21}));
    DecodeDate(csGregorian, today, v.y, v.m, v.d);
    EXPECT_EQ(v, (Ymd{2026, 12, 12}));
    // A day before the Solar era decodes to 0/0/0.
    DecodeDate(csPersian, rtl::EncodeDate(600, 1, 1), v.y, v.m, v.d);
    EXPECT_EQ(v, (Ymd{0, 0, 0}));

    // 1405/9/21 minus 20 days is 2026-11-22. 2025-03-20 is 1403/12/30, and going back 29 days
    // gives Esfand 1 on 2025-02-19.
    EXPECT_EQ(StartOfMonth(csPersian, today), rtl::EncodeDate(2026, 11, 22));
    EXPECT_EQ(StartOfMonth(csGregorian, today), rtl::EncodeDate(2026, 12, 1));
    EXPECT_EQ(StartOfMonth(csPersian, rtl::EncodeDate(2025, 3, 20)), rtl::EncodeDate(2025, 2, 19));
}

TEST(SolarDate, MonthNames) {
    // The array is indexed from 0: index 0 is month 1, index 6 is month 7 and index 11 is month
    // 12.
    EXPECT_EQ(PersianMonthNames[0], u"فروردین");
    EXPECT_EQ(PersianMonthNames[6], u"مهر");
    EXPECT_EQ(PersianMonthNames[11], u"اسفند");
}

// Every day of 1900..2100 against ICU's Persian calendar: the Solar date,
// the leap year, and the round trip in both directions.
TEST(SolarDate, MatchesIcuFrom1900To2100) {
    UErrorCode status = U_ZERO_ERROR;
    // GMT keeps ICU's day boundaries on whole UTC days, and the getType check confirms that ICU
    // gave back a Persian calendar.
    std::unique_ptr<icu::Calendar> persian(icu::Calendar::createInstance(
        icu::TimeZone::getGMT()->clone(), icu::Locale("fa_IR@calendar=persian"), status));
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    ASSERT_STREQ(persian->getType(), "persian");

    const int32_t unixEpoch = rtl::GregorianToDayNumber(1970, 1, 1);
    const int32_t first = rtl::GregorianToDayNumber(1900, 1, 1);
    const int32_t last = rtl::GregorianToDayNumber(2100, 12, 31);
    int checkedYears = 0;
    for (int32_t dn = first; dn <= last; ++dn) {
        // The day count from the Unix epoch is turned into milliseconds (86400000 per day), and
        // 43200000 adds noon so the instant sits mid-day. Multiplying by a double keeps the
        // product from overflowing 32 bits.
        persian->setTime((dn - unixEpoch) * 86400000.0 + 43200000.0, status);
        // UCAL_MONTH counts from 0, hence the +1; UCAL_EXTENDED_YEAR gives the Solar year number
        // itself.
        Ymd icuDate{static_cast<uint16_t>(persian->get(UCAL_EXTENDED_YEAR, status)),
                    static_cast<uint16_t>(persian->get(UCAL_MONTH, status) + 1),
                    static_cast<uint16_t>(persian->get(UCAL_DATE, status))};
        ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);

        int32_t gy, gm, gd;
        rtl::DayNumberToGregorian(dn, gy, gm, gd);
        const Ymd gregorian{static_cast<uint16_t>(gy), static_cast<uint16_t>(gm), static_cast<uint16_t>(gd)};
        Ymd v = gregorian;
        ASSERT_TRUE(GregorianToPersian(v.y, v.m, v.d)) << gregorian;
        ASSERT_EQ(v, icuDate) << "from " << gregorian;
        const Ymd solar = v;
        ASSERT_TRUE(PersianToGregorian(v.y, v.m, v.d)) << solar;
        ASSERT_EQ(v, gregorian) << "back from " << solar;

        // On each Nowruz, ICU's year counts as leap when its longest day of the year is 366.
        if (solar.m == 1 && solar.d == 1) {
            bool icuLeap = persian->getActualMaximum(UCAL_DAY_OF_YEAR, status) == 366;
            ASSERT_EQ(IsLeapYear(csPersian, solar.y), icuLeap) << "Solar year " << solar.y;
            ++checkedYears;
        }
    }
    // Nowruz falls once in each Gregorian year from 1900 to 2100, so the check runs 201 times.
    EXPECT_EQ(checkedYears, 201);
}

}  // namespace
}  // namespace cal
