/*
 * Checks on a real X server that the tray icon's popup menu lays out right to left. It adds three
 * entries with green icons and a separator, pops the menu up and waits for it to be painted, then
 * grabs the screen. It scans each entry's row pixel by pixel, taking green pixels as the icon and
 * dark ones as text. The entries must show every icon right of its text and all text ends within a
 * few pixels of one column.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include "platform/ui/base/TrayIcon.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

// A plain green square stands for an entry's icon.
QIcon GreenIcon() {
    // The icon is filled pure green so it can be told apart from the menu's text and greys by
    // colour alone.
    QPixmap p(16, 16);
    p.fill(QColor(0, 255, 0));
    return QIcon(p);
}

// The strict limits keep grey or dark text pixels from ever counting as icon, while the fill (0,
// 255, 0) passes with a wide margin.
bool IsGreen(QRgb c) { return qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60; }

TEST(TrayMenuOnScreen, EntriesReadFromTheRightWithTheirIconsAtTheRight) {
    ui::TTrayIcon tray;
    tray.AddItem(QStringLiteral("نمایش گجت"), GreenIcon(), [] {});
    tray.AddItem(QStringLiteral("نمایش تقویم"), GreenIcon(), [] {});
    tray.AddSeparator();
    tray.AddItem(QStringLiteral("خروج"), GreenIcon(), [] {});
    QMenu* menu = tray.PopupMenu();
    // The menu pops up at a fixed screen point, and its geometry is read back after it is shown,
    // so the scan follows wherever it actually landed.
    menu->popup(QPoint(600, 300));
    ASSERT_TRUE(xvfb::RunUntil([&] { return menu->isVisible(); }, 60000));
    // The grab needs the menu's paint to have reached the server, which RunUntil on visibility
    // alone does not wait for.
    xvfb::Settle();

    const QImage screen = xvfb::GrabScreen();
    const QRect frame = menu->geometry();
    screen.copy(frame).save(xvfb::ScreenshotPath("tray-menu"));

    // Each entry: its icon right of its text; all texts end at one column
    // on the right, so the short "خروج" starts well right of the others.
    std::vector<int> lefts, rights;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        SCOPED_TRACE(action->text().toStdString());
        const QRect row = menu->actionGeometry(action).translated(frame.topLeft());
        // Each extreme starts at the opposite edge of the row, so the first matching pixel moves
        // it; if no dark pixel is found, left stays at least right and the assertion below stops
        // this entry.
        int left = row.right(), right = row.left(), iconLeft = row.right();
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x) {
                const QRgb c = screen.pixel(x, y);
                // Green is tested first, so icon pixels never widen the text's extent even when
                // they are dark enough.
                if (IsGreen(c)) {
                    iconLeft = std::min(iconLeft, x);
                } else if (qGray(c) < 100) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        ASSERT_LT(left, right) << "no text painted";
        EXPECT_GT(iconLeft, right) << "the icon is not right of the text";
        lefts.push_back(left);
        rights.push_back(right);
    }
    ASSERT_EQ(rights.size(), 3u);
    // Right ends differing by three pixels or fewer count as one column, leaving room for
    // antialiasing at the glyph edges.
    EXPECT_LE(*std::max_element(rights.begin(), rights.end()) - *std::min_element(rights.begin(), rights.end()), 3);
    // Separators are skipped, so index 2 is the third entry; being the shortest text, its left end
    // must stand more than 20 pixels right of both others.
    EXPECT_GT(lefts[2], std::max(lefts[0], lefts[1]) + 20);
    menu->hide();
}

}  // namespace
