// A blocking TCP client with connect and read time-outs, used to probe
// whether the program's server can be reached at all.
//
// Connect waits at most ConnectTimeout ms for the connection (a host that
// drops the connection request does not hang the caller); a failure raises
// ENetError. The host name lookup itself is the system resolver's and is
// not bounded by the time-out.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class QTcpSocket;

namespace ui {

class TTcpClient {
public:
    TTcpClient();
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    const QString& Host() const { return FHost; }
    void SetHost(const QString& Host) { FHost = Host; }
    uint16_t Port() const { return FPort; }
    void SetPort(uint16_t Port) { FPort = Port; }
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int Ms) { FConnectTimeout = Ms; }
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int Ms) { FReadTimeout = Ms; }

    void Connect();
    void Disconnect();
    bool Connected() const;

    // Sends all of Data within ReadTimeout; raises ENetError otherwise.
    void Write(const QByteArray& Data);
    // Up to MaxBytes that arrive within ReadTimeout; an empty result when
    // nothing came. Both raise ENetError when not connected.
    QByteArray Read(int64_t MaxBytes);

private:
    QString FHost;
    uint16_t FPort = 80;
    int FConnectTimeout = 2000;
    int FReadTimeout = 2000;
    std::unique_ptr<QTcpSocket> FSocket;
};

// True when a TCP connection to Host:Port could be made within TimeoutMs
// (and was closed again); every failure answers false.
bool ProbeTcp(const QString& Host, uint16_t Port, int TimeoutMs = 2000);

}  // namespace ui
