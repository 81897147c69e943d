// A window manager (openbox) on the test's X server, ended (and waited
// for) with the object, its settings in a home folder of the test's own;
// and a window's frame as the X server has it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QString>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/ui/base/WindowPlacement.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace apptest {

// The window's frame read on the X server rather than from the toolkit:
// where the window stands on the root window, grown by the frame extents
// the window manager announces on it (none without one).
inline QRect ServerFrame(const QWidget& W) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return {};
    xcb_connection_t* c = x11->connection();
    const auto id = static_cast<xcb_window_t>(W.winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr), &std::free);
    if (!size || !at) return {};
    static constexpr char kExtents[] = "_NET_FRAME_EXTENTS";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kExtents - 1, kExtents), nullptr), &std::free);
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (atom) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> extents(
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
            &std::free);
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents.get()) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(extents.get()));
            left = v[0], right = v[1], top = v[2], bottom = v[3];
        }
    }
    return QRect(at->dst_x - int(left), at->dst_y - int(top), size->width + int(left + right),
                 size->height + int(top + bottom));
}

// A helper program of the test's own (a window manager, a panel), its
// settings in the test's home folder, ended (and waited for) with the
// object.
class THelperProcess {
public:
    THelperProcess(const QString& Program, const QStringList& Arguments, const QString& Home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), Home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home + QStringLiteral("/config"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProgram(Program);
        FProcess.setArguments(Arguments);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.setStandardOutputFile(QProcess::nullDevice());
        FProcess.start();
    }
    ~THelperProcess() {
        if (FProcess.state() == QProcess::NotRunning) return;
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    THelperProcess(const THelperProcess&) = delete;
    THelperProcess& operator=(const THelperProcess&) = delete;
    bool Started() { return FProcess.waitForStarted(5000); }

private:
    QProcess FProcess;
};

class TWindowManager : public THelperProcess {
public:
    explicit TWindowManager(const QString& Home)
        : THelperProcess(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, Home) {}

    // The manager frames the windows shown from now on. It announces
    // itself before it has finished starting, and a window mapped in
    // between can be lost to it for good: a probe window is shown, and
    // shown afresh, until the manager has framed it.
    bool ManagesWindows() {
        QWidget probe;
        probe.resize(40, 30);
        for (int round = 0; round < 20; ++round) {
            probe.show();
            if (xvfb::RunUntil([&] { return ServerFrame(probe).size() != probe.size(); }, 1500)) return true;
            probe.hide();
        }
        return false;
    }
};

// A test run twice: with openbox framing the windows (parameter true) and
// with no window manager at all. The manager's settings live in a home
// folder of the test's own, and it is gone before the next test starts.
class TWithAndWithoutWindowManager : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) {
            FWm = std::make_unique<TWindowManager>(FHome.path());
            ASSERT_TRUE(FWm->Started()) << "openbox is missing (scripts/setup installs it)";
            ASSERT_TRUE(xvfb::RunUntil([] { return ui::WindowManagerRuns(); }, 10000)) << "openbox did not start";
            ASSERT_TRUE(FWm->ManagesWindows()) << "openbox frames no window";
        } else {
            ASSERT_FALSE(ui::WindowManagerRuns());
        }
    }
    void TearDown() override {
        FWm.reset();
        xvfb::RunUntil([] { return !ui::WindowManagerRuns(); }, 10000);
    }

    QTemporaryDir FHome;
    std::unique_ptr<TWindowManager> FWm;
};

}  // namespace apptest
