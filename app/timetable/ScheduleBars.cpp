#include "app/timetable/ScheduleBars.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/base/Barrier.h"
#include "platform/ui/base/NumberTexts.h"

namespace app {

namespace {

constexpr int kHourPixels = 20;  // 60 minutes at three a pixel

// Every other hour is numbered: two-digit numbers at every hour leave too
// little room between them at this size, and none at all where the end
// numbers, kept inside the scale, stand off their ticks.
constexpr int kLabelledHours = 2;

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

std::vector<TScaleLabel> ScaleLabels(const QFontMetrics& Metrics) {
    std::vector<TScaleLabel> labels;
    for (int h = 0; h <= 24; h += kLabelledHours) {
        const QString text = ui::PersianDigits(QString::number(h));
        const int w = Metrics.horizontalAdvance(text);
        const int x = std::min(HourX(h), kDayRowWidth - 1);
        labels.push_back({h, text, std::clamp(x - w / 2, 0, kDayRowWidth - w), w});
    }
    return labels;
}

void TScheduleScale::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const int tickTop = height() - 4;
    for (int h = 0; h <= 24; ++h) {
        const int x = std::min(HourX(h), kDayRowWidth - 1);
        painter.drawLine(x, h % kLabelledHours == 0 ? tickTop : tickTop + 2, x, height());
    }
    for (const TScaleLabel& label : ScaleLabels(painter.fontMetrics()))
        painter.drawText(QRect(label.Left, 0, label.Width, tickTop), Qt::AlignCenter, label.Text);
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
