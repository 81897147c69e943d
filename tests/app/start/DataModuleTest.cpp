// The data module's start-up on a small database under a fixed clock: the
// day's values and today's to-do query, the city name, the start with the
// desktop, a new day while the program runs, and a missing database file.
#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "app/start/uDM.h"
#include "engine/components/database/VOZDatabase.h"
#include "engine/components/table/VOZTable.h"
#include "engine/sql/query/VOZQuery.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/Autostart.h"
#include "platform/ui/base/FakeMessages.h"
#include "tests/app/start/ProgramDatabase.h"
#include "tests/support/OtherProcess.h"

namespace {

using namespace app;
using app_test::ProgramDatabase;

// The given date plus hour and minute, with zero seconds and milliseconds.
rtl::TDateTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi) {
    return rtl::EncodeDate(y, mo, d) + rtl::EncodeTime(h, mi, 0, 0);
}

QString Text(const db::TField& f) { return QString::fromStdU16String(f.AsWideString()); }

// Walks the query from First to Eof and collects TTitle into a set, so row order does not matter.
// It leaves the cursor at the end.
std::set<QString> Titles(voz::TVOZQuery& q) {
    std::set<QString> titles;
    for (q.First(); !q.Eof(); q.Next()) titles.insert(Text(q.FieldByName("TTitle")));
    return titles;
}

class DataModuleTest : public ::testing::Test {
protected:
    // 2023-03-25 10:00 is a Saturday. Members initialize in declaration order, so the clock exists
    // before FScopedClock installs it and Messages before FScopedMessages. Going by the query's
    // columns, each to-do row reads: title, WDate, time, TType, DayNum, MonthDay, TState,
    // ManageIns.
    DataModuleTest() : FClock(At(2023, 3, 25, 10, 0)), FScopedClock(FClock), FScopedMessages(Messages) {
        Db.ToDos = {
            {u"once-today", u"1402/01/05", u"11:57", 1, 0, 0, 1, 0},
            {u"daily", u"", u"11:57", 2, 0, 0, 1, 0},
            {u"weekly-saturday", u"", u"08:00", 3, 0, 0, 1, 0},
            {u"weekly-sunday", u"", u"08:00", 3, 1, 0, 1, 0},
            {u"monthly-5", u"", u"09:00", 4, 0, 5, 1, 0},
            {u"monthly-6", u"", u"09:00", 4, 0, 6, 1, 0},
            {u"inactive", u"", u"09:00", 2, 0, 0, 0, 0},
            {u"managed", u"", u"09:00", 2, 0, 0, 1, 1},
            {u"once-yesterday", u"1402/01/04", u"09:00", 1, 0, 0, 1, 0},
        };
    }

    // The file is written before the form is created, because creating the form opens the
    // database. AMissingDatabaseFileIsOneMessage shows what happens without the file.
    TDM* Start() {
        Db.Write();
        return App.CreateForm<TDM>();
    }

    rtl::FixedClock FClock;
    rtl::ScopedClock FScopedClock;
    ui::TFakeMessages Messages;
    ui::ScopedMessages FScopedMessages;
    ProgramDatabase Db;
    ui::TApplication App;
};

