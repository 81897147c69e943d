// The toolkit's application object and the platform choices made before
// it starts. Its notify() is the last line of the exception barrier
// (Barrier.h): whatever a handler lets escape is shown there and the event
// loop goes on.
#pragma once

#include <QApplication>

#include "platform/ui/base/Barrier.h"

namespace ui {

// Sets what must be chosen before the toolkit starts, unless the
// environment already chose it: the X11 platform (so that shaped windows
// can place themselves partly off-screen; a Wayland choice is replaced, the
// program then runs through XWayland) and the media back-end that decodes
// mp3 and wav with the libraries Qt Multimedia itself depends on.
void PrepareDesktopEnvironment();
// The same for headless runs: the offscreen platform unless one is set.
void PrepareHeadlessEnvironment();

// Installs, with the application, the platform's rule for modal windows
// (WindowModality.h).
class TQtApplication final : public QApplication {
public:
    TQtApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
