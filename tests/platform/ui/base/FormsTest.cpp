/*
 * Tests for the form framework, where TApplication::CreateForm builds a window or data module and
 * runs its creation handler behind a barrier. That barrier shows any error through the message
 * service and lets start-up go on. The tests also cover how the main window is chosen, Run and
 * Terminate, ShowModal, and the show and activation handlers. Each test makes its own TApplication
 * before creating forms. The fixture's fake message service records every box the framework would
 * show, so tests count and read boxes instead of clicking them.
 */
#include "platform/ui/base/Forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/FakeMessages.h"

namespace {

// Records the steps its creation handler got through; throws at a given one.
struct Steps {
    // Step numbers in the order handlers reached them: StepModule adds 1 to 3, PlainForm adds 10.
    std::vector<int> Done;
};

// Its creation handler records steps 1, 2, 3 and throws at step FFailAt, so failAt 2 leaves Done
// as {1}; a value outside 1 to 3 never throws.
class StepModule : public ui::TDataModule {
public:
    StepModule(Steps& steps, int failAt) : FSteps(steps), FFailAt(failAt) {}

protected:
    void DataModuleCreate() override {
        for (int step = 1; step <= 3; ++step) {
            if (step == FFailAt) throw rtl::Exception("Database file '/x/LumbraxDB.VOZ' does not exist");
            FSteps.Done.push_back(step);
        }
    }

private:
    // Held by reference, so the Steps object must outlive the module.
    Steps& FSteps;
    int FFailAt;
};

// FormCreate adds 10 to the given Steps or throws EAbort when abort is set; FormClose counts calls
// and hands back Action, so a test chooses caHide or caNone.
class PlainForm : public ui::TForm {
public:
    explicit PlainForm(Steps* steps = nullptr, bool abort = false) : FSteps(steps), FAbort(abort) {}
    int Closes = 0;
    ui::TCloseAction Action = ui::TCloseAction::caHide;

protected:
    void FormCreate() override {
        if (FAbort) throw rtl::EAbort("Operation aborted");
        if (FSteps) FSteps->Done.push_back(10);
    }
    void FormClose(ui::TCloseAction& action) override {
        ++Closes;
        action = Action;
    }

private:
    Steps* FSteps;
    bool FAbort;
};

// Counts its show and activation handlers; the activation handler fails
// when told to.
class WatchedForm : public ui::TForm {
public:
    int Shows = 0;
    int Activations = 0;
    bool FailActivation = false;
    int FirstShows = 0;
    // Records isVisible at the moment the first-show handler runs; the tests expect false, meaning
    // the handler runs before the window appears.
    bool VisibleAtFirstShow = false;
    bool FailFirstShow = false;

protected:
    void FormFirstShow() override {
        ++FirstShows;
        VisibleAtFirstShow = isVisible();
        if (FailFirstShow) throw rtl::Exception("picture missing");
    }
    void FormShow() override { ++Shows; }
    void FormActivate() override {
        ++Activations;
        if (FailActivation) throw rtl::Exception("activation failed");
    }
};

class ThrowingConstructor : public ui::TForm {
public:
    // With the constructor throwing, CreateForm has no object to keep or make the main window.
    ThrowingConstructor() { throw rtl::Exception("cannot build"); }
};

// Scoped is declared after Fake, so Fake is built first and destroyed last; while Scoped lives,
// calls through ui::Messages() reach Fake, as the last test shows.
struct FormsTest : ::testing::Test {
    ui::TFakeMessages Fake;
    ui::ScopedMessages Scoped{Fake};
};

TEST_F(FormsTest, AnErrorInACreationHandlerIsShownAndStartUpGoesOn) {
    Steps steps;
    ui::TApplication app;
    // CreateForm passes its arguments on to StepModule's constructor.
    StepModule* dm = app.CreateForm<StepModule>(steps, 2);
    ASSERT_NE(dm, nullptr);  // kept, its handler stopped at the failing step
    EXPECT_EQ(steps.Done, std::vector<int>({1}));
    ASSERT_EQ(Fake.ShownBoxes().size(), 1u);
    EXPECT_EQ(Fake.ShownBoxes()[0].Kind, ui::TMsgKind::Error);
    EXPECT_EQ(Fake.ShownBoxes()[0].Text, QStringLiteral("Database file '/x/LumbraxDB.VOZ' does not exist"));

    // The next window is still created and, as the first window, becomes
    // the main one (the data module is no window).
    PlainForm* first = app.CreateForm<PlainForm>(&steps);
    PlainForm* second = app.CreateForm<PlainForm>(&steps);
    // 1 from the module's handler, then 10 from each form's FormCreate.
    EXPECT_EQ(steps.Done, std::vector<int>({1, 10, 10}));
    EXPECT_EQ(app.MainForm(), first);
    EXPECT_NE(app.MainForm(), second);
}

TEST_F(FormsTest, AFailedConstructionGivesNoObjectAndNoDanglingMainWindow) {
    ui::TApplication app;
    EXPECT_EQ(app.CreateForm<ThrowingConstructor>(), nullptr);
    ASSERT_EQ(Fake.ShownBoxes().size(), 1u);
    EXPECT_EQ(Fake.ShownBoxes()[0].Text, QStringLiteral("cannot build"));
    EXPECT_EQ(app.MainForm(), nullptr);
    PlainForm* next = app.CreateForm<PlainForm>();
    EXPECT_EQ(app.MainForm(), next);
}

TEST_F(FormsTest, AnAbortIsSilent) {
    ui::TApplication app;
    EXPECT_NE(app.CreateForm<PlainForm>(nullptr, true), nullptr);
    EXPECT_TRUE(Fake.ShownBoxes().empty());
}

TEST_F(FormsTest, QuitBeforeTheEventLoopStartsEndsRunAtOnce) {
    ui::TApplication app;
    app.CreateForm<PlainForm>();
    // Terminate before Run makes Run return without processing events, so the zero-delay timer
    // below never fires inside it.
    app.Terminate();  // as a creation handler that offers an update does
    bool loopRan = false;
    QTimer::singleShot(0, [&] { loopRan = true; });
    QObject scope;  // the safety net dies with the test, so it cannot end a later loop
    // A safety net that ends the loop after two seconds if Run does not return; parented to scope
    // so it is deleted with the test.
    QTimer::singleShot(2000, &scope, [] { QCoreApplication::quit(); });
    app.Run();
    EXPECT_FALSE(loopRan);
    // Gives the pending zero-delay timer its turn while loopRan, which it captures by reference,
    // still exists.
    QCoreApplication::processEvents();
}

TEST_F(FormsTest, ClosingTheMainWindowEndsTheLoopAndAnyOtherOnlyHides) {
    ui::TApplication app;
    PlainForm* main = app.CreateForm<PlainForm>();
    PlainForm* other = app.CreateForm<PlainForm>();
    main->show();
    other->show();
    bool otherHidden = false;
    // Runs inside the loop: closing the other form only hides it and leaves Terminated false;
    // closing the main form then ends Run.
    QTimer::singleShot(0, [&] {
        other->close();
        otherHidden = !other->isVisible() && !app.Terminated();
        main->close();
    });
    bool stillRunning = false;
    QObject scope;
    // If this fires, closing the main window did not end the loop.
    QTimer::singleShot(5000, &scope, [&] {
        stillRunning = true;
        QCoreApplication::quit();
    });
    app.Run();
    EXPECT_TRUE(otherHidden);
    EXPECT_FALSE(stillRunning);
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(main->Closes, 1);
    EXPECT_EQ(other->Closes, 1);
}

TEST_F(FormsTest, ShowModalReturnsTheResultSetOrCancelOnClose) {
    ui::TApplication app;
    app.CreateForm<PlainForm>();
    PlainForm* dialog = app.CreateForm<PlainForm>();

    // The result is set from inside ShowModal's own loop; setting it ends ShowModal with that
    // value and hides the dialog.
    QTimer::singleShot(0, [&] { dialog->SetModalResult(ui::mrOk); });
    EXPECT_EQ(dialog->ShowModal(), ui::mrOk);
    EXPECT_FALSE(dialog->isVisible());

    // Closing without a result makes ShowModal return mrCancel.
    QTimer::singleShot(0, [&] { dialog->close(); });
    EXPECT_EQ(dialog->ShowModal(), ui::mrCancel);

    // A close handler that refuses keeps the dialog up; a result still ends it.
    dialog->Action = ui::TCloseAction::caNone;
    QTimer::singleShot(0, [&] {
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        dialog->SetModalResult(ui::mrYes);
    });
    EXPECT_EQ(dialog->ShowModal(), ui::mrYes);
    EXPECT_FALSE(app.Terminated());
}

TEST_F(FormsTest, AnErrorThatEscapesAnEventHandlerIsShownAndTheLoopGoesOn) {
    ui::TApplication app;
    int after = 0;
    // The exception escapes a timer callback; the application's barrier shows it as one box, and
    // the loop keeps running until the 10 ms timer terminates it.
    QTimer::singleShot(0, [] { throw rtl::Exception("handler failed"); });
    QTimer::singleShot(10, [&] {
        ++after;
        app.Terminate();
    });
    app.Run();
    EXPECT_EQ(after, 1);
    ASSERT_EQ(Fake.ShownBoxes().size(), 1u);
    EXPECT_EQ(Fake.ShownBoxes()[0].Text, QStringLiteral("handler failed"));
}

TEST_F(FormsTest, ActivateShowsTheWindowAndRunsItsHandlersBehindTheBarrier) {
    ui::TApplication app;
    WatchedForm* form = app.CreateForm<WatchedForm>();
    form->FailActivation = true;
    // Activate shows the form and runs FormShow and FormActivate; the activation error becomes one
    // box and the window stays visible.
    form->Activate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Shows, 1);
    EXPECT_EQ(form->Activations, 1);
    ASSERT_EQ(Fake.ShownBoxes().size(), 1u);
    EXPECT_EQ(Fake.ShownBoxes()[0].Text, QStringLiteral("activation failed"));
    // Shows stays 1 because the form is already visible and active.
    form->Activate();  // already shown and active: no second show
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Shows, 1);
}

