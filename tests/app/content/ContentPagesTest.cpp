/*
 * Tests how the content pages are built and how the main window shows them and follows their
 * links. The `Content` fixture gives each test a fresh program folder with its standard files, an
 * SQLite data store that logs its queries, and an empty rich-text document. Page builders fill
 * that document, and `Items` flattens it into short strings so a whole page can be compared at
 * once. The `MainPages` fixture builds the real main window over fake message boxes and a
 * recording shell launcher. Its tests click page images and call `KovenalRichViewJump` with a link
 * tag, then check what was opened, shown or reported.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

#include "app/content/ContentPages.h"
#include "app/content/ContentTexts.h"
#include "app/content/RichStyles.h"
#include "app/content/ServiceLinks.h"
#include "app/content/uPlayer.h"
#include "app/mainwin/ClickImage.h"
#include "app/mainwin/uMain.h"
#include "app/picker/uCalendar.h"
#include "app/viewer/uView.h"
#include "calendar/DateTexts.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/richtext/RichView.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WidgetInput.h"

namespace {

using apptest::TProgramFolder;
using apptest::TSqliteProgramData;
using ui::TRVItemKind;

using apptest::U;

// One item as "kind style para tag text": T text, P picture, B rule; the
// paragraph style only where the item starts a paragraph ("+p").
std::vector<std::string> Items(const ui::TRVDocument& Doc) {
    std::vector<std::string> out;
    for (int i = 0; i < Doc.ItemCount(); ++i) {
        const ui::TRVItem& item = Doc.Item(i);
        // Any item that is neither text nor a picture is written as "B", so the rules in these
        // pages show up as B.
        std::string line = item.Kind == TRVItemKind::Text ? "T" : item.Kind == TRVItemKind::Picture ? "P" : "B";
        // The paragraph number is written only on items that start a paragraph, so "T s2 12"
        // continues the line begun by the item before it.
        if (item.NewParagraph) line += " +" + std::to_string(item.ParaNo);
        // For example, "T +1 s1 موضوع" is a text item that starts a paragraph with paragraph style
        // 1 and uses text style 1.
        if (item.Kind == TRVItemKind::Text) line += " s" + std::to_string(item.StyleNo);
        // A tag of 0 is left out, so "#n" marks only the link items that a jump can name.
        if (item.Tag) line += " #" + std::to_string(item.Tag);
        if (item.Kind == TRVItemKind::Text) line += " " + item.Text.toStdString();
        out.push_back(line);
    }
    return out;
}

// Each test gets its own folder, data and document, so pages built in one test never leak into
// another.
class Content : public testing::Test {
protected:
    // The standard files are written before every test so the pictures a page refers to exist; a
    // test that deletes one checks that the page leaves it out.
    void SetUp() override { Folder.WriteStandardFiles(); }
    TProgramFolder Folder;
    TSqliteProgramData Data;
    // The document uses the main style sheet, so the style numbers that `Items` prints are indexes
    // into that sheet.
    ui::TRVDocument Doc{app::MainStyleSheet()};
};

TEST_F(Content, DailyPagesReadTheRowOfTheDayOfTheYear) {
    struct Case {
        uint16_t M, D, Key;
    };
    // Worked keys: the first six months have 31 days and the next five have 30. So 6/31 gives 6×31
    // = 186, 7/1 gives 187, and 12/29 gives 186 + 150 + 29 = 365.
    for (const Case c : {Case{1, 1, 1}, Case{6, 31, 186}, Case{7, 1, 187}, Case{12, 29, 365}, Case{12, 30, 366}}) {
        EXPECT_EQ(cal::DayCountInDate(c.D, c.M), c.Key);
        // The logs are cleared on each pass, so `value(0)` is this build's own query and not one
        // from an earlier case.
        Data.ClearLogs();
        app::BuildDailyPage(Doc, Data, app::TDailyPage::Quran, cal::DayCountInDate(c.D, c.M));
        EXPECT_EQ(Data.FDefultLog.value(0), QStringLiteral("SELECT Q.* From tbQuran Q\r\nWhere Q.QID = %1").arg(c.Key));
    }
    const char* expected[] = {"SELECT H.* From tbHadis H\r\nWhere H.HID = 9",
                              "SELECT A.* From tbAhkam A\r\nWhere A.HokmID = 9",
                              "SELECT Q.* From tbQA Q\r\nWhere Q.QID = 9",
                              "SELECT M.* From tbMoshavere M\r\nWhere M.MID = 9",
                              "SELECT S.* From tbSokhan S\r\nWhere S.SID = 9",
                              "SELECT S.* From tbSire S\r\nWhere S.SID = 9",
                              "SELECT V.* From tbVelayat V\r\nWhere V.VID = 9"};
    // Pages 1 to 7 are cast from an int, and each is checked against `expected[page - 1]` with key
    // 9.
    for (int page = 1; page < 8; ++page)
        EXPECT_EQ(app::DailyPageSql(static_cast<app::TDailyPage>(page), 9), expected[page - 1]);
}

TEST_F(Content, QuranPageItemsInOrder) {
    // The verse field holds two lines joined by CRLF, and they come out as two separate s3
    // paragraphs.
    Data.Insert("tbQuran", {187, U(u"موضوع"), U(u"آیه یک\r\nآیه دو"), U(u"ترجمه"), "12", U(u"بقره"), U(u"تفسیر")});
    app::BuildDailyPage(Doc, Data, app::TDailyPage::Quran, 187);
    // The reference line is a single paragraph: only its first run carries "+2", and the number
    // and the surah name are set in s2 between plain s0 runs.
    const std::vector<std::string> expected = {
        "T +1 s1 موضوع", "P +0", "T +0 s3 آیه یک", "T +0 s3 آیه دو", "P +0", "T +0 s2 ترجمه",
        "T +2 s0 آیه ", "T s2 12", "T s0  از سوره مبارکه ", "T s2 بقره", "P +0", "T +0 s0 تفسیر"};
    EXPECT_EQ(Items(Doc), expected);
}

TEST_F(Content, HadisPagePicturesBySpeaker) {
    EXPECT_EQ(app::HadisOpeningPicture(13), "Pic\\Hadis\\doa(4).png");
    EXPECT_EQ(app::HadisClosingPicture(13), "Pic\\Hadis\\masoom (3).png");
    EXPECT_EQ(app::HadisOpeningPicture(0), "Pic\\Hadis\\doa(1).png");
    EXPECT_EQ(app::HadisClosingPicture(0), "Pic\\Hadis\\masoom (1).png");
    EXPECT_EQ(app::HadisOpeningPicture(12), "Pic\\Hadis\\doa(3).png");
    EXPECT_EQ(app::HadisClosingPicture(2), "Pic\\Hadis\\masoom (4).png");
    EXPECT_EQ(app::HadisOpeningPicture(7), "Pic\\Hadis\\doa(2).png");
    // Speaker 14 has no closing picture, and its empty path means no picture is added.
    EXPECT_EQ(app::HadisClosingPicture(14), "");

    // The padded text "  متن  " comes out trimmed as "متن" in the expected items.
    Data.Insert("tbHadis", {5, U(u"عنوان"), U(u"راوی"), 13, U(u"  متن  "), U(u"ترجمه"), U(u"منبع حدیث")});
    app::BuildDailyPage(Doc, Data, app::TDailyPage::Hadis, 5);
    // The opening picture carries no "+", so it continues the paragraph of the narrator's name
    // instead of starting its own.
    const std::vector<std::string> expected = {"T +1 s1 عنوان", "T +0 s0 راوی", "P", "T +0 s7 متن", "T +0 s0 ترجمه",
                                               "T +0 s1 منبع", "T +0 s2 منبع حدیث", "P +2"};
    EXPECT_EQ(Items(Doc), expected);
    EXPECT_EQ(Doc.Item(2).Picture.size(), QSize(60, 20));
}

TEST_F(Content, ADayWithoutARowGivesEmptyTextsAndMissingPicturesAreLeftOut) {
    // With this picture gone and no row for day 300, the page still has seven items, and its texts
    // are empty strings.
    QFile::remove(Folder.Path() + "/Pic/ahkaam2.png");
    app::BuildDailyPage(Doc, Data, app::TDailyPage::Ahkam, 300);
    const auto items = Items(Doc);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0], "P +0");
    EXPECT_EQ(items[1], "T +0 s2 ");
    EXPECT_EQ(items[2], "T +0 s0 ");
    EXPECT_EQ(items[3], "B +0");
    // The last item is a jump link, tagged 2 and set in the `tsJump1` style.
    EXPECT_EQ(Doc.Item(6).Tag, 2);
    EXPECT_EQ(Doc.Item(6).StyleNo, app::tsJump1);
}

TEST_F(Content, IconsAreReadUnderTheProgramsFolderWhateverTheCurrentDirectory) {
    const QString before = QDir::currentPath();
    // The current directory is moved away from the program folder, so the icon can only be found
    // through the program's own path.
    QDir::setCurrent(QDir::tempPath());
    Data.Insert("tbEvent", {1, U(u"نوروز"), "", 0, 1, 1, 1, "s", ""});
    app::EventList(Doc, Data, "s", 1, 1);
    // The directory is restored before any assertion, so a failing ASSERT cannot leave later tests
    // running in the temp folder.
    QDir::setCurrent(before);
    ASSERT_GE(Doc.ItemCount(), 1);
    EXPECT_EQ(Doc.Item(0).Kind, TRVItemKind::Picture);
}

TEST_F(Content, OccasionsOfADayInTheThreeCalendars) {
    // 1 Farvardin 1403 is 9 Ramadan 1445 and 20 March 2024.
    Data.Insert("tbMain", {1403, 1, 1, 1445, 9, 9});
    Data.Insert("tbEvent", {1, U(u"نوروز"), U(u"شرح"), 0, 1, 1, 1, "s", ""});
    Data.Insert("tbEvent", {2, U(u"مناسبت یک"), "", 0, 0, 9, 9, "g", ""});
    Data.Insert("tbEvent", {3, U(u"مناسبت دو"), "", 0, 0, 9, 9, "g", ""});
    // The row in the removed state must not appear; the logged query filters it out with `EState
    // <>`.
    Data.Insert("tbEvent", {4, U(u"حذف شده"), "", 0, 0, 9, 9, "g", app::kRemovedState()});
    cal::TPickerDate date;
    date.CalYear = 1403, date.CalMonth = 1, date.CalDay = 1;
    date.CalYearGH = 1445, date.CalMonthGH = 9, date.CalDayGH = 9;
    date.CalYearM = 2024, date.CalMonthM = 3, date.CalDayM = 20;
    app::BuildEventPage(Doc, Data, date);
    // The holiday is marked "(تعطیل)" and uses style s4, which is green; the other occasions use
    // s5, which is black. The items starting paragraphs are B, P and P, which gives three
    // paragraphs.
    const std::vector<std::string> expected = {"B +0", "P +0", "T s4 #1  - نوروز(تعطیل)", "P +0",
                                               "T s5 #2  - مناسبت یک", "T s5 #3  - مناسبت دو"};
    EXPECT_EQ(Items(Doc), expected);
    const auto paragraphs = Doc.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 3u);
    EXPECT_EQ(Doc.TextStyleOf(Doc.Item(2)).Color, QColor(0, 0x80, 0));
    EXPECT_EQ(Doc.TextStyleOf(Doc.Item(4)).Color, QColor(0, 0, 0));
    // The query matches day, month, not-removed state and calendar type 's'. Its clauses are
    // joined with CRLF.
    EXPECT_EQ(Data.FEventLog.value(0), QString("SELECT E.EID, E.ETitle, E.Holiday From tbEvent E\r\nWhere (E.Day = 1\r\n"
                                               ")And (E.Month = 1\r\n)And (E.EState <> '") +
                                           app::kRemovedState() + "'\r\n)And E.CType = 's'");
}

TEST_F(Content, ALunarOccasionOnDay30ShowsOnDay29OfA29DayMonth) {
    Data.AddLunarMonth(1402, 7, 1445, 3, 2, {29, 30});  // Lunar 3/29 on Solar 7/28
    Data.Insert("tbEvent", {1, U(u"آخر ماه"), "", 0, 0, 30, 3, "g", ""});
    Data.Insert("tbEvent", {2, U(u"بیست و نهم"), "", 0, 0, 29, 3, "g", ""});
    // When the lunar month ends on its 29th, that day also lists the occasion of the 30th: one
    // icon plus two occasions makes three items.
    app::EventList(Doc, Data, "g", 29, 3, app::LunarMonthEndsOn29(Data, 1402, 7, 28));
    EXPECT_EQ(Doc.ItemCount(), 3) << "the icon and both occasions";
    // Where the month runs to its 30th, the 29th shows only its own.
    Data.Exec("DELETE FROM tbMain");
    Data.AddLunarMonth(1402, 7, 1445, 3, 2, {30, 29});
    EXPECT_FALSE(app::LunarMonthEndsOn29(Data, 1402, 7, 28));
    Doc.Clear();
    // Passing false lists only the 29th's own occasion: one icon plus one occasion makes two
    // items.
    app::EventList(Doc, Data, "g", 29, 3, false);
    EXPECT_EQ(Doc.ItemCount(), 2);
}

TEST_F(Content, FileListsAndTheirLinks) {
    // With no rows for the group, false is returned.
    EXPECT_FALSE(app::BuildFileList(Doc, Data, 1, U(u"اسناد")));
    Data.Insert("tbFiles", {1, U(u"راهنما"), 1, ".rtf"});
    Data.Insert("tbFiles", {2, U(u"برنامه"), 1, ".sh"});
    Data.Insert("tbFiles", {3, U(u"صدا"), 2, ".mp3"});
    // A stored extension that climbs out of the folder gives an empty document path.
    Data.Insert("tbFiles", {4, U(u"بیرون"), 1, "/../../x.rtf"});
    ASSERT_TRUE(app::BuildFileList(Doc, Data, 1, U(u"اسناد")));
    const auto items = Items(Doc);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0], "P +0");
    EXPECT_EQ(items[1], "T s1 اسناد");
    EXPECT_EQ(items[2], "T +0 s2 * ");
    EXPECT_EQ(items[3], "T s5 #1 راهنما");
    // Media paths are built as Files/Media/<id><ext> and documents as Files/Files/<id><ext>, both
    // under the program folder.
    EXPECT_EQ(app::MediaFilePath(Data, 3), Folder.Path() + "/Files/Media/3.mp3");
    EXPECT_EQ(app::DocumentFilePath(Data, 1), Folder.Path() + "/Files/Files/1.rtf");
    EXPECT_EQ(app::DocumentFilePath(Data, 4), "");
    // An ID with no row also gives an empty path.
    EXPECT_EQ(app::DocumentFilePath(Data, 99), "");
}

// The members are initialised in the order they are declared. So `Data`, `Player`, `Picker` and
// `View` exist before `Main`, which takes references to them.
class MainPages : public testing::Test {
protected:
    void SetUp() override {
        Folder.WriteStandardFiles();
        Data.SetToday(1403, 1, 1);
        Picker.FormCreate();
        Main.ImageFile->setToolTip(U(u"اسناد"));
        Main.ImageQuran->setToolTip(U(u"قرآن"));
        // Each time the view is shown, its modal flag is recorded, so a test can count the
        // openings and tell modal from non-modal.
        View.OnShowWindow = [this](bool Modal) { Shown.push_back(Modal); };
    }
    TProgramFolder Folder;
    ui::TFakeMessages Messages;
    ui::ScopedMessages ScopedMessages{Messages};
    std::vector<QUrl> Opened;
    // False: the desktop has no program for what is handed on.
    bool LauncherFinds = true;
    // Every URL handed to the desktop is recorded, and the launcher reports success or failure
    // from `LauncherFinds`.
    ui::ScopedShellLauncher Launcher{[this](const QUrl& Url) {
        Opened.push_back(Url);
        return LauncherFinds;
    }};
    TSqliteProgramData Data;
    app::TfPlayer Player;
    app::TfCalendar Picker{Data};
    app::TfView View{Data, Player};
    app::TfMain Main{Data, Picker, View, Player};
    std::vector<bool> Shown;
};

TEST_F(MainPages, AnEmptyListChangesNothing) {
    Main.ImageQuranClick();
    const int items = Main.KovenalRichView->Document().ItemCount();
    // The empty document list must leave the Quran page, its caption and its items exactly as they
    // were, and show only the nothing-found box.
    Main.ImageFileClick();
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::kNothingFound());
    EXPECT_EQ(Main.ActName, "Quran");
    EXPECT_EQ(Main.CaptionLabel->text(), U(u"قرآن"));
    EXPECT_EQ(Main.KovenalRichView->Document().ItemCount(), items);
}

TEST_F(MainPages, DocumentsOpenOnlyWithAnAllowedExtension) {
    Data.Insert("tbFiles", {1, U(u"راهنما"), 1, ".rtf"});
    Data.Insert("tbFiles", {2, U(u"برنامه"), 1, ".sh"});
    Data.Insert("tbFiles", {3, U(u"گمشده"), 1, ".pdf"});
    Folder.WriteFile("Files\\Files\\1.rtf", "{\\rtf1 x}");
    Folder.WriteFile("Files\\Files\\2.sh", "#!/bin/sh\necho hi\n");
    Main.ImageFileClick();
    EXPECT_EQ(Main.ActName, "Command");
    EXPECT_EQ(Main.CaptionLabel->text(), U(u"اسناد"));
    // The .sh row and the .pdf row, whose file is never written, open nothing; only the .rtf
    // reaches the launcher as a local file URL.
    Main.KovenalRichViewJump(0, 2);
    Main.KovenalRichViewJump(0, 3);
    EXPECT_TRUE(Opened.empty());
    Main.KovenalRichViewJump(0, 1);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].toLocalFile(), Folder.Path() + "/Files/Files/1.rtf");
}

TEST_F(MainPages, ADocumentNoProgramCanOpenSaysSoInAPlainBox) {
    Data.Insert("tbFiles", {1, U(u"راهنما"), 1, ".rtf"});
    Folder.WriteFile("Files\\Files\\1.rtf", "{\\rtf1 x}");
    Main.ImageFileClick();
    Main.KovenalRichViewJump(0, 1);
    EXPECT_TRUE(Messages.ShownBoxes().empty()) << "a document that opens says nothing";
    LauncherFinds = false;
    // The launcher is still called, but because it fails, one plain message box follows.
    Main.KovenalRichViewJump(0, 1);
    ASSERT_EQ(Opened.size(), 2u);
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Kind, ui::TMsgKind::Plain);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, U(u"برنامه\u200Cای برای باز کردن این فایل پیدا نشد."));
}

TEST_F(MainPages, OccasionLinkOpensItsDescriptionWithoutBackLink) {
    Data.Insert("tbEvent", {7, U(u"نوروز"), U(u"آغاز سال"), 1, 1, 1, 1, "s", ""});
    Data.Insert("tbEvent", {8, U(u"بی شرح"), U(u"   "), 0, 0, 1, 1, "s", ""});
    Main.ImageEventClick();
    EXPECT_EQ(Main.ActName, "Event");
    EXPECT_EQ(Main.CaptionLabel->text(), app::kEventCaption());
    // The description of row 8 is only spaces, so jumping to it shows no window.
    Main.KovenalRichViewJump(0, 8);
    EXPECT_TRUE(Shown.empty()) << "a blank description opens nothing";
    Main.KovenalRichViewJump(0, 7);
    // One non-modal showing, with the title and the description as the two lines.
    ASSERT_EQ(Shown, std::vector<bool>{false});
    EXPECT_EQ(View.ViewRichView->Document().PlainText(), U(u"نوروز\nآغاز سال"));
    EXPECT_FALSE(View.RzBitBtn2->isHidden());
}

TEST_F(MainPages, AboutPagesShowTheirTitle) {
    Folder.WriteFile("Files\\Markaz.rtf", "{\\rtf1 Quennard\\par}");
    Main.CaptionLabel->setText("x");
    Main.AboutMarkazBorderClick();
    EXPECT_EQ(Main.ActName, "About");
    EXPECT_EQ(Main.CaptionLabel->text(), Main.AboutMarkazBorder->toolTip());
    const ui::TRVDocument& doc = Main.KovenalRichView->Document();
    int links = 0;
    for (int i = 0; i < doc.ItemCount(); ++i)
        if (doc.Item(i).Tag) ++links;
    // The about page carries seven tagged links; tag 3 hands an https URL to the launcher.
    EXPECT_EQ(links, 7);
    Main.KovenalRichViewJump(0, 3);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].scheme(), "https");
}

// The answering services' addresses stand at the end of right-to-left lines:
// each such line fits the page area, so that no address is broken in two,
// and no address ends in a slash, which would jump to the line's far side.
TEST_F(MainPages, ServiceLinesFitThePageWithTheirAddressesWhole) {
    Folder.WriteFile("Files\\Markaz.rtf", "{\\rtf1 Quennard\\par}");
    Main.show();
    auto linesOf = [&](const QString& Address) {
        QTextDocument* doc = Main.KovenalRichView->document();
        // Asking for the size forces the layout, so `lineCount` below counts lines at the view's
        // real width.
        doc->documentLayout()->documentSize();  // laid out at the view's width
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            if (b.text().contains(Address)) return b.layout()->lineCount();
        // When no block contains the address, the result is 0, which fails the check that expects
        // one line.
        return 0;
    };
    Main.ImageAhkamClick();
    EXPECT_EQ(linesOf(app::RulingsFooter().Address), 1);
    Main.ImageShohadaClick();
    EXPECT_EQ(linesOf(app::QuestionsFooter().Address), 1);
    Main.AboutMarkazBorderClick();
    // Every listed service line is checked, both for fitting on one line and for the trailing
    // slash.
    for (const app::TServiceLink& service : app::AnsweringServices()) {
        EXPECT_EQ(linesOf(service.Address), 1) << service.Address.toStdString();
        EXPECT_FALSE(service.Address.endsWith(u'/')) << service.Address.toStdString();
    }
    EXPECT_FALSE(app::RulingsFooter().Address.endsWith(u'/'));
    EXPECT_FALSE(app::QuestionsFooter().Address.endsWith(u'/'));
}

}  // namespace
