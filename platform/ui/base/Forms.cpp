/*
 * Runs modal windows on a nested event loop, gives each window a one-time first-show hook and
 * close handling that hides, minimises or ends the program, and keeps the application object that
 * owns every created object. Handlers run through Guarded; a false result from it refuses a close.
 * The current application is one static pointer that its constructor sets and its destructor
 * clears.
 */
#include "platform/ui/base/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QShortcut>

namespace ui {

namespace {
TApplication*& Current() {
    static TApplication* application = nullptr;
    return application;
}
}  // namespace

TApplication* Application() { return Current(); }

TForm::TForm(QWidget* parent) : QWidget(parent) {}

TForm::~TForm() {
    // A window destroyed while its modal loop runs ends that loop instead of leaving it running.
    if (FModalLoop) FModalLoop->quit();
}

int TForm::ShowModal() {
    FModalResult = mrNone;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    FModalLoop = &loop;
    Activate();
    // The loop runs only if no handler during Activate already set a result or hid the window;
    // otherwise ShowModal returns at once.
    if (FModalResult == mrNone && isVisible()) loop.exec(QEventLoop::DialogExec);
    FModalLoop = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    return FModalResult;
}

void TForm::SetModalResult(int result) {
    FModalResult = result;
    if (FModalLoop && result != mrNone) FModalLoop->quit();
}

void TForm::Activate() {
    show();
    raise();
    activateWindow();
}

void TForm::Show() {
    // Shown without taking the keyboard from what the user is doing; a
    // later Activate still gives it the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    raise();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void TForm::SetCloseOnEscape(bool on) {
    if (on == (FEscape != nullptr)) return;
    if (!on) {
        delete FEscape;
        FEscape = nullptr;
        return;
    }
    FEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    FEscape->setContext(Qt::WindowShortcut);
    QObject::connect(FEscape, &QShortcut::activated, this, [this] { close(); });
}

void TForm::setVisible(bool visible) {
    if (visible && !FFirstShown) {
        FFirstShown = true;
        Guarded([&] { FormFirstShow(); });
    }
    QWidget::setVisible(visible);
}

void TForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = TCloseAction::caHide;
    // A close handler that fails cancels the close, as if it had asked for caNone.
    if (!Guarded([&] { FormClose(action); })) action = TCloseAction::caNone;
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    if (action == TCloseAction::caMinimize) {
        event->ignore();
        showMinimized();
        return;
    }
    // caFree is a hide too: the application owns every window until it ends.
    event->accept();
    if (FModalLoop) {
        // A result set before the close is kept; otherwise closing a modal window gives mrCancel.
        if (FModalResult == mrNone) FModalResult = mrCancel;
        FModalLoop->quit();
        return;
    }
    TApplication* app = Application();
    if (app && app->MainForm() == this) app->Terminate();
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Guarded([&] { FormShow(); });
}

bool TForm::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate) Guarded([&] { FormActivate(); });
    return handled;
}

TApplication::TApplication() { Current() = this; }

TApplication::~TApplication() {
    while (!FObjects.empty()) FObjects.pop_back();
    if (Current() == this) Current() = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TCreatable> object, TForm* form) {
    // Only the first form adopted becomes main; data modules pass a null form and never do.
    if (form && !FMainForm) FMainForm = form;
    FObjects.push_back(std::move(object));
}

void TApplication::Run() {
    if (FTerminated) return;
    FRunning = true;
    QCoreApplication::exec();
    FRunning = false;
}

void TApplication::Terminate() {
    FTerminated = true;
    // Called before Run, this only sets the flag, and Run then returns at once.
    if (FRunning) QCoreApplication::quit();
}

}  // namespace ui
