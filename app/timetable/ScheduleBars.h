// The pieces the week view is drawn with: a day row (480 by 30 pixels, a
// faint line at every hour), the hour scale above the rows (0 to 24 from
// right to left, three minutes a pixel, midnight at the right edge, a tick
// at every hour), and
// an entry's bar on its day row.
//
// Rows and bars are placed by pixel, not mirrored: an x on a row is
// 480 minus the minutes of the day div 3, in a right-to-left window too.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QWidget>

namespace app {

inline constexpr int kDayRowWidth = 480;
inline constexpr int kDayRowHeight = 30;

class TDayRow : public QFrame {
public:
    explicit TDayRow(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// A number of the hour scale: the hour, its text in Persian digits and the
// span it is drawn in (from the scale's left edge).
struct TScaleLabel {
    int Hour;
    QString Text;
    int Left, Width;
};
// The numbers of the scale, every other hour from 0 to 24, each over its
// tick and inside the scale.
std::vector<TScaleLabel> ScaleLabels(const QFontMetrics& Metrics);

class TScheduleScale : public QWidget {
public:
    explicit TScheduleScale(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// A bar: its Tag is the entry's SID; a click calls OnClick with it.
class TScheduleBar : public QLabel {
public:
    explicit TScheduleBar(QWidget* Parent = nullptr);

    int32_t Tag = 0;
    std::function<void(int32_t Tag)> OnClick;
    // The background; the text black or white, whichever reads better on it.
    void SetColor(const QColor& Color);

protected:
    // The press is taken here (a label leaves it to its parent, which then
    // gets the release too), so the release that makes the click comes here.
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
};

}  // namespace app
