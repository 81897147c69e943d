// The wall clock, injectable: production code asks CurrentClock(), tests
// install a fixed one with ScopedClock.
#pragma once

#include <memory>

#include "platform/rtl/DateTime.h"

namespace rtl {

class Clock {
public:
    virtual ~Clock() = default;
    // Local civil time.
    virtual TDateTime Now() const = 0;
    // Milliseconds from an arbitrary start, never going back.
    virtual uint64_t TickCount() const = 0;
};

// The operating system's clock in the process's time zone.
class SystemClock final : public Clock {
public:
    TDateTime Now() const override;
    uint64_t TickCount() const override;
};

// A clock that stands still until told to move.
class FixedClock final : public Clock {
public:
    explicit FixedClock(TDateTime now) : FNow(now) {}
    TDateTime Now() const override { return FNow; }
    uint64_t TickCount() const override { return FTicks; }
    void Set(TDateTime now) { FNow = now; }
    void Advance(uint64_t ms) {
        FTicks += ms;
        FNow += ms / MSecsPerDay;
    }

private:
    TDateTime FNow;
    uint64_t FTicks = 0;
};

const Clock& CurrentClock();
inline TDateTime Now() { return CurrentClock().Now(); }
inline TDateTime Date() { return static_cast<double>(static_cast<int64_t>(Now())); }

// Installs a clock for the lifetime of the guard, restoring the previous one.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    const Clock* FPrevious;
};

}  // namespace rtl
