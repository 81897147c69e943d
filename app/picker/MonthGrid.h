// The month view's arithmetic: which of the 35 cells holds which day of a
// Solar month, and which days are holidays.
//
// Five rows of seven cells, the columns from right to left Saturday to
// Friday; cell i lies in row i / 7 and column i % 7. A month whose days
// run past cell 34 puts them into the first cells (30 and 31 into cells 0
// and 1), as the paper calendars of the region do.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include <QString>

namespace app {

class TProgramData;

inline constexpr int kDayCells = 35;

struct TMonthGrid {
    uint16_t Year = 0, Month = 0;
    int Length = 0;       // days in the month
    int FirstColumn = 0;  // column of day 1: 0 Saturday .. 6 Friday
    std::array<int, kDayCells> Days{};  // the day number of each cell, 0 for none
};

// Month M of Solar year Y laid out on the cells; raises rtl::EConvertError
// for a year or month that is not valid.
TMonthGrid LayOutMonth(uint16_t Y, uint16_t M);

inline bool IsFridayCell(int Cell) { return Cell % 7 == 6; }

// The days of Solar month Y/M that are holidays: Solar holidays of tbEvent
// (one query on the occasions query) and, for every other day, Lunar
// holidays of its Lunar date (its conversion and one query each).
std::set<int> MonthHolidays(TProgramData& Data, uint16_t Y, uint16_t M, int Length);

// Whether Lunar day 29 that falls on Solar day Y/M/D ends its month: the
// next Solar day is then the first of a Lunar month. Occasions the data
// stores on day 30 (the month's last day) belong to that day.
bool LunarMonthEndsOn29(TProgramData& Data, uint16_t Y, uint16_t M, uint16_t D);

// The WHERE condition on the Lunar day of an occasion: "<Column> = 29 Or
// <Column> = 30" in brackets when the Lunar month ends on its 29th day,
// else "<Column> = <day>".
QString LunarDayCondition(const QString& Column, uint16_t LunarDay, bool MonthEndsOn29);

}  // namespace app
