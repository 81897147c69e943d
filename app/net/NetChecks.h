// The program's talks with its product server: a connectivity probe over
// TCP, the one-time report of an installation and the request for the
// current version. All calls block the caller (the gadget's creation) and
// are bounded by the time-outs of ui::TNetSettings.
//
// None of them ever raises or ends the program: a server that cannot be
// reached, a time-out, an HTTP error or an answer that makes no sense gives
// "not connected", "not acknowledged" (so the report is tried again at the
// next start) or "unknown version" (the program goes on as it is). Only an
// answer that names a later dotted version than the stored one counts as a
// newer version. Without a configured server host nothing is sent at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/ui/net/NetSettings.h"

namespace ui {
class TTcpClient;
}

namespace app {

// The answer of the product server to the version request.
enum class TVersionCheck {
    UpToDate,  // the server names the stored version or an older one
    Newer,     // the server names a later version: the download may be offered
    Unknown    // no answer, an error, or an answer that is no version
};

// The scripts of the product server and the form fields sent to them.
inline constexpr const char* kInstallReportPath = "/fenwoldrake/profile.php";
inline constexpr const char* kVersionRequestPath = "/fenwoldrake/update.php";
inline constexpr const char* kDownloadPath = "/fenwoldrake/download.php";
QStringList InstallReportFields();
QStringList VersionRequestFields();

// Up to Tries connections to the server with the client's time-outs, each
// closed again; true at the first that succeeds. False without a try when
// no server host is set.
bool IsConnectedToInternet(ui::TTcpClient& Client, const ui::TNetSettings& Settings, int Tries = 3);

// POSTs the installation report; true when the answer, trimmed of blanks
// and control characters, contains "OK" (case-sensitive).
bool InsSetup(const ui::TNetSettings& Settings);
bool IsAcknowledged(const QByteArray& Answer);

// POSTs the version request and compares the answer with StoredVersion.
TVersionCheck CheckVersion(const ui::TNetSettings& Settings, const QString& StoredVersion);
// Versions are dotted decimal numbers ("1.2.10"), compared number by
// number, missing numbers counting as 0. An answer that is not such a
// version (after trimming) is Unknown; a stored text that is not one makes
// every answer Unknown.
TVersionCheck CompareVersions(const QString& StoredVersion, const QByteArray& Answer);

// Where the update offer sends the user.
QUrl DownloadAddress(const ui::TNetSettings& Settings);

}  // namespace app
