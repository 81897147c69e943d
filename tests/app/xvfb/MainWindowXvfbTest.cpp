// The main window, its date picker and a daily page on a real X server, with
// the design rows, pictures and program files the shipped program gets from
// the generator's drawing side: geometry as the server sees it, and
// screenshots to look at (right to left, Persian shaped, nothing clipped).
#include <gtest/gtest.h>

#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "app/content/uPlayer.h"
#include "app/feeds/RssPage.h"
#include "app/mainwin/ClickImage.h"
#include "app/mainwin/uMain.h"
#include "app/picker/uCalendar.h"
#include "app/viewer/uView.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Paths.h"
#include "tests/app/support/WidgetInput.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/xvfb/ShippedMainDesign.h"
#include "tests/platform/ui/net/LoopbackServer.h"
#include "tests/platform/ui/xvfb/XvfbSupport.h"

namespace {

using apptest::U;

// Each test builds a fresh fixture. Members are constructed in declaration order, so the folder,
// the fake messages, the data, the player, the picker and the viewer all exist before Main, which
// is handed all four.
class MainWindowXvfb : public ::testing::Test {
protected:
    // The program folder is set and the shipped design rows and pictures are written before either
    // form's FormCreate runs. This way both forms find their rows and picture files when they are
    // set up.
    MainWindowXvfb() : FScopedMessages(FMessages) {
        // Program paths resolve under the temporary folder from here on. The folder itself is
        // removed when FFolder is destroyed, after the destructor has already unset the variable.
        qputenv(ui::kProgramFolderVariable, FFolder.path().toUtf8());
        apptest::AddShippedMainDesign(Data, FFolder.path());
        // Farvardin 1403: Ramadan 1445 of 29 days, then Shawwal.
        Data.AddLunarMonth(1403, 1, 1445, 9, 9, {29, 30});
        Data.Insert("tbEvent", {1, U(u"آغاز نوروز"), U(u"جشن آغاز سال نو"), 0, 1, 1, 1, "s", ""});
        Data.Insert("tbEvent", {2, U(u"روز جهانی شادی"), "", 0, 0, 20, 3, "m", ""});
        Data.Insert("tbEvent", {3, U(u"روز جمهوری اسلامی"), "", 0, 1, 12, 1, "s", ""});
        Data.Insert("tbEvent", {4, U(u"عید سعید فطر"), U(u"پایان ماه رمضان"), 0, 1, 1, 10, "g", ""});
        Data.Insert("tbEvent", {5, U(u"تعطیل به مناسبت عید سعید فطر"), "", 0, 1, 2, 10, "g", ""});
        Data.Insert("tbEvent", {6, U(u"روز ملی شدن صنعت نفت"), "", 0, 1, 29, 12, "s", ""});
        Data.Insert("tbQuran", {1, U(u"آغاز به نام خدا"), U(u"بِسْمِ اللَّهِ الرَّحْمَٰنِ الرَّحِيمِ"),
                                U(u"به نام خداوند بخشنده مهربان"), "1", U(u"فاتحه"),
                                U(u"هر کار نیکی با نام خدا آغاز می‌شود.\r\nاین متن نمونه است.")});
        // Today is Farvardin 1, 1403, so the main window opens on Nowruz. That matches the first
        // screenshot's name, main-1403-01-01.
        Data.SetToday(1403, 1, 1);
        // The picker is set up before the main window that holds it.
        Picker.FormCreate();
        Main.FormCreate();
    }
    // Unsetting the variable keeps later tests in the same process from resolving paths into a
    // folder that is about to be deleted.
    ~MainWindowXvfb() override { qunsetenv(ui::kProgramFolderVariable); }

    // ASSERT_TRUE inside a void helper only leaves Shoot itself, so a window that never shows
    // fails the test without a screenshot.
    void Shoot(QWidget& Window, const char* Name) {
        ASSERT_TRUE(xvfb::ShowAndWait(Window));
        // The whole screen is grabbed and cut down to the window's geometry as the X server
        // reports it, not as the toolkit reports it.
        xvfb::GrabScreen().copy(xvfb::ServerGeometry(Window)).save(xvfb::ScreenshotPath(Name));
    }

