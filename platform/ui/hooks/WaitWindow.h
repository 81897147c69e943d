// The wait window of a long engine operation (a rebuild, a table's
// maintenance): the logic, without a toolkit. The desktop draws it through a
// TWaitView made by the hooks in force.
//
// The operation calls Show with its text, then Progress at every step, then
// Close. The window appears only when the operation is still at most half
// done 500 ms after Show (or after the program was restored from the
// background), so quick operations never flash a window. The original
// design let a platform timer decide that and let the platform process all
// pending messages at every step, which ran the program's timers (alarms,
// the clock) inside the engine's operation. Here the 500 ms are measured
// on the injectable clock at each progress report, and the view is asked to
// deliver only its own window's input: nothing else runs inside the engine.
//
// Abort sets Terminated; the operation sees it in the result of its next
// Progress call. Background Mode hides the window and minimises the
// program; when the program is restored the wait starts over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/hooks/UiHooks.h"

namespace ui {

class TWaitWindow {
public:
    // The delay before the window appears.
    static constexpr uint64_t ShowDelayMs = 500;
    // Past this progress the window is not shown any more.
    static constexpr int32_t ShowLimitPercent = 50;

    // Its view from the hooks in force; nothing shown yet.
    TWaitWindow();
    ~TWaitWindow();
    TWaitWindow(const TWaitWindow&) = delete;
    TWaitWindow& operator=(const TWaitWindow&) = delete;

    // Sets the label, clears Terminated, starts the 500 ms wait; the window
    // itself is not shown yet.
    void Show(const std::string& Text);
    // Sets the progress bar, shows the window when its time has come, lets
    // the window's own buttons be pressed. False when the user aborted.
    bool Progress(int32_t Percent);
    // Hides the window for good.
    void Close();
    // Shows the window at once, without the 500 ms wait (an operation that
    // must be seen from its start, as the repair of a file at open).
    void ShowNow();

    // The view reports its buttons and the program's restore here.
    void AbortPressed() { FTerminated = true; }
    void BackgroundPressed();
    void ApplicationRestored();

    bool Terminated() const { return FTerminated; }
    bool IsShown() const { return FIsShown; }
    bool IsClosed() const { return FIsClosed; }
    int32_t Position() const { return FPosition; }
    const std::string& Message() const { return FMessage; }

private:
    void ShowTimerTick();
    void SetShown(bool Value);

    std::unique_ptr<TWaitView> FView;
    std::string FMessage = "Wait...";
    int32_t FPosition = 0;
    bool FTerminated = false;
    bool FIsShown = false;
    bool FIsClosed = false;
    // The wait for showing runs (ShowTimer enabled) and when it started.
    bool FTimerOn = false;
    uint64_t FTimerStart = 0;
    // In the background since Background Mode until restored.
    bool FInBackground = false;
};

}  // namespace ui
