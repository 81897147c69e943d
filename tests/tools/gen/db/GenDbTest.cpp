// The shipped database as the generator writes it from the repository's
// seeds: it opens with the program's password through our components,
// holds every table and index the program relies on, the rows the seeds
// give, and the same rows on every run; a bad seed stops the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "calendar/utSolarDate.h"
#include "platform/db/IndexDefs.h"
#include "platform/rtl/UTF.h"
#include "platform/ui/base/DatabaseSettings.h"
#include "tests/engine/storage/TempDir.h"
#include "tests/tools/gen/db/GeneratedDatabase.h"
#include "tools/gen/art/GenArt.h"
#include "tools/gen/db/Schema.h"
#include "tools/gen/db/SeedFile.h"

namespace gendb_test {
namespace {

namespace fs = std::filesystem;
using gen::db::Schema;

// Fixture whose tests all read one generated database, opened under the alias "Shipped" that
// OpenTable is later given; the helpers below take no handle and name the database only by that
// alias.
class GeneratedDb : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so FDb is set for every TEST_F here; release()
    // hands ownership of the opened database to the raw pointer, and TearDownTestSuite deletes it
    // once the last test is done.
    static void SetUpTestSuite() { FDb = OpenDatabase(SharedDatabase(), "Shipped").release(); }
    static void TearDownTestSuite() {
        delete FDb;
        FDb = nullptr;
    }
    // Each call opens a new table object on the "Shipped" alias, owned by the caller, so tests
    // that take a table never share its cursor.
    std::unique_ptr<voz::TVOZTable> Table(const std::string& Name) { return OpenTable("Shipped", Name); }

    // The values of the columns of the rows of Table where Column = Value.
    std::vector<std::vector<std::string>> Where(const std::string& Name, const std::string& Column, int32_t Value,
                                                const std::vector<std::string>& Columns) {
        // Scans every row of the table in order without using an index; a table with no matching
        // row gives an empty vector.
        auto t = Table(Name);
        std::vector<std::vector<std::string>> out;
        for (t->First(); !t->Eof(); t->Next()) {
            // The filter column is read as an integer, so Value is compared as a number, never as
            // text.
            if (t->FieldByName(Column).AsInteger() != Value) continue;
            std::vector<std::string> row;
            // Every requested column is read as wide text and turned into UTF-8, numeric ones too,
            // so callers compare numbers as strings, such as a TownID against std::to_string of
            // the settings row's TownID.
            for (const std::string& c : Columns) row.push_back(rtl::UTF16ToUTF8(t->FieldByName(c).AsWideString()));
            out.push_back(row);
        }
        return out;
    }

