// What the calendar computations need of the program around them: the
// database's calendar table, the settings row, message boxes and the date
// picker. The program implements these; tests use small fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cal {

struct TLunarDate {
    uint16_t Year, Month, Day;
};

// The calendar table tbMain: one row per Solar day with its Lunar date.
class LunarTable {
public:
    virtual ~LunarTable() = default;
    // The Lunar date stored for the Solar day Year/Month/Day, or nothing when
    // the table has no row for it. A table that cannot be read raises.
    virtual std::optional<TLunarDate> Find(uint16_t Year, uint16_t Month, uint16_t Day) const = 0;
};

// The settings row of tbProperty.
class SettingsReader {
public:
    virtual ~SettingsReader() = default;
    // AzanToDoTime: minutes between the prayer reminder and the call.
    virtual int32_t AzanToDoTime() const = 0;
};

// Modal message boxes of the program.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::u16string& Text) = 0;
};

// The date picker's selected day in the three calendars, with its Solar
// date text.
struct TPickerDate {
    uint16_t CalDay = 0, CalMonth = 0, CalYear = 0;        // Solar
    uint16_t CalDayM = 0, CalMonthM = 0, CalYearM = 0;     // Gregorian
    uint16_t CalDayGH = 0, CalMonthGH = 0, CalYearGH = 0;  // Lunar
    std::string CalDate;                                   // YYYY/MM/DD, Solar
};

// The date picker (fCalendar), which the day stepping moves.
class DatePickerSink {
public:
    virtual ~DatePickerSink() = default;
    virtual void SetPickerDate(const TPickerDate& Date) = 0;
};

}  // namespace cal
