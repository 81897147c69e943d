// tbMain: one row per Solar day with its date in the official Lunar Hijri
// calendar, from the first days of the Lunar months. A month runs from its
// first day to the day before the next month's; the last listed month's
// length is unknown, so its days are left to the program's arithmetic rule.
#include <cstdio>

#include "calendar/utSolarDate.h"
#include "tools/gen/db/Rows.h"
#include "tools/gen/db/SeedFile.h"

namespace gen::db {

namespace {

// A date as three numbers; the defaulted == compares all three.
struct TYmd {
    uint16_t Y = 0, M = 0, D = 0;
    bool operator==(const TYmd&) const = default;
};

TYmd ParseDate(const TSeedFile& File, int32_t Index, const std::string& Column) {
    const std::string& raw = File.Raw(Index, Column);
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    // Accepts only ten characters read as exactly three numbers, as in 2024-05-12. A wrong length
    // fails before parsing, and any character left after the day makes sscanf return 4.
    if (raw.size() != 10 || std::sscanf(raw.c_str(), "%4u-%2u-%2u%c", &y, &m, &d, &tail) != 3)
        File.Fail(Index, "'" + Column + "' is not a date YYYY-MM-DD: '" + raw + "'");
    return {static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
}

}  // namespace

TTableRows CalendarRows(const TSeeds& Seeds) {
    const TSeedFile months(Seeds.SharedData / "lunar-months.csv", ',');
    // At least two months are needed, because a month's days run up to the next month's first day.
    if (months.Count() < 2) throw ESeedError((Seeds.SharedData / "lunar-months.csv").string() + ": too few months");
    TTableRows out{"tbMain", {}};
    std::vector<rtl::TDateTime> starts;
    for (int32_t i = 0; i < months.Count(); ++i) {
        const TYmd g = ParseDate(months, i, "first_day_gregorian");
        const TYmd s = ParseDate(months, i, "first_day_solar");
        if (!cal::IsValidDate(cal::csGregorian, g.Y, g.M, g.D) || !cal::IsValidDate(cal::csPersian, s.Y, s.M, s.D))
            months.Fail(i, "an impossible date");
        // The Gregorian first day is converted to the Solar calendar and must equal the Solar
        // column, so each of the two columns checks the other.
        const rtl::TDateTime start = cal::EncodeDate(cal::csGregorian, g.Y, g.M, g.D);
        TYmd converted;
        cal::DecodeDate(cal::csPersian, start, converted.Y, converted.M, converted.D);
        if (!(converted == s)) months.Fail(i, "the Solar date does not match the Gregorian date");
        // From the second line on, months must follow each other, with month 12 followed by month
        // 1 of the next year. The gap between first days is the previous month's length and must
        // be 29 or 30.
        if (i > 0) {
            const int32_t year = months.Int(i, "lunar_year"), month = months.Int(i, "lunar_month");
            const int32_t prevYear = months.Int(i - 1, "lunar_year"), prevMonth = months.Int(i - 1, "lunar_month");
            const bool next = (year == prevYear && month == prevMonth + 1) ||
                              (year == prevYear + 1 && month == 1 && prevMonth == 12);
            if (!next) months.Fail(i, "not the month after the line before");
            const double length = start - starts.back();
            if (length != 29 && length != 30) months.Fail(i, "the month before is neither 29 nor 30 days long");
        }
        starts.push_back(start);
    }
    // The last listed month only marks where the one before it ends, so it gets no rows. Every day
    // from a month's first day up to the next month's first day is written with its Solar date and
    // its Lunar day counted from 1; a 29-day month gives days 1 to 29.
    for (int32_t i = 0; i + 1 < months.Count(); ++i) {
        const int32_t lunarYear = months.Int(i, "lunar_year"), lunarMonth = months.Int(i, "lunar_month");
        int32_t lunarDay = 1;
        for (rtl::TDateTime day = starts[static_cast<size_t>(i)]; day < starts[static_cast<size_t>(i) + 1];
             day += 1, ++lunarDay) {
            TYmd s;
            cal::DecodeDate(cal::csPersian, day, s.Y, s.M, s.D);
            out.Rows.push_back({{"Year", int32_t(s.Y)},
                                {"Month", int32_t(s.M)},
                                {"Day", int32_t(s.D)},
                                {"GYear", lunarYear},
                                {"GMonth", lunarMonth},
                                {"GDay", lunarDay}});
        }
    }
    return out;
}

}  // namespace gen::db
