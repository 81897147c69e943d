// The program's own query texts, run through the query component on the
// generated database for a few fixed days: what the windows show is what
// these return.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/sql/query/VOZQuery.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/UTF.h"
#include "tests/tools/gen/db/GeneratedDatabase.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/db/SeedFile.h"

namespace gendb_test {
namespace {

// The suite opens the shared database once under the name "Program" and keeps it in a raw pointer,
// deleted in TearDownTestSuite. Every query made by Run finds the database through that name.
class ProgramQueries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The unique_ptr is released because a static pointer outlives each test object;
        // TearDownTestSuite deletes it.
        FDb = OpenDatabase(SharedDatabase(), "Program").release();
    }
    static void TearDownTestSuite() {
        delete FDb;
        FDb = nullptr;
    }

    // Every row of the query's result, the named columns as UTF-8 texts.
    std::vector<std::vector<std::string>> Run(const std::u16string& Sql, const std::vector<std::string>& Columns) {
        // A fresh query component per call, bound to the database by name; it fails to open if
        // SetUpTestSuite has not run.
        voz::TVOZQuery q;
        q.SetDatabaseName("Program");
        q.SQL().SetText(Sql);
        q.Open();
        std::vector<std::vector<std::string>> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<std::string> row;
            // Only the named columns are read. With an empty Columns each row is an empty vector,
            // so the caller can use only the row count, as several tests below do.
            for (const std::string& c : Columns) row.push_back(rtl::UTF16ToUTF8(q.FieldByName(c).AsWideString()));
            rows.push_back(std::move(row));
        }
        q.Close();
        return rows;
    }
    using Rows = std::vector<std::vector<std::string>>;

    static voz::TVOZDatabase* FDb;
};
voz::TVOZDatabase* ProgramQueries::FDb = nullptr;

// tbProperty must hold exactly one row. Its CityID and TownID are spliced as text into the
// program's own query texts, which keep their CR LF line breaks.
TEST_F(ProgramQueries, TheSettingsRowsCityAndThePlaceLists) {
    const Rows settings = Run(u"Select * From tbProperty", {"CityID", "TownID", "CountryID"});
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(Run(u"SELECT C.CityName From tbCity C\r\nWhere CityID = " + rtl::UTF8ToUTF16(settings[0][0]),
                  {"CityName"}),
              (Rows{{"تهران"}}));
    EXPECT_EQ(Run(u"SELECT * From tbCountry", {"CountryID", "CName"}), (Rows{{"1", "ایران"}}));
    // Exactly 31 towns under CountryID 1.
    EXPECT_EQ(Run(u"SELECT * From tbTown\r\nWhere CountryID = 1", {"TownID"}).size(), 31u);
    const Rows cities =
        Run(u"SELECT CityID, CityName From tbCity\r\nWhere TownID = " + rtl::UTF8ToUTF16(settings[0][1]), {"CityName"});
    // The settings city must be among the cities listed for the settings town, or the settings
    // window could not show it as selected.
    EXPECT_NE(std::find(cities.begin(), cities.end(), std::vector<std::string>{"تهران"}), cities.end());
    // Coordinates are compared as the texts the fields give back, so a change in stored precision
    // shows up here.
    EXPECT_EQ(Run(u"SELECT Latitude, Longitude From tbCity\r\nWhere CityID = " + rtl::UTF8ToUTF16(settings[0][0]),
                  {"Latitude", "Longitude"}),
              (Rows{{"35.7", "51.42"}}));
}

// The settings window lists a province's cities with the query as it is,
// without an order of its own: the generator stores them alphabetically.
// فردوس and قاین belong to South Khorasan since 2004.
TEST_F(ProgramQueries, EachProvincesCitiesComeInAlphabeticalOrder) {
    // Every town of the country is checked in turn, each with its own city query.
    const Rows towns = Run(u"SELECT * From tbTown\r\nWhere CountryID = 1", {"TownID", "TownName"});
    std::map<std::string, std::vector<std::string>> citiesOf;
    for (const std::vector<std::string>& town : towns) {
        const Rows cities =
            Run(u"SELECT CityID, CityName From tbCity\r\nWhere TownID = " + rtl::UTF8ToUTF16(town[0]), {"CityName"});
        // An empty city list stops the test, since the later checks on city membership would only
        // mislead.
        ASSERT_FALSE(cities.empty()) << town[1];
        // CompareWide must be strictly below zero, so a repeated city name fails as well as a city
        // out of order.
        for (size_t i = 1; i < cities.size(); ++i)
            EXPECT_LT(rtl::CompareWide(rtl::UTF8ToUTF16(cities[i - 1][0]), rtl::UTF8ToUTF16(cities[i][0])), 0)
                << town[1] << ": " << cities[i - 1][0] << " before " << cities[i][0];
        // citiesOf is keyed by the town's name, which the checks below use instead of its ID.
        for (const std::vector<std::string>& c : cities) citiesOf[town[1]].push_back(c[0]);
    }
    const auto has = [&](const std::string& Province, const std::string& City) {
        // operator[] inserts an empty list for an unknown province, so a misspelt name makes has
        // return false rather than throw.
        const std::vector<std::string>& list = citiesOf[Province];
        return std::find(list.begin(), list.end(), City) != list.end();
    };
    for (const char* city : {"فردوس", "قاین"}) {
        EXPECT_TRUE(has("خراسان جنوبی", city)) << city;
        EXPECT_FALSE(has("خراسان رضوی", city)) << city;
    }
    EXPECT_TRUE(has("خراسان رضوی", "مشهد"));
}