TEST_F(FormsTest, TheFirstShowHandlerRunsOnceBeforeTheWindowIsSeen) {
    ui::TApplication app;
    WatchedForm* form = app.CreateForm<WatchedForm>();
    WatchedForm* other = app.CreateForm<WatchedForm>();
    EXPECT_EQ(form->FirstShows, 0) << "creation leaves it to the first show";
    form->FailFirstShow = true;
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->FirstShows, 1);
    // False: the first-show handler ran before the window was visible, and its error did not stop
    // the window from opening.
    EXPECT_FALSE(form->VisibleAtFirstShow);
    EXPECT_TRUE(form->isVisible()) << "a failed preparation is shown and the window still opens";
    ASSERT_EQ(Fake.ShownBoxes().size(), 1u);
    EXPECT_EQ(Fake.ShownBoxes()[0].Text, QStringLiteral("picture missing"));
    form->hide();
    // After hide and Activate, FirstShows stays 1: the handler runs once per form.
    form->Activate();
    EXPECT_EQ(form->FirstShows, 1);

    // A modal show is a first show as well.
    QTimer::singleShot(0, other, [other] { other->SetModalResult(ui::mrOk); });
    EXPECT_EQ(other->ShowModal(), ui::mrOk);
    EXPECT_EQ(other->FirstShows, 1);
    EXPECT_FALSE(other->VisibleAtFirstShow);
}

