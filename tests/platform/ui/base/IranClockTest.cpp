#include "platform/ui/base/IranClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/rtl/DateTime.h"
#include "tests/platform/ui/base/SavedVariable.h"

namespace {

// Sets TZ for the scope and restores it.
class ScopedTz {
public:
    explicit ScopedTz(const char* tz) {
        if (const char* old = std::getenv("TZ")) FOld = old, FHad = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz() {
        if (FHad) setenv("TZ", FOld.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string FOld;
    bool FHad = false;
};

struct Civil {
    int Year, Month, Day, Hour, Min, Sec;
};

Civil Decode(rtl::TDateTime t) {
    uint16_t y, mo, d, h, mi, s, ms;
    rtl::DecodeDate(t, y, mo, d);
    rtl::DecodeTime(t, h, mi, s, ms);
    return {y, mo, d, h, mi, s};
}

// The C library's reading of the same zone, as the independent reference.
Civil Reference(int64_t utcSeconds) {
    ScopedTz tehran("Asia/Tehran");
    const time_t t = static_cast<time_t>(utcSeconds);
    tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

TEST(IranClock, ReadsTehranTimeWhateverTheMachinesZone) {
    struct Case {
        int64_t Utc;   // seconds since 1970 UTC
        int Offset;    // expected offset in seconds
    };
    const Case cases[] = {
        {1622548800, 16200},  // 2021-06-01 12:00 UTC: summer hour kept that year
        {1685620800, 12600},  // 2023-06-01 12:00 UTC: no summer hour since 2022
        {1616358599, 12600},  // 2021-03-21 20:29:59 UTC: 23:59:59 before the change
        {1616358600, 16200},  // 2021-03-22 00:00 standard = 01:00 summer time
        {1704067199, 12600},  // 2023-12-31 23:59:59 UTC: 03:29:59 on New Year's Day
        {946684800, 12600},   // 2000-01-01 00:00 UTC
    };
    for (const char* machineZone : {"UTC", "America/New_York", "Asia/Tokyo", "Asia/Tehran"}) {
        ScopedTz zone(machineZone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(machineZone) + " " + std::to_string(c.Utc));
            EXPECT_EQ(ui::TIranClock::OffsetSeconds(c.Utc * 1000), c.Offset);
            ui::TIranClock clock([&] { return c.Utc * 1000 + 250; });
            const Civil got = Decode(clock.Now());
            const Civil want = Reference(c.Utc);
            EXPECT_EQ(got.Year, want.Year);
            EXPECT_EQ(got.Month, want.Month);
            EXPECT_EQ(got.Day, want.Day);
            EXPECT_EQ(got.Hour, want.Hour);
            EXPECT_EQ(got.Min, want.Min);
            EXPECT_EQ(got.Sec, want.Sec);
        }
    }
}

TEST(IranClock, TheSystemSourceIsCloseToTheReference) {
    ScopedTz zone("America/New_York");
    const ui::TIranClock clock;
    const int64_t before = static_cast<int64_t>(time(nullptr));
    const rtl::TDateTime now = clock.Now();
    const double reference = ui::TIranClock::CivilTime(before * 1000);
    EXPECT_NEAR(static_cast<double>(now), reference, 5.0 / 86400);
}

}  // namespace

TEST(IranClockSetting, ACivilTimeTextGivesItsInstantAndAnythingElseIsRefused) {
    int64_t utc = 0;
    // 2023-03-25 12:00 in Tehran (+03:30, no summer hour that year) is 08:30 UTC.
    ASSERT_TRUE(ui::TIranClock::ParseCivilTime("2023-03-25 12:00:00", utc));
    EXPECT_EQ(utc, int64_t(1679733000) * 1000);
    // A summer of the years with the summer hour (+04:30).
    ASSERT_TRUE(ui::TIranClock::ParseCivilTime("2020-07-01 12:00:00", utc));
    EXPECT_EQ(utc, int64_t(1593588600) * 1000);
    for (const char* bad : {"", "2023-03-25", "2023-02-29 10:00:00", "2023-03-25 24:00:00", "2023-03-25 12:00:00x",
                            "noon"})
        EXPECT_FALSE(ui::TIranClock::ParseCivilTime(bad, utc)) << bad;
    EXPECT_FALSE(ui::TIranClock::ParseCivilTime(nullptr, utc));
}

TEST(IranClockSetting, TheClockStartsAtTheSettingAndRunsOn) {
    const uitest::SavedVariable saved(ui::kClockVariable);
    setenv(ui::kClockVariable, "2024-03-20 06:36:45", 1);
    const ui::TIranClock clock;
    unsetenv(ui::kClockVariable);
    // One reading, compared as an instant: however long a busy machine
    // takes between the two lines, it is the setting's or later.
    const rtl::TDateTime now = clock.Now();
    const rtl::TDateTime setting = rtl::EncodeDate(2024, 3, 20) + rtl::EncodeTime(6, 36, 45, 0);
    EXPECT_GE(now, setting - 0.001 / 86400);
    EXPECT_LT(now, setting + 600.0 / 86400) << "the clock ran ten minutes in a moment";
}
