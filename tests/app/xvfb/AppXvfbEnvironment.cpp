// The toolkit application of the program's window tests: on X11 (xcb)
// only, started by tests/platform/ui/xvfb/run-under-xvfb; with the font
// substitutes the program installs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QFont>

#include "platform/ui/base/Application.h"
#include "platform/ui/base/Fonts.h"

namespace {

class AppXvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb") || qEnvironmentVariableIsEmpty("DISPLAY")) {
            std::fprintf(stderr, "test_app_xvfb needs an X server: run it as tests/platform/ui/xvfb/run-under-xvfb "
                                 "test_app_xvfb (ctest does)\n");
            std::exit(1);
        }
        ui::PrepareDesktopEnvironment();
        FApp = std::make_unique<ui::TQtApplication>(FArgc, FArgv);
        ui::InstallFontSubstitutions();
        QApplication::setFont(QFont(QStringLiteral("Tahoma"), 8));
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[14] = "test_app_xvfb";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<ui::TQtApplication> FApp;
};

::testing::Environment* const kAppXvfbEnvironment = ::testing::AddGlobalTestEnvironment(new AppXvfbEnvironment);

}  // namespace

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libavutil.so\n"; }
