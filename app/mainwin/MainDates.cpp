// The main window's date panel, prayer panel and date steps.
#include <QLabel>

#include "app/mainwin/MainTexts.h"
#include "app/mainwin/uMain.h"
#include "app/picker/ProgramData.h"
#include "app/picker/uCalendar.h"
#include "calendar/DateTexts.h"
#include "calendar/uSharee.h"
#include "calendar/utSolarDate.h"
#include "platform/rtl/DateTime.h"

namespace app {

namespace {
// The middle of the night as the five times above it read, HH:MM:SS on the
// clock: the calendar gives it as hours since the sunset's midnight, not
// reduced below 24 and without leading zeros ("24:29:20", "23:13:5").
QString MidNightClockText(const std::string& Time) {
    // Splits the calendar's text at colons, and anything but exactly three numeric fields is
    // returned unchanged. For example, "24:29:20" gives h 24 and is shown as 00:29:20, and
    // "23:13:5" becomes 23:13:05.
    const QStringList parts = QString::fromStdString(Time).split(QLatin1Char(':'));
    bool ok[3] = {};
    if (parts.size() != 3) return QString::fromStdString(Time);
    const int h = parts[0].toInt(&ok[0]), m = parts[1].toInt(&ok[1]), s = parts[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return QString::fromStdString(Time);  // the "--:--:--" of a polar night
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(h % 24) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}
}  // namespace

// Picks the name table by MType: "s" the Solar names, "g" the Lunar names, "m" the Gregorian names
// above. A month outside 1 to 12, or any other type, gives an empty string, so the label is
// blanked.
QString TfMain::GetMonthName(uint16_t M, const QString& MType) {
    static const char* const gregorian[12] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    if (M < 1 || M > 12) return {};
    if (MType == QLatin1String("s")) return QString::fromUtf16(kSolarMonthNames[M - 1]);
    if (MType == QLatin1String("g")) return QString::fromUtf16(kLunarMonthNames[M - 1]);
    if (MType == QLatin1String("m")) return QString::fromLatin1(gregorian[M - 1]);
    return {};
}

void TfMain::SetDateOnForm() {
    const TfCalendar& c = Picker();
    // The weekday is found from the Gregorian triple of the selected date, and its number from 1
    // to 7 indexes kWeekdayNames at weekday - 1.
    const int weekday = rtl::DayOfWeek(cal::EncodeDate(cal::csGregorian, c.CalYearM, c.CalMonthM, c.CalDayM));
    DayLabel->setText(QString::number(c.CalDay));
    DayNameLabel->setText(QString::fromUtf16(kWeekdayNames[weekday - 1]));
    MonthLabel->setText(GetMonthName(c.CalMonth, QStringLiteral("s")));
    YearLabel->setText(QString::number(c.CalYear));
    GhDayLabel->setText(QString::number(c.CalDayGH));
    GhMonthLabel->setText(GetMonthName(c.CalMonthGH, QStringLiteral("g")));
    GhYearLabel->setText(QString::number(c.CalYearGH));
    MDayLabel->setText(QString::number(c.CalDayM));
    MMonthLabel->setText(GetMonthName(c.CalMonthM, QStringLiteral("m")));
    MYearLabel->setText(QString::number(c.CalYearM));
}

void TfMain::SetShareeTimeOnForm(uint16_t D, uint16_t M) {
    // The year of the selected date fixes whether Iran kept summer time.
    cal::Sharee_Year = Picker().CalYear;
    // Only M and D are passed to the time functions, so the year and month reach them through
    // these shared globals, which are set before the first call below.
    cal::Sharee_Month = M;
    const double lg = FData.Longitude(), lat = FData.Latitude();
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    SunRiseLabel->setText(text(cal::SunRise(M, D, lg, lat)));
    MPrayLabel->setText(text(cal::MorningPray(M, D, lg, lat)));
    NPrayLabel->setText(text(cal::NoonPray(M, D, lg, lat)));
    SunSetLabel->setText(text(cal::SunSet(M, D, lg, lat)));
    EPrayLabel->setText(text(cal::EveningPray(M, D, lg, lat)));
    // Midnight is computed from the sunset and dawn texts just written to their labels, so it must
    // come after both. Its raw hour can pass 24, and MidNightClockText wraps it.
    MidNightLabel->setText(
        MidNightClockText(cal::MidNightTime(SunSetLabel->text().toStdString(), MPrayLabel->text().toStdString())));
}

void TfMain::StepDate(const std::function<void()>& Change) {
    // The month from before the change is kept so that the season picture is reloaded only when a
    // step crosses into another month, such as from the last day of one month to day 1 of the
    // next.
    const uint16_t monthBefore = Picker().CalMonth;
    Change();
    SetDateOnForm();
    SetShareeTimeOnForm(Picker().CalDay, Picker().CalMonth);
    ActDo();
    if (Picker().CalMonth != monthBefore) SetBackground(Picker().CalMonth);
}

void TfMain::NextPriorDay(int32_t DayCount) {
    // ChangeDate flags the picker's date as changed before cal::NextPriorDay moves the picker's
    // Solar year, month and day by DayCount. It is given the picker itself and a lunar table over
    // FData. The buttons pass +1 or -1.
    Picker().ChangeDate = true;
    cal::NextPriorDay(Picker().CalYear, Picker().CalMonth, Picker().CalDay, DayCount, TQueryLunarTable(FData), Picker());
}

void TfMain::Image4Click() {
    StepDate([this] { NextPriorDay(+1); });
}

void TfMain::Image3Click() {
    StepDate([this] { NextPriorDay(-1); });
}

void TfMain::Image6Click() {
    StepDate([this] {
        Picker().ChangeDate = true;
        // The modal picker returns before StepDate refreshes the panels, so whatever date it holds
        // when it closes is the one shown.
        Picker().ShowModal();
    });
}

void TfMain::Image7Click() {
    StepDate([this] {
        // Today comes from the program data, not the clock, and both the picker's Solar date and
        // its CalDate text are set to it.
        const TTodayDates today = FData.Today();
        Picker().SelectSolarDate(today.Year, today.Month, today.Day);
        Picker().CalDate = QString::fromStdString(cal::SolarDateText(today.Year, today.Month, today.Day));
    });
}

void TfMain::ActDo() {
    struct Page {
        const char* Name;
        void (TfMain::*Run)();
    };
    static const Page pages[] = {
        {"Event", &TfMain::ImageEventClick},       {"Quran", &TfMain::ImageQuranClick},
        {"Command", &TfMain::ImageFileClick},      {"Hadis", &TfMain::ImageHadisClick},
        {"QA", &TfMain::ImageShohadaClick},        {"Ahkam", &TfMain::ImageAhkamClick},
        {"Moshaver", &TfMain::ImageMoshaverClick}, {"Sokhan", &TfMain::ImageSokhanClick},
        {"Sire", &TfMain::ImageSireClick},         {"Velayat", &TfMain::ImageVelayatClick},
    };
    for (const Page& page : pages)
        if (ActName == QLatin1String(page.Name)) {
            (this->*page.Run)();
            return;
        }
}

}  // namespace app
