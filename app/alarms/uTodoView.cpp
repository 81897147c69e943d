/*
 * Builds a to-do reminder window: a fixed 258 by 156 always-on-top dialog with a read-only
 * right-to-left memo above a full-width acknowledge button. It places its frame at the work area's
 * bottom-right corner using the call window's position rule. A move or resize that finds the frame
 * size changed since placement puts it back at the corner. Escape in the memo or a click on the
 * button closes the window, and closing closes its media player.
 */
#include "app/alarms/uTodoView.h"

#include <QKeyEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QTextDocument>
#include <QTextOption>

#include "app/alarms/uPray.h"
#include "platform/ui/base/Colors.h"
#include "platform/ui/base/ShapedForm.h"

namespace app {

namespace {
constexpr int kWidth = 258;
constexpr int kHeight = 156;
constexpr int kButtonHeight = 30;
}  // namespace

TfTodoView::TfTodoView(QWidget* parent) : ui::TForm(parent) {
    setObjectName(QStringLiteral("fTodoView"));
    setWindowTitle(QStringLiteral("یادآور"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setLayoutDirection(Qt::RightToLeft);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    RzMemo1 = new QPlainTextEdit(this);
    RzMemo1->setObjectName(QStringLiteral("RzMemo1"));
    // The memo takes everything except the 30-pixel button strip, with 2-pixel margins: 254 by
    // 122.
    RzMemo1->setGeometry(2, 2, kWidth - 4, kHeight - kButtonHeight - 4);
    RzMemo1->setReadOnly(true);
    RzMemo1->setFrameShape(QFrame::Panel);
    RzMemo1->setFrameShadow(QFrame::Sunken);
    QPalette memo = RzMemo1->palette();
    memo.setColor(QPalette::Text, ui::ColorToQColor(ui::clNavy));
    memo.setColor(QPalette::Base, ui::ColorToQColor(ui::clGradientInactiveCaption));
    RzMemo1->setPalette(memo);
    RzMemo1->installEventFilter(this);
    // Lines read from the right, as the Persian lines they mostly are.
    QTextOption option = RzMemo1->document()->defaultTextOption();
    option.setTextDirection(Qt::RightToLeft);
    option.setAlignment(Qt::AlignRight);
    RzMemo1->document()->setDefaultTextOption(option);

    AdvGlowButton1 = new QPushButton(QStringLiteral("متوجه شدم"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    AdvGlowButton1->setGeometry(0, kHeight - kButtonHeight, kWidth, kButtonHeight);
    QObject::connect(AdvGlowButton1, &QPushButton::clicked, this, [this] { close(); });
}

void TfTodoView::FormShow() { PlaceAtCorner(); }

void TfTodoView::PlaceAtCorner() {
    // The frame size, not the client size, is both used for placement and remembered, so a later
    // change of decoration can be detected.
    FPlacedBy = frameSize();
    move(TfPray::CornerPosition(ui::DesktopWorkArea(), FPlacedBy));
}

void TfTodoView::PlaceAgainIfReframed() {
    // FPlacedBy is invalid before the first placement. A move that keeps the same frame size,
    // including the one PlaceAtCorner itself causes, places nothing again, so there is no
    // recursion.
    if (isVisible() && FPlacedBy.isValid() && frameSize() != FPlacedBy) PlaceAtCorner();
}

void TfTodoView::moveEvent(QMoveEvent* Event) {
    ui::TForm::moveEvent(Event);
    PlaceAgainIfReframed();
}

void TfTodoView::resizeEvent(QResizeEvent* Event) {
    ui::TForm::resizeEvent(Event);
    PlaceAgainIfReframed();
}

void TfTodoView::FormClose(ui::TCloseAction& Action) {
    (void)Action;
    // Closing the player also ends any sound the alarm started.
    MediaPlayer1.Close();
}

bool TfTodoView::eventFilter(QObject* Watched, QEvent* Event) {
    // Escape in the memo closes the window and is consumed; other keys go on to the base filter.
    if (Watched == RzMemo1 && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return ui::TForm::eventFilter(Watched, Event);
}

}  // namespace app
