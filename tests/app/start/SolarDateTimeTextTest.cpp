// A moment written as the program writes one for its user: in Iran's civil
// time whatever the machine's zone, the solar date of the program's own
// calendar and the time to the minute.
#include <gtest/gtest.h>

#include <QTimeZone>

#include "app/start/SolarDateTimeText.h"

namespace {

TEST(SolarDateTimeText, SolarDateOfTheProgramsCalendarAndTheMinute) {
    struct Case {
        QDateTime Time;
        const char* Text;
    };
    const QTimeZone utc = QTimeZone::utc();
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(8, 26, 59), utc), "1405/09/24 11:56"},
        {QDateTime(QDate(2025, 3, 20), QTime(0, 5), utc), "1403/12/30 03:35"},  // a leap day
        // Still the last day of the year in Greenwich, the first in Tehran.
        {QDateTime(QDate(2026, 3, 20), QTime(20, 30), utc), "1405/01/01 00:00"},
        {QDateTime(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(app::SolarDateTimeText(c.Time), QString::fromUtf8(c.Text));
    }
}

}  // namespace
