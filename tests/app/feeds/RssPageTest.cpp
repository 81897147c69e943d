// The news page against a loopback server: a feed's titles in document
// order, what a failed, malformed, oversized or silent feed does to the
// list, the hint and the link of an item, and the site editor on tbRss.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTreeWidgetItem>
#include <QTextDocumentFragment>

#include "app/feeds/FeedReader.h"
#include "app/feeds/RssPage.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/net/XmlDocument.h"
#include "tests/app/support/EngineTables.h"
#include "tests/platform/ui/net/LoopbackServer.h"
#include "tests/platform/ui/support/InkGroups.h"

namespace {

using ui::test::TInkGroups;

using ui::testing::HttpAnswer;
using ui::testing::LoopbackServer;

std::string Feed(const std::vector<std::string>& Titles) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">\n <channel>\n  <title>c</title>\n";
    for (size_t i = 0; i < Titles.size(); ++i)
        s += "  <item><title>" + Titles[i] + "</title><link>https://news.example/" + std::to_string(i + 1) +
             "</link><description>&lt;p&gt;summary <b>" + std::to_string(i + 1) + "</b>&lt;/p&gt;</description></item>\n";
    return s + " </channel>\n</rss>\n";
}

// The path of a raw request's first line ("GET /path HTTP/1.1").
std::string PathOf(const std::string& Request) {
    // For "GET /news HTTP/1.1" the first space is at 3, so from = 4, the next space is at 9, and
    // the path is the 5 characters "/news".
    const size_t from = Request.find(' ') + 1;
    return Request.substr(from, Request.find(' ', from) - from);
}

class RssPage : public ::testing::Test {
protected:
    RssPage()
        : Server([](const std::string& Request) {
              const std::string path = PathOf(Request);
              if (path == "/news") return HttpAnswer(Feed({"\xd8\xae\xd8\xa8\xd8\xb1 \xd8\xa7\xd9\x88\xd9\x84", "second", "third"}));
              if (path == "/other") return HttpAnswer(Feed({"only"}));
              if (path == "/broken") return HttpAnswer("<rss><channel><item><title>x</channel></rss>");
              // A valid feed behind 8000 spaces of padding: only its size, over the 4000-byte cap
              // set below, makes it fail.
              if (path == "/big") return HttpAnswer(std::string(8000, ' ') + Feed({"big"}));
              // Any other path, "/gone" among them, gets a 404.
              return HttpAnswer("missing", "404 Not Found");
          }) {
        Tables.Create("tbRss", {{"RssID", db::ftAutoInc}, {"RTitle", db::ftWideString, 100}, {"RLink", db::ftWideString, 255}},
                      {{QString::fromUtf16(u"خبرگزاری نمونه"), Address("/news")},
                       {QString::fromUtf16(u"سایت دیگر"), Address("/other")},
                       {QString::fromUtf16(u"خراب"), Address("/broken")},
                       {QString::fromUtf16(u"بزرگ"), Address("/big")},
                       {QString::fromUtf16(u"ناموجود"), Address("/gone")},
                       {QString::fromUtf16(u"فایل"), "file:///etc/passwd"}});
        // Data must hold the open table and its bound source before the page is built from it.
        Data.Rss = &Tables.Open("tbRss");
        Source.SetDataSet(Data.Rss);
        Data.RssDS = &Source;
        Page = std::make_unique<app::TRssPage>(Data);
        // The /news feed fits under 4000 bytes while /big does not.
        Page->Limits.MaxBodyBytes = 4000;
        Page->Limits.TotalTimeoutMs = 60000;  // the loopback server answers: only a busy machine waits
    }

    QString Address(const char* Path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(Server.Port()).arg(Path); }

    QStringList Titles() const {
        QStringList t;
        for (int i = 0; i < Page->lv->topLevelItemCount(); ++i) t << Page->lv->topLevelItem(i)->text(2);
        return t;
    }

    // Makes the site of that title current, as choosing it in the box does, and reads.
    void Choose(const QString& Title) {
        // findText gives -1 for a title not in the box, and the assert then stops the helper.
        const int index = Page->RzDBLookupComboBox1->findText(Title);
        ASSERT_GE(index, 0) << Title.toStdString();
        Page->RzDBLookupComboBox1->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // page's own handler.
        emit Page->RzDBLookupComboBox1->activated(index);
    }

    LoopbackServer Server;
    apptest::TEngineTables Tables;
    db::TDataSource Source;
    app::TRssPageData Data;
    std::unique_ptr<app::TRssPage> Page;
    ui::TFakeMessages Messages;
    ui::ScopedMessages ScopedBoxes{Messages};
};

