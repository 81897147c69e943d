// The main window's outline and background, one per season: the same
// frame (caption band, button strip, page frame, about links) in the
// season's colours, with the season's motif in the band.
#include <QLinearGradient>
#include <QPainterPath>
#include <QtMath>

#include <stdexcept>

#include "tools/gen/art/Canvas.h"
#include "tools/gen/art/Layout.h"
#include "tools/gen/art/Pictures.h"

namespace gen::art {

using namespace palette;

namespace {

// The colours of one season's background; Name is the text shown under the program's name.
struct Season {
    const char16_t* Name;
    QColor BandFrom, BandTo;  // the caption band, right to left
    QColor BodyFrom, BodyTo;  // the window's body, top to bottom
    QColor Ink;               // the about links
    QColor Motif;
};

// Seasons are numbered 1 to 4, and any other value throws std::out_of_range before anything is
// drawn.
const Season& SeasonOf(int season) {
    static const Season seasons[4] = {
        {u"بهار", QColor(0x2E, 0x7D, 0x4F), QColor(0x5F, 0xA8, 0x6B), QColor(0xEE, 0xF6, 0xEA),
         QColor(0xD2, 0xE8, 0xD0), QColor(0x1F, 0x5C, 0x38), QColor(0xFF, 0xD6, 0xE4)},
        {u"تابستان", QColor(0xC0, 0x6A, 0x12), QColor(0xE7, 0xA6, 0x2E), QColor(0xFD, 0xF4, 0xE2),
         QColor(0xF6, 0xDE, 0xB0), QColor(0x8A, 0x4A, 0x0B), QColor(0xFF, 0xF0, 0xB0)},
        {u"پاییز", QColor(0x8E, 0x3B, 0x1F), QColor(0xC8, 0x6E, 0x32), QColor(0xFA, 0xEF, 0xE4),
         QColor(0xEC, 0xD2, 0xBA), QColor(0x74, 0x2E, 0x16), QColor(0xF6, 0xC0, 0x6A)},
        {u"زمستان", QColor(0x1F, 0x4E, 0x79), QColor(0x4F, 0x86, 0xB5), QColor(0xF0, 0xF5, 0xFA),
         QColor(0xD3, 0xE1, 0xEE), QColor(0x1A, 0x3D, 0x60), QColor(0xFF, 0xFF, 0xFF)},
    };
    if (season < 1 || season > 4) throw std::out_of_range("season");
    return seasons[season - 1];
}

// Five petals 72° apart, the first pointing up at -π/2. The centre takes the petal colour's alpha,
// so the whole blossom is equally faint.
void Blossom(QPainter& p, QPointF c, double r, const QColor& col) {
    p.setBrush(col);
    for (int i = 0; i < 5; ++i) {
        const double t = -M_PI / 2 + 2 * M_PI * i / 5;
        p.drawEllipse(QPointF(c.x() + r * 0.55 * std::cos(t), c.y() + r * 0.55 * std::sin(t)), r * 0.45, r * 0.45);
    }
    p.setBrush(QColor(0xF6, 0xC9, 0x4A, col.alpha()));
    p.drawEllipse(c, r * 0.25, r * 0.25);
}

// A disc and twelve rays running from 0.6r to r; the pen is reset to NoPen afterwards because the
// callers draw with brushes only.
void SunBurst(QPainter& p, QPointF c, double r, const QColor& col) {
    p.setBrush(col);
    p.drawEllipse(c, r * 0.45, r * 0.45);
    p.setPen(QPen(col, r * 0.1, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        const double t = 2 * M_PI * i / 12;
        p.drawLine(QPointF(c.x() + r * 0.6 * std::cos(t), c.y() + r * 0.6 * std::sin(t)),
                   QPointF(c.x() + r * std::cos(t), c.y() + r * std::sin(t)));
    }
    p.setPen(Qt::NoPen);
}

// The leaf is drawn in local coordinates after translating and rotating; restore removes the
// transform, and the pen is left as NoPen like the other motifs.
void Leaf(QPainter& p, QPointF c, double r, double turn, const QColor& col) {
    p.save();
    p.translate(c);
    p.rotate(turn);
    QPainterPath leaf;
    leaf.moveTo(0, -r);
    leaf.cubicTo(r * 0.8, -r * 0.5, r * 0.6, r * 0.5, 0, r * 0.8);
    leaf.cubicTo(-r * 0.6, r * 0.5, -r * 0.8, -r * 0.5, 0, -r);
    p.setBrush(col);
    p.drawPath(leaf);
    p.setPen(QPen(QColor(0x74, 0x2E, 0x16, col.alpha()), r * 0.08));
    p.drawLine(QPointF(0, -r * 0.7), QPointF(0, r * 1.1));
    p.restore();
    p.setPen(Qt::NoPen);
}

// Six arms 60° apart, each with two side branches at ±45° starting from 0.6r; drawn with the pen
// only.
void Snowflake(QPainter& p, QPointF c, double r, const QColor& col) {
    p.setPen(QPen(col, r * 0.12, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        const double t = M_PI / 3 * i;
        const QPointF tip(c.x() + r * std::cos(t), c.y() + r * std::sin(t));
        p.drawLine(c, tip);
        const QPointF mid(c.x() + r * 0.6 * std::cos(t), c.y() + r * 0.6 * std::sin(t));
        for (double side : {-1.0, 1.0}) {
            const double u = t + side * M_PI / 4;
            p.drawLine(mid, QPointF(mid.x() + r * 0.3 * std::cos(u), mid.y() + r * 0.3 * std::sin(u)));
        }
    }
    p.setPen(Qt::NoPen);
}

// Season 4 and any other value reach Snowflake, though SeasonOf has already rejected values
// outside 1 to 4. For leaves, i sets the turn: i = 0 gives -40° and i = 3 gives 65°.
void Motif(QPainter& p, int season, QPointF c, double r, int i, const QColor& col) {
    switch (season) {
    case 1: Blossom(p, c, r, col); break;
    case 2: SunBurst(p, c, r, col); break;
    case 3: Leaf(p, c, r, 35.0 * i - 40, col); break;
    default: Snowflake(p, c, r, col); break;
    }
}

}  // namespace

// Painted in layers: the body inside the rounded outline, lattice, band, motifs, band shadow and
// gold line, all under a clip. After the clip is removed come the captions, button strip, page
// frame, about links and border.
QImage SeasonBackground(int season) {
    using namespace layout;
    const Season& s = SeasonOf(season);
    QImage img = NewCanvas(MainWidth, MainHeight);
    QPainter p;
    BeginPainter(p, img);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, MainWidth, MainHeight), MainRadius, MainRadius);

