// The windows' SQL texts on our own engine (the query component on the
// in-memory database), against the same rows in SQLite: the month's
// holidays, the occasions page, a daily page, the design rows, the coming
// occasions and the pictures come out the same.
#include <gtest/gtest.h>

#include <memory>

#include "app/content/ContentPages.h"
#include "app/content/RichStyles.h"
#include "app/layout/DesignRows.h"
#include "app/picker/MonthGrid.h"
#include "app/picker/QueryProgramData.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/query/VOZQuery.h"
#include "tests/app/support/ProgramFolder.h"
#include "tests/app/support/SqliteProgramData.h"
#include "tests/app/support/WidgetInput.h"

namespace {

using apptest::U;

// One script of CREATE statements joined by semicolons, run through Script in SetUp; TearDown
// drops the same six tables, so each test starts from empty tables in the in-memory database.
const char16_t* const kTables =
    u"CREATE TABLE tbMain (Year INTEGER, Month INTEGER, Day INTEGER, GYear INTEGER, GMonth INTEGER, GDay INTEGER);"
    u"CREATE INDEX tbMainDate ON tbMain (Year, Month, Day);"
    u"CREATE TABLE tbEvent (EID INTEGER, ETitle WIDESTRING(255), EDesc WIDEMEMO, FileN INTEGER, Holiday INTEGER,"
    u" Day INTEGER, Month INTEGER, CType WIDESTRING(1), EState WIDESTRING(10));"
    u"CREATE TABLE tbPrEvent (EventID INTEGER, EDate WIDESTRING(10), ETitle WIDESTRING(255), EDesc WIDEMEMO, Day INTEGER);"
    u"CREATE TABLE tbMainDesign (ID INTEGER, PHeight INTEGER, PWidth INTEGER, PLeft INTEGER, PUp INTEGER,"
    u" FontSize INTEGER, FontName WIDESTRING(50), FontColor WIDESTRING(30));"
    u"CREATE TABLE tbPic (PicID INTEGER, Pic BLOB);"
    u"CREATE TABLE tbQuran (QID INTEGER, Subject WIDESTRING(255), AText WIDEMEMO, ATrans WIDEMEMO, ANum INTEGER,"
    u" SName WIDESTRING(50), Tafsir WIDEMEMO)";

// The engine's data: the query component on the in-memory database.
class EngineData final : public app::TQueryProgramData {
public:
    // Hands the two queries and the picture table to TQueryProgramData and keeps its own copy of
    // the dates, taken when the fixture is built, before SetUp runs.
    EngineData(voz::TVOZQuery& Defult, voz::TVOZQuery& Event, voz::TVOZTable& Pic, const app::TTodayDates& Today)
        : TQueryProgramData(Defult, Event, Pic), FToday(Today) {}
    // Returns the stored copy, so later changes to the object it was copied from do not reach it.
    app::TTodayDates Today() const override { return FToday; }
    // Fixed coordinates that no table supplies.
    double Latitude() const override { return 35.7; }
    double Longitude() const override { return 51.4; }

private:
    app::TTodayDates FToday;
};

class EngineProgramData : public testing::Test {
protected:
    void SetUp() override {
        // Each pointer is cast to the common base so that one initializer list can hold the three
        // queries and the table. Each gets the database name "MEMORY", so the tables Script
        // creates are the ones Defult, Event and Pic read.
        for (auto* set : {static_cast<voz::TVOZDataSet*>(&Defult), static_cast<voz::TVOZDataSet*>(&Event),
                          static_cast<voz::TVOZDataSet*>(&Pic), static_cast<voz::TVOZDataSet*>(&Script)})
            set->SetDatabaseName("MEMORY");
        // The table is bound by name here; InsertPicture and DesignRowsAndPictures open it later.
        Pic.SetTableName("tbPic");
        // The tables must exist before any Insert runs.
        Exec(kTables);
        // Sets the SQLite side's today to year 1403, month 1, day 1.
        Sqlite.SetToday(1403, 1, 1);
    }
    // The three datasets are closed first, then every table is dropped, so the next test finds no
    // leftover rows.
    void TearDown() override {
        Defult.Close();
        Event.Close();
        Pic.Close();
        Exec(u"DROP TABLE tbMain; DROP TABLE tbEvent; DROP TABLE tbPrEvent; DROP TABLE tbMainDesign; DROP TABLE tbPic;"
             u"DROP TABLE tbQuran");
    }
    // Runs a statement text through the one Script query. As kTables shows, the text may hold
    // several statements separated by semicolons.
    void Exec(const std::u16string& Sql) {
        Script.SQL().SetText(Sql);
        Script.ExecSQL();
    }
    // The same row into both databases.
    void Insert(const QString& Table, const QVariantList& Values) {
        Sqlite.Insert(Table, Values);
        QStringList texts;
        for (const QVariant& v : Values) {
            if (v.isNull()) texts << "NULL";
            else if (v.typeId() == QMetaType::Int) texts << QString::number(v.toInt());
            else texts << app::QuotedStr(v.toString());
        }
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Table, texts.join(", ")).toStdU16String());
    }
    // On the engine side the bytes go through the table component (open, append, set both fields,
    // post) rather than through SQL text.
    void InsertPicture(int32_t ID, const QByteArray& Png) {
        Sqlite.Insert("tbPic", {ID, Png});
        Pic.Open();
        Pic.Append();
        Pic.FieldByName("PicID").SetAsInteger(ID);
        Pic.FieldByName("Pic").SetAsBytes(std::vector<uint8_t>(Png.begin(), Png.end()));
        Pic.Post();
    }

    // Lives as long as the fixture; the pages built in PagesAgree find no icons in it.
    apptest::TProgramFolder Folder;
    voz::TVOZQuery Defult, Event, Script;
    voz::TVOZTable Pic;
    apptest::TSqliteProgramData Sqlite;
    // Built in the member initializer from Sqlite.FToday, which needs Sqlite declared above it.
    // This runs before SetUp.
    EngineData Engine{Defult, Event, Pic, Sqlite.FToday};
};

