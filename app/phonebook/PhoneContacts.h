// What the phone book does with a contact beyond its fields: its photo
// file, its group's title on the card, and deleting it.
//
// A contact's photo is "Pic\PhoneBook\<PersonID>.jpg" under the program's
// folder: saved under that exact name and looked up under it, so that a
// case-sensitive file system finds what was saved. Deleting a contact
// deletes the row first and its photo only once the row is gone: a delete
// the database refuses leaves the photo with its contact.
#pragma once

#include <cstdint>

#include <QString>

namespace db {
class TDataSet;
}

namespace app {

QString PhonePhotoPath(int32_t PersonID);
// The picture the card shows: the contact's photo when it exists, else the
// placeholder Fallback ("Pic\PhoneBook\null.png" from the grid,
// "Pic\Null.png" after a change) when it exists, else empty (no picture).
QString PhonePhotoToShow(int32_t PersonID, const QString& Fallback);

// Height of a picture PicWidth by PicHeight shrunk to Width: PicHeight /
// (PicWidth / Width), rounded to the nearest integer, halves to the even one.
int ScaledHeight(int PicWidth, int PicHeight, int Width);
// Loads the picture FileName, stretches it to Width by the scaled height
// and saves it as a JPEG under TargetName (the folder made when missing);
// false when the picture cannot be read or the file written.
bool ResizeJPG(const QString& FileName, const QString& TargetName, int Width);

// A row shipped with the data (PType 1).
bool IsManagedContact(const db::TDataSet& PhoneBook);

// Deletes the active contact, then its photo (no error without one).
void DeleteContact(db::TDataSet& PhoneBook);

// The title of the contact's group, found in Groups by GroupID; "بدون گروه"
// for no group or a group that no longer exists.
QString ContactGroupTitle(const db::TDataSet& PhoneBook, db::TDataSet& Groups);

}  // namespace app
