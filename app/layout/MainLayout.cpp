/*
 * Applies the rows of tbMainDesign to the controls that TMainLayoutTarget points to, and finds and
 * loads the season background picture. SetDesign reads the table once and passes that one
 * TDesignTable through the Set* helpers, so every missing row or bad colour lands in the one list
 * it returns. Each step skips a null control or a missing row on its own and leaves the rest of
 * the layout to apply.
 */
#include "app/layout/MainLayout.h"

#include <QFile>
#include <QLabel>
#include <QWidget>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Paths.h"
#include "platform/ui/base/Png.h"

namespace app {

QStringList SetDesign(TProgramData& Data, TMainLayoutTarget& Target, const std::function<void()>& SetBackground) {
    TDesignTable table(Data.RunDefult(QStringLiteral("Select * From tbMainDesign")));
    // For example, PWidth 800 and PHeight 600 give an outer size of 806 by 629.
    if (const auto row = table.Locate(1); row && Target.SetWindowSize)
        Target.SetWindowSize(row->PWidth + 6, row->PHeight + 29);
    if (SetBackground) SetBackground();
    if (const auto row = table.Locate(2)) {
        if (Target.PageArea) ApplyBounds(*Target.PageArea, *row);
        // The page colour is set only when row 2 exists and its colour reads.
        if (const auto color = table.Color(*row); color && Target.SetPageColor) Target.SetPageColor(*color);
    }
    if (const auto row = table.Locate(47); row && Target.CaptionLabel) {
        ApplyBounds(*Target.CaptionLabel, *row);
        ApplyFont(table, *Target.CaptionLabel, *row);
    }
    SetSharee(Data, table, Target);
    SetKovenal(Data, table, Target);
    SetAbout(table, Target);
    SetBtn(Data, table, Target);
    return table.Problems;
}

void SetSharee(TProgramData& Data, TDesignTable& Table, TMainLayoutTarget& Target) {
    // Row 3 sets the panel's bounds and gives one font to all six titles; row 4 does the same for
    // all six times.
    if (const auto row = Table.Locate(3)) {
        if (Target.ShareePanel) ApplyBounds(*Target.ShareePanel, *row);
        for (QWidget* title : Target.PrayTitles)
            if (title) ApplyFont(Table, *title, *row);
    }
    if (Target.Image5) LoadPicture(Data, 6, *Target.Image5);
    if (const auto row = Table.Locate(4)) {
        for (QWidget* time : Target.PrayTimes)
            if (time) ApplyFont(Table, *time, *row);
    }
    for (int line = 0; line < 6; ++line) {
        const auto row = Table.Locate(5 + line);
        if (!row) continue;
        if (QWidget* title = Target.PrayTitles[static_cast<size_t>(line)]) title->move(row->PLeft, row->PUp);
        if (QWidget* time = Target.PrayTimes[static_cast<size_t>(line)]) time->move(row->PWidth, row->PHeight);
    }
}

void SetKovenal(TProgramData& Data, TDesignTable& Table, TMainLayoutTarget& Target) {
    if (const auto row = Table.Locate(11); row && Target.KovenalPanel) ApplyBounds(*Target.KovenalPanel, *row);
    if (Target.Image9) LoadPicture(Data, 7, *Target.Image9);
    // Rows 12 to 21 map to labels in order. The font is applied before the bounds, and a missing
    // row or a null label skips only that label.
    for (int i = 0; i < 10; ++i) {
        const auto row = Table.Locate(12 + i);
        QWidget* label = Target.DateLabels[static_cast<size_t>(i)];
        if (!row || !label) continue;
        ApplyFont(Table, *label, *row);
        ApplyBounds(*label, *row);
    }
    for (int i = 0; i < 4; ++i) {
        const auto row = Table.Locate(22 + i);
        QLabel* button = Target.DateButtons[static_cast<size_t>(i)];
        if (!button) continue;
        // The picture, 8 + i, still loads when the row is missing; for example, i = 3 uses row 25
        // and picture 11.
        if (row) ApplyBounds(*button, *row);
        LoadPicture(Data, 8 + i, *button);
    }
}

void SetAbout(TDesignTable& Table, TMainLayoutTarget& Target) {
    for (int i = 0; i < 3; ++i) {
        const auto row = Table.Locate(26 + i);
        QWidget* area = Target.AboutAreas[static_cast<size_t>(i)];
        if (row && area) ApplyButton(*area, *row);
    }
}

void SetBtn(TProgramData& Data, TDesignTable& Table, TMainLayoutTarget& Target) {
    // Button i reads row 29 + i and picture (29 + i) - 17; for example, i = 0 uses row 29 and
    // picture 12, and i = 17 uses row 46 and picture 29.
    for (int i = 0; i < 18; ++i) {
        const int id = kFirstButtonRow + i;
        const auto row = Table.Locate(id);
        QLabel* button = Target.Buttons[static_cast<size_t>(i)];
        if (!button) continue;
        if (row) ApplyButton(*button, *row);
        LoadPicture(Data, id - 17, *button);
    }
}

// Months 1 to 3 give 1, 4 to 6 give 2 and 7 to 9 give 3; anything above 9 gives 4 and anything
// below 1 gives 1. For example, M = 8 gives 3.
int SeasonOfMonth(int M) {
    if (M < 4) return 1;
    if (M <= 6) return 2;
    if (M <= 9) return 3;
    return 4;
}

QString BackgroundPath(int M) {
    return ui::ProgramPath(QStringLiteral("Pic\\bg\\M%1.png").arg(SeasonOfMonth(M)));
}

QImage LoadBackground(int M) {
    const QString path = BackgroundPath(M);
    // The file's existence is checked first, so a missing file and a file that does not decode as
    // PNG raise different messages.
    if (!QFile::exists(path)) throw rtl::Exception(QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(path).toStdString());
    const QImage picture = ui::ReadPngFile(path);
    if (picture.isNull()) throw rtl::Exception(QStringLiteral("\"%1\" is no PNG picture").arg(path).toStdString());
    return picture;
}

}  // namespace app
