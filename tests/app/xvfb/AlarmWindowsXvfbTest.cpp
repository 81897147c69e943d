// The call-to-prayer and to-do alarm windows on a real X server, with a
// window manager (openbox, which frames a window only after it is shown)
// and without one: each whole, its frame too, at the bottom-right corner
// of the work area; screenshots of each.
#include <gtest/gtest.h>

#include <memory>

#include <QTemporaryDir>

#include "app/alarms/uPray.h"
#include "app/alarms/uTodoView.h"
#include "platform/ui/base/ShapedForm.h"
#include "platform/ui/base/WindowPlacement.h"
#include "tests/app/support/WindowManager.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using namespace app;

class AlarmWindows : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            FWm = std::make_unique<apptest::TWindowManager>(FHome.path());
            ASSERT_TRUE(FWm->Started()) << "openbox is missing (scripts/setup installs it)";
            ASSERT_TRUE(xvfb::RunUntil([] { return ui::WindowManagerRuns(); }, 10000)) << "openbox did not start";
        } else {
            ASSERT_FALSE(ui::WindowManagerRuns());
        }
    }
    void TearDown() override {
        FWm.reset();
        xvfb::RunUntil([] { return !ui::WindowManagerRuns(); }, 10000);
    }
    QString Shot(const char* Name) const {
        return xvfb::ScreenshotPath((std::string(Name) + (GetParam() ? "-openbox" : "")).c_str());
    }

    QTemporaryDir FHome;
    std::unique_ptr<apptest::TWindowManager> FWm;
};

TEST_P(AlarmWindows, CallAndToDoWindowsStandWholeAtTheBottomRightCorner) {
    const QRect work = ui::DesktopWorkArea();
    TfPray pray;
    pray.AzanState = true;
    pray.AzanLabel->setText(QStringLiteral("اذان ظهر به افق"));
    pray.CityLabel->setText(QStringLiteral("تهران"));
    ASSERT_TRUE(xvfb::ShowAndWait(pray));
    // Frameless: the window is its own frame.
    EXPECT_EQ(xvfb::ServerGeometry(pray), QRect(work.right() - 159, work.bottom() - 207, 160, 208));
    xvfb::GrabScreen().copy(QRect(work.right() - 199, work.bottom() - 247, 200, 248)).save(Shot("pray-call"));

    pray.AzanState = false;
    pray.AzanLabel->setText(QStringLiteral("10 دقیقه\r\n تا اذان مغرب"));
    pray.CityLabel->setText(QStringLiteral("به افق تهران"));
    xvfb::Settle();
    xvfb::GrabScreen().copy(QRect(work.right() - 199, work.bottom() - 247, 200, 248)).save(Shot("pray-reminder"));
    pray.close();

    TfTodoView todo;
    todo.RzMemo1->appendPlainText(QStringLiteral("تاریخ: 1402/01/05"));
    todo.RzMemo1->appendPlainText(QStringLiteral("ساعت: 12:00"));
    todo.RzMemo1->appendPlainText(QStringLiteral("شرح یادآور: جلسه با مدیر مدرسه"));
    ASSERT_TRUE(xvfb::ShowAndWait(todo));
    const auto atCorner = [&] {
        const QRect frame = todo.frameGeometry();
        return frame.right() == work.right() && frame.bottom() == work.bottom();
    };
    // A window manager frames it after the show: the frame, once known,
    // stands at the corner.
    EXPECT_TRUE(xvfb::RunUntil([&] { return (!GetParam() || todo.frameSize() != todo.size()) && atCorner(); },
                               20000))
        << "frame " << todo.frameGeometry().x() << "," << todo.frameGeometry().y() << " "
        << todo.frameGeometry().width() << "x" << todo.frameGeometry().height();
    xvfb::Settle();
    // The server's own reading of the window's inside: within the frame,
    // so within the work area.
    const QRect inside = xvfb::ServerGeometry(todo);
    EXPECT_TRUE(todo.frameGeometry().contains(inside)) << inside.x() << "," << inside.y();
    EXPECT_TRUE(work.contains(todo.frameGeometry()));
    xvfb::GrabScreen().copy(QRect(work.right() - 299, work.bottom() - 219, 300, 220)).save(Shot("todo-alarm"));
    todo.close();
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, AlarmWindows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("NoWindowManager");
                         });

}  // namespace
