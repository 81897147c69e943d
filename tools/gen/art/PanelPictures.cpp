// The main window's two side panels: the date panel (labels and the four
// date buttons lie on it) and the prayer panel (six lines of title and
// time, a symbol at the right of each).
#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Layout.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

using namespace palette;

namespace {

// The shared card: a black shadow at alpha 40, shifted 1 right and 2 down, then a cream face
// shading from top to bottom with a 1-pixel gold border. The face's half-pixel inset puts the
// border on pixel centres, and because the face is 2.5 shorter it leaves the shadow's lower 2
// pixels showing.
void PanelCard(QPainter& p, double w, double h) {
    FillRoundedRect(p, QRectF(1, 2, w - 2, h - 2), 12, QColor(0, 0, 0, 40));
    QLinearGradient face(0, 0, 0, h);
    face.setColorAt(0, QColor(0xFF, 0xFE, 0xFA));
    face.setColorAt(1, QColor(0xF4, 0xF0, 0xE6));
    FillRoundedRect(p, QRectF(0.5, 0.5, w - 1.5, h - 2.5), 12, face,
                    QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 170), 1));
}

// A 1-pixel gold line inset 10 from each side; the +0.5 puts it on a pixel row's centre so it
// stays one pixel sharp.
void Rule(QPainter& p, double y, double w) {
    p.setPen(QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 140), 1));
    p.drawLine(QPointF(10, y + 0.5), QPointF(w - 10, y + 0.5));
}

// The six symbols: dawn, sunrise, noon, sunset, evening, midnight.
void PrayerSymbol(QPainter& p, int which, const QRectF& box) {
    // The same 100-grid scaling as the glyphs. which values 0 to 4 pick a symbol, and any other
    // value draws midnight.
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 100.0, box.height() / 100.0);
    const QColor sun(0xF0, 0xA8, 0x30), dusk(0xD9, 0x6A, 0x2B), night(0x4A, 0x5B, 0x8C);
    p.setPen(Qt::NoPen);
    // Turns the pen off again afterwards, so the fills that follow have no outline.
    auto horizon = [&] {
        QPen pen(Teal, 7);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(10, 70), QPointF(90, 70));
        p.setPen(Qt::NoPen);
    };
    // A full disc minus a smaller one shifted up and right, leaving a crescent that opens towards
    // the upper right.
    auto crescent = [&](QPointF c, double r, const QColor& col) {
        QPainterPath full, bite;
        full.addEllipse(c, r, r);
        bite.addEllipse(QPointF(c.x() + r * 0.45, c.y() - r * 0.3), r * 0.85, r * 0.85);
        p.setBrush(col);
        p.drawPath(full.subtracted(bite));
    };
    switch (which) {
    case 0:  // dawn: the first light under the horizon and a fading star
        p.setBrush(QColor(sun.red(), sun.green(), sun.blue(), 120));
        // The upper half of a disc centred at y = 72, just under the horizon line at 70, drawn
        // pale at alpha 120.
        p.drawChord(QRectF(30, 52, 40, 40), 0, 180 * 16);
        horizon();
        p.setBrush(night);
        p.drawEllipse(QPointF(76, 26), 7, 7);
        break;
    case 1:  // sunrise
        p.setBrush(sun);
        p.drawChord(QRectF(24, 40, 52, 52), 0, 180 * 16);
        horizon();
        p.setPen(QPen(sun, 7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(50, 30), QPointF(50, 12));
        p.drawLine(QPointF(22, 40), QPointF(12, 30));
        p.drawLine(QPointF(78, 40), QPointF(88, 30));
        break;
    case 2:  // noon
        p.setBrush(sun);
        p.drawEllipse(QPointF(50, 50), 22, 22);
        p.setPen(QPen(sun, 7, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 8; ++i) {
            // Eight rays 45° apart, from radius 32 to 44, clear of the sun's radius of 22.
            const double t = M_PI / 4 * i;
            p.drawLine(QPointF(50 + 32 * std::cos(t), 50 + 32 * std::sin(t)),
                       QPointF(50 + 44 * std::cos(t), 50 + 44 * std::sin(t)));
        }
        break;
    case 3:  // sunset
        p.setBrush(dusk);
        p.drawChord(QRectF(24, 40, 52, 52), 0, 180 * 16);
        horizon();
        p.setPen(QPen(dusk, 7, Qt::SolidLine, Qt::RoundCap));
        // A downward arrow towards the sun, where sunrise has rays.
        p.drawLine(QPointF(50, 12), QPointF(50, 30));
        p.drawLine(QPointF(42, 22), QPointF(50, 30));
        p.drawLine(QPointF(58, 22), QPointF(50, 30));
        break;
    case 4:  // evening
        crescent(QPointF(46, 44), 26, QColor(0xE6, 0xB8, 0x4E));
        horizon();
        break;
    default:  // midnight
        crescent(QPointF(44, 50), 30, night);
        p.setBrush(QColor(0xE6, 0xB8, 0x4E));
        p.drawEllipse(QPointF(80, 24), 6, 6);
        p.drawEllipse(QPointF(70, 78), 4, 4);
        break;
    }
    p.restore();
}

}  // namespace