// Day, Month and Year are spliced as text into the query; Lunar holds the expected GYear, GMonth
// and GDay texts in that order.
TEST_F(ProgramQueries, TheLunarDateOfASolarDay) {
    struct Case {
        const char16_t* Day;
        const char16_t* Month;
        const char16_t* Year;
        std::vector<std::string> Lunar;
    };
    const Case cases[] = {{u"1", u"1", u"1403", {"1445", "9", "9"}},
                          {u"5", u"1", u"1403", {"1445", "9", "13"}},
                          {u"26", u"4", u"1403", {"1446", "1", "10"}}};
    // Each case must match exactly one row. For example, day 5 of month 1 is four days after day
    // 1, and its expected lunar day is 13, four after 9.
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::u16string(u"Select GYear, GMonth, GDay From tbMain M\r\nWhere M.Day = ") + c.Day +
                          u"\r\nand M.Month = " + c.Month + u"\r\nand M.Year = " + c.Year,
                      {"GYear", "GMonth", "GDay"}),
                  (Rows{c.Lunar}));
    // A day outside the table: no row, the program falls back on arithmetic.
    EXPECT_TRUE(Run(u"Select GYear, GMonth, GDay From tbMain M\r\nWhere M.Day = 1\r\nand M.Month = 1\r\nand M.Year = 1420",
                    {"GYear"})
                    .empty());
}

// The expected holidays come straight from the seed CSV, so this test does not depend on the
// generator's reading of it.
TEST_F(ProgramQueries, OccasionsAndHolidaysOfADay) {
    // Independently of the generator: the holidays of Farvardin in the seed.
    const gen::db::TSeedFile seed(RepositorySeeds().SharedData / "occasions.csv", ',');
    // A multiset, so a day with two holiday rows must also appear twice in the database.
    std::multiset<std::string> farvardin;
    size_t firstFarvardin = 0;
    for (int32_t i = 0; i < seed.Count(); ++i) {
        // Only solar-calendar ("s") rows of month 1 count, the same filter as the query's CType
        // and Month.
        if (seed.Raw(i, "calendar") != "s" || seed.Raw(i, "month") != "1") continue;
        if (seed.Raw(i, "holiday") == "1") farvardin.insert(seed.Raw(i, "day"));
        // Counts every seed row for the first day, holiday or not, to compare with the day-1 query
        // further down.
        if (seed.Raw(i, "day") == "1") ++firstFarvardin;
    }
    std::multiset<std::string> holidays;
    for (const auto& r : Run(u"SELECT E.Holiday, E.Day From tbEvent E\r\nWhere E.Month = 1\r\nAnd E.CType = 's'\r\nAnd "
                             u"E.Holiday = 1",
                             {"Day"}))
        holidays.insert(r[0]);
    // Multiset equality checks both the days and how often each occurs.
    EXPECT_EQ(holidays, farvardin);
    // At least one Gregorian ("g") holiday must fall on day 10 of month 1.
    EXPECT_FALSE(Run(u"SELECT E.Holiday From tbEvent E\r\nWhere E.Day = 10\r\nAnd E.Month = 1\r\nAnd E.CType = "
                     u"'g'\r\nAnd E.Holiday = 1",
                     {"Holiday"})
                     .empty());
    // The shipped occasions have no EState; the program's test of it passes
    // them, since a comparison with a text puts NULL lowest.
    const Rows day = Run(u"SELECT E.EID, E.ETitle, E.Holiday From tbEvent E\r\nWhere (E.Day = 1\r\n)And (E.Month = "
                         u"1\r\n)And (E.EState <> 'حذفي'\r\n)And E.CType = 's'",
                         {"EID", "ETitle", "Holiday"});
    // Every day-1 row must pass the EState filter; a row lost here would mean that NULL EState no
    // longer compares as passing.
    EXPECT_EQ(day.size(), firstFarvardin);
    ASSERT_FALSE(day.empty());
    // The first row's EID is fed back, as the program does when an occasion is clicked, and the
    // title must match.
    const Rows described = Run(u"SELECT E.EDesc, E.ETitle, E.FileN From tbEvent E\r\nWhere E.EID = " +
                                   rtl::UTF8ToUTF16(day[0][0]),
                               {"ETitle", "FileN"});
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described[0][0], day[0][1]);
    // The coming occasions of the first six days of 1403: the Nowruz
    // holidays (no Lunar or Gregorian holiday falls then).
    size_t nowruz = 0;
    // The bool adds 0 or 1, so nowruz counts the seed's holiday rows on days 1 to 6.
    for (const std::string& d : farvardin) nowruz += std::stoi(d) <= 6;
    // EDate is compared as text. The zero-padded year/month/day form makes text order equal date
    // order, for example '1403/01/06' < '1403/01/10'.
    const Rows coming = Run(u"SELECT E.* From tbPrEvent E\r\nWhere (E.EDate >= '1403/01/01'\r\nand E.EDate <= "
                            u"'1403/01/06')\r\nand (E.Day <> 0)",
                            {"EDate", "EventID"});
    EXPECT_EQ(coming.size(), nowruz);
    // Guards against both counts being zero, which would pass the equality trivially.
    EXPECT_GT(nowruz, 0u);
}

