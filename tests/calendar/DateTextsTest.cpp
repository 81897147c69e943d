/*
 * Checks the Solar date and time texts built from a fixed rtl clock: the date and clock texts, and
 * CheckTime with its messages captured by RecordingMessages. It also covers DifferenceTime's
 * minute counts and errors, day-of-year numbers, and day stepping with its range errors. Last,
 * NextPriorDay fills a recording date picker from a fake lunar table.
 */
#include "calendar/DateTexts.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "calendar/utSolarDate.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "CalendarTestSupport.h"

namespace cal {
namespace {

rtl::TDateTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s) {
    return rtl::EncodeDate(y, mo, d) + rtl::EncodeTime(h, mi, s, 0);
}

TEST(DateTexts, TodayFromTheClock) {
    rtl::FixedClock clock(At(2026, 12, 12, 9, 5, 0));
    rtl::ScopedClock use(clock);
    // Month and day are padded to two digits, while a year below 1000 is not, as 622/01/05 shows.
    EXPECT_EQ(GetDate(), "1405/09/21");
    clock.Set(At(2025, 3, 20, 23, 59, 59));
    EXPECT_EQ(GetDate(), "1403/12/30");
    clock.Set(At(2019, 3, 26, 0, 0, 0));
    EXPECT_EQ(GetDate(), "1398/01/06");
    EXPECT_EQ(SolarDateText(622, 1, 5), "622/01/05");
}

TEST(DateTexts, ClockTexts) {
    struct Case {
        uint16_t h, m, s;
        const char *short_, *long_;
    };
    // Midnight's hour is written as 24, not 00; the long form adds seconds.
    const Case cases[] = {
        {0, 15, 7, "24:15", "24:15:07"}, {9, 5, 0, "09:05", "09:05:00"},  {13, 30, 0, "13:30", "13:30:00"},
        {12, 40, 0, "12:40", "12:40:00"}, {0, 5, 9, "24:05", "24:05:09"}, {17, 45, 0, "17:45", "17:45:00"},
        {23, 59, 59, "23:59", "23:59:59"}, {1, 0, 0, "01:00", "01:00:00"},
    };
    rtl::FixedClock clock(0);
    rtl::ScopedClock use(clock);
    for (const auto& c : cases) {
        clock.Set(At(2026, 12, 12, c.h, c.m, c.s));
        EXPECT_EQ(GetTime(false), c.short_);
        EXPECT_EQ(GetTime(true), c.long_);
    }
}

class RecordingMessages : public MessageSink {
public:
    std::vector<std::u16string> Shown;
    void ShowMessage(const std::u16string& Text) override { Shown.push_back(Text); }
};

TEST(DateTexts, CheckTimeNormalisesOrComplains) {
    EXPECT_EQ(MsgTimeNeedsColon, u"از کارکتر \":\" برای تفکیک ساعت و دقیقه استفاده نمایید");
    EXPECT_EQ(MsgTimeBadFormat, u"فرمت ساعت وارد شده صحیح نمی باشد");
    struct Case {
        const char *in, *out;
        std::u16string_view message;  // empty: none shown
    };
    // Valid entries come back as HH:MM with any seconds dropped; hours run 0 to 24 and minutes 0
    // to 59. Input with no colon, the empty string included, gets the colon message. Any other
    // malformed text, such as a leading space or a one-digit second, gets the format message. On
    // failure the input comes back unchanged.
    const Case cases[] = {
        {"7:5", "07:05", {}},       {"7:30", "07:30", {}},        {"07:30", "07:30", {}},
        {"0:00", "00:00", {}},      {"24:59", "24:59", {}},       {"23:5", "23:05", {}},
        {"07:30:15", "07:30", {}},  {"730", "730", MsgTimeNeedsColon}, {"", "", MsgTimeNeedsColon},
        {":30", ":30", MsgTimeBadFormat},  {"1234:5", "1234:5", MsgTimeBadFormat},
        {"25:00", "25:00", MsgTimeBadFormat}, {"12:60", "12:60", MsgTimeBadFormat},
        {"99:99", "99:99", MsgTimeBadFormat}, {"7:", "7:", MsgTimeBadFormat},
        {"a7:30", "a7:30", MsgTimeBadFormat}, {"7:3x", "7:3x", MsgTimeBadFormat},
        {"7:305", "7:305", MsgTimeBadFormat}, {"07:30:7", "07:30:7", MsgTimeBadFormat},
        {"07:30:60", "07:30:60", MsgTimeBadFormat}, {" 7:30", " 7:30", MsgTimeBadFormat},
    };
    for (const auto& c : cases) {
        RecordingMessages messages;
        EXPECT_EQ(CheckTime(c.in, messages), c.out) << '"' << c.in << '"';
        if (c.message.empty()) {
            EXPECT_TRUE(messages.Shown.empty()) << '"' << c.in << '"';
        } else {
            ASSERT_EQ(messages.Shown.size(), 1u) << '"' << c.in << '"';
            EXPECT_EQ(messages.Shown[0], c.message) << '"' << c.in << '"';
        }
    }
}

TEST(DateTexts, DifferenceTime) {
    // The result is the minutes from the first time to the second, wrapping through midnight:
    // 10:15 to 10:00 is 1440 - 15 = 1425. A dot also separates, and 24 reads as 0, so 08:3 to 9.0
    // is 57.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"08:30", "10:15", "105"}, {"23:50", "00:10", "20"}, {"8.30", "9.00", "30"}, {"10:00", "10:00", "0"},
        {"10:15", "10:00", "1425"}, {"23:50", "24:10", "20"}, {"7:05", "07:45", "40"},
        {"24:10", "00:30", "20"}, {"00:10", "24:10", "0"}, {"8:5", "8:15", "10"}, {"08:3", "9.0", "57"},
    };
    for (const auto& [from, to, minutes] : cases)
        EXPECT_EQ(DifferenceTime(from, to), minutes) << from << " to " << to;
    // Seconds are rejected here, unlike in CheckTime; the message quotes the bad first argument.
    for (const char* bad : {"", "8", ":30", "08:", "08:300", "08:30:00", "25:00", "10:60", "ab:cd", "-1:30"}) {
        try {
            DifferenceTime(bad, "10:00");
            ADD_FAILURE() << '"' << bad << "\" accepted";
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(bad) + "' is not a valid time (HH:MM)");
        }
        EXPECT_THROW(DifferenceTime("10:00", bad), rtl::EConvertError) << bad;
    }
}

