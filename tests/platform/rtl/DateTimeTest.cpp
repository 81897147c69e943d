/*
 * Checks the date helpers, which count days as serial numbers with 1899-12-30 as day 0, and their
 * refusal of dates that do not exist. It also covers time fractions of a day, a clock that can be
 * swapped for a fixed one, and little-endian byte loads and stores.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Endian.h"
#include "platform/rtl/SysUtils.h"

using namespace rtl;

TEST(DateTime, EncodeKnownDays) {
    struct Case {
        uint16_t y, m, d;
        double want;
    };
    // Counting from 1899-12-30 as day 0, 1900-01-01 is day 2 and 1899-12-29 is day -1; each serial
    // must also decode back to its own year, month and day.
    const Case cases[] = {
        {1899, 12, 30, 0}, {1899, 12, 31, 1}, {1900, 1, 1, 2},   {2000, 2, 29, 36585},
        {2019, 3, 21, 43545}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1899, 12, 29, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
        uint16_t y, m, d;
        DecodeDate(c.want, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(DateTime, InvalidDatesRaise) {
    // 1900-02-29 is refused because 1900 is a century year not divisible by 400; years 0 and 10000
    // fall outside 1 to 9999.
    const uint16_t bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1}, {10000, 1, 1},
                               {2020, 13, 1}, {2020, 0, 1},  {2020, 4, 31}, {2020, 1, 0}};
    for (const auto& b : bad) {
        try {
            EncodeDate(b[0], b[1], b[2]);
            ADD_FAILURE() << b[0] << "-" << b[1] << "-" << b[2];
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), "Invalid argument to date encode");
        }
    }
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, DayNumbersRoundTripAndTimes) {
    // 3652059 is the number of days in years 1 to 9999, so the stride of 97 samples the whole
    // calendar.
    for (int32_t n = 1; n <= 3652059; n += 97) {
        int32_t y, m, d;
        DayNumberToGregorian(n, y, m, d);
        EXPECT_EQ(GregorianToDayNumber(y, m, d), n);
    }
    uint16_t h, mi, s, ms;
    DecodeTime(EncodeDate(2019, 3, 21) + EncodeTime(10, 15, 0, 0), h, mi, s, ms);
    EXPECT_EQ(h, 10);
    EXPECT_EQ(mi, 15);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 12)), 7);  // a Saturday
    uint16_t y, m, d;
    // One day before 0001-01-01 decodes to year 0 rather than raising.
    DecodeDate(-693594, y, m, d);  // before 0001-01-01
    EXPECT_EQ(y, 0);
}

TEST(Clock, FixedClockIsInjected) {
    FixedClock fixed(EncodeDate(2026, 12, 12) + 0.5);
    {
        ScopedClock use(fixed);
        EXPECT_EQ(Now(), EncodeDate(2026, 12, 12) + 0.5);
        EXPECT_EQ(Date(), EncodeDate(2026, 12, 12));
    }
    EXPECT_NE(Now(), EncodeDate(2026, 12, 12) + 0.5);
}

TEST(Endian, LittleEndianLoadsAndStores) {
    unsigned char b[8] = {};
    StoreI32(b, 1);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 0);
    StoreU16(b, 0xABCD);
    EXPECT_EQ(b[0], 0xCD);
    EXPECT_EQ(LoadU16(b), 0xABCD);
    StoreI64(b, -2);
    EXPECT_EQ(LoadI64(b), -2);
    EXPECT_EQ(b[7], 0xFF);
}
