/*
 * Reads the server's host and port from the environment, and builds http addresses on that server
 * while refusing an unset or malformed host.
 */
#include "platform/ui/net/NetSettings.h"

#include "platform/ui/net/NetError.h"

#include <QByteArray>
#include <QtGlobal>

namespace ui {

TNetSettings NetSettingsFromEnvironment() {
    TNetSettings s;
    s.ServerHost = qEnvironmentVariable("KOVENAL_SERVER_HOST").trimmed();
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("KOVENAL_SERVER_PORT", &ok);
    // The port stays at the default 80 unless the variable parses as an integer from 1 to 65535.
    // Values such as "0", "70000" or "abc" are ignored.
    if (ok && port > 0 && port <= 65535) s.ServerPort = static_cast<uint16_t>(port);
    return s;
}

QUrl ServerUrl(const TNetSettings& Settings, const QString& Path) {
    if (Settings.ServerHost.isEmpty())
        throw ENetError("The server's host is not set (KOVENAL_SERVER_HOST)");
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(Settings.ServerHost, QUrl::StrictMode);
    // A host with a path, user or port smuggled in ("evil.example/x",
    // "a@b") does not survive strict parsing.
    if (!url.isValid() || url.host().isEmpty())
        throw ENetError("The server's host is not a valid host name: " +
                        Settings.ServerHost.toStdString());
    if (Settings.ServerPort != 80) url.setPort(Settings.ServerPort);
    // A missing leading slash is added, so "api/x" becomes "/api/x".
    url.setPath(Path.startsWith(u'/') ? Path : u'/' + Path);
    return url;
}

}  // namespace ui
