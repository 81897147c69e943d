// A blocking HTTP client: a form POSTed and the answer's body returned, or an
// address fetched into memory.
//
// Every call is bounded: a connect time-out (until the request is sent), a
// total time-out (a server that accepts and then stays silent is cut off),
// and a cap on the answer's size (checked against the announced length and
// again while the body arrives). An HTTP error status, a failed connection,
// a time-out or an oversized answer raises ENetError. Only http and https
// addresses are fetched: never file:, ftp: or anything local.
//
// The exchange runs on a thread of its own with its own event loop and the
// caller waits for it, so the calling (main) thread is blocked as a plain
// blocking call would block it: no timer, paint or input event of the
// program runs in the middle of a request.
#pragma once

#include "platform/ui/net/NetSettings.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace ui {

// The body of an HTML form from "name=value" lines: name and value each
// percent-encoded from UTF-8 with space as '+' (letters, digits and "*-._"
// stay as they are), split at the first '=', pairs joined by '&' in the
// order given. A line without '=' is a name alone.
QByteArray EncodeForm(const QStringList& Fields);

class THttpClient {
public:
    explicit THttpClient(THttpLimits Limits = {}) : FLimits(Limits) {}

    // POSTs Fields as application/x-www-form-urlencoded.
    QByteArray PostForm(const QUrl& Url, const QStringList& Fields);
    QByteArray Get(const QUrl& Url);

    const THttpLimits& Limits() const { return FLimits; }

private:
    QByteArray Exchange(const QUrl& Url, const QByteArray* FormBody);

    THttpLimits FLimits;
};

// Fetches an http or https address into memory (nothing is written to disk).
QByteArray DownloadUrl(const QUrl& Url, const THttpLimits& Limits = {});

}  // namespace ui
