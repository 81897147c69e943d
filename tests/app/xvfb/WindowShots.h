// Screenshots of the program's windows under Xvfb: a window shown as it
// is, and a window that an action shows modally as the program does,
// checked to stand in the middle of the work area (no window manager
// places it there under Xvfb) before it is shot and closed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/ui/base/ShapedForm.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace apptest {

inline void Shoot(QWidget& Window, const char* Name) {
    ASSERT_TRUE(xvfb::ShowAndWait(Window));
    xvfb::GrabScreen().copy(xvfb::ServerGeometry(Window)).save(xvfb::ScreenshotPath(Name));
}

inline void ExpectCentred(const QWidget& Window, const char* Name) {
    const QRect at = xvfb::ServerGeometry(Window);
    const QPoint middle = ui::DesktopWorkArea().center();
    EXPECT_LE(std::abs(at.center().x() - middle.x()), 2) << Name << " stands at " << at.x() << "," << at.y();
    EXPECT_LE(std::abs(at.center().y() - middle.y()), 2) << Name << " stands at " << at.x() << "," << at.y();
}

// Runs Open, which shows a window of type W modally; once the server shows
// it, checks that it is centred, shoots it and closes it.
template <class W>
void ShootModal(const std::function<void()>& Open, const char* Name) {
    bool seen = false;
    QObject guard;
    QTimer::singleShot(0, &guard, [&] {
        W* window = nullptr;
        xvfb::RunUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* c = dynamic_cast<W*>(w); c && c->isVisible() && c->windowHandle()->isExposed()) window = c;
                return window != nullptr;
            },
            60000);
        ASSERT_NE(window, nullptr) << Name;
        seen = true;
        xvfb::Settle();
        ExpectCentred(*window, Name);
        xvfb::GrabScreen().copy(xvfb::ServerGeometry(*window)).save(xvfb::ScreenshotPath(Name));
        window->close();
    });
    Open();
    EXPECT_TRUE(seen) << Name;
}

}  // namespace apptest
