/*
 * Builds frameless, always-on-top windows whose outline and background come from one ARGB picture.
 * SetShapePicture stores the picture, fixes the window to its size and masks the window to its
 * opaque pixels. paintEvent then draws that same picture at the origin over the form's own
 * painting. The two free functions place such a window against the primary screen's work area.
 */
#include "platform/ui/base/ShapedForm.h"

#include <QBitmap>
#include <QByteArray>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>

#include "platform/ui/base/Png.h"

namespace ui {

TShapedForm::TShapedForm(QWidget* parent) : TForm(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    setLayoutDirection(Qt::RightToLeft);
}

void TShapedForm::SetShapePicture(const QImage& picture) {
    // Converting first guarantees an alpha channel for the mask: a picture without one becomes
    // fully opaque, so the mask is then the whole rectangle.
    FPicture = picture.convertToFormat(QImage::Format_ARGB32);
    // A null picture drops the mask but keeps the size last fixed.
    if (FPicture.isNull()) {
        clearMask();
        update();
        return;
    }
    setFixedSize(FPicture.size());
    // Opaque from half alpha up; the mask is built from the alpha channel
    // alone, whatever colours the transparent pixels hold.
    const QImage alpha = FPicture.createAlphaMask(Qt::ThresholdAlphaDither | Qt::ThresholdDither);
    setMask(QRegion(QBitmap::fromImage(alpha)));
    update();
}

bool TShapedForm::LoadShapePicture(const QByteArray& png) {
    const QImage picture = ReadPng(png);
    if (picture.isNull()) return false;
    SetShapePicture(picture);
    return true;
}

void TShapedForm::paintEvent(QPaintEvent* event) {
    TForm::paintEvent(event);
    if (FPicture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, FPicture);
}

QRect DesktopWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// With a work area at x 0 and width 1920, and a 200x300 window: on the right edge with hidden 50
// and offset 100 it lands at (1770, 100); on the top edge with hidden 40 and offset 20 it lands at
// (1700, -260).
QPoint DockedPosition(const QRect& workArea, const QSize& size, TDockEdge edge, int hidden, int offset) {
    const int right = workArea.x() + workArea.width();
    if (edge == TDockEdge::Right) return {right + hidden - size.width(), offset};
    return {right - size.width() - offset, hidden - size.height()};
}

}  // namespace ui
