// tbEvent: the official occasions with their calendar, date, holiday flag
// and title, and a short description made from those facts.
#include "calendar/utSolarDate.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/db/Rows.h"
#include "tools/gen/db/SeedFile.h"

namespace gen::db {

namespace {

// Indexed by Month - 1. OccasionRows calls Description only after ValidDay has limited the month
// to 1 to 12.
constexpr const char16_t* kLunarMonths[12] = {u"محرم",     u"صفر",       u"ربیع‌الاول", u"ربیع‌الثانی",
                                              u"جمادی‌الاول", u"جمادی‌الثانی", u"رجب",       u"شعبان",
                                              u"رمضان",    u"شوال",      u"ذی‌القعده",  u"ذی‌الحجه"};
constexpr const char16_t* kGregorianMonths[12] = {u"ژانویه", u"فوریه", u"مارس",    u"آوریل", u"مه",     u"ژوئن",
                                                  u"ژوئیه", u"اوت",   u"سپتامبر", u"اکتبر", u"نوامبر", u"دسامبر"};

// "<title>" CR LF "روز <day> <month> در تقویم <calendar>[؛ تعطیل رسمی]."
std::u16string Description(const std::u16string& Title, char16_t Calendar, int32_t Month, int32_t Day, bool Holiday) {
    std::u16string when;
    // Day 30 of lunar month 2 or 11 is written as the month's last day followed by "29 or 30";
    // every other day is named by its number and month.
    if (Calendar == u'g' && Day == 30 && (Month == 2 || Month == 11))
        when = u"روز آخر ماه " + std::u16string(kLunarMonths[Month - 1]) + u" (۲۹ یا ۳۰ " + kLunarMonths[Month - 1] + u")";
    else {
        // 's' takes the Solar month names, 'g' the lunar ones and any other letter the Gregorian
        // ones; OccasionRows passes only s, g or m.
        const std::u16string month = Calendar == u's'   ? std::u16string(cal::PersianMonthNames[Month - 1])
                                     : Calendar == u'g' ? std::u16string(kLunarMonths[Month - 1])
                                                        : std::u16string(kGregorianMonths[Month - 1]);
        when = u"روز " + PersianDigits(Day) + u" " + month;
    }
    const std::u16string calendar = Calendar == u's' ? u"خورشیدی" : Calendar == u'g' ? u"قمری" : u"میلادی";
    // The result is the title, a CR LF line break, then the date sentence; a holiday adds the
    // official-holiday clause before the full stop.
    return Title + u"\r\n" + when + u" در تقویم " + calendar + (Holiday ? u"؛ تعطیل رسمی." : u".");
}

bool ValidDay(char16_t Calendar, int32_t Month, int32_t Day) {
    // A month outside 1 to 12 or a day below 1 fails in every calendar.
    if (Month < 1 || Month > 12 || Day < 1) return false;
    switch (Calendar) {
        case u's': return Day <= (Month <= 6 ? 31 : 30);  // 30 Esfand exists in leap years
        // Every lunar month allows day 30.
        case u'g': return Day <= 30;
        // Gregorian February allows day 29 in any year, and the other months take their length
        // from cal::DaysOfMonth.
        default: return Day <= (Month == 2 ? 29 : cal::DaysOfMonth[cal::csGregorian][Month]);
    }
}

}  // namespace

TTableRows OccasionRows(const TSeeds& Seeds) {
    const TSeedFile occasions(Seeds.SharedData / "occasions.csv", ',');
    TTableRows out{"tbEvent", {}};
    // EID is the record's position plus one, so the order of the file fixes the IDs.
    for (int32_t i = 0; i < occasions.Count(); ++i) {
        const std::u16string calendar = occasions.Text(i, "calendar");
        // Fail throws, so calendar[0] below is always s, g or m.
        if (calendar != u"s" && calendar != u"g" && calendar != u"m") occasions.Fail(i, "calendar is not s, g or m");
        const int32_t month = occasions.Int(i, "month"), day = occasions.Int(i, "day");
        if (!ValidDay(calendar[0], month, day)) occasions.Fail(i, "no such day in its calendar");
        const int32_t holiday = occasions.Int(i, "holiday");
        if (holiday != 0 && holiday != 1) occasions.Fail(i, "holiday is not 0 or 1");
        const std::u16string title = occasions.Text(i, "title");
        if (title.empty()) occasions.Fail(i, "an occasion without a title");
        // Only holidays get a sound number from the drawing side; other occasions store 0.
        out.Rows.push_back({{"EID", i + 1},
                            {"ETitle", title},
                            {"EDesc", Description(title, calendar[0], month, day, holiday == 1)},
                            {"FileN", holiday == 1 ? art::OccasionSoundNumber() : 0},
                            {"Holiday", holiday},
                            {"Day", day},
                            {"Month", month},
                            {"CType", calendar}});
        // EState stays empty: only "حذفي" means something there (a removed
        // occasion), and the program's test EState <> "حذفي" passes a row
        // without a state.
    }
    return out;
}

}  // namespace gen::db
