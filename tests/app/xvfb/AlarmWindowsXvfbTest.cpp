// The call-to-prayer and to-do alarm windows on a real X server, with a
// window manager (openbox, which frames a window only after it is shown)
// and without one: each whole, its frame too, at the bottom-right corner
// of the work area; screenshots of each. A message box's title whole in
// its frame.
#include <gtest/gtest.h>

#include <memory>

#include <QMessageBox>
#include <QTemporaryDir>

#include "app/alarms/uPray.h"
#include "app/alarms/uTodoView.h"
#include "platform/ui/base/Messages.h"
#include "platform/ui/base/ShapedForm.h"
#include "platform/ui/base/WindowPlacement.h"
#include "tests/app/support/WindowManager.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using namespace app;

using apptest::ServerFrame;

QString Text(const QRect& R) {
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height());
}

class AlarmWindows : public apptest::TWithAndWithoutWindowManager {
protected:
    QString Shot(const char* Name) const {
        return xvfb::ScreenshotPath((std::string(Name) + (GetParam() ? "-openbox" : "")).c_str());
    }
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
    // A window manager frames it after the show: the frame, once there,
    // stands whole at the corner.
    const auto atCorner = [&] {
        const QRect frame = ServerFrame(todo);
        return (!GetParam() || frame.size() != todo.size()) && frame.right() == work.right() &&
               frame.bottom() == work.bottom();
    };
    EXPECT_TRUE(xvfb::RunUntil(atCorner, 20000))
        << "frame " << Text(ServerFrame(todo)).toStdString() << ", the toolkit's "
        << Text(todo.frameGeometry()).toStdString();
    xvfb::Settle();
    EXPECT_TRUE(work.contains(ServerFrame(todo))) << Text(ServerFrame(todo)).toStdString();
    xvfb::GrabScreen().copy(QRect(work.right() - 299, work.bottom() - 219, 300, 220)).save(Shot("todo-alarm"));
    todo.close();
}

// A box with a short text under a long title, as the alarms' boxes have:
// framed by a window manager, the frame as wide as the whole title needs.
TEST_P(AlarmWindows, AShortMessageShowsItsWholeTitle) {
    std::unique_ptr<QMessageBox> box(ui::NewMessageBox(ui::TMsgKind::Information, QStringLiteral("انجام شد"),
                                                       QStringLiteral("تقویم Toravelin - یادآوری کارها"),
                                                       ui::TMsgButtons::Ok));
    ASSERT_TRUE(xvfb::ShowAndWait(*box));
    EXPECT_TRUE(xvfb::RunUntil([&] { return !GetParam() || ServerFrame(*box).size() != box->size(); }, 20000));
    xvfb::Settle();
    EXPECT_GE(ServerFrame(*box).width(), ui::TitleWidthOf(*box)) << Text(ServerFrame(*box)).toStdString();
    xvfb::GrabScreen().copy(ServerFrame(*box)).save(Shot("message-short-text"));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, AlarmWindows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("NoWindowManager");
                         });

}  // namespace
