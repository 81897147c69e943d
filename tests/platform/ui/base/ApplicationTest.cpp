/*
 * Checks how PrepareDesktopEnvironment sets the toolkit platform and media back-end in the
 * environment.
 */
#include "platform/ui/base/Application.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include "tests/platform/ui/base/SavedVariable.h"

namespace {

using uitest::SavedVariable;

TEST(Application, TheDesktopRunsOnX11UnlessAnotherNonWaylandPlatformWasChosen) {
    SavedVariable platform("QT_QPA_PLATFORM");
    SavedVariable media("QT_MEDIA_BACKEND");
    struct Case {
        const char* Given;  // nullptr: not set
        const char* Used;
    };
    // Unset, empty and wayland values become xcb, while xcb and offscreen stay. Each pass clears
    // QT_MEDIA_BACKEND, which must then come back as ffmpeg.
    for (const Case& c : {Case{nullptr, "xcb"}, Case{"", "xcb"}, Case{"wayland", "xcb"}, Case{"wayland-egl", "xcb"},
                          Case{"xcb", "xcb"}, Case{"offscreen", "offscreen"}}) {
        SCOPED_TRACE(c.Given ? c.Given : "(unset)");
        if (c.Given) qputenv("QT_QPA_PLATFORM", c.Given);
        else qunsetenv("QT_QPA_PLATFORM");
        qunsetenv("QT_MEDIA_BACKEND");
        ui::PrepareDesktopEnvironment();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.Used));
        EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("ffmpeg"));
    }
    // A back-end already named is kept.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    ui::PrepareDesktopEnvironment();
    EXPECT_EQ(qgetenv("QT_MEDIA_BACKEND"), QByteArray("gstreamer"));
}

}  // namespace
