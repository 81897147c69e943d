/*
 * Fills tbMainDesign with rows 1 to 47 and tbPic with rows 6 to 29 through
 * TSqliteProgramData::Insert. Each design row goes through Row, which takes its geometry as left,
 * up, width, height and reorders it into the table's column order. Runs of similar rows are
 * computed in loops from a start position and a fixed step. The pictures are flat rounded PNGs
 * from TProgramFolder::Png, each drawn in its own hue.
 */
#include "tests/app/support/MainDesignRows.h"

#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WidgetInput.h"

namespace apptest {

namespace {

// Row takes Left, Up, Width, Height, but Insert writes ID, PHeight, PWidth, PLeft, PUp, FontSize,
// FontName, FontColor, which is the column order of tbMainDesign in the SQLite schema.
void Row(TSqliteProgramData& Data, int ID, int Left, int Up, int Width, int Height, const QString& FontName = {},
         int FontSize = 0, const QString& FontColor = QStringLiteral("clBlack")) {
    Data.Insert(QStringLiteral("tbMainDesign"), {ID, Height, Width, Left, Up, FontSize, FontName, FontColor});
}

}  // namespace

void AddMainDesign(TSqliteProgramData& Data) {
    Row(Data, 1, 0, 0, 784, 622);
    Row(Data, 2, 16, 114, 562, 492, {}, 0, QStringLiteral("$00F1F8FB"));
    Row(Data, 3, 592, 334, 178, 188, QStringLiteral("B Yekan"), 10, QStringLiteral("clNavy"));
    Row(Data, 4, 0, 0, 0, 0, QStringLiteral("Tahoma"), 9, QStringLiteral("clTeal"));
    // IDs 5 to 10 step down by 29 pixels, and each row's height equals its own top: for i = 2 the
    // row is ID 7 with y = 66.
    for (int i = 0; i < 6; ++i) {
        const int y = 8 + i * 29;
        Row(Data, 5 + i, 66, y, 10, y);
    }
    Row(Data, 11, 592, 114, 178, 212);
    // Each entry is {Left, Up, Width, Height} for IDs 12 to 21. The second entry, ID 13, is the
    // only one with font size 28; the rest use 11.
    const int labels[10][4] = {{8, 6, 162, 26},  {100, 34, 70, 54}, {8, 36, 92, 26}, {8, 62, 92, 22},
                               {136, 97, 34, 24}, {50, 97, 86, 24},  {8, 97, 42, 24}, {8, 131, 28, 22},
                               {36, 131, 88, 22}, {124, 131, 46, 22}};
    for (int i = 0; i < 10; ++i)
        Row(Data, 12 + i, labels[i][0], labels[i][1], labels[i][2], labels[i][3], QStringLiteral("B Yekan"),
            i == 1 ? 28 : 11, QStringLiteral("clNavy"));
    Row(Data, 22, 14, 170, 28, 28);
    Row(Data, 23, 136, 170, 28, 28);
    Row(Data, 24, 54, 170, 28, 28);
    Row(Data, 25, 96, 170, 28, 28);
    Row(Data, 26, 592, 582, 178, 22, U(u"درباره Quennard"), 1);
    Row(Data, 27, 592, 534, 178, 22, U(u"درباره نرم افزار"), 1);
    Row(Data, 28, 592, 558, 178, 22, U(u"درباره سازمان"), 1);
    Row(Data, 29, 54, 9, 32, 32, U(u"تنظیمات"), 1);
    Row(Data, 30, 94, 9, 32, 32, U(u"آلبوم تصاویر"), 1);
    Row(Data, 31, 14, 9, 32, 32, U(u"بستن"), 1);
    const char16_t* const hints[15] = {u"رویدادها و مناسبتها", u"قرآن", u"حدیث", u"احکام", u"پرسش و پاسخ",
                                       u"مشاوره", u"فایل‌های صوتی", u"خبرخوان", u"اسناد", u"یادآوری کارها",
                                       u"دفترچه تلفن", u"برنامه هفتگی", u"سخن بزرگان", u"سیره", u"ولایت"};
    // IDs 32 to 46 run from right to left, 50 pixels apart, so a 44-pixel cell leaves a 6-pixel
    // gap: ID 32 is at 770 - 44 = 726, and ID 46 is at 726 - 14 * 50 = 26.
    for (int i = 0; i < 15; ++i) Row(Data, 32 + i, 770 - 44 - i * 50, 58, 44, 44, U(hints[i]), 1);
    Row(Data, 47, 170, 8, 440, 36, QStringLiteral("B Titr"), 15, QStringLiteral("clWhite"));
    // Hues run from id * 12 = 72 to 348, so every picture has a different colour. IDs 6 and 7 are
    // 178 x 200 and the rest are 28 x 28.
    for (int id = 6; id <= 29; ++id)
        Data.Insert(QStringLiteral("tbPic"),
                    {id, TProgramFolder::Png(id <= 7 ? QSize(178, 200) : QSize(28, 28), QColor::fromHsv(id * 12, 160, 200))});
}

}  // namespace apptest
