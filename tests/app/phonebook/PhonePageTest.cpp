// The phone page and its windows on an engine database: a contact added
// with a photo, found with the other yeh, edited and deleted; managed rows
// and the empty last name refused; the card's group and photo.
#include <gtest/gtest.h>

#include <map>

#include <QCoreApplication>
#include <QEvent>

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QImageReader>
#include <QUrl>

#include "app/phonebook/PhoneContacts.h"
#include "app/phonebook/PhonePage.h"
#include "app/phonebook/PhoneTexts.h"
#include "app/phonebook/uPhoneWindows.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Shell.h"
#include "tests/app/support/EngineTables.h"

namespace {

class PhonePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tables.Create("tbGroup", {{"GroupID", db::ftInteger}, {"GTitle", db::ftWideString, 50}},
                      {{1, QString::fromUtf16(u"خانواده")}, {2, QString::fromUtf16(u"دوستان")}});
        Tables.Create("tbPhoneBook",
                      {{"PersonID", db::ftAutoInc}, {"FName", db::ftWideString, 50}, {"LName", db::ftWideString, 50},
                       {"Tel1", db::ftWideString, 20}, {"Tel2", db::ftWideString, 20}, {"Dakheli", db::ftWideString, 10},
                       {"Mobile1", db::ftWideString, 20}, {"Mobile2", db::ftWideString, 20},
                       {"WebSite", db::ftWideString, 100}, {"Email", db::ftWideString, 100},
                       {"Address", db::ftWideString, 200}, {"GroupID", db::ftInteger}, {"PDesc", db::ftWideString, 200},
                       {"PType", db::ftInteger}},
                      {{QString::fromUtf16(u"پشتیبانی"), QString::fromUtf16(u"شرکت"), "02100", {}, {}, {}, {}, {}, {},
                        {}, {}, {}, 1}});
        Data.PhoneBook = &Tables.Open("tbPhoneBook");
        Data.Group = &Tables.Open("tbGroup");
        BookDS.SetDataSet(Data.PhoneBook);
        GroupDS.SetDataSet(Data.Group);
        Data.PhoneBookDS = &BookDS;
        Data.GroupDS = &GroupDS;
    }
    QString LName() { return QString::fromStdU16String(Data.PhoneBook->FieldByName("LName").AsWideString()); }

    apptest::TEngineTables Tables;
    db::TDataSource BookDS, GroupDS;
    app::TPhonePageData Data;
    ui::TFakeMessages Messages;
    ui::ScopedMessages Scoped{Messages};
};

TEST_F(PhonePageTest, ContactAddedFoundEditedAndDeletedWithItsPhoto) {
    app::TPhonePage page(Data);
    ASSERT_EQ(page.GroupCmbBox->count(), 3);
    EXPECT_EQ(page.GroupCmbBox->itemText(0), app::phone::AllGroups);
    EXPECT_EQ(page.FieldCmbBox->currentIndex(), 1);

    // the last name is required
    page.ShowEditor = [](app::TfPhoneIns& E) {
        E.show();
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&E, &activate);  // it comes up: the first name takes the keyboard
        EXPECT_EQ(E.focusWidget(), E.FName);
        E.FName->SetEditText(QString::fromUtf16(u"علی"));
        E.AdvGlowButton2Click();
        // After the message, the keyboard is where the missing text goes,
        // and stays there when the editor is active again.
        EXPECT_EQ(E.focusWidget(), E.LName);
        QCoreApplication::sendEvent(&E, &activate);
        EXPECT_EQ(E.focusWidget(), E.LName);
    };
    page.AdvGlowButton1Click();
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::phone::Incomplete);
    EXPECT_EQ(Data.PhoneBook->RecordCount(), 1);

    page.ShowEditor = [](app::TfPhoneIns& E) {
        E.show();
        E.FName->SetEditText(QString::fromUtf16(u"علی"));
        E.LName->SetEditText(QString::fromUtf16(u"کریمی"));  // Persian yeh and kaf
        E.Mobile1->SetEditText("09121234567");
        E.GroupDBCmbBox->setCurrentIndex(1);
        emit E.GroupDBCmbBox->activated(1);

        E.AdvGlowButton2Click();
    };
    page.AdvGlowButton1Click();
    ASSERT_EQ(Data.PhoneBook->RecordCount(), 2);

    // found with the Arabic yeh and kaf
    page.SearchEdit->setText(QString::fromUtf16(u"كريم"));
    ASSERT_EQ(Data.PhoneBook->RecordCount(), 1);
    EXPECT_EQ(LName(), QString::fromUtf16(u"کریمی"));
    EXPECT_EQ(Data.PhoneBook->FieldByName("GroupID").AsInteger(), 2);
    EXPECT_EQ(Data.PhoneBook->FieldByName("PType").AsInteger(), 0);

    // the card: group title, a photo of 400 by 300 stored as 100 by 75
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    const QString chosen = Tables.Home() + "/face.jpg";
    ASSERT_TRUE(big.save(chosen));
    const int32_t id = Data.PhoneBook->FieldByName("PersonID").AsInteger();
    page.ShowCard = [&](app::TfPhoneView& Card) {
        EXPECT_EQ(Card.GroupLabel->text(), QString::fromUtf16(u"دوستان"));
        Card.ChoosePicture = [&] { return chosen; };
        Card.RzBackground1Click();
        EXPECT_FALSE(Card.RzBackground1->pixmap().isNull());
    };
    page.DBGrid1DblClick();
    EXPECT_EQ(QImageReader(app::PhonePhotoPath(id)).size(), QSize(100, 75));

    // edited
    page.ShowEditor = [](app::TfPhoneIns& E) {
        E.Mobile1->SetEditText("09359999999");
        E.AdvGlowButton2Click();
    };
    page.AdvGlowButton2Click();
    EXPECT_EQ(QString::fromStdU16String(Data.PhoneBook->FieldByName("Mobile1").AsWideString()), "09359999999");

    // deleted, with its photo
    Messages.Clear();
    Messages.Answer(ui::mrYes);
    page.AdvGlowButton3Click();
    EXPECT_EQ(Messages.ShownBoxes().back().Text, app::phone::AskDelete);
    EXPECT_EQ(Data.PhoneBook->RecordCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(app::PhonePhotoPath(id)));
    page.SearchEdit->clear();
    EXPECT_EQ(Data.PhoneBook->RecordCount(), 1);
}

