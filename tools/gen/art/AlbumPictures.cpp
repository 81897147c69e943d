// The sample albums' pictures: album 0 landscapes, album 1 tile patterns,
// each marked as a sample in its corner.
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

namespace {

// The album picture size; SampleMark and Ridge place everything from these two values.
constexpr int kW = 640, kH = 400;

// The badge sits 12 px in from the right and bottom edges: kW-92+80 = kW-12 and kH-38+26 = kH-12.
void SampleMark(QPainter& p) {
    FillRoundedRect(p, QRectF(kW - 92, kH - 38, 80, 26), 8, QColor(0, 0, 0, 150));
    DrawRtlText(p, QRectF(kW - 92, kH - 38, 80, 26), QString::fromUtf16(u"نمونه"), NamedFont("B Yekan", 15),
                Qt::white, TextAlign::Center);
}

// A closed shape from the bottom-left corner, along a curve sampled every 8 px up to x = kW, then
// to the bottom-right corner. The two sine weights sum to 1, so y stays within base ± amp; for
// example, base 300 and amp 30 give 270 to 330.
QPainterPath Ridge(double base, double amp, double phase, double freq) {
    QPainterPath path;
    path.moveTo(0, kH);
    for (int x = 0; x <= kW; x += 8) {
        const double y = base - amp * (0.6 * std::sin(x * freq + phase) + 0.4 * std::sin(x * freq * 2.3 + phase * 1.7));
        path.lineTo(x, y);
    }
    path.lineTo(kW, kH);
    path.closeSubpath();
    return path;
}

// Layers are painted from back to front (sky, sun, peak, snow, two ridges), each covering what
// came before.
QImage Mountains() {
    QImage img = NewCanvas(kW, kH);
    QPainter p;
    BeginPainter(p, img);
    QLinearGradient sky(0, 0, 0, kH);
    sky.setColorAt(0, QColor(0x7E, 0xB6, 0xE0));
    sky.setColorAt(1, QColor(0xF5, 0xE6, 0xC8));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF4, 0xC2));
    p.drawEllipse(QPointF(140, 90), 34, 34);
    // A tall snow-capped cone in the middle, ranges in front of it.
    QPainterPath peak;
    peak.moveTo(130, kH);
    peak.lineTo(360, 96);
    peak.lineTo(590, kH);
    peak.closeSubpath();
    p.setBrush(QColor(0x8C, 0x7B, 0x8E));
    p.drawPath(peak);
    // The snow starts at the peak's apex, and its lower points lie just inside the peak's two
    // sides.
    QPainterPath snow;
    snow.moveTo(360, 96);
    snow.lineTo(400, 147);
    snow.lineTo(382, 140);
    snow.lineTo(366, 152);
    snow.lineTo(348, 140);
    snow.lineTo(326, 150);
    snow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(snow);
    p.setBrush(QColor(0x6D, 0x8F, 0x6A));
    // The farther ridge is drawn first and sits higher, so the nearer, darker ridge overlaps its
    // foot.
    p.drawPath(Ridge(300, 30, 0.5, 0.012));
    p.setBrush(QColor(0x4E, 0x73, 0x4D));
    p.drawPath(Ridge(340, 22, 2.0, 0.018));
    SampleMark(p);
    p.end();
    return img;
}

// The sky gradient stops at 0.6; below that point the last colour continues to the bottom.
QImage Dunes() {
    QImage img = NewCanvas(kW, kH);
    QPainter p;
    BeginPainter(p, img);
    QLinearGradient sky(0, 0, 0, kH);
    sky.setColorAt(0, QColor(0xF2, 0x9E, 0x5C));
    sky.setColorAt(0.6, QColor(0xFB, 0xD9, 0x9A));
    p.fillRect(img.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE9, 0xB0));
    p.drawEllipse(QPointF(470, 190), 46, 46);
    p.setBrush(QColor(0xD9, 0x9A, 0x55));
    // Three ridges with bases 250, 300 and 350, each lower, flatter and darker than the one
    // before.
    p.drawPath(Ridge(250, 36, 1.0, 0.009));
    p.setBrush(QColor(0xC2, 0x7C, 0x3E));
    p.drawPath(Ridge(300, 28, 2.4, 0.013));
    p.setBrush(QColor(0xA8, 0x63, 0x2E));
    p.drawPath(Ridge(350, 20, 0.3, 0.017));
    SampleMark(p);
    p.end();
    return img;
}