TEST_F(EngineProgramData, MonthHolidaysAgree) {
    // Farvardin 1403: Ramadan of 29 days, then Shawwal.
    for (int d = 1; d <= 31; ++d) {
        // Ramadan starts on its 9th day on 1 Farvardin: d=1 gives 9, d=21 gives 29, and d=22
        // starts month 10 at day 1.
        const int lunarDay = d <= 21 ? d + 8 : d - 21;
        Insert("tbMain", {1403, 1, d, 1445, d <= 21 ? 9 : 10, lunarDay});
    }
    Insert("tbEvent", {1, U(u"نوروز"), U(u"آغاز سال"), 0, 1, 1, 1, "s", U(u"فعال")});
    Insert("tbEvent", {2, U(u"روز طبیعت"), "", 0, 1, 13, 1, "s", U(u"فعال")});
    Insert("tbEvent", {3, U(u"عید فطر"), "", 0, 1, 1, 10, "g", U(u"فعال")});
    // Holiday is 0 here, so the 21st of month 9 stays out of the expected set.
    Insert("tbEvent", {4, U(u"شب قدر"), "", 0, 0, 21, 9, "g", U(u"فعال")});
    // No tbMain row holds day 30 of month 9; the expected set still contains 21, the row with day
    // 29.
    Insert("tbEvent", {5, U(u"آخر رمضان"), "", 0, 1, 30, 9, "g", U(u"فعال")});
    // The last argument is the month's length, matching the 31 tbMain rows.
    const std::set<int> engine = app::MonthHolidays(Engine, 1403, 1, 31);
    const std::set<int> sqlite = app::MonthHolidays(Sqlite, 1403, 1, 31);
    EXPECT_EQ(engine, sqlite);
    // 1 and 13 come from the two "s" events by their solar day. 22 comes from day 1 of month 10.
    // 21 comes from the day-30 event falling on the month's last row.
    EXPECT_EQ(engine, (std::set<int>{1, 13, 21, 22})) << "21 Farvardin is Ramadan's last day, the 29th";
}

