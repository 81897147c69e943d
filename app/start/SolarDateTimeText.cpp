/*
 * Formats a moment as a Solar date plus HH:MM in Iran's civil time. The result is an empty string
 * whenever a step cannot produce one.
 */
#include "app/start/SolarDateTimeText.h"

#include "calendar/DateTexts.h"
#include "calendar/utSolarDate.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/IranClock.h"

namespace app {

QString SolarDateTimeText(const QDateTime& Time) {
    if (!Time.isValid()) return {};
    try {
        const rtl::TDateTime civil = ui::TIranClock::CivilTime(Time.toMSecsSinceEpoch());
        uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
        cal::DecodeDate(cal::csPersian, civil, year, month, day);
        // A year of 0 from the Persian decode marks a moment without a solar date, so no text is
        // built.
        if (year == 0) return {};
        rtl::DecodeTime(civil, hour, minute, second, ms);
        return QString::fromStdString(cal::SolarDateText(year, month, day)) +
               QString::asprintf(" %02u:%02u", unsigned{hour}, unsigned{minute});
    } catch (...) {
        // A zone database without Iran's zone: no text, and the caller
        // shows its own.
        return {};
    }
}

}  // namespace app
