#pragma once

#include "models/note.h"
#include "services/hub_codec.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QTimer;
class QWebSocket;

namespace tavrix {

// An invocation the hub answered with an error, or one cut off by the connection going away.
class HubException : public std::runtime_error
{
public:
    explicit HubException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Durations of the hub connection; tests shrink them.
struct HubTimings
{
    int keepAliveMs = 15 * 1000;      // a ping after this long without sending anything
    int serverTimeoutMs = 30 * 1000;  // this long without any message from the hub: the connection is lost
    QList<int> reconnectDelaysMs{0, 2 * 1000, 10 * 1000, 30 * 1000};  // one wait per attempt, then give up
    // A connection lost sooner than this after its handshake counts as one more failed attempt: the waits go
    // on instead of starting again at the first.
    int stableAfterMs = 5 * 1000;
    int closeGraceMs = 1000;          // a closing socket gets this long to say goodbye
};

// One SignalR connection over a WebSocket, without negotiation: the handshake, invocations and their
// completions, keep-alive, and reconnection after a lost connection.
class HubConnection : public QObject
{
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Reconnecting };
    Q_ENUM(State)

    // accessToken is asked again before every opening request.
    HubConnection(const QUrl &url, std::function<QString()> accessToken, const HubTimings &timings,
                  QObject *parent = nullptr);
    ~HubConnection() override;

    State state() const { return m_state; }

    // Opens the socket and shakes hands. The future finishes when connected, or holds a HubException with
    // the reason.
    QFuture<void> start();
    // Closes the connection for good; no reconnection follows, and calls still waiting fail.
    void stop();
    // Sends an invocation and finishes with the completion's result; an error completion, a lost connection
    // or a connection that is not connected gives a HubException. A completion that breaks the protocol
    // closes the connection as lost (reconnection follows), failing every waiting call with the reason.
    QFuture<QCborValue> invoke(const QString &target, const QCborArray &arguments);

signals:
    void stateChanged(tavrix::HubConnection::State state);
    void invocationReceived(const QString &target, const QCborArray &arguments);
    void reconnecting(const QString &error);
    void reconnected();
    // The connection ended for good (closed by the hub, or reconnection gave up); empty error when it
    // ended without one.
    void closed(const QString &error);

private:
    void setState(State state);
    void openSocket();
    void onSocketConnected();
    void onText(const QString &text);
    void onSocketGone(const QString &error);
    void handleRecord(const QString &record);
    void handshakeDone();
    void attemptFailed(const QString &error);
    // Waiting calls fail with pendingError (empty: the usual cancellation text).
    void connectionLost(const QString &error, bool reconnect, const QString &pendingError = QString());
    void nextReconnectAttempt(const QString &error);
    void dropSocket();
    void failPending(const QString &error);
    void send(const QString &text);

    QUrl m_url;
    std::function<QString()> m_accessToken;
    HubTimings m_timings;
    State m_state = State::Disconnected;

    QWebSocket *m_socket = nullptr;
    bool m_handshakeDone = false;
    hub::RecordSplitter m_splitter;
    QTimer *m_keepAlive;
    QTimer *m_serverTimeout;
    QTimer *m_reconnectTimer;
    int m_reconnectAttempt = 0;
    QElapsedTimer m_connectedSince;  // from the last handshake
    QString m_lostError;

    std::unique_ptr<QPromise<void>> m_startPromise;
    QHash<QString, std::shared_ptr<QPromise<QCborValue>>> m_pending;
    qint64 m_nextInvocationId = 0;
};

// The client of the live collaboration hub at the server's "/hubs/notes": tells the hub which note is open
// and what the user types, and hands the hub's events to listeners as signals.
class SyncService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kHubPath = "/hubs/notes";
    static constexpr const char *kDeviceLabel = "Current Device";

    explicit SyncService(const QString &baseUrl, QObject *parent = nullptr);
    ~SyncService() override;

    // The hub address for a server base address: "http" becomes "ws" ("https" becomes "wss").
    static QUrl hubUrl(const QString &baseUrl);

    QString baseUrl() const { return m_baseUrl; }
    void setTimings(const HubTimings &timings) { m_timings = timings; }

    // Replaces any existing connection with a new one and starts it; the token is kept for resume. A failed
    // start is logged; the service then stays unconnected. Never throws.
    QCoro::Task<> connect(const QString &token);
    // Stops the connection (not awaited) and forgets it and the token; later calls do nothing.
    void disconnect();
    // Starts a new connection with the token of the last connect when the current one ended by itself (its
    // start failed, the hub closed it, or reconnection gave up); once connected it joins the open note again,
    // as after a reconnection. Nothing while a connection is connecting, connected or reconnecting, nor after
    // disconnect. True when it started one.
    bool resume();
    bool isConnected() const;
    HubConnection *connection() const { return m_connection; }

    // Each does nothing unless connected; an error from the hub is thrown as HubException. joinNote resumes a
    // connection that ended (see resume), and the note is joined once it is connected.
    QCoro::Task<> joinNote(qint64 noteId);
    QCoro::Task<> leaveNote(qint64 noteId);
    QCoro::Task<> sendContentUpdate(qint64 noteId, const QString &content);

    // The note joined last and not left since: joined again after every reconnection.
    std::optional<qint64> openNote() const { return m_openNote; }

    // One event of the hub (an invocation's target and arguments) as the connection hands it over: emitted
    // as its signal, or logged and dropped when its arguments do not read.
    void handleEvent(const QString &target, const QCborArray &arguments);

signals:
    void noteUpdated(const tavrix::Note &note);
    void noteDeleted(qint64 noteId);
    void presenceUpdate(const QStringList &names);
    void contentUpdate(qint64 noteId, const QString &content);
    // After a reconnection (or a resumed connection), once the open note has been joined again (or there was
    // none).
    void rejoined();
    // Every time a connection shook hands with the hub (the first time and after each reconnection): the
    // server is reachable.
    void connected();

private:
    // Replaces the connection with a new one and waits for its start; rejoin: join the open note once connected.
    QCoro::Task<> open(QString token, bool rejoin);
    QCoro::Task<> invokeIfConnected(QString method, QCborArray arguments);
    void rejoinOpenNote();
    static QCoro::Task<> rejoin(QPointer<SyncService> self, std::optional<qint64> noteId);

    QString m_baseUrl;
    HubTimings m_timings;
    QPointer<HubConnection> m_connection;
    std::optional<QString> m_token;  // of the last connect, until disconnect
    std::optional<qint64> m_openNote;
};

} // namespace tavrix
