// The gadget and the alarms on the data module: the gadget of 2023-03-21
// with its Lunar date from the database, design rows through the shared
// query, today's to-do rows for the alarms, and the installation mark.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>

#include "app/alarms/uPray.h"
#include "app/gadget/DMServices.h"
#include "app/gadget/uMenu.h"
#include "app/start/uDM.h"
#include "engine/components/table/VOZTable.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/base/FakeMessages.h"
#include "tests/app/start/ProgramDatabase.h"
#include "tests/platform/ui/net/LoopbackServer.h"

namespace {

using namespace app;
using app_test::ProgramDatabase;

class DMServicesTest : public ::testing::Test {
protected:
    DMServicesTest()
        : FClock(rtl::EncodeDate(2023, 3, 21) + rtl::EncodeTime(9, 0, 0, 0)), FScopedClock(FClock),
          FScopedMessages(Messages) {
        Db.ToDos = {{u"first", u"", u"11:57", 2, 0, 0, 1, 0}, {u"second", u"", u"11:57", 2, 0, 0, 1, 0}};
        Db.InsSetup = 0;
        Db.Write();
        Dm = App.CreateForm<TDM>();
        Services = std::make_unique<TDMServices>(*Dm);
    }

    rtl::FixedClock FClock;
    rtl::ScopedClock FScopedClock;
    ui::TFakeMessages Messages;
    ui::ScopedMessages FScopedMessages;
    ProgramDatabase Db;
    ui::TApplication App;
    TDM* Dm = nullptr;
    std::unique_ptr<TDMServices> Services;
    TfPray Pray;
};

TEST_F(DMServicesTest, TheGadgetOfNowruzWithItsLunarDateFromTheDatabase) {
    Dm->NetSettings.ServerHost.clear();  // no server: nothing is sent
    TfMenu* m = App.CreateForm<TfMenu>(*Services, [this]() -> TfPray* { return &Pray; });
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Messages.ShownBoxes().empty());
    EXPECT_EQ(m->MiladiLabel->text(), QStringLiteral("2023/03/21"));
    EXPECT_EQ(m->DayNumLabel->text(), QStringLiteral("1"));
    EXPECT_EQ(m->MonthLabel->text(), QStringLiteral("فروردین"));
    EXPECT_EQ(m->YearLabel->text(), QStringLiteral("1402"));
    EXPECT_EQ(m->DayLabel->text(), QStringLiteral("سه شنبه"));
    EXPECT_EQ(m->GhamariLabel->text(), QStringLiteral("1444/08/28"));
    // Design rows through the shared query: row 5 places the day number,
    // row 13 is no control's.
    EXPECT_EQ(m->DayNumLabel->geometry(), QRect(150, 6, 100, 58));
    m->SetFormCorner();
    EXPECT_EQ(m->size(), QSize(258, 158));
    EXPECT_EQ(m->HiddenSize, 40);
    EXPECT_EQ(Dm->PropertyInt("InsSetup"), 0);
}

// The gadget's creation against a loopback product server, through the data
// module: an error page neither marks the installation nor ends the
// program; an acknowledged report is marked in the settings row; a version
// answer that is an error page, or the stored version, starts normally.
TEST_F(DMServicesTest, TheServerChecksAtCreationAgainstALoopbackServer) {
    std::mutex lock;  // the server answers on a thread of its own
    std::string answer = "<html>Internal error</html>";
    std::string status = "500 Internal Server Error";
    auto next = [&](std::string Body, std::string Status) {
        std::lock_guard guard(lock);
        answer = std::move(Body);
        status = std::move(Status);
    };
    ui::testing::LoopbackServer server([&](const std::string& Request) {
        std::lock_guard guard(lock);
        return Request.empty() ? std::string() : ui::testing::HttpAnswer(answer, status);
    });
    Dm->NetSettings.ServerHost = QStringLiteral("127.0.0.1");
    Dm->NetSettings.ServerPort = server.Port();
    Dm->NetSettings.Http.TotalTimeoutMs = 60000;  // it answers: only a busy machine waits
    auto create = [&] { return App.CreateForm<TfMenu>(*Services, [this]() -> TfPray* { return &Pray; }); };

    ASSERT_NE(create(), nullptr);
    EXPECT_EQ(Dm->PropertyInt("InsSetup"), 0);
    next(" OK\r\n", "200 OK");
    create();
    EXPECT_EQ(Dm->PropertyInt("InsSetup"), 1);
    EXPECT_EQ(Dm->tbProperty->State(), db::dsBrowse);

    // Reported: later starts ask for the version.
    for (const auto& [body, code] : {std::pair{"Not Found", "404 Not Found"}, std::pair{"1.2\r\n", "200 OK"}}) {
        next(body, code);
        create();
    }
    EXPECT_TRUE(Messages.ShownBoxes().empty());
    EXPECT_FALSE(App.Terminated());
    int reports = 0, versions = 0;
    for (const std::string& r : server.Requests()) {
        if (r.rfind("POST /fenwoldrake/profile.php ", 0) == 0) ++reports;
        if (r.rfind("POST /fenwoldrake/update.php ", 0) == 0) ++versions;
    }
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(versions, 2);
}

TEST_F(DMServicesTest, AlarmRowsSettingsAndTheInstallationMark) {
    const std::vector<TToDoAlarm> rows = Services->ToDoAlarms();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].WTime, QStringLiteral("11:57"));
    EXPECT_EQ(rows[1].TTitle, QStringLiteral("second"));
    const TAlarmSettings s = Services->AlarmSettings();
    EXPECT_TRUE(s.Azan && s.AzanToDo && s.AzanPlay);
    EXPECT_EQ(s.AzanToDoTime, 10);
    EXPECT_TRUE(Services->Picture(1).isEmpty());  // a NULL picture
    EXPECT_TRUE(Services->Picture(99).isEmpty());  // no row
    EXPECT_FALSE(Services->InstallationReported());
    Services->MarkInstallationReported();
    EXPECT_TRUE(Services->InstallationReported());
}

}  // namespace
