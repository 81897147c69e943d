/*
 * Reduces clock texts to an HH:MM key with hour 24 written as 00, compares minutes, and tells
 * whether a call's second is still ahead.
 */
#include "app/alarms/AlarmTimes.h"

namespace app {

QString MinuteKey(const QString& Time) {
    QString key = Time.left(5);
    if (key.startsWith(QStringLiteral("24"))) key.replace(0, 2, QStringLiteral("00"));
    return key;
}

bool SameMinute(const QString& A, const QString& B) { return MinuteKey(A) == MinuteKey(B); }

bool CallStillAhead(const QString& Now, const QString& Call) {
    // Seconds are compared as two-character text; for example, "05:10:07" is still ahead of
    // "05:10:30".
    return SameMinute(Now, Call) && Now.mid(6, 2) < Call.mid(6, 2);
}

bool ReminderLeadAccepted(int Minutes) { return Minutes >= 0 && Minutes <= kMaxReminderLead; }

}  // namespace app
