// The hints of a window drawn as the program's balloon hints, instead of
// the desktop's plain tool tips: the text centred on at most 400 pixels a
// line, on the inactive-caption gradient, in a hot-light frame, shown once
// the pointer has rested 200 ms on the control.
//
// A form makes one and names the controls whose hints it draws (Watch);
// the hint text stays the control's own tool tip, so a layout that changes
// it is followed. The timing is the controls' own (their style's tool-tip
// delay), never the application's: other windows keep the desktop's hints.
// Main thread only.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class QLabel;
class QProxyStyle;
class QWidget;

namespace ui {

class TBalloonHints : public QObject {
public:
    static constexpr int kCaptionWidth = 400;  // the widest a line of a hint grows
    static constexpr int kHintPause = 200;     // ms the pointer rests before a hint shows
    // The colours of the platform the program was made for.
    static QColor InactiveCaption() { return QColor(0xBF, 0xCD, 0xDB); }
    static QColor GradientInactiveCaption() { return QColor(0xD7, 0xE4, 0xF2); }
    static QColor HotLight() { return QColor(0x00, 0x66, 0xCC); }

    explicit TBalloonHints(QWidget* Owner);
    ~TBalloonHints() override;

    // Draws Control's hints; the control keeps its tool tip as the text.
    void Watch(QWidget* Control);

    // The hint window (hidden while no hint shows).
    QLabel* Window() const { return FWindow; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowHint(QWidget& Control, const QPoint& GlobalPos);
    void HideHint();

    QLabel* FWindow = nullptr;  // owned through the owner's children
    QProxyStyle* FStyle = nullptr;
};

}  // namespace ui
