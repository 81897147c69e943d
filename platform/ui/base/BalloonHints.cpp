#include "platform/ui/base/BalloonHints.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>

namespace ui {

namespace {

// The controls' style: the platform's, with the balloon hints' pause. A
// style set on a control is its children's too, so the texts are drawn as
// the application's style draws them (the program's may change how, see
// PersianDigitsStyle.h), not as the platform's.
class THintPauseStyle : public QProxyStyle {
public:
    void drawItemText(QPainter* Painter, const QRect& Rect, int Flags, const QPalette& Palette, bool Enabled,
                      const QString& Text, QPalette::ColorRole Role) const override {
        QStyle* application = QApplication::style();
        if (application == this) QProxyStyle::drawItemText(Painter, Rect, Flags, Palette, Enabled, Text, Role);
        else application->drawItemText(Painter, Rect, Flags, Palette, Enabled, Text, Role);
    }
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        if (Hint == SH_ToolTip_WakeUpDelay) return TBalloonHints::kHintPause;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

// The balloon: a frameless label that paints the gradient and the frame
// under its text.
class THintWindow : public QLabel {
public:
    explicit THintWindow(QWidget* Owner) : QLabel(Owner, Qt::ToolTip | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("BalloonHint"));
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setMargin(6);
        setLayoutDirection(Owner->layoutDirection());
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::black);
        setPalette(p);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void paintEvent(QPaintEvent* Event) override {
        {
            QPainter p(this);
            QLinearGradient fill(0, 0, 0, height());
            fill.setColorAt(0, TBalloonHints::GradientInactiveCaption());
            fill.setColorAt(1, TBalloonHints::InactiveCaption());
            p.fillRect(rect(), fill);
            p.setPen(TBalloonHints::HotLight());
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        QLabel::paintEvent(Event);
    }
};

}  // namespace

TBalloonHints::TBalloonHints(QWidget* Owner)
    : QObject(Owner), FWindow(new THintWindow(Owner)), FStyle(new THintPauseStyle) {
    FStyle->setParent(this);
    FWindow->hide();
}

TBalloonHints::~TBalloonHints() = default;

void TBalloonHints::Watch(QWidget* Control) {
    Control->setStyle(FStyle);
    Control->installEventFilter(this);
}

bool TBalloonHints::eventFilter(QObject* Watched, QEvent* Event) {
    auto* control = qobject_cast<QWidget*>(Watched);
    if (!control) return false;
    switch (Event->type()) {
    case QEvent::ToolTip:
        if (control->toolTip().isEmpty()) {
            HideHint();
        } else {
            ShowHint(*control, static_cast<QHelpEvent*>(Event)->globalPos());
        }
        return true;  // the desktop's own tool tip never shows over it
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
    case QEvent::WindowDeactivate: HideHint(); break;
    default: break;
    }
    return false;
}

void TBalloonHints::ShowHint(QWidget& Control, const QPoint& GlobalPos) {
    FWindow->setFont(Control.font());
    FWindow->setText(Control.toolTip());
    // One line up to the caption width, wrapped beyond it.
    FWindow->setMaximumWidth(kCaptionWidth);
    FWindow->setMinimumWidth(0);
    FWindow->adjustSize();
    QPoint at = GlobalPos + QPoint(-FWindow->width() / 2, 22);  // centred below the pointer
    if (const QScreen* screen = QGuiApplication::screenAt(GlobalPos)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - FWindow->width())));
        if (at.y() + FWindow->height() > area.bottom()) at.setY(GlobalPos.y() - FWindow->height() - 4);
    }
    FWindow->move(at);
    FWindow->show();
    FWindow->raise();
}

void TBalloonHints::HideHint() { FWindow->hide(); }

}  // namespace ui
