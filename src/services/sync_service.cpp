/*
 * Keeps a live connection to a SignalR hub over a WebSocket and turns the hub's messages into Qt
 * signals about notes. HubConnection does the handshake, matches answers to waiting calls by id
 * and retries after a loss. SyncService holds one such connection at a time and remembers the
 * token and the open note, so that it can connect and join again. Incoming text runs from onText()
 * through handleRecord() to handleEvent(); outgoing calls run from invokeIfConnected() through
 * invoke() to send(). Nothing is locked: the state belongs to the thread whose event loop drives
 * the sockets and timers.
 */
#include "services/sync_service.h"

#include "models/json_read.h"
#include "models/record_error.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>
#include <QWebSocket>

#include <QCoro/QCoroFuture>

#include <cmath>

Q_LOGGING_CATEGORY(lcSync, "tavrix.hub")

namespace tavrix {

namespace {

// The default reason for calls still waiting when a connection goes; connectionLost() uses another
// only when it is given a pendingError.
const QString kCanceledByClose = QStringLiteral("Invocation canceled due to the underlying connection being closed.");
const QString kServerTimeout = QStringLiteral("Server timeout elapsed without receiving a message from the server.");

// Returns a future that has already failed, so a call refused at once reports its HubException the
// same way as one that fails later.
template<typename T>
QFuture<T> failedFuture(const QString &error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(HubException(error)));
    promise.finish();
    return promise.future();
}

// Expects a promise that is started and not yet finished. Callers drop it right afterwards or have
// already taken it out of m_pending, so none is ended twice.
template<typename T>
void fail(QPromise<T> &promise, const QString &error)
{
    promise.setException(std::make_exception_ptr(HubException(error)));
    promise.finish();
}

// A socket that is being closed: it goes away once the peer has answered the close, or after the grace time.
void retire(QWebSocket *socket, QObject *owner, int graceMs, bool graceful)
{
    // Cut first: m_socket still points to this socket here, so a disconnected signal from abort()
    // would pass the owner's check and be handled as a loss.
    QObject::disconnect(socket, nullptr, owner, nullptr);
    if (!graceful || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Without a parent the socket outlives its owner long enough to finish the close, even when
    // the owner is being destroyed. Whichever comes first, the peer's answer or the grace time,
    // deletes it; the timer has the socket as context and dies with it.
    socket->setParent(nullptr);
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(graceMs, socket, &QObject::deleteLater);
    socket->close();
}

} // namespace

// ---- HubConnection ------------------------------------------------------------------------------------

HubConnection::HubConnection(const QUrl &url, std::function<QString()> accessToken, const HubTimings &timings,
                             QObject *parent)
    : QObject(parent), m_url(url), m_accessToken(std::move(accessToken)), m_timings(timings),
      m_keepAlive(new QTimer(this)), m_serverTimeout(new QTimer(this)), m_reconnectTimer(new QTimer(this))
{
    m_keepAlive->setInterval(m_timings.keepAliveMs);
    m_serverTimeout->setSingleShot(true);
    m_serverTimeout->setInterval(m_timings.serverTimeoutMs);
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5% early

    QObject::connect(m_keepAlive, &QTimer::timeout, this, [this] { send(hub::writePing()); });
    // Silence after the handshake is a lost connection; before it, only this attempt has failed.
    QObject::connect(m_serverTimeout, &QTimer::timeout, this, [this] {
        if (m_handshakeDone)
            connectionLost(kServerTimeout, true);
        else
            attemptFailed(kServerTimeout);
    });
    QObject::connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
        // A listener of reconnecting() may call stop() before nextReconnectAttempt() starts this
        // timer. The wait then ends in another state and must not open a socket.
        if (m_state == State::Reconnecting)
            openSocket();
    });
}

// Unlike stop(), emits neither stateChanged() nor closed(), but still ends every waiting future,
// so no caller waits forever.
HubConnection::~HubConnection()
{
    if (m_socket) {
        retire(m_socket, this, m_timings.closeGraceMs, true);
        m_socket = nullptr;
    }
    failPending(kCanceledByClose);
    if (m_startPromise)
        fail(*m_startPromise, QStringLiteral("The connection was stopped before the handshake completed."));
}

