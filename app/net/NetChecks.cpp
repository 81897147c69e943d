/*
 * Talks to the product server in two ways: a TCP probe that opens and closes a connection up to
 * Tries times, and form POSTs through Post, which turns a missing host or any std::exception into
 * false. The install report succeeds only when Post succeeds and the trimmed answer contains "OK".
 * The version check passes the trimmed answer and the stored text to CompareVersions, which parses
 * both as dotted numbers and compares them part by part. Both checks use Trimmed, so blanks or
 * control bytes around the answer never decide the result.
 */
#include "app/net/NetChecks.h"

#include <exception>
#include <vector>

#include <QRegularExpression>

#include "platform/ui/net/HttpClient.h"
#include "platform/ui/net/TcpClient.h"

namespace app {

namespace {

// Blanks and control characters off both ends, as the answers are compared.
QString Trimmed(const QByteArray& Answer) {
    QString text = QString::fromUtf8(Answer);
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= u' ') ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ') --end;
    return text.mid(begin, end - begin);
}

bool ParseVersion(const QString& Text, std::vector<qulonglong>& Parts) {
    // Each part has 1 to 9 digits, so toULongLong never overflows. "1.2.10" matches; "", "1..2",
    // "1.", "v1" and a leading sign do not.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    if (!dotted.match(Text).hasMatch()) return false;
    // Parts is cleared only after a successful match, so a rejected text leaves it untouched.
    Parts.clear();
    for (const QString& part : Text.split(u'.')) Parts.push_back(part.toULongLong());
    return true;
}

// The server's answer to a form POSTed to Path, or nothing on any failure.
bool Post(const ui::TNetSettings& Settings, const char* Path, const QStringList& Fields, QByteArray& Answer) {
    // Without a host no HTTP client is even constructed.
    if (Settings.ServerHost.isEmpty()) return false;
    try {
        ui::THttpClient client(Settings.Http);
        Answer = client.PostForm(ui::ServerUrl(Settings, QString::fromLatin1(Path)), Fields);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

QStringList InstallReportFields() {
    return {QStringLiteral("mmanufacturer=Microsoft"), QStringLiteral("mmodel=windows"),
            QStringLiteral("msdkversion=3.1"), QStringLiteral("appname=toravelin98")};
}

QStringList VersionRequestFields() { return {QStringLiteral("appname=toravelin98")}; }

bool IsConnectedToInternet(ui::TTcpClient& Client, const ui::TNetSettings& Settings, int Tries) {
    if (Settings.ServerHost.isEmpty()) return false;
    Client.SetHost(Settings.ServerHost);
    Client.SetPort(Settings.ServerPort);
    Client.SetConnectTimeout(Settings.TcpConnectTimeoutMs);
    Client.SetReadTimeout(Settings.TcpReadTimeoutMs);
    // With Tries at 0 or below the loop never runs and the result is false without any connection
    // attempt.
    for (int attempt = 0; attempt < Tries; ++attempt) {
        try {
            Client.Connect();
            Client.Disconnect();
            return true;
        } catch (const std::exception&) {
            // After a failed Connect the client is disconnected so the next attempt starts closed;
            // an error from that disconnect is swallowed so the remaining tries still run.
            try {
                Client.Disconnect();
            } catch (const std::exception&) {
            }
        }
    }
    return false;
}

// A substring test: "OK", " OK\r\n" and "NOT OK" all count, while "ok" does not.
bool IsAcknowledged(const QByteArray& Answer) { return Trimmed(Answer).contains(QStringLiteral("OK")); }

bool InsSetup(const ui::TNetSettings& Settings) {
    QByteArray answer;
    // The && short-circuits, so a failed Post never reaches IsAcknowledged.
    return Post(Settings, kInstallReportPath, InstallReportFields(), answer) && IsAcknowledged(answer);
}

TVersionCheck CompareVersions(const QString& StoredVersion, const QByteArray& Answer) {
    std::vector<qulonglong> stored, offered;
    if (!ParseVersion(StoredVersion, stored) || !ParseVersion(Trimmed(Answer), offered)) return TVersionCheck::Unknown;
    const size_t count = std::max(stored.size(), offered.size());
    for (size_t i = 0; i < count; ++i) {
        const qulonglong a = i < stored.size() ? stored[i] : 0;
        const qulonglong b = i < offered.size() ? offered[i] : 0;
        // The shorter list counts as padded with 0. Stored "1.2" against "1.2.0" gives UpToDate
        // and against "1.2.1" gives Newer. Stored "1.10" against "1.9" stops at 10 vs 9 and gives
        // UpToDate.
        if (a != b) return b > a ? TVersionCheck::Newer : TVersionCheck::UpToDate;
    }
    return TVersionCheck::UpToDate;
}

TVersionCheck CheckVersion(const ui::TNetSettings& Settings, const QString& StoredVersion) {
    QByteArray answer;
    // A failed POST is Unknown; a reply that is not a version becomes Unknown inside
    // CompareVersions.
    if (!Post(Settings, kVersionRequestPath, VersionRequestFields(), answer)) return TVersionCheck::Unknown;
    return CompareVersions(StoredVersion, answer);
}

QUrl DownloadAddress(const ui::TNetSettings& Settings) {
    return ui::ServerUrl(Settings, QString::fromLatin1(kDownloadPath));
}

}  // namespace app
