// The gadget's pictures: its shape and background, the sun and the moon,
// and the two small controls on its dark card.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Layout.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

using namespace palette;

QImage GadgetShape() {
    using namespace layout;
    QImage img = NewCanvas(GadgetWidth, GadgetHeight);
    QPainter p;
    BeginPainter(p, img);
    // The card and the handle form one outline; the handle is what stays in
    // view when the gadget is docked.
    QPainterPath outline;
    // Uniting the card and the handle gives one outline. The fill, the clip and the gold border
    // below then treat them as a single shape, with no line where the two overlap.
    outline.addRoundedRect(QRectF(GadgetCard.Left, GadgetCard.Up, GadgetCard.Width, GadgetCard.Height), 16, 16);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(GadgetHandle.Left + 1, GadgetHandle.Up, GadgetHandle.Width + 12, GadgetHandle.Height),
                       12, 12);
    outline = outline.united(tab);

    // The gradient runs diagonally across the whole canvas, teal at the top left to navy at the
    // bottom right.
    QLinearGradient body(0, 0, GadgetWidth, GadgetHeight);
    body.setColorAt(0, Teal);
    body.setColorAt(1, Navy);
    p.fillPath(outline, body);
    p.save();
    // Clipping to the outline keeps the lattice and the sheen off the transparent corners. The
    // save and restore end the clip before the border is drawn.
    p.setClipPath(outline);
    DrawStarLattice(p, QRectF(GadgetCard.Left, 0, GadgetCard.Width, GadgetHeight), 26, QColor(255, 255, 255, 18));
    // A soft light on the upper half.
    QLinearGradient sheen(0, 0, 0, GadgetHeight);
    sheen.setColorAt(0, QColor(255, 255, 255, 34));
    // The sheen fades to nothing at mid-height. Past the last stop the gradient pads with that
    // transparent colour, so the lower half is left as it is.
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, GadgetWidth, GadgetHeight), sheen);
    p.restore();
    // The border comes after the restore because its 1.5 pen is centred on the outline; under the
    // clip its outer half would be cut off.
    p.setPen(QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 200), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline.translated(0, 0));

    // The handle's three dots; the gadget draws the chevron above them
    // itself, pointing the way the next slide goes.
    const double cx = GadgetHandle.Left + 19, cy = GadgetHandle.Up + GadgetHandle.Height / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    // The dots sit 14, 21 and 28 pixels below the handle's middle, which leaves the space above
    // them free for the chevron.
    for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(cx, cy + 14 + i * 7), 1.8, 1.8);

    // The rule above the Lunar and Gregorian dates, and a faint divider
    // between the picture column and the date column.
    p.setPen(QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 150), 1));
    // The half-pixel offset puts the 1-pixel line on a pixel's centre, so it fills one row instead
    // of blurring across two. The line is inset 12 from each side of the card.
    p.drawLine(QPointF(GadgetCard.Left + 12, GadgetRuleY + 0.5), QPointF(GadgetCard.Right() - 12, GadgetRuleY + 0.5));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawLine(QPointF(146.5, 16), QPointF(146.5, GadgetRuleY - 8));
    p.end();
    return img;
}

QImage SunPicture(int size) {
    QImage img = NewCanvas(size, size);
    QPainter p;
    BeginPainter(p, img);
    // As in the other pictures, the drawing uses a 100-unit grid scaled to size.
    p.scale(size / 100.0, size / 100.0);
    p.setPen(Qt::NoPen);
    // There are twelve rays, 30 degrees apart. Each is a triangle whose base spans ±0.16 radians
    // at radius 28. Even rays reach 48 and odd ones 42, so long and short rays alternate.
    for (int i = 0; i < 12; ++i) {
        const double t = 2 * M_PI * i / 12;
        const double w = 0.16;
        const double rOut = (i % 2 == 0) ? 48 : 42;
        QPolygonF ray;
        ray << QPointF(50 + 28 * std::cos(t - w), 50 + 28 * std::sin(t - w))
            << QPointF(50 + rOut * std::cos(t), 50 + rOut * std::sin(t))
            << QPointF(50 + 28 * std::cos(t + w), 50 + 28 * std::sin(t + w));
        p.setBrush(QColor(0xF6, 0xB8, 0x3C));
        p.drawPolygon(ray);
    }
    // The offset centre gives the disc its highlight at the upper left.
    QRadialGradient disc(QPointF(44, 42), 34);
    disc.setColorAt(0, QColor(0xFF, 0xF1, 0xA8));
    disc.setColorAt(0.6, QColor(0xFB, 0xCB, 0x4A));
    disc.setColorAt(1, QColor(0xEE, 0x9A, 0x22));
    p.setBrush(disc);
    p.drawEllipse(QPointF(50, 50), 27, 27);
    p.end();
    return img;
}

QImage MoonPicture(int size, bool onLight) {
    QImage img = NewCanvas(size, size);
    QPainter p;
    BeginPainter(p, img);
    p.scale(size / 100.0, size / 100.0);
    QPainterPath full;
    full.addEllipse(QPointF(46, 52), 34, 34);
    QPainterPath bite;
    bite.addEllipse(QPointF(62, 42), 28, 28);
    QRadialGradient glow(QPointF(36, 56), 40);
    glow.setColorAt(0, onLight ? QColor(0xF0, 0xC2, 0x5A) : QColor(0xFF, 0xFB, 0xE6));
    glow.setColorAt(1, onLight ? QColor(0xC9, 0x8B, 0x2C) : QColor(0xD8, 0xDF, 0xEA));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    // The crescent is the full circle minus a circle moved up and right.
    p.drawPath(full.subtracted(bite));
    // Eight points alternate between r and 0.38r, 45 degrees apart, starting straight up, so the
    // outer tips make a four-pointed star.
    auto star = [&](QPointF c, double r) {
        QPolygonF s;
        for (int i = 0; i < 8; ++i) {
            const double rr = (i % 2 == 0) ? r : r * 0.38;
            const double t = -M_PI / 2 + M_PI * i / 4;
            s << QPointF(c.x() + rr * std::cos(t), c.y() + rr * std::sin(t));
        }
        p.setBrush(onLight ? QColor(0x0F, 0x5C, 0x6E) : QColor(0xF3, 0xD3, 0x8A));
        p.drawPolygon(s);
    };
    // This star lies inside the bitten-out circle, in the crescent's hollow.
    star(QPointF(74, 62), 9);
    star(QPointF(84, 26), 6);
    p.end();
    return img;
}

QImage GadgetControl(bool exit, int size) {
    QImage img = NewCanvas(size, size);
    QPainter p;
    BeginPainter(p, img);
    p.scale(size / 100.0, size / 100.0);
    p.setPen(QPen(QColor(255, 255, 255, 190), 7));
    // The exit control is a red disc with a cross. The other control is a faint disc with one bar.
    p.setBrush(exit ? QColor(0xB8, 0x3B, 0x3B, 230) : QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(50, 50), 44, 44);
    QPen mark(Qt::white, 12);
    mark.setCapStyle(Qt::RoundCap);
    p.setPen(mark);
    if (exit) {
        p.drawLine(QPointF(34, 34), QPointF(66, 66));
        p.drawLine(QPointF(66, 34), QPointF(34, 66));
    } else {
        p.drawLine(QPointF(30, 52), QPointF(70, 52));
    }
    p.end();
    return img;
}

}  // namespace gen::art
