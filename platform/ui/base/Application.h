// The toolkit's application object and the program-wide exception barrier.
//
// Qt is not exception-safe: an exception that unwinds through its event
// dispatch leaves it in an undefined state. Every handler the program runs
// from an event is therefore called through Guarded(), and notify() below
// catches whatever still escapes, so that an error ends only the handler
// that raised it and is shown in the program's error box, as the desktop
// platform of the original design did.
#pragma once

#include <exception>
#include <utility>

#include <QApplication>

namespace ui {

// Sets what must be chosen before the toolkit starts, unless the
// environment already chose it: the X11 platform (so that shaped windows
// can place themselves partly off-screen, also in a Wayland session through
// XWayland) and the media back-end that decodes mp3 and wav with the
// libraries Qt Multimedia itself depends on.
void PrepareDesktopEnvironment();
// The same for headless runs: the offscreen platform unless one is set.
void PrepareHeadlessEnvironment();

class TQtApplication final : public QApplication {
public:
    TQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the exception's message in the error box (an rtl::EAbort is
// silent, as it ends an operation the user cancelled). Never throws.
void HandleException(std::exception_ptr error) noexcept;

// Runs an event handler so that no exception leaves it; returns false when
// the handler raised (the error was then shown).
template <class F>
bool Guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

}  // namespace ui
