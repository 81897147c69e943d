// Digits as a Persian reader reads them. The program's texts carry ASCII
// digits (dates, times, counts, as its data stores them), which a
// right-to-left window of this program shows in Persian: the style draws
// every text the toolkit lays out as an item (a label's, a button's, a
// menu's, a tab's, a list's or a grid's cell) with Persian digits when it
// is drawn right to left and holds no Latin letter, and sizes a cell by
// the text it draws. A path, a web address, an English line or a
// left-to-right box keeps its digits; what a text is (in a field, in the
// data, handed to a caller) never changes, only how it is drawn.
//
// The program installs it on the application (DesktopServices.h); a
// widget with a style of its own keeps that one.
#pragma once

#include <QProxyStyle>
#include <QString>

namespace ui {

// Text as the style draws it in Direction.
QString ShownDigits(const QString& Text, Qt::LayoutDirection Direction);

class TPersianDigitsStyle final : public QProxyStyle {
public:
    // Draws as the style named Key (the application's style when empty).
    explicit TPersianDigitsStyle(const QString& Key = QString());
    void drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Palette, bool Enabled,
                      const QString& Text, QPalette::ColorRole Role = QPalette::NoRole) const override;
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;
    QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                           const QWidget* Widget = nullptr) const override;
};

}  // namespace ui
