#include <gtest/gtest.h>

#include <QSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/picker/MonthGrid.h"
#include "app/picker/uCalendar.h"
#include "calendar/utSolarDate.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WidgetInput.h"

namespace {

using apptest::TSqliteProgramData;

using apptest::U;

TEST(MonthGrid, PlacesTheDaysOfAMonthOnTheCells) {
    struct Case {
        uint16_t Year, Month;
        int Length, FirstColumn;
        std::vector<std::pair<int, int>> CellDays;  // cell -> day
    };
    const Case cases[] = {
        // Tir 1402 starts on a Thursday: 1..30 in cells 5..34, 31 in cell 0.
        {1402, 4, 31, 5, {{5, 1}, {34, 30}, {0, 31}, {1, 0}, {4, 0}}},
        // Ordibehesht 1402 starts on a Friday: 30 in cell 0, 31 in cell 1.
        {1402, 2, 31, 6, {{6, 1}, {34, 29}, {0, 30}, {1, 31}, {2, 0}}},
        // Esfand 1399, a leap year, starts on a Friday: 30 days.
        {1399, 12, 30, 6, {{6, 1}, {34, 29}, {0, 30}, {1, 0}}},
        {1400, 12, 29, 1, {{1, 1}, {29, 29}, {30, 0}, {0, 0}}},
        // Farvardin 1403 starts on a Wednesday and just fits.
        {1403, 1, 31, 4, {{4, 1}, {34, 31}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "/" << c.Month);
        const app::TMonthGrid grid = app::LayOutMonth(c.Year, c.Month);
        EXPECT_EQ(grid.Length, c.Length);
        EXPECT_EQ(grid.FirstColumn, c.FirstColumn);
        for (auto [cell, day] : c.CellDays) EXPECT_EQ(grid.Days[cell], day) << "cell " << cell;
    }
}

TEST(MonthGrid, SaturdayStartsInCellZero) {
    // 1 Farvardin 1401 was a Monday; find a month starting on a Saturday.
    for (uint16_t m = 1; m <= 12; ++m) {
        const app::TMonthGrid grid = app::LayOutMonth(1402, m);
        if (grid.FirstColumn == 0) {
            EXPECT_EQ(grid.Days[0], 1);
            return;
        }
    }
    FAIL() << "no month of 1402 starts on a Saturday";
}

class DatePicker : public testing::Test {
protected:
    void SetUp() override {
        Data.SetToday(1402, 4, 10);
        Picker = std::make_unique<app::TfCalendar>(Data);
        Picker->FormCreate();
    }
    // Chooses the month as the user does: the choice refills the grid.
    void ShowMonth(uint16_t Y, uint16_t M) {
        {
            const QSignalBlocker blocker(Picker->YearSpinner);
            Picker->YearSpinner->setValue(Y);
        }
        if (Picker->MonthCmbBox->currentIndex() == M - 1) Picker->MonthCmbBoxChange();
        else Picker->MonthCmbBox->setCurrentIndex(M - 1);
    }
    int CellOf(int Day) const {
        for (int c = 0; c < app::kDayCells; ++c)
            if (Picker->Grid().Days[c] == Day) return c;
        return -1;
    }
    TSqliteProgramData Data;
    std::unique_ptr<app::TfCalendar> Picker;
};

TEST_F(DatePicker, TheFirstShowFillsTheChosenMonthUnlessAChoiceDid) {
    Data.Insert("tbEvent", {1, U(u"تعطیل"), "", 0, 1, 14, 4, "s", ""});
    Data.ClearLogs();
    Picker = std::make_unique<app::TfCalendar>(Data);
    Picker->FormCreate();
    // Created: today's month is chosen, its holidays not read yet.
    EXPECT_TRUE(Data.FEventLog.isEmpty());
    for (const QString& sql : Data.FDefultLog) EXPECT_FALSE(sql.contains("tbEvent")) << sql.toStdString();
    EXPECT_EQ(Picker->MonthCmbBox->currentIndex(), 3);
    EXPECT_EQ(Picker->YearSpinner->value(), 1402);
    Picker->show();
    EXPECT_EQ(Picker->Grid().Year, 1402);
    EXPECT_EQ(Picker->Grid().Month, 4);
    EXPECT_EQ(Picker->CellColor(CellOf(10)), ui::clGreen);
    EXPECT_EQ(Picker->CellColor(CellOf(14)), ui::clRed);
    EXPECT_FALSE(Picker->Image1->pixmap().isNull()) << "the weekday headings";
    Picker->hide();

    // A month chosen before the first show stays.
    Picker = std::make_unique<app::TfCalendar>(Data);
    Picker->FormCreate();
    ShowMonth(1403, 1);
    Data.ClearLogs();
    Picker->show();
    EXPECT_EQ(Picker->Grid().Month, 1);
    EXPECT_EQ(Picker->Grid().Year, 1403);
    EXPECT_TRUE(Data.FEventLog.isEmpty());
    Picker->hide();
}

TEST_F(DatePicker, MarksTodayFridaysAndHolidays) {
    // A Solar holiday on 14 Tir; a Lunar holiday on the Lunar date of 20 Tir.
    Data.AddLunarMonth(1402, 4, 1444, 12, 3, {29, 30});
    Data.Insert("tbEvent", {1, U(u"مناسبت"), "", 0, 1, 14, 4, "s", ""});
    const auto lunar = app::TQueryLunarTable(Data).Find(1402, 4, 20);
    ASSERT_TRUE(lunar);
    Data.Insert("tbEvent", {2, U(u"عید"), "", 0, 1, lunar->Day, lunar->Month, "g", ""});
    Data.Insert("tbEvent", {3, U(u"نه تعطیل"), "", 0, 0, 21, 4, "s", ""});
    ShowMonth(1402, 4);

    EXPECT_EQ(Picker->CellColor(CellOf(10)), ui::clGreen);
    EXPECT_EQ(Picker->CellColor(CellOf(14)), ui::clRed);
    EXPECT_EQ(Picker->CellColor(CellOf(20)), ui::clRed) << "a holiday only in the Lunar calendar";
    EXPECT_EQ(Picker->CellColor(CellOf(21)), ui::clBlack);
    EXPECT_EQ(Picker->CellColor(6), ui::clRed) << "a Friday";
    EXPECT_EQ(Picker->CellCaption(0), "31");
    EXPECT_EQ(Picker->CellCaption(4), "");
}

TEST_F(DatePicker, MarksTodayOnlyInTodaysMonth) {
    ShowMonth(1402, 5);
    for (int c = 0; c < app::kDayCells; ++c) EXPECT_NE(Picker->CellColor(c), ui::clGreen) << c;
    ShowMonth(1401, 4);
    for (int c = 0; c < app::kDayCells; ++c) EXPECT_NE(Picker->CellColor(c), ui::clGreen) << c;
    ShowMonth(1402, 4);
    EXPECT_EQ(Picker->CellColor(CellOf(10)), ui::clGreen);
}

TEST_F(DatePicker, WrappedCellsKeepNoColourOfTheMonthBefore) {
    // Esfand 1400 starts on a Sunday: its holiday on day 1 is red in cell 1;
    // then Ordibehesht 1402 wraps 30 and 31 into cells 0 and 1.
    Data.Insert("tbEvent", {1, U(u"تعطیل"), "", 0, 1, 1, 12, "s", ""});
    ShowMonth(1400, 12);
    ASSERT_EQ(Picker->CellColor(1), ui::clRed);
    ShowMonth(1402, 2);
    EXPECT_EQ(Picker->CellCaption(0), "30");
    EXPECT_EQ(Picker->CellCaption(1), "31");
    EXPECT_EQ(Picker->CellColor(0), ui::clBlack);
    EXPECT_EQ(Picker->CellColor(1), ui::clBlack);
    // A holiday that wraps is still red.
    Data.Insert("tbEvent", {2, U(u"تعطیل"), "", 0, 1, 31, 2, "s", ""});
    ShowMonth(1402, 2);
    EXPECT_EQ(Picker->CellColor(1), ui::clRed);
}

TEST_F(DatePicker, LunarHolidayOnDay30ShowsOnDay29OfA29DayMonth) {
    // Mehr 1402: Lunar month 3 has 29 days here, running into month 4.
    Data.AddLunarMonth(1402, 7, 1445, 3, 2, {29, 30});
    Data.Insert("tbEvent", {1, U(u"پایان ماه"), "", 0, 1, 30, 3, "g", ""});
    ShowMonth(1402, 7);
    // Lunar 3/29 falls on Solar 7/28.
    EXPECT_EQ(Picker->CellColor(CellOf(28)), ui::clRed);
    EXPECT_EQ(Picker->CellColor(CellOf(29)), ui::clBlack) << "Lunar 4/1 is no holiday";
}

TEST_F(DatePicker, DayClickSelectsTheDateInThreeCalendars) {
    ShowMonth(1399, 12);
    Picker->ChangeDate = true;
    Picker->DayBtn0Click(CellOf(30));
    EXPECT_EQ(Picker->CalDate, "1399/12/30");
    EXPECT_EQ(Picker->CalYear, 1399);
    EXPECT_EQ(Picker->CalMonth, 12);
    EXPECT_EQ(Picker->CalDay, 30);
    EXPECT_EQ(Picker->CalYearM, 2021);
    EXPECT_EQ(Picker->CalMonthM, 3);
    EXPECT_EQ(Picker->CalDayM, 20);
    EXPECT_NE(Picker->CalYearGH, 0);
}

TEST_F(DatePicker, WithoutChangeDateOnlyTheDateTextChanges) {
    Picker->ChangeDate = false;
    ShowMonth(1402, 2);
    Picker->DayBtn0Click(1);  // day 31 wrapped into cell 1
    EXPECT_EQ(Picker->CalDate, "1402/02/31");
    EXPECT_EQ(Picker->CalMonth, 4);
    EXPECT_EQ(Picker->CalDay, 10);
}

TEST_F(DatePicker, AnEmptyCellDoesNothing) {
    for (bool change : {true, false}) {
        Picker->ChangeDate = change;
        Picker->CalDate.clear();
        ShowMonth(1402, 4);
        Picker->DayBtn0Click(3);
        EXPECT_EQ(Picker->CalDate, "");
        EXPECT_EQ(Picker->CalDay, 10);
        EXPECT_FALSE(Picker->DayBtn[3]->isEnabled());
    }
}

TEST_F(DatePicker, TodayButtonPicksToday) {
    ShowMonth(1400, 1);
    Picker->ChangeDate = true;
    Picker->SelectSolarDate(1400, 1, 1);
    Picker->RzToolbarButton1Click();
    EXPECT_EQ(Picker->CalDate, "1402/04/10");
    EXPECT_EQ(Picker->CalYear, 1402);
    EXPECT_EQ(Picker->CalDayM, 1);  // 10 Tir 1402 is 1 July 2023
    EXPECT_EQ(Picker->CalMonthM, 7);
}

TEST_F(DatePicker, AMonthFillRunsOneQueryForSolarHolidaysAndTwoPerOtherDay) {
    Data.Insert("tbEvent", {1, U(u"تعطیل"), "", 0, 1, 1, 1, "s", ""});
    Data.ClearLogs();
    ShowMonth(1403, 1);
    EXPECT_EQ(Data.FEventLog.size(), 1);
    EXPECT_EQ(Data.FEventLog[0],
              "SELECT E.Holiday, E.Day From tbEvent E\r\nWhere E.Month = 1\r\nAnd E.CType = 's'\r\nAnd E.Holiday = 1");
    // 30 days: a Lunar look-up and a holiday query each (plus a look-up for
    // a Lunar 29th, whose month end is checked).
    EXPECT_GE(Data.FDefultLog.size(), 60);
    EXPECT_LE(Data.FDefultLog.size(), 62);
}

}  // namespace
