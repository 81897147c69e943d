/*
 * Tests TXmlDocument::LoadFromBytes on a sample feed and on inputs chosen to be refused.
 * Navigation goes from DocumentElement down through FirstChild, FindNode and NextSibling, reading
 * names, attributes and Text. The areas covered are tree order, detection of the declared
 * encoding, entity handling, and the limits on bytes, depth, attributes and namespace
 * declarations. A refused load throws EXmlError and leaves DocumentElement null.
 */
#include "platform/ui/net/XmlDocument.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace ui {
namespace {

// The feed mixes a comment, right-to-left titles, CDATA followed by an entity in one description,
// a single-line item, and a sibling named entry rather than item.
const char kFeed[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a feed -->
<rss version="2.0">
  <channel>
    <title>خبرها</title>
    <link>https://news.example/</link>
    <item>
      <title>یک</title>
      <link>https://news.example/1</link>
      <description><![CDATA[<b>first</b>]]> &amp; more</description>
    </item>
    <item><title>two</title><link>https://news.example/2</link><description>d2</description></item>
    <entry><title>three</title><link>https://news.example/3</link></entry>
  </channel>
</rss>)";

TEST(XmlDocument, ReadsAFeedInDocumentOrder) {
    TXmlDocument doc;
    doc.LoadFromBytes(QByteArray(kFeed));
    const TXmlNode* rss = doc.DocumentElement();
    ASSERT_NE(rss, nullptr);
    EXPECT_EQ(rss->NodeName(), u"rss");
    EXPECT_EQ(rss->Attribute(u"version"), u"2.0");
    const TXmlNode* channel = rss->FirstChild();  // whitespace is not a node
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->NodeName(), u"channel");
    EXPECT_EQ(channel->FindNode(u"title")->Text(), QString::fromUtf8("خبرها"));

    // The first item and every following sibling, whatever its name.
    QStringList titles, links, descriptions;
    // The loop starts at the first item and follows NextSibling, so the entry sibling, which has
    // no description, is visited as the third element.
    for (const TXmlNode* n = channel->FindNode(u"item"); n; n = n->NextSibling()) {
        titles << (n->FindNode(u"title") ? n->FindNode(u"title")->Text() : QString());
        links << (n->FindNode(u"link") ? n->FindNode(u"link")->Text() : QString());
        descriptions << (n->FindNode(u"description") ? n->FindNode(u"description")->Text() : QString());
    }
    EXPECT_EQ(titles, QStringList({QString::fromUtf8("یک"), "two", "three"}));
    EXPECT_EQ(links, QStringList({"https://news.example/1", "https://news.example/2",
                                  "https://news.example/3"}));
    // CDATA and the text after it are one text node.
    EXPECT_EQ(descriptions, QStringList({"<b>first</b> & more", "d2", ""}));
    // The description holds a single child, so the CDATA section and the text after it were merged
    // into one node.
    EXPECT_EQ(channel->FindNode(u"item")->FindNode(u"description")->ChildNodes().size(), 1u);
    // FindNode gives null for a missing name instead of throwing.
    EXPECT_EQ(channel->FindNode(u"nothing"), nullptr);
}

TEST(XmlDocument, ReadsTheEncodingTheDocumentDeclares) {
    const QString title = QString::fromUtf8("سلام");
    // The UTF-16 case is built by hand: the FF FE byte-order mark, then the QString's code units
    // copied as raw bytes, two per character.
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><t>") + title + "</t>";
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    struct Case {
        const char* Name;
        QByteArray Data;
    };
    // Each case must yield the same title. The cases are plain UTF-8, UTF-8 after a byte-order
    // mark, UTF-16 declared in the prolog, and a single-byte encoding whose bytes only read as the
    // title when the declaration is honoured.
    const Case cases[] = {
        {"UTF-8", "<t>" + title.toUtf8() + "</t>"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<t>" + title.toUtf8() + "</t>"},
        {"UTF-16", utf16},
        {"windows-1256", "<?xml version=\"1.0\" encoding=\"windows-1256\"?><t>\xD3\xE1\xC7\xE3</t>"},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        doc.LoadFromBytes(c.Data);
        // The root element is t itself, so its Text is the title.
        EXPECT_EQ(doc.DocumentElement()->Text(), title) << c.Name;
    }
}

TEST(XmlDocument, NeverFetchesExternalEntities) {
    // The file exists on every Linux machine; its text must not appear.
    const char doc[] = R"(<?xml version="1.0"?>
<!DOCTYPE rss [ <!ENTITY secret SYSTEM "file:///etc/passwd"> <!ENTITY fine "ok"> ]>
<rss><channel><item><title>[&secret;][&fine;]</title></item></channel></rss>)";
    TXmlDocument x;
    x.LoadFromBytes(QByteArray(doc));
    // The internal entity is expanded; the external one contributes nothing.
    EXPECT_EQ(x.DocumentElement()->FirstChild()->FindNode(u"item")->FindNode(u"title")->Text(),
              u"[][ok]");
}