QFuture<void> HubConnection::start()
{
    if (m_state != State::Disconnected)
        return failedFuture<void>(QStringLiteral("Cannot start a connection that is not in the 'Disconnected' state."));
    m_startPromise = std::make_unique<QPromise<void>>();
    m_startPromise->start();
    // Taken before setState() and openSocket(), because a listener or an early failure may end the
    // attempt and reset m_startPromise.
    QFuture<void> started = m_startPromise->future();
    m_reconnectAttempt = 0;
    setState(State::Connecting);
    openSocket();
    return started;
}

// May be called in any state; when already disconnected it emits nothing. The signals come last,
// when the socket, the timers and the waiting calls are already cleared.
void HubConnection::stop()
{
    m_reconnectTimer->stop();
    m_keepAlive->stop();
    m_serverTimeout->stop();
    if (m_socket) {
        retire(m_socket, this, m_timings.closeGraceMs, true);
        m_socket = nullptr;
    }
    m_handshakeDone = false;
    m_splitter.clear();
    failPending(kCanceledByClose);
    if (m_startPromise) {
        fail(*m_startPromise, QStringLiteral("The connection was stopped before the handshake completed."));
        m_startPromise.reset();
    }
    if (m_state != State::Disconnected) {
        setState(State::Disconnected);
        emit closed(QString());
    }
}

// The promise is stored under its id before the text is sent, and the completion carrying the same
// id ends it: with the counter at 7 the call goes out as "7" and handleRecord() takes "7" out of
// m_pending. If the connection goes first, failPending() ends it instead.
QFuture<QCborValue> HubConnection::invoke(const QString &target, const QCborArray &arguments)
{
    if (m_state != State::Connected || !m_socket)
        return failedFuture<QCborValue>(QStringLiteral("Cannot send data if the connection is not in the 'Connected' State."));
    const QString id = QString::number(m_nextInvocationId++);
    auto promise = std::make_shared<QPromise<QCborValue>>();
    promise->start();
    m_pending.insert(id, promise);
    send(hub::writeInvocation(id, target, arguments));
    return promise->future();
}

// The member changes before the signal, so a listener that asks for the state sees the new one.
// Setting the same state again is silent.
void HubConnection::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void HubConnection::openSocket()
{
    dropSocket();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;

    QNetworkRequest request(m_url);
    // Asked for at each attempt, retries included. An empty token leaves the header out.
    const QString token = m_accessToken ? m_accessToken() : QString();
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());

    // Each handler compares its own socket with m_socket, so a late signal from a replaced socket
    // cannot touch the current one.
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            onSocketConnected();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            onText(text);
    });
    // A failing socket may report both an error and a disconnect. The first one handled drops the
    // socket, so the second is not counted as another failure.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket)
            onSocketGone(socket->errorString());
    });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        const auto code = socket->closeCode();
        // Stays empty only for a normal close after the handshake, which still leads to a
        // reconnect. Code 1001 without a reason gives "WebSocket closed with status code: 1001 (no
        // reason given).".
        QString error;
        if (code != QWebSocketProtocol::CloseCodeNormal || !m_handshakeDone)
            error = QStringLiteral("WebSocket closed with status code: %1 (%2).")
                        .arg(int(code))
                        .arg(socket->closeReason().isEmpty() ? QStringLiteral("no reason given") : socket->closeReason());
        onSocketGone(error);
    });

    // The hub's silence is timed from the opening request on, so a hanging upgrade counts too.
    m_serverTimeout->start(m_timings.serverTimeoutMs);
    socket->open(request);
}

// m_handshakeDone is still false here, so send() does not start the keep-alive timer; pings begin
// in handshakeDone().
void HubConnection::onSocketConnected()
{
    send(hub::writeHandshakeRequest());
}

