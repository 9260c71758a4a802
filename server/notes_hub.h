#pragma once

#include "server_store.h"

#include <QCborMap>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <functional>
#include <memory>

namespace devserver {

// The live hub at /hubs/notes: SignalR JSON hub protocol version 1 over WebSocket.
class NotesHub : public QObject
{
    Q_OBJECT
public:
    using Authenticate = std::function<std::optional<Session>(const QByteArray &token)>;
    using NoteOwned = std::function<bool(qint64 userId, qint64 noteId)>;

    // maxUnsentBytes: a connection that still has more than this unsent when another message is to be sent
    // is closed (0: no limit).
    NotesHub(Authenticate authenticate, NoteOwned noteOwned, int pingMs, int timeoutMs, qint64 maxUnsentBytes,
             QObject *parent = nullptr);
    ~NotesHub() override;

    // Takes over an upgraded connection; refuses it (close code 1008) without a valid token.
    void accept(std::unique_ptr<QWebSocket> socket);
    // Answer of POST /hubs/notes/negotiate; remembers the connection token for the WebSocket that follows.
    QCborMap negotiate(const Session &session, int negotiateVersion);

    // Events of REST changes, sent to the user's connections except those of the device that made them.
    void noteUpdated(qint64 userId, const QString &exceptDeviceId, const QByteArray &noteJson);
    void noteDeleted(qint64 userId, const QString &exceptDeviceId, qint64 noteId);

    bool hasPending(const QString &id, qint64 userId) const;

    void dropToken(const QByteArray &tokenHash);
    void dropUser(qint64 userId);
    void dropAll();
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Connection
    {
        QWebSocket *socket = nullptr;
        QString id;
        Session session;
        bool handshaken = false;
        bool closing = false;  // aborted for falling behind; removed once the event in progress ends
        QByteArray buffer;
        QElapsedTimer lastReceived;
        QHash<qint64, QString> groups;  // note id -> name shown in presence
    };
    struct Pending
    {
        qint64 userId;
        qint64 expiresMs;
    };

    void onText(Connection *c, const QString &text);
    void onMessage(Connection *c, const QByteArray &json);
    void invoke(Connection *c, const QCborMap &msg);
    void completion(Connection *c, const QString &invocationId, const QString &error);
    void send(Connection *c, const QByteArray &json);
    void sendInvocation(Connection *c, const QString &target, const QByteArray &argumentsJson);
    void presence(qint64 noteId);
    void closeConnection(Connection *c, const QString &error, bool allowReconnect = false);
    void removeConnection(Connection *c);
    void abortBehind(Connection *c, qint64 unsent);
    void tick();

    Authenticate m_authenticate;
    NoteOwned m_noteOwned;
    int m_timeoutMs;
    qint64 m_maxUnsentBytes;
    QTimer m_ping;
    QTimer m_trim;  // gives freed memory back to the system after connections went away
    QTimer m_watch;
    QHash<QWebSocket *, Connection *> m_connections;
    QHash<QString, Pending> m_pending;
};

} // namespace devserver
