// Drawing helpers shared by the generator's pictures: an offscreen Qt
// application made on first use, transparent canvases, the palette, Persian
// text set right to left in the fonts the program itself substitutes, and
// PNG bytes that depend only on the pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace gen::art {

// Makes sure a Qt GUI application exists (offscreen unless the caller chose
// a platform), so that fonts and painting work in a command-line tool.
void EnsureGui();

// A fully transparent ARGB picture; a painter on it with antialiasing on.
QImage NewCanvas(int Width, int Height);
void BeginPainter(QPainter& Painter, QImage& Image);

// The palette every picture draws from, so that the gadget, the main
// window and the content icons read as one design.
// Persian text from a UTF-16 literal.
inline QString U(const char16_t* s) { return QString::fromUtf16(s); }

namespace palette {
inline const QColor Navy{0x1B, 0x2A, 0x49};
inline const QColor Teal{0x0F, 0x5C, 0x6E};
inline const QColor TealLight{0x3F, 0x8E, 0x9C};
inline const QColor Gold{0xD9, 0xA4, 0x41};
inline const QColor GoldLight{0xF3, 0xD3, 0x8A};
inline const QColor Cream{0xFB, 0xF8, 0xF1};
inline const QColor Ink{0x22, 0x31, 0x3F};
inline const QColor Mist{0xCF, 0xE3, 0xEA};
}  // namespace palette

// A font by the name the layouts use ("B Titr", "Tahoma", ...), resolved to
// the family the program substitutes for it; Pixels is the em size.
QFont NamedFont(const char* Named, double Pixels, bool Bold = false);

enum class TextAlign { Right, Center, Left };

// Sets Text in Rect as a right-to-left line (Latin text keeps its own
// order inside it), vertically centred, its ink (dots and all) inside Rect;
// throws std::runtime_error when the ink is wider or taller than Rect.
void DrawRtlText(QPainter& Painter, const QRectF& Rect, const QString& Text, const QFont& Font,
                 const QColor& Color, TextAlign Align = TextAlign::Right);

// The ink of Text set as DrawRtlText sets it (the union of its glyphs'
// outline boxes), relative to the line's top left; empty for spaces.
QRectF TextInk(const QString& Text, const QFont& Font);

// The width Text takes in Font.
double TextWidth(const QString& Text, const QFont& Font);

// PNG bytes of Image (no time stamps or text chunks: the same pixels give
// the same bytes).
std::vector<uint8_t> PngBytes(const QImage& Image);

// A rounded rectangle path, the common shape of panels and tiles.
void FillRoundedRect(QPainter& Painter, const QRectF& Rect, double Radius, const QBrush& Brush,
                     const QPen& Pen = Qt::NoPen);

// A faint eight-pointed star lattice over Rect: the background ornament of
// the gadget and of the window.
void DrawStarLattice(QPainter& Painter, const QRectF& Rect, double Step, const QColor& Color);

}  // namespace gen::art
