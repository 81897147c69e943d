// The engine's dialogs as the program installs them, at start-up: a
// database password that the file refuses is asked for in the password
// dialog, and what the user types there opens the database; Cancel stops
// the start with the engine's one message.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "app/start/uDM.h"
#include "engine/components/database/VOZDatabase.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/WindowModality.h"
#include "platform/ui/hooks/desktop/DesktopUiHooks.h"
#include "platform/ui/hooks/desktop/PassDialog.h"
#include "tests/app/start/ProgramDatabase.h"

namespace {

using app_test::ProgramDatabase;

class EngineDialogsTest : public ::testing::Test {
protected:
    EngineDialogsTest() : FScopedMessages(Messages), FHooks(std::make_unique<ui::TDesktopUiHooks>()) {
        Db.Write();
        // The configuration now names a password the file does not take.
        QSettings Config(ui::ConfigurationFile(), QSettings::IniFormat);
        Config.setValue(QStringLiteral("Database/Password"), QStringLiteral("wrong"));
        Config.sync();
    }

    // Answers the password dialog when it comes up; counts how often it did.
    void AnswerPassword(std::function<void(ui::TVOZPassDialog&)> Act) {
        QTimer::singleShot(0, [this, Act] {
            auto* Dialog = dynamic_cast<ui::TVOZPassDialog*>(ui::ActiveModalWindow());
            ASSERT_NE(Dialog, nullptr) << "no password dialog";
            ++Asked;
            Act(*Dialog);
        });
    }

    int Asked = 0;
    ui::TFakeMessages Messages;
    ui::ScopedMessages FScopedMessages;
    ui::TScopedUiHooks FHooks;
    ProgramDatabase Db;
    ui::TApplication App;
};

TEST_F(EngineDialogsTest, TheRightPasswordTypedOpensTheDatabase) {
    AnswerPassword([](ui::TVOZPassDialog& Dialog) {
        Dialog.Pass->setText(QString::fromStdU16String(ui::kDefaultDatabasePassword));
        Dialog.cbOk->click();
    });
    app::TDM* Dm = App.CreateForm<app::TDM>();
    ASSERT_NE(Dm, nullptr);
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(Dm->Database->Connected());
    EXPECT_TRUE(Dm->tbProperty->Active());
    EXPECT_TRUE(Messages.ShownBoxes().empty());
}

TEST_F(EngineDialogsTest, CancelStopsWithOneMessage) {
    AnswerPassword([](ui::TVOZPassDialog& Dialog) {
        Dialog.Pass->setText(QStringLiteral("still wrong"));
        Dialog.cbCancel->click();
    });
    app::TDM* Dm = App.CreateForm<app::TDM>();
    ASSERT_NE(Dm, nullptr);
    EXPECT_EQ(Asked, 1);
    EXPECT_FALSE(Dm->Database->Connected());
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_TRUE(Messages.ShownBoxes()[0].Text.contains(QStringLiteral("incorrect password")))
        << Messages.ShownBoxes()[0].Text.toStdString();
    EXPECT_FALSE(Messages.ShownBoxes()[0].Text.contains(QStringLiteral("wrong")))
        << "the password never appears in a message";
}

}  // namespace