// The sky fills the upper half and the sea the lower half, meeting at y = kH/2 = 200.
QImage Sea() {
    QImage img = NewCanvas(kW, kH);
    QPainter p;
    BeginPainter(p, img);
    QLinearGradient sky(0, 0, 0, kH / 2);
    sky.setColorAt(0, QColor(0x5E, 0x9F, 0xD6));
    sky.setColorAt(1, QColor(0xD8, 0xEC, 0xF6));
    p.fillRect(QRectF(0, 0, kW, kH / 2), sky);
    QLinearGradient sea(0, kH / 2, 0, kH);
    sea.setColorAt(0, QColor(0x2A, 0x7F, 0xA8));
    sea.setColorAt(1, QColor(0x12, 0x4A, 0x6E));
    p.fillRect(QRectF(0, kH / 2, kW, kH / 2), sea);
    p.setPen(QPen(QColor(255, 255, 255, 110), 2));
    // Eight wave rows from y = 218 in steps of 22; odd rows shift 30 px so the crests alternate.
    for (int row = 0; row < 8; ++row) {
        const double y = kH / 2 + 18 + row * 22;
        // Qt arc angles are in sixteenths of a degree, so 180*16 draws the upper half of each
        // small ellipse.
        for (int x = (row % 2) * 30; x < kW; x += 60) p.drawArc(QRectF(x, y, 28, 10), 0, 180 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE8, 0xD5, 0xA8));
    // The sand shape spans from the left edge, at y = 330, to x = 360 on the bottom edge, covering
    // the bottom-left corner.
    QPainterPath shore;
    shore.moveTo(0, kH);
    shore.lineTo(0, 330);
    shore.cubicTo(160, 310, 260, 360, 360, kH);
    shore.closeSubpath();
    p.drawPath(shore);
    SampleMark(p);
    p.end();
    return img;
}

// An eight-pointed star pattern in tile colours.
QImage Tiles(const QColor& ground, const QColor& star, const QColor& line, double step) {
    // Stars are centred on a grid of spacing step. The loops run past kW and kH by one step, so
    // the stars cut by the right and bottom edges are still drawn.
    QImage img = NewCanvas(kW, kH);
    QPainter p;
    BeginPainter(p, img);
    p.fillRect(img.rect(), ground);
    for (double y = 0; y < kH + step; y += step) {
        for (double x = 0; x < kW + step; x += step) {
            QPolygonF s;
            // Sixteen points 22.5° apart alternate between radius 0.46*step and 0.3*step, giving
            // eight points. With step 80 that is 36.8 and 24 px.
            for (int i = 0; i < 16; ++i) {
                const double r = (i % 2 == 0) ? step * 0.46 : step * 0.3;
                const double t = M_PI * i / 8;
                s << QPointF(x + r * std::cos(t), y + r * std::sin(t));
            }
            p.setPen(QPen(line, 2));
            p.setBrush(star);
            p.drawPolygon(s);
            p.setPen(Qt::NoPen);
            p.setBrush(line);
            p.drawEllipse(QPointF(x, y), step * 0.08, step * 0.08);
            // A translucent dot in the star colour marks the centre of each cell between four
            // stars.
            p.setBrush(QColor(star.red(), star.green(), star.blue(), 120));
            p.drawEllipse(QPointF(x + step / 2, y + step / 2), step * 0.12, step * 0.12);
        }
    }
    SampleMark(p);
    p.end();
    return img;
}

}  // namespace

// Album 0 holds the landscapes and album 1 the tile patterns; the folder number in each path is
// the album.
std::vector<NamedPicture> AlbumPictures() {
    return {
        {"Files/Image/0/01.png", Mountains()},
        {"Files/Image/0/02.png", Dunes()},
        {"Files/Image/0/03.png", Sea()},
        {"Files/Image/1/01.png", Tiles(QColor(0x1B, 0x4F, 0x8A), QColor(0x3F, 0xB8, 0xC4), QColor(0xF3, 0xE6, 0xC0), 80)},
        {"Files/Image/1/02.png", Tiles(QColor(0xF3, 0xE6, 0xC0), QColor(0x1B, 0x4F, 0x8A), QColor(0xC9, 0x8B, 0x2C), 64)},
        {"Files/Image/1/03.png", Tiles(QColor(0x0F, 0x5C, 0x6E), QColor(0xD9, 0xA4, 0x41), QColor(0xFB, 0xF8, 0xF1), 100)},
    };
}

}  // namespace gen::art