TEST_F(FormsTest, TheFakeAnswersFromItsScriptAndCountsWhatItWasNotToldTo) {
    // One scripted answer: the first YesNo consumes it and returns true; the second finds none,
    // returns false and counts as one unscripted box.
    Fake.Answer(ui::mrYes);
    EXPECT_TRUE(ui::Messages().YesNo(QStringLiteral("آیا مایل به دانلود می باشید")));
    EXPECT_FALSE(ui::Messages().YesNo(QStringLiteral("دوباره؟")));
    ui::Messages().Beep();
    ui::Messages().ShowMessage(QStringLiteral("هیچ موردی یافت نشد!"));
    EXPECT_EQ(Fake.Unscripted(), 1);
    EXPECT_EQ(Fake.Beeps(), 1);
    // Three boxes, two questions and one message; the beep is counted separately and adds no box.
    ASSERT_EQ(Fake.ShownBoxes().size(), 3u);
    EXPECT_EQ(Fake.ShownBoxes()[0].Buttons, ui::TMsgButtons::YesNo);
    EXPECT_EQ(Fake.ShownBoxes()[2].Kind, ui::TMsgKind::Plain);
    EXPECT_EQ(Fake.ShownBoxes()[2].Text, QStringLiteral("هیچ موردی یافت نشد!"));
}

}  // namespace
