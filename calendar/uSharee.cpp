/*
 * Computes sun and prayer times. sun() gives the Sun's declination and the hour it crosses the
 * meridian for a day and an hour. EventHours refines an event's hour in two passes with loc2hor's
 * hour angle. CivilText turns hours of standard time into HH:MM:SS civil time through hms and
 * TehranZoneSeconds. The civil offset's year comes from the global Sharee_Year, which callers set
 * before asking; month and day come from the arguments.
 */
#include "calendar/uSharee.h"

#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <string_view>

#include "calendar/utSolarDate.h"
#include "platform/rtl/SysUtils.h"

namespace cal {

uint16_t Sharee_Month = 0;
uint16_t Sharee_Year = 0;

// Remainder with the sign of a: mod2(-1, 24) is -1, which rRound then moves to 23.
double mod2(double a, double b) { return a - b * std::trunc(a / b); }

double rRound(double X, double a) {
    double r = mod2(X, a);
    return r < 0 ? r + a : r;
}

double sind(double X) { return std::sin(PI / 180 * X); }
double cosd(double X) { return std::cos(PI / 180 * X); }
double tand(double X) { return std::tan(PI / 180 * X); }
double atand(double X) { return std::atan(X) * 180 / PI; }
double asind(double X) { return std::asin(X) * 180 / PI; }
double acosd(double X) { return std::acos(X) * 180 / PI; }
double Floor(double X) { return std::trunc(X); }

double sgn(double n) {
    if (n < 0) return -1;
    if (n > 0) return 1;
    return 0;
}

double ATan2(double y, double x) {
    if (x > 0) return std::atan(y / x);
    if (x < 0) return std::atan(y / x) + PI;
    return sgn(y) * PI / 2;
}

double loc2hor(double z, double d, double p) {
    // Outside -1..1 the Sun never reaches z that day; acos then gives NaN.
    return acosd((cosd(z) - sind(d) * sind(p)) / cosd(d) / cosd(p)) / 15;
}

TSunPosition sun(double m, double d, double h, double lg) {
    // Day of the Solar year plus the hour's fraction, with months 1 to 6 of 31 days: month 7, day
    // 1 at noon is 180 + 6 + 1 + 0.5 = 187.5.
    double D = m < 7 ? (m - 1) * 31 + d + h / 24 : (m - 1) * 30 + 6 + d + h / 24;
    double mm = 0.98560026 * D + 74.2023;  // mean anomaly
    double l = 0.98564735 * D - 2.75043;   // mean longitude
    double lst = Floor(D) * 0.065709824 + 8.3162159 + mod2(D, 1) * 24.06570984 + lg / 15;
    double e = 0.0167065;
    double omega = 4.85131 - 0.052954 * D;
    double ep = 23.4384717 + 0.00256 * cosd(omega);  // obliquity
    double ed = (180 / PI) * e;
    double u = mm;
    // Four Newton steps on Kepler's equation u - e sin u = mean anomaly, with e turned into
    // degrees as ed for the sine term.
    for (int i = 0; i < 4; ++i) u = u - (u - ed * sind(u) - mm) / (1 - e * cosd(u));
    double v = 2 * atand(std::sqrt((1 + e) / (1 - e)) * tand(u / 2));  // true anomaly
    double theta = l + v - mm - 0.00569 - 0.00479 * sind(omega);      // apparent longitude
    double delta = asind(sind(ep) * sind(theta));
    double alpha = ATan2(cosd(ep) * sind(theta), cosd(theta)) * 180 / PI;
    if (alpha >= 360) alpha = alpha - 360;
    // Hour angle at hour h; h less it, wrapped into 0..24, is when the Sun crosses the meridian.
    double ha = lst - alpha / 15;
    return {rRound(h - ha, 24), delta};
}

std::string hms(double X, int32_t ZoneSeconds) {
    if (!std::isfinite(X) || std::fabs(X) > 1e6) return NoTime;
    // Truncated to whole seconds before the zone is added, and a negative total wraps once by a
    // day: X = 5.5 with 3600 gives 23400 s, 06:30:00.
    double S = Floor(3600 * X) + ZoneSeconds;
    if (S < 0) S += 86400;
    double h = Floor(S / 3600);
    double mp = S - 3600 * h;
    double m = Floor(mp / 60);
    double ss = Floor(mp - 60 * m);
    return rtl::Format("%.2d:%.2d:%.2d", static_cast<int64_t>(h), static_cast<int64_t>(m), static_cast<int64_t>(ss));
}

int32_t TehranZoneSeconds(uint16_t Year, uint16_t Month, uint16_t Day, double X) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || !std::isfinite(X)) return 0;
    // Made once, on the first call with a valid date. ICU hands back a zone with another ID for a
    // name it lacks, hence the check, and a throw here lets the next call try again.
    static const std::unique_ptr<const icu::TimeZone> tehran = [] {
        std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone("Asia/Tehran"));
        icu::UnicodeString id;
        if (tz->getID(id) != icu::UnicodeString(u"Asia/Tehran"))
            throw rtl::Exception("The time-zone data has no Asia/Tehran");
        return std::unique_ptr<const icu::TimeZone>(std::move(tz));
    }();
    static const int32_t unixEpoch = rtl::GregorianToDayNumber(1970, 1, 1);
    constexpr int32_t kStandardSeconds = 12600;  // UTC+3:30
    // The event's UTC instant in milliseconds: days since 1970 plus the hour less 3:30, floored to
    // the second.
    double utc = (static_cast<double>(PersianToDayNumber(Year, Month, Day)) - unixEpoch) * 86400000.0 +
                 std::floor(X * 3600.0 - kStandardSeconds) * 1000.0;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    tehran->getOffset(utc, false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    // raw plus dst, in ms, is the full offset from UTC; less the standard 3:30 it leaves the
    // summer hour.
    return (raw + dst) / 1000 - kStandardSeconds;
}

