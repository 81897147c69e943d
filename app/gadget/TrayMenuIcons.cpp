/*
 * Makes the tray menu's three icons. When the gadget has its own picture, that picture is scaled
 * to a 32-pixel square; otherwise a shape is painted onto a transparent square. The calendar icon
 * is always painted: a white rounded sheet with a red top band and the day number centred below
 * the band.
 */
#include "app/gadget/TrayMenuIcons.h"

#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

// Menus show icons at 16 pixels; 32 keeps them sharp on a doubled scale.
constexpr int kMenuIconSide = 32;

// The transparent fill matters because a new QPixmap's contents are undefined; with it, the
// painted icons keep see-through corners.
QPixmap BlankMenuIcon() {
    QPixmap pixmap(kMenuIconSide, kMenuIconSide);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon MenuIconFromPicture(const QPixmap& Picture) {
    // KeepAspectRatio fits the longer side to 32, so a 64×32 picture becomes 32×16 and keeps its
    // non-square shape.
    return QIcon(Picture.scaled(kMenuIconSide, kMenuIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

QIcon GadgetMenuIcon(const QPixmap& Sun) {
    if (!Sun.isNull()) return MenuIconFromPicture(Sun);
    QPixmap pixmap = BlankMenuIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xF5, 0x9E, 0x0B), 2.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre(kMenuIconSide / 2.0, kMenuIconSide / 2.0);
    // Eight rays 45 degrees apart, each running from 10 to 14 pixels out from the centre, leave a
    // gap around the 7.5-pixel disc.
    for (int ray = 0; ray < 8; ++ray) {
        QTransform turn;
        turn.translate(centre.x(), centre.y()).rotate(45.0 * ray);
        p.drawLine(turn.map(QPointF(0, -10)), turn.map(QPointF(0, -14)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xC1, 0x07));
    p.drawEllipse(centre, 7.5, 7.5);
    return QIcon(pixmap);
}

QIcon CalendarMenuIcon(int Day) {
    QPixmap pixmap = BlankMenuIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet is inset 3 pixels at the sides and 4 at the top, so it is 26 pixels square,
    // spanning x 3 to 29 and y 4 to 30.
    const QRectF sheet(3, 4, kMenuIconSide - 6, kMenuIconSide - 6);
    QPainterPath outline;
    outline.addRoundedRect(sheet, 4, 4);
    p.fillPath(outline, Qt::white);
    // The sheet's band, in the red of a wall calendar.
    p.save();
    // Clipping to the rounded outline keeps the 8-pixel band's top corners rounded; save and
    // restore drop the clip before the border is drawn.
    p.setClipPath(outline);
    p.fillRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 8), QColor(0xC6, 0x28, 0x28));
    p.restore();
    p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.2));
    p.drawPath(outline);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0x22, 0x22, 0x22));
    // The text box starts below the band, so the number centres in the white part; any int is
    // printed as given.
    p.drawText(QRectF(sheet.left(), sheet.top() + 8, sheet.width(), sheet.height() - 8), Qt::AlignCenter,
               QString::number(Day));
    return QIcon(pixmap);
}

QIcon ExitMenuIcon(const QPixmap& Exit) {
    if (!Exit.isNull()) return MenuIconFromPicture(Exit);
    QPixmap pixmap = BlankMenuIcon();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC6, 0x28, 0x28));
    p.drawEllipse(QRectF(4, 4, kMenuIconSide - 8, kMenuIconSide - 8));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    // Two diagonals inset 11 pixels from each corner form the cross inside the 24-pixel disc.
    p.drawLine(QPointF(11, 11), QPointF(kMenuIconSide - 11, kMenuIconSide - 11));
    p.drawLine(QPointF(kMenuIconSide - 11, 11), QPointF(11, kMenuIconSide - 11));
    return QIcon(pixmap);
}

}  // namespace app
