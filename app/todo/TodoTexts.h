// The to-do list's texts on screen, as the user reads them.
#pragma once

#include <QString>
#include <QStringList>

namespace app::todo {

// The kinds of alarm, values "1" to "4".
inline const QStringList KindCaptions = {QStringLiteral("یکبار"), QStringLiteral("روزانه"),
                                         QStringLiteral("هفتگی"), QStringLiteral("ماهیانه")};
// The weekdays of a weekly alarm, values 0 (Saturday) to 6.
inline const QStringList DayNames = {QStringLiteral("شنبه"),     QStringLiteral("یکشنبه"),
                                     QStringLiteral("دوشنبه"),   QStringLiteral("سه شنبه"),
                                     QStringLiteral("چهارشنبه"), QStringLiteral("پنج شنبه"),
                                     QStringLiteral("جمعه")};
// Captions of the state combo's two items, stored as "1" for Active and "0" for Inactive.
inline const QString Active = QStringLiteral("فعال");
inline const QString Inactive = QStringLiteral("غیرفعال");
// Caption beside the title memo.
inline const QString TitleLabel = QStringLiteral("شرح یادآور");
// Caption of the editor's check box, whose state PostReminder saves as DoPlay 1 or 0.
inline const QString DoPlay = QStringLiteral("پخش فایل صوتی");
// Caption shared by both buttons that put today's date into TDate or WDate.
inline const QString Today = QStringLiteral("امروز");
// Captions of the editor's save and cancel buttons.
inline const QString Save = QStringLiteral("ذخیره");
inline const QString Cancel = QStringLiteral("صرفنظر");
inline const QString Insert = QStringLiteral("درج");
inline const QString Edit = QStringLiteral("ویرایش");
inline const QString Delete = QStringLiteral("حذف");
// Column captions. The editor reuses ColDate, ColKind and ColWDate as field captions, and ColTime
// for both times.
inline const QString ColTitle = QStringLiteral("عنوان");
inline const QString ColDate = QStringLiteral("تاریخ");
inline const QString ColTime = QStringLiteral("ساعت");
inline const QString ColWDate = QStringLiteral("تاریخ هشدار");
inline const QString ColKind = QStringLiteral("نوع هشدار");
// Captions of the editor's fields that the columns do not name.
inline const QString StateLabel = QStringLiteral("وضعیت");
// Captions of the weekday combo and the day-of-month spin box, which only kinds "3" and "4"
// enable.
inline const QString WeekDayLabel = QStringLiteral("روز هفته");
inline const QString MonthDayLabel = QStringLiteral("روز ماه");
// A Qt file dialog filter, a caption followed by its pattern in brackets; the editor appends ";;"
// when it passes the filter on.
inline const QString MusicFilter = QStringLiteral("Music File(*.mp3)");
inline const QString NoEditManaged = QStringLiteral("شما قادر به ویرایش رکورد مدیریتی نمی باشید");
inline const QString NoDeleteManaged = QStringLiteral("شما قادر به حذف رکورد مدیریتی نمی باشید");
inline const QString AskDelete = QStringLiteral("آیا از حذف یادآور اطمینان دارید؟");

}  // namespace app::todo
