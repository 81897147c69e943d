#include "app/timetable/ScheduleBars.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/base/Barrier.h"

namespace app {

namespace {

constexpr int kHourPixels = 20;  // 60 minutes at three a pixel

int HourX(int Hour) { return kDayRowWidth - Hour * kHourPixels; }

}  // namespace

TDayRow::TDayRow(QWidget* Parent) : QFrame(Parent) {
    setFixedSize(kDayRowWidth, kDayRowHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void TDayRow::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    QPainter painter(this);
    painter.setPen(QColor(225, 225, 225));
    for (int h = 1; h < 24; ++h) painter.drawLine(HourX(h), 0, HourX(h), height());
}

TScheduleScale::TScheduleScale(QWidget* Parent) : QWidget(Parent) {
    setFixedSize(kDayRowWidth, 18);
    QFont f = font();
    f.setPointSize(7);
    setFont(f);
}

void TScheduleScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int tickTop = height() - 4;
    for (int h = 0; h <= 24; ++h) {
        const int x = std::min(HourX(h), kDayRowWidth - 1);
        painter.drawLine(x, tickTop, x, height());
        // The numbers stand over their ticks, kept inside the scale at both ends.
        const QString text = QString::number(h);
        const int w = painter.fontMetrics().horizontalAdvance(text);
        const int left = std::clamp(x - w / 2, 0, kDayRowWidth - w);
        painter.drawText(QRect(left, 0, w, tickTop), Qt::AlignCenter, text);
    }
}

TScheduleBar::TScheduleBar(QWidget* Parent) : QLabel(Parent) {
    setAlignment(Qt::AlignCenter);
    // A title longer than a short bar takes a second line rather than
    // losing both its ends.
    setWordWrap(true);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPointSize(7);
    setFont(f);
}

void TScheduleBar::SetColor(const QColor& Color) {
    QPalette p = palette();
    p.setColor(QPalette::Window, Color);
    p.setColor(QPalette::WindowText, Color.lightnessF() < 0.5 ? Qt::white : Qt::black);
    setPalette(p);
}

void TScheduleBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) Event->accept();
    else QLabel::mousePressEvent(Event);
}

void TScheduleBar::mouseReleaseEvent(QMouseEvent* Event) {
    QLabel::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton || !rect().contains(Event->position().toPoint()) || !OnClick) return;
    // The click may replace this very bar (an edit saved from the editor it
    // opens): the bar is only hidden then, and freed later by the loop.
    const int32_t tag = Tag;
    auto click = OnClick;
    ui::Guarded([&] { click(tag); });
}

}  // namespace app