TEST_F(RssPage, AFeedShowsItsTitlesInOrderAndOnlyTheTitleColumn) {
    // One entry per table row.
    ASSERT_EQ(Page->RzDBLookupComboBox1->count(), 6);
    EXPECT_EQ(Page->RzDBLookupComboBox1->currentText(), QString::fromUtf16(u"خبرگزاری نمونه"));
    Page->RzToolbarButton1Click();
    EXPECT_EQ(Titles(), (QStringList{QString::fromUtf16(u"خبر اول"), "second", "third"}));
    EXPECT_TRUE(Page->lv->isColumnHidden(0));
    EXPECT_TRUE(Page->lv->isColumnHidden(1));
    EXPECT_FALSE(Page->lv->isColumnHidden(2));
    EXPECT_EQ(Page->lv->headerItem()->text(2), QString::fromUtf16(u"عنوان"));
    // Reading a feed must leave no file in the program's folder.
    EXPECT_EQ(QDir(Tables.Home()).entryList(QDir::Files), QStringList{});

    // Choosing another site in the box reads that site's feed.
    Choose(QString::fromUtf16(u"سایت دیگر"));
    // Choosing in the box also moves the table's current row, so RLink is now that site's address.
    EXPECT_EQ(Data.Rss->FieldByName("RLink").AsWideString(), Address("/other").toStdU16String());
    EXPECT_EQ(Titles(), QStringList{"only"});
    EXPECT_TRUE(Messages.ShownBoxes().empty());
}

// A title without a Persian letter (an English feed's, with a number typed
// in groups) reads in its written order in the right-to-left list.
TEST_F(RssPage, TitlesWithoutPersianLettersReadInTheirWrittenOrder) {
    // The item is added by hand, with no feed read.
    auto* item = new QTreeWidgetItem(Page->lv);
    // One digit, spaces, then four digits: two ink groups, and the narrower one must be on the
    // left if the text keeps its written order.
    item->setText(2, QStringLiteral("1   2222"));
    Page->resize(500, 300);
    Page->show();
    QApplication::processEvents();
    const QImage shot = Page->lv->viewport()->grab().toImage();
    const QRect cell = Page->lv->visualItemRect(item);
    // The background is sampled one pixel below the cell's top, at its middle.
    const QRgb background = shot.pixel(cell.center().x(), cell.top() + 1);
    // Inset by 2 pixels so the cell's edges are not counted as ink.
    const TInkGroups ink = ui::test::InkGroups(shot, cell.adjusted(2, 2, -2, -2), background);
    ASSERT_EQ(ink.Groups.size(), 2u) << ink.Text();
    EXPECT_LT(ink.Groups[0].second - ink.Groups[0].first, ink.Groups[1].second - ink.Groups[1].first)
        << "the single digit first, on the left, as written";
    Page->hide();
}

