/*
 * Checks that a TExitWhenShown probe calls its callback exactly once, after the first paint of the
 * window it names by title or by object name. PaintCount counts a widget's paints through an event
 * filter, and ProcessUntil pumps events until a condition holds or five seconds pass.
 * ShowAndSettle waits for the first paint and then for a queued call, so anything posted during
 * that paint has run before the count is read.
 */
#include "platform/ui/base/ExitWhenShown.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QWidget>

#include <functional>

#include "tests/platform/ui/base/SavedVariable.h"

namespace {

// Counts the paints of one widget.
class PaintCount final : public QObject {
public:
    explicit PaintCount(QWidget& Widget) { Widget.installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) ++Count;
        // Returning false lets the paint still reach the widget.
        return false;
    }
};

// Runs the event loop until Done or a few seconds have gone.
bool ProcessUntil(const std::function<bool()>& Done) {
    QDeadlineTimer deadline(5000);
    while (!Done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// Shows the window, waits for its paint, then runs what was queued by then.
void ShowAndSettle(QWidget& Window) {
    PaintCount paints(Window);
    Window.show();
    ASSERT_TRUE(ProcessUntil([&] { return paints.Count > 0; }));
    bool settled = false;
    // A queued call runs only after the events posted before it, so any reaction the probe posted
    // on the paint is done once it runs.
    QMetaObject::invokeMethod(&paints, [&] { settled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(ProcessUntil([&] { return settled; }));
}

TEST(ExitWhenShown, ReportsOnceAfterTheNamedWindowsFirstPaintOnly) {
    int shown = 0;
    ui::TExitWhenShown probe(QStringLiteral("Toravelin"), [&] { ++shown; });
    QWidget other;
    other.setObjectName(QStringLiteral("fOther"));
    ShowAndSettle(other);
    EXPECT_EQ(shown, 0) << "another window's paint counted";

    QWidget gadget;
    gadget.setWindowTitle(QStringLiteral("Toravelin"));
    ShowAndSettle(gadget);
    EXPECT_EQ(shown, 1);
    gadget.hide();
    // Hiding and showing again brings a new paint, but the callback must not run a second time.
    ShowAndSettle(gadget);
    EXPECT_EQ(shown, 1) << "a later paint counted again";
}

TEST(ExitWhenShown, NamesTheWindowByObjectNameToo) {
    int shown = 0;
    ui::TExitWhenShown probe(QStringLiteral("fMenu"), [&] { ++shown; });
    QWidget gadget;
    gadget.setObjectName(QStringLiteral("fMenu"));
    ShowAndSettle(gadget);
    EXPECT_EQ(shown, 1);
}

TEST(ExitWhenShown, NothingWithoutTheSetting) {
    const uitest::SavedVariable setting(ui::kExitWhenShownVariable);
    qunsetenv(ui::kExitWhenShownVariable);
    // With the variable unset, FromEnvironment makes no probe at all.
    EXPECT_EQ(ui::TExitWhenShown::FromEnvironment(), nullptr);
}

}  // namespace