TEST_F(EngineProgramData, PagesAgree) {
    Insert("tbMain", {1403, 1, 1, 1445, 9, 9});
    Insert("tbEvent", {1, U(u"نوروز"), U(u"آغاز سال"), 0, 1, 1, 1, "s", U(u"فعال")});
    Insert("tbEvent", {2, U(u"مناسبت"), "", 0, 0, 9, 9, "g", U(u"فعال")});
    // Identical in date and kind to event 2; only EState differs.
    Insert("tbEvent", {3, U(u"حذف شده"), "", 0, 0, 9, 9, "g", QString::fromUtf16(u"\u062D\u0630\u0641\u064A")});
    Insert("tbQuran", {1, U(u"موضوع"), U(u"آیه"), U(u"ترجمه"), 7, U(u"حمد"), U(u"تفسیر")});
    // All three calendars are set by hand to match the single tbMain row.
    cal::TPickerDate date;
    date.CalYear = 1403, date.CalMonth = 1, date.CalDay = 1;
    date.CalYearGH = 1445, date.CalMonthGH = 9, date.CalDayGH = 9;
    date.CalYearM = 2024, date.CalMonthM = 3, date.CalDayM = 20;
    ui::TRVDocument fromEngine(app::MainStyleSheet()), fromSqlite(app::MainStyleSheet());
    app::BuildEventPage(fromEngine, Engine, date);
    app::BuildEventPage(fromSqlite, Sqlite, date);
    EXPECT_EQ(fromEngine.PlainText(), fromSqlite.PlainText());
    // Three items with three events inserted means one of them stays off the page.
    EXPECT_EQ(fromEngine.ItemCount(), 3) << "the rule and two occasions (no icons in this folder)";
    // The one tbQuran row has QID 1, the number passed here.
    app::BuildDailyPage(fromEngine, Engine, app::TDailyPage::Quran, 1);
    app::BuildDailyPage(fromSqlite, Sqlite, app::TDailyPage::Quran, 1);
    EXPECT_EQ(fromEngine.PlainText(), fromSqlite.PlainText());
    EXPECT_TRUE(fromEngine.PlainText().contains(U(u"حمد")));
}

TEST_F(EngineProgramData, ComingOccasionsAgree) {
    Insert("tbPrEvent", {1, "1403/01/01", U(u"امروز"), U(u"برنامه"), 1});
    Insert("tbPrEvent", {2, "1403/01/06", U(u"پنج روز بعد"), "", 1});
    Insert("tbPrEvent", {3, "1403/01/07", U(u"دیرتر"), "", 1});
    Insert("tbPrEvent", {4, "1403/01/02", U(u"بی روز"), "", 0});
    // The same text goes to both sides. EDate is a zero-padded string, so '1403/01/07' sorts after
    // '1403/01/06' and row 3 drops out. Row 4 drops out on Day = 0.
    const QString sql = QStringLiteral("SELECT E.* From tbPrEvent E\r\nWhere (E.EDate >= '1403/01/01'\r\n"
                                       "and E.EDate <= '1403/01/06')\r\nand (E.Day <> 0)");
    const app::TQueryRows engine = Engine.RunEvent(sql);
    // No ORDER BY is used; the engine's rows are checked in insertion order, while SQLite's are
    // only counted.
    ASSERT_EQ(engine.size(), 2u);
    EXPECT_EQ(engine[0].Int("EventID"), 1);
    EXPECT_EQ(engine[1].Str("ETitle"), U(u"پنج روز بعد"));
    EXPECT_EQ(Sqlite.RunEvent(sql).size(), 2u);
}

TEST_F(EngineProgramData, DesignRowsAndPictures) {
    Insert("tbMainDesign", {1, 622, 784, 0, 0, 0, "", ""});
    Insert("tbMainDesign", {47, 36, 440, 170, 8, 15, "B Titr", "clWhite"});
    // The table is built from every design row; Locate returns something that tests false when the
    // ID is absent.
    app::TDesignTable table(Engine.RunDefult("Select * From tbMainDesign"));
    ASSERT_TRUE(table.Locate(47));
    EXPECT_EQ(table.Locate(47)->FontName, "B Titr");
    EXPECT_EQ(table.Locate(1)->PWidth, 784);
    EXPECT_FALSE(table.Locate(2));

    const QByteArray png = apptest::TProgramFolder::Png(QSize(4, 4), Qt::blue);
    InsertPicture(6, png);
    // Row 7 is appended with PicID only and exists only on the engine side.
    Pic.Open();
    Pic.Append();
    Pic.FieldByName("PicID").SetAsInteger(7);
    Pic.Post();
    // Three cases: stored bytes, a row without bytes (an empty array) and no row at all (nullopt).
    EXPECT_EQ(Engine.Picture(6), png);
    EXPECT_EQ(Engine.Picture(7), QByteArray());
    EXPECT_EQ(Engine.Picture(8), std::nullopt);
}

}  // namespace
