/*
 * Keeps main-thread timers running and runs their handlers behind Guarded. TTimer drives a
 * repeating precise QTimer from two stored settings. SetInterval and SetEnabled store a changed
 * value and call Update, which restarts the QTimer only when enabled with a non-zero interval.
 * TMinuteTimer uses a single-shot QTimer instead. Each arming reads the clock, records which
 * minute it is in and waits until the next boundary. Tick reads the clock again and either re-arms
 * for an early wake or calls OnMinute and arms for the next minute.
 */
#include "platform/ui/base/Timers.h"

#include <cmath>

#include <QTimer>

#include "platform/ui/base/Barrier.h"

namespace ui {

namespace {
// The clock's readings count days, so a reading times this gives milliseconds.
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerMinute = 60000;

// Milliseconds since day 0 of the clock, rounded to the millisecond so that
// a reading of 10:01:00.000 stored as 0.41736... is not taken for 10:00:59.999.
int64_t Milliseconds(rtl::TDateTime t) { return std::llround(static_cast<double>(t) * kMsPerDay); }
}  // namespace

TTimer::TTimer() : FTimer(std::make_unique<QTimer>()) {
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (OnTimer) Guarded([this] { OnTimer(); });
    });
    // With the default settings (enabled, 1000 ms) the timer runs from construction on; a tick
    // before OnTimer is set does nothing.
    Update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(uint32_t ms) {
    // Setting the same value again leaves a running period alone.
    if (ms == FInterval) return;
    FInterval = ms;
    Update();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Update();
}

void TTimer::Update() {
    // Stopping first makes every change start a full period, and disabling or an interval of 0
    // leaves the timer stopped.
    FTimer->stop();
    if (FEnabled && FInterval > 0) FTimer->start(static_cast<int>(FInterval));
}

TMinuteTimer::TMinuteTimer(const rtl::Clock* clock) : FClock(clock), FTimer(std::make_unique<QTimer>()) {
    FTimer->setSingleShot(true);
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { Tick(); });
}

TMinuteTimer::~TMinuteTimer() = default;

int64_t TMinuteTimer::DelayToNextMinute(rtl::TDateTime now) {
    // C++ remainder keeps the sign of the reading: at 10:00:59.200, into is 59200 and the delay
    // 800; exactly on a boundary the delay is a whole 60000; at -1500 ms, into becomes 58500 and
    // the delay 1500.
    int64_t into = Milliseconds(now) % kMsPerMinute;
    if (into < 0) into += kMsPerMinute;
    return kMsPerMinute - into;
}

void TMinuteTimer::Start() {
    FRunning = true;
    ArmFrom(Clock().Now());
}

void TMinuteTimer::Stop() {
    FRunning = false;
    FTimer->stop();
}

void TMinuteTimer::ArmFrom(rtl::TDateTime now) {
    const int64_t ms = Milliseconds(now);
    // Floor division, so readings before day 0 fall in the right minute: -1500 ms gives 0 from the
    // division, minus 1 for the negative remainder.
    FArmedMinute = ms / kMsPerMinute - (ms % kMsPerMinute < 0);
    FLastDelay = DelayToNextMinute(now);
    FTimer->start(static_cast<int>(FLastDelay));
}

void TMinuteTimer::Tick() {
    const rtl::TDateTime now = Clock().Now();
    const int64_t ms = Milliseconds(now);
    const int64_t minute = ms / kMsPerMinute - (ms % kMsPerMinute < 0);
    // A wake at 10:00:59.998 still reads the armed minute and re-arms for the 2 ms left, so
    // OnMinute runs once per minute.
    if (minute == FArmedMinute) {
        // Early: the boundary has not come yet on the clock.
        ArmFrom(now);
        return;
    }
    if (OnMinute) Guarded([this] { OnMinute(); });
    // The handler may have stopped the timer.
    if (FRunning) ArmFrom(Clock().Now());
}

}  // namespace ui