TEST_F(DataModuleTest, StartUpOnAFixedSaturday) {
    TDM* dm = Start();
    // gtest builds the streamed message only when the assertion fails, so box 0 is read only when
    // one exists.
    ASSERT_TRUE(Messages.ShownBoxes().empty()) << Messages.ShownBoxes()[0].Text.toStdString();
    ASSERT_TRUE(dm->Database->Connected());
    for (voz::TVOZTable* t : {dm->tbProperty, dm->tbGroup, dm->tbToDo, dm->tbSchedule, dm->tbAccount, dm->tbPic})
        EXPECT_TRUE(t->Active()) << t->TableName();

    const QString sql = QString::fromStdU16String(dm->QryToDo->SQL().Text());
    EXPECT_TRUE(sql.contains(QStringLiteral("WDate = '1402/01/05'"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("DayNum = 0")));
    EXPECT_TRUE(sql.contains(QStringLiteral("MonthDay = 5")));
    // Left out: weekly-sunday (DayNum 1), monthly-6, inactive (TState 0), managed (ManageIns 1)
    // and once-yesterday (1402/01/04).
    EXPECT_EQ(Titles(*dm->QryToDo),
              (std::set<QString>{QStringLiteral("once-today"), QStringLiteral("daily"), QStringLiteral("weekly-saturday"),
                                 QStringLiteral("monthly-5")}));

    EXPECT_EQ(std::make_tuple(dm->TodayYear, dm->TodayMonth, dm->TodayDay), std::make_tuple(1402, 1, 5));
    EXPECT_EQ(std::make_tuple(dm->TodayYearM, dm->TodayMonthM, dm->TodayDayM), std::make_tuple(2023, 3, 25));
    // The same day in the solar, Gregorian and lunar calendars the module computes.
    EXPECT_EQ(std::make_tuple(dm->TodayYearGH, dm->TodayMonthGH, dm->TodayDayGH), std::make_tuple(1444, 9, 2));
    EXPECT_EQ(dm->CityName, QStringLiteral("تهران"));
    EXPECT_DOUBLE_EQ(dm->Latitude, 35.6961);
    // At 10:00 the next call is noon's, with its reminder ten minutes before.
    EXPECT_EQ(dm->AzanType, 2);
    EXPECT_TRUE(dm->AzanTime.startsWith(QStringLiteral("12:"))) << dm->AzanTime.toStdString();
    EXPECT_EQ(dm->SunPic, 1);
    // Five characters, as in "hh:mm".
    EXPECT_EQ(dm->SunRiseTime.size(), 5);
}

TEST_F(DataModuleTest, UnknownCityAndStartWithTheDesktop) {
    // CityID 77 has no tbCity row, so a fallback name is expected. StartUp 2 becomes 1 after the
    // start, and the desktop entry is written.
    Db.CityID = 77;
    Db.StartUp = 2;
    TDM* dm = Start();
    EXPECT_EQ(dm->CityName, QStringLiteral("نامشخص"));
    EXPECT_EQ(dm->PropertyInt("StartUp"), 1);
    EXPECT_TRUE(QFile::exists(ui::AutostartEntry(QStringLiteral("Toravelin"), false)));
}

// A second copy of the program gets the database read-only (the first holds
// it in single-user mode): the start-with-the-desktop entry is still
// written and StartUp stays 2, and the day is set up all the same.
TEST_F(DataModuleTest, AReadOnlyDatabaseKeepsStartUpAndSetsUpTheDay) {
    Db.StartUp = 2;
    Db.Write();
    // ready carries the child's signal that it holds the database open. quit lets the parent
    // release it only after TDM has started.
    int ready[2], quit[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(quit), 0);
    // ForkOtherProcess returns 0 in the child, which runs the block below and never returns from
    // it.
    const pid_t holder = voztest::ForkOtherProcess();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // The other copy: the engine only, no windows.
        int rc = 0;
        try {
            voz::TVOZDatabase first;
            first.SetDatabaseName("FirstCopy");
            first.SetDatabaseFileName(Db.File());
            first.SetPasswordText(ui::DatabasePassword());
            first.SetSilentMode(true);
            first.Open();
            // Exit codes: 0 means the child opened the database writable, 3 read-only, 4 means a
            // pipe failed and 2 an exception. The parent accepts only 0.
            rc = first.ReadOnly() ? 3 : 0;
            char b = 1;
            if (write(ready[1], &b, 1) != 1 || read(quit[0], &b, 1) != 1) rc = 4;
        } catch (...) {
            rc = 2;
        }
        // _exit leaves the child without running the parent's destructors and atexit handlers.
        _exit(rc);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    TDM* dm = App.CreateForm<TDM>();
    ASSERT_EQ(write(quit[1], &b, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    // Every pipe end is closed only after the child has been reaped.
    for (int fd : {ready[0], ready[1], quit[0], quit[1]}) close(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ASSERT_NE(dm, nullptr);
    EXPECT_TRUE(Messages.ShownBoxes().empty());
    ASSERT_TRUE(dm->Database->Connected());
    EXPECT_TRUE(dm->Database->ReadOnly());
    EXPECT_EQ(dm->PropertyInt("StartUp"), 2);
    EXPECT_TRUE(QFile::exists(ui::AutostartEntry(QStringLiteral("Toravelin"), false)));
    EXPECT_EQ(Titles(*dm->QryToDo),
              (std::set<QString>{QStringLiteral("once-today"), QStringLiteral("daily"), QStringLiteral("weekly-saturday"),
                                 QStringLiteral("monthly-5")}));
    EXPECT_DOUBLE_EQ(dm->Latitude, 35.6961);
    EXPECT_EQ(std::make_tuple(dm->TodayYear, dm->TodayMonth, dm->TodayDay), std::make_tuple(1402, 1, 5));
    EXPECT_EQ(dm->AzanType, 2);
}

TEST_F(DataModuleTest, ANewDayComputesTheDayAgain) {
    TDM* dm = Start();
    // The clock has not moved, so there is no new day.
    EXPECT_FALSE(dm->CheckNewDay());
    // One minute past midnight makes it 1402/01/06, a Sunday. The recomputation moves the lunar
    // day to 3 and DayNum to 1, and once-today drops out.
    FClock.Set(At(2023, 3, 26, 0, 1));
    EXPECT_TRUE(dm->CheckNewDay());
    EXPECT_EQ(dm->TodayDay, 6);
    EXPECT_EQ(dm->TodayDayGH, 3);
    const QString sql = QString::fromStdU16String(dm->QryToDo->SQL().Text());
    EXPECT_TRUE(sql.contains(QStringLiteral("WDate = '1402/01/06'")));
    EXPECT_TRUE(sql.contains(QStringLiteral("DayNum = 1")));
    EXPECT_EQ(Titles(*dm->QryToDo), (std::set<QString>{QStringLiteral("daily"), QStringLiteral("weekly-sunday"),
                                                       QStringLiteral("monthly-6")}));
    // Just after midnight the next call is the dawn call.
    EXPECT_EQ(dm->AzanType, 1);
}

TEST_F(DataModuleTest, AMissingDatabaseFileIsOneMessage) {
    // Without Db.Write the file is missing. The form is still created, with no connection and one
    // message box.
    TDM* dm = App.CreateForm<TDM>();  // nothing written
    ASSERT_NE(dm, nullptr);
    EXPECT_FALSE(dm->Database->Connected());
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    EXPECT_TRUE(Messages.ShownBoxes()[0].Text.contains(QStringLiteral("does not exist")))
        << Messages.ShownBoxes()[0].Text.toStdString();
}

// The program's folder named in Persian (Persian yeh and kaf, a ZWNJ) or
// with an Arabic letter: the program starts on the database inside it and
// names no other file; without the file, its one message names the folder
// as the user wrote it.
class DataModuleFolderTest : public DataModuleTest, public ::testing::WithParamInterface<const char16_t*> {
protected:
    // Runs before each test body, so Start and CreateForm see the named folder.
    void SetUp() override { Db.UseFolder(QString::fromUtf16(GetParam())); }
    QString DatabaseFile() const { return Db.Home() + QStringLiteral("/Database/LumbraxDB.VOZ"); }
};

TEST_P(DataModuleFolderTest, StartsOnTheDatabaseInsideIt) {
    TDM* dm = Start();
    ASSERT_TRUE(Messages.ShownBoxes().empty()) << Messages.ShownBoxes()[0].Text.toStdString();
    ASSERT_TRUE(dm->Database->Connected());
    EXPECT_FALSE(dm->Database->ReadOnly());
    EXPECT_EQ(dm->CityName, QStringLiteral("تهران"));
    EXPECT_EQ(Titles(*dm->QryToDo).size(), 4u);
    // Nothing is created beside the named folder.
    EXPECT_EQ(QDir(Db.Outer()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QString::fromUtf16(GetParam())});
    QStringList files = QDir(Db.Home() + QStringLiteral("/Database")).entryList(QDir::Files);
    // A journal file is allowed beside the database; any other file fails the check.
    files.removeAll(QStringLiteral("LumbraxDB.VOZ-journal"));
    EXPECT_EQ(files, QStringList{QStringLiteral("LumbraxDB.VOZ")});
}

TEST_P(DataModuleFolderTest, AMissingDatabaseIsOneMessageNamingTheFolderAsWritten) {
    TDM* dm = App.CreateForm<TDM>();
    ASSERT_NE(dm, nullptr);
    EXPECT_FALSE(dm->Database->Connected());
    ASSERT_EQ(Messages.ShownBoxes().size(), 1u);
    // The message must name the path exactly as built from Home.
    EXPECT_EQ(Messages.ShownBoxes()[0].Text,
              QStringLiteral("Database file '%1' does not exist").arg(DatabaseFile()));
}

// Four folder names, each given as escapes.
INSTANTIATE_TEST_SUITE_P(Named, DataModuleFolderTest,
                         ::testing::Values(u"\u0645\u0647\u062f\u06cc", u"\u0639\u0644\u0645",
                                           u"\u06a9\u062a\u0627\u0628\u200c\u0647\u0627 \u0645\u0646",
                                           u"\u0639\u0644\u064a"));

}  // namespace
