// The modality rule on the offscreen platform: which windows a modal one
// disables, for the program's forms and the toolkit's dialogs alike.
#include "platform/ui/base/WindowModality.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Forms.h"

namespace {

// A window with one button that counts its clicks.
class ButtonForm : public ui::TForm {
public:
    ButtonForm() {
        auto* layout = new QVBoxLayout(this);
        Button = new QPushButton(QStringLiteral("x"), this);
        layout->addWidget(Button);
        connect(Button, &QPushButton::clicked, this, [this] { ++Clicks; });
        resize(120, 60);
    }
    // A click as the desktop delivers it, through the application's filters.
    int Click() {
        const int before = Clicks;
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, Button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Button, &press);
        QApplication::sendEvent(Button, &release);
        return Clicks - before;
    }
    QPushButton* Button = nullptr;
    int Clicks = 0;
};

struct WindowModality : ::testing::Test {
    ui::TFakeMessages Fake;
    ui::ScopedMessages Scoped{Fake};
    ui::TApplication App;
    ButtonForm* Gadget = App.CreateForm<ButtonForm>();
    ButtonForm* Main = App.CreateForm<ButtonForm>();
    ButtonForm* Alarm = App.CreateForm<ButtonForm>();
    ButtonForm* Viewer = App.CreateForm<ButtonForm>();
};

// The main window modal over the gadget: the gadget takes no click; an
// alarm and the viewer shown meanwhile do, and so does the main window.
// The toolkit knows no modal window, so nothing blocks the tray icon.
TEST_F(WindowModality, AModalWindowDisablesTheWindowsOnShowNotThoseShownLater) {
    Gadget->show();
    ASSERT_EQ(Gadget->Click(), 1);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        EXPECT_EQ(ui::ActiveModalWindow(), Main);
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        EXPECT_TRUE(ui::IsDisabledByModal(Gadget));
        EXPECT_EQ(Gadget->Click(), 0);
        EXPECT_EQ(Main->Click(), 1);
        Alarm->Show();
        Viewer->Activate();
        EXPECT_FALSE(ui::IsDisabledByModal(Alarm));
        EXPECT_EQ(Alarm->Click(), 1);
        EXPECT_EQ(Viewer->Click(), 1);
        Main->SetModalResult(ui::mrOk);
    });
    EXPECT_EQ(Main->ShowModal(), ui::mrOk);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ui::ActiveModalWindow(), nullptr);
    EXPECT_FALSE(ui::IsDisabledByModal(Gadget));
    EXPECT_EQ(Gadget->Click(), 1);
    EXPECT_EQ(Viewer->Click(), 1);
}

// A toolkit dialog (a message box, the save dialog) run from the viewer
// disables everything on show, the viewer and the main window included;
// when it ends, only the main window's own session still holds the gadget.
TEST_F(WindowModality, AToolkitDialogFollowsTheRuleAndSessionsEndInAnyOrder) {
    Gadget->show();
    bool ran = false;
    QTimer::singleShot(0, [&] {
        Viewer->Activate();
        QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Ok);
        QTimer::singleShot(0, [&] {
            ran = true;
            EXPECT_EQ(ui::ActiveModalWindow(), &box);
            EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
            for (ButtonForm* w : {Gadget, Main, Viewer}) EXPECT_EQ(w->Click(), 0);
            Alarm->Show();
            EXPECT_EQ(Alarm->Click(), 1) << "an alarm over a message box takes input";
            box.accept();
        });
        box.exec();
        EXPECT_EQ(ui::ActiveModalWindow(), Main);
        EXPECT_EQ(Gadget->Click(), 0);
        EXPECT_EQ(Viewer->Click(), 1);
        EXPECT_EQ(Main->Click(), 1);
        Main->close();
    });
    EXPECT_EQ(Main->ShowModal(), ui::mrCancel);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Gadget->Click(), 1);
}

// A modal window destroyed while it runs (its owner went) leaves nothing
// disabled.
TEST_F(WindowModality, ADestroyedModalWindowReleasesWhatItDisabled) {
    Gadget->show();
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("m"), QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    EXPECT_TRUE(ui::IsDisabledByModal(Gadget));
    delete box;
    EXPECT_FALSE(ui::IsDisabledByModal(Gadget));
    EXPECT_EQ(Gadget->Click(), 1);
}

}  // namespace
