#pragma once

#include "hub_faults.h"
#include "multipart.h"
#include "notes_hub.h"
#include "server_options.h"
#include "server_store.h"

#include "sign_in_throttle.h"

#include <QAbstractHttpServer>
#include <QThreadPool>
#include <QCborValue>
#include <QElapsedTimer>
#include <QHash>
#include <QHttpServerResponder>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace devserver {

struct HttpRequest
{
    QByteArray method;
    QString path;
    QStringList segments;
    QUrlQuery query;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString peer;  // the client's address
    std::optional<Session> session;

    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // An answer that comes later (work off the server thread): called once with the function that sends it.
    std::function<void(std::function<void(const HttpResponse &)>)> later;
};

// Reply to a request that is not answered normally.
struct HttpError
{
    int status;
    QString code;
};

// A scripted failure for tests: the next `remaining` requests matching method and path.
struct FaultRule
{
    QByteArray method;   // empty: any
    QString pathGlob;    // '*' matches any run of characters
    int remaining = 1;   // negative: until cleared
    int status = 500;    // 0: answer normally (after the delay)
    int delayMs = 0;
    bool close = false;  // drop the connection without an answer
    QByteArray body;
    QByteArray contentType = "application/json";  // of an injected body
    QList<QByteArray> stripHeaders;  // removed from the request before it is answered (a proxy dropping them)
};

class NotesHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    NotesHttpServer(const ServerOptions &options, ServerStore &store, QObject *parent = nullptr);
    ~NotesHttpServer() override;

    bool start(QString *error);
    QString baseUrl() const { return m_baseUrl; }
    NotesHub &hub() { return *m_hub; }
    // Answers a request without a socket (tests and fuzz targets): routing, body limits and the routes'
    // checks as for a request from the network; fault rules and the administration key gate do not apply.
    HttpResponse answerInProcess(HttpRequest &request) { return dispatch(request); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    // The largest body a request for this path may declare (checked before the body arrives).
    qint64 bodyLimit(const QByteArray &method, const QByteArray &path) const;
    static bool isWebSocketUpgrade(const QHttpServerRequest &request);
    HttpResponse checkUpgrade(const QHttpServerRequest &request);
    HttpResponse dispatch(HttpRequest &r);
    // Sends the response now, or when a later one is ready (while the connection lasts).
    void write(const QHttpServerRequest &request, QTcpSocket *socket, const HttpResponse &response);
    // Runs a password hash on the hashing threads, then `done` with its result on the server's thread.
    template<typename Hash, typename Done>
    HttpResponse hashThen(qint64 delayMs, Hash hash, Done done);
    static HttpResponse answerOf(const std::function<HttpResponse()> &route);

    // Helpers
    void authenticate(HttpRequest &r);
    void requireAdmin(const HttpRequest &r);
    bool adminKeyMatches(const HttpRequest &r) const;
    // How long the next key check from an address waits after this many wrong keys in a row.
    qint64 adminRetryDelayMs(int failures) const;
    HttpResponse answerAdmin(HttpRequest &r, const QString &peer);
    void scheduleAdminGate(const QString &peer);
    QCborMap jsonObject(const HttpRequest &r);
    std::optional<Session> sessionForToken(const QByteArray &token);
    QString publicBaseUrl(const HttpRequest &r) const;

    // Routes
    HttpResponse registerUser(const HttpRequest &r);
    HttpResponse createAccount(const QString &username, const QString &deviceId, bool tracked, const QByteArray &salt,
                               const QByteArray &hash);
    HttpResponse token(const HttpRequest &r);
    HttpResponse signIn(const HttpRequest &r, const QString &username, const QString &deviceId,
                        const QString &deviceName, bool passwordMatches);
    HttpResponse listDevices(const HttpRequest &r);
    HttpResponse deleteDevice(const HttpRequest &r, const QString &deviceId);
    HttpResponse deleteAccount(const HttpRequest &r);
    HttpResponse setAccountImage(const HttpRequest &r, bool logo);
    HttpResponse upload(const HttpRequest &r);
    static FormPart filePart(const HttpRequest &r);
    HttpResponse download(const QString &name);
    HttpResponse listNotes(const HttpRequest &r);
    HttpResponse createNote(const HttpRequest &r);
    HttpResponse updateNote(const HttpRequest &r, const QString &idText);
    HttpResponse deleteNote(const HttpRequest &r, const QString &idText);
    HttpResponse listCategories(const HttpRequest &r);
    HttpResponse createCategory(const HttpRequest &r);
    HttpResponse deleteCategory(const HttpRequest &r, const QString &id);
    HttpResponse ai(const HttpRequest &r, const QString &action);
    HttpResponse negotiate(const HttpRequest &r);
    HttpResponse admin(const HttpRequest &r);
    HttpResponse faultControl(const HttpRequest &r);
    HttpResponse hubFaultControl(const HttpRequest &r);

    const FaultRule *matchFault(const QByteArray &method, const QString &path);

    ServerOptions m_options;
    ServerStore &m_store;
    std::unique_ptr<NotesHub> m_hub;
    HubFaults *m_hubFaults = nullptr;  // only with the fault controls
    QString m_baseUrl;
    QElapsedTimer m_uptime;
    QList<FaultRule> m_faults;
    FaultRule m_firedFault;
    SignInThrottle m_signInThrottle;
    // Password hashing runs here, so a flood of sign-ins leaves the server's thread to other requests.
    QThreadPool m_hashers;

    // Wrong administrator keys from one client address.
    struct AdminGate
    {
        int failures = 0;      // wrong keys in a row
        qint64 openAtMs = 0;   // no key is checked before this time
        QList<std::function<void()>> waiting;  // held requests, oldest first
        bool timerArmed = false;
    };
    static constexpr qint64 kAdminRetryDelayCapMs = 10000;
    QHash<QString, AdminGate> m_adminGates;
};

} // namespace devserver
