// The settings window: the place cascade filling the coordinates, saving
// with start with the desktop on and off, and what saving refuses.
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include "app/settings/SettingsRules.h"
#include "app/settings/uProperties.h"
#include "platform/db/DataSource.h"
#include "platform/ui/base/Autostart.h"
#include "platform/ui/base/FakeMessages.h"
#include "platform/ui/base/Paths.h"
#include "tests/app/support/EngineTables.h"
#include "tests/app/support/SqliteProgramData.h"

namespace {

// Takes latitude, longitude and lead as text and returns a refusal code, or a false value when
// nothing is refused. The lead is accepted from "0" to "59" or when empty. A coordinate written
// with a comma is refused, and surrounding spaces are accepted.
TEST(SettingsRulesTest, RefusesMissingOrBadCoordinatesAndALeadOutsideTheHour) {
    using app::SettingsRefusal;
    EXPECT_EQ(SettingsRefusal("", "51.4", "10"), app::settings::NoCoordinates);
    EXPECT_EQ(SettingsRefusal("35,7", "51.4", "10"), app::settings::BadCoordinates);
    EXPECT_EQ(SettingsRefusal("35.7", "abc", "10"), app::settings::BadCoordinates);
    EXPECT_EQ(SettingsRefusal("35.7", "51.4", "60"), app::settings::BadLead);
    EXPECT_EQ(SettingsRefusal("35.7", "51.4", "-1"), app::settings::BadLead);
    EXPECT_EQ(SettingsRefusal("35.7", "51.4", "x"), app::settings::BadLead);
    EXPECT_FALSE(SettingsRefusal("35.7", "51.4", "0"));
    EXPECT_FALSE(SettingsRefusal(" 35.7 ", "51.4", "59"));
    EXPECT_FALSE(SettingsRefusal("35.7", "51.4", ""));
    // The result is dereferenced, so a readable coordinate gives a value that compares exactly
    // with 36.2972.
    EXPECT_EQ(*app::ReadCoordinate("36.2972"), 36.2972);
    // whatever the user's locale writes as the decimal sign
    const QLocale before;
    // Under either locale a point is still read as the decimal sign and a comma is still refused.
    for (QLocale::Language l : {QLocale::German, QLocale::Persian}) {
        QLocale::setDefault(QLocale(l));
        EXPECT_FALSE(SettingsRefusal("35.7", "51.4", "10")) << l;
        EXPECT_EQ(SettingsRefusal("35,7", "51,4", "10"), app::settings::BadCoordinates) << l;
        EXPECT_EQ(*app::ReadCoordinate("59.6067"), 59.6067) << l;
    }
    QLocale::setDefault(before);
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saving writes the start-with-the-desktop entry under the configuration folder. Pointing
        // XDG_CONFIG_HOME at a temporary folder keeps that entry out of the user's own.
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        // Country 1 has towns 1 and 2. Town 2 has cities 2 and 3. Country 2 has only town 3, with
        // city 4 at 32.0, 44.33.
        Places.Exec("CREATE TABLE tbCountry (CountryID INTEGER, CName TEXT)");
        Places.Exec("CREATE TABLE tbTown (TownID INTEGER, TownName TEXT, CountryID INTEGER)");
        Places.Exec("CREATE TABLE tbCity (CityID INTEGER, CityName TEXT, TownID INTEGER, Latitude REAL, Longitude REAL)");
        Places.Insert("tbCountry", {1, QString::fromUtf16(u"ایران")});
        Places.Insert("tbCountry", {2, QString::fromUtf16(u"عراق")});
        Places.Insert("tbTown", {1, QString::fromUtf16(u"تهران"), 1});
        Places.Insert("tbTown", {2, QString::fromUtf16(u"خراسان رضوی"), 1});
        Places.Insert("tbTown", {3, QString::fromUtf16(u"نجف"), 2});
        Places.Insert("tbCity", {1, QString::fromUtf16(u"تهران"), 1, 35.6961, 51.4231});
        Places.Insert("tbCity", {2, QString::fromUtf16(u"مشهد"), 2, 36.2972, 59.6067});
        Places.Insert("tbCity", {3, QString::fromUtf16(u"نیشابور"), 2, 36.2133, 58.7958});
        Places.Insert("tbCity", {4, QString::fromUtf16(u"نجف"), 3, 32.0, 44.33});
        // One stored row: city, country and town 1 with city 1's coordinates, StartUp 1,
        // AzanToDoTime 10 and no call file.
        Tables.Create("tbProperty",
                      {{"CityID", db::ftInteger}, {"CountryID", db::ftInteger}, {"TownID", db::ftInteger},
                       {"Lat", db::ftFloat}, {"Long", db::ftFloat}, {"StartUp", db::ftInteger}, {"Azan", db::ftInteger},
                       {"AzanToDo", db::ftInteger}, {"AzanPlay", db::ftInteger}, {"AzanToDoTime", db::ftInteger},
                       {"AzanFile", db::ftWideString, 250}},
                      {{1, 1, 1, 35.6961, 51.4231, 1, 1, 1, 0, 10, {}}});
        // Kept as a pointer so the tests can read the row's fields after a save.
        Property = &Tables.Open("tbProperty");
        // The form reads and posts the row through DS and lists places from Places. It reports
        // applied values through Applied, which copies them into the three fields below.
        DS.SetDataSet(Property);
        Data.Property = Property;
        Data.PropertyDS = &DS;
        Data.Query = &Places;
        Data.Applied = [this](double Lat, double Long, const QString& City) {
            AppliedLat = Lat;
            AppliedLong = Long;
            AppliedCity = City;
        };
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    QTemporaryDir Config;
    apptest::TSqliteProgramData Places;
    apptest::TEngineTables Tables;
    voz::TVOZTable* Property = nullptr;
    db::TDataSource DS;
    app::TSettingsData Data;
    ui::TFakeMessages Messages;
    // Declared after Messages so the fake exists when it is installed; message boxes are recorded
    // instead of shown.
    ui::ScopedMessages Scoped{Messages};
    double AppliedLat = 0, AppliedLong = 0;
    QString AppliedCity;
};

TEST_F(SettingsTest, CityChangedToMashhadAndStartUpWrittenThenRemoved) {
    app::TfProperties form(Data);
    // The combos are filled from the stored IDs: two countries, country 1's two towns, and city 1
    // as the current city.
    form.FillPlaces();
    EXPECT_EQ(form.CountryCmbBox->count(), 2);
    EXPECT_EQ(form.TownCmbBox->count(), 2);
    EXPECT_EQ(form.CityCmbBox->currentText(), QString::fromUtf16(u"تهران"));
    // Prepare is called again before each later save.
    ASSERT_TRUE(form.Prepare());
    EXPECT_TRUE(form.StartUpChBox->isChecked());
    EXPECT_TRUE(form.AzanToDoTime->isEnabled());

    // the province of Mashhad: its cities, the first chosen, its coordinates
    form.TownCmbBox->setCurrentIndex(1);
    // The handler is called directly after the index change. It reloads the cities of town 2,
    // picks the first (city 2) and copies its coordinates into the edits.
    form.TownCmbBoxChange();
    EXPECT_EQ(form.CityCmbBox->count(), 2);
    EXPECT_EQ(form.CityCmbBox->currentText(), QString::fromUtf16(u"مشهد"));
    EXPECT_EQ(form.Lat->text(), "36.2972");
    EXPECT_EQ(form.Long->text(), "59.6067");

    // The save posts city and town 2 and calls Applied. With StartUp checked, it writes the
    // desktop entry into AutostartFolder.
    form.AdvGlowButton2Click();
    EXPECT_TRUE(Messages.ShownBoxes().empty());
    EXPECT_EQ(Property->FieldByName("CityID").AsInteger(), 2);
    EXPECT_EQ(Property->FieldByName("TownID").AsInteger(), 2);
    EXPECT_DOUBLE_EQ(Property->FieldByName("Lat").AsFloat(), 36.2972);
    EXPECT_EQ(AppliedCity, QString::fromUtf16(u"مشهد"));
    EXPECT_DOUBLE_EQ(AppliedLong, 59.6067);
    const QString entry = ui::AutostartFolder() + "/Toravelin.desktop";
    EXPECT_TRUE(QFileInfo::exists(entry)) << entry.toStdString();

    ASSERT_TRUE(form.Prepare());
    // Unchecking and saving posts 0 and removes the entry.
    form.StartUpChBox->setChecked(false);
    form.AdvGlowButton2Click();
    EXPECT_EQ(Property->FieldByName("StartUp").AsInteger(), 0);
    EXPECT_FALSE(QFileInfo::exists(entry));

    // another country lists its provinces and cities from the first
    ASSERT_TRUE(form.Prepare());
    form.CountryCmbBox->setCurrentIndex(1);
    // Country 2 leads to town 3 and city 4. Its latitude 32.0 is shown as "32".
    form.CountryCmbBoxChange();
    EXPECT_EQ(form.TownCmbBox->currentText(), QString::fromUtf16(u"نجف"));
    EXPECT_EQ(form.Lat->text(), "32");
}

TEST_F(SettingsTest, AReciterWritesTheFullPathOfItsRecording) {
    app::TfProperties form(Data);
    ASSERT_EQ(form.RzComboBox1->count(), 7);
    EXPECT_EQ(form.RzComboBox1->currentIndex(), 0);
    // the first three are one voice's recordings, numbered; every caption differs
    QStringList captions;
    for (int i = 0; i < 7; ++i) captions << form.RzComboBox1->itemText(i);
    // The captions are all different only if the set built from them is as large as the list.
    EXPECT_EQ(captions.size(), QSet<QString>(captions.begin(), captions.end()).size());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(captions[i].startsWith(QString::fromUtf16(u"گوینده عربی ۱ - اجرای "))) << i;
    ASSERT_TRUE(form.Prepare());
    form.RzComboBox1->setCurrentIndex(3);
    form.RzComboBox1Change();
    // Index 3 gives file 04, so an entry's file number is its index plus one. ProgramPath turns
    // the backslashes into the forward slashes checked next.
    EXPECT_EQ(form.AzanFile->text(), ui::ProgramPath(QStringLiteral("Files\\Azan\\04.mp3")));
    EXPECT_TRUE(form.AzanFile->text().endsWith("Files/Azan/04.mp3")) << form.AzanFile->text().toStdString();
    form.close();
}

// Opened again after a restart, the list names the recording the call
// will play: the reciter saved, the first one while no file is stored,
// none for a file of the user's own.
TEST_F(SettingsTest, TheReciterOfTheStoredFileIsSelectedAfterARestart) {
    {
        app::TfProperties form(Data);
        form.FillPlaces();
        ASSERT_TRUE(form.Prepare());
        EXPECT_EQ(form.RzComboBox1->currentIndex(), 0);
        form.RzComboBox1->setCurrentIndex(4);
        form.RzComboBox1Change();
        form.AdvGlowButton2Click();
        ASSERT_TRUE(Messages.ShownBoxes().empty());
    }
    // What a restart reads: the row as stored.
    Property->Close();
    Property->Open();
    // Stored text paired with the expected index. 05 and 07 under the program path give 4 and 6.
    // Relative 02 and 03, with either slash, give 1 and 2. An empty value gives 0. A file
    // elsewhere, file 08 beyond the seven entries, or a path starting with ../ gives -1.
    const struct {
        QString Stored;
        int Selected;
    } cases[] = {
        {ui::ProgramPath(QStringLiteral("Files\\Azan\\05.mp3")), 4},
        {ui::ProgramPath(QStringLiteral("Files\\Azan\\07.mp3")), 6},
        {QStringLiteral("Files\\Azan\\02.mp3"), 1},
        {QStringLiteral("Files/Azan/03.mp3"), 2},
        {QString(), 0},
        {QDir::tempPath() + QStringLiteral("/my-own-call.mp3"), -1},
        {ui::ProgramPath(QStringLiteral("Files\\Azan\\08.mp3")), -1},
        {QStringLiteral("../Files/Azan/01.mp3"), -1},
    };
    // The first case is what the block above saved, so it is checked without writing.
    bool first = true;
    for (const auto& c : cases) {
        if (!first) {
            Property->Edit();
            Property->FieldByName("AzanFile").SetAsWideString(c.Stored.toStdU16String());
            Property->Post();
        }
        app::TfProperties form(Data);
        form.FillPlaces();
        ASSERT_TRUE(form.Prepare());
        EXPECT_EQ(form.RzComboBox1->currentIndex(), c.Selected) << c.Stored.toStdString();
        EXPECT_EQ(form.AzanFile->text(), c.Stored);
        form.close();
        first = false;
    }
}

TEST_F(SettingsTest, ALeadOutsideTheHourIsRefusedAndNothingPosted) {
    app::TfProperties form(Data);
    form.FillPlaces();
    ASSERT_TRUE(form.Prepare());
    // 75 is past 59, so saving shows BadLead once and posts nothing; the stored 10 stays.
    form.AzanToDoTime->SetEditText("75");
    form.AdvGlowButton2Click();
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_EQ(Messages.ShownBoxes()[0].Text, app::settings::BadLead);
    form.close();
    EXPECT_EQ(Property->FieldByName("AzanToDoTime").AsInteger(), 10);

    // With ReadOnly answering true, Prepare refuses and names running as administrator.
    Data.ReadOnly = [] { return true; };
    app::TfProperties readOnly(Data);
    EXPECT_FALSE(readOnly.Prepare());
    EXPECT_TRUE(Messages.ShownBoxes().back().Text.contains("Run As Administrator"));
}

}  // namespace
