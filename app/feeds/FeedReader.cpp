/*
 * Downloads and parses RSS-style feeds and opens their links. ReadFeed chains FetchFeed, which
 * accepts only http or https addresses and turns network errors into two feed messages, with
 * ParseFeed, which reads the items of the document element's first child element. IsWebLink is the
 * single check used both before downloading and before handing a link to the desktop shell.
 */
#include "app/feeds/FeedReader.h"

#include <QUrl>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/base/Shell.h"
#include "platform/ui/net/HttpClient.h"
#include "platform/ui/net/NetError.h"
#include "platform/ui/net/XmlDocument.h"

namespace app {

namespace {

const ui::TXmlNode* FirstElement(const ui::TXmlNode* Node) {
    while (Node != nullptr && Node->NodeKind() != ui::TXmlNode::Kind::Element) Node = Node->NextSibling();
    return Node;
}

QString ChildText(const ui::TXmlNode& Item, QStringView Name) {
    const ui::TXmlNode* n = Item.FindNode(Name);
    return n ? n->Text() : QString();
}

}  // namespace

std::vector<TFeedItem> ParseFeed(const QByteArray& Data, int64_t MaxBytes) {
    ui::TXmlDocument doc;
    doc.LoadFromBytes(Data, MaxBytes);
    std::vector<TFeedItem> items;
    const ui::TXmlNode* root = doc.DocumentElement();
    // For an rss root this is its first child element, normally channel; with no root or no child
    // element the result is an empty list.
    const ui::TXmlNode* channel = root ? FirstElement(root->FirstChild()) : nullptr;
    if (channel == nullptr) return items;
    // Starts at the first item and then walks each following sibling element; a missing title,
    // link or description child becomes an empty string.
    for (const ui::TXmlNode* item = channel->FindNode(u"item"); item != nullptr; item = FirstElement(item->NextSibling()))
        items.push_back({ChildText(*item, u"title"), ChildText(*item, u"link"), ChildText(*item, u"description")});
    return items;
}

QByteArray FetchFeed(const QString& Address, const ui::THttpLimits& Limits) {
    // A link that is not http or https fails before any network access.
    if (!IsWebLink(Address)) throw rtl::Exception(feed::DownloadFailed.toStdString());
    try {
        return ui::DownloadUrl(QUrl(Address.trimmed()), Limits);
    } catch (const ui::ENetError& e) {
        // A network error whose message contains "larger than" becomes the too-large message;
        // every other network error becomes the download-failed message.
        if (std::string(e.what()).find("larger than") != std::string::npos)
            throw rtl::Exception(feed::TooLarge.toStdString());
        throw rtl::Exception(feed::DownloadFailed.toStdString());
    }
}

std::vector<TFeedItem> ReadFeed(const QString& Address, const ui::THttpLimits& Limits) {
    // Parsing is held to the same byte limit as the download.
    return ParseFeed(FetchFeed(Address, Limits), Limits.MaxBodyBytes);
}

bool IsWebLink(const QString& Link) {
    const QUrl url(Link.trimmed());
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool OpenFeedLink(const QString& Link) {
    // A link that is not http or https returns false without calling the shell.
    if (!IsWebLink(Link)) return false;
    return ui::ShellOpenAddress(Link.trimmed());
}

}  // namespace app
