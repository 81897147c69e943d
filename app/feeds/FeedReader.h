// Reading a news feed: fetched into memory (nothing is written beside the
// program), bounded by the HTTP client's time-outs and size cap, and its
// items read with the XML document.
//
// The channel is the document element's first child element; the items
// are its first "item" and every following sibling element (whitespace
// between the elements is text, never an item). A link is opened only
// when it is a web address (http or https).
#pragma once

#include <vector>

#include <QByteArray>
#include <QString>

#include "app/feeds/FeedTexts.h"
#include "platform/ui/net/NetSettings.h"

namespace app {

struct TFeedItem {
    QString Title, Link, Description;
};

// The items of a feed document; the XML parser's error (ui::EXmlError) passes
// on, among them the refusal of an element with more attributes or namespace
// declarations than TXmlDocument allows.
std::vector<TFeedItem> ParseFeed(const QByteArray& Data, int64_t MaxBytes);

// Fetches the feed at Address into memory. A failed fetch (or an address
// that is not http or https) raises rtl::Exception with "مشکل در دریافت!",
// an answer over the size cap the same with its own message.
QByteArray FetchFeed(const QString& Address, const ui::THttpLimits& Limits = {});

// Fetches and parses the feed at Address: FetchFeed's errors, and the
// parser's error for a malformed document.
std::vector<TFeedItem> ReadFeed(const QString& Address, const ui::THttpLimits& Limits = {});

// Opens an item's link in the browser when it is an http or https address;
// false when it was refused.
bool OpenFeedLink(const QString& Link);
bool IsWebLink(const QString& Link);

}  // namespace app
