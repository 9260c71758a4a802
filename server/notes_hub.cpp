/*
 * Runs the live side of the server over WebSockets, speaking the SignalR JSON protocol: text
 * records that open with a handshake and then carry typed messages. A negotiation leaves a
 * short-lived ticket in m_pending, which accept() uses up when the socket arrives with its id.
 * Incoming text then goes from onText(), which cuts it into records, to onMessage() and on to
 * invoke(), while outgoing records pass through send(), which also cuts off clients that stop
 * reading. The callers walk m_connections while sending, so send() never removes a connection
 * itself; removal waits for the event loop. Three timers ping clients, close silent ones and
 * return freed memory.
 */
#include "notes_hub.h"

#include "models/json_read.h"

#include <QCborArray>
#include <cmath>
#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcHub, "tavrix.devserver.hub")

namespace devserver {

namespace {

// Ends each record. JSON escapes control characters inside strings, so this raw byte cannot occur
// within a message and splitting on it needs no parsing.
constexpr char kSeparator = '\x1e';
// The largest message, whole or unfinished, that a connection may send (a note's text fits well within it).
constexpr qsizetype kMaxMessageBytes = 4 * 1024 * 1024;

// 128 bits from the system's generator, as 22 characters of URL-safe Base64, so the result can
// stand in a query string without escaping.
QString randomId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A JSON number that is a whole value (the JavaScript client sends every number as a double).
std::optional<qint64> wholeNumber(const QCborValue &v)
{
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble()) {
        // In range before converting: converting 1e300 or NaN to an integer is undefined.
        const double d = v.toDouble();
        // -2^63 fits a qint64 but 2^63 does not, hence >= below and < above. 42.0 gives 42, 42.5
        // fails the trunc test, and NaN fails the comparisons.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d))
            return qint64(d);
    }
    return std::nullopt;
}

// Gives a JSON string with its quotes and escapes, so client text can be spliced into messages
// that are put together by hand.
QByteArray quoted(const QString &s) { return tavrix::json::write(QCborValue(s)); }

} // namespace

NotesHub::NotesHub(Authenticate authenticate, NoteOwned noteOwned, int pingMs, int timeoutMs, qint64 maxUnsentBytes,
                   QObject *parent)
    : QObject(parent), m_authenticate(std::move(authenticate)), m_noteOwned(std::move(noteOwned)),
      m_timeoutMs(timeoutMs), m_maxUnsentBytes(maxUnsentBytes)
{
    m_ping.setInterval(pingMs);
    connect(&m_ping, &QTimer::timeout, this, [this] {
        // Walking the live container is fine here: send() marks a connection that is too far
        // behind and leaves its removal for later. Before the handshake a ping would be taken for
        // the handshake's answer, so those connections are skipped.
        for (Connection *c : std::as_const(m_connections))
            if (c->handshaken)
                send(c, QByteArrayLiteral("{\"type\":6}"));
    });
    m_ping.start();
    // Checks five times per timeout, within 5 to 1000 ms: a timeout of 100 ms is checked every 20
    // ms, one of 30000 ms every 1000 ms instead of 6000. A silent client is thus closed at most
    // about one interval late.
    m_watch.setInterval(std::clamp(timeoutMs / 5, 5, 1000));
    connect(&m_watch, &QTimer::timeout, this, &NotesHub::tick);
    m_watch.start();
    // glibc keeps the pages of freed socket buffers (many chunks of one message's size) in its heap; once
    // the sockets are deleted, the free pages go back.
    m_trim.setSingleShot(true);
    // Each removal restarts the timer, so a burst of disconnects ends in a single trim 200 ms
    // after the last one.
    m_trim.setInterval(200);
#if defined(__GLIBC__)
    connect(&m_trim, &QTimer::timeout, this, [] { malloc_trim(0); });
#endif
}

NotesHub::~NotesHub()
{
    for (Connection *c : std::as_const(m_connections)) {
        // Disconnected first, because abort() can emit disconnected, and its handler would remove
        // and delete the connection in the middle of this loop.
        c->socket->disconnect(this);
        c->socket->abort();
        delete c->socket;
        delete c;
    }
    m_connections.clear();
}

