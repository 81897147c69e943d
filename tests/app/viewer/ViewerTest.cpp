/*
 * Tests the occasion viewer against a SQLite program database with the day fixed. The viewer lists
 * coming events in a window from today to five days on and opens an occasion from a link in that
 * list. It plays an occasion's sound, saves the document as RTF and opens it through the shell,
 * and previews it for print. Windows, save dialogs and previews go through replaceable hooks, and
 * messages and shell launches through scoped fakes, so no test blocks on the desktop. The
 * background test checks the tiled texture behind the text.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include "app/content/uPlayer.h"
#include "app/viewer/ComingEvents.h"
#include "app/viewer/ViewerBackground.h"
#include "app/viewer/ViewerTexts.h"
#include "app/viewer/uView.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/richtext/PrintPreview.h"
#include "platform/ui/richtext/RichView.h"
#include "platform/ui/richtext/Rtf.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WidgetInput.h"
#include "tests/support/LibreOffice.h"

namespace {

using apptest::TProgramFolder;
using apptest::TSqliteProgramData;

using apptest::U;

class Viewer : public testing::Test {
protected:
    void SetUp() override {
        // The window of coming events is counted from this day.
        Data.SetToday(1402, 12, 27);
        // Records whether each window the viewer opens is modal, in place of showing it.
        View.OnShowWindow = [this](bool Modal) { Shown.push_back(Modal); };
        // Three occasions. 10 has a two-line description and file number 5, 11 has file 0, and 12
        // has a blank description.
        Data.Insert("tbEvent", {10, U(u"عید فطر"), U(u"شرح عید\r\nخط دوم"), 5, 1, 1, 10, "g", ""});
        Data.Insert("tbEvent", {11, U(u"روز درختکاری"), U(u"کاشت نهال"), 0, 0, 15, 12, "s", ""});
        Data.Insert("tbEvent", {12, U(u"بی شرح"), U(u"  "), 3, 0, 16, 12, "s", ""});
    }
    TProgramFolder Folder;
    ui::TFakeMessages Messages;
    ui::ScopedMessages ScopedMessages{Messages};
    TSqliteProgramData Data;
    app::TfPlayer Player;
    // Members are built in declaration order, so Data and Player exist before the viewer that
    // takes them.
    app::TfView View{Data, Player};
    std::vector<bool> Shown;
};

TEST_F(Viewer, ComingEventsFromTodayToFiveDaysOn) {
    // No rows: false is returned and no window opens. The logged SQL shows the five-day window,
    // whose end crosses into the next year, and the rule that Day 0 rows are left out.
    EXPECT_FALSE(app::ShowComingEvents(View, Data));
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(Data.FEventLog.value(0), "SELECT E.* From tbPrEvent E\r\nWhere (E.EDate >= '1402/12/27'\r\n"
                                       "and E.EDate <= '1403/01/03')\r\nand (E.Day <> 0)");
    Data.Insert("tbPrEvent", {10, "1402/12/27", U(u"امروز"), U(u"برنامه"), 1});
    Data.Insert("tbPrEvent", {11, "1403/01/03", U(u"پنج روز بعد"), U(u"برنامه دو"), 1});
    // This row is one day past the window and the next row has Day 0; neither appears.
    Data.Insert("tbPrEvent", {11, "1403/01/04", U(u"دیرتر"), "", 1});
    Data.Insert("tbPrEvent", {11, "1403/01/01", U(u"بدون روز"), "", 0});
    ASSERT_TRUE(app::ShowComingEvents(View, Data));
    // One modal window. Each event is shown as "date - title" followed by its description.
    EXPECT_EQ(Shown, std::vector<bool>{true});
    EXPECT_EQ(View.windowTitle(), app::kComingCaption());
    EXPECT_EQ(View.ViewRichView->Document().PlainText(),
              app::kComingHeading() + "\n1402/12/27 - " + U(u"امروز") + "\n" + U(u"برنامه") + "\n1403/01/03 - " +
                  U(u"پنج روز بعد") + "\n" + U(u"برنامه دو"));
}

TEST_F(Viewer, TheMenuItemSaysWhenNothingIsComing) {
    // The menu item tells the user when nothing is coming; with a row in the window it opens the
    // list and adds no box.
    app::ComingEventsMenuClick(View, Data);
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::NoComingEventsText());
    EXPECT_TRUE(Shown.empty());
    Data.Insert("tbPrEvent", {10, "1402/12/29", U(u"پس فردا"), U(u"برنامه"), 2});
    app::ComingEventsMenuClick(View, Data);
    EXPECT_EQ(Shown, std::vector<bool>{true});
    EXPECT_EQ(Messages.ShownBoxes().size(), 1u);
}

TEST_F(Viewer, PlayPlaysTheOccasionShownWhateverRanSince) {
    // Occasion 10 has file number 5, so the play button is shown.
    ASSERT_TRUE(View.ShowOccasion(10, true));
    EXPECT_FALSE(View.RzBitBtn2->isHidden());
    EXPECT_EQ(View.windowTitle(), app::kOccasionCaption());
    // Other queries on the occasions query in between.
    Data.RunEvent("SELECT E.EDesc, E.ETitle, E.FileN From tbEvent E\r\nWhere E.EID = 12");
    app::ShowComingEvents(View, Data);
    View.RzBitBtn2Click();
    EXPECT_EQ(Player.FileName(), Folder.Path() + "/Files/Event/5.mp3");
}

TEST_F(Viewer, BlankDescriptionKeepsTheDocument) {
    ASSERT_TRUE(View.ShowOccasion(10, true));
    const QString before = View.ViewRichView->Document().PlainText();
    // A description of blanks counts as none. False is returned, and both the document and the
    // file number stay as they were.
    EXPECT_FALSE(View.ShowOccasion(12, true));
    EXPECT_EQ(View.ViewRichView->Document().PlainText(), before);
    EXPECT_EQ(View.ShownFileN(), 5);
    // File number 0 hides the play button.
    View.ShowOccasion(11, true);
    EXPECT_TRUE(View.RzBitBtn2->isHidden());
}

TEST_F(Viewer, BackLinkShowsTheComingEventsAgain) {
    Data.Insert("tbPrEvent", {10, "1402/12/28", U(u"فردا"), U(u"برنامه"), 1});
    // As the user goes: the list, an occasion of it, back.
    ASSERT_TRUE(app::ShowComingEvents(View, Data));
    // Item 2 of the list carries tag 10, the occasion's EID, so jumping on it opens that occasion.
    View.ViewRichViewJump(2, 10);
    EXPECT_EQ(View.windowTitle(), app::kOccasionCaption());
    const ui::TRVDocument& doc = View.ViewRichView->Document();
    ASSERT_EQ(doc.Item(doc.ItemCount() - 1).Tag, app::kBackLinkTag);
    EXPECT_EQ(doc.Item(doc.ItemCount() - 1).Text, app::kBackLink());
    // The occasion ends with a back link carrying kBackLinkTag. Jumping on it rebuilds the list
    // and hides the play button.
    View.ViewRichViewJump(doc.ItemCount() - 1, app::kBackLinkTag);
    EXPECT_TRUE(View.RzBitBtn2->isHidden());
    EXPECT_EQ(View.windowTitle(), app::kComingCaption());
    // Tag 0 is no link and changes nothing.
    View.ViewRichViewJump(1, 0);
    EXPECT_EQ(View.windowTitle(), app::kComingCaption());
    View.ViewRichViewJump(2, 10);
    EXPECT_EQ(View.windowTitle(), app::kOccasionCaption());
}

TEST_F(Viewer, SavesTheDocumentAsRtfAndOpensIt) {
    QTemporaryDir dir;
    std::vector<QUrl> opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& Url) {
        opened.push_back(Url);
        return true;
    });
    ASSERT_TRUE(View.ShowOccasion(10, false));
    // An empty path from the dialog means cancel: nothing is written or opened.
    View.OnSaveDialog = [] { return QString(); };
    View.RzBitBtn1Click();
    EXPECT_TRUE(opened.empty());
    // Whatever extension is typed, the file is written with .rtf and the launcher is handed that
    // file.
    View.OnSaveDialog = [&] { return dir.path() + "/occasion.txt"; };
    View.RzBitBtn1Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile(), dir.path() + "/occasion.rtf");
    ui::TRVDocument back;
    ui::LoadRTFFromFile(back, dir.path() + "/occasion.rtf");
    // The description's CRLF comes back as a single newline after a round trip through RTF.
    EXPECT_EQ(back.PlainText(), U(u"عید فطر\nشرح عید\nخط دوم"));
    EXPECT_TRUE(Messages.ShownBoxes().empty());
}

// Saved, but no program of the desktop takes the file: the user is told,
// and the file is there all the same.
TEST_F(Viewer, SavingWhenNoProgramOpensRtfSaysSo) {
    QTemporaryDir dir;
    // A launcher returning false stands for no program taking the file.
    ui::ScopedShellLauncher launcher([](const QUrl&) { return false; });
    ASSERT_TRUE(View.ShowOccasion(10, false));
    // A path without an extension also gets .rtf.
    View.OnSaveDialog = [&] { return dir.path() + "/occasion"; };
    View.RzBitBtn1Click();
    EXPECT_TRUE(QFile::exists(dir.path() + "/occasion.rtf"));
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::kNoProgramForFile());
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, U(u"برنامه\u200Cای برای باز کردن این فایل پیدا نشد."));
}

// The saved file is for word processors: LibreOffice, where installed,
// reads the occasion's title and description from it.
TEST_F(Viewer, SavedOccasionReadsInLibreOffice) {
    // Skipped where the converter's program cannot be found.
    if (testsupport::LibreOffice::Program().isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    ui::ScopedShellLauncher launcher([](const QUrl&) { return true; });
    ASSERT_TRUE(View.ShowOccasion(10, true));
    View.OnSaveDialog = [&] { return dir.path() + "/occasion"; };
    View.RzBitBtn1Click();
    QString txt;
    ASSERT_TRUE(testsupport::LibreOffice(dir.path())
                    .Convert(dir.path() + "/occasion.rtf", "txt:Text (encoded):UTF8", dir.path(), txt));
    QFile text(txt);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << txt.toStdString();
    const QString read = QString::fromUtf8(text.readAll());
    EXPECT_TRUE(read.contains(U(u"عید فطر"))) << read.toStdString();
    EXPECT_TRUE(read.contains(U(u"شرح عید"))) << read.toStdString();
    EXPECT_TRUE(read.contains(U(u"خط دوم"))) << read.toStdString();
    // The back link is part of the saved text as well.
    EXPECT_TRUE(read.contains(app::kBackLink())) << read.toStdString();
}

TEST_F(Viewer, PrintPreviewPagesAndZoom) {
    // Lines enough for three pages of the preview's paper.
    auto fill = [&](int Lines) {
        View.ViewRichView->Clear();
        for (int i = 0; i < Lines; ++i) View.ViewRichView->AddNL(QStringLiteral("سطر %1").arg(i), 0, 0);
        View.ViewRichView->Format();
    };
    int lines = 10, pages = 0;
    View.OnPreview = [&](ui::TPreviewForm& Preview) { pages = Preview.PageCount(); };
    // Adds lines five at a time until the preview counts three pages. The cap of 1000 ends the
    // loop either way, and the ASSERT then reports a failure.
    while (pages < 3 && lines < 1000) {
        lines += 5;
        fill(lines);
        View.RzBitBtn3Click();
    }
    ASSERT_EQ(pages, 3);
    bool looked = false;
    View.OnPreview = [&](ui::TPreviewForm& Preview) {
        looked = true;
        EXPECT_EQ(Preview.windowTitle(), app::kPreviewCaption());
        ASSERT_EQ(Preview.PageCount(), 3);
        EXPECT_EQ(Preview.lblPrintPreviewStatus->text(), U(u"1 از 3"));
        EXPECT_FALSE(Preview.btnFirst->isEnabled());
        EXPECT_FALSE(Preview.btnPrior->isEnabled());
        EXPECT_TRUE(Preview.btnNext->isEnabled());
        // With the argument 4 the preview goes to the last page, which disables Next and Last and
        // enables First.
        Preview.btnPrintFirstClick(4);
        EXPECT_EQ(Preview.lblPrintPreviewStatus->text(), U(u"3 از 3"));
        EXPECT_FALSE(Preview.btnNext->isEnabled());
        EXPECT_FALSE(Preview.btnLast->isEnabled());
        EXPECT_TRUE(Preview.btnFirst->isEnabled());
        // A bare number and a number with % both end up as "150%".
        for (const char* text : {"150", "150%"}) {
            Preview.cmbZoom->setEditText(text);
            Preview.UpdateZoom();
            EXPECT_EQ(Preview.cmbZoom->currentText(), "150%") << text;
        }
        EXPECT_TRUE(Messages.ShownBoxes().empty());
        // 5 is outside the accepted zoom range, so exactly one message is shown.
        Preview.cmbZoom->setEditText("5");
        Preview.UpdateZoom();
        ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
        EXPECT_EQ(Messages.ShownBoxes()[0].Text, QString::fromUtf16(u"لطفا عددى بين 10 تا 500 وارد نماييد."));
    };
    View.RzBitBtn3Click();
    EXPECT_TRUE(looked);
}

}  // namespace

// The viewer's background is a picture tiled behind the text, light
// everywhere so that every text style reads on it.
TEST(ViewerBackground, TiledAndLightEnoughForText) {
    const QImage Tile = app::ViewerBackgroundTile();
    ASSERT_FALSE(Tile.isNull());
    EXPECT_EQ(Tile.width(), Tile.height());
    int Darkest = 255, Lightest = 0;
    for (int y = 0; y < Tile.height(); ++y)
        for (int x = 0; x < Tile.width(); ++x) {
            const int L = qGray(Tile.pixel(x, y));
            Darkest = std::min(Darkest, L);
            Lightest = std::max(Lightest, L);
        }
    // Every pixel's grey level is at least 215.
    EXPECT_GE(Darkest, 215) << "the pattern would compete with the text";
    EXPECT_GT(Lightest, Darkest) << "a pattern, not a flat colour";

    TSqliteProgramData Data;
    // Built without a player, since only its looks are checked.
    app::TfView View(Data);
    // Drawn when the viewer first shows.
    View.show();
    const QBrush Base = View.ViewRichView->palette().brush(QPalette::Base);
    EXPECT_EQ(Base.style(), Qt::TexturePattern);
    EXPECT_EQ(Base.textureImage().size(), Tile.size());
    View.hide();
}
