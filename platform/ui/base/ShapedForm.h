// Shaped windows: frameless, above the other windows, cut to the opaque
// pixels of a PNG picture that is also their background (the gadget and
// the call-to-prayer window), and placed at an edge of the desktop's work
// area, partly outside it.
//
// Placement needs a windowing system that lets a program put its window
// where it wants: the program runs on X11 (through XWayland in a Wayland
// session, see PrepareDesktopEnvironment), where a frameless window may
// also stand partly off-screen.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/ui/base/Forms.h"

class QByteArray;

namespace ui {

class TShapedForm : public TForm {
public:
    explicit TShapedForm(QWidget* parent = nullptr);

    // The picture's pixels with at least half opacity become the window;
    // the window takes the picture's size. A null picture removes the shape.
    void SetShapePicture(const QImage& picture);
    // The same from PNG bytes; false (and nothing changed) when they are
    // no picture.
    bool LoadShapePicture(const QByteArray& png);
    const QImage& ShapePicture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
};

// The desktop's work area: the primary screen without panels and docks.
QRect DesktopWorkArea();

enum class TDockEdge { Right, Top };

// Where a window of the given size stands when docked:
//  - right edge: left := R + hidden - width, top := offset, so that it
//    sticks out `hidden` pixels beyond the work area's right edge R;
//  - top edge: left := R - width - offset, top := hidden - height, so that
//    only its lowest `hidden` pixels are on the screen.
// R is the first column right of the work area.
QPoint DockedPosition(const QRect& workArea, const QSize& size, TDockEdge edge, int hidden, int offset);

}  // namespace ui
