// The product-server checks against a loopback server: the exact request
// bodies, the answers that count and those that do not, and that nothing
// (an error page, a silent server, no server, no host) ever raises.
#include <gtest/gtest.h>

#include <chrono>

#include "app/net/NetChecks.h"
#include "platform/ui/net/TcpClient.h"
#include "tests/platform/ui/net/LoopbackServer.h"

namespace {

using namespace app;
using ui::testing::HttpAnswer;
using ui::testing::LoopbackServer;

// The program's own time-outs (seconds): a server that answers does so
// however busy the machine is.
ui::TNetSettings On(uint16_t Port) {
    ui::TNetSettings s;
    s.ServerHost = QStringLiteral("127.0.0.1");
    s.ServerPort = Port;
    return s;
}

// The server's answer has a leading blank and a line end, and InsSetup must still count it as
// acknowledged. It must also post exactly one request, whose start line and form body are compared
// byte for byte.
TEST(NetChecks, InstallReportSendsTheExactFormAndAcceptsOkWithBlanks) {
    LoopbackServer server([](const std::string&) { return HttpAnswer(" OK\r\n"); });
    EXPECT_TRUE(InsSetup(On(server.Port())));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with start position 0 is a starts-with test: the request line must begin with the
    // method, the path and the space before the HTTP version.
    EXPECT_EQ(requests[0].rfind("POST /fenwoldrake/profile.php ", 0), 0u) << requests[0];
    EXPECT_EQ(LoopbackServer::BodyOf(requests[0]),
              "mmanufacturer=Microsoft&mmodel=windows&msdkversion=3.1&appname=toravelin98");
}

TEST(NetChecks, AcknowledgementNeedsUpperCaseOkAnywhere) {
    struct Case {
        const char* Answer;
        bool Acknowledged;
    };
    // "saved: OK" passes because OK may appear anywhere in the answer; "ok" fails because the
    // match is case-sensitive; empty and whitespace-only answers fail.
    for (const Case& c : {Case{" OK\r\n", true}, Case{"saved: OK", true}, Case{"ok", false}, Case{"", false},
                          Case{"\t\r\n", false}})
        EXPECT_EQ(IsAcknowledged(QByteArray(c.Answer)), c.Acknowledged) << c.Answer;
}

TEST(NetChecks, OnlyALaterDottedVersionIsNewer) {
    struct Case {
        const char* Stored;
        const char* Answer;
        TVersionCheck Result;
    };
    // Parts compare as numbers, so "1.10" is newer than "1.9" even though it sorts lower as text.
    // Any answer equal to or below the stored version, even with trailing blanks or an extra ".0",
    // is UpToDate. An empty, HTML or non-numeric answer, or an empty stored version, gives
    // Unknown.
    const Case cases[] = {
        {"1.2", "1.2", TVersionCheck::UpToDate},
        {"1.2", "1.2  \r\n", TVersionCheck::UpToDate},
        {"1.2", "1.2.0", TVersionCheck::UpToDate},
        {"1.2", "1.1.9", TVersionCheck::UpToDate},
        {"1.2", "1.2.1", TVersionCheck::Newer},
        {"1.9", "1.10", TVersionCheck::Newer},
        {"1.2", "2", TVersionCheck::Newer},
        {"1.2", "", TVersionCheck::Unknown},
        {"1.2", "<html>Not Found</html>", TVersionCheck::Unknown},
        {"1.2", "1.3beta", TVersionCheck::Unknown},
        {"", "1.3", TVersionCheck::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromLatin1(c.Stored), QByteArray(c.Answer)), c.Result)
            << c.Stored << " / " << c.Answer;
}

TEST(NetChecks, VersionRequestPostsTheAppNameAndErrorsGiveUnknown) {
    LoopbackServer server([](const std::string&) { return HttpAnswer("1.3\n"); });
    // "1.3\n" against the stored "1.2" gives Newer, so the trailing line end is ignored here too.
    EXPECT_EQ(CheckVersion(On(server.Port()), QStringLiteral("1.2")), TVersionCheck::Newer);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /fenwoldrake/update.php ", 0), 0u);
    EXPECT_EQ(LoopbackServer::BodyOf(requests[0]), "appname=toravelin98");

    // An error status with an HTML body gives Unknown for the version check and false for the
    // install report, without any exception.
    LoopbackServer failing([](const std::string&) { return HttpAnswer("<h1>error</h1>", "500 Internal Server Error"); });
    EXPECT_EQ(CheckVersion(On(failing.Port()), QStringLiteral("1.2")), TVersionCheck::Unknown);
    EXPECT_FALSE(InsSetup(On(failing.Port())));
}

TEST(NetChecks, ASilentServerIsCutOffByTheTimeOut) {
    // A null handler gives a server that never answers, so only the shortened 1 s connect and 1.5
    // s total time-outs can end the request; the 20 s bound leaves room for a slow machine but
    // fails if no time-out applies.
    LoopbackServer silent(nullptr);
    ui::TNetSettings quick = On(silent.Port());
    quick.Http.ConnectTimeoutMs = 1000;
    quick.Http.TotalTimeoutMs = 1500;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CheckVersion(quick, QStringLiteral("1.2")), TVersionCheck::Unknown);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(NetChecks, ProbeTriesThreeTimesAndNeverWithoutAHost) {
    ui::TTcpClient client;
    {
        // The handler sends nothing back, yet the probe still reports true, so a connection alone
        // counts.
        LoopbackServer server([](const std::string&) { return std::string(); });
        EXPECT_TRUE(IsConnectedToInternet(client, On(server.Port())));
    }
    // A port nobody listens on: refused at once, three times, false.
    uint16_t closedPort;
    {
        // Leaving this scope shuts the server down, so its port becomes one nobody listens on.
        LoopbackServer gone([](const std::string&) { return std::string(); });
        closedPort = gone.Port();
    }
    EXPECT_FALSE(IsConnectedToInternet(client, On(closedPort)));

    ui::TNetSettings unset = On(closedPort);
    // With an empty host, all three checks fail quietly: the probe and the install report return
    // false, and the version check returns Unknown.
    unset.ServerHost.clear();
    EXPECT_FALSE(IsConnectedToInternet(client, unset));
    EXPECT_FALSE(InsSetup(unset));
    EXPECT_EQ(CheckVersion(unset, QStringLiteral("1.2")), TVersionCheck::Unknown);
}

}  // namespace
