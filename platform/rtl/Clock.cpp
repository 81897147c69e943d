/*
 * CurrentClock hands out the clock installed by the innermost live ScopedClock, or a process-wide
 * SystemClock when none is installed. A ScopedClock stores the pointer it replaces and puts it
 * back when destroyed, so nested guards must end in the reverse order of their creation.
 */
#include "platform/rtl/Clock.h"

#include <ctime>

namespace rtl {

namespace {
const Clock*& Installed() {
    static const Clock* clock = nullptr;
    return clock;
}
}  // namespace

TDateTime SystemClock::Now() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    TDateTime d = EncodeDate(static_cast<uint16_t>(local.tm_year + 1900),
                             static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday));
    // A leap second's tm_sec of 60 is held at 59, which EncodeTime accepts.
    TDateTime t = EncodeTime(static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                             static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                             static_cast<uint16_t>(ts.tv_nsec / 1000000));
    return d + t;
}

uint64_t SystemClock::TickCount() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds of the monotonic clock.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

const Clock& CurrentClock() {
    static const SystemClock system;
    const Clock* c = Installed();
    return c ? *c : system;
}

ScopedClock::ScopedClock(const Clock& clock) : FPrevious(Installed()) { Installed() = &clock; }
ScopedClock::~ScopedClock() { Installed() = FPrevious; }

}  // namespace rtl
