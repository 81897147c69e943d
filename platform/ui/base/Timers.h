// Timers of the main thread.
//
// TTimer is the documented timer: an interval in milliseconds, an Enabled
// switch and an OnTimer event, armed while enabled with a non-zero interval.
// TMinuteTimer fires once at the start of every clock minute; it reads the
// clock again at each tick and arms itself for the next minute boundary, so
// it never drifts away from second 00 (a plain 60-second timer slowly does),
// and a tick that comes a little early waits for the boundary instead of
// firing twice in one minute. Both run their events behind the exception
// barrier: an error is shown and the timer goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/Clock.h"

class QTimer;

namespace ui {

class TTimer {
public:
    TTimer();
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    uint32_t Interval() const { return FInterval; }
    // Changing the interval of a running timer starts its period anew.
    void SetInterval(uint32_t ms);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    void Update();

    std::unique_ptr<QTimer> FTimer;
    uint32_t FInterval = 1000;
    bool FEnabled = true;
};

class TMinuteTimer {
public:
    // The clock is read at each arming and tick; nullptr means
    // rtl::CurrentClock() at that moment.
    explicit TMinuteTimer(const rtl::Clock* clock = nullptr);
    ~TMinuteTimer();
    TMinuteTimer(const TMinuteTimer&) = delete;
    TMinuteTimer& operator=(const TMinuteTimer&) = delete;

    void Start();
    void Stop();
    bool Active() const { return FRunning; }
    // The delay of the last arming, in milliseconds.
    int64_t LastDelay() const { return FLastDelay; }

    // Milliseconds from a clock reading to the next minute boundary (1 to 60000).
    static int64_t DelayToNextMinute(rtl::TDateTime now);

    std::function<void()> OnMinute;

private:
    const rtl::Clock& Clock() const { return FClock ? *FClock : rtl::CurrentClock(); }
    void ArmFrom(rtl::TDateTime now);
    void Tick();

    const rtl::Clock* FClock;
    std::unique_ptr<QTimer> FTimer;
    int64_t FArmedMinute = 0;
    int64_t FLastDelay = 0;
    bool FRunning = false;
};

}  // namespace ui
