// The accounts page: an account saved with a Persian password is stored
// scrambled and shown plainly again in the editor; the mask switches.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include "app/accounts/AccountPage.h"
#include "app/accounts/AccountRules.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Shell.h"
#include "tests/app/support/EngineTables.h"

namespace {

// Runs the add path through the ShowEditor hook, which the page calls with its editor. Two saves
// with missing fields each show the Incomplete box and focus the missing field; the third save
// stores the record. The stored password must equal DeCodePass(pass, true). A second hook then
// checks that the edit path shows the plain texts again, and the last step deletes the record.
TEST(AccountPageTest, PasswordStoredScrambledAndShownPlainInTheEditor) {
    apptest::TEngineTables tables;
    tables.Create("tbAccount", {{"ATitle", db::ftWideString, 50}, {"UserName", db::ftWideString, 50},
                                {"Password", db::ftWideString, 50}, {"Question", db::ftWideString, 100},
                                {"Answer", db::ftWideString, 100}, {"Link", db::ftWideString, 200}});
    db::TDataSource ds;
    app::TAccountPageData data{&tables.Open("tbAccount"), &ds};
    ds.SetDataSet(data.Account);
    // ScopedMessages routes the page's message boxes to the fake for this scope; the fake records
    // them and gives the answers set with Answer.
    ui::TFakeMessages messages;
    ui::ScopedMessages scoped(messages);
    app::TAccountPage page(data);

    // Mixes Persian letters, Persian digits and Latin letters, so scrambling is exercised beyond
    // ASCII.
    const QString pass = QString::fromUtf16(u"رمز۱۲۳abc");
    page.ShowEditor = [&](app::TfAccountIns& E) {
        E.show();
        E.AdvGlowButton2Click();  // nothing typed: the title is the first field to fill
        EXPECT_EQ(E.focusWidget(), E.ATitle);
        E.ATitle->SetEditText(QString::fromUtf16(u"ایمیل"));
        E.AdvGlowButton2Click();  // no user name
        EXPECT_EQ(E.focusWidget(), E.UserName);
        E.UserName->SetEditText("ali");
        E.PassEdit->setText(pass);
        E.AnswerEdit->setText(QString::fromUtf16(u"تهران"));
        EXPECT_EQ(E.PassEdit->echoMode(), QLineEdit::Password);
        // masked with "#", and a button that the user can see lifts the mask
        for (QLineEdit* edit : {E.PassEdit, E.AnswerEdit}) {
            // The style hint is read from each edit's own style, which must give '#'. Exactly one
            // action with an icon must sit on each edit.
            EXPECT_EQ(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit), '#');
            ASSERT_EQ(edit->actions().size(), 1);
            EXPECT_FALSE(edit->actions()[0]->icon().isNull());
        }
        // Triggering the action and calling ToggleMask directly must each flip the echo mode, and
        // two flips restore Password.
        E.PassEdit->actions()[0]->trigger();
        EXPECT_EQ(E.PassEdit->echoMode(), QLineEdit::Normal);
        E.PassEdit->actions()[0]->trigger();
        EXPECT_EQ(E.PassEdit->echoMode(), QLineEdit::Password);
        app::TfAccountIns::ToggleMask(*E.PassEdit);
        EXPECT_EQ(E.PassEdit->echoMode(), QLineEdit::Normal);
        app::TfAccountIns::ToggleMask(*E.PassEdit);
        EXPECT_EQ(E.PassEdit->echoMode(), QLineEdit::Password);
        E.AdvGlowButton2Click();
    };
    // Both Incomplete boxes come from the first two saves inside the hook.
    page.AdvGlowButton8Click();
    ASSERT_EQ(messages.ShownBoxes().size(), 2u);
    EXPECT_EQ(messages.ShownBoxes()[0].Text, app::account::Incomplete);
    EXPECT_EQ(messages.ShownBoxes()[1].Text, app::account::Incomplete);
    ASSERT_EQ(data.Account->RecordCount(), 1);
    data.Account->First();
    EXPECT_EQ(data.Account->FieldByName("Password").AsWideString(), app::DeCodePass(pass.toStdU16String(), true));

    page.ShowEditor = [&](app::TfAccountIns& E) {
        EXPECT_EQ(E.PassEdit->text(), pass);
        EXPECT_EQ(E.AnswerEdit->text(), QString::fromUtf16(u"تهران"));
    };
    page.AdvGlowButton9Click();
    // The reply is set before the click, so a confirmation raised by the click gets Yes; with the
    // record gone, RecordCount is 0.
    messages.Answer(ui::mrYes);
    page.AdvGlowButton10Click();
    EXPECT_EQ(data.Account->RecordCount(), 0);
}

// The editor's site button and a double click on the grid open an
// account's address only when it is a web page.
TEST(AccountPageTest, SiteAddressesOpenOnlyOnTheWeb) {
    // Two rows: one with a local file address and one with an https address. The shell launcher is
    // replaced by a recorder that reports success, so nothing is really opened.
    apptest::TEngineTables tables;
    tables.Create("tbAccount", {{"ATitle", db::ftWideString, 50}, {"UserName", db::ftWideString, 50},
                                {"Password", db::ftWideString, 50}, {"Question", db::ftWideString, 100},
                                {"Answer", db::ftWideString, 100}, {"Link", db::ftWideString, 200}},
                  {{"mail", "ali", {}, {}, {}, "file:///home/ali/.ssh/id_rsa"}, {"bank", "ali", {}, {}, {}, "https://bank.example.ir"}});
    db::TDataSource ds;
    app::TAccountPageData data{&tables.Open("tbAccount"), &ds};
    ds.SetDataSet(data.Account);
    QStringList opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    app::TAccountPage page(data);
    // Each pass moves the table's cursor and emits the grid's double click with an empty index, so
    // the page must take the address from the current record. Only the https address may be
    // opened.
    for (data.Account->First(); !data.Account->Eof(); data.Account->Next()) emit page.DBGrid3->doubleClicked({});
    EXPECT_EQ(opened, QStringList{"https://bank.example.ir"});

    opened.clear();
    data.Account->First();
    // The editor is made over the first record in edit state; Cancel at the end drops the Link
    // texts typed into it.
    data.Account->Edit();
    app::TfAccountIns editor(data);
    QPushButton* site = nullptr;
    // The site button is found by its tooltip; if several match, the last one wins.
    for (QPushButton* b : editor.findChildren<QPushButton*>())
        if (b->toolTip() == QString::fromUtf16(u"نمایش سایت")) site = b;
    ASSERT_NE(site, nullptr);
    // The javascript address must be refused, while the mailto and http addresses are passed on in
    // order.
    for (const char* link : {"javascript:alert(1)", "mailto:ali@example.ir", "http://mail.example.ir"}) {
        editor.Link->SetEditText(link);
        site->click();
    }
    EXPECT_EQ(opened, (QStringList{"mailto:ali@example.ir", "http://mail.example.ir"}));
    data.Account->Cancel();
}

}  // namespace