QImage PrayerPanelPicture() {
    using namespace layout;
    QImage img = NewCanvas(PrayerPanel.Width, PrayerPanel.Height);
    QPainter p;
    BeginPainter(p, img);
    PanelCard(p, PrayerPanel.Width, PrayerPanel.Height);
    // Line i starts at y = 8 + 29i (8, 37 … 153). Even lines get a faint teal band, and each
    // 22-pixel symbol sits 2 below its line's top, which centres it in the 26-pixel line.
    for (int i = 0; i < 6; ++i) {
        const double y = PrayerFirstLine + i * PrayerLinePitch;
        if (i % 2 == 0)
            FillRoundedRect(p, QRectF(6, y - 1, PrayerPanel.Width - 12, PrayerLineHeight + 2), 7,
                            QColor(Teal.red(), Teal.green(), Teal.blue(), 22));
        PrayerSymbol(p, i, QRectF(PrayerSymbolLeft, y + 2, 22, 22));
    }
    // The line between the titles and the times.
    p.setPen(QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 110), 1, Qt::DotLine));
    // A dotted divider at x = 63.5, between the time box (10..66) and the title box (66..146),
    // running from 10 to 8 + 5·29 + 26 − 2 = 177.
    p.drawLine(QPointF(PrayerTitleLeft - 2.5, PrayerFirstLine + 2),
               QPointF(PrayerTitleLeft - 2.5, PrayerFirstLine + 5 * PrayerLinePitch + PrayerLineHeight - 2));
    // Ends painting before the image is returned, so no painter stays active on it.
    p.end();
    return img;
}

QImage DatePanelPicture() {
    using namespace layout;
    const int w = DatePanel.Width, h = DatePanel.Height;
    QImage img = NewCanvas(w, h);
    QPainter p;
    BeginPainter(p, img);
    PanelCard(p, w, h);
    // The weekday's header band.
    QPainterPath head;
    // The header band runs from y = 4 to DateWeekday.Bottom() + 2 = 34, behind the weekday,
    // shading from faint gold on the left to stronger gold on the right.
    head.addRoundedRect(QRectF(4, 4, w - 9, DateWeekday.Bottom() - 2), 9, 9);
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(Gold.red(), Gold.green(), Gold.blue(), 60));
    band.setColorAt(1, QColor(Gold.red(), Gold.green(), Gold.blue(), 110));
    p.fillPath(head, band);
    // A faint star behind the day number.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Teal.red(), Teal.green(), Teal.blue(), 20));
    QPolygonF star;
    // Centred on the day number's box at (135, 61); sixteen vertices alternating between radius 30
    // and 22 make an eight-pointed star at alpha 20.
    const QPointF c(DateDay.Left + DateDay.Width / 2.0, DateDay.Up + DateDay.Height / 2.0);
    for (int i = 0; i < 16; ++i) {
        const double r = (i % 2 == 0) ? 30 : 22;
        const double t = -M_PI / 2 + M_PI * i / 8;
        star << QPointF(c.x() + r * std::cos(t), c.y() + r * std::sin(t));
    }
    p.drawPolygon(star);
    p.restore();
    // The rules sit at Layout.h's rows 92, 126 and 160, so labels placed between them clear the
    // lines.
    Rule(p, DateRule1, w);
    Rule(p, DateRule2, w);
    Rule(p, DateRule3, w);
    // The buttons' tray.
    QPainterPath tray;
    // The tray spans y = 164 to 205 (212 − 160 − 11 = 41 high), around the date buttons at
    // 170..198.
    tray.addRoundedRect(QRectF(4, DateRule3 + 4, w - 9, h - DateRule3 - 11), 9, 9);
    p.fillPath(tray, QColor(Teal.red(), Teal.green(), Teal.blue(), 18));
    p.end();
    return img;
}

}  // namespace gen::art
