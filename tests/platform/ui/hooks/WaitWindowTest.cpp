/*
 * Tests TWaitWindow against a TFixedClock that moves only on Advance and a TScriptedUiHooks
 * installed for the test's lifetime, which records "show", "hide" and "minimize" in WaitEvents and
 * can abort or go to the background at a set percent. Show never displays anything at once; the
 * first Progress report at or after 500 ms decides whether the window appears, and it does only
 * when the work is at most half done. Progress returns false once the operation is aborted.
 * Background mode hides the window until ApplicationRestored restarts the 500 ms wait. A last test
 * checks the default hooks' cautious answers with no scripted hooks in place.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Clock.h"
#include "platform/ui/hooks/ScriptedUiHooks.h"
#include "platform/ui/hooks/WaitWindow.h"

namespace ui {
namespace {

// A wait window over scripted hooks and a clock that moves only when told.
class WaitWindowTest : public ::testing::Test {
protected:
    // Members are built in declaration order. Clock comes before UseClock, which installs it.
    // Script's nullptr initializer runs before Hooks, whose MakeHooks sets Script; if Script were
    // declared after Hooks, it would be reset to nullptr.
    WaitWindowTest() : Clock(0), UseClock(Clock), Hooks(MakeHooks()) {}

    std::unique_ptr<TUiHooks> MakeHooks() {
        auto Made = std::make_unique<TScriptedUiHooks>();
        // Script keeps a raw pointer to read and script the hooks, while ownership passes through
        // the returned unique_ptr to Hooks.
        Script = Made.get();
        return Made;
    }
    bool Shown() const {
        int Balance = 0;
        // "show" counts +1 and "hide" counts -1; other events such as "minimize" count 0. For
        // example, show, hide, show gives 1, so the window counts as shown.
        for (const auto& e : Script->WaitEvents) Balance += e == "show" ? 1 : e == "hide" ? -1 : 0;
        return Balance > 0;
    }

    rtl::FixedClock Clock;
    rtl::ScopedClock UseClock;
    TScriptedUiHooks* Script = nullptr;
    TScopedUiHooks Hooks;
};

TEST_F(WaitWindowTest, ShownOnlyWhenAtMostHalfDoneAfter500ms) {
    struct {
        const char* Case;
        uint64_t WaitMs;
        int32_t Percent;
        bool Shown;
    } const Cases[] = {
        {"quick operation", 499, 10, false},
        {"slow and early", 500, 10, true},
        {"slow at exactly half", 800, 50, true},
        {"slow but past half", 800, 51, false},
    };
    for (const auto& c : Cases) {
        // Clearing the events makes Shown count only this case's window.
        Script->WaitEvents.clear();
        TWaitWindow Window;
        Window.Show("Rebuilding");
        EXPECT_FALSE(Shown()) << c.Case << ": never at once";
        Clock.Advance(c.WaitMs);
        // Progress returns true because nothing aborts in these cases. The decision falls between
        // 499 ms and 500 ms, and between 50 % and 51 %.
        EXPECT_TRUE(Window.Progress(c.Percent)) << c.Case;
        EXPECT_EQ(Shown(), c.Shown) << c.Case;
        EXPECT_EQ(Window.IsShown(), c.Shown) << c.Case;
        Window.Close();
        EXPECT_FALSE(Shown()) << c.Case;
        EXPECT_TRUE(Window.IsClosed()) << c.Case;
    }
}

TEST_F(WaitWindowTest, LateProgressPastTheDelayDoesNotShowAWindowThatMissedItsTime) {
    TWaitWindow Window;
    Window.Show("Compacting");
    Clock.Advance(600);
    // The first report after the delay shows 70 %, which is past half, so the window stays hidden.
    EXPECT_TRUE(Window.Progress(70));
    EXPECT_FALSE(Window.IsShown());
    // The wait is over: going back under half later shows nothing either.
    Clock.Advance(600);
    // At 1200 ms the report drops to 20 %, but the window still stays hidden: only the first
    // report after the delay could show it.
    EXPECT_TRUE(Window.Progress(20));
    EXPECT_FALSE(Window.IsShown());
}

TEST_F(WaitWindowTest, AbortStopsTheOperationAtItsNextReport) {
    Script->AbortAtPercent = 30;
    TWaitWindow Window;
    Window.Show("Repairing");
    std::vector<int32_t> Reached;
    for (int32_t p = 0; p <= 100; p += 10) {
        Clock.Advance(100);
        // The script aborts at 30 %, so Progress(30) returns false, and only 0, 10 and 20 are
        // recorded.
        if (!Window.Progress(p)) break;
        Reached.push_back(p);
    }
    EXPECT_EQ(Reached, (std::vector<int32_t>{0, 10, 20}));
    EXPECT_TRUE(Window.Terminated());
    // A new Show starts afresh.
    Window.Show("Again");
    EXPECT_FALSE(Window.Terminated());
}

TEST_F(WaitWindowTest, BackgroundModeHidesAndRestoreStartsTheWaitOver) {
    Script->BackgroundAtPercent = 10;
    TWaitWindow Window;
    Window.Show("Changing password");
    Clock.Advance(500);
    // At 500 ms and 10 %, the script chooses background mode. The window is not shown, and the
    // last recorded event is "minimize".
    EXPECT_TRUE(Window.Progress(10));
    EXPECT_FALSE(Window.IsShown());
    EXPECT_EQ(Script->WaitEvents.back(), "minimize");
    Clock.Advance(1000);
    EXPECT_TRUE(Window.Progress(20));
    EXPECT_FALSE(Window.IsShown()) << "stays hidden while the program is in the background";

    // Restoring keeps the message but restarts the 500 ms wait from now. The report right after it
    // shows nothing; the one 500 ms later shows the window.
    Window.ApplicationRestored();
    EXPECT_EQ(Window.Message(), "Changing password");
    EXPECT_TRUE(Window.Progress(25));
    EXPECT_FALSE(Window.IsShown()) << "not at once after the restore";
    Clock.Advance(500);
    EXPECT_TRUE(Window.Progress(30));
    EXPECT_TRUE(Window.IsShown());
    Window.Close();
    EXPECT_FALSE(Shown());
}

TEST(SilentUiHooks, AnswerCautiouslyAndAskNothing) {
    struct {
        TMsgDlgButtons Buttons;
        TModalResult Answer;
    } const Cases[] = {
        {mbYes | mbNo, mrNo}, {mbOK | mbCancel, mrCancel}, {mbOK, mrOk}, {mbYes, mrYes}, {0, mrNone},
    };
    // Each buttons/answer pair in Cases is checked: Yes|No answers No, OK|Cancel answers Cancel, a
    // single button answers with that button, and no buttons answers mrNone.
    for (const auto& c : Cases) EXPECT_EQ(UiHooks().MessageBox("?", mtConfirmation, c.Buttons), c.Answer);
    std::string Password = "unchanged";
    // The password dialog returns false, and Password keeps its value.
    EXPECT_FALSE(UiHooks().PasswordDialog("", Password));
    EXPECT_EQ(Password, "unchanged");
}

}  // namespace
}  // namespace ui
