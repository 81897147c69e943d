// The call-to-prayer and to-do alarm windows on a real X server: both at
// the bottom-right corner of the work area; screenshots of each.
#include <gtest/gtest.h>

#include "app/alarms/uPray.h"
#include "app/alarms/uTodoView.h"
#include "platform/ui/base/ShapedForm.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using namespace app;

TEST(AlarmWindowsXvfb, CallAndToDoWindowsStandAtTheBottomRightCorner) {
    const QRect work = ui::DesktopWorkArea();
    TfPray pray;
    pray.AzanState = true;
    pray.AzanLabel->setText(QStringLiteral("اذان ظهر به افق"));
    pray.CityLabel->setText(QStringLiteral("تهران"));
    ASSERT_TRUE(xvfb::ShowAndWait(pray));
    EXPECT_EQ(xvfb::ServerGeometry(pray), QRect(work.right() - 159, work.bottom() - 207, 160, 208));
    xvfb::GrabScreen().copy(QRect(work.right() - 199, work.bottom() - 247, 200, 248)).save(
        xvfb::ScreenshotPath("pray-call"));

    pray.AzanState = false;
    pray.AzanLabel->setText(QStringLiteral("10 دقیقه\r\n تا اذان مغرب"));
    pray.CityLabel->setText(QStringLiteral("به افق تهران"));
    xvfb::Settle();
    xvfb::GrabScreen().copy(QRect(work.right() - 199, work.bottom() - 247, 200, 248)).save(
        xvfb::ScreenshotPath("pray-reminder"));
    pray.close();

    TfTodoView todo;
    todo.RzMemo1->appendPlainText(QStringLiteral("تاریخ: 1402/01/05"));
    todo.RzMemo1->appendPlainText(QStringLiteral("ساعت: 12:00"));
    todo.RzMemo1->appendPlainText(QStringLiteral("شرح یادآور: جلسه با مدیر مدرسه"));
    ASSERT_TRUE(xvfb::ShowAndWait(todo));
    const QRect frame = todo.frameGeometry();
    EXPECT_EQ(frame.right(), work.right());
    EXPECT_EQ(frame.bottom(), work.bottom());
    xvfb::GrabScreen().copy(QRect(work.right() - 299, work.bottom() - 219, 300, 220)).save(
        xvfb::ScreenshotPath("todo-alarm"));
    todo.close();
}

}  // namespace
