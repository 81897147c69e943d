/*
 * Implements the desktop wait window and the event gating around an engine operation. ShowWindow
 * disables every other visible, enabled top-level window and remembers the active one; HideWindow
 * and the destructor re-enable them. ProcessOwnEvents runs one pass of the event loop, with timers
 * and socket notifiers excluded, while an application-wide filter drops user input aimed at other
 * windows. MinimizeApplication minimises the visible windows and watches them, so the first
 * restore brings them all back and tells TWaitWindow.
 */
#include "platform/ui/hooks/desktop/WaitForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "platform/ui/base/BidiText.h"

namespace ui {

namespace {

// The user-input events the gate holds back. Close is included, so another window cannot be closed
// while an operation runs.
bool IsUserInput(QEvent::Type Type) {
    switch (Type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

TfrmWait::TfrmWait(TWaitWindow& Window) : LWindow(Window) {
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    // A dialog border without border icons, above every other window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    // The engine's own window, in its own language.
    setLayoutDirection(Qt::LeftToRight);
    // The size is fixed because the children below are placed at absolute positions within 312 by
    // 118 pixels.
    setFixedSize(312, 118);
    setCursor(Qt::WaitCursor);

    lMessage = new QLabel(QStringLiteral("Wait..."), this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setAlignment(Qt::AlignCenter);
    lMessage->setWordWrap(true);
    lMessage->setGeometry(8, 6, 296, 40);
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setRange(0, 100);
    pb->setValue(0);
    pb->setTextVisible(false);
    pb->setGeometry(8, 50, 296, 18);
    btnCancel = new QPushButton(QStringLiteral("Abort"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(168, 80, 136, 28);
    btnCancel->setDefault(true);
    btnBgMode = new QPushButton(QStringLiteral("Background Mode"), this);
    btnBgMode->setObjectName(QStringLiteral("btnBgMode"));
    btnBgMode->setGeometry(8, 80, 136, 28);
    // The dialog shows the wait cursor; the buttons override it so they still look pressable.
    for (QPushButton* Button : {btnCancel, btnBgMode}) Button->setCursor(Qt::ArrowCursor);
    connect(btnCancel, &QPushButton::clicked, this, [this] { LWindow.AbortPressed(); });
    connect(btnBgMode, &QPushButton::clicked, this, [this] { LWindow.BackgroundPressed(); });

    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        QRect Frame(QPoint(0, 0), size());
        Frame.moveCenter(Screen->availableGeometry().center());
        move(Frame.topLeft());
    }
}

// If destroyed during a gate pass, it first removes the application filter, and it detaches from
// any windows still minimised, because this object is the filter. It then re-enables the windows
// it disabled.
TfrmWait::~TfrmWait() {
    if (FGating) qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& Window : FMinimized)
        if (Window) Window->removeEventFilter(this);
    EnableOthers();
}

void TfrmWait::SetMessage(const std::string& Text) {
    lMessage->setText(DirectedLines(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()))));
}

void TfrmWait::SetPosition(int32_t Percent) { pb->setValue(Percent); }

void TfrmWait::ShowWindow() {
    // The window active before showing is remembered so HideWindow can give focus back to it.
    EActiveWindow = QApplication::activeWindow();
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        // Windows that are already disabled are skipped and not recorded, so EnableOthers never
        // enables a window that something else disabled.
        if (Window == this || !Window->isVisible() || !Window->isEnabled()) continue;
        Window->setEnabled(false);
        EWindowList.emplace_back(Window);
    }
    show();
    raise();
    activateWindow();
    // Focus on Abort makes Enter and Space press it.
    btnCancel->setFocus();
}

void TfrmWait::HideWindow() {
    hide();
    EnableOthers();
    if (EActiveWindow) EActiveWindow->activateWindow();
    EActiveWindow = nullptr;
}

void TfrmWait::EnableOthers() {
    // QPointer entries become null when their window is destroyed, so such windows are skipped.
    for (const QPointer<QWidget>& Window : EWindowList)
        if (Window) Window->setEnabled(true);
    EWindowList.clear();
}

void TfrmWait::MinimizeApplication() {
    for (QWidget* Window : QApplication::topLevelWidgets()) {
        // Windows that are already minimised are neither watched nor recorded.
        if (Window == this || !Window->isVisible() || Window->isMinimized()) continue;
        Window->installEventFilter(this);
        FMinimized.emplace_back(Window);
        Window->showMinimized();
    }
}

// For example, a key press to a child widget of this dialog passes, because that widget's window()
// is this dialog, while a click on the main window is dropped. Receivers that are neither widgets
// nor windows get every event.
bool TfrmWait::Delivers(QObject* Receiver, const QEvent* Event) const {
    if (!IsUserInput(Event->type())) return true;
    if (auto* Widget = qobject_cast<QWidget*>(Receiver)) return Widget->window() == this;
    if (auto* Window = qobject_cast<QWindow*>(Receiver)) return Window == windowHandle();
    return true;
}

void TfrmWait::ProcessOwnEvents() {
    // Nothing of its own to press while it is neither shown nor waiting for
    // the program to come back from the background.
    if ((!isVisible() && FMinimized.empty()) || FGating) return;
    FGating = true;
    qApp->installEventFilter(this);
    // Runs a single pass over pending events. Timers and socket notifiers are excluded, so they
    // wait for the program's own loop.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
    qApp->removeEventFilter(this);
    FGating = false;
}

bool TfrmWait::eventFilter(QObject* Watched, QEvent* Event) {
    // A window-state change on a watched window while minimised windows are recorded. The event
    // itself is never swallowed.
    if (Event->type() == QEvent::WindowStateChange && !FMinimized.empty()) {
        auto* Window = qobject_cast<QWidget*>(Watched);
        if (Window && !Window->isMinimized()) {
            // The program comes back as a whole, as it went.
            const std::vector<QPointer<QWidget>> Restored = std::move(FMinimized);
            FMinimized.clear();
            for (const QPointer<QWidget>& Other : Restored) {
                if (!Other) continue;
                Other->removeEventFilter(this);
                if (Other != Window && Other->isMinimized()) Other->showNormal();
            }
            LWindow.ApplicationRestored();
        }
        return false;
    }
    // Outside a gate pass, and for delivered events, everything goes on to the base filter.
    if (FGating && !Delivers(Watched, Event)) return true;
    return QDialog::eventFilter(Watched, Event);
}

// Escape calls reject. Routing it to AbortPressed keeps the dialog open until the operation ends
// it.
void TfrmWait::reject() { LWindow.AbortPressed(); }

void TfrmWait::closeEvent(QCloseEvent* Event) { Event->ignore(); }

}  // namespace ui
