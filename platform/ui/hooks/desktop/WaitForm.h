// The engine's wait window on the desktop: caption "Please Wait...", a
// label, a progress bar and the buttons "Abort" and "Background Mode",
// always on top. When and why it shows is TWaitWindow's; this is only what
// the user sees and presses.
//
// While it shows, the program's other windows are disabled, and while an
// engine operation runs it delivers only this window's input: it never runs
// the program's timers (alarms, the clock) or network notifiers, and drops
// the user's input to every other window, since the engine is in the middle
// of an operation that those events could re-enter. Timers that fall due
// meanwhile fire once the operation returns to the program's own loop.
//
// Background Mode minimises the program's windows; restoring any of them
// tells the logic, which starts its wait over.
#pragma once

#include <vector>

#include <QPointer>
#include <QDialog>

#include "platform/ui/hooks/WaitWindow.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class TfrmWait final : public QDialog, public TWaitView {
public:
    explicit TfrmWait(TWaitWindow& Window);
    ~TfrmWait() override;

    void SetMessage(const std::string& Text) override;
    void SetPosition(int32_t Percent) override;
    void ShowWindow() override;
    void HideWindow() override;
    void MinimizeApplication() override;
    void ProcessOwnEvents() override;

    QLabel* lMessage = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* pb = nullptr;
    QPushButton* btnBgMode = nullptr;

    // Whether an event is one this window lets through while an operation
    // runs: anything but the user's input, and the user's input to itself.
    bool Delivers(QObject* Receiver, const QEvent* Event) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // Escape presses Abort; closing from the title bar does nothing (the
    // operation closes the window when it ends).
    void reject() override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void EnableOthers();

    TWaitWindow& LWindow;
    // The windows disabled while it shows, and the one active before it.
    std::vector<QPointer<QWidget>> EWindowList;
    QPointer<QWidget> EActiveWindow;
    // The windows minimised by Background Mode, watched for their restore.
    std::vector<QPointer<QWidget>> FMinimized;
    bool FGating = false;
};

}  // namespace ui
