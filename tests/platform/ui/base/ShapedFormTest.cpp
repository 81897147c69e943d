/*
 * Tests for the shaped window and the tray icon. TShapedForm::LoadShapePicture takes PNG bytes,
 * sizes a frameless, always-on-top window to the picture, and masks it to the pixels opaque enough
 * to count. Alpha 100 falls outside the mask and alpha 200 falls inside it. Bytes it cannot read
 * leave the earlier mask unchanged. DockedPosition gives the top-left point of a window docked
 * partly beyond an edge of the work area. TTrayIcon builds a right-to-left popup menu from its
 * items and separators.
 */
#include "platform/ui/base/ShapedForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QIcon>
#include <QMenu>
#include <QPainter>

#include "platform/ui/base/TrayIcon.h"

namespace {

// A 60 x 40 picture: transparent except a filled disc of radius 15 in the
// middle, and a half-transparent pixel column at x = 2.
QImage Picture() {
    QImage img(60, 40, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 30, 30));
    p.drawEllipse(QPoint(30, 20), 15, 15);
    p.end();
    // The column at x = 2 has alpha 100 in rows 0 to 19 and alpha 200 in rows 20 to 39, so one
    // picture tests both sides of the mask threshold.
    for (int y = 0; y < 40; ++y) img.setPixelColor(2, y, QColor(0, 0, 255, y < 20 ? 100 : 200));
    return img;
}

TEST(ShapedForm, TheWindowIsCutToTheOpaquePixels) {
    ui::TShapedForm form;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Picture().save(&buffer, "PNG"));
    ASSERT_TRUE(form.LoadShapePicture(png));
    EXPECT_EQ(form.size(), QSize(60, 40));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    const QRegion mask = form.mask();
    EXPECT_TRUE(mask.contains(QPoint(30, 20)));
    // 14 pixels above the centre, inside the disc of radius 15.
    EXPECT_TRUE(mask.contains(QPoint(30, 6)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    // A transparent corner area outside the disc.
    EXPECT_FALSE(mask.contains(QPoint(50, 5)));
    EXPECT_FALSE(mask.contains(QPoint(2, 10)));  // alpha 100: outside
    EXPECT_TRUE(mask.contains(QPoint(2, 30)));   // alpha 200: inside

    // Bytes that are no picture leave the shape as it was.
    EXPECT_FALSE(form.LoadShapePicture(QByteArray("not a png")));
    // The failed load returned false and left the mask equal to the earlier one.
    EXPECT_EQ(form.mask(), mask);
}

TEST(ShapedForm, DockedPositions) {
    struct Case {
        QRect WorkArea;
        QSize Size;
        ui::TDockEdge Edge;
        int Hidden, Offset;
        QPoint Where;
    };
    // Right: x = 1280 - 258 + 40 = 1062 and y is the offset, 100. Second case: the area's right
    // edge is 100 + 1180 = 1280, so x = 1022. Top: y = 0 - 158 + 30 = -128 and x = 1280 - 258 - 20
    // = 1002, with the offset counted from the right.
    const Case cases[] = {
        // Right edge: sticks out `hidden` pixels beyond the work area.
        {QRect(0, 0, 1280, 770), QSize(258, 158), ui::TDockEdge::Right, 40, 100, QPoint(1062, 100)},
        {QRect(100, 0, 1180, 800), QSize(258, 158), ui::TDockEdge::Right, 0, 0, QPoint(1022, 0)},
        // Top edge: only the lowest `hidden` pixels show.
        {QRect(0, 0, 1280, 770), QSize(258, 158), ui::TDockEdge::Top, 30, 20, QPoint(1002, -128)},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::DockedPosition(c.WorkArea, c.Size, c.Edge, c.Hidden, c.Offset), c.Where);
}

TEST(TrayIcon, TheMenuIsRightToLeftAndRunsItsEntries) {
    ui::TTrayIcon tray;
    tray.SetHint(QStringLiteral("تقویم Toravelin"));
    int shown = 0;
    tray.AddItem(QStringLiteral("نمایش گجت"), QIcon(), [&] { ++shown; });
    tray.AddSeparator();
    // An entry whose handler throws; the test never triggers it.
    tray.AddItem(QStringLiteral("خروج"), QIcon(), [] { throw std::runtime_error("exit failed"); });
    EXPECT_EQ(tray.Hint(), QStringLiteral("تقویم Toravelin"));
    EXPECT_EQ(tray.PopupMenu()->layoutDirection(), Qt::RightToLeft);
    const QList<QAction*> actions = tray.PopupMenu()->actions();
    // Three actions: two items and the separator between them.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[1]->isSeparator());
    actions[0]->trigger();
    EXPECT_EQ(shown, 1);
}

}  // namespace