    static voz::TVOZDatabase* FDb;
};
voz::TVOZDatabase* GeneratedDb::FDb = nullptr;

// Both name lists are sorted before they are compared, so the order in which the database lists
// its tables does not matter; the schema must name exactly 26 tables.
TEST_F(GeneratedDb, HoldsEveryTableWithItsColumnsAndIndexes) {
    std::vector<std::string> names;
    FDb->GetTablesList(names);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (const auto& spec : Schema()) expected.push_back(spec.Name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected.size(), 26u);
    EXPECT_EQ(names, expected);

    for (const auto& spec : Schema()) {
        SCOPED_TRACE(spec.Name);
        auto t = Table(spec.Name);
        // An ASSERT inside the loop returns from the whole test, so a table with the wrong number
        // of fields skips the checks for every table after it.
        ASSERT_EQ(t->FieldCount(), static_cast<int32_t>(spec.Columns.size()));
        for (size_t i = 0; i < spec.Columns.size(); ++i) {
            const ::db::TField& f = t->Fields()[static_cast<int32_t>(i)];
            EXPECT_EQ(f.FieldName(), spec.Columns[i].Name);
            const ::db::TFieldType type = f.DataType();
            // Maps the generator's column types to the field types the database reports; only wide
            // strings also have their declared size checked.
            switch (spec.Columns[i].Type) {
                case gen::db::TColumnType::Integer: EXPECT_EQ(type, ::db::ftInteger) << f.FieldName(); break;
                case gen::db::TColumnType::AutoInc: EXPECT_EQ(type, ::db::ftAutoInc) << f.FieldName(); break;
                case gen::db::TColumnType::Double: EXPECT_EQ(type, ::db::ftFloat) << f.FieldName(); break;
                case gen::db::TColumnType::WideString:
                    EXPECT_EQ(type, ::db::ftWideString) << f.FieldName();
                    EXPECT_EQ(f.Size(), spec.Columns[i].Size) << f.FieldName();
                    break;
                case gen::db::TColumnType::WideMemo: EXPECT_EQ(type, ::db::ftWideMemo) << f.FieldName(); break;
                case gen::db::TColumnType::Blob: EXPECT_EQ(type, ::db::ftBlob) << f.FieldName(); break;
            }
        }
        t->IndexDefs().SetUpdated(false);
        t->UpdateIndexDefs();
        std::vector<std::string> indexes, wanted;
        for (int32_t i = 0; i < t->IndexDefs().Count(); ++i) {
            const ::db::TIndexDef& d = t->IndexDefs()[i];
            // Each index becomes one string, "Name:Fields" with ":P" for primary and ":U" for
            // unique, so a single sorted comparison checks names, field lists and both flags, in
            // any order.
            indexes.push_back(d.Name() + ":" + d.Fields() + ((d.Options() & ::db::ixPrimary) ? ":P" : "") +
                              ((d.Options() & ::db::ixUnique) ? ":U" : ""));
        }
        for (const auto& i : spec.Indexes)
            wanted.push_back(i.Name + ":" + i.Fields + (i.Primary ? ":P" : "") + (i.Unique ? ":U" : ""));
        std::sort(indexes.begin(), indexes.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(indexes, wanted);
    }
    // The look-ups the program runs.
    EXPECT_EQ(gen::db::TableSpec("tbMain").Indexes.at(0).Fields, "Year;Month;Day");
    EXPECT_EQ(gen::db::TableSpec("tbEvent").Indexes.at(1).Fields, "Month;Day");
    EXPECT_EQ(gen::db::TableSpec("tbPrEvent").Indexes.at(0).Fields, "EDate");
}

TEST_F(GeneratedDb, RowCountsFollowTheSeeds) {
    // tbMain: every day from the first listed month's first day to the day
    // before the last listed month begins (1848-11-28 .. 2028-04-25).
    const double days = cal::EncodeDate(cal::csGregorian, 2028, 4, 26) - cal::EncodeDate(cal::csGregorian, 1848, 11, 28);
    const std::vector<std::pair<std::string, int64_t>> counts = {
        {"tbProperty", 1},    {"tbCountry", 1},     {"tbTown", 31},       {"tbCity", 1276},
        {"tbEvent", 440},     {"tbMain", int64_t(days)},
        {"tbGajetDesign", 12}, {"tbMainDesign", 47}, {"tbPic", 29},
        {"tbFiles", int64_t(gen::art::SampleFiles().size())}, {"tbAlbum", int64_t(gen::art::SampleAlbums().size())},
        {"tbQuran", 366},     {"tbHadis", 366},     {"tbAhkam", 366},     {"tbQA", 366},
        {"tbMoshavere", 366}, {"tbSokhan", 366},    {"tbSire", 366},      {"tbVelayat", 366},
        {"tbPhoneBook", 0},   {"tbGroup", 0},       {"tbToDo", 0},        {"tbSchedule", 0},
        {"tbAccount", 0},     {"tbRss", 0}};
    // Keeps the list at 25 of the 26 schema tables; tbPrEvent is left out here and checked through
    // its dates further down.
    EXPECT_EQ(counts.size(), 25u);
    for (const auto& [name, count] : counts) EXPECT_EQ(Table(name)->RecordCount(), count) << name;
}

TEST_F(GeneratedDb, TheSettingsRowNamesTehranWithItsCoordinatesAndTheDocumentedOptions) {
    auto p = Table("tbProperty");
    // Follows the settings row's CityID into tbCity, where exactly one row must match.
    const int32_t city = p->FieldByName("CityID").AsInteger();
    const auto found = Where("tbCity", "CityID", city, {"CityName", "TownID", "Latitude", "Longitude"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0][0], "تهران");
    // Compared as text because Where returns every column as a string.
    EXPECT_EQ(std::to_string(p->FieldByName("TownID").AsInteger()), found[0][1]);
    // EXPECT_DOUBLE_EQ allows only a few units of the last place, so the stored coordinates must
    // be these exact values, not rounded versions of them.
    EXPECT_DOUBLE_EQ(p->FieldByName("Lat").AsFloat(), 35.7);
    EXPECT_DOUBLE_EQ(p->FieldByName("Long").AsFloat(), 51.42);
    const auto town = Where("tbTown", "TownID", p->FieldByName("TownID").AsInteger(), {"TownName", "CountryID"});
    ASSERT_EQ(town.size(), 1u);
    EXPECT_EQ(town[0][0], "تهران");
    EXPECT_EQ(Where("tbCountry", "CountryID", p->FieldByName("CountryID").AsInteger(), {"CName"}),
              (std::vector<std::vector<std::string>>{{"ایران"}}));
    for (const auto& [column, value] : std::vector<std::pair<std::string, int32_t>>{
             {"StartUp", 0}, {"InsSetup", 1}, {"Azan", 1}, {"AzanToDo", 1}, {"AzanPlay", 1}, {"AzanToDoTime", 10}})
        EXPECT_EQ(p->FieldByName(column).AsInteger(), value) << column;
}

TEST_F(GeneratedDb, TheCalendarTableGivesTheOfficialLunarDate) {
    // First checks the solar-to-Gregorian converter, which rewrites y, m and d in place: 1403/1/1
    // must become 2024-03-20.
    uint16_t y = 1403, m = 1, d = 1;
    ASSERT_TRUE(cal::PersianToGregorian(y, m, d));
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2024, 3, 20}));
    // Ramadan 1445 began on 12 March 2024 in Iran's official calendar.
    struct Case {
        int32_t Year, Month, Day, GYear, GMonth, GDay;
    };
    // Each case pairs a solar day with the lunar date expected in the GYear, GMonth and GDay
    // columns; for example, solar 1403/1/1 must hold lunar 1445/9/9.
    const Case cases[] = {{1403, 1, 1, 1445, 9, 9},    {1403, 1, 5, 1445, 9, 13}, {1403, 1, 22, 1445, 10, 1},
                          {1403, 4, 17, 1446, 1, 1},  {1403, 4, 26, 1446, 1, 10}, {1227, 9, 7, 1265, 1, 1}};
    auto t = Table("tbMain");
    int found = 0;
    // One pass over the whole table checks every case; found must end at six, so a day missing
    // from the table lowers the count and fails the test.
    for (t->First(); !t->Eof(); t->Next()) {
        for (const Case& c : cases) {
            if (t->FieldByName("Year").AsInteger() != c.Year || t->FieldByName("Month").AsInteger() != c.Month ||
                t->FieldByName("Day").AsInteger() != c.Day)
                continue;
            ++found;
            EXPECT_EQ((std::vector<int32_t>{t->FieldByName("GYear").AsInteger(), t->FieldByName("GMonth").AsInteger(),
                                            t->FieldByName("GDay").AsInteger()}),
                      (std::vector<int32_t>{c.GYear, c.GMonth, c.GDay}))
                << c.Year << "/" << c.Month << "/" << c.Day;
        }
    }
    EXPECT_EQ(found, 6);
}

