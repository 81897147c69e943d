/*
 * Checks the Solar-to-lunar conversion: the arithmetic rule alone, and a table row taking
 * precedence over it. It also checks that a failing table leaves the date unchanged. Last come the
 * text of a lunar day count and the table query.
 */
#include "calendar/Lunar.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "CalendarTestSupport.h"

namespace cal {
namespace {

using fakes::FakeLunarTable;
using fakes::Ymd;

// ShamsiToGhamari converts its three arguments in place, so the by-value copy comes back
// converted.
Ymd Arithmetic(Ymd v) {
    ShamsiToGhamari(v.y, v.m, v.d);
    return v;
}

TEST(Lunar, ArithmeticRule) {
    const std::pair<Ymd, Ymd> cases[] = {
        {{1398, 1, 1}, {1440, 7, 15}},   {{1398, 12, 29}, {1441, 7, 25}}, {{1398, 6, 8}, {1440, 12, 29}},
        {{1398, 6, 9}, {1441, 1, 1}},    {{1398, 6, 10}, {1441, 1, 2}},   {{1403, 5, 1}, {1446, 1, 16}},
        // Years whose fraction of Year x 1.030689 lies below 0.3665.
        {{1402, 1, 1}, {1444, 8, 28}},   {{1380, 1, 5}, {1421, 12, 29}},  {{1380, 1, 6}, {1422, 1, 1}},
        // Each Solar year restarts the rule.
        {{1399, 12, 30}, {1442, 8, 7}},  {{1400, 1, 1}, {1442, 8, 7}},
        {{1403, 12, 29}, {1446, 9, 20}}, {{1403, 12, 30}, {1446, 9, 21}}, {{1404, 1, 1}, {1446, 9, 21}},
    };
    for (const auto& [solar, lunar] : cases) EXPECT_EQ(Arithmetic(solar), lunar) << "from " << solar;
    // An invalid Solar date counts as day 0 of its year.
    EXPECT_EQ(Arithmetic({1404, 12, 30}), Arithmetic({1404, 1, 0}));
}

TEST(Lunar, TableRowWinsOverTheRule) {
    FakeLunarTable table;
    table.Rows[{1398, 6, 9}] = {1440, 12, 30};  // the rule says 1441/01/01
    Ymd v{1398, 6, 9};
    ShamsiToGhamari2(table, v.y, v.m, v.d);
    EXPECT_EQ(v, (Ymd{1440, 12, 30}));

    v = {1398, 6, 10};  // no row: the rule
    ShamsiToGhamari2(table, v.y, v.m, v.d);
    EXPECT_EQ(v, (Ymd{1441, 1, 2}));
    // The table is asked on both calls, including the one with no row.
    EXPECT_EQ(table.Lookups, 2);
}

TEST(Lunar, FailingTableLeavesTheDateUnchanged) {
    FakeLunarTable table;
    table.Broken = true;
    Ymd v{1398, 6, 9};
    EXPECT_THROW(ShamsiToGhamari2(table, v.y, v.m, v.d), rtl::Exception);
    EXPECT_EQ(v, (Ymd{1398, 6, 9}));
}

TEST(Lunar, DaysToGhamari) {
    const std::pair<int32_t, const char*> cases[] = {
        {100, "1/4/11"}, {30, "1/1/30"}, {31, "1/2/1"}, {0, "1/0/0"}, {355, "2/0/0"}, {356, "2/1/1"},
        {354, "1/12/29"}, {510288 * 3, "4321/0/0"},
    };
    // Months alternate 30 and 29 days: 100 is 30 + 29 + 30 = 89 plus 11, month 4 day 11. A count
    // that completes a year reads as day 0 of the next: 355 gives 2/0/0.
    for (const auto& [days, text] : cases) EXPECT_EQ(DaysToGhamari(days), text) << days;
}

TEST(Lunar, TableQueryText) {
    EXPECT_EQ(LunarTableSQL(1405, 9, 21),
              "Select GYear, GMonth, GDay From tbMain M\r\nWhere M.Day = 21\r\nand M.Month = 9\r\nand M.Year = 1405");
}

}  // namespace
}  // namespace cal