TEST(DateTexts, DayCountInDateMatchesTheCalendar) {
    // No year is taken: six 31-day months come first, so 31/6 is 186 and 1/7 is 187.
    const std::tuple<uint16_t, uint16_t, uint16_t> cases[] = {
        {1, 1, 1}, {31, 6, 186}, {1, 7, 187}, {29, 12, 365}, {30, 12, 366}, {15, 2, 46},
    };
    for (const auto& [d, m, day] : cases) EXPECT_EQ(DayCountInDate(d, m), day) << d << '/' << m;
    // 1403 has a 30th day in its last month, so all 366 days are checked against DaysToDate.
    for (uint16_t m = 1; m <= 12; ++m)
        for (uint16_t d = 1; d <= DaysInMonth(csPersian, 1403, m); ++d)
            ASSERT_EQ(DayCountInDate(d, m), DaysToDate(csPersian, 1403, m, d)) << m << '/' << d;
}

TEST(DateTexts, DayStepping) {
    struct Case {
        uint16_t y, m, d;
        int32_t count;
        const char* text;
    };
    // Each year keeps its own length: 1399/12/29 plus one is 12/30, while 1398/12/29 goes to
    // 1399/01/01. From 1405/09/21, -40 takes 20 days to 09/01, one to 08/30 and 19 more to 08/11.
    const Case cases[] = {
        {1399, 12, 29, 1, "1399/12/30"}, {1398, 12, 29, 1, "1399/01/01"}, {1399, 1, 1, -1, "1398/12/29"},
        {1398, 7, 1, -1, "1398/06/31"},  {1398, 6, 30, 5, "1398/07/04"},  {1403, 12, 29, 1, "1403/12/30"},
        {1403, 12, 30, 1, "1404/01/01"}, {1404, 1, 1, -1, "1403/12/30"},  {1404, 12, 29, 1, "1405/01/01"},
        {1405, 1, 1, -1, "1404/12/29"},  {1405, 9, 21, 0, "1405/09/21"},  {1405, 9, 21, -40, "1405/08/11"},
        {1405, 9, 21, 365, "1406/09/21"}, {1405, 1, 3, -400, "1403/11/28"}, {1405, 7, 1, -186, "1405/01/01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNextPriorDay(c.y, c.m, c.d, c.count), c.text) << c.y << '/' << c.m << '/' << c.d << " + " << c.count;
    EXPECT_THROW(GetNextPriorDay(1405, 13, 1, 1), rtl::EConvertError);
    EXPECT_THROW(GetNextPriorDay(0, 1, 1, 1), rtl::EConvertError);
    EXPECT_THROW(GetNextPriorDay(1, 1, 1, -1), rtl::EConvertError);
    EXPECT_THROW(GetNextPriorDay(9999, 12, 29, 1), rtl::EConvertError);
    EXPECT_THROW(GetNextPriorDay(1405, 1, 1, INT32_MIN), rtl::EConvertError);
}

class RecordingPicker : public DatePickerSink {
public:
    std::vector<TPickerDate> Dates;
    void SetPickerDate(const TPickerDate& Date) override { Dates.push_back(Date); }
};

TEST(DateTexts, NextPriorDayFillsThePicker) {
    fakes::FakeLunarTable table;
    // The row is keyed on the stepped date, the day after the one passed.
    table.Rows[{1405, 9, 22}] = {1448, 6, 22};
    RecordingPicker picker;
    NextPriorDay(1405, 9, 21, 1, table, picker);
    NextPriorDay(1403, 12, 29, 1, table, picker);  // no row: the arithmetic rule
    ASSERT_EQ(picker.Dates.size(), 2u);
    const TPickerDate& a = picker.Dates[0];
    EXPECT_EQ(std::tie(a.CalYear, a.CalMonth, a.CalDay), std::make_tuple(1405, 9, 22));
    EXPECT_EQ(std::tie(a.CalYearM, a.CalMonthM, a.CalDayM), std::make_tuple(2026, 12, 13));
    EXPECT_EQ(std::tie(a.CalYearGH, a.CalMonthGH, a.CalDayGH), std::make_tuple(1448, 6, 22));
    EXPECT_EQ(a.CalDate, "1405/09/22");
    const TPickerDate& b = picker.Dates[1];
    EXPECT_EQ(std::tie(b.CalYear, b.CalMonth, b.CalDay), std::make_tuple(1403, 12, 30));
    EXPECT_EQ(std::tie(b.CalYearM, b.CalMonthM, b.CalDayM), std::make_tuple(2025, 3, 20));
    EXPECT_EQ(std::tie(b.CalYearGH, b.CalMonthGH, b.CalDayGH), std::make_tuple(1446, 9, 21));
    EXPECT_EQ(b.CalDate, "1403/12/30");

    // The failed lookup leaves the picker untouched, so it is written only after the lunar date is
    // found.
    table.Broken = true;
    EXPECT_THROW(NextPriorDay(1405, 9, 21, -1, table, picker), rtl::Exception);
    EXPECT_EQ(picker.Dates.size(), 2u);
}

}  // namespace
}  // namespace cal
