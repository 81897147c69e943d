// The one toolkit application of the ui test executable. Tests run on the
// offscreen platform unless the environment names another one (the window
// tests that need a real X server run in their own executable under Xvfb).
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "platform/ui/base/Application.h"

namespace {

class UiTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // No sound server, whatever this machine runs: the sound server is
        // looked for in a private runtime folder and where nothing listens.
        qputenv("XDG_RUNTIME_DIR", FRuntime.path().toUtf8());
        qputenv("PULSE_SERVER", (FRuntime.path() + QStringLiteral("/no-sound-server")).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", FRuntime.path().toUtf8());
        qputenv("PIPEWIRE_RUNTIME_DIR", FRuntime.path().toUtf8());
        ui::PrepareHeadlessEnvironment();
        FApp = std::make_unique<ui::TQtApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    QTemporaryDir FRuntime;
    int FArgc = 1;
    char FName[8] = "test_ui";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<ui::TQtApplication> FApp;
};

::testing::Environment* const kUiTestEnvironment = ::testing::AddGlobalTestEnvironment(new UiTestEnvironment);

}  // namespace

// Qt Multimedia's ffmpeg back-end (Qt 6.4) leaves the option dictionaries
// it hands to libavformat unfreed; the leak is theirs, small and once per
// opened file. Everything else still counts.
extern "C" const char* __lsan_default_suppressions() { return "leak:libavutil.so\n"; }
