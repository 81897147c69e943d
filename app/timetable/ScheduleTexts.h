// The timetable's texts on screen, as the user reads them.
#pragma once

#include <QString>

namespace app::schedule {

// Week view.
inline const QString Caption = QStringLiteral("برنامه هفتگی");
// Caption of the week view's button that opens the management list.
inline const QString Manage = QStringLiteral("مدیریت");
// A bar's hint, one line each.
inline const QString HintBegin = QStringLiteral("ساعت شروع: ");
// The hint labels end in ": " because AddPanel appends the time or the teacher right after them
// and joins the lines with "\r\n".
inline const QString HintEnd = QStringLiteral("ساعت پایان: ");
inline const QString HintTeacher = QStringLiteral("استاد: ");

// Management list.
inline const QString ColTitle = QStringLiteral("عنوان");
inline const QString ColDay = QStringLiteral("روز");
inline const QString ColBegin = QStringLiteral("شروع");
inline const QString ColEnd = QStringLiteral("پایان");
inline const QString Insert = QStringLiteral("درج");
inline const QString Edit = QStringLiteral("ویرایش");
inline const QString Delete = QStringLiteral("حذف");
inline const QString InsertReminder = QStringLiteral("درج یادآور");
// Asked by the management list before a delete; answering no leaves the row and its bar alone.
inline const QString AskDelete = QStringLiteral("آیا از حذف برنامه انتخابی اطمینان دارید؟");

// Editor.
inline const QString TitleLabel = QStringLiteral("عنوان");
inline const QString DayLabel = QStringLiteral("روز");
inline const QString BeginLabel = QStringLiteral("ساعت شروع");
inline const QString EndLabel = QStringLiteral("ساعت پایان ");
inline const QString TeacherLabel = QStringLiteral("استاد");
inline const QString ColorLabel = QStringLiteral("رنگ");
inline const QString Save = QStringLiteral("ذخیره");
inline const QString Cancel = QStringLiteral("صرفنظر");

// Entries refused.
inline const QString Overlap = QStringLiteral("برنامه موردنظر با برنامه دیگر تداخل زمانی دارد؟");
// Returned by ScheduleRefusal when the end is not after the begin. This includes equal times, such
// as the 00:00 to 00:00 a new entry starts with.
inline const QString CrossesMidnight =
    QStringLiteral("ساعت پایان باید بعد از ساعت شروع و در همان روز باشد");
// Returned when either time fails TimeMinutes's two-digit HH:MM form.
inline const QString BadTime = QStringLiteral("ساعت شروع و پایان را بصورت HH:MM وارد نمایید");
// Shown by the editor's save when the day combo yields no value; the focus then goes to the combo.
inline const QString NoDay = QStringLiteral("روز برنامه را انتخاب نمایید");

// The reminder made from an entry.
inline const QString ReminderPrefix = QStringLiteral("یادآور برای ");

}  // namespace app::schedule
