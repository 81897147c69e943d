/*
 * Builds and reads the program's date and time texts from rtl's clock and the Solar-calendar
 * routines. StepDays is the shared core of both day-stepping routines: it turns a Solar date into
 * a day number, adds the count, turns it back and throws on any failure. NextPriorDay then derives
 * the Gregorian and Lunar dates of the result in place before a single picker call.
 */
#include "calendar/DateTexts.h"

#include <cctype>
#include <string_view>

#include "calendar/Lunar.h"
#include "calendar/utSolarDate.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"

namespace cal {

namespace {

// 1 or 2 ASCII digits, read into v.
bool ReadNumber(std::string_view s, int& v) {
    // Empty or longer than two characters fails, so signs, spaces and three-digit parts are
    // refused.
    if (s.empty() || s.size() > 2) return false;
    v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    return true;
}

struct Step {
    uint16_t Year, Month, Day;
};

Step StepDays(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount) {
    if (Year >= 1 && Year <= 9999 && Month >= 1 && Month <= 12) {
        // Counted from day 1 of the month, so Day is not checked against the month's length and an
        // overlong Day rolls into later months.
        int64_t dn = static_cast<int64_t>(PersianToDayNumber(Year, Month, 1)) + Day - 1 + DayCount;
        Step s{};
        // The range check keeps the cast to int32 exact; a day number that does not convert back
        // also throws.
        if (dn >= 1 && dn <= INT32_MAX && DayNumberToPersian(static_cast<int32_t>(dn), s.Year, s.Month, s.Day))
            return s;
    }
    throw rtl::EConvertError("Invalid argument to date encode");
}

}  // namespace

std::string SolarDateText(uint16_t Year, uint16_t Month, uint16_t Day) {
    return rtl::Format("%d/%.2d/%.2d", Year, Month, Day);
}

std::string GetDate() {
    uint16_t y, m, d;
    DecodeDate(csPersian, rtl::Now(), y, m, d);
    return SolarDateText(y, m, d);
}

std::string GetTime(bool S) {
    uint16_t h, m, s, ms;
    rtl::DecodeTime(rtl::Now(), h, m, s, ms);
    int hour = h == 0 ? 24 : h;
    return S ? rtl::Format("%.2d:%.2d:%.2d", hour, m, s) : rtl::Format("%.2d:%.2d", hour, m);
}

std::string CheckTime(const std::string& MyTime, MessageSink& Messages) {
    size_t colon = MyTime.find(':');
    if (colon == std::string::npos) {
        Messages.ShowMessage(std::u16string(MsgTimeNeedsColon));
        return MyTime;
    }
    std::string_view rest = std::string_view(MyTime).substr(colon + 1);
    // Minutes run to the next colon, if any; what follows must be exactly two digits of seconds,
    // so "8:05:3" and "8:05:" are refused.
    std::string_view minutes = rest.substr(0, rest.find(':'));
    int h = 0, m = 0, s = 0;
    bool ok = ReadNumber(std::string_view(MyTime).substr(0, colon), h) && ReadNumber(minutes, m) && h <= 24 &&
              m <= 59;
    if (ok && minutes.size() < rest.size()) {
        std::string_view seconds = rest.substr(minutes.size() + 1);
        ok = seconds.size() == 2 && ReadNumber(seconds, s) && s <= 59;
    }
    if (!ok) {
        Messages.ShowMessage(std::u16string(MsgTimeBadFormat));
        return MyTime;
    }
    // Leading zeros are added: "8:5" becomes "08:05"; "24:00" passes as it is.
    return rtl::Format("%.2d:%.2d", h, m);
}

std::string DifferenceTime(const std::string& BeginT, const std::string& EndT, bool /*AddP*/) {
    auto read = [](const std::string& text, int& h, int& m) {
        std::string t = text;
        for (char& c : t)
            if (c == '.') c = ':';
        size_t colon = t.find(':');
        std::string_view v(t);
        // One or two digits each side ("8:5" is 8:05, as CheckTime reads it).
        if (colon == std::string::npos || !ReadNumber(v.substr(0, colon), h) || !ReadNumber(v.substr(colon + 1), m) ||
            h > 24 || m > 59)
            throw rtl::EConvertError("'" + text + "' is not a valid time (HH:MM)");
    };
    int H1, M1, H2, M2;
    read(BeginT, H1, M1);
    read(EndT, H2, M2);
    // An end earlier in the day is on the next day; 24:MM is 00:MM.
    int minutes = ((H2 * 60 + M2) - (H1 * 60 + M1)) % 1440;
    return rtl::IntToStr(minutes < 0 ? minutes + 1440 : minutes);
}

uint16_t DayCountInDate(uint16_t D, uint16_t M) {
    // Months 1 to 6 count 31 days, the rest 30: 3/5 is 60 + 5 + 2 = 67.
    return static_cast<uint16_t>((M - 1) * 30 + D + (M > 6 ? 6 : M - 1));
}

std::string GetNextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount) {
    Step s = StepDays(Year, Month, Day, DayCount);
    return SolarDateText(s.Year, s.Month, s.Day);
}

void NextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount, const LunarTable& Table,
                  DatePickerSink& Picker) {
    Step s = StepDays(Year, Month, Day, DayCount);
    TPickerDate p;
    p.CalDay = p.CalDayM = p.CalDayGH = s.Day;
    p.CalMonth = p.CalMonthM = p.CalMonthGH = s.Month;
    p.CalYear = p.CalYearM = p.CalYearGH = s.Year;
    // All three sets start as the stepped Solar date; the Gregorian and Lunar sets are then
    // converted in place.
    if (!PersianToGregorian(p.CalYearM, p.CalMonthM, p.CalDayM))
        throw rtl::EConvertError("Invalid argument to date encode");
    ShamsiToGhamari2(Table, p.CalYearGH, p.CalMonthGH, p.CalDayGH);
    p.CalDate = SolarDateText(s.Year, s.Month, s.Day);
    Picker.SetPickerDate(p);
}

}  // namespace cal