TEST_F(RssPage, TheHintIsTheSummaryAsTextAndALinkOpensOnlyOnTheWeb) {
    Page->RzToolbarButton1Click();
    QList<QUrl> opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& Url) {
        opened << Url;
        return true;
    });
    // Nothing is selected, so neither a hint nor an open may happen.
    Page->lvClick();  // no selection: nothing
    Page->lvDblClick();
    EXPECT_TRUE(Page->lv->toolTip().isEmpty());
    EXPECT_TRUE(opened.isEmpty());

    Page->lv->setCurrentItem(Page->lv->topLevelItem(1));
    Page->lvClick();
    // The hint is HTML; as plain text it is the item's summary, then its title on the next line.
    const QString hint = QTextDocumentFragment::fromHtml(Page->lv->toolTip()).toPlainText();
    EXPECT_EQ(hint, "summary 2\nsecond");
    Page->lvDblClick();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://news.example/2")});

    // The link lives in column 0; pointing it at a file and double-clicking must leave the
    // launcher's count at one.
    Page->lv->topLevelItem(0)->setText(0, "file:///bin/sh");
    Page->lv->setCurrentItem(Page->lv->topLevelItem(0));
    Page->lvDblClick();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(RssPage, FailedFeedsSayWhyAndLeaveNothingBehind) {
    Page->RzToolbarButton1Click();
    ASSERT_EQ(Titles().size(), 3);
    struct Case {
        const char16_t* Site;
        QString Message;  // empty: the parser's error
        bool Keeps;       // the list keeps the last feed's items
    };
    // The rows for /gone, the file address, /big and /broken; download failures keep the last
    // items, while the parse failure empties the list, so it comes last.
    const Case cases[] = {
        {u"ناموجود", app::feed::DownloadFailed, true},
        {u"فایل", app::feed::DownloadFailed, true},
        {u"بزرگ", app::feed::TooLarge, true},
        {u"خراب", {}, false},
    };
    for (const Case& c : cases) {
        Messages.Clear();
        Choose(QString::fromUtf16(c.Site));  // through the box's handler, as the user chooses
        // Through the box's handler each failure becomes exactly one message box, not an
        // exception.
        ASSERT_EQ(Messages.ShownBoxes().size(), 1u) << QString::fromUtf16(c.Site).toStdString();
        if (!c.Message.isEmpty()) EXPECT_EQ(Messages.ShownBoxes()[0].Text, c.Message);
        else EXPECT_FALSE(Messages.ShownBoxes()[0].Text.isEmpty());
        EXPECT_EQ(Titles().size(), c.Keeps ? 3 : 0) << QString::fromUtf16(c.Site).toStdString();
        // No failure may leave a file behind.
        EXPECT_EQ(QDir(Tables.Home()).entryList(QDir::Files), QStringList{});
    }
    // The malformed feed's site is current: its error is the parser's own.
    EXPECT_THROW(Page->RzToolbarButton1Click(), ui::EXmlError);
    // The busy cursor is restored even when the read throws.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(RssPageTimeout, ASilentServerIsCutOff) {
    LoopbackServer silent(nullptr);
    apptest::TEngineTables tables;
    tables.Create("tbRss", {{"RssID", db::ftAutoInc}, {"RTitle", db::ftWideString, 100}, {"RLink", db::ftWideString, 255}},
                  {{"silent", QStringLiteral("http://127.0.0.1:%1/rss").arg(silent.Port())}});
    db::TDataSource source;
    // The page data is built from the opened table and the source, and the source is bound to the
    // table on the next line, before the page is created.
    app::TRssPageData data{&tables.Open("tbRss"), &source};
    source.SetDataSet(data.Rss);
    app::TRssPage page(data);
    // 300 ms against a server that never answers ends in DownloadFailed.
    page.Limits.TotalTimeoutMs = 300;
    try {
        page.RzToolbarButton1Click();
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(QString::fromStdString(e.Message()), app::feed::DownloadFailed);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RssPage, NoSiteMeansTheDownloadFails) {
    while (!Data.Rss->IsEmpty()) Data.Rss->Delete();
    try {
        Page->RzToolbarButton1Click();
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(QString::fromStdString(e.Message()), app::feed::DownloadFailed);
    }
    Page->RzToolbarButton3Click();  // edit and delete do nothing without rows
    Page->RzToolbarButton4Click();
    // Edit and delete with no rows show no box at all, not even the delete question.
    EXPECT_TRUE(Messages.ShownBoxes().empty());
}

TEST_F(RssPage, TheEditorAddsAndChangesSitesAndDeleteAsksFirst) {
    // ShowEditor stands in for showing the editor modally; the lambda fills it and presses its
    // save button.
    Page->ShowEditor = [](app::TfRssIns& E) {
        EXPECT_EQ(E.windowTitle(), QString::fromUtf16(u"درج سایت جدید"));
        E.RTitle->SetEditText(QString::fromUtf16(u"سایت تازه"));
        E.RLink->SetEditText("https://new.example/rss");
        E.AdvGlowButton2Click();
    };
    Page->RzToolbarButton2Click();
    // Six rows plus the new one, and the table back in browse state after the save.
    EXPECT_EQ(Data.Rss->RecordCount(), 7);
    EXPECT_EQ(Data.Rss->State(), db::dsBrowse);
    EXPECT_GE(Page->RzDBLookupComboBox1->findText(QString::fromUtf16(u"سایت تازه")), 0);

    // Closed without saving: the change is cancelled.
    Page->ShowEditor = [](app::TfRssIns& E) {
        EXPECT_EQ(E.windowTitle(), QString::fromUtf16(u"ویرایش سایت انتخابی"));
        E.RTitle->SetEditText("changed");
        E.close();
    };
    // The first row is made current so the editor opens on it.
    Data.Rss->First();
    Page->RzToolbarButton3Click();
    EXPECT_EQ(Data.Rss->FieldByName("RTitle").AsWideString(), u"خبرگزاری نمونه");
    EXPECT_EQ(Data.Rss->State(), db::dsBrowse);

    Page->ShowEditor = [](app::TfRssIns& E) {
        E.RLink->SetEditText("https://changed.example/rss");
        E.AdvGlowButton2Click();
    };
    Page->RzToolbarButton3Click();
    EXPECT_EQ(Data.Rss->FieldByName("RLink").AsWideString(), u"https://changed.example/rss");

    // Answering no keeps all seven rows; answering yes then deletes the current one.
    Messages.Answer(ui::mrNo);
    Page->RzToolbarButton4Click();
    EXPECT_EQ(Data.Rss->RecordCount(), 7);
    Messages.Answer(ui::mrYes);
    Page->RzToolbarButton4Click();
    EXPECT_EQ(Data.Rss->RecordCount(), 6);
    // Two boxes, one per delete question: saving in the editor showed none.
    ASSERT_EQ(Messages.ShownBoxes().size(), 2u);
    EXPECT_EQ(Messages.ShownBoxes()[1].Text, app::feed::AskDelete);
    EXPECT_EQ(Messages.ShownBoxes()[1].Kind, ui::TMsgKind::Warning);
}

}  // namespace