void HubConnection::onText(const QString &text)
{
    // Any text counts as a sign of life, even one whose records turn out to be malformed.
    m_serverTimeout->start(m_timings.serverTimeoutMs);
    QString dropped;
    const QStringList records = m_splitter.feed(text, &dropped);
    if (!dropped.isEmpty())
        qCWarning(lcSync).noquote() << "[Sync] Malformed hub message dropped: " + dropped;

    const QPointer<HubConnection> self(this);
    QWebSocket *socket = m_socket;
    for (const QString &record : records) {
        // A record may end this socket (close, failed handshake) or, through a listener, this object.
        if (!self || m_socket != socket)
            return;
        handleRecord(record);
    }
}

// The first record on a socket is read as the handshake answer, later ones as hub messages. The
// flag is checked per record, so messages that arrive in the same text right behind the handshake
// are already read as messages.
void HubConnection::handleRecord(const QString &record)
{
    if (!m_handshakeDone) {
        try {
            if (const std::optional<QString> error = hub::parseHandshakeResponse(record))
                attemptFailed(QStringLiteral("Server returned handshake error: %1").arg(*error));
            else
                handshakeDone();
        } catch (const hub::ProtocolError &e) {
            attemptFailed(QStringLiteral("Error parsing handshake response: %1").arg(e.message()));
        }
        return;
    }

    std::optional<hub::Message> message;
    try {
        message = hub::parseMessage(record);
    } catch (const hub::ProtocolError &e) {
        if (e.messageType() == hub::MessageType::Completion) {
            // The answer to a call that breaks the protocol: the call it belongs to cannot be told or trusted.
            // The connection is closed, which fails every waiting call with the reason.
            const QString error = QStringLiteral("Invalid completion from the hub: ") + e.message();
            qCWarning(lcSync).noquote() << "[Sync] " + error;
            // The error is passed twice: for the listeners of the connection, and as the reason
            // for the waiting calls in place of kCanceledByClose.
            connectionLost(error, true, error);
            return;
        }
        qCWarning(lcSync).noquote() << "[Sync] Malformed hub message dropped: " + e.message();
        return;
    }
    if (!message)
        return;

    switch (message->type) {
    case hub::MessageType::Invocation:
        emit invocationReceived(message->target, message->arguments);
        break;
    case hub::MessageType::Completion: {
        // take() also removes the entry, so a second completion with the same id finds no promise
        // and cannot end it twice.
        const auto promise = m_pending.take(message->invocationId.value_or(QString()));
        if (!promise) {
            qCDebug(lcSync).noquote() << "[Sync] Completion for an unknown invocation dropped: " + *message->invocationId;
            break;
        }
        if (message->error) {
            fail(*promise, *message->error);
        } else {
            promise->addResult(message->result.isUndefined() ? QCborValue() : message->result);
            promise->finish();
        }
        break;
    }
    case hub::MessageType::Close:
        // The hub decides through allowReconnect whether the retries start. Waiting calls fail
        // with kCanceledByClose even when the hub gave an error, since no pendingError is passed.
        connectionLost(message->error ? QStringLiteral("Server returned an error on close: %1").arg(*message->error)
                                      : QString(),
                       message->allowReconnect);
        break;
    default:
        break;  // pings only keep the connection alive
    }
}

void HubConnection::handshakeDone()
{
    m_handshakeDone = true;
    m_connectedSince.start();
    m_keepAlive->start(m_timings.keepAliveMs);
    // Read before setState() overwrites it; reconnected() is meant for a regained connection, not
    // for the first one.
    const bool wasReconnecting = m_state == State::Reconnecting;
    setState(State::Connected);
    // Finished only once the state is Connected, so whoever awaited start() can call invoke()
    // straight away.
    if (m_startPromise) {
        m_startPromise->finish();
        m_startPromise.reset();
    }
    if (wasReconnecting)
        emit reconnected();
}

void HubConnection::onSocketGone(const QString &error)
{
    if (m_handshakeDone)
        connectionLost(error, true);
    else
        attemptFailed(error);
}