// Issues a ticket for one connection by this user. From version 1 on the ticket is the separate
// token and the connection id merely names the connection; in version 0 the id itself is the
// ticket.
QCborMap NotesHub::negotiate(const Session &session, int negotiateVersion)
{
    const QString connectionId = randomId();
    const QString token = randomId();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Forget stale negotiations.
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = it->expiresMs < now ? m_pending.erase(it) : std::next(it);

    QCborMap transport;
    transport.insert(QStringLiteral("transport"), QStringLiteral("WebSockets"));
    transport.insert(QStringLiteral("transferFormats"), QCborArray{QStringLiteral("Text"), QStringLiteral("Binary")});
    QCborMap reply;
    if (negotiateVersion >= 1) {
        reply.insert(QStringLiteral("negotiateVersion"), 1);
        reply.insert(QStringLiteral("connectionId"), connectionId);
        reply.insert(QStringLiteral("connectionToken"), token);
        // Good for 60 seconds. The user is stored with it so that accept() can refuse a ticket
        // presented with another user's token.
        m_pending.insert(token, Pending{session.userId, now + 60000});
    } else {
        reply.insert(QStringLiteral("connectionId"), connectionId);
        m_pending.insert(connectionId, Pending{session.userId, now + 60000});
    }
    reply.insert(QStringLiteral("availableTransports"), QCborArray{transport});
    return reply;
}

// Only looks, so the ticket stays for accept() to use up. The expiry is tested because old entries
// stay in the map until the next negotiation clears them.
bool NotesHub::hasPending(const QString &id, qint64 userId) const
{
    const auto it = m_pending.constFind(id);
    return it != m_pending.constEnd() && it->userId == userId && it->expiresMs >= QDateTime::currentMSecsSinceEpoch();
}

// Takes over the socket, which becomes a child of the hub. Each refusal closes it with a policy
// code and deletes it later, before any Connection exists; past the checks, the Connection is
// registered and the signals are wired.
void NotesHub::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    // Far larger WebSocket messages are refused by the socket itself before they are held whole; those just
    // above the limit get the hub's close message.
    socket->setMaxAllowedIncomingFrameSize(quint64(2 * kMaxMessageBytes));
    // Set besides the frame limit because one message may be made of many frames. Both are 8 MiB,
    // twice the hub's own limit.
    socket->setMaxAllowedIncomingMessageSize(quint64(2 * kMaxMessageBytes));
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    // Trailing slashes are ignored, so /hubs/notes/ matches too; the size test keeps a lone slash
    // from becoming empty.
    QString path = url.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path != QLatin1String("/hubs/notes")) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Not found"));
        socket->deleteLater();
        return;
    }
    // The header goes first. The query parameter serves clients such as browsers, whose WebSocket
    // interface cannot set an Authorization header.
    QByteArray token;
    const QByteArray header = socket->request().rawHeader("Authorization");
    if (header.startsWith("Bearer "))
        token = header.mid(7).trimmed();
    else if (query.hasQueryItem(QStringLiteral("access_token")))
        token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded).toUtf8();
    const std::optional<Session> session = token.isEmpty() ? std::nullopt : m_authenticate(token);
    if (!session) {
        qCInfo(lcHub) << "[Hub] refused a connection without a valid token";
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Unauthorized"));
        socket->deleteLater();
        return;
    }
    // The id is optional: a client that skips negotiation connects with its token alone. If an id
    // is given, it must be known, unexpired and issued to the same user.
    if (query.hasQueryItem(QStringLiteral("id"))) {
        const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        const auto it = m_pending.constFind(id);
        if (it == m_pending.constEnd() || it->userId != session->userId
            || it->expiresMs < QDateTime::currentMSecsSinceEpoch()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("No connection with that id"));
            socket->deleteLater();
            return;
        }
        // Erased on use, so a second socket with the same id is refused.
        m_pending.erase(it);
    }

    auto *c = new Connection;
    c->socket = socket;
    c->id = randomId();
    c->session = *session;
    // Started now so that tick() also times out a client that connects and never sends anything.
    c->lastReceived.start();
    m_connections.insert(socket, c);
    // The handlers capture the socket and look the connection up on each signal, since
    // removeConnection() deletes the Connection while the socket lives on until the event loop
    // deletes it.
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (Connection *c = m_connections.value(socket))
            onText(c, text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &data) {
        if (Connection *c = m_connections.value(socket))
            onText(c, QString::fromUtf8(data));
    });
    // A pong counts as a sign of life, like any message.
    connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (Connection *c = m_connections.value(socket))
            c->lastReceived.restart();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (Connection *c = m_connections.value(socket))
            removeConnection(c);
    });
    qCInfo(lcHub).noquote() << "[Hub] connected" << c->id << "user" << session->userNumber << "device"
                            << session->deviceId;
}

