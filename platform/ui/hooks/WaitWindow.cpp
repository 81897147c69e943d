/*
 * Decides when a long operation's wait window appears and disappears, passing each drawing step to
 * a view taken from the hooks in force when the window is built. Show arms the delay, and each
 * Progress checks it against the clock before letting the view deliver its buttons. The view
 * reports button presses and the program's restore back through the Pressed and Restored calls.
 */
#include "platform/ui/hooks/WaitWindow.h"

#include <algorithm>

#include "platform/rtl/Clock.h"

namespace ui {

TWaitWindow::TWaitWindow() : FView(UiHooks().CreateWaitView(*this)) {}

TWaitWindow::~TWaitWindow() {
    if (FIsShown && FView) FView->HideWindow();
}

void TWaitWindow::Show(const std::string& Text) {
    FMessage = Text;
    FView->SetMessage(Text);
    FTerminated = false;
    FIsShown = false;
    FIsClosed = false;
    FInBackground = false;
    FTimerOn = true;
    FTimerStart = rtl::CurrentClock().TickCount();
}

bool TWaitWindow::Progress(int32_t Percent) {
    // For example, 120 becomes 100, and the view is told only when the percent changes.
    Percent = std::clamp(Percent, 0, 100);
    if (Percent != FPosition) {
        FPosition = Percent;
        FView->SetPosition(Percent);
    }
    if (FTimerOn && rtl::CurrentClock().TickCount() - FTimerStart >= ShowDelayMs) ShowTimerTick();
    FView->ProcessOwnEvents();
    return !FTerminated;
}

void TWaitWindow::ShowTimerTick() {
    FTimerOn = false;
    // The delay is checked only once: at 60% after 500 ms the window stays hidden, ShowNow aside,
    // until a restore starts the wait again.
    if (!FIsClosed && !FInBackground && FPosition <= ShowLimitPercent) SetShown(true);
}

void TWaitWindow::SetShown(bool Value) {
    FTimerOn = false;
    if (Value == FIsShown) return;
    if (Value)
        FView->ShowWindow();
    else
        FView->HideWindow();
    FIsShown = Value;
}

void TWaitWindow::ShowNow() {
    if (!FIsClosed && !FInBackground) SetShown(true);
    FView->ProcessOwnEvents();
}

void TWaitWindow::BackgroundPressed() {
    SetShown(false);
    FInBackground = true;
    FView->MinimizeApplication();
}

void TWaitWindow::ApplicationRestored() {
    if (!FInBackground || FIsClosed) return;
    // Starts over as after Show: the window comes back after the delay if
    // the operation is still at most half done.
    Show(FMessage);
}

void TWaitWindow::Close() {
    FInBackground = false;
    SetShown(false);
    FIsClosed = true;
}

}  // namespace ui
