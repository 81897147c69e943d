// The toolkit application of the window tests: on X11 (xcb) only. Started
// by run-under-xvfb, which sets DISPLAY and the platform; run elsewhere it
// stops at once with a message instead of testing a platform that cannot
// place or shape windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QFont>
#include <QGuiApplication>

#include "platform/ui/base/Application.h"
#include "platform/ui/base/Fonts.h"

namespace {

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "test_ui_xvfb needs an X server: run it as tests/platform/ui/xvfb/run-under-xvfb "
                                 "test_ui_xvfb (ctest does)\n");
            std::exit(1);
        }
        ui::PrepareDesktopEnvironment();
        FApp = std::make_unique<ui::TQtApplication>(FArgc, FArgv);
        ui::InstallFontSubstitutions();
        QApplication::setFont(QFont(QStringLiteral("Tahoma"), 10));
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[13] = "test_ui_xvfb";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<ui::TQtApplication> FApp;
};

::testing::Environment* const kXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

}  // namespace

// Qt's X11 platform connects to the session bus through libdbus, which
// keeps a buffer for the life of the process; Qt Multimedia's ffmpeg
// back-end leaks its option dictionaries (see the same note in test_ui).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libavutil.so\n"; }