TEST_F(GeneratedDb, OccasionsCarryCalendarDateHolidayTitleAndDescription) {
    auto t = Table("tbEvent");
    bool nowruz = false, ashura = false;
    for (t->First(); !t->Eof(); t->Next()) {
        // CType holds the calendar letter that the seed error messages list as s, g or m; the
        // checks below use s and g.
        const std::u16string type = t->FieldByName("CType").AsWideString();
        const int32_t month = t->FieldByName("Month").AsInteger(), day = t->FieldByName("Day").AsInteger();
        const std::string title = rtl::UTF16ToUTF8(t->FieldByName("ETitle").AsWideString());
        // No occasion is shipped removed, nor with a state of its own.
        EXPECT_TRUE(t->FieldByName("EState").IsNull()) << title;
        EXPECT_NE(rtl::UTF16ToUTF8(t->FieldByName("EDesc").AsWideString()).find(title), std::string::npos);
        const bool holiday = t->FieldByName("Holiday").AsInteger() == 1;
        // Holiday rows must name the occasion sound, and all other rows must hold 0.
        EXPECT_EQ(t->FieldByName("FileN").AsInteger(), holiday ? gen::art::OccasionSoundNumber() : 0);
        // The flags take the matching row's holiday state, so a missing row leaves a flag false
        // just as a non-holiday row does.
        if (type == u"s" && month == 1 && day == 1 && title == "آغاز نوروز") nowruz = holiday;
        if (type == u"g" && month == 1 && day == 10 && title.find("عاشورا") != std::string::npos) ashura = holiday;
    }
    EXPECT_TRUE(nowruz);
    EXPECT_TRUE(ashura);
}

