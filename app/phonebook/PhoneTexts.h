// The phone book's texts on screen, as the user reads them.
#pragma once

#include <QString>

namespace app::phone {

inline const QString Search = QStringLiteral("جستجو");
inline const QString FieldName = QStringLiteral("نام");
inline const QString FieldLName = QStringLiteral("نام خانوادگی");
inline const QString FieldTel = QStringLiteral("تلفن ثابت");
inline const QString FieldMobile = QStringLiteral("تلفن همراه");
inline const QString FieldDakheli = QStringLiteral("داخلی");
inline const QString AllGroups = QStringLiteral("همه گروهها");
inline const QString NoGroup = QStringLiteral("بدون گروه");
inline const QString Insert = QStringLiteral("درج");
inline const QString Edit = QStringLiteral("ویرایش");
inline const QString Delete = QStringLiteral("حذف");
inline const QString Save = QStringLiteral("ذخیره");
inline const QString Cancel = QStringLiteral("صرفنظر");
inline const QString ManageGroups = QStringLiteral("مدیریت گروهها");
inline const QString ShowSite = QStringLiteral("نمایش سایت");
inline const QString Groups = QStringLiteral("گروهها");
inline const QString GroupTitle = QStringLiteral("عنوان گروه");
inline const QString NoEditManaged = QStringLiteral("شما قادر به ویرایش رکورد مدیریتی نمی باشید");
inline const QString NoDeleteManaged = QStringLiteral("شما قادر به حذف رکورد مدیریتی نمی باشید");
inline const QString AskDelete = QStringLiteral("آیا از حذف شخص انتخابی اطمینان دارید؟");
inline const QString Incomplete = QStringLiteral("لطفا مشخصات را بصورت کامل وارد نمایید");
inline const QString AskDeletePhoto = QStringLiteral("آيا مايل به حذف تصوير قبلي مي باشيد؟");
inline const QString ReadOnly = QStringLiteral("لطفا برای استفاده از این قسمت ، نرم افزار را بصورت\r\n"
                                               "Run As Administrator\r\nاجرا نمایید.");

}  // namespace app::phone
