/*
 * Checks that a TDesktopServices object installs its clock, application font, digit-drawing style
 * and application title while it lives, and puts the previous ones back when it is destroyed. The
 * previous state is recorded first, checked against inside the inner scope, and compared again
 * after that scope ends.
 */
#include "platform/ui/base/DesktopServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QMessageBox>

#include <memory>

#include "platform/ui/base/Messages.h"
#include "platform/ui/base/PersianDigitsStyle.h"

namespace {

TEST(DesktopServices, InstallsTheClockTheFontsTheStyleAndTheTitleAndTakesThemBack) {
    // The earlier clock, font and style are recorded so the state after destruction can be
    // compared with them.
    const rtl::Clock* before = &rtl::CurrentClock();
    const QFont fontBefore = QApplication::font();
    const QString styleBefore = QApplication::style()->name();
    {
        ui::TDesktopServices services(QStringLiteral("Toravelin"));
        EXPECT_EQ(&rtl::CurrentClock(), &services.Clock());
        EXPECT_EQ(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
        EXPECT_EQ(QApplication::font().pointSize(), 8);
        EXPECT_EQ(ui::ApplicationTitle(), QStringLiteral("Toravelin"));
        // The installed style must be a TPersianDigitsStyle that wraps the style that was in place
        // before; names are compared ignoring case.
        const auto* digits = dynamic_cast<ui::TPersianDigitsStyle*>(QApplication::style());
        ASSERT_NE(digits, nullptr);
        EXPECT_EQ(digits->baseStyle()->name().toLower(), styleBefore.toLower());
        // Boxes without a caption of their own carry the program's title.
        std::unique_ptr<QMessageBox> box(ui::NewMessageBox(ui::TMsgKind::Error, QStringLiteral("x"), {}, ui::TMsgButtons::Ok));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Toravelin"));
    }
    EXPECT_EQ(&rtl::CurrentClock(), before);
    EXPECT_EQ(QApplication::font(), fontBefore);
    // After destruction the wrapper must be gone and the earlier style back in place.
    EXPECT_EQ(dynamic_cast<ui::TPersianDigitsStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::style()->name().toLower(), styleBefore.toLower());
}

}  // namespace
