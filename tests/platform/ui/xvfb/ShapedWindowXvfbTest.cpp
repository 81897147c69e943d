#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QProcess>

#include "platform/ui/base/ShapedForm.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

const QColor kFace(40, 90, 160);
const QColor kDisc(240, 200, 40);

// A gadget skin: a rounded face with transparent corners and a hole, a
// sun disc, and today's date in Persian.
QImage GadgetPicture() {
    QImage img(258, 158, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath face;
    face.addRoundedRect(QRectF(0, 0, 258, 158), 40, 40);
    QPainterPath hole;
    hole.addEllipse(QPointF(40, 120), 12, 12);
    p.fillPath(face.subtracted(hole), kFace);
    p.setPen(Qt::NoPen);
    p.setBrush(kDisc);
    p.drawEllipse(QPoint(150, 50), 25, 25);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("B Yekan"), 16));
    p.drawText(QRect(10, 20, 110, 60), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("۲۲ آذر ۱۴۰۵"));
    p.setFont(QFont(QStringLiteral("Tahoma"), 11));
    p.drawText(QRect(10, 80, 170, 30), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("شنبه"));
    return img;
}

TEST(ShapedWindow, DockedAtTheRightEdgePartlyOffScreen) {
    const QRect work = ui::DesktopWorkArea();
    ASSERT_EQ(work, QRect(0, 0, 1280, 800));  // Xvfb's screen, no panels

    ui::TShapedForm gadget;
    gadget.SetShapePicture(GadgetPicture());
    const int hidden = 60;
    const QPoint where = ui::DockedPosition(work, gadget.size(), ui::TDockEdge::Right, hidden, 100);
    EXPECT_EQ(where, QPoint(1280 + 60 - 258, 100));
    gadget.move(where);
    ASSERT_TRUE(xvfb::ShowAndWait(gadget));

    // Qt's idea and the server's agree: 60 pixels stand beyond the edge.
    EXPECT_EQ(gadget.geometry(), QRect(where, QSize(258, 158)));
    EXPECT_EQ(xvfb::ServerGeometry(gadget), QRect(where, QSize(258, 158)));

    const QImage screen = xvfb::GrabScreen();
    ASSERT_EQ(screen.size(), QSize(1280, 800));
    screen.save(xvfb::ScreenshotPath("shaped-window-screen"));
    screen.copy(QRect(where.x() - 40, 60, 1280 - where.x() + 40, 240)).save(xvfb::ScreenshotPath("shaped-window"));

    const QColor background = screen.pixelColor(600, 400);
    auto at = [&](int x, int y) { return screen.pixelColor(where.x() + x, where.y() + y); };
    // Inside the shape: the picture.
    EXPECT_EQ(at(150, 50), kDisc);
    EXPECT_EQ(at(100, 140), kFace);
    EXPECT_EQ(at(197, 150), kFace);  // the last column on the screen
    // Cut away: the corners and the hole show what lies beneath.
    EXPECT_EQ(at(2, 2), background);
    EXPECT_EQ(at(2, 155), background);
    EXPECT_EQ(at(40, 120), background);
    EXPECT_NE(background, kFace);
}

// Counts the clicks that reach it.
class ClickedForm : public ui::TShapedForm {
public:
    int Clicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++Clicks; }
};

using xvfb::ClickAt;

TEST(ShapedWindow, ClicksOnTheCutAwayPartsDoNotReachIt) {
    ClickedForm gadget;
    gadget.SetShapePicture(GadgetPicture());
    const QPoint where = ui::DockedPosition(ui::DesktopWorkArea(), gadget.size(), ui::TDockEdge::Right, 60, 300);
    gadget.move(where);
    ASSERT_TRUE(xvfb::ShowAndWait(gadget));
    ClickAt(where + QPoint(40, 120));  // the hole
    ClickAt(where + QPoint(2, 2));     // a rounded corner
    EXPECT_EQ(gadget.Clicks, 0);
    ClickAt(where + QPoint(100, 140));  // the face
    EXPECT_EQ(gadget.Clicks, 1);
}

TEST(ShapedWindow, DockedAtTheTopEdgeOnlyTheLowestPixelsShow) {
    ui::TShapedForm gadget;
    gadget.SetShapePicture(GadgetPicture());
    const QPoint where = ui::DockedPosition(ui::DesktopWorkArea(), gadget.size(), ui::TDockEdge::Top, 30, 20);
    gadget.move(where);
    ASSERT_TRUE(xvfb::ShowAndWait(gadget));
    EXPECT_EQ(xvfb::ServerGeometry(gadget), QRect(QPoint(1280 - 258 - 20, 30 - 158), QSize(258, 158)));
    const QImage screen = xvfb::GrabScreen();
    // Row 29 of the screen is the window's row 157: face colour in the middle.
    EXPECT_EQ(screen.pixelColor(where.x() + 129, 29), kFace);
    EXPECT_NE(screen.pixelColor(where.x() + 129, 31), kFace);
}

}  // namespace
