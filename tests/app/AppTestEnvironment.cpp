// The test executable's process-wide objects, as the program has them: the
// SQL engine's runtime (storage, sessions and "Default", the expression
// grammar) and one toolkit application on the offscreen platform.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/base/Application.h"
#include "platform/ui/base/Fonts.h"
#include "tests/support/SqlRuntimeEnvironment.h"

namespace {

class AppTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ui::PrepareHeadlessEnvironment();
        FApp = std::make_unique<ui::TQtApplication>(FArgc, FArgv);
        // The fonts the designs name, as the program installs them.
        ui::InstallFontSubstitutions();
    }
    void TearDown() override { FApp.reset(); }

private:
    int FArgc = 1;
    char FName[9] = "test_app";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<ui::TQtApplication> FApp;
};

::testing::Environment* const kAppTestEnvironment = ::testing::AddGlobalTestEnvironment(new AppTestEnvironment);

}  // namespace

// Qt Multimedia's ffmpeg back-end leaves the option dictionaries it hands to
// libavformat unfreed (theirs, small, once per opened file).
extern "C" const char* __lsan_default_suppressions() { return "leak:libavutil.so\n"; }
