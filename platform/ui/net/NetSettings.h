// Where the program's own web server is and how long a network call may take.
//
// The server's host is a setting, never a constant in the code: it comes from
// the environment (KOVENAL_SERVER_HOST, optionally KOVENAL_SERVER_PORT) or is
// set by the caller, and an unset host refuses every request to the server
// instead of guessing one.
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>

namespace ui {

// Bounds of one HTTP exchange. A server that accepts a connection and then
// stays silent is cut off by the total time-out; an answer longer than
// MaxBodyBytes is refused rather than held in memory.
struct THttpLimits {
    int ConnectTimeoutMs = 10000;
    int TotalTimeoutMs = 30000;
    int64_t MaxBodyBytes = 4 * 1024 * 1024;
};

struct TNetSettings {
    QString ServerHost;            // empty: not configured
    uint16_t ServerPort = 80;
    int TcpConnectTimeoutMs = 2000;
    int TcpReadTimeoutMs = 2000;
    THttpLimits Http;
};

// The defaults above with the host and port the environment names.
TNetSettings NetSettingsFromEnvironment();

// "http://" host[:port] Path on the configured server. Raises ENetError when
// no host is set or the host is not a plain host name or address.
QUrl ServerUrl(const TNetSettings& Settings, const QString& Path);

}  // namespace ui