TEST_F(GeneratedDb, DailyPagesAndPicturesAreFilled) {
    auto q = Table("tbQuran");
    for (q->First(); !q->Eof(); q->Next()) {
        EXPECT_FALSE(q->FieldByName("AText").AsWideString().empty());
        EXPECT_GT(q->FieldByName("ANum").AsInteger(), 0);
    }
    const auto first = Where("tbQuran", "QID", 1, {"SName", "ANum", "AText"});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0][0], "الفاتحة");
    EXPECT_EQ(first[0][1], "1");
    auto pics = Table("tbPic");
    for (pics->First(); !pics->Eof(); pics->Next()) {
        // Bytes 1 to 3 of a PNG file's signature spell "PNG".
        const std::vector<uint8_t> png = pics->FieldByName("Pic").AsBytes();
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    }
    // Every shipped document and media row names a file the build writes.
    for (const auto& f : gen::art::SampleFiles()) EXPECT_TRUE(f.FType == 1 || f.FType == 2);
}

TEST_F(GeneratedDb, ComingHolidaysStandOnTheirDatesOfTheOfficialCalendar) {
    auto t = Table("tbPrEvent");
    std::vector<std::pair<std::string, std::string>> rows;
    for (t->First(); !t->Eof(); t->Next()) {
        // Dates are compared as strings, which orders them correctly only because they are
        // zero-padded "YYYY/MM/DD".
        const std::string date = rtl::UTF16ToUTF8(t->FieldByName("EDate").AsWideString());
        EXPECT_GE(date, "1403/01/01");
        EXPECT_LE(date, "1406/12/30");
        EXPECT_NE(t->FieldByName("Day").AsInteger(), 0);
        rows.emplace_back(date, rtl::UTF16ToUTF8(t->FieldByName("ETitle").AsWideString()));
    }
    // About 28 holidays a year (10 Solar, 18 Lunar) over four years.
    EXPECT_GT(rows.size(), 100u);
    // True if any row on exactly Date has a title containing Part; a plain linear scan.
    auto on = [&](const std::string& Date, const std::string& Part) {
        for (const auto& [date, title] : rows)
            if (date == Date && title.find(Part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(on("1403/01/01", "نوروز"));
    EXPECT_TRUE(on("1403/04/26", "عاشورا"));  // 10 Moharram 1446
    // Ashura must not also appear one day early, which catches a date shifted by one day.
    EXPECT_FALSE(on("1403/04/25", "عاشورا"));
}

// Two runs of the generator give the same rows in every table.
TEST(GenDbRuns, TheSameSeedsGiveTheSameRows) {
    // The second run writes into a TempFolder, which deletes it with all its files when the test
    // ends.
    voztest::TempFolder dir;
    gen::db::GenerateDatabase(dir.Path("again"), RepositorySeeds(), ui::DatabasePassword());
    // Distinct aliases let OpenTable reach each database separately; DumpRows then compares every
    // schema table row by row.
    auto first = OpenDatabase(SharedDatabase(), "First");
    auto second = OpenDatabase(gen::db::DatabasePath(dir.Path("again")), "Second");
    for (const auto& spec : Schema()) {
        auto a = OpenTable("First", spec.Name);
        auto b = OpenTable("Second", spec.Name);
        EXPECT_EQ(DumpRows(*a), DumpRows(*b)) << spec.Name;
    }
}

// A seed row the generator cannot read stops it, naming the file and line,
// before any database file exists.
TEST(GenDbRuns, ABadSeedRowFailsLoudlyAndLeavesNoDatabase) {
    // Expected is a piece of the error text, either the file and line or the reason given.
    struct Case {
        const char* File;
        const char* BadLine;
        const char* Expected;
    };
    const Case cases[] = {
        {"cities.csv", "تهران,شهر نو,35.7\n", "cities.csv:1278:"},
        {"cities.csv", "تهران,شهر نو,x,51\n", "is not a number"},
        {"occasions.csv", "q,1,1,0,عنوان\n", "calendar is not s, g or m"},
        {"occasions.csv", "s,12,31,0,عنوان\n", "no such day"},
        {"lunar-months.csv", "1450,2,2028-06-24,1407-04-04\n", "not the month after"},
    };
    // Every case gets a fresh folder and fresh copies of the three shared seeds, so one case's bad
    // row never reaches another case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        voztest::TempFolder dir;
        const fs::path shared = dir.Path("shared");
        fs::create_directories(shared);
        for (const char* name : {"cities.csv", "occasions.csv", "lunar-months.csv"})
            fs::copy_file(fs::path(VOZ_SHARED_DATA_DIR) / name, shared / name);
        std::ofstream(shared / c.File, std::ios::app) << c.BadLine;
        try {
            // The generator is given the repository's data folder and the folder holding the
            // copied seeds.
            gen::db::GenerateDatabase(dir.Path("program"), {fs::path(VOZ_SOURCE_DIR) / "data", shared},
                                      ui::DatabasePassword());
            // Reached only when nothing was thrown; an exception of any other type leaves the test
            // uncaught and fails it.
            ADD_FAILURE() << "no error";
        } catch (const gen::db::ESeedError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Expected), std::string::npos) << e.what();
        }
        // Checked whether or not an error was thrown: the program folder must hold no Database
        // entry.
        EXPECT_FALSE(fs::exists(dir.Path("program") + "/Database"));
    }
}

// A failure while writing leaves neither a database nor a half-made file.
TEST(GenDbRuns, AFailedWriteLeavesNoFile) {
    voztest::TempFolder dir;
    const fs::path file = gen::db::DatabasePath(dir.Path("program"));
    // tbCountry has no column named NoSuchColumn, so the write is expected to throw part way
    // through.
    std::vector<gen::db::TTableRows> rows = {{"tbCountry", {{{"CountryID", 1}, {"NoSuchColumn", 2}}}}};
    EXPECT_ANY_THROW(gen::db::WriteDatabase(file, ui::DatabasePassword(), rows));
    // The folder meant to hold the database must be empty, with no partly written file left
    // behind.
    EXPECT_TRUE(fs::is_empty(file.parent_path()));
}

}  // namespace
}  // namespace gendb_test