// Adds the text to the connection's buffer and handles each complete record in it. A WebSocket
// message may hold several records or part of one: after a record and a half, the half stays in
// the buffer for the next call.
void NotesHub::onText(Connection *c, const QString &text)
{
    QWebSocket *socket = c->socket;
    // The lookup must come before c->closing is read: handling a message may have deleted c, and
    // then only the pointer value may be compared.
    auto alive = [&] { return m_connections.value(socket) == c && !c->closing; };
    c->lastReceived.restart();
    c->buffer += text.toUtf8();
    qsizetype sep;
    while (alive() && (sep = c->buffer.indexOf(kSeparator)) >= 0) {
        if (sep > kMaxMessageBytes)  // a whole message is held to the limit of an unfinished one
            break;
        const QByteArray message = c->buffer.left(sep);
        // Removed before it is handled, since onMessage() may delete c and its buffer with it.
        c->buffer.remove(0, sep + 1);
        onMessage(c, message);
    }
    // A separator still in the buffer means the loop stopped at a complete record above 4 MiB;
    // otherwise the size test catches an unfinished one that has outgrown the limit.
    if (alive() && (c->buffer.size() > kMaxMessageBytes || c->buffer.indexOf(kSeparator) >= 0))
        closeConnection(c, QStringLiteral("Message too large"));
}

// The first record must be the handshake; later ones are told apart by their type. Anything that
// is not a JSON object ends the connection.
void NotesHub::onMessage(Connection *c, const QByteArray &json)
{
    QCborValue value;
    try {
        value = tavrix::json::parse(json);
    } catch (const std::exception &) {
        value = QCborValue();
    }
    if (!value.isMap()) {
        // Before the handshake an error goes out as a plain error object, because
        // closeConnection() sends its close message only after it.
        if (!c->handshaken) {
            send(c, QByteArrayLiteral("{\"error\":\"Handshake was canceled: malformed message.\"}"));
            c->socket->close();
            return;
        }
        closeConnection(c, QStringLiteral("Connection closed with an error: malformed message."));
        return;
    }
    const QCborMap msg = value.toMap();
    if (!c->handshaken) {
        const QString protocol = msg.value(QStringLiteral("protocol")).toString();
        const auto version = wholeNumber(msg.value(QStringLiteral("version")));
        if (protocol != QLatin1String("json") || !version || *version != 1) {
            send(c, QByteArrayLiteral("{\"error\":")
                        + quoted(QStringLiteral("Requested protocol '%1' is not available.").arg(protocol))
                        + QByteArrayLiteral("}"));
            c->socket->close();
            return;
        }
        c->handshaken = true;
        // An empty object tells the client that the handshake succeeded. From here on it also gets
        // pings and note events.
        send(c, QByteArrayLiteral("{}"));
        return;
    }
    const auto type = wholeNumber(msg.value(QStringLiteral("type")));
    if (!type) {
        closeConnection(c, QStringLiteral("Connection closed with an error: message without a type."));
        return;
    }
    switch (*type) {
    case 1:
        invoke(c, msg);
        break;
    case 4:  // stream invocation
        if (msg.value(QStringLiteral("invocationId")).isString())
            completion(c, msg.value(QStringLiteral("invocationId")).toString(),
                       QStringLiteral("Streaming is not supported by this hub."));
        break;
    case 6:  // ping
    case 5:  // cancel invocation
    case 3:  // completion of a client result: none are requested
    case 2:
        break;
    // The client is leaving. The socket's disconnected signal then leads to removeConnection().
    case 7:
        c->socket->close();
        break;
    // Unknown types are ignored and the connection stays open.
    default:
        break;
    }
}

