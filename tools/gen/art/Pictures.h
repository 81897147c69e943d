// The pictures the generator draws, by what they show. tbPic numbers are
// mapped to them in Pictures.cpp; the program folder's files in
// ProgramFiles.cpp.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace gen::art {

// The symbols of the buttons and content icons.
enum class Glyph {
    Event, Quran, Hadis, Ahkam, QA, Moshaver, Sokhan, Sire, Velayat,
    Media, File, Rss, ToDo, Phone, Schedule,
    Tools, Album, Close,
    NextDay, PriorDay, PickDate, Today,
};

// Draws Glyph filling Box (square), in Main with Accent for details.
void DrawGlyph(QPainter& Painter, Glyph G, const QRectF& Box, const QColor& Main, const QColor& Accent);

// The fifteen page buttons in design-row order (rows 32 to 46, tbPic 15
// to 29), with their place in the strip (0 is the rightmost) and hint.
struct PageButton {
    int StripIndex;
    std::u16string Hint;
    Glyph Symbol;
};
const std::vector<PageButton>& PageButtons();

// Button faces.
QImage PageTile(Glyph G, int Size);    // the strip's square tiles, also the top-left three
QImage RoundButton(Glyph G, int Size);  // the date panel's four buttons

// The gadget.
QImage GadgetShape();
QImage SunPicture(int Size);
// OnLight: a darker moon for the light pages (the gadget's is pale).
QImage MoonPicture(int Size, bool OnLight = false);
QImage GadgetControl(bool Exit, int Size);

// The main window's panels and season backgrounds (Season 1 spring to 4
// winter).
QImage PrayerPanelPicture();
QImage DatePanelPicture();
QImage SeasonBackground(int Season);

// tbPic by number; a null image for an unknown number.
QImage DrawPicture(int32_t PicID);

// Pictures of the program folder (Pic/ and Files/), each by its path
// relative to the program's folder.
struct NamedPicture {
    std::string Path;
    QImage Image;
};
std::vector<NamedPicture> ContentPictures();
std::vector<NamedPicture> AlbumPictures();
// All of the folder's pictures: season backgrounds, content, albums.
std::vector<NamedPicture> FolderPictures();

}  // namespace gen::art
