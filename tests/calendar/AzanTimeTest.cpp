/*
 * Drives SetAzanTime, SetSunTime and ReminderTime against a clock pinned by rtl::FixedClock, so
 * each case sets "now" before its call. The fixture holds Tehran's coordinates in a TPrayerState
 * and keeps the fixed clock installed for its lifetime. It also restores the Sharee_Year and
 * Sharee_Month globals that the calls overwrite. FixedSettings supplies the reminder lead in
 * minutes.
 */
#include "calendar/AzanTime.h"

#include <gtest/gtest.h>

#include <tuple>

#include "calendar/uSharee.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"

namespace cal {
namespace {

class FixedSettings : public SettingsReader {
public:
    explicit FixedSettings(int32_t lead) : FLead(lead) {}
    int32_t AzanToDoTime() const override { return FLead; }

private:
    int32_t FLead;
};

// Tehran on a day of the Solar year 1399, the clock fixed at a time of it.
class AzanTimeTest : public ::testing::Test {
protected:
    // FClock is declared before FUse, so it exists when FUse takes it and outlives it on
    // destruction; FYear and FMonth copy the globals before any test writes them.
    AzanTimeTest() : FClock(0), FUse(FClock), FYear(Sharee_Year), FMonth(Sharee_Month) {
        State.Latitude = 35.6892;
        State.Longitude = 51.3890;
    }
    ~AzanTimeTest() override {
        Sharee_Year = FYear;
        Sharee_Month = FMonth;
    }
    // ClockAt(24, 10, 0) sets 2020-03-21 00:10:00, the next calendar day.
    void ClockAt(int h, int m, int s) {
        // The hour after midnight is the next calendar day's 00.
        FClock.Set(rtl::EncodeDate(2020, 3, 20) + (h == 24 ? 1 : 0) +
                   rtl::EncodeTime(static_cast<uint16_t>(h % 24), static_cast<uint16_t>(m), static_cast<uint16_t>(s), 0));
    }