// Runs a hub method called by the client. Without a string invocationId the call is fire and
// forget: neither a result nor an error is sent back.
void NotesHub::invoke(Connection *c, const QCborMap &msg)
{
    const QString target = msg.value(QStringLiteral("target")).toString();
    const QCborValue idValue = msg.value(QStringLiteral("invocationId"));
    const QString invocationId = idValue.isString() ? idValue.toString() : QString();
    const QCborArray args = msg.value(QStringLiteral("arguments")).toArray();
    auto fail = [&](const QString &error) {
        if (!invocationId.isEmpty())
            completion(c, invocationId, error);
    };

    const auto noteId = args.isEmpty() ? std::nullopt : wholeNumber(args.at(0));
    if (target == QLatin1String("JoinNote")) {
        if (!noteId)
            return fail(QStringLiteral("Failed to invoke 'JoinNote' due to an error on the server. InvalidDataException: a note id is required."));
        if (!m_noteOwned(c->session.userId, *noteId))
            return fail(QStringLiteral("Failed to invoke 'JoinNote': note not found."));
        // A missing, non-text or blank name falls back to the session's device name. Otherwise the
        // name is kept as sent, outer spaces included.
        QString name = args.size() > 1 && args.at(1).isString() ? args.at(1).toString() : QString();
        if (name.trimmed().isEmpty())
            name = c->session.deviceName;
        // Joining again replaces the name. The caller is in the group by now, so it receives the
        // presence list too, ahead of its completion.
        c->groups.insert(*noteId, name);
        presence(*noteId);
    } else if (target == QLatin1String("LeaveNote")) {
        if (!noteId)
            return fail(QStringLiteral("Failed to invoke 'LeaveNote' due to an error on the server. InvalidDataException: a note id is required."));
        // Leaving a note that was not joined still succeeds but announces nothing.
        if (c->groups.remove(*noteId))
            presence(*noteId);
    } else if (target == QLatin1String("UpdateNoteContent")) {
        if (!noteId || args.size() < 2 || !args.at(1).isString())
            return fail(QStringLiteral("Failed to invoke 'UpdateNoteContent' due to an error on the server. InvalidDataException: a note id and a content text are required."));
        if (!m_noteOwned(c->session.userId, *noteId))
            return fail(QStringLiteral("Failed to invoke 'UpdateNoteContent': note not found."));
        // Passes the text on to the other connections that joined the note and stores nothing. The
        // sender needs to own the note but need not have joined it.
        const QByteArray arguments = "[" + QByteArray::number(*noteId) + "," + quoted(args.at(1).toString()) + "]";
        for (Connection *other : std::as_const(m_connections))
            if (other != c && other->handshaken && other->groups.contains(*noteId))
                sendInvocation(other, QStringLiteral("ContentUpdate"), arguments);
    } else {
        return fail(QStringLiteral("Unknown hub method '%1'").arg(target));
    }
    // An empty error makes completion() report success.
    if (!invocationId.isEmpty() && m_connections.contains(c->socket))
        completion(c, invocationId, QString());
}

void NotesHub::completion(Connection *c, const QString &invocationId, const QString &error)
{
    QCborMap m;
    m.insert(QStringLiteral("type"), 3);
    m.insert(QStringLiteral("invocationId"), invocationId);
    // A completion carries either a result or an error. The hub's methods return nothing, so
    // success is a null result.
    if (error.isEmpty())
        m.insert(QStringLiteral("result"), QCborValue(nullptr));
    else
        m.insert(QStringLiteral("error"), error);
    send(c, tavrix::json::write(m));
}

void NotesHub::send(Connection *c, const QByteArray &json)
{
    if (c->closing)
        return;
    // The socket keeps whatever the client has not taken yet; a client that stops reading would make it
    // grow with every message. What is unsent before this message counts, so one large message always goes.
    const qint64 unsent = c->socket->bytesToWrite();
    // With a limit of 1000 and nothing unsent, a message of 5000 bytes still goes; if those bytes
    // are still waiting at the next message, 5000 is over 1000 and the connection is dropped. A
    // limit of 0 or less turns the check off.
    if (m_maxUnsentBytes > 0 && unsent > m_maxUnsentBytes)
        return abortBehind(c, unsent);
    c->socket->sendTextMessage(QString::fromUtf8(json + kSeparator));
}

void NotesHub::abortBehind(Connection *c, qint64 unsent)
{
    qCWarning(lcHub).noquote() << QStringLiteral("[Hub] closed %1 user %2 device %3: %4 bytes unsent, over the limit "
                                                 "of %5; the client does not read")
                                      .arg(c->id, c->session.userNumber, c->session.deviceId)
                                      .arg(unsent)
                                      .arg(m_maxUnsentBytes);
    // Nothing more can reach it (not even a close message): the unsent bytes are dropped at once. Callers
    // may be going through the connections, so it leaves the list when the current event is done.
    c->closing = true;
    QWebSocket *socket = c->socket;
    // Without this, abort() could run the disconnected handler at once and change m_connections
    // under a caller's loop.
    socket->disconnect(this);
    socket->abort();
    // By the time this runs the socket may be deleted or its connection already removed, as when
    // closeConnection() was the caller; the guarded pointer and the lookup cover both.
    QMetaObject::invokeMethod(
        this,
        [this, socket = QPointer<QWebSocket>(socket)] {
            if (Connection *gone = socket ? m_connections.value(socket) : nullptr)
                removeConnection(gone);
        },
        Qt::QueuedConnection);
}

