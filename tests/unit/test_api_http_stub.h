/*
 * Lets a test call a coroutine client as plain blocking code and then look at what went over the
 * wire. await drives a task in a nested event loop, and the same loop delivers the socket and
 * timer events of HttpStub, so client and server share one thread. Bytes go from serve to feed,
 * which stores a StubRequest and writes the next StubReply. Replies must be queued before the call
 * that consumes them, because a request is answered as soon as its last body byte is parsed.
 */
#pragma once

// A minimal HTTP/1.1 server on a loopback port for the REST client tests: it records every request and
// answers from a queue of canned replies (200 "{}" when the queue is empty).

#include <QCoroTask>

#include <QByteArray>
#include <QEventLoop>
#include <QTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

#include "services/api_exception.h"

namespace tavrix::test {

namespace detail {

// Holds references only, so the task, the result and the loop must stay alive in the caller's
// frame while this coroutine is suspended. The exception is stored here because the caller
// rethrows it after the loop has ended.
template<typename T>
QCoro::Task<> capture(QCoro::Task<T> &task, std::optional<T> &result, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    // Set before quit so that the caller can tell a finished task from a loop ended by the
    // timeout.
    done = true;
    loop.quit();
}

inline QCoro::Task<> captureVoid(QCoro::Task<> &task, std::exception_ptr &error, bool &done, QEventLoop &loop)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs a task to its end in a nested event loop and rethrows its exception (QCoro::waitFor does not).
// Gives up after 20 s with std::runtime_error so a hang fails the test instead of blocking it.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    // The loop is the timer's context object, so a timeout still pending when await returns dies
    // with the loop.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::captureVoid(task, error, done, loop);
        // QCoro tasks start at once, so a task that never suspends is done already. Its quit came
        // before exec and would be lost, leaving the loop to run until the timeout.
        if (!done)
            loop.exec();
        if (!done)
            throw std::runtime_error("task did not finish");
        if (error)
            std::rethrow_exception(error);
    } else {
        // The optional spares T a default constructor; it is filled only when the task returned a
        // value.
        std::optional<T> result;
        auto runner = detail::capture(task, result, error, done, loop);
        if (!done)
            loop.exec();
        if (!done)
            throw std::runtime_error("task did not finish");
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// The ApiException that a task ends with, or none when it succeeds.
template<typename T>
std::optional<ApiException> failureOf(QCoro::Task<T> &&task)
{
    // Other exceptions pass through, among them the timeout's runtime_error, so a hang is not
    // mistaken for an API failure.
    try {
        await(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return std::nullopt;
}

// Headers stay a list, which keeps their order and any repeats; both lookups ignore case and
// header returns the first match. An absent header and an empty one both read as empty, so use
// hasHeader to tell them apart.
struct StubRequest
{
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// Field order matters, since tests fill this by position, as in {404, body}. An empty contentType
// leaves that header out of the reply.
struct StubReply
{
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json; charset=utf-8";
    bool cutOff = false;  // declare a longer body, send this one and close the connection
};

class HttpStub : public QObject
{
public:
    // readChunk > 0: each connection reads at most that many bytes every 20 ms (a slow peer).
    explicit HttpStub(qint64 readChunk = 0) : m_readChunk(readChunk)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is drained.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                if (m_readChunk > 0) {
                    // The capped buffer stops Qt from reading ahead, so the sender really is held
                    // back. The timer belongs to the socket and ends with it.
                    s->setReadBufferSize(m_readChunk);
                    auto *tick = new QTimer(s);
                    QObject::connect(tick, &QTimer::timeout, s, [this, s] { serve(s); });
                    tick->start(20);
                } else {
                    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                }
                QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
                    m_conns.remove(s);
                    s->deleteLater();
                });
            }
        });
        // Port 0 lets the system choose a free port; baseUrl reports the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void enqueue(StubReply reply) { m_replies.append(std::move(reply)); }
    void enqueueJson(const QByteArray &body, int status = 200) { enqueue({status, body}); }
    const QList<StubRequest> &requests() const { return m_requests; }
    StubRequest last() const { return m_requests.isEmpty() ? StubRequest{} : m_requests.last(); }

private:
    // Parser state of one connection, kept between reads because a request can arrive in pieces of
    // any size.
    struct Conn
    {
        QByteArray head;
        bool inBody = false;
        qint64 length = 0;
        StubRequest req;
    };

    void serve(QTcpSocket *s)
    {
        Conn &c = m_conns[s];
        for (;;) {
            const QByteArray chunk = m_readChunk > 0 ? s->read(m_readChunk) : s->readAll();
            if (chunk.isEmpty())
                break;
            feed(s, c, chunk);
            if (m_readChunk > 0)
                break;
        }
    }

    // Consumes data until it runs out or a request is incomplete, so several requests on one
    // connection are answered in order.
    void feed(QTcpSocket *s, Conn &c, QByteArray data)
    {
        while (!data.isEmpty()) {
            if (!c.inBody) {
                // The head is searched as a whole, as the blank line may be split between two
                // chunks.
                c.head += data;
                data.clear();
                const qsizetype end = c.head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                data = c.head.mid(end + 4);
                c.req = StubRequest{};
                const QList<QByteArray> lines = c.head.left(end).split('\n');
                c.head.clear();
                const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                c.req.method = first.value(0);
                c.req.target = first.value(1);
                c.length = 0;
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    QByteArray line = lines.at(i);
                    // Splitting at the newline leaves a carriage return on each header line but
                    // the last, where left(end) has cut it off.
                    if (line.endsWith('\r'))
                        line.chop(1);
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    QByteArray value = line.mid(colon + 1);
                    if (value.startsWith(' '))
                        value.remove(0, 1);  // the separator; anything else is part of the value
                    c.req.headers.append({line.left(colon), value});
                    // Without this header the length stays 0 and the request is complete right
                    // after its head.
                    if (line.left(colon).compare("Content-Length", Qt::CaseInsensitive) == 0)
                        c.length = value.trimmed().toLongLong();
                }
                c.inBody = true;
            }
            // With length 10, 6 bytes held and 7 arriving, 4 are taken and 3 remain for the next
            // request.
            const qint64 take = qMin<qint64>(c.length - c.req.body.size(), data.size());
            c.req.body += data.left(take);
            data.remove(0, take);
            if (c.req.body.size() < c.length)
                return;
            c.inBody = false;
            m_requests.append(c.req);
            const StubReply reply = m_replies.isEmpty() ? StubReply{} : m_replies.takeFirst();
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
            if (!reply.contentType.isEmpty())
                out += "Content-Type: " + reply.contentType + "\r\n";
            // For a cut-off reply with a 2-byte body, 1002 bytes are declared, so the client is
            // still waiting when the connection closes.
            out += "Content-Length: " + QByteArray::number(reply.body.size() + (reply.cutOff ? 1000 : 0))
                + "\r\n\r\n" + reply.body;
            s->write(out);
            if (reply.cutOff) {
                // Closes only after the pending bytes are written, so the client does receive the
                // partial body.
                s->disconnectFromHost();
                return;
            }
        }
    }

    qint64 m_readChunk = 0;
    QTcpServer m_server;
    QHash<QTcpSocket *, Conn> m_conns;
    QList<StubReply> m_replies;
    QList<StubRequest> m_requests;
};

} // namespace tavrix::test
