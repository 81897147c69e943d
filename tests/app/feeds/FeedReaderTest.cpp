// Reading feeds from a loopback server: items in order, whitespace never an
// item, malformed and oversized feeds, a silent server, and the links
// that may be opened.
#include <gtest/gtest.h>

#include <QDir>

#include "app/feeds/FeedReader.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/net/XmlDocument.h"
#include "tests/app/support/EngineTables.h"
#include "tests/platform/ui/net/LoopbackServer.h"

namespace {

using ui::testing::HttpAnswer;
using ui::testing::LoopbackServer;

// Builds the feed address from the port the loopback server picked, so each test reads only its
// own server; the handlers here answer every path alike, so "/rss" is never checked.
QString Local(const LoopbackServer& Server) { return QStringLiteral("http://127.0.0.1:%1/rss").arg(Server.Port()); }

const char* const kFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\">\n  <channel>\n    <title>news</title>\n"
    "    <item><title>\xd8\xae\xd8\xa8\xd8\xb1 \xdb\xb1</title><link>http://a.example/1</link><description>d1</description></item>\n"
    "    <item><title>second</title><link>http://a.example/2</link><description>d2</description></item>\n"
    "    <item><title>third</title><link>https://a.example/3</link><description>d3</description></item>\n"
    "  </channel>\n</rss>\n";

TEST(FeedReaderTest, ThreeItemsInDocumentOrderAndNothingLeftBehind) {
    apptest::TEngineTables folder;  // the program's folder
    LoopbackServer server([](const std::string&) { return HttpAnswer(kFeed); });
    const std::vector<app::TFeedItem> items = app::ReadFeed(Local(server));
    // Exactly three: the channel's own title is not taken as an item.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Title, QString::fromUtf16(u"خبر ۱"));
    EXPECT_EQ(items[1].Title, "second");
    EXPECT_EQ(items[2].Title, "third");
    EXPECT_EQ(items[2].Link, "https://a.example/3");
    EXPECT_EQ(items[1].Description, "d2");
    // The folder must stay empty, so the feed is read without writing any file into it.
    EXPECT_EQ(QDir(folder.Home()).entryList(QDir::Files), QStringList{});
}

TEST(FeedReaderTest, MalformedOversizedAndSilentFeedsFailClearly) {
    LoopbackServer broken([](const std::string&) { return HttpAnswer("<rss><channel><item></channel>"); });
    // A malformed feed surfaces as the parser's own EXmlError, not as an rtl::Exception with a
    // message.
    EXPECT_THROW(app::ReadFeed(Local(broken)), ui::EXmlError);

    LoopbackServer big([](const std::string&) { return HttpAnswer(std::string(5000, 'x')); });
    ui::THttpLimits small;
    // A 5000-byte body against a 1000-byte cap must fail with the TooLarge text.
    small.MaxBodyBytes = 1000;
    try {
        app::ReadFeed(Local(big), small);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(QString::fromStdString(e.Message()), app::feed::TooLarge);
    }

    LoopbackServer silent(nullptr);
    ui::THttpLimits quick;
    // The server accepts but never answers; after 300 ms the read fails with the same
    // DownloadFailed text as any other failed download.
    quick.TotalTimeoutMs = 300;
    try {
        app::ReadFeed(Local(silent), quick);
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(QString::fromStdString(e.Message()), app::feed::DownloadFailed);
    }
    // A file address is refused with an rtl::Exception even under the default limits.
    EXPECT_THROW(app::ReadFeed("file:///etc/passwd"), rtl::Exception);
}

TEST(FeedReaderTest, FollowingSiblingsAreItemsButWhitespaceIsNot) {
    // The second argument is the size cap, 1 << 20 = 1,048,576 bytes; the blank line between the
    // two elements must not yield an empty item.
    const std::vector<app::TFeedItem> items = app::ParseFeed(
        "<rss>\n <channel>\n  <title>t</title>\n  <item><title>a</title></item>\n  \n  <entry><title>b</title></entry>\n"
        " </channel>\n</rss>",
        1 << 20);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Title, "b");
    // A channel with no items gives an empty list rather than an error.
    EXPECT_TRUE(app::ParseFeed("<rss>\n <channel><title>no items</title></channel></rss>", 1 << 20).empty());
}

// A feed with an element of more attributes than a document may have is
// refused with the reason, at once, whatever its size under the feed cap.
TEST(FeedReaderTest, AnElementWithTooManyAttributesIsRefusedClearly) {
    QByteArray feed = "<rss><channel><item><title";
    for (int i = 0; i < 100000; ++i) feed += " a" + QByteArray::number(i) + "=\"\"";
    feed += ">t</title></item></channel></rss>";
    try {
        app::ParseFeed(feed, 4 << 20);
        FAIL() << "accepted";
    } catch (const ui::EXmlError& e) {
        // Only the reason's wording is checked: the limit it names is 256 attributes.
        EXPECT_NE(std::string(e.what()).find("more than 256 attributes"), std::string::npos) << e.what();
    }
}

TEST(FeedReaderTest, OnlyWebLinksOpen) {
    // Only http and https count as web links; the empty string and every other scheme, ftp
    // included, do not.
    for (const char* ok : {"http://a.example/x", "https://a.example/"}) EXPECT_TRUE(app::IsWebLink(ok)) << ok;
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "", "ftp://a.example/"})
        EXPECT_FALSE(app::IsWebLink(bad)) << bad;
    // OpenFeedLink reports false for a link that is not a web link.
    EXPECT_FALSE(app::OpenFeedLink("file:///bin/sh"));
}

}  // namespace
