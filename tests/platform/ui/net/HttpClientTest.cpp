/*
 * Tests the HTTP client against a LoopbackServer on 127.0.0.1. The areas covered are form
 * encoding, the exact request bytes, byte-exact bodies, the connect and total time-outs, the body
 * size cap, error statuses, refused schemes and an absent server. Each test gives the server a
 * function that turns the raw request into the raw answer, calls the client, and then inspects the
 * raw requests the server recorded. Failures come back as ENetError, and their messages are
 * matched in whole or by substring.
 */
#include "platform/ui/net/HttpClient.h"

#include <gtest/gtest.h>

#include "platform/ui/net/NetError.h"
#include "tests/platform/ui/net/LoopbackServer.h"

namespace ui {
namespace {

using testing::HttpAnswer;
using testing::LoopbackServer;

QUrl Local(const LoopbackServer& Server, const char* Path) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Server.Port()).arg(QLatin1String(Path)));
}

std::string BodyOf(const std::string& Request) { return LoopbackServer::BodyOf(Request); }

// The cases fix the split and the escaping. "q=a=b&c" splits at the first '=' into q and "a=b&c",
// and the value becomes a%3Db%26c. A space becomes '+', while a literal '+' becomes %2B. A line
// with no '=' passes through as is. An empty list gives an empty body.
TEST(EncodeForm, EncodesEachLineAsAnHtmlForm) {
    struct Case {
        QStringList Fields;
        const char* Body;
    };
    const Case cases[] = {
        {{"mmanufacturer=Microsoft", "mmodel=windows", "msdkversion=3.1", "appname=toravelin98"},
         "mmanufacturer=Microsoft&mmodel=windows&msdkversion=3.1&appname=toravelin98"},
        {{"appname=toravelin98"}, "appname=toravelin98"},
        {{}, ""},
        // Split at the first '=' only; '=' and '&' inside a value are escaped.
        {{"q=a=b&c"}, "q=a%3Db%26c"},
        {{"text=two words+plus"}, "text=two+words%2Bplus"},
        {{"safe=*-._~/"}, "safe=*-._%7E%2F"},
        {{QString::fromUtf8("نام=علی")}, "%D9%86%D8%A7%D9%85=%D8%B9%D9%84%DB%8C"},
        {{"flag", "empty="}, "flag&empty="},
    };
    // Streaming c.Body names the failing case in the output.
    for (const Case& c : cases) EXPECT_EQ(EncodeForm(c.Fields), QByteArray(c.Body)) << c.Body;
}