namespace {

// The civil-time text of an event at standard hour T of day m/d.
std::string CivilText(double T, double m, double d) {
    if (!std::isfinite(T)) return NoTime;
    int32_t zone = 0;
    // The zone is looked up only for a month and day in range, and with the year read from
    // Sharee_Year.
    if (m >= 1 && m <= 12 && d >= 1 && d <= 31)
        zone = TehranZoneSeconds(Sharee_Year, static_cast<uint16_t>(m), static_cast<uint16_t>(d), T);
    return hms(T, zone);
}

// Two passes from the first guess h0: the Sun's position at the guess gives
// the event time, the position at that time gives it again.
double EventHours(double h0, double z, double sign, double m, double d, double lg, double lat) {
    TSunPosition p = sun(m, d, h0, lg);
    // sign -1 puts dawn and sunrise before the meridian crossing and +1 puts sunset and the
    // evening call after it; a NaN from loc2hor ends after the first pass.
    double T = rRound(p.Time + sign * loc2hor(z, p.Declination, lat), 24);
    if (std::isnan(T)) return T;
    p = sun(m, d, T, lg);
    return rRound(p.Time + sign * loc2hor(z, p.Declination, lat), 24);
}

}  // namespace

double MorningPrayHours(double m, double d, double lg, double lat) { return EventHours(4, 108, -1, m, d, lg, lat); }
double SunRiseHours(double m, double d, double lg, double lat) { return EventHours(6, 90.833, -1, m, d, lg, lat); }
double SunSetHours(double m, double d, double lg, double lat) { return EventHours(18, 90.833, 1, m, d, lg, lat); }
double EveningPrayHours(double m, double d, double lg, double lat) { return EventHours(18.5, 94.3, 1, m, d, lg, lat); }

double NoonPrayHours(double m, double d, double lg) {
    // Noon is the meridian crossing itself: a guess at 12, then the crossing recomputed at that
    // hour.
    double t1 = sun(m, d, 12, lg).Time;
    return sun(m, d, t1, lg).Time;
}

std::string MorningPray(double m, double d, double lg, double lat) {
    return CivilText(MorningPrayHours(m, d, lg, lat), m, d);
}
std::string SunRise(double m, double d, double lg, double lat) { return CivilText(SunRiseHours(m, d, lg, lat), m, d); }
std::string NoonPray(double m, double d, double lg, double /*lat*/) { return CivilText(NoonPrayHours(m, d, lg), m, d); }
std::string SunSet(double m, double d, double lg, double lat) { return CivilText(SunSetHours(m, d, lg, lat), m, d); }
std::string EveningPray(double m, double d, double lg, double lat) {
    return CivilText(EveningPrayHours(m, d, lg, lat), m, d);
}

std::string MidNightTime(const std::string& SunSetTime, const std::string& MorningPrayTime) {
    if (SunSetTime == NoTime || MorningPrayTime == NoTime) return NoTime;
    auto part = [](const std::string& s, size_t pos) {
        return rtl::StrToInt(pos < s.size() ? std::string_view(s).substr(pos, 2) : std::string_view());
    };
    auto seconds = [&](const std::string& s) { return part(s, 0) * 3600 + part(s, 3) * 60 + part(s, 6); };
    int64_t s1 = seconds(SunSetTime);
    int64_t s2 = seconds(MorningPrayTime);
    // Halfway from sunset to the next dawn: 18:00:00 and 05:00:00 give 64800 + 19800 = 84600,
    // written "23:30:0"; an odd second drops in the halving.
    int64_t K = s1 + (s2 + 86400 - s1) / 2;
    return rtl::Format("%d:%d:%d", K / 3600, (K % 3600) / 60, (K % 3600) % 60);
}

}  // namespace cal
