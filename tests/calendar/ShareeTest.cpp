#include "calendar/uSharee.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calendar/utSolarDate.h"
#include "platform/rtl/SysUtils.h"

namespace cal {
namespace {

constexpr double kTehranLat = 35.6892;
constexpr double kTehranLong = 51.3890;

// Sets the day being computed for the length of a test.
class ShareeDay {
public:
    ShareeDay(uint16_t year, uint16_t month) : FYear(Sharee_Year), FMonth(Sharee_Month) {
        Sharee_Year = year;
        Sharee_Month = month;
    }
    ~ShareeDay() {
        Sharee_Year = FYear;
        Sharee_Month = FMonth;
    }

private:
    uint16_t FYear, FMonth;
};

struct DayTimes {
    uint16_t year, month, day;
    const char *dawn, *sunrise, *noon, *sunset, *evening, *midnight;
};

// Tehran. Iran kept summer time in 1399 from the end of 1 Farvardin to the
// end of 30 Shahrivar, and none in 1405. The model has no year, so 1/1,
// 7/1 and 10/1 read the same in both; the summer hour shows from 1/2 on.
const DayTimes kTehran[] = {
    {1399, 1, 1, "04:41:59", "06:07:17", "12:11:42", "18:16:42", "18:33:47", "23:29:20"},
    {1399, 7, 1, "04:27:24", "05:52:48", "11:56:54", "18:00:25", "18:17:29", "23:13:54"},
    {1399, 10, 1, "05:39:04", "07:10:42", "12:02:54", "16:55:07", "17:14:20", "23:17:5"},
    {1405, 1, 1, "04:41:59", "06:07:17", "12:11:42", "18:16:42", "18:33:47", "23:29:20"},
    {1405, 7, 1, "04:27:24", "05:52:48", "11:56:54", "18:00:25", "18:17:29", "23:13:54"},
    {1405, 10, 1, "05:39:04", "07:10:42", "12:02:54", "16:55:07", "17:14:20", "23:17:5"},
    {1399, 1, 2, "05:40:27", "07:05:51", "13:11:24", "19:17:32", "19:34:38", "24:28:59"},
    {1405, 1, 2, "04:40:27", "06:05:51", "12:11:24", "18:17:32", "18:34:38", "23:28:59"},
    {1399, 6, 30, "05:25:40", "06:51:16", "12:57:36", "19:03:22", "19:20:26", "24:14:31"},
    {1405, 6, 30, "04:25:40", "05:51:16", "11:57:36", "18:03:22", "18:20:26", "23:14:31"},
    {1399, 6, 31, "04:26:32", "05:52:02", "11:57:15", "18:01:53", "18:18:58", "23:14:12"},
};

TEST(Sharee, TehranTimesInCivilTime) {
    for (const auto& c : kTehran) {
        ShareeDay day(c.year, c.month);
        SCOPED_TRACE(rtl::Format("%d/%d/%d", c.year, c.month, c.day));
        const double m = c.month, d = c.day;
        std::string dawn = MorningPray(m, d, kTehranLong, kTehranLat);
        std::string sunset = SunSet(m, d, kTehranLong, kTehranLat);
        EXPECT_EQ(dawn, c.dawn);
        EXPECT_EQ(SunRise(m, d, kTehranLong, kTehranLat), c.sunrise);
        EXPECT_EQ(NoonPray(m, d, kTehranLong, kTehranLat), c.noon);
        EXPECT_EQ(sunset, c.sunset);
        EXPECT_EQ(EveningPray(m, d, kTehranLong, kTehranLat), c.evening);
        EXPECT_EQ(MidNightTime(sunset, dawn), c.midnight);
    }
}

// The model itself, to the second: Solar 1/1 with the hour that years of
// summer time add to the first half of the year.
TEST(Sharee, ModelTimesWithTheSummerHour) {
    EXPECT_EQ(hms(MorningPrayHours(1, 1, kTehranLong, kTehranLat), 3600), "05:41:59");
    EXPECT_EQ(hms(SunRiseHours(1, 1, kTehranLong, kTehranLat), 3600), "07:07:17");
    EXPECT_EQ(hms(NoonPrayHours(1, 1, kTehranLong), 3600), "13:11:42");
    EXPECT_EQ(hms(SunSetHours(1, 1, kTehranLong, kTehranLat), 3600), "19:16:42");
    EXPECT_EQ(hms(EveningPrayHours(1, 1, kTehranLong, kTehranLat), 3600), "19:33:47");
    EXPECT_EQ(MidNightTime("19:16:42", "05:41:59"), "24:29:20");
    // The zone is fixed; the longitude only moves the Sun.
    EXPECT_EQ(hms(NoonPrayHours(1, 1, 52.5), 3600), "13:07:15");
    EXPECT_EQ(hms(NoonPrayHours(1, 1, 0), 3600), "16:37:13");
    ShareeDay day(1405, 1);
    EXPECT_EQ(NoonPray(1, 1, 52.5, 0), "12:07:15");
    EXPECT_EQ(NoonPray(1, 1, 0, 0), "15:37:13");
}

TEST(Sharee, TehranZoneFollowsTheTimeZoneData) {
    struct Case {
        uint16_t y, m, d;
        double hour;
        int32_t seconds;
    };
    const Case cases[] = {
        {1399, 1, 1, 12, 0},      {1399, 1, 1, 23.9, 0},   {1399, 1, 2, 0.1, 3600}, {1399, 6, 30, 22.9, 3600},
        {1399, 6, 30, 23.1, 0} /* clocks go back at 24:00 summer time */,
        {1399, 6, 31, 0.5, 0},    {1400, 3, 1, 12, 3600},  {1401, 3, 1, 12, 3600},  {1402, 3, 1, 12, 0},
        {1405, 3, 1, 12, 0},      {1357, 3, 1, 12, 5400},  // 1978: UTC+4 with summer time
        {0, 3, 1, 12, 0},         {1405, 13, 1, 12, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TehranZoneSeconds(c.y, c.m, c.d, c.hour), c.seconds) << c.y << '/' << c.m << '/' << c.d;
}

TEST(Sharee, Helpers) {
    EXPECT_EQ(rRound(-1, 24), 23);
    EXPECT_EQ(rRound(25, 24), 1);
    EXPECT_EQ(rRound(24, 24), 0);
    EXPECT_EQ(mod2(-1, 24), -1);
    EXPECT_EQ(mod2(50, 24), 2);
    EXPECT_DOUBLE_EQ(mod2(7.25, 1), 0.25);
    EXPECT_EQ(Floor(-1.5), -1);
    EXPECT_EQ(Floor(1.5), 1);
    EXPECT_EQ(sgn(-3), -1);
    EXPECT_EQ(sgn(0), 0);
    EXPECT_EQ(sgn(2), 1);
    EXPECT_NEAR(ATan2(1, 1), PI / 4, 1e-14);
    EXPECT_NEAR(ATan2(1, -1), 3 * PI / 4, 1e-14);
    EXPECT_EQ(ATan2(-1, 0), -PI / 2);
    EXPECT_EQ(ATan2(0, 0), 0);
    EXPECT_NEAR(sind(30), 0.5, 1e-14);
    EXPECT_NEAR(acosd(0.5), 60, 1e-12);
    EXPECT_NEAR(loc2hor(90, 0, 0), 6, 1e-12);
    EXPECT_TRUE(std::isnan(loc2hor(90.833, 23, 80)));
}

TEST(Sharee, HmsTexts) {
    struct Case {
        double x;
        int32_t zone;
        const char* text;
    };
    const Case cases[] = {
        {23.5, 3600, "24:30:00"}, {23.5, 0, "23:30:00"}, {0, 0, "00:00:00"},
        {1.0 / 3600 - 1e-9, 0, "00:00:00"} /* seconds truncated */, {13.5125, 0, "13:30:45"},
        {NAN, 3600, "--:--:--"},
    };
    for (const auto& c : cases) EXPECT_EQ(hms(c.x, c.zone), c.text) << c.x;
}

TEST(Sharee, MidNightTimeTexts) {
    EXPECT_EQ(MidNightTime("18:00:00", "04:00:00"), "23:0:0");
    EXPECT_EQ(MidNightTime("20:30:10", "03:10:00"), "23:50:5");
    EXPECT_EQ(MidNightTime(NoTime, "04:00:00"), NoTime);
    EXPECT_EQ(MidNightTime("18:00:00", NoTime), NoTime);
    EXPECT_THROW(MidNightTime("18:00", "04:00:00"), rtl::EConvertError);
    EXPECT_THROW(MidNightTime("ab:00:00", "04:00:00"), rtl::EConvertError);
}

// Far north the Sun may not rise, set or sink far enough for dawn: those
// times have no value, the others still do.
TEST(Sharee, PolarDaysHaveNoTime) {
    ShareeDay day(1405, 4);
    EXPECT_EQ(SunRise(4, 1, 25, 78), NoTime);       // midsummer at Svalbard
    EXPECT_EQ(SunSet(4, 1, 25, 78), NoTime);
    EXPECT_EQ(MorningPray(4, 1, 25, 60), NoTime);   // never 18 degrees down
    EXPECT_NE(SunRise(4, 1, 25, 60), NoTime);
    EXPECT_NE(NoonPray(4, 1, 25, 78), NoTime);
    EXPECT_EQ(SunRise(10, 1, 25, -78), NoTime);     // midsummer at the other pole
    EXPECT_EQ(SunRise(10, 1, 25, 78), NoTime);      // polar night
}

// An independent reference: NOAA's solar calculator (Meeus's formulas as
// published in NOAA's spreadsheet), for every day of a Solar year in
// Tehran, in civil time with Iran's summer-time rule of that year.
class Noaa {
public:
    // Event times in hours of the given zone on the day with this day number.
    Noaa(int32_t dayNumber, double lat, double lon, double zoneHours)
        : FDay(dayNumber), FLat(lat), FLon(lon), FZone(zoneHours) {}

    double Noon() const { return Iterate(12, 0); }
    double Sunrise() const { return Iterate(6, -1); }
    double Sunset() const { return Iterate(18, 1); }

private:
    static double Rad(double d) { return d * M_PI / 180; }
    static double Deg(double r) { return r * 180 / M_PI; }

    // Solar noon and the hour angle of sunrise, computed at local hour t.
    void At(double t, double& noon, double& haHours) const {
        double jd = 1721424.5 + FDay + (t - FZone) / 24;
        double jc = (jd - 2451545) / 36525;
        double L = std::fmod(280.46646 + jc * (36000.76983 + jc * 0.0003032), 360);
        double M = 357.52911 + jc * (35999.05029 - 0.0001537 * jc);
        double e = 0.016708634 - jc * (0.000042037 + 0.0000001267 * jc);
        double C = std::sin(Rad(M)) * (1.914602 - jc * (0.004817 + 0.000014 * jc)) +
                   std::sin(Rad(2 * M)) * (0.019993 - 0.000101 * jc) + std::sin(Rad(3 * M)) * 0.000289;
        double omega = 125.04 - 1934.136 * jc;
        double lambda = L + C - 0.00569 - 0.00478 * std::sin(Rad(omega));
        double eps0 = 23 + (26 + (21.448 - jc * (46.815 + jc * (0.00059 - jc * 0.001813))) / 60) / 60;
        double eps = eps0 + 0.00256 * std::cos(Rad(omega));
        double decl = Deg(std::asin(std::sin(Rad(eps)) * std::sin(Rad(lambda))));
        double y = std::tan(Rad(eps / 2)) * std::tan(Rad(eps / 2));
        double eqTime = 4 * Deg(y * std::sin(2 * Rad(L)) - 2 * e * std::sin(Rad(M)) +
                                4 * e * y * std::sin(Rad(M)) * std::cos(2 * Rad(L)) -
                                0.5 * y * y * std::sin(4 * Rad(L)) - 1.25 * e * e * std::sin(2 * Rad(M)));
        double ha = Deg(std::acos(std::cos(Rad(90.833)) / (std::cos(Rad(FLat)) * std::cos(Rad(decl))) -
                                  std::tan(Rad(FLat)) * std::tan(Rad(decl))));
        noon = (720 - 4 * FLon - eqTime + FZone * 60) / 60;
        haHours = ha * 4 / 60;
    }

    double Iterate(double guess, int sign) const {
        double t = guess;
        for (int i = 0; i < 3; ++i) {
            double noon, ha;
            At(t, noon, ha);
            t = noon + sign * ha;
        }
        return t;
    }

    int32_t FDay;
    double FLat, FLon, FZone;
};

double Hours(const std::string& text) {
    return rtl::StrToInt(text.substr(0, 2)) + rtl::StrToInt(text.substr(3, 2)) / 60.0 +
           rtl::StrToInt(text.substr(6, 2)) / 3600.0;
}

TEST(Sharee, TehranAgreesWithNoaaAllYear) {
    for (uint16_t year : {uint16_t{1399}, uint16_t{1405}}) {
        ShareeDay shareeYear(year, 1);
        double worst = 0;
        for (uint16_t m = 1; m <= 12; ++m) {
            Sharee_Month = m;
            for (uint16_t d = 1; d <= DaysInMonth(csPersian, year, m); ++d) {
                // 1399 kept summer time from 1/2 to 6/30.
                bool summer = year == 1399 && m <= 6 && !(m == 1 && d == 1) && !(m == 6 && d == 31);
                Noaa ref(PersianToDayNumber(year, m, d), kTehranLat, kTehranLong, summer ? 4.5 : 3.5);
                const double got[] = {Hours(SunRise(m, d, kTehranLong, kTehranLat)),
                                      Hours(NoonPray(m, d, kTehranLong, kTehranLat)),
                                      Hours(SunSet(m, d, kTehranLong, kTehranLat))};
                const double want[] = {ref.Sunrise(), ref.Noon(), ref.Sunset()};
                for (int i = 0; i < 3; ++i) {
                    double diff = std::fabs(got[i] - want[i]) * 60;
                    worst = std::max(worst, diff);
                    ASSERT_LT(diff, 2.0) << year << '/' << m << '/' << d << " event " << i << ": " << got[i]
                                         << " against " << want[i];
                }
            }
        }
        RecordProperty("worst_minutes_" + std::to_string(year), rtl::Format("%.2f", worst));
    }
}

}  // namespace
}  // namespace cal
