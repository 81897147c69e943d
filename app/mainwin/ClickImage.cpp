/*
 * A QLabel that acts as a picture button: a left-button release inside it runs OnClick behind
 * ui::Guarded.
 */
#include "app/mainwin/ClickImage.h"

#include <QMouseEvent>

#include "platform/ui/base/Barrier.h"

namespace app {

TClickImage::TClickImage(QWidget* Parent) : QLabel(Parent) {
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void TClickImage::Click() {
    if (OnClick) ui::Guarded([&] { OnClick(); });
}

void TClickImage::mouseReleaseEvent(QMouseEvent* Event) {
    // A release outside the label's rect, after dragging off, runs nothing.
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) Click();
    QLabel::mouseReleaseEvent(Event);
}

}  // namespace app