    TPrayerState State;

private:
    rtl::FixedClock FClock;
    rtl::ScopedClock FUse;
    uint16_t FYear, FMonth;
};

// 1399/01/01: dawn 04:41:59, noon 12:11:42, evening 18:33:47 (no summer
// time yet on that day).
TEST_F(AzanTimeTest, NextCallAfterTheClock) {
    struct Case {
        int h, m, s;
        const char* time;
        int32_t type;
    };
    // A call whose time equals the clock counts as passed: at 04:41:59 noon (type 2) is next, and
    // at 18:33:47 it wraps to dawn.
    const Case cases[] = {
        {3, 0, 0, "04:41:59", 1},    {4, 41, 58, "04:41:59", 1},  {4, 41, 59, "12:11:42", 2},
        {12, 11, 43, "18:33:47", 3}, {18, 33, 47, "04:41:59", 1}, {21, 0, 0, "04:41:59", 1},
        {24, 10, 0, "04:41:59", 1},
    };
    FixedSettings settings(10);
    for (const auto& c : cases) {
        ClockAt(c.h, c.m, c.s);
        SetAzanTime(State, settings, 1, 1, 1399);
        EXPECT_EQ(State.AzanTime, c.time) << c.h << ':' << c.m << ':' << c.s;
        EXPECT_EQ(State.AzanType, c.type) << c.h << ':' << c.m << ':' << c.s;
    }
    // The loop ends on a dawn case, so this is 04:41:59 less the 10-minute lead, with seconds
    // dropped.
    EXPECT_EQ(State.AzanToDo, "04:31");
    EXPECT_EQ(Sharee_Year, 1399);
    EXPECT_EQ(Sharee_Month, 1);
}

TEST_F(AzanTimeTest, SummerTimeMovesTheCalls) {
    FixedSettings settings(0);
    ClockAt(4, 50, 0);
    SetAzanTime(State, settings, 2, 1, 1399);  // summer time from 1399/01/02
    EXPECT_EQ(State.AzanTime, "05:40:27");
    EXPECT_EQ(State.AzanToDo, "05:40");
    SetAzanTime(State, settings, 2, 1, 1405);  // none in 1405
    // Without the extra hour, dawn has passed by 04:50, so noon is next.
    EXPECT_EQ(State.AzanTime, "12:11:24");
    EXPECT_EQ(State.AzanType, 2);
}

TEST(ReminderTime, BorrowsAsManyHoursAsNeeded) {
    // The lead is taken from the call's hour and minute and may wrap past midnight: 05:41 less 400
    // minutes is 23:01. Hour 0 is written as 24 but 24 is read as 0, so 24:30 less 30 is 24:00.
    const std::tuple<const char*, int32_t, const char*> cases[] = {
        {"05:41:59", 10, "05:31"}, {"05:41:59", 45, "04:56"},  {"05:41:59", 0, "05:41"},
        {"01:05:00", 10, "24:55"}, {"05:41:59", 400, "23:01"}, {"05:41:59", 1439, "05:42"},
        {"00:30:00", 0, "24:30"},  {"24:30:00", 30, "24:00"},  {"12:00:00", 720, "24:00"},
        {"13:20:00", 80, "12:00"}, {"03:00", 181, "23:59"},
    };
    for (const auto& [call, lead, reminder] : cases)
        EXPECT_EQ(ReminderTime(call, lead), reminder) << call << " - " << lead;
    EXPECT_THROW(ReminderTime("05:41:59", -1), rtl::ERangeError);
    EXPECT_THROW(ReminderTime("05:41:59", 1440), rtl::ERangeError);
    EXPECT_THROW(ReminderTime("--:--:--", 10), rtl::EConvertError);
}

TEST_F(AzanTimeTest, BadLeadTimeLeavesTheStateAlone) {
    ClockAt(3, 0, 0);
    SetAzanTime(State, FixedSettings(10), 1, 1, 1399);
    const TPrayerState before = State;
    // Month 7 gives other times, so any write before the throw would show below.
    EXPECT_THROW(SetAzanTime(State, FixedSettings(1440), 1, 7, 1399), rtl::ERangeError);
    EXPECT_THROW(SetAzanTime(State, FixedSettings(-5), 1, 7, 1399), rtl::ERangeError);
    EXPECT_EQ(State.AzanTime, before.AzanTime);
    EXPECT_EQ(State.AzanToDo, before.AzanToDo);
    EXPECT_EQ(State.AzanType, before.AzanType);
}

// 1399/01/01: sunrise 06:07, sunset 18:16.
TEST_F(AzanTimeTest, DayAndNight) {
    // Day (1) starts at the sunrise minute and night (0) at the sunset minute, so 06:07:00 is
    // already day and 18:16:00 is already night.
    const std::tuple<int, int, int, int32_t> cases[] = {
        {6, 7, 0, 1},   {6, 6, 59, 0}, {18, 15, 59, 1}, {18, 16, 0, 0},
        {12, 0, 0, 1},  {24, 30, 0, 0}, {3, 0, 0, 0},
    };
    for (const auto& [h, m, s, pic] : cases) {
        ClockAt(h, m, s);
        SetSunTime(State, 1, 1, 1399);
        EXPECT_EQ(State.SunPic, pic) << h << ':' << m << ':' << s;
    }
    EXPECT_EQ(State.SunRiseTime, "06:07");
    EXPECT_EQ(State.SunSetTime, "18:16");
    SetSunTime(State, 2, 1, 1399);
    EXPECT_EQ(State.SunRiseTime, "07:05");
    EXPECT_EQ(State.SunSetTime, "19:17");
}

// Far north the calls the Sun does not reach are skipped and the Sun that
// neither rises nor sets decides day or night by itself.
TEST_F(AzanTimeTest, PolarDays) {
    State.Latitude = 60;
    State.Longitude = 25;
    FixedSettings settings(15);
    ClockAt(2, 0, 0);
    SetAzanTime(State, settings, 1, 4, 1405);  // midsummer: no dawn
    EXPECT_EQ(State.AzanType, 2);
    // With no dawn at 02:00, noon is the next call, in the month, day, longitude, latitude order
    // of NoonPray.
    EXPECT_EQ(State.AzanTime, NoonPray(4, 1, 25, 60));
    ClockAt(23, 59, 0);
    SetAzanTime(State, settings, 1, 4, 1405);
    EXPECT_EQ(State.AzanType, 2);

    State.Latitude = 78;
    ClockAt(2, 0, 0);
    SetSunTime(State, 1, 4, 1405);
    EXPECT_EQ(State.SunRiseTime, "--:--");
    EXPECT_EQ(State.SunPic, 1);  // midnight sun
    ClockAt(13, 0, 0);
    SetSunTime(State, 1, 10, 1405);
    EXPECT_EQ(State.SunPic, 0);  // polar night
}

}  // namespace
}  // namespace cal
