#pragma once

#include <QHash>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace devserver {

struct ConnectionLimits
{
    int maxPerAddress = 64;          // open connections from one client address; 0: no cap
    int headerTimeoutMs = 10000;     // from a request's first byte to the end of its headers
    int idleTimeoutMs = 60000;       // a kept-alive connection without a request
    int bodyStallMs = 15000;         // a body without new bytes
    qint64 maxHeaderBytes = 64 * 1024;
    // The largest body a request line may carry (method, path); checked against Content-Length before the
    // body arrives.
    std::function<qint64(const QByteArray &method, const QByteArray &path)> bodyLimit;
};

// Listens like QTcpServer and watches every connection's bytes before the HTTP server reads them: a
// request whose declared body passes its route's limit is answered 413 and closed before its body is
// read; chunked bodies (no declared size) are refused with 411; headers that take too long, a body that
// stalls and an idle connection are closed (408 when a request was under way); connections beyond the
// cap per address are refused with 503. After a WebSocket upgrade the hub's own limits apply.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit GuardedTcpServer(ConnectionLimits limits, QObject *parent = nullptr);

    int openConnections(const QString &address) const { return m_open.value(address); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ConnectionLimits m_limits;
    QHash<QString, int> m_open;
};

} // namespace devserver