TEST_F(ProgramQueries, EveryDailyPageHasItsRowForTheFirstMiddleAndLastKey) {
    // The eight daily tables, each queried by its key as the program does; the key is appended as
    // text.
    const std::vector<std::u16string> pages = {
        u"SELECT Q.* From tbQuran Q\r\nWhere Q.QID = ",       u"SELECT H.* From tbHadis H\r\nWhere H.HID = ",
        u"SELECT A.* From tbAhkam A\r\nWhere A.HokmID = ",    u"SELECT Q.* From tbQA Q\r\nWhere Q.QID = ",
        u"SELECT M.* From tbMoshavere M\r\nWhere M.MID = ", u"SELECT S.* From tbSokhan S\r\nWhere S.SID = ",
        u"SELECT S.* From tbSire S\r\nWhere S.SID = ",        u"SELECT V.* From tbVelayat V\r\nWhere V.VID = "};
    // Keys 1, 186 and 366 must each give exactly one row; no columns are read, only the count.
    for (const std::u16string& page : pages)
        for (const char16_t* key : {u"1", u"186", u"366"})
            EXPECT_EQ(Run(page + key, {}).size(), 1u) << rtl::UTF16ToUTF8(page + key);
    // The first Quran row is checked by content, not only by its presence.
    EXPECT_EQ(Run(u"SELECT Q.* From tbQuran Q\r\nWhere Q.QID = 1", {"SName", "ANum"}), (Rows{{"الفاتحة", "1"}}));
}

TEST_F(ProgramQueries, LayoutFilesAndAlbums) {
    // ID 1 must exist, and IDs below 13 must give exactly 12 rows.
    EXPECT_EQ(Run(u"Select * From tbGajetDesign\r\nWhere ID = 1", {"ID"}).size(), 1u);
    EXPECT_EQ(Run(u"Select * From tbGajetDesign\r\nWhere ID < 13", {"ID"}).size(), 12u);
    EXPECT_EQ(Run(u"Select * From tbMainDesign", {"ID"}).size(), 47u);
    // For FType 1 and 2, the expected count comes from the sample list itself; the bool adds 0 or
    // 1 per file.
    for (int32_t type : {1, 2}) {
        size_t expected = 0;
        for (const auto& f : gen::art::SampleFiles()) expected += f.FType == type;
        EXPECT_EQ(Run(u"Select * From tbFiles\r\nWhere FType = " + rtl::UTF8ToUTF16(std::to_string(type)), {"EID"}).size(),
                  expected);
    }
    // The first sample's FileExe must read back unchanged through the UTF-16 field.
    const gen::art::SampleFile first = gen::art::SampleFiles().front();
    EXPECT_EQ(Run(u"SELECT F.FileExe From tbFiles F\r\nWhere F.EID = " + rtl::UTF8ToUTF16(std::to_string(first.EID)),
                  {"FileExe"}),
              (Rows{{rtl::UTF16ToUTF8(first.FileExe)}}));
    // One tbAlbum row per sample album.
    EXPECT_EQ(Run(u"SELECT * From tbAlbum", {"ATitle"}).size(), gen::art::SampleAlbums().size());
}

// The program's to-do and schedule queries, with fixed values spliced in, must return no rows on a
// fresh database.
TEST_F(ProgramQueries, TheOrganiserTablesStartEmpty) {
    EXPECT_TRUE(Run(u"Select * From tbToDo\r\nWhere (TState = 1)\r\nand (((TType = 1) and (WDate = "
                    u"'1403/01/01'))\r\nor (TType = 2)\r\nor ((TType = 3) and (DayNum = 4))\r\nor ((TType = 4) and "
                    u"(MonthDay = 1)))\r\nand (ManageIns = 0)",
                    {})
                    .empty());
    // Only emptiness is checked, so the time texts and SDay matter only as the program's own query
    // form.
    EXPECT_TRUE(Run(u"SELECT S.SID From tbSchedule S\r\nWhere (((S.BTime < '08:00') and (S.ETime > '08:00'))\r\nor "
                    u"((S.BTime < '10:00') and (S.ETime > '10:00')))\r\nand (S.SDay = 2)",
                    {})
                    .empty());
}

}  // namespace
}  // namespace gendb_test
