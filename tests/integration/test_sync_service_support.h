/*
 * Captures what the hub client logs and plays the hub's side of the protocol from the test's own
 * thread. ScriptedHub turns incoming text into records, treats the first one on a connection as
 * the handshake, and answers later invocations according to its public fields, which a test may
 * change at any moment. Client, server sockets and waits share one event loop, so a test has to
 * let it spin, through runTask() or the waitFor functions, for anything to move. SyncLog works
 * through process-wide hooks and lives beside the hub without touching it.
 */
#pragma once

// Shared by the hub client tests: the client's log lines, and a hub on a loopback port whose every answer the
// test decides.

#include "services/hub_codec.h"
#include "services/sync_service.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkRequest>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tavrix::test {

// Collects the lines of the "tavrix.hub" category, debug included, while it lives.
class SyncLog
{
public:
    SyncLog()
    {
        // Set before the handler is installed, and cleared after it is removed, so the handler
        // finds its target from the first line on.
        s_current = this;
        s_previousFilter = QLoggingCategory::installFilter(&SyncLog::filter);
        s_previousHandler = qInstallMessageHandler(&SyncLog::handler);
    }
    ~SyncLog()
    {
        qInstallMessageHandler(s_previousHandler);
        QLoggingCategory::installFilter(s_previousFilter);
        s_current = nullptr;
    }

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList linesWith(const QString &part) const { return lines().filter(part); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static void filter(QLoggingCategory *category)
    {
        // The earlier filter runs first because it may switch debug off for this category; the
        // line below then has the last word.
        if (s_previousFilter)
            s_previousFilter(category);
        if (qstrcmp(category->categoryName(), "tavrix.hub") == 0)
            category->setEnabled(QtDebugMsg, true);
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Lines of this category end here and do not reach the test output; the rest goes on to
        // the previous handler. Logging can come from any thread, hence the mutex.
        if (s_current && context.category && qstrcmp(context.category, "tavrix.hub") == 0) {
            QMutexLocker lock(&s_current->m_mutex);
            s_current->m_lines.append(message);
            return;
        }
        if (s_previousHandler)
            s_previousHandler(type, context, message);
    }

    mutable QMutex m_mutex;
    QStringList m_lines;
    // One set of statics serves one instance, so two must not overlap: the second would save
    // filter() and handler() as their own predecessors and they would call themselves.
    static inline SyncLog *s_current = nullptr;
    static inline QLoggingCategory::CategoryFilter s_previousFilter = nullptr;
    static inline QtMessageHandler s_previousHandler = nullptr;
};

// Durations shrunk for tests.
inline HubTimings fastTimings(QList<int> reconnectDelaysMs = {0, 30, 60, 90})
{
    HubTimings t;
    t.keepAliveMs = 5000;
    t.serverTimeoutMs = 5000;
    t.reconnectDelaysMs = std::move(reconnectDelaysMs);
    t.closeGraceMs = 200;
    return t;
}

// Runs a task to its end in a local event loop: empty when it threw nothing, else the HubException text
// ("(timed out)" when it did not finish within the limit).
namespace detail {
// Shared between runTask() and watch(): after a timeout the task may still finish, and it then
// writes to an outcome that its own reference keeps alive.
struct TaskOutcome
{
    bool done = false;
    QString error;
    QEventLoop loop;
};
inline QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<TaskOutcome> outcome)
{
    try {
        co_await std::move(task);
    } catch (const HubException &e) {
        // An empty error means success to the caller, so an exception without text needs a visible
        // substitute.
        outcome->error = e.message().isEmpty() ? QStringLiteral("(empty error)") : e.message();
    }
    outcome->done = true;
    outcome->loop.quit();
}
} // namespace detail

inline QString runTask(QCoro::Task<> task, int timeoutMs = 10000)
{
    auto outcome = std::make_shared<detail::TaskOutcome>();
    detail::watch(std::move(task), outcome);
    // A task that finishes without suspending has already called quit(), which has no effect on a
    // loop not yet running; exec() would then wait for the whole limit.
    if (!outcome->done) {
        QTimer::singleShot(timeoutMs, &outcome->loop, &QEventLoop::quit);
        outcome->loop.exec();
    }
    return outcome->done ? outcome->error : QStringLiteral("(timed out)");
}

// A WebSocket hub on a loopback port. By default it accepts every upgrade, answers the handshake and
// completes every invocation with a null result; each of these can be changed per test.
class ScriptedHub
{
public:
    struct Connection
    {
        QWebSocket *socket = nullptr;
        QString path;
        QByteArray authorization;
        // The handshake is the first entry, so a client that has sent one ping after it has two
        // records here.
        QStringList records;  // everything the client sent, separator removed
        hub::RecordSplitter splitter;
        // Read from the hub's single clock, so the difference between two connections is the time
        // the client took to come back.
        qint64 openedAtMs = 0;
        bool open = true;

        // The invocations of a target, as "Target [args]" without the id.
        QStringList invocations() const
        {
            QStringList out;
            for (const QString &r : records) {
                // Caught per record, so one that does not parse is skipped and the others still
                // count. An invocation of "Join" with the argument 7 is listed as "Join [7]".
                try {
                    const std::optional<hub::Message> m = hub::parseMessage(r);
                    if (m && m->type == hub::MessageType::Invocation)
                        out.append(m->target + QLatin1Char(' ')
                                   + QString::fromUtf8(QJsonDocument(m->arguments.toJsonArray()).toJson(QJsonDocument::Compact)));
                } catch (const hub::ProtocolError &) {
                }
            }
            return out;
        }
        // Matches raw text, so it relies on the client writing no space after the colon.
        int pings() const { return int(records.filter(QStringLiteral("\"type\":6")).size()); }
    };

