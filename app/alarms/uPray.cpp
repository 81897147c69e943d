/*
 * Builds the call-to-prayer window: two bold, word-wrapped, centred labels for the call and the
 * city and a close glyph, on a fixed 160 by 208 window. The first time it shows, the window is cut
 * to a rounded gradient card. It moves to the work area's bottom-right corner on every show and
 * every activation. A mouse release on the glyph closes it, and closing stops the audio only while
 * the window shows a call.
 */
#include "app/alarms/uPray.h"

#include <QEvent>
#include <QFont>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/base/Colors.h"

namespace app {

// Stays null until the start-up makes the window.
TfPray* fPray = nullptr;

namespace {
constexpr int kWidth = 160;
constexpr int kHeight = 208;

QLabel* GradientLabel(QWidget* parent, const QRect& bounds, const QColor& colour, int pointSize) {
    auto* label = new QLabel(parent);
    label->setGeometry(bounds);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setLayoutDirection(Qt::RightToLeft);
    QFont font(QStringLiteral("B Yekan"), pointSize);
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
}  // namespace

TfPray::TfPray(QWidget* parent) : ui::TShapedForm(parent) {
    setObjectName(QStringLiteral("fPray"));
    setWindowTitle(QStringLiteral("اذان"));
    setFixedSize(kWidth, kHeight);
    // The call label spans y 40 to 130 and the city label y 136 to 186, each with a 10-pixel side
    // margin.
    AzanLabel = GradientLabel(this, QRect(10, 40, kWidth - 20, 90), ui::ColorToQColor(ui::clBlack), 13);
    AzanLabel->setObjectName(QStringLiteral("AzanLabel"));
    CityLabel = GradientLabel(this, QRect(10, 136, kWidth - 20, 50), ui::ColorToQColor(8481831), 11);
    CityLabel->setObjectName(QStringLiteral("CityLabel"));
    Image1 = new QLabel(QStringLiteral("✕"), this);
    Image1->setGeometry(12, 10, 22, 22);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setToolTip(QStringLiteral("بستن"));
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->installEventFilter(this);
}

QImage TfPray::ShapeImage() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 16, 16);
    QLinearGradient fill(0, 0, 0, kHeight);
    fill.setColorAt(0, QColor(0xFB, 0xF6, 0xE9));
    fill.setColorAt(1, QColor(0xE4, 0xD3, 0xA8));
    painter.fillPath(card, fill);
    painter.setPen(QPen(QColor(0x8A, 0x6D, 0x27), 2));
    painter.drawPath(card);
    return image;
}

QPoint TfPray::CornerPosition(const QRect& WorkArea, const QSize& Size) {
    // With a work area at (0,0) sized 1920 by 1040 and a 160 by 208 window, the result is (1760,
    // 832).
    return {WorkArea.x() + WorkArea.width() - Size.width(), WorkArea.y() + WorkArea.height() - Size.height()};
}

void TfPray::PlaceAtCorner() { move(CornerPosition(ui::DesktopWorkArea(), size())); }

void TfPray::FormFirstShow() { SetShapePicture(ShapeImage()); }

void TfPray::FormActivate() { PlaceAtCorner(); }

// Placed before it shows, too: a window shown without being activated (an
// always-on-top window over another program) stands where it belongs.
void TfPray::FormShow() { PlaceAtCorner(); }

void TfPray::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // A reminder sets AzanState false, so closing it leaves the player alone.
    if (AzanState) MediaPlayer1.Stop();
}

bool TfPray::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == Image1 && Event->type() == QEvent::MouseButtonRelease) {
        close();
        // The release is consumed, so the glyph does nothing more with it.
        return true;
    }
    return ui::TShapedForm::eventFilter(Watched, Event);
}

}  // namespace app
