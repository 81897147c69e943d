#include "app/viewer/ViewerBackground.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace app {

namespace {

constexpr int kTile = 96;

// An eight-pointed star (two squares, one turned by 45 degrees) of outer
// radius R around Centre.
QPainterPath Star(QPointF Centre, double R) {
    QPainterPath Path;
    for (int Turn = 0; Turn < 2; ++Turn) {
        QPolygonF Square;
        for (int i = 0; i < 4; ++i) {
            const double A = (Turn * 45.0 + i * 90.0) * M_PI / 180.0;
            Square << Centre + QPointF(R * std::cos(A), R * std::sin(A));
        }
        Square << Square.front();
        Path.addPolygon(Square);
    }
    return Path;
}

}  // namespace

QImage ViewerBackgroundTile() {
    QImage Tile(kTile, kTile, QImage::Format_RGB32);
    Tile.fill(QColor(0xFB, 0xF8, 0xF1));
    QPainter P(&Tile);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0xEE, 0xE4, 0xCF), 1.2));
    P.setBrush(Qt::NoBrush);
    // A star in the middle and a quarter of one in each corner: the corner
    // quarters join into whole stars where four tiles meet.
    const double R = kTile * 0.28;
    P.drawPath(Star(QPointF(kTile / 2.0, kTile / 2.0), R));
    for (const QPointF Corner : {QPointF(0, 0), QPointF(kTile, 0), QPointF(0, kTile), QPointF(kTile, kTile)})
        P.drawPath(Star(Corner, R));
    P.setPen(QPen(QColor(0xF3, 0xEC, 0xDD), 1.0));
    P.drawEllipse(QPointF(kTile / 2.0, kTile / 2.0), R * 0.35, R * 0.35);
    return Tile;
}

}  // namespace app