// The card's rows are equally high and evenly spaced, the photo beside
// them, and every value, Persian or a number or an address written left
// to right, ends at the right edge of its column, against its caption.
TEST_F(PhonePageTest, TheCardsRowsAreEvenAndItsValuesStandAgainstTheirCaptions) {
    Data.PhoneBook->Edit();
    const std::pair<const char*, const char16_t*> values[] = {
        {"Tel1", u"02188776655"}, {"Dakheli", u"12"}, {"Mobile1", u"09121234567"},
        {"WebSite", u"https://example.ir"}, {"Email", u"ali@example.ir"}, {"Address", u"تهران، خیابان آزادی"}};
    for (const auto& [field, value] : values) Data.PhoneBook->FieldByName(field).SetAsWideString(value);
    Data.PhoneBook->Post();
    app::TPhonePage page(Data);
    bool shown = false;
    page.ShowCard = [&](app::TfPhoneView& Card) {
        Card.show();
        QCoreApplication::processEvents();
        shown = true;
        // The rows: every label but the photo, by its top.
        std::map<int, std::vector<QLabel*>> rows;
        for (QLabel* l : Card.findChildren<QLabel*>())
            if (l != Card.RzBackground1) rows[l->geometry().top()].push_back(l);
        ASSERT_EQ(rows.size(), 11u);
        std::vector<int> tops;
        for (const auto& [top, labels] : rows) {
            ASSERT_EQ(labels.size(), 2u) << "row at " << top;
            EXPECT_EQ(labels[0]->height(), labels[1]->height());
            EXPECT_EQ(labels[0]->height(), rows.begin()->second[0]->height()) << "row at " << top;
            tops.push_back(top);
        }
        for (size_t i = 2; i < tops.size(); ++i) EXPECT_EQ(tops[i] - tops[i - 1], tops[1] - tops[0]) << i;
        // The photo stands to the right of every row.
        for (const auto& [top, labels] : rows)
            for (QLabel* l : labels) EXPECT_LE(l->geometry().right(), Card.RzBackground1->geometry().left());
        // Each value: its last painted column is at the right of its box.
        for (const auto& [top, labels] : rows) {
            QLabel* value = labels[0]->x() < labels[1]->x() ? labels[0] : labels[1];
            if (value->text().isEmpty()) continue;
            const QImage image = value->grab().toImage();
            const QRgb ground = image.pixel(0, image.height() / 2);
            int right = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (image.pixel(x, y) != ground) right = x;
            ASSERT_GE(right, 0) << value->text().toStdString();
            EXPECT_GE(right, image.width() - 1 - 4 * image.devicePixelRatio()) << value->text().toStdString();
        }
        Card.close();
    };
    Data.PhoneBook->First();
    page.DBGrid1DblClick();
    EXPECT_TRUE(shown);
}

TEST_F(PhonePageTest, ManagedContactRefusedEverywhere) {
    app::TPhonePage page(Data);
    int editors = 0;
    page.ShowEditor = [&](app::TfPhoneIns&) { ++editors; };
    Data.PhoneBook->First();
    page.AdvGlowButton2Click();
    page.AdvGlowButton3Click();
    page.ShowCard = [](app::TfPhoneView& Card) {
        EXPECT_EQ(Card.GroupLabel->text(), app::phone::NoGroup);
        Card.ChoosePicture = [] { return QString(); };
        Card.RzBackground1Click();
    };
    page.DBGrid1DblClick();
    ASSERT_EQ(Messages.ShownBoxes().size(), 3u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::phone::NoEditManaged);
    EXPECT_EQ(Messages.ShownBoxes()[1].Text, app::phone::NoDeleteManaged);
    EXPECT_EQ(Messages.ShownBoxes()[2].Text, app::phone::NoEditManaged);
    EXPECT_EQ(editors, 0);
    EXPECT_EQ(Data.PhoneBook->RecordCount(), 1);
}

// The editor's site button hands the typed address to the desktop only
// when it is a web page.
TEST_F(PhonePageTest, TheSiteButtonOpensOnlyWebAddresses) {
    QStringList opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& Url) {
        opened << Url.toString();
        return true;
    });
    Data.PhoneBook->Insert();
    app::TfPhoneIns editor(Data);
    for (const char* site : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "https://example.ir/a"}) {
        editor.WebSite->SetEditText(site);
        editor.RzToolbarButton2->click();
    }
    EXPECT_EQ(opened, QStringList{"https://example.ir/a"});
    Data.PhoneBook->Cancel();
}

}  // namespace
