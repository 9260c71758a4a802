/*
 * Screens each TCP connection before the HTTP server reads from it. GuardedTcpServer counts open
 * sockets per client address, turns away those over the cap and attaches a RequestWatcher to each
 * accepted socket before handing it on. The watcher peeks at arriving bytes and steps through
 * Idle, Headers and Body for each request, with one timer whose length depends on the state. A
 * breach of a limit ends in refuse(), which cuts the server off from the socket, writes a small
 * JSON answer and closes; a WebSocket upgrade ends the watching.
 */
#include "connection_guard.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace devserver {

namespace {

// Builds the whole answer by hand, as the HTTP server takes no part in a refusal. The code goes
// into the JSON unescaped, so it must hold no quotes or backslashes.
QByteArray plainAnswer(int status, const char *reason, const QByteArray &code)
{
    const QByteArray body = "{\"error\":\"" + code + "\"}";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
           + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Follows one connection's requests from the bytes that arrive, without consuming them (the HTTP server
// reads them after us: this watcher's slot was connected first).
class RequestWatcher : public QObject
{
public:
    RequestWatcher(QTcpSocket *socket, const ConnectionLimits &limits)
        : QObject(socket), m_socket(socket), m_limits(limits), m_timer(new QTimer(this))
    {
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &RequestWatcher::timedOut);
        connect(socket, &QTcpSocket::readyRead, this, &RequestWatcher::arrived);
        // Idle time counts from the last answer written, not from the request: an answer may take a while.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_state == State::Idle && m_socket->bytesToWrite() == 0)
                m_timer->start(m_limits.idleTimeoutMs);
        });
        // Started at once, so that a client which connects and sends nothing is closed too.
        m_timer->start(m_limits.idleTimeoutMs);
    }