// argumentsJson must already be a complete JSON array, as it is inserted unchanged. No
// invocationId is sent, so no answer is asked for.
void NotesHub::sendInvocation(Connection *c, const QString &target, const QByteArray &argumentsJson)
{
    send(c, "{\"type\":1,\"target\":" + quoted(target) + ",\"arguments\":" + argumentsJson + "}");
}

// Sends each member of the note the full list of names. There is one name per connection, so a
// user on two devices appears twice.
void NotesHub::presence(qint64 noteId)
{
    QCborArray names;
    QList<Connection *> members;
    for (Connection *c : std::as_const(m_connections)) {
        if (c->handshaken && !c->closing && c->groups.contains(noteId)) {
            names.append(c->groups.value(noteId));
            members.append(c);
        }
    }
    const QByteArray arguments = "[" + tavrix::json::write(names) + "]";
    // Sending can mark a member as closing but does not delete it, so the collected pointers stay
    // valid throughout.
    for (Connection *c : std::as_const(members))
        sendInvocation(c, QStringLiteral("PresenceUpdate"), arguments);
}

// Reaches the user's connections whether or not they joined the note, except those of the given
// device. noteJson goes in as it is and must be valid JSON.
void NotesHub::noteUpdated(qint64 userId, const QString &exceptDeviceId, const QByteArray &noteJson)
{
    const QByteArray arguments = "[" + noteJson + "]";
    for (Connection *c : std::as_const(m_connections))
        if (c->handshaken && c->session.userId == userId && c->session.deviceId != exceptDeviceId)
            sendInvocation(c, QStringLiteral("NoteUpdated"), arguments);
}

// Has the same recipients as noteUpdated(), but carries just the note's id.
void NotesHub::noteDeleted(qint64 userId, const QString &exceptDeviceId, qint64 noteId)
{
    const QByteArray arguments = "[" + QByteArray::number(noteId) + "]";
    for (Connection *c : std::as_const(m_connections))
        if (c->handshaken && c->session.userId == userId && c->session.deviceId != exceptDeviceId)
            sendInvocation(c, QStringLiteral("NoteDeleted"), arguments);
}

// The close message must go out first, since removeConnection() deletes c. If send() finds the
// client too far behind, it aborts the socket instead, and the removal here still completes.
void NotesHub::closeConnection(Connection *c, const QString &error, bool allowReconnect)
{
    if (c->handshaken) {
        QCborMap m;
        m.insert(QStringLiteral("type"), 7);
        if (!error.isEmpty())
            m.insert(QStringLiteral("error"), error);
        if (allowReconnect)
            m.insert(QStringLiteral("allowReconnect"), true);
        send(c, tavrix::json::write(m));
    }
    // Kept because c is gone after the next call. The socket itself is still valid then: its
    // deleteLater() takes effect only back in the event loop.
    QWebSocket *socket = c->socket;
    removeConnection(c);
    socket->close();
}

// Takes the connection off the list, deletes it and tells the notes it had joined. A connection no
// longer listed is left alone.
void NotesHub::removeConnection(Connection *c)
{
    if (!m_connections.remove(c->socket))
        return;
    // Copied before c is deleted. The presence lists go out at the end, when the connection is off
    // the list and its name no longer appears.
    const QList<qint64> groups = c->groups.keys();
    qCInfo(lcHub).noquote() << "[Hub] disconnected" << c->id;
    c->socket->disconnect(this);
    c->socket->deleteLater();
    delete c;
    m_trim.start();
    for (qint64 noteId : groups)
        presence(noteId);
}

void NotesHub::tick()
{
    // Works on a copy because closeConnection() changes m_connections. The other pointers in it
    // stay valid, since a client that falls behind during the presence messages is removed later,
    // from the event loop.
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all)
        if (c->lastReceived.elapsed() > m_timeoutMs)
            closeConnection(c, QStringLiteral("Server timeout elapsed without receiving a message from the client."));
}

// Closes the connections opened with one token; the user's connections under other tokens stay.
void NotesHub::dropToken(const QByteArray &tokenHash)
{
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all)
        if (c->session.tokenHash == tokenHash)
            closeConnection(c, QStringLiteral("Signed out."));
}

// Closes the user's connections on every device, whichever token they used.
void NotesHub::dropUser(qint64 userId)
{
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all)
        if (c->session.userId == userId)
            closeConnection(c, QStringLiteral("Account removed."));
}

// Cuts all connections without a close message or closing handshake, so to clients it looks like a
// network failure.
void NotesHub::dropAll()
{
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all) {
        // Read before removeConnection() deletes c.
        QWebSocket *socket = c->socket;
        removeConnection(c);
        socket->abort();
    }
}

} // namespace devserver
