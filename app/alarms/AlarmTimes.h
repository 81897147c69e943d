// Comparing the clock with stored alarm times.
//
// The clock writes the hour after midnight as 24 (24:00 to 24:59), while
// a time typed into a to-do row reads 00:xx: both name the same minute.
#pragma once

#include <QString>

namespace app {

// The HH:MM part of a time text with an hour 24 written 00.
QString MinuteKey(const QString& Time);
// True when both texts name the same clock minute (HH:MM or HH:MM:SS).
bool SameMinute(const QString& A, const QString& B);
// True when the clock text Now (HH:MM:SS) has not yet reached the call
// time Call (HH:MM:SS) within Call's minute: the one case in which the
// call waits for the next second. A later second or a later minute (a late
// tick) sounds the call.
bool CallStillAhead(const QString& Now, const QString& Call);

// A reminder lead time (minutes before the call) that the settings accept.
inline constexpr int kMaxReminderLead = 59;
bool ReminderLeadAccepted(int Minutes);

}  // namespace app
