#include "tools/gen/art/Canvas.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTextOption>
#include <QtMath>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/ui/base/Fonts.h"

namespace gen::art {

void EnsureGui() {
    if (QGuiApplication::instance() != nullptr) return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Lives until the process ends: Qt's font caches outlive every picture.
    static int argc = 1;
    static char name[] = "voz-genart";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

QImage NewCanvas(int Width, int Height) {
    EnsureGui();
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void BeginPainter(QPainter& Painter, QImage& Image) {
    Painter.begin(&Image);
    Painter.setRenderHint(QPainter::Antialiasing, true);
    Painter.setRenderHint(QPainter::TextAntialiasing, true);
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont NamedFont(const char* Named, double Pixels, bool Bold) {
    EnsureGui();
    QFont font(ui::SubstituteFontName(QString::fromUtf8(Named)));
    font.setPixelSize(qMax(1, qRound(Pixels)));
    font.setBold(Bold);
    // Hinting moves glyphs by whole pixels differently per font engine
    // setting; unhinted outlines keep the pictures the same everywhere.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

// Text as one right-to-left line, its start at the layout's left edge.
QTextLine LayOutLine(QTextLayout& Layout) {
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    Layout.setTextOption(option);
    Layout.beginLayout();
    QTextLine line = Layout.createLine();
    line.setLineWidth(1e6);
    Layout.endLayout();
    return line;
}

QRectF InkOf(const QTextLayout& Layout) {
    QRectF ink;
    for (const QGlyphRun& run : Layout.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QRectF box = font.boundingRect(glyphs[i]).translated(at[i]);
            if (!box.isEmpty()) ink = ink.united(box);
        }
    }
    return ink;
}

}  // namespace

QRectF TextInk(const QString& Text, const QFont& Font) {
    QTextLayout layout(Text, Font);
    LayOutLine(layout);
    return InkOf(layout);
}

void DrawRtlText(QPainter& Painter, const QRectF& Rect, const QString& Text, const QFont& Font,
                 const QColor& Color, TextAlign Align) {
    QTextLayout layout(Text, Font);
    const QTextLine line = LayOutLine(layout);
    // The line box (ascent and descent of the font) stands in the middle
    // of Rect, so that texts set side by side share a baseline; but a
    // font's line box may be taller than the box a layout gives it, and a
    // Persian word's dots can fall outside the line box, so what is kept
    // inside Rect is the ink itself: moved in where it would cross an edge,
    // never cut.
    const double advance = line.naturalTextWidth();
    const double x = Align == TextAlign::Right    ? Rect.right() - advance
                     : Align == TextAlign::Center ? Rect.left() + (Rect.width() - advance) / 2
                                                  : Rect.left();
    QPointF origin(x, Rect.top() + (Rect.height() - line.height()) / 2);
    const QRectF ink = InkOf(layout);
    if (ink.width() > Rect.width() || ink.height() > Rect.height())
        throw std::runtime_error("text does not fit its box: " + Text.toStdString());
    const QRectF placed = ink.translated(origin);
    origin += QPointF(std::max(0.0, Rect.left() - placed.left()) - std::max(0.0, placed.right() - Rect.right()),
                      std::max(0.0, Rect.top() - placed.top()) - std::max(0.0, placed.bottom() - Rect.bottom()));
    Painter.save();
    Painter.setPen(Color);
    layout.draw(&Painter, origin);
    Painter.restore();
}

double TextWidth(const QString& Text, const QFont& Font) {
    return QFontMetricsF(Font).horizontalAdvance(Text);
}

std::vector<uint8_t> PngBytes(const QImage& Image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImage out = Image.convertToFormat(QImage::Format_ARGB32);
    if (!out.save(&buffer, "PNG", 0)) throw std::runtime_error("PNG encoding failed");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void FillRoundedRect(QPainter& Painter, const QRectF& Rect, double Radius, const QBrush& Brush,
                     const QPen& Pen) {
    Painter.save();
    Painter.setPen(Pen);
    Painter.setBrush(Brush);
    Painter.drawRoundedRect(Rect, Radius, Radius);
    Painter.restore();
}

void DrawStarLattice(QPainter& Painter, const QRectF& Rect, double Step, const QColor& Color) {
    Painter.save();
    Painter.setClipRect(Rect, Qt::IntersectClip);
    Painter.setPen(QPen(Color, 1.0));
    Painter.setBrush(Qt::NoBrush);
    const double r = Step * 0.34;
    for (double y = Rect.top(); y < Rect.bottom() + Step; y += Step) {
        for (double x = Rect.left(); x < Rect.right() + Step; x += Step) {
            // Two squares turned by 45 degrees make the eight-pointed star.
            QPolygonF a, b;
            for (int i = 0; i < 4; ++i) {
                double t = M_PI / 2 * i;
                a << QPointF(x + r * std::cos(t), y + r * std::sin(t));
                b << QPointF(x + r * std::cos(t + M_PI / 4), y + r * std::sin(t + M_PI / 4));
            }
            Painter.drawPolygon(a);
            Painter.drawPolygon(b);
        }
    }
    Painter.restore();
}

}  // namespace gen::art