// A failed first attempt is final: the state returns to Disconnected and the future of start()
// fails, without closed() and without a retry. Only a connection that was once made goes through
// the reconnect waits.
void HubConnection::attemptFailed(const QString &error)
{
    dropSocket();
    if (m_state == State::Connecting) {
        setState(State::Disconnected);
        if (m_startPromise) {
            fail(*m_startPromise, error);
            m_startPromise.reset();
        }
    } else if (m_state == State::Reconnecting) {
        qCDebug(lcSync).noquote() << "[Sync] SignalR Reconnect attempt failed: " + error;
        nextReconnectAttempt(error);
    }
}

// Waiting calls fail even when a reconnect follows; they are not sent again on the new connection.
void HubConnection::connectionLost(const QString &error, bool reconnect, const QString &pendingError)
{
    dropSocket();
    failPending(pendingError.isEmpty() ? kCanceledByClose : pendingError);
    if (m_state != State::Connected)
        return;
    if (reconnect && !m_timings.reconnectDelaysMs.isEmpty()) {
        qCDebug(lcSync).noquote() << "[Sync] SignalR Reconnecting: " + error;
        // A connection that dies at once (a hub that drops every connection as soon as it is used) is one more
        // failed attempt; only one that lasted starts the waits again.
        if (m_connectedSince.isValid() && m_connectedSince.elapsed() >= m_timings.stableAfterMs)
            m_reconnectAttempt = 0;
        else
            qCDebug(lcSync).noquote() << "[Sync] SignalR Connection lost right after it was made: attempt "
                                             + QString::number(m_reconnectAttempt + 1) + " follows";
        setState(State::Reconnecting);
        emit reconnecting(error);
        nextReconnectAttempt(error);
    } else {
        qCDebug(lcSync).noquote() << "[Sync] SignalR Connection closed: " + error;
        setState(State::Disconnected);
        emit closed(error);
    }
}

// With three waits configured, a loss at count 0 uses at(0), and the next two failures use at(1)
// and at(2). The third failed attempt finds 3 >= 3 and gives up. The count returns to 0 only in
// start() or after a connection that lasted stableAfterMs, so short-lived connections use up the
// same waits.
void HubConnection::nextReconnectAttempt(const QString &error)
{
    if (m_reconnectAttempt >= m_timings.reconnectDelaysMs.size()) {
        qCDebug(lcSync).noquote() << "[Sync] SignalR Reconnection gave up: " + error;
        setState(State::Disconnected);
        emit closed(error);
        return;
    }
    m_reconnectTimer->start(m_timings.reconnectDelaysMs.at(m_reconnectAttempt++));
}

// Aborts without a close handshake and leaves the state, the waiting calls and the start promise
// to the caller. Clearing the flag and the splitter lets the next socket begin with a handshake
// and no text left from this one.
void HubConnection::dropSocket()
{
    m_keepAlive->stop();
    m_serverTimeout->stop();
    if (m_socket) {
        retire(m_socket, this, m_timings.closeGraceMs, false);
        m_socket = nullptr;
    }
    m_handshakeDone = false;
    m_splitter.clear();
}

void HubConnection::failPending(const QString &error)
{
    // Emptied before any promise ends, so code that reacts to a failure cannot change the
    // container during the loop.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &promise : pending)
        fail(*promise, error);
}

void HubConnection::send(const QString &text)
{
    if (!m_socket)
        return;
    m_socket->sendTextMessage(text);
    // Every message sent postpones the ping, so pings go out only after keepAliveMs without other
    // traffic from this side.
    if (m_handshakeDone)
        m_keepAlive->start(m_timings.keepAliveMs);
}

// ---- SyncService --------------------------------------------------------------------------------------

namespace {

// Accepts a whole number stored as a double: 42.0 gives 42, while 42.5, NaN and infinity are type
// errors. The bound lies just under 2^53 (about 9.007e15), up to which a double holds every
// integer exactly. Nothing is returned after typeError(), so that call must not come back.
qint64 noteIdOf(const QCborValue &v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    json::typeError(QStringLiteral("note id"), QStringLiteral("int"), v);
}

QString textOf(const QCborValue &v, const QString &field)
{
    if (!v.isString())
        json::typeError(field, QStringLiteral("String"), v);
    return v.toString();
}

} // namespace