TEST(XmlDocument, RefusesHostileOrBrokenInput) {
    // l0 is 20 characters, and each level repeats the previous one ten times. Full expansion of l9
    // would be 10^9 copies of l0, 20 × 10^9 characters; the load must be refused as not
    // well-formed instead.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE l [\n<!ENTITY l0 \"lolololololololololo\">\n";
    for (int i = 1; i <= 9; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 \"&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;&l%2;\">\n")
                      .arg(i)
                      .arg(i - 1)
                      .toLatin1();
    laughs += "]>\n<r>&l9;</r>";
    // 300 nested elements pass the depth limit of 256 named in the expected message.
    const QByteArray deep = QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300);

    struct Case {
        const char* Name;
        QByteArray Data;
        int64_t Cap;
        const char* Message;
    };
    const Case cases[] = {
        {"entity expansion", laughs, TXmlDocument::kDefaultMaxBytes, "not well-formed"},
        {"too deep", deep, TXmlDocument::kDefaultMaxBytes, "nested deeper than 256"},
        {"over the cap", QByteArray("<r>") + QByteArray(100, 'x') + "</r>", 50, "larger than 50 bytes"},
        {"unclosed", "<rss><channel></rss>", TXmlDocument::kDefaultMaxBytes, "line 1"},
        {"empty", "", TXmlDocument::kDefaultMaxBytes, "not well-formed"},
        {"html", "<html><br></html>", TXmlDocument::kDefaultMaxBytes, "not well-formed"},
    };
    for (const Case& c : cases) {
        TXmlDocument doc;
        try {
            doc.LoadFromBytes(c.Data, c.Cap);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EXmlError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
        }
        // A refused load leaves no partial tree behind.
        EXPECT_EQ(doc.DocumentElement(), nullptr) << c.Name;
    }
    // At the cap and at the depth limit the document is read.
    TXmlDocument ok;
    // Exactly 256 levels is accepted, so the depth limit is inclusive.
    ok.LoadFromBytes(QByteArray("<a>").repeated(256) + QByteArray("</a>").repeated(256));
    EXPECT_NE(ok.DocumentElement(), nullptr);
}

// Builds Count attributes named Prefix plus an index. For example, Attributes(2) gives ` a0="v"
// a1="v"`, and the prefix "xmlns:n" turns them into namespace declarations.
QByteArray Attributes(int Count, const char* Prefix = "a") {
    QByteArray out;
    for (int i = 0; i < Count; ++i) out += QByteArray(" ") + Prefix + QByteArray::number(i) + "=\"v\"";
    return out;
}

// An element may have 256 attributes, 32 of them namespace declarations;
// one more is refused before the parser sees it, wherever the tag stands
// (in the document, in an entity's value). Equal signs that are no
// attributes (text, comments, CDATA, attribute values, the document
// type's literals) count for nothing.
TEST(XmlDocument, CapsAttributesAndNamespaceDeclarationsPerElement) {
    // 1000 equals signs, far past 256, are placed where they must not count as attributes.
    const QByteArray manyEquals = QByteArray("x=y ").repeated(1000);
    struct Case {
        const char* Name;
        QByteArray Data;
        const char* Refusal;  // nullptr: read
    };
    // Further limits are checked. 32 declarations plus 200 attributes make 232 and are read. A
    // default xmlns plus 32 prefixed ones make 33 and are refused. Inside the double-quoted entity
    // value, the attribute quotes become single quotes.
    const Case cases[] = {
        {"256 attributes", "<r" + Attributes(256) + "/>", nullptr},
        {"257 attributes", "<r><x" + Attributes(257) + "></x></r>", "more than 256 attributes"},
        {"on a later line", "<r>\n<i>\n<x" + Attributes(300) + "/></i></r>", "(line 3)"},
        {"32 namespaces", "<r" + Attributes(32, "xmlns:n") + Attributes(200) + "/>", nullptr},
        {"33 namespaces", "<r" + Attributes(33, "xmlns:n") + "/>", "more than 32 namespace declarations"},
        {"default namespaces count", "<r xmlns=\"u\"" + Attributes(32, "xmlns:n") + "/>",
         "more than 32 namespace declarations"},
        {"in an entity's value",
         "<!DOCTYPE r [<!ENTITY e \"<x" + Attributes(257).replace('"', '\'') + "/>\">]><r>&e;</r>",
         "more than 256 attributes"},
        {"text, comments, CDATA, values",
         "<!DOCTYPE r [<!-- " + manyEquals + " --><!ENTITY e '" + manyEquals + "'>]><r a=\"" + manyEquals +
             "\">" + manyEquals + "<!--" + manyEquals + "--><![CDATA[<x " + manyEquals + ">]]><?pi " + manyEquals +
             "?></r>",
         nullptr},
        {"a quoted '>' does not end the tag", "<r b=\">\"" + Attributes(257) + "/>", "more than 256 attributes"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure in this iteration with the case name, including the
        // assertion in the catch.
        SCOPED_TRACE(c.Name);
        TXmlDocument doc;
        try {
            doc.LoadFromBytes(c.Data);
            EXPECT_EQ(c.Refusal, nullptr) << "accepted";
            EXPECT_NE(doc.DocumentElement(), nullptr);
        } catch (const EXmlError& e) {
            // A refusal where none was expected ends the test here.
            ASSERT_NE(c.Refusal, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Refusal), std::string::npos) << e.what();
            EXPECT_EQ(doc.DocumentElement(), nullptr);
        }
    }
}

}  // namespace
}  // namespace ui
