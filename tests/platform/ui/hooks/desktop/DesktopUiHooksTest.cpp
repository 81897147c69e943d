// The desktop's forms of the engine's hooks on the offscreen platform: the
// boxes go through the program's message service, the password dialog
// hands back what was typed only on OK, and the wait window shows, disables
// the other windows, lets only its own buttons be pressed and never runs the
// program's timers inside an operation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/rtl/Clock.h"
#include "platform/ui/base/BidiText.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/WindowModality.h"
#include "platform/ui/hooks/WaitWindow.h"
#include "platform/ui/hooks/desktop/DesktopUiHooks.h"
#include "platform/ui/hooks/desktop/PassDialog.h"
#include "platform/ui/hooks/desktop/WaitForm.h"

namespace ui {
namespace {

class DesktopUiHooksTest : public ::testing::Test {
protected:
    // Boxes installs Messages as the message service and Hooks installs the desktop hooks; both
    // come after the objects they take.
    DesktopUiHooksTest() : Clock(0), UseClock(Clock), Boxes(Messages), Hooks(std::make_unique<TDesktopUiHooks>()) {}

    // Runs Act on the modal dialog once it is up.
    static void WhenModal(std::function<void(TVOZPassDialog&)> Act) {
        // singleShot(0) queues Act, so it runs only once PasswordDialog's modal loop processes
        // events. An ASSERT failure inside the lambda returns from the lambda only.
        QTimer::singleShot(0, [Act] {
            auto* Dialog = dynamic_cast<TVOZPassDialog*>(ui::ActiveModalWindow());
            ASSERT_NE(Dialog, nullptr);
            Act(*Dialog);
        });
    }
    static void Click(QWidget* Target) {
        const QPointF At(2, 2);
        // The press and release are posted, not sent. They are delivered only when some event loop
        // runs, such as inside the next Progress report.
        QCoreApplication::postEvent(Target, new QMouseEvent(QEvent::MouseButtonPress, At, Target->mapToGlobal(At),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(Target, new QMouseEvent(QEvent::MouseButtonRelease, At, Target->mapToGlobal(At),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    static TfrmWait* FormOf(const TWaitWindow&) {
        // The argument is ignored. The first top-level TfrmWait is returned, so each test must
        // have only one wait form alive.
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* Form = dynamic_cast<TfrmWait*>(W)) return Form;
        return nullptr;
    }

    rtl::FixedClock Clock;
    rtl::ScopedClock UseClock;
    TFakeMessages Messages;
    ScopedMessages Boxes;
    TScopedUiHooks Hooks;
};

TEST_F(DesktopUiHooksTest, EngineBoxesAreTheProgramsBoxes) {
    struct {
        const char* Case;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        // Boxes whose only button is OK need no scripted answer and return mrOk. A Yes/No question
        // returns whatever answer is scripted.
        int Scripted;  // mrNone: no answer scripted
        TMsgKind Kind;
        TMsgButtons Shown;
        TModalResult Result;
    } const Cases[] = {
        {"repair question, Yes", mtConfirmation, mbYes | mbNo, mrYes, TMsgKind::Confirmation, TMsgButtons::YesNo, mrYes},
        {"repair question, No", mtConfirmation, mbYes | mbNo, mrNo, TMsgKind::Confirmation, TMsgButtons::YesNo, mrNo},
        {"conversion notice", mtInformation, mbOK, mrNone, TMsgKind::Information, TMsgButtons::Ok, mrOk},
        {"repair log", mtWarning, mbOK, mrNone, TMsgKind::Warning, TMsgButtons::Ok, mrOk},
        {"design-time error", mtError, mbOK, mrNone, TMsgKind::Error, TMsgButtons::Ok, mrOk},
    };
    for (const auto& c : Cases) {
        Messages.Clear();
        if (c.Scripted != mrNone) Messages.Answer(c.Scripted);
        EXPECT_EQ(MessageDlg("Database file was not correctly closed last time.", c.Type, c.Buttons), c.Result)
            << c.Case;
        ASSERT_EQ(Messages.ShownBoxes().size(), 1u) << c.Case;
        EXPECT_EQ(Messages.ShownBoxes()[0].Kind, c.Kind) << c.Case;
        EXPECT_EQ(Messages.ShownBoxes()[0].Buttons, c.Shown) << c.Case;
        EXPECT_EQ(Messages.ShownBoxes()[0].Text, QStringLiteral("Database file was not correctly closed last time."));
        EXPECT_EQ(Messages.Unscripted(), 0) << c.Case;
    }
}

TEST_F(DesktopUiHooksTest, PasswordDialogGivesTheTextOnlyOnOk) {
    std::string Password = "before";
    WhenModal([](TVOZPassDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Database authentication"));
        EXPECT_EQ(Dialog.lbName->text(), ui::DirectedLines(QStringLiteral("Data")));
        EXPECT_EQ(Dialog.Label1->text(), QStringLiteral("Password:"));
        EXPECT_EQ(Dialog.Pass->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(Dialog.Pass->text().isEmpty());
        EXPECT_TRUE(Dialog.cbOk->isDefault());
        // The dialog has a fixed size of 216 by 118.
        EXPECT_EQ(Dialog.size(), QSize(216, 118));
        Dialog.Pass->setText(QStringLiteral("Kv7Lb-رمز"));
        // Clicking OK hands back exactly the text typed in Pass.
        Dialog.cbOk->click();
    });
    EXPECT_TRUE(UiHooks().PasswordDialog("Data", Password));
    EXPECT_EQ(Password, "Kv7Lb-رمز");

    for (const char* How : {"Cancel", "closed"}) {
        Password = "before";
        WhenModal([How](TVOZPassDialog& Dialog) {
            Dialog.Pass->setText(QStringLiteral("typed"));
            // Both Cancel and closing the window return false and leave Password as it was, even
            // though text was typed.
            if (std::string(How) == "Cancel") Dialog.cbCancel->click();
            else Dialog.close();
        });
        EXPECT_FALSE(UiHooks().PasswordDialog("", Password)) << How;
        EXPECT_EQ(Password, "before") << How;
    }
}

TEST_F(DesktopUiHooksTest, WaitWindowShowsLateDisablesTheOthersAndAborts) {
    QWidget Other;
    Other.show();
    TWaitWindow Window;
    // The wait form exists as soon as TWaitWindow is constructed, before Show, and starts with its
    // default title and message.
    TfrmWait* Form = FormOf(Window);
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Please Wait..."));
    EXPECT_EQ(Form->lMessage->text(), QStringLiteral("Wait..."));

    Window.Show("Repairing table tbToDo");
    EXPECT_TRUE(Window.Progress(5));
    EXPECT_FALSE(Form->isVisible()) << "not before 500 ms";
    // At 500 ms the report shows the form on top, with the message, the bar at 10 %, and the other
    // window disabled.
    Clock.Advance(500);
    EXPECT_TRUE(Window.Progress(10));
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Form->lMessage->text(), ui::DirectedLines(QStringLiteral("Repairing table tbToDo")));
    EXPECT_EQ(Form->pb->value(), 10);
    EXPECT_FALSE(Other.isEnabled());

    // The user presses Abort: the operation learns it at its next report.
    Click(Form->btnCancel);
    // The posted click on Abort reaches the form during this report, so the report returns false.
    EXPECT_FALSE(Window.Progress(20));
    Window.Close();
    EXPECT_FALSE(Form->isVisible());
    // Close hides the form and enables the other window again.
    EXPECT_TRUE(Other.isEnabled());
}

TEST_F(DesktopUiHooksTest, NoTimerAndNoOtherWindowRunsInsideAnOperation) {
    QWidget Other;
    auto* Button = new QPushButton(QStringLiteral("Other"), &Other);
    int OtherClicks = 0;
    QObject::connect(Button, &QPushButton::clicked, [&] { ++OtherClicks; });
    Other.show();
    int Ticks = 0;
    QTimer Alarm;
    Alarm.setSingleShot(true);
    QObject::connect(&Alarm, &QTimer::timeout, [&] { ++Ticks; });

    TWaitWindow Window;
    TfrmWait* Form = FormOf(Window);
    Window.Show("Compacting");
    Clock.Advance(600);
    // A zero-delay timer would fire in any event loop that runs timers. Ticks staying 0 shows that
    // Progress handles events without running the program's timers.
    Alarm.start(0);
    EXPECT_TRUE(Window.Progress(10));
    ASSERT_TRUE(Form->isVisible());
    EXPECT_EQ(Ticks, 0) << "a program timer ran inside the engine's operation";

    // Background Mode: the window goes, the program is minimised and its
    // windows are enabled again, but input to them waits for the operation.
    Form->btnBgMode->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Other.isMinimized());
    EXPECT_TRUE(Other.isEnabled());
    // The click is posted to the other window's button but is not delivered while the operation
    // runs, even though the window is enabled.
    Click(Button);
    EXPECT_TRUE(Window.Progress(30));
    EXPECT_EQ(OtherClicks, 0);
    EXPECT_EQ(Ticks, 0);

    // Restored: the wait starts over and the window comes back after 500 ms.
    Other.showNormal();
    EXPECT_TRUE(Window.Progress(31));
    EXPECT_FALSE(Form->isVisible());
    Clock.Advance(500);
    EXPECT_TRUE(Window.Progress(32));
    EXPECT_TRUE(Form->isVisible());
    Window.Close();

    // Back in the program's own loop the timer fires.
    QCoreApplication::processEvents();
    EXPECT_EQ(Ticks, 1);
}

}  // namespace
}  // namespace ui
