/*
 * Converts Solar dates to Lunar ones. ShamsiToGhamari2 prefers a row from the calendar table and
 * falls back on ShamsiToGhamari's arithmetic. DaysToGhamari reads a day count in 30- and 29-day
 * months, and LunarTableSQL gives the query behind the table.
 */
#include "calendar/Lunar.h"

#include <cmath>

#include "calendar/utSolarDate.h"
#include "platform/rtl/SysUtils.h"

namespace cal {

namespace {
// Days of the Lunar year before the end of each month.
constexpr int32_t kLunarToMonth[13] = {0, 30, 59, 89, 118, 148, 177, 207, 236, 266, 295, 325, 354};
}  // namespace

void ShamsiToGhamari2(const LunarTable& Table, uint16_t& Y, uint16_t& M, uint16_t& D) {
    if (std::optional<TLunarDate> row = Table.Find(Y, M, D)) {
        D = row->Day;
        M = row->Month;
        Y = row->Year;
    } else {
        ShamsiToGhamari(Y, M, D);
    }
}

void ShamsiToGhamari(uint16_t& Year, uint16_t& Month, uint16_t& Day) {
    double X = Year * 1.030689;
    int32_t LY = static_cast<int32_t>(std::trunc(X));
    // Rounded to nearest, halves to the even neighbour (the default mode).
    int32_t Off = static_cast<int32_t>(std::nearbyint((X - 0.3665 - LY) * 354));
    int32_t E = Off + DaysToDate(csPersian, Year, Month, Day);
    if (E >= 354) {
        LY += E / 354;
        E %= 354;
    } else if (E < 0) {
        LY -= 1;
        E += 354;
    }
    int32_t Q = E + 1;
    int32_t m = 1;
    while (kLunarToMonth[m] < Q) ++m;
    Year = static_cast<uint16_t>(LY);
    Month = static_cast<uint16_t>(m);
    Day = static_cast<uint16_t>(Q - kLunarToMonth[m - 1]);
}

std::string DaysToGhamari(int32_t Days) {
    int64_t N = static_cast<int64_t>(Days) * 1440;
    int64_t year = N / 510288 + 1;
    int64_t R = (N % 510288) / 1440;
    int64_t month = 0, total = 0, before = 0;
    // R = 0 runs no month and gives 0/0; R = 31 gives month 2, day 1; R = 354 gives 12/29.
    while (total < R) {
        ++month;
        before = total;
        total += month % 2 == 1 ? 30 : 29;
    }
    return rtl::Format("%d/%d/%d", year, month, R - before);
}

std::string LunarTableSQL(uint16_t Y, uint16_t M, uint16_t D) {
    return rtl::Format("Select GYear, GMonth, GDay From tbMain M\r\nWhere M.Day = %d\r\nand M.Month = %d\r\nand M.Year = %d",
                       D, M, Y);
}

}  // namespace cal
