// The SQL texts the data module runs, built in one place so that what goes
// into them (a date text, numbers) is quoted or formatted as a value and
// never changes what the statement does.
#pragma once

#include <cstdint>

#include <QString>

namespace app {

// "SELECT C.CityName From tbCity C" CR LF "Where CityID = <id>".
QString CityNameSql(int32_t CityID);

// Today's to-do alarms: the active user items (not the shipped managed
// rows) that fall on the Solar date Date: once-only items whose alarm date
// is Date, every daily item, weekly items of WeekDay (0 Saturday to 6
// Friday) and monthly items of MonthDay. Date is quoted as a string.
QString ToDoQuerySql(const QString& Date, int32_t WeekDay, int32_t MonthDay);

// The weekday of a platform day of the week (1 Sunday .. 7 Saturday) as
// the to-do table counts it: 0 Saturday .. 6 Friday.
int32_t ToDoWeekDay(int PlatformDayOfWeek);

// "Select * From tbGajetDesign" CR LF "Where ID = 1" and "... Where ID < 13".
QString GadgetDesignSql(const QString& Condition);

}  // namespace app
