// Button faces: the square tiles of the page strip and of the window's top
// corner, and the round buttons of the date panel.
#include <QLinearGradient>
#include <QPainterPath>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

using namespace palette;

QImage PageTile(Glyph g, int size) {
    QImage img = NewCanvas(size, size);
    QPainter p;
    BeginPainter(p, img);
    const double s = size;
    // A soft shadow under the tile, then the tile itself.
    FillRoundedRect(p, QRectF(1.5, 2.5, s - 3, s - 3), s * 0.22, QColor(0, 0, 0, 45));
    QLinearGradient face(0, 0, 0, s);
    face.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    face.setColorAt(1, QColor(0xE9, 0xF0, 0xF1));
    FillRoundedRect(p, QRectF(1, 1, s - 3, s - 3.5), s * 0.22, face,
                    QPen(QColor(Teal.red(), Teal.green(), Teal.blue(), 110), 1));
    const QColor mark = g == Glyph::Close ? QColor(0xB8, 0x3B, 0x3B) : Teal;
    DrawGlyph(p, g, QRectF(s * 0.17, s * 0.16, s * 0.64, s * 0.64), mark, Gold);
    p.end();
    return img;
}

QImage RoundButton(Glyph g, int size) {
    QImage img = NewCanvas(size, size);
    QPainter p;
    BeginPainter(p, img);
    const double s = size;
    QLinearGradient face(0, 0, 0, s);
    face.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
    face.setColorAt(1, QColor(0xE3, 0xEC, 0xEE));
    p.setPen(QPen(QColor(Teal.red(), Teal.green(), Teal.blue(), 140), 1));
    p.setBrush(face);
    p.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    DrawGlyph(p, g, QRectF(s * 0.2, s * 0.2, s * 0.6, s * 0.6), Teal, Gold);
    p.end();
    return img;
}

}  // namespace gen::art
