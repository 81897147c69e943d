#include "platform/ui/base/Application.h"

#include <QString>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/WindowModality.h"

namespace ui {

namespace {
void SetUnlessSet(const char* name, const char* value) {
    if (qEnvironmentVariableIsEmpty(name)) qputenv(name, value);
}
}  // namespace

void PrepareDesktopEnvironment() {
    // Wayland sessions often name their own platform for every Qt program;
    // a Wayland window cannot place itself, so the program goes through
    // XWayland instead. Other explicit choices (offscreen, vnc) stand.
    if (qEnvironmentVariable("QT_QPA_PLATFORM").contains(QLatin1String("wayland"), Qt::CaseInsensitive))
        qputenv("QT_QPA_PLATFORM", "xcb");
    SetUnlessSet("QT_QPA_PLATFORM", "xcb");
    SetUnlessSet("QT_MEDIA_BACKEND", "ffmpeg");
}

void PrepareHeadlessEnvironment() {
    SetUnlessSet("QT_QPA_PLATFORM", "offscreen");
    SetUnlessSet("QT_MEDIA_BACKEND", "ffmpeg");
}

TQtApplication::TQtApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Only closing the gadget ends the program; hiding the last window
    // (it slides into the tray) must not.
    setQuitOnLastWindowClosed(false);
    setLayoutDirection(Qt::RightToLeft);
    InstallWindowModality();
}

bool TQtApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

void HandleException(std::exception_ptr error) noexcept {
    try {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const rtl::EAbort&) {
            return;
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        } catch (...) {
            text = QStringLiteral("Unknown error");
        }
        Messages().Error(text);
    } catch (...) {
        // The error box itself failed (out of memory, no display): there is
        // nobody left to tell, and unwinding into the toolkit is worse.
    }
}

}  // namespace ui