private:
    // Passive is final: after an upgrade or a refusal no further request is parsed on this
    // connection.
    enum class State { Idle, Headers, Body, Passive };

    void arrived()
    {
        if (m_state == State::Passive)
            return;
        // What the server has not read yet is what arrived since the last call.
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        qsizetype at = 0;
        while (at < fresh.size() && m_state != State::Passive) {
            if (m_state == State::Idle) {
                m_state = State::Headers;
                m_head.clear();
                // Not restarted as more header bytes come in, so the limit covers the whole head,
                // and sending it byte by byte does not stretch it.
                m_timer->start(m_limits.headerTimeoutMs);
            }
            if (m_state == State::Headers) {
                const qsizetype take = fresh.size() - at;
                const qsizetype before = m_head.size();
                m_head.append(fresh.constData() + at, take);
                const qsizetype end = m_head.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (m_head.size() > m_limits.maxHeaderBytes)
                        refuse(431, "Request Header Fields Too Large", "headers_too_large");
                    return;
                }
                // end counts from the start of m_head, at from the start of fresh, so the bytes
                // kept from earlier calls are taken off. With 52 bytes held before and the blank
                // line found at 50, at moves on by 50 + 4 - 52 = 2.
                at += end + 4 - before;
                // Keeps the last line's CRLF, so headersEnd() finds a line end even when the
                // request has no header fields.
                m_head.truncate(end + 2);
                if (!headersEnd())
                    return;
                continue;
            }
            // Body
            const qint64 take = std::min<qint64>(m_bodyLeft, fresh.size() - at);
            // Bytes past the body belong to the next request: with 300 left and 500 fresh, 300 are
            // counted here and the loop reads the other 200 as a new head.
            m_bodyLeft -= take;
            at += take;
            if (m_bodyLeft == 0)
                requestEnd();
            else
                m_timer->start(m_limits.bodyStallMs);
        }
    }

    // Returns false when the connection was refused.
    bool headersEnd()
    {
        const qsizetype lineEnd = m_head.indexOf("\r\n");
        const QList<QByteArray> request = m_head.left(lineEnd).split(' ');
        const QByteArray method = request.value(0);
        QByteArray path = request.value(1);
        if (const qsizetype q = path.indexOf('?'); q >= 0)
            path.truncate(q);
        qint64 length = 0;
        bool upgrade = false;
        // Splitting at the line feed leaves a carriage return on the value, which trimmed()
        // removes.
        for (const QByteArray &line : m_head.mid(lineEnd + 2).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                length = value.toLongLong(&ok);
                if (!ok || length < 0)
                    return refuse(400, "Bad Request", "bad_content_length");
            } else if (name == "transfer-encoding" && value.toLower() != "identity") {
                return refuse(411, "Length Required", "length_required");
            } else if (name == "upgrade" && value.toLower() == "websocket") {
                upgrade = true;
            }
        }
        if (upgrade) {
            // The hub takes the connection over with limits of its own.
            m_state = State::Passive;
            m_timer->stop();
            return true;
        }
        // A negative limit, or no bodyLimit function, means no cap; a body of exactly the limit
        // passes.
        const qint64 limit = m_limits.bodyLimit ? m_limits.bodyLimit(method, path) : -1;
        if (limit >= 0 && length > limit)
            return refuse(413, "Payload Too Large", "payload_too_large");
        // Without a Content-Length the length is still 0, so the request ends with its head.
        m_bodyLeft = length;
        if (length == 0) {
            requestEnd();
        } else {
            m_state = State::Body;
            m_timer->start(m_limits.bodyStallMs);
        }
        return true;
    }

    void requestEnd()
    {
        m_state = State::Idle;
        m_head.clear();
        // Holds until the answer is written out; then the bytesWritten handler puts the idle
        // timeout in its place.
        m_timer->start(kAnswerTimeoutMs);
    }

    void timedOut()
    {
        // Idle also covers the wait for an answer, so both cases close without a 408.
        if (m_state == State::Idle) {
            m_socket->disconnectFromHost();
            return;
        }
        refuse(408, "Request Timeout", "request_timeout");
    }

    // Returns false in every case, so headersEnd() can pass the result straight on.
    bool refuse(int status, const char *reason, const QByteArray &code)
    {
        qCInfo(lcHttp).noquote() << "[DevServer] connection from" << m_socket->peerAddress().toString() << "closed:"
                                 << status << code;
        m_state = State::Passive;
        m_timer->stop();
        // The server must not read what is left: it would buffer a body that is refused. What the peer
        // still sends is read in small pieces and dropped for a moment, so that closing does not reset the
        // connection before the peer has read the answer.
        disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (m_socket->isTransactionStarted())
            m_socket->rollbackTransaction();  // the server's partial read: dropped with the rest
        m_socket->setReadBufferSize(64 * 1024);
        m_socket->write(plainAnswer(status, reason, code));
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            m_drained += m_socket->skip(m_socket->bytesAvailable());
            if (m_drained > kMaxDrainBytes)
                m_socket->abort();
        });
        // Bytes already buffered may raise no new readyRead, so they are dropped here.
        m_drained += m_socket->skip(m_socket->bytesAvailable());
        // An orderly close after one second, a hard one two seconds later if the peer hangs on.
        // The socket is the timers' context, so neither fires once it is deleted.
        QTimer::singleShot(kDrainMs, m_socket, &QTcpSocket::disconnectFromHost);
        QTimer::singleShot(kDrainMs + 2000, m_socket, &QTcpSocket::abort);
        return false;
    }

    static constexpr int kAnswerTimeoutMs = 5 * 60 * 1000;  // a request the server never answers
    static constexpr int kDrainMs = 1000;
    static constexpr qint64 kMaxDrainBytes = 64LL * 1024 * 1024;
    qint64 m_drained = 0;

    QTcpSocket *m_socket;
    // The server's own struct, not a copy, shared by its watchers.
    const ConnectionLimits &m_limits;
    QTimer *m_timer;
    State m_state = State::Idle;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
};

} // namespace

GuardedTcpServer::GuardedTcpServer(ConnectionLimits limits, QObject *parent)
    : QTcpServer(parent), m_limits(std::move(limits))
{
}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    const QString address = socket->peerAddress().toString();
    // The count does not include this socket yet, so with a cap of 64 the 65th is refused. A
    // refused socket never enters m_open.
    if (m_limits.maxPerAddress > 0 && m_open.value(address) >= m_limits.maxPerAddress) {
        qCInfo(lcHttp).noquote() << "[DevServer] too many connections from" << address;
        socket->write(plainAnswer(503, "Service Unavailable", "too_many_connections"));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Frees the socket even if the disconnected signal does not come within two seconds.
        QTimer::singleShot(2000, socket, &QObject::deleteLater);
        return;
    }
    ++m_open[address];
    // Tied to the socket's destruction, so a closed socket still counts until it is deleted. The
    // address is captured by value, as the socket can no longer be asked by then.
    connect(socket, &QObject::destroyed, this, [this, address] {
        if (--m_open[address] <= 0)
            m_open.remove(address);
    });
    // Must come before addPendingConnection(), so that the watcher's readyRead slot is connected
    // ahead of the server's. The socket owns the watcher as its parent.
    new RequestWatcher(socket, m_limits);
    addPendingConnection(socket);
}

} // namespace devserver
