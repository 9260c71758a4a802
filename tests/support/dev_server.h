#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tavrix::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Runs the stand-in notes server (tavrix-devserver) as a child process on a free loopback port with a
// temporary SQLite file. stop() and start() again keep the port and the data; the destructor kills it.
//
//   DevServer server;                       // or DevServer server({.deviceLimit = 2});
//   QVERIFY(server.start());
//   const auto alice = server.createUser("alice");   // registered, approved, signed in
//   auto reply = server.request("GET", "/notes", {}, DevServer::auth(alice));
//   QCOMPARE(reply.status, 200);
//
// Requests made through request() are synchronous (a local event loop, 10 s limit).
class DevServer
{
public:
    struct Options
    {
        QString adminKey = QStringLiteral("test-admin-key");  // empty: administration refused
        int deviceLimit = 5;                                   // 0: no limit
        bool faultControls = true;                             // the /_test/ endpoints
        bool autoApprove = false;
        int hubPingMs = 15000;
        int hubTimeoutMs = 30000;
        bool verbose = false;                                  // pass the server's request log through
        QStringList extraArgs;
    };

    struct Reply
    {
        int status = 0;        // 0: no HTTP reply (connection refused, closed, timed out)
        QByteArray body;
        QCborValue json;       // the body parsed as JSON (undefined when it is not JSON)
        QString error;         // the transport error text, if any
        QString errorCode() const { return json.toMap().value(QStringLiteral("error")).toString(); }
    };

    struct Account
    {
        QString username;
        QString password;
        QString userNumber;
        QString deviceId;
        QString deviceName;
        QString token;         // empty when the account could not be created or signed in
    };

    DevServer();
    explicit DevServer(Options options);
    ~DevServer();
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Starts the server (on the previous port after a stop) and waits for its address; false on failure.
    bool start();
    // Terminates the server and waits for it to end.
    void stop();
    bool restart() { stop(); return start(); }
    bool isRunning() const;
    // Freezes the server process (SIGSTOP) and lets it go on (SIGCONT): requests sent meanwhile wait in
    // its socket and are carried out after the client may have given up on them.
    void pause();
    void resume();

    QString baseUrl() const { return m_baseUrl; }       // "http://127.0.0.1:PORT"
    quint16 port() const { return m_port; }
    qint64 pid() const;  // the server process, 0 when not running
    QString adminKey() const { return m_options.adminKey; }
    QString dataFile() const;

    Reply request(const QByteArray &method, const QString &path, const QCborValue &jsonBody = QCborValue(),
                  const HeaderList &headers = {});
    Reply requestRaw(const QByteArray &method, const QString &path, const QByteArray &body,
                     const QByteArray &contentType, const HeaderList &headers = {});
    // A multipart/form-data body with one part named partName.
    Reply upload(const QString &path, const QByteArray &data, const QString &filename, const HeaderList &headers,
                 const QString &partName = QStringLiteral("file"));

    // "Authorization", "X-Device-Id" and "X-Device-Name" of a signed-in account.
    static HeaderList auth(const Account &account);
    HeaderList admin() const { return {{"X-Admin-Key", m_options.adminKey.toUtf8()}}; }

    // Registers, approves (with the administrator key) and signs in a user on a new device.
    Account createUser(const QString &username, const QString &password = QStringLiteral("secret123"));
    // Signs an existing user in on another device; token empty on failure.
    Account signIn(const QString &username, const QString &password, const QString &deviceId,
                   const QString &deviceName = QStringLiteral("Test Device"));

    // Fault controls: the next `count` requests matching method and path glob answer `status`
    // (0: normally) after delayMs, or lose their connection when close is set. QNetworkAccessManager sends a
    // request again once when a kept-alive connection drops, so a dropped request needs count 2 to fail.
    bool injectFault(const QByteArray &method, const QString &pathGlob, int status, int count = 1,
                     int delayMs = 0, bool close = false);
    // A whole rule (further keys: "body", "rawBody", "contentType", "stripHeaders").
    bool injectFault(const QCborMap &rule);
    bool clearFaults();
    bool dropHubConnections();
    // The hub drops a connection's socket, unanswered, when it invokes this method (empty: never).
    bool dropHubSocketOn(const QString &method);
    // Hub connections (WebSocket upgrades) the server has had since it started; -1 when it cannot tell.
    int hubConnectionsOpened();

private:
    Options m_options;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    QString m_baseUrl;
    quint16 m_port = 0;
    int m_deviceCounter = 0;
};

} // namespace tavrix::test
