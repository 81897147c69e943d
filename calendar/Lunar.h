// The Lunar Hijri date of a Solar day: from the database's calendar table
// when it has a row for the day, else by a fixed arithmetic rule.
#pragma once

#include <cstdint>
#include <string>

#include "calendar/CalendarServices.h"

namespace cal {

// Replaces the Solar date Y/M/D by its Lunar date, from Table when it has a
// row for the day, else by ShamsiToGhamari. When the table raises, the
// error passes on and the date is left unchanged.
void ShamsiToGhamari2(const LunarTable& Table, uint16_t& Y, uint16_t& M, uint16_t& D);

// Replaces the Solar date by its Lunar date by the arithmetic rule: a Lunar
// year of 354 days in months of 30 (odd) and 29 (even) days, restarted for
// each Solar year. An invalid Solar date counts as day 0 of its year.
void ShamsiToGhamari(uint16_t& Year, uint16_t& Month, uint16_t& Day);

// A Lunar date text "year/month/day" for a count of days (years of 354.3667
// days); day 0 of a year reads "Y/0/0".
std::string DaysToGhamari(int32_t Days);

// The query through which the program's LunarTable reads tbMain for a day.
std::string LunarTableSQL(uint16_t Y, uint16_t M, uint16_t D);

}  // namespace cal
