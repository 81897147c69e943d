// The windows a user only reads close with Escape, and every window the
// program shows takes the keyboard at once, with a window manager
// (openbox) and without one, driven by real keys on the X server
// (xdotool): the occasion viewer, the contact card (modal, as the phone
// page opens it) and the print preview (modal over the viewer). Each is
// opened after a click of the user's, as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "app/content/uPlayer.h"
#include "app/phonebook/PhonePage.h"
#include "app/phonebook/uPhoneWindows.h"
#include "app/viewer/uView.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Paths.h"
#include "platform/ui/base/WindowModality.h"
#include "platform/ui/base/WindowPlacement.h"
#include "platform/ui/richtext/PrintPreview.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WindowManager.h"
#include "tests/app/support/WidgetInput.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using apptest::U;

// The window has the server's keyboard and the toolkit knows it.
bool HasKeyboard(const QWidget& w) {
    return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed() &&
           xvfb::FocusedWindow() == static_cast<qulonglong>(w.winId()) &&
           QGuiApplication::focusWindow() == w.windowHandle();
}

class EscapeAndFocus : public apptest::TWithAndWithoutWindowManager {
protected:
    void SetUp() override {
        qputenv(ui::kProgramFolderVariable, FFolder.path().toUtf8());
        TWithAndWithoutWindowManager::SetUp();
    }
    void TearDown() override {
        TWithAndWithoutWindowManager::TearDown();
        qunsetenv(ui::kProgramFolderVariable);
    }

    // Runs Open, which shows a window modally; once the window holds the
    // keyboard, presses Escape. False when the window never got the
    // keyboard or Escape left it open (it is closed then, so that the
    // test goes on).
    template <class W>
    bool EscapeCloses(const std::function<void()>& Open, const char* Name) {
        bool keyboard = false, closed = false;
        QObject guard;
        QTimer::singleShot(0, &guard, [&] {
            W* window = nullptr;
            xvfb::RunUntil(
                [&] {
                    window = nullptr;
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* c = dynamic_cast<W*>(w); c && c->isVisible()) window = c;
                    return window && HasKeyboard(*window);
                },
                20000);
            if (!window) return;
            keyboard = HasKeyboard(*window);
            EXPECT_TRUE(keyboard) << Name << " shown without the keyboard";
            xvfb::PressKey("Escape");
            closed = xvfb::RunUntil([&] { return !window->isVisible(); }, 10000);
            EXPECT_TRUE(closed) << "Escape left " << Name << " open";
            if (!closed) window->close();
        });
        Open();
        return keyboard && closed;
    }

    QTemporaryDir FFolder;
};

TEST_P(EscapeAndFocus, TheViewerItsPreviewAndTheContactCardTakeTheKeyboardAndCloseWithEscape) {
    ui::TFakeMessages messages;
    ui::ScopedMessages scoped(messages);
    apptest::TSqliteProgramData data;
    data.Insert("tbEvent", {1, U(u"آغاز نوروز"), U(u"جشن آغاز سال نو (نوروز) با دید و بازدید."), 0, 1, 1, 1, "s", ""});
    app::TfPlayer player;
    app::TfView view(data, player);

    // A window the user clicks first, as the viewer opens after a click on
    // a link: a window manager gives the keyboard to a window that a user's
    // action opened, not to one that comes up by itself.
    QWidget opener;
    opener.resize(200, 120);
    ASSERT_TRUE(xvfb::ShowAndWait(opener));
    xvfb::ClickAt(opener.mapToGlobal(opener.rect().center()));

    // The viewer, shown without modality as an occasion's link shows it.
    ASSERT_TRUE(view.ShowOccasion(1, false));
    view.ShowDocumentWindow(false);
    EXPECT_TRUE(xvfb::RunUntil([&] { return HasKeyboard(view); }, 20000)) << "the viewer has no keyboard";
    xvfb::PressKey("Escape");
    EXPECT_TRUE(xvfb::RunUntil([&] { return !view.isVisible(); }, 10000)) << "Escape left the viewer open";

    // Its print preview, modal over it; Escape closes the preview only.
    view.ShowDocumentWindow(false);
    ASSERT_TRUE(xvfb::RunUntil([&] { return HasKeyboard(view); }, 20000));
    EscapeCloses<ui::TPreviewForm>([&] { view.RzBitBtn3Click(); }, "the print preview");
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(xvfb::RunUntil([&] { return HasKeyboard(view); }, 20000)) << "the viewer did not get the keyboard back";
    view.close();

    // The contact card, modal, as a double click on the phone page opens it.
    apptest::TEngineTables tables;
    tables.Create("tbGroup", {{"GroupID", db::ftInteger}, {"GTitle", db::ftWideString, 50}},
                  {{1, U(u"خانواده")}});
    tables.Create("tbPhoneBook",
                  {{"PersonID", db::ftAutoInc}, {"FName", db::ftWideString, 50}, {"LName", db::ftWideString, 50},
                   {"Tel1", db::ftWideString, 20}, {"Tel2", db::ftWideString, 20}, {"Dakheli", db::ftWideString, 10},
                   {"Mobile1", db::ftWideString, 20}, {"Mobile2", db::ftWideString, 20},
                   {"WebSite", db::ftWideString, 100}, {"Email", db::ftWideString, 100},
                   {"Address", db::ftWideString, 200}, {"GroupID", db::ftInteger}, {"PDesc", db::ftWideString, 200},
                   {"PType", db::ftInteger}},
                  {{U(u"علی"), U(u"کریمی"), "02188776655", {}, "12", "09121234567", {}, {}, {}, {}, 1, {}, 0}});
    db::TDataSource bookDS, groupDS;
    app::TPhonePageData phone;
    phone.PhoneBook = &tables.Open("tbPhoneBook");
    phone.Group = &tables.Open("tbGroup");
    bookDS.SetDataSet(phone.PhoneBook);
    groupDS.SetDataSet(phone.Group);
    phone.PhoneBookDS = &bookDS;
    phone.GroupDS = &groupDS;
    app::TPhonePage page(phone);
    phone.PhoneBook->First();
    EscapeCloses<app::TfPhoneView>([&] { page.DBGrid1DblClick(); }, "the contact card");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, EscapeAndFocus, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Openbox") : std::string("NoWindowManager");
                         });

}  // namespace