    QTemporaryDir FFolder;
    ui::TFakeMessages FMessages;
    ui::ScopedMessages FScopedMessages;
    apptest::TSqliteProgramData Data;
    app::TfPlayer Player;
    app::TfCalendar Picker{Data};
    app::TfView View{Data, Player};
    app::TfMain Main{Data, Picker, View, Player};
};

TEST_F(MainWindowXvfb, MainWindowOnNowruzAndOnALunarHoliday) {
    Main.FormActivate();
    Main.ImageEventClick();
    Shoot(Main, "main-1403-01-01");
    // On failure, every reported design problem is printed, one per line.
    EXPECT_TRUE(Main.DesignProblems().isEmpty()) << Main.DesignProblems().join("\n").toStdString();
    // The size comes from the server's geometry, so it is the size actually mapped on the display.
    EXPECT_EQ(xvfb::ServerGeometry(Main).size(), QSize(790, 651));
    // Twenty-one clicks starting from Farvardin 1 reach the day the next screenshot is named for
    // (1403-01-22). By then the lunar label must show Shawwal, the month after the 29-day Ramadan.
    for (int i = 0; i < 21; ++i) Main.Image4Click();
    EXPECT_EQ(Main.GhMonthLabel->text(), U(u"شوال"));
    Shoot(Main, "main-1403-01-22-eid");
    Main.close();
}

TEST_F(MainWindowXvfb, NewsPageInThePageArea) {
    const std::string feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>news</title>"
        "<item><title>آغاز ثبت نام دانشگاه‌ها از هفته آینده</title><link>https://news.example.ir/1</link></item>"
        "<item><title>پیش بینی بارش باران در استان‌های شمالی</title><link>https://news.example.ir/2</link></item>"
        "<item><title>نمایشگاه کتاب تهران ۱۴۰۳ گشایش یافت</title><link>https://news.example.ir/3</link></item>"
        "</channel></rss>";
    // The loopback server answers every request with the same feed, whatever path is asked for.
    ui::testing::LoopbackServer server([&](const std::string&) { return ui::testing::HttpAnswer(feed); });
    apptest::TEngineTables tables;
    // RssID is auto-incremented, so the row gives only the title and link. The link points at the
    // loopback server's port, so fetching the feed stays on this machine.
    tables.Create("tbRss", {{"RssID", db::ftAutoInc}, {"RTitle", db::ftWideString, 100}, {"RLink", db::ftWideString, 255}},
                  {{U(u"خبرگزاری نمونه"), QStringLiteral("http://127.0.0.1:%1/rss").arg(server.Port())}});
    qputenv(ui::kProgramFolderVariable, FFolder.path().toUtf8());
    db::TDataSource ds;
    app::TRssPageData rss{&tables.Open("tbRss"), &ds};
    ds.SetDataSet(rss.Rss);
    // The page is parented to the main window's news tab so it appears inside the main window's
    // page area.
    auto* page = new app::TRssPage(rss, Main.TabRss);
    // gone before the table it shows
    const std::unique_ptr<QWidget> drop(page);
    // Zero margins let the page fill the tab, which is what the width check further down compares
    // against.
    auto* box = new QVBoxLayout(Main.TabRss);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page);
    // The main window runs this hook when its news picture is clicked. The hook fetches the feed
    // through the page's first toolbar button.
    Main.OnRssPage = [page] { page->RzToolbarButton1Click(); };
    Main.FormActivate();
    Main.ImageRss->Click();
    // No message box means the fetch reported no error.
    EXPECT_TRUE(FMessages.ShownBoxes().empty());
    ASSERT_EQ(page->lv->topLevelItemCount(), 3);
    Shoot(Main, "main-news-page");
    // the page fits the page area: nothing of it cut off
    EXPECT_LE(page->minimumSizeHint().width(), Main.RzPageControl1->width());
    Main.close();
}

TEST_F(MainWindowXvfb, DailyPage) {
    Main.FormActivate();
    Main.ImageQuranClick();
    Shoot(Main, "main-quran-page");
    Main.close();
}

TEST_F(MainWindowXvfb, OccasionInTheViewer) {
    // Event 1 is given a FileN value before the viewer opens it. ShowOccasion must report success
    // for the shot to mean anything.
    Data.Exec("UPDATE tbEvent SET FileN = 1 WHERE EID = 1");
    ASSERT_TRUE(View.ShowOccasion(1, true));
    Shoot(View, "viewer-occasion");
    View.close();
}

TEST_F(MainWindowXvfb, MonthPickerForEsfand1399) {
    {
        // The blocker keeps the year change from emitting any signal. The month selection that
        // follows is what the check and the shot see.
        const QSignalBlocker blocker(Picker.YearSpinner);
        Picker.YearSpinner->setValue(1399);
    }
    // Index 11 is the twelfth month, Esfand, of 1399.
    Picker.MonthCmbBox->setCurrentIndex(11);
    EXPECT_EQ(Picker.CellCaption(0), "30");
    Shoot(Picker, "picker-1399-12");
    Picker.close();
}

}  // namespace
