#include "platform/ui/base/IranClock.h"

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

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

TIranClock::TIranClock() : FUtc(SystemUtcMs) {}
TIranClock::TIranClock(UtcSource utc) : FUtc(std::move(utc)) {}

int32_t TIranClock::OffsetSeconds(int64_t utcMs) {
    TehranZone& t = Tehran();
    std::lock_guard<std::mutex> guard(t.Lock);
    if (!t.Zone || *t.Zone == icu::TimeZone::getUnknown())
        throw rtl::Exception("The time zone Asia/Tehran is missing from the zone database");
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    t.Zone->getOffset(static_cast<UDate>(utcMs), false, raw, dst, status);
    if (U_FAILURE(status)) throw rtl::Exception("The time zone Asia/Tehran cannot be read");
    return (raw + dst) / 1000;
}

rtl::TDateTime TIranClock::CivilTime(int64_t utcMs) {
    const int64_t local = utcMs + static_cast<int64_t>(OffsetSeconds(utcMs)) * 1000;
    const int64_t day = FloorDiv(local, kMsPerDay);
    const int64_t msOfDay = local - day * kMsPerDay;
    return static_cast<double>(kUnixEpochDay + day) + static_cast<double>(msOfDay) / kMsPerDay;
}

rtl::TDateTime TIranClock::Now() const { return CivilTime(FUtc()); }

uint64_t TIranClock::TickCount() const {
    static const rtl::SystemClock system;
    return system.TickCount();
}

}  // namespace ui