    enum class Upgrade { Accept, Refuse };

    ScriptedHub() : m_server(QStringLiteral("scripted hub"), QWebSocketServer::NonSecureMode)
    {
        m_clock.start();
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket *s = m_server.nextPendingConnection())
                accept(s);
        });
    }
    ~ScriptedHub()
    {
        for (const auto &c : m_connections)
            if (c->open)
                c->socket->abort();
    }

    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    void stopListening() { m_server.close(); }
    quint16 port() const { return m_port ? m_port : m_server.serverPort(); }
    QString baseUrl()
    {
        // Remembered because serverPort() is 0 once listening stops. Call this while listening;
        // afterwards listen(port()) brings the hub back at the same address.
        if (!m_port)
            m_port = m_server.serverPort();
        return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    }

    // What the hub does with the next upgrades and handshakes.
    Upgrade upgrade = Upgrade::Accept;
    QString handshakeReply = QStringLiteral("{}");  // empty: never answer the handshake
    // Completion errors by target; a target listed in held gets no completion until complete() is called.
    QHash<QString, QString> invocationErrors;
    QStringList held;

    const QList<std::shared_ptr<Connection>> &connections() const { return m_connections; }
    std::shared_ptr<Connection> last() const { return m_connections.isEmpty() ? nullptr : m_connections.last(); }
    int openCount() const
    {
        return int(std::count_if(m_connections.cbegin(), m_connections.cend(), [](const auto &c) { return c->open; }));
    }
    bool waitForConnections(int count, int timeoutMs = 5000)
    {
        // Counts connections ever made, closed and refused ones included.
        return QTest::qWaitFor([&] { return m_connections.size() >= count; }, timeoutMs);
    }
    bool waitForRecord(const std::shared_ptr<Connection> &c, const QString &part, int timeoutMs = 5000)
    {
        // Looks through everything received since the connection opened, so an earlier match
        // returns at once.
        return QTest::qWaitFor([&] { return !c->records.filter(part).isEmpty(); }, timeoutMs);
    }

    // Raw text to one connection; "|" stands for the record separator.
    static void sendRaw(const std::shared_ptr<Connection> &c, QString text)
    {
        // Replaces each "|", so the payload itself cannot contain one.
        c->socket->sendTextMessage(text.replace(u'|', QChar(hub::kRecordSeparator)));
    }
    static void sendEvent(const std::shared_ptr<Connection> &c, const QString &target, const QString &argumentsJson)
    {
        // The arguments go in unquoted and must be a JSON array, such as [5].
        sendRaw(c, QStringLiteral("{\"type\":1,\"target\":\"%1\",\"arguments\":%2}|").arg(target, argumentsJson));
    }
    // Completes the held invocations of a connection.
    void complete(const std::shared_ptr<Connection> &c, const QString &error = QString())
    {
        // The list is emptied before sending, so an id is completed once.
        for (const QString &id : std::exchange(m_heldIds, {}))
            sendCompletion(c, id, error);
    }

private:
    void accept(QWebSocket *socket)
    {
        auto c = std::make_shared<Connection>();
        c->socket = socket;
        // The server does not own the sockets it hands out; as its children they are deleted with
        // the hub.
        socket->setParent(&m_server);
        c->path = socket->requestUrl().path();
        c->authorization = socket->request().rawHeader("Authorization");
        c->openedAtMs = m_clock.elapsed();
        m_connections.append(c);
        QObject::connect(socket, &QWebSocket::disconnected, socket, [c] { c->open = false; });
        // The upgrade has already succeeded here, so the client sees the socket open and then
        // close with a policy code. No reader is attached, and records stays empty.
        if (upgrade == Upgrade::Refuse) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
            return;
        }
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, c](const QString &text) {
            // One message may carry several records or part of one; the connection's splitter
            // keeps the unfinished rest for the next message.
            for (const QString &record : c->splitter.feed(text)) {
                c->records.append(record);
                onRecord(c, record);
            }
        });
    }

    void onRecord(const std::shared_ptr<Connection> &c, const QString &record)
    {
        // Relies on the record having been appended before this call.
        if (c->records.size() == 1) {  // the handshake
            if (!handshakeReply.isEmpty())
                sendRaw(c, handshakeReply + QLatin1Char('|'));
            return;
        }
        std::optional<hub::Message> m;
        try {
            m = hub::parseMessage(record);
        } catch (const hub::ProtocolError &) {
            return;
        }
        // An invocation without an id expects no completion.
        if (!m || m->type != hub::MessageType::Invocation || !m->invocationId)
            return;
        // Checked before invocationErrors, so a held target gets its error from complete()
        // instead.
        if (held.contains(m->target)) {
            m_heldIds.append(*m->invocationId);
            return;
        }
        sendCompletion(c, *m->invocationId, invocationErrors.value(m->target));
    }

    static void sendCompletion(const std::shared_ptr<Connection> &c, const QString &id, const QString &error)
    {
        hub::Message done;
        done.type = hub::MessageType::Completion;
        done.invocationId = id;
        // A completion carries a result or an error, not both; a target absent from
        // invocationErrors arrives here with an empty error and succeeds.
        if (error.isEmpty())
            done.result = QCborValue(nullptr);
        else
            done.error = error;
        c->socket->sendTextMessage(hub::writeMessage(done));
    }

    QWebSocketServer m_server;
    QElapsedTimer m_clock;
    quint16 m_port = 0;
    QList<std::shared_ptr<Connection>> m_connections;
    // Kept for the hub as a whole, without the connection each id came from; complete() sends them
    // all to the one it is given.
    QStringList m_heldIds;
};

} // namespace tavrix::test
