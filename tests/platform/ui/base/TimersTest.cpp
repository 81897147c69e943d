/*
 * Tests TMinuteTimer, which fires on each whole minute, and TTimer, a plain repeating timer.
 * ScriptedClock gives the minute timer fixed readings, so each delay it arms can be checked
 * exactly. RunUntil runs the event loop until a condition holds or a timeout passes. The minute
 * timer reads the clock when started, again at each tick, and once more after firing, so every
 * delay comes from the clock rather than from the interval last armed.
 */
#include "platform/ui/base/Timers.h"

#include <gtest/gtest.h>

#include <deque>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/FakeMessages.h"
#include "tests/platform/ui/base/EventLoopSupport.h"

namespace {

// A fixed date plus the given time of day, so only the time decides the delays.
rtl::TDateTime At(int h, int m, int s, int ms) {
    return rtl::EncodeDate(2026, 3, 21) + rtl::EncodeTime(h, m, s, ms);
}

// Gives its readings in order, then keeps giving the last one.
class ScriptedClock final : public rtl::Clock {
public:
    // Now hands out the front reading and drops it only while another remains. Reads counts the
    // calls and is mutable because Now is const.
    explicit ScriptedClock(std::deque<rtl::TDateTime> readings) : FReadings(std::move(readings)) {}
    rtl::TDateTime Now() const override {
        const rtl::TDateTime t = FReadings.front();
        if (FReadings.size() > 1) FReadings.pop_front();
        ++Reads;
        return t;
    }
    uint64_t TickCount() const override { return 0; }
    mutable int Reads = 0;

private:
    mutable std::deque<rtl::TDateTime> FReadings;
};

using ui_test::RunUntil;

TEST(MinuteTimer, DelayToTheNextBoundary) {
    struct Case {
        rtl::TDateTime Now;
        int64_t Delay;
    };
    const Case cases[] = {
        {At(10, 0, 30, 0), 30000},   {At(10, 0, 59, 999), 1}, {At(10, 1, 0, 0), 60000},
        {At(10, 1, 0, 1), 59999},    {At(23, 59, 59, 500), 500}, {At(0, 0, 0, 0), 60000},
    };
    // The delay is 60000 minus the milliseconds into the minute. For example, 10:00:30.000 gives
    // 30000 and 23:59:59.500 gives 500. A time exactly on a boundary waits a full 60000, not 0.
    for (const Case& c : cases) EXPECT_EQ(ui::TMinuteTimer::DelayToNextMinute(c.Now), c.Delay);
}

TEST(MinuteTimer, FiresOnceAtTheBoundaryAndReArmsFromTheClock) {
    // Armed at 10:00:59.950; the first tick comes early by the clock
    // (10:00:59.990) and must wait, the next is past the boundary and fires;
    // the timer then arms for the following boundary from the clock again.
    ScriptedClock clock({At(10, 0, 59, 950), At(10, 0, 59, 990), At(10, 1, 0, 5), At(10, 1, 0, 10)});
    ui::TMinuteTimer timer(&clock);
    int fired = 0;
    timer.OnMinute = [&] { ++fired; };
    timer.Start();
    // 10:00:59.950 is 50 ms before 10:01:00.
    EXPECT_EQ(timer.LastDelay(), 50);
    ASSERT_TRUE(RunUntil([&] { return fired > 0; }, 60000));
    EXPECT_EQ(fired, 1);
    // The four reads are: start, the early tick (which re-arms for 10 ms), the firing tick, and
    // the re-arm at 10:01:00.010, which gives 60000 - 10 = 59990.
    EXPECT_EQ(clock.Reads, 4);
    EXPECT_EQ(timer.LastDelay(), 59990);
    EXPECT_TRUE(timer.Active());
    timer.Stop();
    EXPECT_FALSE(timer.Active());
}

TEST(MinuteTimer, AFailingHandlerIsShownAndTheTimerGoesOn) {
    ui::TFakeMessages fake;
    ui::ScopedMessages scoped(fake);
    ScriptedClock clock({At(10, 0, 59, 990), At(10, 1, 0, 0), At(10, 1, 0, 1)});
    ui::TMinuteTimer timer(&clock);
    // A throwing handler must be caught by the timer, not escape the event loop.
    timer.OnMinute = [] { throw rtl::Exception("alarm failed"); };
    timer.Start();
    ASSERT_TRUE(RunUntil([&] { return !fake.ShownBoxes().empty(); }, 60000));
    EXPECT_EQ(fake.ShownBoxes()[0].Text, QStringLiteral("alarm failed"));
    EXPECT_TRUE(timer.Active());
    // Re-armed from the third reading, 10:01:00.001, so 60000 - 1 = 59999.
    EXPECT_EQ(timer.LastDelay(), 59999);
}

TEST(Timer, TicksWhileEnabledAndAnIntervalChangeTakesEffect) {
    ui::TTimer timer;
    // A new TTimer starts enabled with a 1000 ms interval.
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000u);
    int ticks = 0;
    timer.SetInterval(5);
    timer.OnTimer = [&] {
        if (++ticks == 3) timer.SetEnabled(false);
    };
    ASSERT_TRUE(RunUntil([&] { return ticks >= 3; }, 60000));
    // Waits another 50 ms, ten intervals, so a fourth tick would have had time to arrive.
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(ticks, 3);  // disabled from its own handler: no fourth tick

    // Enabled with interval 0 arms nothing.
    timer.SetInterval(0);
    timer.SetEnabled(true);
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(ticks, 3);
}

}  // namespace
