// The main window's look from its design table: the window's size, the
// place, size, font and visibility of its panels, labels and buttons, the
// buttons' hints (which are also the pages' titles) and the pictures of
// tbPic. Only the season background, the window's outline, is a file.
//
// The layout knows the window's controls through TMainLayoutTarget, which
// the window fills with its own controls, so it can be applied (and
// tested) without the rest of the window.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include "app/layout/DesignRows.h"

class QLabel;
class QWidget;

namespace app {

// The controls the design rows apply to.
struct TMainLayoutTarget {
    // Row 1: the window's outer size (PWidth + 6, PHeight + 29).
    std::function<void(int Width, int Height)> SetWindowSize;
    // Row 2: the page area and the rich-text view's background colour.
    QWidget* PageArea = nullptr;
    std::function<void(const QColor&)> SetPageColor;
    QLabel* CaptionLabel = nullptr;  // row 47

    QWidget* ShareePanel = nullptr;  // row 3, picture 6 into Image5
    QLabel* Image5 = nullptr;
    // Dawn, sunrise, noon, sunset, evening, midnight (rows 5 to 10).
    std::array<QWidget*, 6> PrayTitles{};
    std::array<QWidget*, 6> PrayTimes{};

    QWidget* KovenalPanel = nullptr;  // row 11, picture 7 into Image9
    QLabel* Image9 = nullptr;
    // DayName, Day, Month, Year, GhDay, GhMonth, GhYear, MDay, MMonth,
    // MYear (rows 12 to 21).
    std::array<QWidget*, 10> DateLabels{};
    // Next day, prior day, pick, today (rows 22 to 25, pictures 8 to 11).
    std::array<QLabel*, 4> DateButtons{};
    // AboutMarkaz, AboutProgram, AboutSazman (rows 26 to 28).
    std::array<QWidget*, 3> AboutAreas{};
    // Tools, Album, Close, Event, Quran, Hadis, Ahkam, Shohada, Moshaver,
    // Media, Rss, File, Todo, Phone, Schedule, Sokhan, Sire, Velayat
    // (rows 29 to 46, pictures 12 to 29).
    std::array<QLabel*, 18> Buttons{};
};

inline constexpr int kFirstButtonRow = 29;

// Reads the design table through the shared query and applies it:
// row 1, the season background of TodayMonth (through LoadBackground),
// rows 2 and 47, then SetSharee, SetKovenal, SetAbout and SetBtn. Returns
// what could not be applied (missing rows, bad colours).
QStringList SetDesign(TProgramData& Data, TMainLayoutTarget& Target, const std::function<void()>& SetBackground);

void SetSharee(TProgramData& Data, TDesignTable& Table, TMainLayoutTarget& Target);
void SetKovenal(TProgramData& Data, TDesignTable& Table, TMainLayoutTarget& Target);
void SetAbout(TDesignTable& Table, TMainLayoutTarget& Target);
void SetBtn(TProgramData& Data, TDesignTable& Table, TMainLayoutTarget& Target);

// The season background of Solar month M ("Pic\bg\M1.png" .. "M4.png"), as
// a path under the program's folder, and its season (1 to 4).
int SeasonOfMonth(int M);
QString BackgroundPath(int M);
// The picture; raises rtl::Exception when the file is missing or no PNG.
QImage LoadBackground(int M);

}  // namespace app
