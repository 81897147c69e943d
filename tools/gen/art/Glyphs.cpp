// The button and icon symbols, drawn on a 100 x 100 grid scaled to the box,
// with one stroke weight, so that every button reads as one set.
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

namespace {

// Default stroke width in grid units; DrawGlyph scales the pen along with the grid, so on a
// 44-pixel strip button it comes out at 6 × 0.44 = 2.64 pixels.
constexpr double kStroke = 6.0;

// Round caps and joins, so line ends and corners look the same in every glyph at any width.
QPen StrokePen(const QColor& c, double w = kStroke) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Walks 2 × points vertices, even ones on the outer radius and odd ones on the inner, starting
// straight up at −π/2 and stepping π/points; with points = 5 that is ten vertices 36° apart. It is
// filled with no outline, inside save/restore so the caller's pen and brush come back.
void Star(QPainter& p, QPointF c, double outer, double inner, int points, const QColor& fill) {
    QPolygonF poly;
    for (int i = 0; i < points * 2; ++i) {
        double r = (i % 2 == 0) ? outer : inner;
        double t = -M_PI / 2 + M_PI * i / points;
        poly << QPointF(c.x() + r * std::cos(t), c.y() + r * std::sin(t));
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(poly);
    p.restore();
}

// An outlined page whose top 26% is filled with m as its header, with two accent rings crossing
// the top edge 28% in from each side, from 4 above it to 8 below. It leaves the accent pen set, so
// callers set their own pen before drawing more.
void CalendarPage(QPainter& p, const QColor& m, const QColor& a, QRectF r) {
    p.setPen(StrokePen(m));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 8, 8);
    QRectF bar(r.left(), r.top(), r.width(), r.height() * 0.26);
    QPainterPath top;
    top.addRoundedRect(bar, 8, 8);
    p.fillPath(top, m);
    p.setPen(StrokePen(a, kStroke));
    const double ringY = r.top() - 4;
    p.drawLine(QPointF(r.left() + r.width() * 0.28, ringY), QPointF(r.left() + r.width() * 0.28, ringY + 12));
    p.drawLine(QPointF(r.right() - r.width() * 0.28, ringY), QPointF(r.right() - r.width() * 0.28, ringY + 12));
}

// A rounded rectangle united with a triangular tail whose tip hangs 14 below the bottom edge, near
// the right or left end; the tail starts 2 above the bottom, so the two shapes overlap and the
// union strokes as one outline without a seam.
void Bubble(QPainter& p, QRectF r, bool tailRight, const QColor& stroke, const QBrush& fill) {
    QPainterPath path;
    path.addRoundedRect(r, 14, 14);
    QPolygonF tail;
    if (tailRight)
        tail << QPointF(r.right() - 22, r.bottom() - 2) << QPointF(r.right() - 6, r.bottom() + 14)
             << QPointF(r.right() - 10, r.bottom() - 2);
    else
        tail << QPointF(r.left() + 22, r.bottom() - 2) << QPointF(r.left() + 6, r.bottom() + 14)
             << QPointF(r.left() + 10, r.bottom() - 2);
    QPainterPath t;
    t.addPolygon(tail);
    t.closeSubpath();
    path = path.united(t);
    p.setPen(StrokePen(stroke));
    p.setBrush(fill);
    p.drawPath(path);
}

// A shaft and two head strokes meeting at the tip, at width 11; pointLeft puts the tip at (26,
// 50), otherwise it is at (74, 50).
void Arrow(QPainter& p, bool pointLeft, const QColor& m) {
    p.setPen(StrokePen(m, 11));
    if (pointLeft) {
        p.drawLine(QPointF(74, 50), QPointF(28, 50));
        p.drawLine(QPointF(48, 28), QPointF(26, 50));
        p.drawLine(QPointF(48, 72), QPointF(26, 50));
    } else {
        p.drawLine(QPointF(26, 50), QPointF(72, 50));
        p.drawLine(QPointF(52, 28), QPointF(74, 50));
        p.drawLine(QPointF(52, 72), QPointF(74, 50));
    }
}

// Thirty-two points round the centre in groups of four: the first two of each group lie at radius
// 40 (a tooth's top) and the next two at 30 (the gap), giving eight teeth. The −0.5 step offsets
// the start, e.g. i = 0 lies at −5.625°. The hole is subtracted from the path so that whatever
// lies below shows through, and an accent dot of radius 6 then sits in it.
void Gear(QPainter& p, const QColor& m, const QColor& a) {
    QPainterPath gear;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        double t = 2 * M_PI * (i - 0.5) / (teeth * 4);
        double r = (i % 4 == 0 || i % 4 == 1) ? 40 : 30;
        QPointF pt(50 + r * std::cos(t), 50 + r * std::sin(t));
        if (i == 0) gear.moveTo(pt); else gear.lineTo(pt);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(QPointF(50, 50), 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(m);
    p.drawPath(gear.subtracted(hole));
    p.setBrush(a);
    p.drawEllipse(QPointF(50, 50), 6, 6);
}

}  // namespace

// Maps the 100 × 100 grid onto box by translating to its corner and scaling each axis separately,
// so a 44 × 44 box gives 0.44 and a non-square box stretches the glyph. m draws outlines and main
// shapes, a the details. The brush is cleared first because several cases stroke closed shapes and
// expect them unfilled; save/restore hands the painter back unchanged.
void DrawGlyph(QPainter& p, Glyph g, const QRectF& box, const QColor& m, const QColor& a) {
    p.save();
    p.translate(box.topLeft());
    p.scale(box.width() / 100.0, box.height() / 100.0);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case Glyph::Event:
        CalendarPage(p, m, a, QRectF(16, 20, 68, 66));
        Star(p, QPointF(50, 62), 17, 7.5, 5, a);
        break;
    case Glyph::Quran: {
        // An open book resting on a folding stand.
        p.setPen(StrokePen(m));
        p.setBrush(Qt::NoBrush);
        QPainterPath left, right;
        // Each page is a closed curve from the spine at x = 50 out to the edge; the fully
        // transparent brush leaves both unfilled.
        left.moveTo(50, 30); left.cubicTo(38, 22, 22, 22, 12, 26); left.lineTo(12, 62);
        left.cubicTo(22, 58, 38, 58, 50, 66); left.closeSubpath();
        right.moveTo(50, 30); right.cubicTo(62, 22, 78, 22, 88, 26); right.lineTo(88, 62);
        right.cubicTo(78, 58, 62, 58, 50, 66); right.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 0));
        p.drawPath(left);
        p.drawPath(right);
        // Two accent text lines on each page, sloping with it.
        p.setPen(StrokePen(a, 4));
        p.drawLine(QPointF(20, 36), QPointF(42, 40));
        p.drawLine(QPointF(20, 46), QPointF(42, 50));
        p.drawLine(QPointF(58, 40), QPointF(80, 36));
        p.drawLine(QPointF(58, 50), QPointF(80, 46));
        p.setPen(StrokePen(m));
        // The stand's crossed legs, below the book.
        p.drawLine(QPointF(28, 90), QPointF(64, 66));
        p.drawLine(QPointF(72, 90), QPointF(36, 66));
        break;
    }
    case Glyph::Hadis: {
        // A scroll with its two rolled ends.
        p.setPen(StrokePen(m));
        p.drawRect(QRectF(24, 20, 52, 60));
        // The rolls are filled with m and drawn after the sheet, so they cover its top and bottom
        // edges.
        p.setBrush(m);
        p.drawRoundedRect(QRectF(16, 12, 68, 12), 6, 6);
        p.drawRoundedRect(QRectF(16, 76, 68, 12), 6, 6);
        p.setPen(StrokePen(a, 4.5));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(34, 36 + i * 10), QPointF(66 - (i == 3 ? 14 : 0), 36 + i * 10));
        break;
    }
    case Glyph::Ahkam: {
        // A balance.
        p.setPen(StrokePen(m));
        p.drawLine(QPointF(50, 16), QPointF(50, 82));
        p.drawLine(QPointF(32, 84), QPointF(68, 84));
        p.drawLine(QPointF(18, 28), QPointF(82, 28));
        // Thinner cords run from each end of the beam down to y = 56.
        p.setPen(StrokePen(m, 3.5));
        p.drawLine(QPointF(18, 28), QPointF(8, 56));
        p.drawLine(QPointF(18, 28), QPointF(28, 56));
        p.drawLine(QPointF(82, 28), QPointF(72, 56));
        p.drawLine(QPointF(82, 28), QPointF(92, 56));
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // Qt angles are in sixteenths of a degree, counted anticlockwise from three o'clock, so a
        // start of 180° and a span of 180° fill the lower half: bowls whose rims lie at y = 56,
        // where the cords end.
        p.drawChord(QRectF(6, 44, 24, 24), 180 * 16, 180 * 16);
        p.drawChord(QRectF(70, 44, 24, 24), 180 * 16, 180 * 16);
        p.setBrush(m);
        p.drawEllipse(QPointF(50, 16), 6, 6);
        break;
    }
    case Glyph::QA: {
        Bubble(p, QRectF(14, 14, 72, 58), true, m, Qt::NoBrush);
        DrawRtlText(p, QRectF(14, 4, 72, 72), QString::fromUtf8("؟"), NamedFont("B Yekan", 66, true), a,
                    TextAlign::Center);
        break;
    }
    case Glyph::Moshaver:
        // Two overlapping bubbles: the first is unfilled with its tail to the left; the second is
        // filled with a and drawn later, so it covers the first's lower right corner.
        Bubble(p, QRectF(8, 12, 56, 40), false, m, QColor(255, 255, 255, 0));
        Bubble(p, QRectF(36, 44, 56, 36), true, m, a);
        break;
    case Glyph::Sokhan: {
        Bubble(p, QRectF(12, 16, 76, 56), true, m, Qt::NoBrush);
        DrawRtlText(p, QRectF(12, 12, 76, 60), QString::fromUtf8("«»"), NamedFont("B Yekan", 54, true), a,
                    TextAlign::Center);
        break;
    }
    case Glyph::Sire: {
        // A bound book with a bookmark and an eight-pointed star on its cover.
        p.setPen(StrokePen(m));
        p.drawRoundedRect(QRectF(22, 12, 56, 76), 6, 6);
        // The spine line, 10 in from the cover's left edge.
        p.drawLine(QPointF(32, 12), QPointF(32, 88));
        Star(p, QPointF(56, 44), 14, 9, 8, a);
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // A bookmark hanging below the bottom edge, from y = 84 to 96, with a notch cut up to y =
        // 91.
        p.drawPolygon(QPolygonF() << QPointF(62, 84) << QPointF(72, 84) << QPointF(72, 96) << QPointF(67, 91)
                                  << QPointF(62, 96));
        break;
    }
    case Glyph::Velayat: {
        // A dome between two minarets.
        p.setPen(Qt::NoPen);
        p.setBrush(m);
        QPainterPath dome;
        dome.moveTo(28, 62);
        dome.cubicTo(28, 36, 44, 34, 50, 22);
        dome.cubicTo(56, 34, 72, 36, 72, 62);
        dome.closeSubpath();
        p.drawPath(dome);
        p.drawRect(QRectF(26, 62, 48, 24));
        p.drawRect(QRectF(10, 30, 9, 56));
        p.drawRect(QRectF(81, 30, 9, 56));
        p.drawPolygon(QPolygonF() << QPointF(8, 30) << QPointF(14.5, 16) << QPointF(21, 30));
        p.drawPolygon(QPolygonF() << QPointF(79, 30) << QPointF(85.5, 16) << QPointF(92, 30));
        p.setBrush(a);
        p.drawEllipse(QPointF(50, 16), 4, 4);
        p.drawRoundedRect(QRectF(43, 70, 14, 16), 7, 7);
        p.drawRect(QRectF(6, 86, 88, 6));
        break;
    }
    case Glyph::Media: {
        p.setPen(StrokePen(m));
        p.drawEllipse(QPointF(50, 50), 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        p.drawPolygon(QPolygonF() << QPointF(40, 32) << QPointF(68, 50) << QPointF(40, 68));
        break;
    }
    case Glyph::File: {
        p.setPen(StrokePen(m));
        QPolygonF page;
        // A page with its top right corner cut from (60, 12) to (78, 30); the polyline after it
        // draws the folded flap.
        page << QPointF(24, 12) << QPointF(60, 12) << QPointF(78, 30) << QPointF(78, 88) << QPointF(24, 88);
        p.drawPolygon(page);
        p.drawPolyline(QPolygonF() << QPointF(60, 12) << QPointF(60, 30) << QPointF(78, 30));
        p.setPen(StrokePen(a, 4.5));
        for (int i = 0; i < 4; ++i) p.drawLine(QPointF(34 + (i == 0 ? 12 : 0), 44 + i * 11), QPointF(68, 44 + i * 11));
        break;
    }
    case Glyph::Rss: {
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // The dot at (26, 74) and two quarter arcs (0° to 90°, the upper right) centred near it at
        // (26, 76), with radii 38 and 72.
        p.drawEllipse(QPointF(26, 74), 9, 9);
        p.setPen(StrokePen(m, 10));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(-12, 38, 76, 76), 0, 90 * 16);
        p.drawArc(QRectF(-46, 4, 144, 144), 0, 90 * 16);
        break;
    }
    case Glyph::ToDo: {
        // Three rows 26 apart, at y = 16, 42 and 68, each with a box on the right and a line on
        // the left; only the first two get a tick, whose long stroke rises past the box's top to y
        // − 2.
        for (int i = 0; i < 3; ++i) {
            const double y = 16 + i * 26;
            p.setPen(StrokePen(m, 5));
            p.drawRoundedRect(QRectF(62, y, 20, 20), 4, 4);
            p.drawLine(QPointF(16, y + 10), QPointF(52, y + 10));
            if (i < 2) {
                p.setPen(StrokePen(a, 6));
                p.drawPolyline(QPolygonF() << QPointF(66, y + 9) << QPointF(71, y + 15) << QPointF(84, y - 2));
            }
        }
        break;
    }
    case Glyph::Phone: {
        // A handset.
        QPainterPath h;
        // The outline runs from the top-left end along the inner curve to the bottom-right end,
        // then back along the outer curve.
        h.moveTo(28, 14);
        h.lineTo(40, 14);
        h.lineTo(46, 32);
        h.lineTo(38, 40);
        h.cubicTo(42, 52, 48, 58, 60, 62);
        h.lineTo(68, 54);
        h.lineTo(86, 60);
        h.lineTo(86, 72);
        h.cubicTo(84, 82, 76, 86, 66, 86);
        h.cubicTo(38, 82, 18, 62, 14, 34);
        h.cubicTo(14, 24, 18, 16, 28, 14);
        h.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(m);
        p.drawPath(h);
        p.setPen(StrokePen(a, 5));
        p.setBrush(Qt::NoBrush);
        // Two accent quarter arcs at the upper right, radii 17 and 10.
        p.drawArc(QRectF(52, 14, 34, 34), 0, 90 * 16);
        p.drawArc(QRectF(58, 22, 20, 20), 0, 90 * 16);
        break;
    }
    case Glyph::Schedule: {
        p.setPen(StrokePen(m, 5));
        p.drawRoundedRect(QRectF(12, 16, 76, 68), 6, 6);
        QPainterPath head;
        head.addRoundedRect(QRectF(12, 16, 76, 16), 6, 6);
        p.fillPath(head, m);
        p.setPen(StrokePen(m, 3));
        // Columns at x = 31, 50 and 69 (19 apart) and rows at y ≈ 49.3 and 66.6 split the 52-high
        // body below the header into four columns and three rows.
        for (int c = 1; c < 4; ++c) p.drawLine(QPointF(12 + c * 19, 32), QPointF(12 + c * 19, 84));
        for (int r = 1; r < 3; ++r) p.drawLine(QPointF(12, 32 + r * 17.3), QPointF(88, 32 + r * 17.3));
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // The marked cell lies inside the column 50–69 and the row 49.3–66.6.
        p.drawRect(QRectF(52, 51, 16, 14));
        break;
    }
    case Glyph::Tools:
        Gear(p, m, a);
        break;
    case Glyph::Album: {
        p.setPen(StrokePen(m));
        p.drawRoundedRect(QRectF(12, 20, 76, 60), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(m);
        p.drawPolygon(QPolygonF() << QPointF(18, 74) << QPointF(42, 44) << QPointF(58, 62) << QPointF(66, 54)
                                  << QPointF(82, 74));
        p.setBrush(a);
        p.drawEllipse(QPointF(68, 36), 8, 8);
        break;
    }
    case Glyph::Close:
        // Two diagonals at the arrows' width of 11.
        p.setPen(StrokePen(m, 11));
        p.drawLine(QPointF(28, 28), QPointF(72, 72));
        p.drawLine(QPointF(72, 28), QPointF(28, 72));
        break;
    case Glyph::NextDay:
        // NextDay points left and PriorDay right: in Layout.h the next-day button is the leftmost
        // of the four date buttons and prior day the rightmost.
        Arrow(p, true, m);
        break;
    case Glyph::PriorDay:
        Arrow(p, false, m);
        break;
    case Glyph::PickDate: {
        CalendarPage(p, m, a, QRectF(18, 22, 64, 62));
        p.setPen(Qt::NoPen);
        p.setBrush(m);
        // Six day cells below the header, three across 16 apart and two down 15 apart, starting at
        // (28, 48).
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) p.drawRect(QRectF(28 + c * 16, 48 + r * 15, 10, 9));
        break;
    }
    case Glyph::Today: {
        CalendarPage(p, m, a, QRectF(18, 22, 64, 62));
        p.setPen(Qt::NoPen);
        p.setBrush(a);
        // One accent disc marks the day.
        p.drawEllipse(QPointF(50, 62), 12, 12);
        break;
    }
    }
    p.restore();
}

