// The settings window, the accounts page, the album window and the news
// page with a few rows, on a private Xvfb: screenshots into the test's
// build folder, to be looked at (right to left, Persian shaped, grids and
// lists readable, nothing clipped).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>

#include "app/accounts/AccountPage.h"
#include "app/album/uMedia.h"
#include "app/feeds/RssPage.h"
#include "app/settings/uProperties.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Paths.h"
#include "tests/app/support/WidgetInput.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/platform/ui/net/LoopbackServer.h"
#include "tests/app/xvfb/WindowShots.h"
#include "tools/gen/art/GenArt.h"

namespace {

using apptest::U;

using apptest::Shoot;
using apptest::ShootModal;

// XDG_CONFIG_HOME points at a temporary folder, so anything stored under the user's configuration
// location lands there instead of the real home.
TEST(MorePagesXvfb, SettingsWindow) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The place lookups live in SQLite: one country, one town in it, and two cities in that town.
    apptest::TSqliteProgramData places;
    places.Exec("CREATE TABLE tbCountry (CountryID INTEGER, CName TEXT)");
    places.Exec("CREATE TABLE tbTown (TownID INTEGER, TownName TEXT, CountryID INTEGER)");
    places.Exec("CREATE TABLE tbCity (CityID INTEGER, CityName TEXT, TownID INTEGER, Latitude REAL, Longitude REAL)");
    places.Insert("tbCountry", {1, U(u"ایران")});
    places.Insert("tbTown", {1, U(u"خراسان رضوی"), 1});
    places.Insert("tbCity", {1, U(u"مشهد"), 1, 36.2972, 59.6067});
    places.Insert("tbCity", {2, U(u"نیشابور"), 1, 36.2133, 58.7958});
    apptest::TEngineTables tables;
    // The single settings row selects country 1, town 1 and city 1, with city 1's own coordinates.
    // Its sound file path is built through ui::ProgramPath.
    tables.Create("tbProperty",
                  {{"CityID", db::ftInteger}, {"CountryID", db::ftInteger}, {"TownID", db::ftInteger},
                   {"Lat", db::ftFloat}, {"Long", db::ftFloat}, {"StartUp", db::ftInteger}, {"Azan", db::ftInteger},
                   {"AzanToDo", db::ftInteger}, {"AzanPlay", db::ftInteger}, {"AzanToDoTime", db::ftInteger},
                   {"AzanFile", db::ftWideString, 250}},
                  {{1, 1, 1, 36.2972, 59.6067, 1, 1, 1, 1, 10, ui::ProgramPath("Files\\Azan\\01.mp3")}});
    // The form reads the settings table through this data source, and reads places through the
    // SQLite query.
    db::TDataSource ds;
    app::TSettingsData data;
    data.Property = &tables.Open("tbProperty");
    ds.SetDataSet(data.Property);
    data.PropertyDS = &ds;
    data.Query = &places;
    app::TfProperties form(data);
    // The place lists are filled before Prepare runs in either opening below.
    form.FillPlaces();
    // as the settings button opens it
    ShootModal<app::TfProperties>([&] {
        // The window opens modally only when Prepare reports true, as it does for the settings
        // button.
        if (form.Prepare()) form.ShowModal();
    }, "settings_window");
    // the reciters' list open
    ASSERT_TRUE(form.Prepare());
    ASSERT_TRUE(xvfb::ShowAndWait(form));
    form.RzComboBox1->showPopup();
    // Settle lets the server map the popup before the screen is grabbed.
    xvfb::Settle();
    // The list is its own top-level window. Uniting its geometry with the form's keeps the parts
    // of the list that hang outside the form in the shot.
    const QRect popup = form.RzComboBox1->view()->window()->geometry();
    xvfb::GrabScreen().copy(xvfb::ServerGeometry(form).united(popup)).save(xvfb::ScreenshotPath("settings_reciters"));
    form.RzComboBox1->hidePopup();
    form.close();
    // The variable is unset so later tests see the usual configuration location.
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(MorePagesXvfb, AccountsPageAndEditor) {
    apptest::TEngineTables tables;
    // The second account leaves its question and answer empty ({}), so the grid also shows a row
    // with blank cells.
    tables.Create("tbAccount", {{"ATitle", db::ftWideString, 50}, {"UserName", db::ftWideString, 50},
                                {"Password", db::ftWideString, 50}, {"Question", db::ftWideString, 100},
                                {"Answer", db::ftWideString, 100}, {"Link", db::ftWideString, 200}},
                  {{U(u"پست الکترونیک"), "ali.karimi", "bdf", U(u"نام اولین معلم؟"), "bdf", "https://mail.example.ir"},
                   {U(u"بانک ملت"), "karimi1360", "bdf", {}, {}, "https://bank.example.ir/login"},
                   {U(u"کتابخانه ملی"), "a.karimi", "bdf", U(u"شهر تولد؟"), "bdf", "https://library.example.ir"}});
    db::TDataSource ds;
    app::TAccountPageData data{&tables.Open("tbAccount"), &ds};
    ds.SetDataSet(data.Account);
    app::TAccountPage page(data);
    // The page is given a fixed size before the shot, since it has no parent to size it.
    page.resize(640, 300);
    Shoot(page, "accounts_page");

    // The first account becomes the current row before the button that opens the editor is
    // pressed.
    data.Account->First();
    ShootModal<app::TfAccountIns>([&] { page.AdvGlowButton9Click(); }, "accounts_editor");
}

TEST(MorePagesXvfb, AlbumWindow) {
    QTemporaryDir folder;
    qputenv(ui::kProgramFolderVariable, folder.path().toUtf8());
    // The pictures are written into the folder that program paths now resolve to, so the album
    // finds files on disk.
    gen::art::WriteProgramPictures(folder.path().toStdString());
    apptest::TSqliteProgramData data;
    data.Exec("CREATE TABLE tbAlbum (AlbumID INTEGER, ATitle TEXT)");
    // One tbAlbum row is added for each sample album the generator provides.
    for (const gen::art::SampleAlbum& a : gen::art::SampleAlbums())
        data.Insert("tbAlbum", {a.AlbumID, QString::fromStdU16String(a.ATitle)});
    app::TfMedia media(data);
    media.FormCreate();
    // The window must hold at least one item, or the shots would show an empty album.
    ASSERT_FALSE(media.Items().isEmpty());
    media.Activate();  // as the album button shows it
    Shoot(media, "album_window");
    // The window must stand centred on the screen, as it does when the album button shows it.
    apptest::ExpectCentred(media, "album_window");
    // The second album is selected and its change handler is run directly. Then the window steps
    // to the next item before the second shot.
    media.RzComboBox1->setCurrentIndex(1);
    media.RzComboBox1Change();
    media.ShowNext();
    Shoot(media, "album_window_second");
    media.hide();
    // The variable is unset so later tests in the process don't resolve paths into the removed
    // folder.
    qunsetenv(ui::kProgramFolderVariable);
}

TEST(MorePagesXvfb, NewsPageAndEditor) {
    using ui::testing::HttpAnswer;
    const std::string feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>news</title>"
        "<item><title>آغاز ثبت نام دانشگاه‌ها از هفته آینده</title><link>https://news.example.ir/1</link>"
        "<description>ثبت نام از شنبه آغاز می‌شود.</description></item>"
        "<item><title>پیش بینی بارش باران در استان‌های شمالی</title><link>https://news.example.ir/2</link>"
        "<description>هوای شمال کشور بارانی می‌شود.</description></item>"
        "<item><title>نمایشگاه کتاب تهران ۱۴۰۳ گشایش یافت</title><link>https://news.example.ir/3</link>"
        "<description>نمایشگاه تا ۲۰ اردیبهشت برپاست.</description></item>"
        "<item><title>New RSS reader released</title><link>https://news.example.ir/4</link>"
        "<description>Latin text.</description></item>"
        "</channel></rss>";
    ui::testing::LoopbackServer server([&](const std::string&) { return HttpAnswer(feed); });
    apptest::TEngineTables tables;
    // Only the first feed row points at the loopback server, and the fetch below yields exactly
    // the four items of that feed.
    tables.Create("tbRss", {{"RssID", db::ftAutoInc}, {"RTitle", db::ftWideString, 100}, {"RLink", db::ftWideString, 255}},
                  {{U(u"خبرگزاری نمونه"), QStringLiteral("http://127.0.0.1:%1/rss").arg(server.Port())},
                   {U(u"اخبار فناوری"), "https://tech.example.ir/rss"}});
    db::TDataSource ds;
    app::TRssPageData data{&tables.Open("tbRss"), &ds};
    ds.SetDataSet(data.Rss);
    app::TRssPage page(data);
    page.resize(640, 320);
    page.RzToolbarButton1Click();
    ASSERT_EQ(page.lv->topLevelItemCount(), 4);
    // The second item is made current so the shot shows a selected row.
    page.lv->setCurrentItem(page.lv->topLevelItem(1));
    Shoot(page, "news_page");

    // The feed editor opens through the page's third toolbar button.
    ShootModal<app::TfRssIns>([&] { page.RzToolbarButton3Click(); }, "news_editor");
}

}  // namespace
