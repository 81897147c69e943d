/*
 * Wraps a QTcpSocket in blocking connect, write and read calls with time-outs, raising ENetError
 * on failure. Each Connect creates a new socket and Disconnect destroys it. Write and Read require
 * a connected socket. ProbeTcp chains Connect and Disconnect to test whether a host and port can
 * be reached.
 */
#include "platform/ui/net/TcpClient.h"

#include "platform/ui/net/NetError.h"

#include <QTcpSocket>

#include <string>

namespace ui {

// Defined here, where QTcpSocket is a complete type, so the unique_ptr can destroy it.
TTcpClient::TTcpClient() = default;
TTcpClient::~TTcpClient() = default;

void TTcpClient::Connect() {
    if (FHost.isEmpty()) throw ENetError("No host to connect to");
    // A new socket replaces any previous one.
    FSocket = std::make_unique<QTcpSocket>();
    FSocket->connectToHost(FHost, FPort);
    if (!FSocket->waitForConnected(FConnectTimeout)) {
        // A time-out is reported with the limit in milliseconds; any other failure, such as a
        // refused connection, is reported with the socket's own message.
        const std::string reason = FSocket->error() == QAbstractSocket::SocketTimeoutError
                                       ? "no answer within " + std::to_string(FConnectTimeout) + " ms"
                                       : FSocket->errorString().toStdString();
        FSocket->abort();
        FSocket.reset();
        throw ENetError("Could not connect to " + FHost.toStdString() + ":" +
                        std::to_string(FPort) + ": " + reason);
    }
}

void TTcpClient::Disconnect() {
    if (!FSocket) return;
    FSocket->disconnectFromHost();
    // Waits for an orderly close only when disconnectFromHost did not complete at once. The abort
    // that follows drops whatever remains.
    if (FSocket->state() != QAbstractSocket::UnconnectedState)
        FSocket->waitForDisconnected(FReadTimeout);
    FSocket->abort();
    FSocket.reset();
}

bool TTcpClient::Connected() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

void TTcpClient::Write(const QByteArray& Data) {
    if (!Connected()) throw ENetError("Not connected");
    FSocket->write(Data);
    // Loops until the socket's buffer is empty. Each wait may take up to ReadTimeout, so a large
    // write can take several multiples of it.
    while (FSocket->bytesToWrite() > 0)
        if (!FSocket->waitForBytesWritten(FReadTimeout))
            throw ENetError("Could not send to " + FHost.toStdString() + ": " +
                            FSocket->errorString().toStdString());
}

QByteArray TTcpClient::Read(int64_t MaxBytes) {
    if (!Connected()) throw ENetError("Not connected");
    // Waits only when nothing is buffered. A time-out is not an error here; the read simply
    // returns empty.
    if (FSocket->bytesAvailable() == 0) FSocket->waitForReadyRead(FReadTimeout);
    return FSocket->read(MaxBytes);
}

bool ProbeTcp(const QString& Host, uint16_t Port, int TimeoutMs) {
    try {
        TTcpClient client;
        client.SetHost(Host);
        client.SetPort(Port);
        client.SetConnectTimeout(TimeoutMs);
        client.Connect();
        client.Disconnect();
        return true;
    } catch (const ENetError&) {
        return false;
    }
}

}  // namespace ui