TEST(HttpClient, PostsTheFormBodyExactlyAndReturnsTheAnswer) {
    // The leading spaces and the trailing CRLF in the answer must come back unchanged, so PostForm
    // neither trims nor reframes the body.
    LoopbackServer server([](const std::string&) { return HttpAnswer("  OK\r\n"); });
    const QStringList fields = {"mmanufacturer=Microsoft", "mmodel=windows", "msdkversion=3.1",
                                "appname=toravelin98"};
    const QByteArray answer = THttpClient().PostForm(Local(server, "/fenwoldrake/profile.php"), fields);
    EXPECT_EQ(answer, QByteArray("  OK\r\n"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    // rfind with start 0 only matches at position 0, so this checks that the request line is the
    // very first thing sent.
    EXPECT_EQ(r.rfind("POST /fenwoldrake/profile.php HTTP/1.1\r\n", 0), 0u) << r;
    EXPECT_NE(r.find("Content-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << r;
    // The server reads exactly Content-Length bytes after the blank line, so this equality also
    // shows that the client announced the right length.
    EXPECT_EQ(BodyOf(r), "mmanufacturer=Microsoft&mmodel=windows&msdkversion=3.1&appname=toravelin98");
}

TEST(HttpClient, GetReturnsTheBodyByteForByte) {
    // The explicit length keeps the embedded NUL, which the char-pointer constructor would stop
    // at.
    const std::string body("\xEF\xBB\xBF<rss>\0binary\xFF", 17);
    LoopbackServer server([&](const std::string&) { return HttpAnswer(body); });
    const QByteArray got = DownloadUrl(Local(server, "/feed.xml"));
    // Comparing through std::string with the QByteArray's size makes the NUL and the high bytes
    // count.
    EXPECT_EQ(std::string(got.constData(), static_cast<size_t>(got.size())), body);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /feed.xml HTTP/1.1\r\n", 0), 0u);
}

TEST(HttpClient, SilentServerIsCutOffByTheTotalTimeOut) {
    // With a null responder, the server records the request and then holds the connection open
    // without answering.
    LoopbackServer server(nullptr);
    THttpLimits limits;
    // Long enough for the request to be sent whatever the machine's load,
    // which the check after it needs.
    limits.TotalTimeoutMs = 2000;
    try {
        // The total time-out, not the connect time-out, must end this call: the connection itself
        // succeeds.
        THttpClient(limits).PostForm(Local(server, "/fenwoldrake/update.php"), {"appname=toravelin98"});
        FAIL() << "a silent server gave an answer";
    } catch (const ENetError& e) {
        // The message carries the configured limit, so 2000 here must appear as "within 2000 ms".
        EXPECT_NE(std::string(e.what()).find("within 2000 ms"), std::string::npos) << e.what();
    }
    // The request did reach the server: it was the answer that never came.
    const auto requests = server.RequestsOnceThere(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(BodyOf(requests[0]), "appname=toravelin98");
}

TEST(HttpClient, ServerThatDropsTheConnectionRequestIsCutOffByTheConnectTimeOut) {
    // FullListener's queue is full, so the client's connection request goes unanswered and only
    // ConnectTimeoutMs can end the wait.
    testing::FullListener listener;
    THttpLimits limits;
    limits.ConnectTimeoutMs = 300;
    try {
        THttpClient(limits).Get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(listener.Port())));
        FAIL() << "a request went through to a listener whose queue is full";
    } catch (const ENetError& e) {
        // The whole message is fixed: it names the host and the 300 ms limit.
        EXPECT_EQ(std::string(e.what()), "No connection to 127.0.0.1 within 300 ms");
    }
}

TEST(HttpClient, OversizedAnswerIsRefused) {
    const std::string big(5000, 'x');
    struct Case {
        const char* Name;
        std::string Answer;
    };
    // Each framing delivers 5000 bytes against a 4096-byte cap: first an announced Content-Length,
    // then a body read until the connection closes, then three chunks of 2000, 2000 and 1000
    // bytes. The cap must hold whichever way the length is learned.
    const Case cases[] = {
        {"announced length", HttpAnswer(big)},
        {"no length, body read to the end",
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                    "7d0\r\n" + big.substr(0, 2000) + "\r\n7d0\r\n" + big.substr(0, 2000) +
                    "\r\n3e8\r\n" + big.substr(0, 1000) + "\r\n0\r\n\r\n"},
    };
    THttpLimits limits;
    limits.MaxBodyBytes = 4096;
    for (const Case& c : cases) {
        // A fresh server is made for each case; the lambda refers to c, which outlives the server
        // within the loop body.
        LoopbackServer server([&](const std::string&) { return c.Answer; });
        try {
            THttpClient(limits).Get(Local(server, "/big"));
            ADD_FAILURE() << c.Name << ": an answer over the cap was returned";
        } catch (const ENetError& e) {
            EXPECT_NE(std::string(e.what()).find("larger than 4096 bytes"), std::string::npos)
                << c.Name << ": " << e.what();
        }
    }
    // Exactly at the cap is still accepted.
    LoopbackServer server([&](const std::string&) { return HttpAnswer(big.substr(0, 4096)); });
    // A body of exactly MaxBodyBytes is returned whole, so the cap is inclusive.
    EXPECT_EQ(THttpClient(limits).Get(Local(server, "/big")).size(), 4096);
}

TEST(HttpClient, ErrorStatusRaises) {
    // A 404 is raised even though it carries a body, and the message is "HTTP " followed by the
    // status text.
    LoopbackServer server([](const std::string&) {
        return HttpAnswer("<html>missing</html>", "404 Not Found");
    });
    try {
        THttpClient().PostForm(Local(server, "/fenwoldrake/update.php"), {"appname=toravelin98"});
        FAIL() << "an error page was returned as an answer";
    } catch (const ENetError& e) {
        EXPECT_EQ(std::string(e.what()), "HTTP 404 Not Found");
    }
}

TEST(HttpClient, RefusesAnythingButHttpAndHttps) {
    // Every address here is refused: file, ftp and data schemes, a bare path, the empty string,
    // and http with no host.
    for (const char* address : {"file:///etc/passwd", "ftp://127.0.0.1/x", "/usr/bin/env",
                                "data:text/plain,hello", "", "http:///nohost"}) {
        EXPECT_THROW(DownloadUrl(QUrl(QString::fromLatin1(address))), ENetError) << address;
    }
}

TEST(HttpClient, NoServerRaises) {
    // The inner server's destructor closes its listening socket, so the port it held now refuses
    // connections.
    int port = 0;
    {  // A port that was free a moment ago: nothing listens there.
        LoopbackServer server([](const std::string&) { return std::string(); });
        port = server.Port();
    }
    EXPECT_THROW(THttpClient().Get(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))),
                 ENetError);
}

}  // namespace
}  // namespace ui
