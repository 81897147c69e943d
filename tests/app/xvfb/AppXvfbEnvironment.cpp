// The toolkit application of the program's window tests: on X11 (xcb)
// only, started by tests/platform/ui/xvfb/run-under-xvfb; with the font
// substitutes and the digits' style the program installs, no sound server
// and no session bus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QFont>
#include <QTemporaryDir>

#include "platform/ui/base/Application.h"
#include "platform/ui/base/Fonts.h"
#include "platform/ui/base/PersianDigitsStyle.h"

namespace {

class AppXvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "test_app_xvfb needs an X server: run it as tests/platform/ui/xvfb/run-under-xvfb "
                                 "test_app_xvfb (ctest does)\n");
            std::exit(1);
        }
        // A desktop with no sound server at all and no session bus, whatever
        // this machine runs: the sound server is looked for in a private
        // runtime folder and at an address where nothing listens, and the
        // tray icon docks by the X11 tray protocol.
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toUtf8());
        qputenv("PULSE_SERVER", (FRuntime.path() + QStringLiteral("/no-sound-server")).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", FRuntime.path().toUtf8());
        qputenv("PIPEWIRE_RUNTIME_DIR", FRuntime.path().toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + FRuntime.path() + QStringLiteral("/no-session-bus")).toUtf8());
        ui::PrepareDesktopEnvironment();
        FApp = std::make_unique<ui::TQtApplication>(FArgc, FArgv);
        ui::InstallFontSubstitutions();
        QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
        QApplication::setStyle(new ui::TPersianDigitsStyle);
    }
    void TearDown() override { FApp.reset(); }

private:
    QTemporaryDir FRuntime;
    int FArgc = 1;
    char FName[14] = "test_app_xvfb";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<ui::TQtApplication> FApp;
};

::testing::Environment* const kAppXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new AppXvfbEnvironment);

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libavutil.so\n"; }
