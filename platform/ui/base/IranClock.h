// Iran's civil time, whatever the machine's own time zone.
//
// Alarms compare the clock with prayer times that the calendar computes in
// Asia/Tehran's time as the zone database has it (with the summer hour only
// in the years Iran kept one). The program's clock must read the same zone,
// or a machine set to another zone would sound the calls at the wrong hour.
// The program installs a TIranClock with rtl::ScopedClock at start; tests
// install their own clocks the same way.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Clock.h"

namespace ui {

// The setting that starts the program's clock at a given Tehran time.
inline constexpr char kClockVariable[] = "KOVENAL_CLOCK";

class TIranClock final : public rtl::Clock {
public:
    // Milliseconds since 1970-01-01 UTC; the default reads the system clock.
    using UtcSource = std::function<int64_t()>;

    // The system clock; or, when the setting KOVENAL_CLOCK holds a Tehran
    // civil time "yyyy-MM-dd HH:mm:ss", a clock that starts there and runs
    // on at the system clock's pace (the end-to-end runs fix the day with
    // it). A setting that reads as no such time is ignored.
    TIranClock();
    explicit TIranClock(UtcSource utc);

    rtl::TDateTime Now() const override;
    uint64_t TickCount() const override;

    // Asia/Tehran's offset from UTC, in seconds, at the given instant.
    // Raises rtl::Exception when the zone database lacks the zone.
    static int32_t OffsetSeconds(int64_t utcMs);
    // The civil time of an instant as a TDateTime.
    static rtl::TDateTime CivilTime(int64_t utcMs);
    // The instant of a Tehran civil time text "yyyy-MM-dd HH:mm:ss", in
    // milliseconds since 1970 UTC; false when the text is no such time.
    static bool ParseCivilTime(const char* text, int64_t& utcMs);

private:
    UtcSource FUtc;
};

}  // namespace ui
