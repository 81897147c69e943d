/*
 * Helpers for a phone-book contact, built around one photo path. PhonePhotoPath makes the path,
 * PhonePhotoToShow checks it and a fallback on disk, ResizeJPG writes scaled pictures, and
 * DeleteContact removes the photo after the row. The row helpers read the active record of the
 * data set passed in, so the caller must position that record first.
 */
#include "app/phonebook/PhoneContacts.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "app/phonebook/PhoneTexts.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/ui/base/Paths.h"

namespace app {

QString PhonePhotoPath(int32_t PersonID) {
    return ui::ProgramPath(QStringLiteral("Pic\\PhoneBook\\") + QString::number(PersonID) + QStringLiteral(".jpg"));
}

QString PhonePhotoToShow(int32_t PersonID, const QString& Fallback) {
    const QString photo = PhonePhotoPath(PersonID);
    // The contact's own photo wins; the fallback is also resolved under the program folder.
    if (QFileInfo::exists(photo)) return photo;
    const QString fallback = ui::ProgramPath(Fallback);
    if (QFileInfo::exists(fallback)) return fallback;
    return {};
}

int ScaledHeight(int PicWidth, int PicHeight, int Width) {
    // A zero or negative width on either side gives 0 instead of dividing by zero; ResizeJPG then
    // raises that to 1.
    if (PicWidth <= 0 || Width <= 0) return 0;
    const double ratio = static_cast<double>(PicWidth) / Width;
    // Example: 1000x750 to width 400 gives a ratio of 2.5, and 750 / 2.5 = 300. For 4x1 to width 2
    // the ratio is 2 and 1 / 2 = 0.5, which rounds to the even 0.
    return static_cast<int>(std::nearbyint(PicHeight / ratio));  // default mode: halves to even
}

bool ResizeJPG(const QString& FileName, const QString& TargetName, int Width) {
    QImageReader reader(FileName);
    const QImage picture = reader.read();
    if (picture.isNull()) return false;
    const int height = std::max(1, ScaledHeight(picture.width(), picture.height(), Width));
    // Aspect is ignored because the height is already scaled. RGB32 drops any alpha channel before
    // the JPEG save.
    const QImage shrunk = picture.scaled(Width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    // The target folder is created when missing; if that fails, the save fails and gives false.
    QDir().mkpath(QFileInfo(TargetName).absolutePath());
    return shrunk.save(TargetName, "JPG");
}

bool IsManagedContact(const db::TDataSet& PhoneBook) {
    const db::TField* f = PhoneBook.FindField("PType");
    // A missing or null PType counts as not shipped.
    return f != nullptr && !f->IsNull() && f->AsInteger() == 1;
}

void DeleteContact(db::TDataSet& PhoneBook) {
    // The id is read before Delete, because afterwards the active record is another row.
    const int32_t id = PhoneBook.FieldByName("PersonID").AsInteger();
    PhoneBook.Delete();
    QFile::remove(PhonePhotoPath(id));
}

QString ContactGroupTitle(const db::TDataSet& PhoneBook, db::TDataSet& Groups) {
    const db::TField& group = PhoneBook.FieldByName("GroupID");
    if (group.IsNull()) return phone::NoGroup;
    // Locate moves Groups' cursor onto the group whose title is then read.
    if (!Groups.Locate("GroupID", db::Variant(group.AsInteger()), {})) return phone::NoGroup;
    return QString::fromStdU16String(Groups.FieldByName("GTitle").AsWideString());
}

}  // namespace app
