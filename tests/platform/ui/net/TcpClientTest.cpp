/*
 * Tests TTcpClient and ProbeTcp against LoopbackServer and FullListener, and tests how
 * TNetSettings is turned into a server URL or read from the environment. A TTcpClient is
 * configured through setters for host, port and time-outs before Connect. Write and Read need an
 * open connection, and the same client can connect again after Disconnect with a new port. Errors
 * come back as ENetError.
 */
#include "platform/ui/net/TcpClient.h"

#include <gtest/gtest.h>

#include "platform/ui/net/NetError.h"
#include "platform/ui/net/NetSettings.h"
#include "tests/platform/ui/net/LoopbackServer.h"
#include "tests/platform/ui/base/SavedVariable.h"

namespace ui {
namespace {

using testing::FullListener;
using testing::LoopbackServer;

TEST(TcpClient, ProbeAnswersWhetherAConnectionCouldBeMade) {
    // A responder returning an empty string still accepts, so the probe succeeds once the
    // connection is made.
    LoopbackServer server([](const std::string&) { return std::string(); });
    EXPECT_TRUE(ProbeTcp(QStringLiteral("127.0.0.1"), server.Port()));

    // This port comes from a server that is already destroyed, so nothing listens there and the
    // probe must report false.
    uint16_t freePort = 0;
    {
        LoopbackServer gone([](const std::string&) { return std::string(); });
        freePort = gone.Port();
    }
    EXPECT_FALSE(ProbeTcp(QStringLiteral("127.0.0.1"), freePort));
    // An empty host gives false rather than throwing.
    EXPECT_FALSE(ProbeTcp(QString(), server.Port()));
}

TEST(TcpClient, ConnectToAHostThatDropsTheRequestEndsAtTheTimeOut) {
    // FullListener's queue is full, so Connect gets no answer and ends at the 300 ms limit with
    // "no answer within 300 ms" in its message.
    FullListener listener;
    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(listener.Port());
    client.SetConnectTimeout(300);
    try {
        client.Connect();
        FAIL() << "connected to a listener whose queue is full";
    } catch (const ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("no answer within 300 ms"), std::string::npos)
            << e.what();
    }
    // A failed Connect leaves the client disconnected.
    EXPECT_FALSE(client.Connected());
    // ProbeTcp also reports false against the full queue.
    EXPECT_FALSE(ProbeTcp(QStringLiteral("127.0.0.1"), listener.Port(), 300));
}

TEST(TcpClient, DefaultsAreTwoSecondsAndPort80) {
    TTcpClient client;
    EXPECT_EQ(client.ConnectTimeout(), 2000);
    EXPECT_EQ(client.ReadTimeout(), 2000);
    EXPECT_EQ(client.Port(), 80);
    // Read before any Connect throws instead of returning empty.
    EXPECT_THROW(client.Read(10), ENetError);
}

TEST(TcpClient, ReadsTheAnswerOrNothingAfterTheReadTimeOut) {
    // The server answers "got " plus the raw request and then closes. It has no Content-Length to
    // wait for, so it reads up to the blank line.
    LoopbackServer answering([](const std::string& request) { return "got " + request; });
    LoopbackServer silent(nullptr);
    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    // The answer's wait ends when it comes: the limit is for a busy machine.
    client.SetReadTimeout(60000);

    client.SetPort(answering.Port());
    client.Connect();
    client.Write("ping\r\n\r\n");
    // Read(100) returns the 12 bytes that arrived, fewer than the 100 asked for.
    EXPECT_EQ(client.Read(100), QByteArray("got ping\r\n\r\n"));
    client.Disconnect();

    client.SetReadTimeout(200);
    client.SetPort(silent.Port());
    client.Connect();
    client.Write("ping\r\n\r\n");
    // The silent server sends nothing, so Read gives an empty array after 200 ms rather than an
    // error.
    EXPECT_EQ(client.Read(100), QByteArray());
    client.Disconnect();
    // After Disconnect, Write throws.
    EXPECT_THROW(client.Write("x"), ENetError);
}

TEST(TcpClient, ConnectsAndDisconnects) {
    LoopbackServer server([](const std::string&) { return std::string(); });
    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Port());
    client.Connect();
    EXPECT_TRUE(client.Connected());
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
}

TEST(NetSettings, ServerUrlNeedsAConfiguredPlainHost) {
    TNetSettings s;
    // ServerUrl throws while ServerHost is still empty.
    EXPECT_THROW(ServerUrl(s, QStringLiteral("/fenwoldrake/update.php")), ENetError);

    s.ServerHost = QStringLiteral("updates.example.org");
    // The default port is left out of the URL. The explicit port 8080 appears, and a path without
    // its leading '/' gets one.
    EXPECT_EQ(ServerUrl(s, QStringLiteral("/fenwoldrake/update.php")).toString(),
              QStringLiteral("http://updates.example.org/fenwoldrake/update.php"));
    s.ServerPort = 8080;
    EXPECT_EQ(ServerUrl(s, QStringLiteral("fenwoldrake/profile.php")).toString(),
              QStringLiteral("http://updates.example.org:8080/fenwoldrake/profile.php"));

    // Hosts containing a space, a slash, a user part or a port are each refused.
    for (const char* bad : {"a b", "host/path", "user@host", "host:81"}) {
        s.ServerHost = QString::fromLatin1(bad);
        EXPECT_THROW(ServerUrl(s, QStringLiteral("/x")), ENetError) << bad;
    }
}

TEST(NetSettings, HostAndPortComeFromTheEnvironment) {
    // The two variables are saved before they are changed here.
    const uitest::SavedVariable host("KOVENAL_SERVER_HOST"), port("KOVENAL_SERVER_PORT");
    qputenv("KOVENAL_SERVER_HOST", " 10.1.2.3 ");
    qputenv("KOVENAL_SERVER_PORT", "8081");
    const TNetSettings s = NetSettingsFromEnvironment();
    // The variables are unset before the checks, so the last call reads an environment with no
    // host.
    qunsetenv("KOVENAL_SERVER_HOST");
    qunsetenv("KOVENAL_SERVER_PORT");
    EXPECT_EQ(s.ServerHost, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(s.ServerPort, 8081);
    // The connect time-out has no variable in this test and keeps its 2000 ms default.
    EXPECT_EQ(s.TcpConnectTimeoutMs, 2000);
    EXPECT_TRUE(NetSettingsFromEnvironment().ServerHost.isEmpty());
}

}  // namespace
}  // namespace ui