SyncService::SyncService(const QString &baseUrl, QObject *parent) : QObject(parent), m_baseUrl(baseUrl) {}

SyncService::~SyncService() = default;

QUrl SyncService::hubUrl(const QString &baseUrl)
{
    QString address = baseUrl.trimmed();
    while (address.endsWith(u'/'))
        address.chop(1);
    // Only the first four letters are replaced, so "http" becomes "ws" and "https" becomes "wss".
    // An address that already starts with "ws" stays as it is.
    if (address.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
        address = QLatin1String("ws") + address.mid(4);
    return QUrl(address + QLatin1String(kHubPath));
}

// The token is kept so that resume() can open a new connection later without asking for it.
QCoro::Task<> SyncService::connect(const QString &token)
{
    m_token = token;
    return open(token, false);
}

// Replaces the current connection and waits for the new one's handshake. The token is taken by
// value because the coroutine goes on after the caller's reference may have ended.
QCoro::Task<> SyncService::open(QString token, bool rejoin)
{
    if (m_connection) {
        m_connection->stop();
        // Deleted later, not at once, since this may run inside a signal of that very connection.
        m_connection->deleteLater();
        m_connection = nullptr;
    }
    auto *connection = new HubConnection(hubUrl(m_baseUrl), [token] { return token; }, m_timings, this);
    m_connection = connection;
    QObject::connect(connection, &HubConnection::invocationReceived, this, &SyncService::handleEvent);
    QObject::connect(connection, &HubConnection::reconnected, this, &SyncService::rejoinOpenNote);
    // Emitted for the first connection and again after each reconnect.
    QObject::connect(connection, &HubConnection::stateChanged, this, [this](HubConnection::State state) {
        if (state == HubConnection::State::Connected)
            emit connected();
    });

    const QFuture<void> started = connection->start();
    // After the wait only through `self`: this object may be gone by then.
    const QPointer<SyncService> self(this);
    try {
        co_await started;
        qCDebug(lcSync).noquote() << "[Sync] SignalR Connected";
    } catch (const HubException &e) {
        // A failed start is logged and not passed on: the task of connect() ends normally, and
        // only connected() or isConnected() tells whether it worked.
        qCDebug(lcSync).noquote() << "[Sync] SignalR Connection Error: " + e.message();
        co_return;
    }
    // During the wait the connection may have been stopped or replaced by another open(); only the
    // one still current joins the note. The old pointer is compared, not followed.
    if (rejoin && self && self->m_connection == connection)
        self->rejoinOpenNote();
}

// Returns true only when it starts a new connection. Without a token, or while the connection is
// connecting, connected or reconnecting, it does nothing; so it takes over where HubConnection has
// given up its retries.
bool SyncService::resume()
{
    if (!m_token || (m_connection && m_connection->state() != HubConnection::State::Disconnected))
        return false;
    qCDebug(lcSync).noquote() << "[Sync] SignalR Starting a new connection";
    // Nobody awaits the attempt, so a small coroutine takes the task as its parameter and holds it
    // until it ends. open() runs at once up to its wait, so m_connection is already the new one
    // when this returns.
    [](QCoro::Task<> opening) -> QCoro::Task<> { co_await std::move(opening); }(open(*m_token, true));
    return true;
}

// Without the token resume() does nothing until the next connect(), so a later joinNote() cannot
// bring the connection back.
void SyncService::disconnect()
{
    m_openNote.reset();
    m_token.reset();
    if (!m_connection)
        return;
    m_connection->stop();
    m_connection->deleteLater();
    m_connection = nullptr;
}

bool SyncService::isConnected() const
{
    return m_connection && m_connection->state() == HubConnection::State::Connected;
}

// The note is remembered before the connection is looked at. When resume() opens a new connection,
// the call below finds it not yet connected and sends nothing; open() joins the remembered note
// after the handshake.
QCoro::Task<> SyncService::joinNote(qint64 noteId)
{
    m_openNote = noteId;
    resume();
    return invokeIfConnected(QStringLiteral("JoinNote"), QCborArray{noteId, QLatin1String(kDeviceLabel)});
}

QCoro::Task<> SyncService::leaveNote(qint64 noteId)
{
    // Leaving note 7 after note 8 was joined must not forget 8.
    if (m_openNote == noteId)
        m_openNote.reset();
    return invokeIfConnected(QStringLiteral("LeaveNote"), QCborArray{noteId});
}

// While offline the update is dropped without an error, not queued; the caller has to send the
// content again after a reconnect.
QCoro::Task<> SyncService::sendContentUpdate(qint64 noteId, const QString &content)
{
    return invokeIfConnected(QStringLiteral("UpdateNoteContent"), QCborArray{noteId, content});
}

// The arguments are taken by value because the coroutine can outlast the caller's. No member is
// used after the wait, so the service may be deleted meanwhile.
QCoro::Task<> SyncService::invokeIfConnected(QString method, QCborArray arguments)
{
    if (!isConnected())
        co_return;
    const QFuture<QCborValue> completion = m_connection->invoke(method, arguments);
    co_await completion;  // an error completion throws HubException
}

// Arguments are read completely before a signal goes out, so a malformed event is logged and
// dropped with nothing emitted. An event with too few arguments is ignored silently. Method names
// match in any letter case.
void SyncService::handleEvent(const QString &target, const QCborArray &args)
{
    auto is = [&target](const char *name) { return target.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    // Set before the parsing in each branch, so the log line in the catch block can name the
    // event.
    QString method;
    try {
        if (is("NoteUpdated")) {
            method = QStringLiteral("NoteUpdated");
            if (args.isEmpty())
                return;
            const QCborValue v = args.at(0);
            if (!v.isMap())
                json::typeError(QStringLiteral("note"), QStringLiteral("Map<String, dynamic>"), v);
            const Note note = Note::fromJson(v.toMap());
            emit noteUpdated(note);
        } else if (is("NoteDeleted")) {
            method = QStringLiteral("NoteDeleted");
            if (args.isEmpty())
                return;
            emit noteDeleted(noteIdOf(args.at(0)));
        } else if (is("PresenceUpdate")) {
            method = QStringLiteral("PresenceUpdate");
            if (args.isEmpty())
                return;
            const QCborValue v = args.at(0);
            if (!v.isArray())
                json::typeError(QStringLiteral("names"), QStringLiteral("List<dynamic>"), v);
            QStringList names;
            for (const QCborValue &name : v.toArray())
                names.append(json::textForm(name));
            emit presenceUpdate(names);
        } else if (is("ContentUpdate")) {
            method = QStringLiteral("ContentUpdate");
            if (args.size() < 2)
                return;
            const qint64 noteId = noteIdOf(args.at(0));
            const QString content = textOf(args.at(1), QStringLiteral("content"));
            emit contentUpdate(noteId, content);
        } else {
            qCDebug(lcSync).noquote() << "[Sync] No handler for hub method " + target;
        }
    } catch (const RecordError &e) {
        qCDebug(lcSync).noquote() << "[Sync] Error parsing " + method + ": " + e.message();
    }
}

void SyncService::rejoinOpenNote()
{
    qCDebug(lcSync).noquote() << "[Sync] SignalR Reconnected";
    rejoin(this, m_openNote);
}

// Works on a guarded pointer and a copy of the note id, since the service may be deleted or
// another note opened during the wait. rejoined() follows even when no note was open or the hub
// refused the join, so it tells that the connection is back, not that a note was joined.
QCoro::Task<> SyncService::rejoin(QPointer<SyncService> self, std::optional<qint64> noteId)
{
    // The hub forgets a connection's groups when it reconnects: join the open note again.
    if (noteId) {
        const QString method = QStringLiteral("JoinNote");
        const QCborArray arguments{*noteId, QLatin1String(kDeviceLabel)};
        try {
            co_await self->invokeIfConnected(method, arguments);
        } catch (const HubException &e) {
            qCDebug(lcSync).noquote() << "[Sync] Re-joining note " + QString::number(*noteId) + " failed: " + e.message();
        }
    }
    if (self)
        emit self->rejoined();
}

} // namespace tavrix
