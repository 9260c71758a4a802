#pragma once

#include "multipart.h"
#include "notes_hub.h"
#include "server_options.h"
#include "server_store.h"

#include <QAbstractHttpServer>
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
    std::optional<Session> session;

    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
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

    bool start(QString *error);
    QString baseUrl() const { return m_baseUrl; }
    NotesHub &hub() { return *m_hub; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    static bool isWebSocketUpgrade(const QHttpServerRequest &request);
    HttpResponse checkUpgrade(const QHttpServerRequest &request);
    HttpResponse dispatch(HttpRequest &r);
    void write(const QHttpServerRequest &request, QTcpSocket *socket, const HttpResponse &response);

    // Helpers
    void authenticate(HttpRequest &r);
    void requireAdmin(const HttpRequest &r);
    bool adminKeyMatches(const HttpRequest &r) const;
    // How long the next key check from an address waits after this many wrong keys in a row.
    qint64 adminRetryDelayMs(int failures) const;
    HttpResponse answerAdmin(HttpRequest &r, const QString &peer);
    void scheduleAdminGate(const QString &peer);
    static void writeResponse(QHttpServerResponder &responder, const HttpResponse &response);
    QCborMap jsonObject(const HttpRequest &r);
    std::optional<Session> sessionForToken(const QByteArray &token);
    QString publicBaseUrl(const HttpRequest &r) const;

    // Routes
    HttpResponse registerUser(const HttpRequest &r);
    HttpResponse token(const HttpRequest &r);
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

    const FaultRule *matchFault(const QByteArray &method, const QString &path);

    ServerOptions m_options;
    ServerStore &m_store;
    std::unique_ptr<NotesHub> m_hub;
    QString m_baseUrl;
    QElapsedTimer m_uptime;
    QList<FaultRule> m_faults;
    FaultRule m_firedFault;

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
