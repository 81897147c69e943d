/*
 * Reads the current instant from a UTC source and turns it into Tehran civil time as a TDateTime,
 * with every offset lookup going through one shared ICU zone behind a mutex. The default
 * constructor uses the system clock, or, when the clock variable parses as a Tehran civil time,
 * that instant advanced by the system time elapsed since construction. ParseCivilTime turns the
 * text's date into a day count from 1970, then into UTC by subtracting the zone's offset twice.
 * CivilTime adds the offset and moves the millisecond count onto TDateTime's day numbering. Tick
 * counts always come from the system clock, whatever the UTC source.
 */
#include "platform/ui/base/IranClock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <unicode/timezone.h>

#include "platform/rtl/SysUtils.h"

namespace ui {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 (day 0 of TDateTime) to 1970-01-01.
constexpr int64_t kUnixEpochDay = 25569;

int64_t SystemUtcMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ICU's time zones are not documented as safe for concurrent use: one zone
// object behind one lock.
struct TehranZone {
    std::mutex Lock;
    std::unique_ptr<icu::TimeZone> Zone{icu::TimeZone::createTimeZone(icu::UnicodeString("Asia/Tehran"))};
};

TehranZone& Tehran() {
    static TehranZone zone;
    return zone;
}

// Rounds toward minus infinity: FloorDiv(-1, 86400000) is -1, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

TIranClock::TIranClock() : FUtc(SystemUtcMs) {
    int64_t start = 0;
    // An unset variable gives a null pointer, which ParseCivilTime refuses, so the system clock
    // stays.
    if (!ParseCivilTime(std::getenv(kClockVariable), start)) return;
    const int64_t launched = SystemUtcMs();
    // Both values are captured by value, so five seconds after construction the clock reads start
    // plus 5000.
    FUtc = [start, launched] { return start + (SystemUtcMs() - launched); };
}

bool TIranClock::ParseCivilTime(const char* text, int64_t& utcMs) {
    if (text == nullptr) return false;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The trailing %c only matches when something follows the seconds; that makes the count 7, so
    // any trailing text is refused.
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The day is checked against the month's length, so 1900-02-29 fails because 1900 is not a
    // leap year.
    if (d > kDays[mo - 1] + (mo == 2 && leap ? 1 : 0)) return false;
    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const int64_t yy = mo <= 2 ? y - 1 : y;
    const int64_t era = FloorDiv(yy, 400);
    const int64_t yoe = yy - era * 400;
    const int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Trace 1970-01-01: yy 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 -
    // 719468 gives 0.
    const int64_t days = era * 146097 + doe - 719468;
    const int64_t local = days * kMsPerDay + ((h * 60 + mi) * 60 + s) * int64_t(1000);
    // The zone's offset at that civil time: taken once at a guess of the
    // instant, then again at the instant it gives (a change of offset lies
    // far from the guess's error).
    int64_t utc = local - static_cast<int64_t>(OffsetSeconds(local)) * 1000;
    utc = local - static_cast<int64_t>(OffsetSeconds(utc)) * 1000;
    utcMs = utc;
    return true;
}
TIranClock::TIranClock(UtcSource utc) : FUtc(std::move(utc)) {}

int32_t TIranClock::OffsetSeconds(int64_t utcMs) {
    TehranZone& t = Tehran();
    std::lock_guard<std::mutex> guard(t.Lock);
    // ICU hands back its unknown zone, not null, for an identifier it lacks; both cases raise.
    if (!t.Zone || *t.Zone == icu::TimeZone::getUnknown())
        throw rtl::Exception("The time zone Asia/Tehran is missing from the zone database");
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    t.Zone->getOffset(static_cast<UDate>(utcMs), false, raw, dst, status);
    if (U_FAILURE(status)) throw rtl::Exception("The time zone Asia/Tehran cannot be read");
    // ICU gives both parts in milliseconds, and the summer hour is carried in dst.
    return (raw + dst) / 1000;
}

rtl::TDateTime TIranClock::CivilTime(int64_t utcMs) {
    const int64_t local = utcMs + static_cast<int64_t>(OffsetSeconds(utcMs)) * 1000;
    const int64_t day = FloorDiv(local, kMsPerDay);
    // After the floored division this is always between 0 and one day, even before 1970.
    const int64_t msOfDay = local - day * kMsPerDay;
    return static_cast<double>(kUnixEpochDay + day) + static_cast<double>(msOfDay) / kMsPerDay;
}

rtl::TDateTime TIranClock::Now() const { return CivilTime(FUtc()); }

uint64_t TIranClock::TickCount() const {
    // One system clock, created on the first call, serves every instance.
    static const rtl::SystemClock system;
    return system.TickCount();
}

}  // namespace ui
