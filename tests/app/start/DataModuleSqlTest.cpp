// The data module's SQL texts: the documented lines, and values that stay
// values whatever they hold.
#include <gtest/gtest.h>

#include "app/start/DataModuleSql.h"

namespace {

using namespace app;

TEST(DataModuleSql, ToDoQueryHasTheDocumentedLinesAndQuotesTheDate) {
    EXPECT_EQ(ToDoQuerySql(QStringLiteral("1402/01/05"), 0, 5),
              QStringLiteral("Select * From tbToDo\r\n"
                             "Where (TState = 1)\r\n"
                             "and (((TType = 1) and (WDate = '1402/01/05'))\r\n"
                             "or (TType = 2)\r\n"
                             "or ((TType = 3) and (DayNum = 0))\r\n"
                             "or ((TType = 4) and (MonthDay = 5)))\r\n"
                             "and (ManageIns = 0)"));
    // An apostrophe in the date text is doubled: the text stays one string.
    EXPECT_TRUE(ToDoQuerySql(QStringLiteral("x' or '1'='1"), 1, 1).contains(QStringLiteral("(WDate = 'x'' or ''1''=''1')")));
}

TEST(DataModuleSql, WeekDaysCountFromSaturday) {
    // Platform days: 1 Sunday .. 7 Saturday.
    const int expected[] = {1, 2, 3, 4, 5, 6, 0};
    for (int day = 1; day <= 7; ++day) EXPECT_EQ(ToDoWeekDay(day), expected[day - 1]) << day;
}

TEST(DataModuleSql, CityAndDesignTexts) {
    EXPECT_EQ(CityNameSql(12), QStringLiteral("SELECT C.CityName From tbCity C\r\nWhere CityID = 12"));
    EXPECT_EQ(GadgetDesignSql(QStringLiteral("ID = 1")), QStringLiteral("Select * From tbGajetDesign\r\nWhere ID = 1"));
}

}  // namespace