// Built once on the first call and kept for the program's life, so the returned reference stays
// valid. It has fifteen entries, as many as the strip's buttons; the trailing row numbers tie the
// list's order to tbMainDesign rows 32 to 46, while the leading numbers run out of order (…, 5, 9,
// 11, 10, …), so they are not list positions.
const std::vector<PageButton>& PageButtons() {
    static const std::vector<PageButton> buttons = {
        {0, u"رویدادها و مناسبتها", Glyph::Event},   // row 32
        {1, u"قرآن کریم", Glyph::Quran},             // 33
        {2, u"حدیث روز", Glyph::Hadis},              // 34
        {3, u"احکام شرعی", Glyph::Ahkam},            // 35
        {4, u"پرسش و پاسخ", Glyph::QA},              // 36
        {5, u"مشاوره", Glyph::Moshaver},             // 37
        {9, u"صوت و تصویر", Glyph::Media},           // 38
        {11, u"خبرخوان", Glyph::Rss},                // 39
        {10, u"اسناد و مدارک", Glyph::File},         // 40
        {12, u"یادآوری کارها", Glyph::ToDo},         // 41
        {13, u"دفترچه تلفن", Glyph::Phone},          // 42
        {14, u"برنامه هفتگی", Glyph::Schedule},      // 43
        {6, u"سخن بزرگان", Glyph::Sokhan},           // 44
        {7, u"سیره معصومین", Glyph::Sire},           // 45
        {8, u"ولایت", Glyph::Velayat},               // 46
    };
    return buttons;
}

}  // namespace gen::art