    QLinearGradient body(0, 0, 0, MainHeight);
    body.setColorAt(0, s.BodyFrom);
    body.setColorAt(1, s.BodyTo);
    p.fillPath(outline, body);
    // The clip keeps the lattice, band and motifs inside the rounded corners; restore at 772 lifts
    // it for the layers after.
    p.save();
    p.setClipPath(outline);
    // The lattice starts below the band and uses the link ink at alpha 16, so it only tints the
    // body.
    DrawStarLattice(p, QRectF(0, MainBandHeight, MainWidth, MainHeight - MainBandHeight), 38,
                    QColor(s.Ink.red(), s.Ink.green(), s.Ink.blue(), 16));

    // The caption band and its motif.
    QLinearGradient band(MainWidth, 0, 0, 0);
    // The band's gradient runs from x = MainWidth to 0, so BandFrom is at the right end, where the
    // captions stand.
    band.setColorAt(0, s.BandFrom);
    band.setColorAt(1, s.BandTo);
    p.fillRect(QRectF(0, 0, MainWidth, MainBandHeight), band);
    p.setPen(Qt::NoPen);
    // Each spot is x, y and radius; the eleven spots spread the motif along the band.
    static const double spots[][3] = {{150, 12, 9},  {205, 36, 7},  {262, 16, 8},  {330, 38, 6},
                                      {392, 14, 9},  {455, 34, 7},  {520, 15, 8},  {584, 37, 6},
                                      {140, 40, 5},  {300, 8, 5},   {490, 44, 5}};
    int i = 0;
    for (const auto& spot : spots) {
        QColor c = s.Motif;
        // Winter's white motif uses alpha 90 instead of 110.
        c.setAlpha(season == 4 ? 90 : 110);
        Motif(p, season, QPointF(spot[0], spot[1]), spot[2], i++, c);
    }
    // A 3 px shadow under the band fades from alpha 50 to 0.
    QLinearGradient edge(0, MainBandHeight - 3, 0, MainBandHeight + 3);
    edge.setColorAt(0, QColor(0, 0, 0, 50));
    edge.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, MainBandHeight - 1, MainWidth, 4), edge);
    p.setPen(QPen(Gold, 2));
    p.drawLine(QPointF(0, MainBandHeight), QPointF(MainWidth, MainBandHeight));
    p.restore();

    // The program's name and the season, at the band's right end.
    DrawRtlText(p, QRectF(618, 4, 152, 26), QString::fromUtf16(u"تقویم Toravelin"), NamedFont("B Titr", 17),
                Qt::white, TextAlign::Right);
    // Both captions end at x = 770 (618 + 152), right-aligned.
    DrawRtlText(p, QRectF(618, 28, 152, 18), QString::fromUtf16(s.Name), NamedFont("B Yekan", 12),
                QColor(255, 255, 255, 210), TextAlign::Right);

    // The strip the page buttons stand on.
    FillRoundedRect(p, QRectF(StripBand.Left, StripBand.Up, StripBand.Width, StripBand.Height), 12,
                    QColor(255, 255, 255, 120), QPen(QColor(255, 255, 255, 170), 1));

    // The page area's frame and shadow (the page itself covers its inside).
    const QRectF page(MainPageArea.Left, MainPageArea.Up, MainPageArea.Width, MainPageArea.Height);
    // The shadow reaches 5 px below but only 2 px above, so it falls downward.
    FillRoundedRect(p, page.adjusted(-3, -2, 3, 5), 10, QColor(0, 0, 0, 35));
    // A cream frame 2 px larger than the page area; the page covers its inside, leaving only the
    // rim and the gold line.
    FillRoundedRect(p, page.adjusted(-2, -2, 2, 2), 9, Cream,
                    QPen(QColor(Gold.red(), Gold.green(), Gold.blue(), 170), 1));

    // The about links the three click areas lie over.
    static const char16_t* about[3] = {u"درباره نرم افزار", u"درباره سازمان", u"درباره Quennard"};
    // Each link gets a gold diamond 9 px in from its box's right edge. The text box is 20 px
    // narrower, so the text ends left of the diamond.
    for (int k = 0; k < 3; ++k) {
        const Box& b = AboutLinks[k];
        const QPointF dot(b.Right() - 9, b.Up + b.Height / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(Gold);
        p.drawPolygon(QPolygonF() << QPointF(dot.x(), dot.y() - 4) << QPointF(dot.x() + 4, dot.y())
                                  << QPointF(dot.x(), dot.y() + 4) << QPointF(dot.x() - 4, dot.y()));
        DrawRtlText(p, QRectF(b.Left, b.Up, b.Width - 20, b.Height), QString::fromUtf16(about[k]),
                    NamedFont("B Yekan", 13), s.Ink, TextAlign::Right);
    }
    // The border is inset by 0.75 px so that the 1.5 px pen lies entirely inside the image.
    p.setPen(QPen(QColor(s.BandFrom.red(), s.BandFrom.green(), s.BandFrom.blue(), 180), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.75, 0.75, MainWidth - 1.5, MainHeight - 1.5), MainRadius, MainRadius);
    p.end();
    return img;
}

}  // namespace gen::art
