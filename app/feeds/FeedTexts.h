// The news page's texts, as the user reads them.
#pragma once

#include <QString>

namespace app::feed {

// FetchFeed's failure carries this text, as FeedReader.h states; the strings here are shown as
// they stand.
inline const QString DownloadFailed = QStringLiteral("مشکل در دریافت!");
inline const QString TooLarge = QStringLiteral("خبرنامه بزرگتر از حد مجاز است.");
// The page asks this as a Yes/No warning before deleting the current site row; No leaves the row.
inline const QString AskDelete = QStringLiteral("آیا از حذف سایت انتخابی اطمینان دارید؟");

// Label both beside the page's lookup box and on the editor's title row.
inline const QString SiteTitle = QStringLiteral("عنوان سایت");
inline const QString FeedLink = QStringLiteral("لینک RSS");
inline const QString ReadHint = QStringLiteral("خواندن");
// The insert and edit hints also serve as the editor's window title, chosen by the row's state.
inline const QString InsertHint = QStringLiteral("درج سایت جدید");
inline const QString EditHint = QStringLiteral("ویرایش سایت انتخابی");
inline const QString DeleteHint = QStringLiteral("حذف سایت انتخابی");
// Header labels in the list's column order (link, summary, title); the first two columns are
// hidden.
inline const QString LinkColumn = QStringLiteral("لینک");
inline const QString SummaryColumn = QStringLiteral("خلاصه");
inline const QString TitleColumn = QStringLiteral("عنوان");
inline const QString Save = QStringLiteral("ذخیره");
inline const QString Cancel = QStringLiteral("صرفنظر");

}  // namespace app::feed
