/*
 * Lays out a Solar month on the 35-cell grid and works out its holidays from tbEvent. LayOutMonth
 * needs only the calendar library, while MonthHolidays and LunarMonthEndsOn29 convert dates
 * through TQueryLunarTable, so each conversion also runs a query on the shared query.
 */
#include "app/picker/MonthGrid.h"

#include "app/picker/ProgramData.h"
#include "calendar/Lunar.h"
#include "calendar/utSolarDate.h"
#include "platform/rtl/DateTime.h"

namespace app {

TMonthGrid LayOutMonth(uint16_t Y, uint16_t M) {
    TMonthGrid grid;
    grid.Year = Y;
    grid.Month = M;
    // Months 1 to 6 have 31 days and 7 to 11 have 30; month 12 has 30 in a leap year, else 29.
    grid.Length = M < 7 ? 31 : 30;
    if (M == 12) grid.Length = cal::IsLeapYear(cal::csPersian, Y) ? 30 : 29;
    // Day of the week 1 Sunday .. 7 Saturday, Saturday turned into 0.
    const rtl::TDateTime first = cal::StartOfMonth(cal::csPersian, cal::EncodeDate(cal::csPersian, Y, M, 1));
    const int weekday = rtl::DayOfWeek(first);
    // A month starting on Friday has weekday 6 and so FirstColumn 6.
    grid.FirstColumn = weekday == 7 ? 0 : weekday;

    int day = 1;
    // With Length 31 and FirstColumn 6, cells 6 to 34 take days 1 to 29 and stop at the last cell.
    for (int cell = grid.FirstColumn; cell < kDayCells && day <= grid.Length; ++cell) grid.Days[cell] = day++;
    // The days left over go into the first cells of the grid, which a month
    // starting on a Thursday or Friday leaves empty.
    for (int cell = 0; day <= grid.Length && cell < grid.FirstColumn; ++cell) grid.Days[cell] = day++;
    return grid;
}

std::set<int> MonthHolidays(TProgramData& Data, uint16_t Y, uint16_t M, int Length) {
    std::set<int> holidays;
    const TQueryRows solar = Data.RunEvent(SqlLines({QStringLiteral("SELECT E.Holiday, E.Day From tbEvent E"),
                                                     QStringLiteral("Where E.Month = %1").arg(M),
                                                     QStringLiteral("And E.CType = ") + QuotedStr(QStringLiteral("s")),
                                                     QStringLiteral("And E.Holiday = 1")}));
    // Duplicate occasions on one day collapse in the set.
    for (const TQueryRow& row : solar) holidays.insert(row.Int(QStringLiteral("Day")));

    const TQueryLunarTable lunar(Data);
    for (int q = 1; q <= Length; ++q) {
        // A day already known as a holiday needs no Lunar conversion or query.
        if (holidays.count(q)) continue;
        uint16_t year = Y, month = M, day = static_cast<uint16_t>(q);
        cal::ShamsiToGhamari2(lunar, year, month, day);
        // The extra conversion is made only when the Lunar day is 29.
        const bool endsOn29 = day == 29 && LunarMonthEndsOn29(Data, Y, M, static_cast<uint16_t>(q));
        const TQueryRows rows = Data.RunDefult(
            SqlLines({QStringLiteral("SELECT E.Holiday From tbEvent E"),
                      QStringLiteral("Where ") + LunarDayCondition(QStringLiteral("E.Day"), day, endsOn29),
                      QStringLiteral("And E.Month = %1").arg(month),
                      QStringLiteral("And E.CType = ") + QuotedStr(QStringLiteral("g")),
                      QStringLiteral("And E.Holiday = 1")}));
        if (!rows.empty()) holidays.insert(q);
    }
    return holidays;
}

bool LunarMonthEndsOn29(TProgramData& Data, uint16_t Y, uint16_t M, uint16_t D) {
    uint16_t year = 0, month = 0, day = 0;
    // Looks at the next Solar day through its day number; a failed conversion counts as the month
    // not ending on 29.
    if (!cal::DayNumberToPersian(cal::PersianToDayNumber(Y, M, D) + 1, year, month, day)) return false;
    const TQueryLunarTable lunar(Data);
    cal::ShamsiToGhamari2(lunar, year, month, day);
    return day == 1;
}

QString LunarDayCondition(const QString& Column, uint16_t LunarDay, bool MonthEndsOn29) {
    // For Column "E.Day", day 29 and a month ending on 29 this gives "(E.Day = 29 Or E.Day = 30)";
    // day 12 gives "E.Day = 12".
    if (LunarDay == 29 && MonthEndsOn29) return QStringLiteral("(%1 = 29 Or %1 = 30)").arg(Column);
    return QStringLiteral("%1 = %2").arg(Column).arg(LunarDay);
}

}  // namespace app
