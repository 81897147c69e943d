#include "platform/ui/base/DesktopServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>

#include <memory>

#include "platform/ui/base/Messages.h"

namespace {

TEST(DesktopServices, InstallsTheClockTheFontsAndTheTitleAndTakesThemBack) {
    const rtl::Clock* before = &rtl::CurrentClock();
    const QFont fontBefore = QApplication::font();
    {
        ui::TDesktopServices services(QStringLiteral("Toravelin"));
        EXPECT_EQ(&rtl::CurrentClock(), &services.Clock());
        EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(QApplication::font().pointSize(), 8);
        EXPECT_EQ(ui::ApplicationTitle(), QStringLiteral("Toravelin"));
        // Boxes without a caption of their own carry the program's title.
        std::unique_ptr<QMessageBox> box(ui::NewMessageBox(ui::TMsgKind::Error, QStringLiteral("x"), {}, ui::TMsgButtons::Ok));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Toravelin"));
    }
    EXPECT_EQ(&rtl::CurrentClock(), before);
    EXPECT_EQ(QApplication::font(), fontBefore);
}

}  // namespace
