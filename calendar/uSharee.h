// Prayer and sun times: dawn, sunrise, noon, sunset, the evening call and
// the middle of the night for a Solar day and a place, from a compact model
// of the Sun's apparent position (mean anomaly, Kepler's equation by Newton
// steps, apparent longitude, declination and right ascension, local
// sidereal time) and the hour angle at which the Sun's centre reaches a
// fixed zenith distance.
//
// The model counts days from the start of the Solar year and works in
// Iran's standard time (UTC+3:30); the texts are in Iran's civil time, the
// summer hour added on the dates when Asia/Tehran kept summer time (ICU's
// time-zone data). Where the Sun never reaches an event's zenith distance
// on the day, the text is "--:--:--".
#pragma once

#include <cstdint>
#include <string>

namespace cal {

// The typed constant of the model (15 significant digits); every degree
// conversion here uses it, and the published times depend on it.
inline constexpr double PI = 3.14159265358979;

// The Solar month of the day whose times were last asked for (SetAzanTime
// sets it). The time routines take month and day from their arguments.
extern uint16_t Sharee_Month;
// The Solar year of the day being computed: with the month and day given to
// the time routines it fixes the date whose civil time applies. Callers set
// it before asking for times; outside 1..9999 the times stay in standard time.
extern uint16_t Sharee_Year;

// The time text shown where the Sun never reaches an event's angle.
inline constexpr const char* NoTime = "--:--:--";

// Time texts HH:MM:SS for Solar month m, day d, longitude lg (degrees east)
// and latitude lat (degrees north); the year comes from Sharee_Year.
std::string MorningPray(double m, double d, double lg, double lat);
std::string SunRise(double m, double d, double lg, double lat);
std::string NoonPray(double m, double d, double lg, double lat);  // lat is not used
std::string SunSet(double m, double d, double lg, double lat);
std::string EveningPray(double m, double d, double lg, double lat);
// The middle of the night between a sunset and the next dawn, H:M:S without
// leading zeros (the hour may read 24 or more); NoTime when either is
// NoTime; raises rtl::EConvertError for texts not shaped HH:MM:SS.
std::string MidNightTime(const std::string& SunSetTime, const std::string& MorningPrayTime);

// The event times in hours of standard time, NaN where the Sun never
// reaches the angle (the texts above are these, in civil time).
double MorningPrayHours(double m, double d, double lg, double lat);
double SunRiseHours(double m, double d, double lg, double lat);
double NoonPrayHours(double m, double d, double lg);
double SunSetHours(double m, double d, double lg, double lat);
double EveningPrayHours(double m, double d, double lg, double lat);

// Seconds that Iran's civil time runs ahead of its standard time at hour X
// (standard time) of the Solar date Year/Month/Day: 3600 during summer time.
// 0 for a date outside the Solar years 1..9999.
int32_t TehranZoneSeconds(uint16_t Year, uint16_t Month, uint16_t Day, double X);

struct TSunPosition {
    double Time;         // the event's hour of the day, in [0, 24)
    double Declination;  // degrees
};
// The Sun at hour h of Solar month m, day d, seen from longitude lg.
TSunPosition sun(double m, double d, double h, double lg);

// X hours plus ZoneSeconds as HH:MM:SS (seconds truncated; the hour is not
// reduced, so 23:30 plus an hour reads 24:30:00); NoTime for a NaN or an
// infinity.
std::string hms(double X, int32_t ZoneSeconds = 0);
// Hour angle, in hours, at which the Sun of declination d reaches zenith
// distance z seen from latitude p (all degrees); NaN when it never does.
double loc2hor(double z, double d, double p);

double mod2(double a, double b);   // a - b * Int(a / b), Int truncating
double rRound(double X, double a); // X brought into [0, a)
double sind(double X);
double cosd(double X);
double tand(double X);
double atand(double X);
double asind(double X);
double acosd(double X);
double Floor(double X);            // truncation toward zero
double sgn(double n);
double ATan2(double y, double x);  // radians, in (-PI/2, 3PI/2)

}  // namespace cal
