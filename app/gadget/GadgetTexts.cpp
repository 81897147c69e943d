/*
 * Turns the day's numbers into label texts: month and weekday names from fixed tables, and a
 * numeric date.
 */
#include "app/gadget/GadgetTexts.h"

namespace app {

QString SolarMonthName(int32_t Month) {
    static const char16_t* const names[] = {u"فروردین", u"اردیبهشت", u"خرداد", u"تیر",  u"مرداد", u"شهریور",
                                            u"مهر",     u"آبان",     u"آذر",   u"دی",   u"بهمن",  u"اسفند"};
    // Looks up index Month - 1, so 1 gives the first name and 12 the last; 0 or 13 return an empty
    // string instead of reading outside the table.
    return Month >= 1 && Month <= 12 ? QString::fromUtf16(names[Month - 1]) : QString();
}

QString WeekDayName(int32_t PlatformDayOfWeek) {
    static const char16_t* const names[] = {u"یکشنبه", u"دوشنبه", u"سه شنبه", u"چهارشنبه",
                                            u"پنجشنبه", u"جمعه",   u"شنبه"};
    // The table starts on Sunday for the platform's day 1, and 7 maps to its last entry.
    return PlatformDayOfWeek >= 1 && PlatformDayOfWeek <= 7 ? QString::fromUtf16(names[PlatformDayOfWeek - 1])
                                                            : QString();
}

QString DateLabel(uint16_t Year, uint16_t Month, uint16_t Day) {
    // Month and day pad to two digits but the year does not: 12, 3, 7 gives 12/03/07.
    return QStringLiteral("%1/%2/%3").arg(Year).arg(Month, 2, 10, QLatin1Char('0')).arg(Day, 2, 10, QLatin1Char('0'));
}

}  // namespace app
