// The date and time texts that the program stores, shows and compares:
// today's Solar date (YYYY/MM/DD), the clock (HH:MM or HH:MM:SS, the hour
// after midnight written 24), a typed time put into shape, minutes between
// two times, the day of the Solar year, and stepping a Solar date by days.
// The clock is rtl::CurrentClock().
#pragma once

#include <cstdint>
#include <string>

#include "calendar/CalendarServices.h"

namespace cal {

// The two messages CheckTime shows.
inline constexpr std::u16string_view MsgTimeNeedsColon =
    u"\u0627\u0632 \u06A9\u0627\u0631\u06A9\u062A\u0631 \":\" \u0628\u0631\u0627\u06CC "
    u"\u062A\u0641\u06A9\u06CC\u06A9 \u0633\u0627\u0639\u062A \u0648 \u062F\u0642\u06CC\u0642\u0647 "
    u"\u0627\u0633\u062A\u0641\u0627\u062F\u0647 \u0646\u0645\u0627\u06CC\u06CC\u062F";
inline constexpr std::u16string_view MsgTimeBadFormat =
    u"\u0641\u0631\u0645\u062A \u0633\u0627\u0639\u062A \u0648\u0627\u0631\u062F \u0634\u062F\u0647 "
    u"\u0635\u062D\u06CC\u062D \u0646\u0645\u06CC \u0628\u0627\u0634\u062F";

// Year in plain digits, month and day with two digits: 1398/01/05.
std::string SolarDateText(uint16_t Year, uint16_t Month, uint16_t Day);

// Today's Solar date text.
std::string GetDate();
// The clock as HH:MM, or HH:MM:SS when S; the hour after midnight reads 24.
std::string GetTime(bool S);
// A typed time of day as HH:MM. Accepts H:M, H:MM, HH:M, HH:MM and the same
// with ":SS" (dropped), hours 0 to 24, minutes and seconds 0 to 59. Anything
// else shows one of the two messages and comes back unchanged.
std::string CheckTime(const std::string& MyTime, MessageSink& Messages);
// Minutes from BeginT to EndT as decimal text, 0 to 1439: an EndT earlier
// than BeginT is on the next day. Each is hours and minutes of one or two
// digits ('.' may stand for ':'), hours 0 to 24, minutes 0 to 59; any other
// text (letters, seconds, an hour past 24) raises rtl::EConvertError. AddP
// is unused.
std::string DifferenceTime(const std::string& BeginT, const std::string& EndT, bool AddP = false);
// The day of the Solar year of day D of month M (7/1 is 187, 12/30 is 366).
uint16_t DayCountInDate(uint16_t D, uint16_t M);

// The Solar date DayCount days after (before, when negative) Year/Month/Day.
// Raises rtl::EConvertError("Invalid argument to date encode") when the
// year or month is not valid or the result leaves the years 1..9999.
std::string GetNextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount);
// Steps the same way and hands the date picker the result with its
// Gregorian and Lunar dates. Nothing reaches the picker when a step fails.
void NextPriorDay(uint16_t Year, uint16_t Month, uint16_t Day, int32_t DayCount, const LunarTable& Table,
                  DatePickerSink& Picker);

}  // namespace cal
