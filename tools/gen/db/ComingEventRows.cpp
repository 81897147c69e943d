// tbPrEvent: the holidays of a few Solar years on their dates, each with a
// suggested programme (a marked sample text), so that the list of coming
// occasions has something to show around today. Lunar dates come from the
// calendar table's rows, so the dates are those of the official calendar.
#include <cstdio>
#include <stdexcept>

#include "calendar/utSolarDate.h"
#include "tools/gen/db/Rows.h"

namespace gen::db {

namespace {

int32_t IntOf(const TRow& Row, const std::string& Column) {
    for (const auto& [name, value] : Row)
        if (name == Column) return std::get<int32_t>(value);
    throw std::logic_error("no column " + Column);
}
std::u16string TextOf(const TRow& Row, const std::string& Column) {
    for (const auto& [name, value] : Row)
        if (name == Column) return std::get<std::u16string>(value);
    throw std::logic_error("no column " + Column);
}

std::u16string DateText(int32_t Y, int32_t M, int32_t D) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", Y, M, D);
    return std::u16string(text, text + 10);
}

}  // namespace

TTableRows ComingEventRows(const TTableRows& Occasions, const TTableRows& Calendar) {
    TTableRows out{"tbPrEvent", {}};
    const std::vector<TRow>& days = Calendar.Rows;
    for (size_t i = 0; i < days.size(); ++i) {
        const int32_t y = IntOf(days[i], "Year"), m = IntOf(days[i], "Month"), d = IntOf(days[i], "Day");
        if (y < kFirstComingYear || y > kLastComingYear) continue;
        const int32_t gm = IntOf(days[i], "GMonth"), gd = IntOf(days[i], "GDay");
        // The last day of a Lunar month: the next row starts another month.
        const bool lunarMonthEnds = i + 1 < days.size() && IntOf(days[i + 1], "GDay") == 1;
        uint16_t my = static_cast<uint16_t>(y), mm = static_cast<uint16_t>(m), md = static_cast<uint16_t>(d);
        if (!cal::PersianToGregorian(my, mm, md)) throw std::logic_error("a Solar day without a Gregorian date");
        for (const TRow& o : Occasions.Rows) {
            if (IntOf(o, "Holiday") != 1) continue;
            const std::u16string type = TextOf(o, "CType");
            const int32_t om = IntOf(o, "Month"), od = IntOf(o, "Day");
            const bool falls =
                (type == u"s" && om == m && od == d) ||
                (type == u"g" && om == gm && (od == gd || (od == 30 && (om == 2 || om == 11) && lunarMonthEnds))) ||
                (type == u"m" && om == mm && od == md);
            if (!falls) continue;
            out.Rows.push_back({{"EventID", IntOf(o, "EID")},
                                {"EDate", DateText(y, m, d)},
                                {"ETitle", TextOf(o, "ETitle")},
                                {"EDesc", std::u16string(u"برنامه پیشنهادی (نمونه): در نسخه نهایی، برنامه‌های "
                                                         u"پیشنهادی این مناسبت این‌جا می‌آید.")},
                                {"Day", 1}});
        }
    }
    return out;
}

}  // namespace gen::db
