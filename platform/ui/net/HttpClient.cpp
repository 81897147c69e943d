/*
 * Performs blocking HTTP GET and form-POST exchanges with time-outs and a cap on the body size.
 * Exchange checks the scheme, runs RunExchange on a new thread and waits for it. RunExchange
 * creates its own network manager, reply, timers and event loop on that thread, so no Qt object
 * crosses threads. The result comes back as a body or an error string, and Exchange raises
 * ENetError for the error.
 */
#include "platform/ui/net/HttpClient.h"

#include "platform/ui/net/NetError.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <string>

namespace ui {

namespace {

// Bytes kept as they are in form encoding. Bytes of multi-byte UTF-8 sequences are never ASCII
// letters, digits or these marks, so they are always percent-encoded.
bool FormSafe(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '*' || c == '-' || c == '.' || c == '_';
}

void AppendFormEncoded(QByteArray& Out, const QString& Text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const char c : Text.toUtf8()) {
        if (FormSafe(c)) {
            Out += c;
        } else if (c == ' ') {
            Out += '+';
        } else {
            // The cast to unsigned makes the shift yield the high nibble. For example, '&' (0x26)
            // becomes %26, and 'é' (UTF-8 C3 A9) becomes %C3%A9.
            const auto b = static_cast<unsigned char>(c);
            Out += '%';
            Out += kHex[b >> 4];
            Out += kHex[b & 15];
        }
    }
}

// Refused before any thread starts: invalid addresses, schemes other than http and https (compared
// case-insensitively), and addresses with no host.
void CheckScheme(const QUrl& Url) {
    const QString scheme = Url.scheme().toLower();
    if (!Url.isValid() || (scheme != u"http" && scheme != u"https") || Url.host().isEmpty())
        throw ENetError("Not an http or https address: " +
                        Url.toDisplayString().toStdString());
}

std::string CapMessage(int64_t Cap) {
    return "The server's answer is larger than " + std::to_string(Cap) + " bytes";
}

struct TOutcome {
    QByteArray Body;
    std::string Error;  // empty: success
};

// Runs on the exchange's own thread: every Qt object here lives and dies in it.
TOutcome RunExchange(const QUrl& Url, const QByteArray* FormBody, const THttpLimits& Limits) {
    TOutcome out;
    QNetworkAccessManager nam;
    nam.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(Url);
    // Redirects are followed at most 5 times, and the policy refuses a redirect from https to
    // http.
    request.setMaximumRedirectsAllowed(5);
    std::unique_ptr<QNetworkReply> reply;
    if (FormBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply.reset(nam.post(request, *FormBody));
    } else {
        reply.reset(nam.get(request));
    }

    QEventLoop loop;
    QTimer connectTimer, totalTimer;
    connectTimer.setSingleShot(true);
    totalTimer.setSingleShot(true);
    // Only the first failure's message is kept. Aborting the reply makes it finish, which quits
    // the loop below.
    auto fail = [&](std::string Error) {
        if (out.Error.empty()) out.Error = std::move(Error);
        reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, [&] {
        fail("No connection to " + Url.host().toStdString() + " within " +
             std::to_string(Limits.ConnectTimeoutMs) + " ms");
    });
    QObject::connect(&totalTimer, &QTimer::timeout, [&] {
        fail("No complete answer from " + Url.host().toStdString() + " within " +
             std::to_string(Limits.TotalTimeoutMs) + " ms");
    });
    // The connect timer stops once the request has been sent. The total timer keeps running until
    // the reply finishes or the timer fires.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    // Refuses early on the announced length, before any body is read. When the header is absent,
    // the running count in readyRead enforces the cap.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > Limits.MaxBodyBytes)
            fail(CapMessage(Limits.MaxBodyBytes));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, [&] {
        // Once a failure is recorded, further data is ignored.
        if (!out.Error.empty()) return;
        out.Body += reply->readAll();
        if (out.Body.size() > Limits.MaxBodyBytes) fail(CapMessage(Limits.MaxBodyBytes));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(Limits.ConnectTimeoutMs);
    totalTimer.start(Limits.TotalTimeoutMs);
    // A reply that has already finished will not emit finished again, so the loop is entered only
    // while it is still running.
    if (!reply->isFinished()) loop.exec();

    if (!out.Error.empty()) {
        out.Body.clear();
        return out;
    }
    // Collects anything that arrived after the last readyRead and checks the cap again. With the
    // default 4 MiB cap, 4194305 bytes are refused.
    out.Body += reply->readAll();
    if (out.Body.size() > Limits.MaxBodyBytes) {
        out.Body.clear();
        out.Error = CapMessage(Limits.MaxBodyBytes);
        return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP status of 400 or more takes precedence over the reply's own error, so a 404 reads
    // "HTTP 404" followed by the server's reason phrase.
    if (status.isValid() && status.toInt() >= 400) {
        out.Error = "HTTP " + std::to_string(status.toInt()) + " " +
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                        .toString()
                        .toStdString();
    } else if (reply->error() != QNetworkReply::NoError) {
        out.Error = reply->errorString().toStdString();
    }
    // On any error the body is discarded, so the caller gets either a whole body or an exception.
    if (!out.Error.empty()) out.Body.clear();
    return out;
}

}  // namespace

// For example, the fields {"q=a b", "k=x=y", "flag"} become q=a+b&k=x%3Dy&flag, because only the
// first '=' splits a line.
QByteArray EncodeForm(const QStringList& Fields) {
    QByteArray body;
    for (const QString& line : Fields) {
        if (!body.isEmpty()) body += '&';
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            AppendFormEncoded(body, line);
            continue;
        }
        AppendFormEncoded(body, line.left(eq));
        body += '=';
        AppendFormEncoded(body, line.mid(eq + 1));
    }
    return body;
}

QByteArray THttpClient::PostForm(const QUrl& Url, const QStringList& Fields) {
    const QByteArray body = EncodeForm(Fields);
    return Exchange(Url, &body);
}

QByteArray THttpClient::Get(const QUrl& Url) { return Exchange(Url, nullptr); }

QByteArray THttpClient::Exchange(const QUrl& Url, const QByteArray* FormBody) {
    CheckScheme(Url);
    TOutcome outcome;
    // The limits are copied so the worker thread reads its own value.
    const THttpLimits limits = FLimits;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { outcome = RunExchange(Url, FormBody, limits); }));
    worker->start();
    // The caller blocks here and runs no event loop of its own in the meantime.
    worker->wait();
    if (!outcome.Error.empty()) throw ENetError(outcome.Error);
    return outcome.Body;
}

QByteArray DownloadUrl(const QUrl& Url, const THttpLimits& Limits) {
    return THttpClient(Limits).Get(Url);
}

}  // namespace ui
