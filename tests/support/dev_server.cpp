/*
 * Starts a server program as a child process and talks to it over blocking HTTP calls for tests.
 * start() reads the listening address from the child's standard output and keeps it in m_baseUrl
 * and m_port, so the requests need a successful start() first. The JSON and multipart calls go
 * through requestRaw(), which waits on a local event loop and reports failures in the Reply
 * instead of throwing. The account and fault helpers are built on request() and judge success by
 * the exact HTTP status.
 */
#include "dev_server.h"

#include "models/json_read.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

namespace tavrix::test {

namespace {

// Used twice: as the transfer timeout of a request and, with one second added, as the limit on the
// local wait.
constexpr int kRequestTimeoutMs = 10000;

} // namespace

DevServer::DevServer() : DevServer(Options{}) {}

DevServer::DevServer(Options options)
    : m_options(std::move(options)), m_nam(std::make_unique<QNetworkAccessManager>())
{
}

DevServer::~DevServer()
{
    // Killed without a polite request first, as the data folder goes with this object. The wait
    // lets the process end before m_dir, destroyed after this body, removes the database file.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString DevServer::dataFile() const { return m_dir.filePath(QStringLiteral("server.sqlite")); }

void DevServer::pause()
{
    // The check matters beyond tidiness: processId() is 0 when nothing runs, and kill() with pid 0
    // signals the caller's whole process group, the test included.
    if (isRunning())
        ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void DevServer::resume()
{
    if (isRunning())
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

bool DevServer::isRunning() const { return m_process && m_process->state() == QProcess::Running; }

qint64 DevServer::pid() const
{
    return m_process && m_process->state() == QProcess::Running ? m_process->processId() : 0;
}

bool DevServer::start()
{
#ifndef TAVRIX_DEVSERVER_PATH
    qWarning("DevServer: built without TAVRIX_DEVSERVER_PATH");
    return false;
#else
    if (isRunning())
        return true;
    // m_port is 0 until the first successful start, which leaves the choice of port to the server;
    // later starts pass the port read back then.
    QStringList args = {QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--data"), dataFile(),
                        QStringLiteral("--device-limit"), QString::number(m_options.deviceLimit),
                        QStringLiteral("--pbkdf2-iterations"), QStringLiteral("1000"),
                        // Tests sign in wrongly on purpose; the throttle has its own test.
                        QStringLiteral("--free-sign-in-failures"), QStringLiteral("1000"),
                        QStringLiteral("--free-sign-in-failures-per-address"), QStringLiteral("1000"),
                        QStringLiteral("--hub-ping-ms"), QString::number(m_options.hubPingMs),
                        QStringLiteral("--hub-timeout-ms"), QString::number(m_options.hubTimeoutMs)};
    if (!m_options.adminKey.isEmpty())
        args << QStringLiteral("--admin-key") << m_options.adminKey;
    if (m_options.faultControls)
        args << QStringLiteral("--enable-fault-controls");
    if (m_options.autoApprove)
        args << QStringLiteral("--auto-approve");
    if (!m_options.verbose)
        args << QStringLiteral("--quiet");
    args += m_options.extraArgs;

    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A key inherited from the developer's shell is dropped, so only the options decide whether
    // one is passed.
    env.remove(QStringLiteral("TAVRIX_ADMIN_KEY"));
    if (!m_options.verbose)
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tavrix.devserver.*.info=false"));
    m_process->setProcessEnvironment(env);
    // Standard error goes straight to the test's own output, while standard output stays readable
    // here for the address.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithTest(*m_process);
    m_process->start(QStringLiteral(TAVRIX_DEVSERVER_PATH), args);
    if (!m_process->waitForStarted(5000)) {
        qWarning() << "DevServer: cannot start" << TAVRIX_DEVSERVER_PATH << m_process->errorString();
        return false;
    }
    static const QRegularExpression addressRe(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)"));
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            break;
        // Waits in slices of 100 ms, so a child that exits early ends the loop soon instead of
        // using up the 15 seconds.
        m_process->waitForReadyRead(100);
        output += m_process->readAllStandardOutput();
        const auto m = addressRe.match(QString::fromUtf8(output));
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            m_baseUrl = m.captured(0);
            return true;
        }
    }
    qWarning() << "DevServer: no address printed; output:" << output;
    // Reached with a live child when the deadline passed without an address; it is ended so that
    // isRunning() is false after a failed start.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    return false;
#endif
}

void DevServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // SIGTERM lets the server shut down by itself. A server frozen by pause() does not act on
        // it until resumed, so stopping it then takes the full 5 seconds before the kill, which
        // works on a frozen process too.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    // Only the process object goes; m_port, m_baseUrl and m_dir stay, which is what lets start()
    // come back at the same address with the same data.
    m_process.reset();
    // Connections kept alive to the old process are useless now.
    m_nam = std::make_unique<QNetworkAccessManager>();
}

DevServer::Reply DevServer::requestRaw(const QByteArray &method, const QString &path, const QByteArray &body,
                                       const QByteArray &contentType, const HeaderList &headers)
{
    // Plain concatenation: path must begin with "/" and may carry a query, as in
    // "/notes?limit=200".
    QNetworkRequest req(QUrl(m_baseUrl + path));
    req.setTransferTimeout(kRequestTimeoutMs);
    if (!contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    for (const auto &h : headers)
        req.setRawHeader(h.first, h.second);
    QNetworkReply *reply = m_nam->sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Caps the whole wait at 11 seconds, even for a reply that keeps trickling in and so never
    // trips the transfer timeout. With the loop as context, the timer cannot fire after this call
    // has returned.
    QTimer::singleShot(kRequestTimeoutMs + 1000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Reply out;
    if (!reply->isFinished()) {
        reply->abort();
        out.error = QStringLiteral("timed out");
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    // Qt reports HTTP errors here as well: a 404 sets error() but has status 404, so it counts as
    // an answer and leaves the error text empty.
    if (reply->error() != QNetworkReply::NoError && out.status == 0)
        out.error = reply->errorString();
    if (!out.body.isEmpty()) {
        try {
            out.json = json::parse(out.body);
        } catch (const std::exception &) {
            out.json = QCborValue();
        }
    }
    reply->deleteLater();
    return out;
}

DevServer::Reply DevServer::request(const QByteArray &method, const QString &path, const QCborValue &jsonBody,
                                    const HeaderList &headers)
{
    // Undefined, the default argument, means no body and no content type; a null value or an empty
    // map is still sent as JSON.
    if (jsonBody.isUndefined())
        return requestRaw(method, path, QByteArray(), QByteArray(), headers);
    return requestRaw(method, path, json::write(jsonBody), "application/json", headers);
}

DevServer::Reply DevServer::upload(const QString &path, const QByteArray &data, const QString &filename,
                                   const HeaderList &headers, const QString &partName)
{
    // 32 random hex digits make it practically impossible for the uploaded data to contain the
    // boundary.
    const QByteArray boundary = "----tavrix" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + partName.toUtf8()
                      + "\"; filename=\"" + filename.toUtf8() + "\"\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
    return requestRaw("POST", path, body, "multipart/form-data; boundary=" + boundary, headers);
}

HeaderList DevServer::auth(const Account &account)
{
    return {{"Authorization", "Bearer " + account.token.toUtf8()},
            {"X-Device-Id", account.deviceId.toUtf8()},
            {"X-Device-Name", account.deviceName.toUtf8()}};
}

DevServer::Account DevServer::signIn(const QString &username, const QString &password, const QString &deviceId,
                                     const QString &deviceName)
{
    // Positional, in the order of the struct: the empty third and last values are userNumber and
    // token, filled in only after a 200.
    Account a{username, password, QString(), deviceId, deviceName, QString()};
    QCborMap body;
    body.insert(QStringLiteral("username"), username);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("deviceId"), deviceId);
    body.insert(QStringLiteral("deviceName"), deviceName);
    const Reply r = request("POST", QStringLiteral("/auth/token"), body);
    if (r.status == 200) {
        a.token = r.json.toMap().value(QStringLiteral("token")).toString();
        a.userNumber = r.json.toMap().value(QStringLiteral("userNumber")).toString();
    }
    return a;
}

DevServer::Account DevServer::createUser(const QString &username, const QString &password)
{
    // The counter is never reset, so device ids stay distinct across restarts: the first user
    // "alice" gets "TN-TEST1-ALICE", a following "bob" "TN-TEST2-BOB".
    const QString deviceId = QStringLiteral("TN-TEST%1-%2").arg(++m_deviceCounter).arg(username.toUpper());
    QCborMap reg;
    reg.insert(QStringLiteral("username"), username);
    reg.insert(QStringLiteral("password"), password);
    reg.insert(QStringLiteral("deviceId"), deviceId);
    reg.insert(QStringLiteral("trackingAccepted"), false);
    const Reply r = request("POST", QStringLiteral("/auth/register"), reg);
    if (r.status != 201) {
        qWarning() << "DevServer: registration failed" << r.status << r.body;
        return Account{username, password, {}, deviceId, {}, {}};
    }
    const QString number = r.json.toMap().value(QStringLiteral("userNumber")).toString();
    if (!m_options.autoApprove) {
        QCborMap approve;
        approve.insert(QStringLiteral("userNumber"), number);
        const Reply a = request("POST", QStringLiteral("/admin/users/approve"), approve, admin());
        // A failed approval is only logged; the sign-in below still runs, and its empty token is
        // what tells the caller.
        if (a.status != 200)
            qWarning() << "DevServer: approval failed" << a.status << a.body;
    }
    return signIn(username, password, deviceId, username + QStringLiteral("'s computer"));
}

bool DevServer::injectFault(const QByteArray &method, const QString &pathGlob, int status, int count, int delayMs,
                            bool close)
{
    QCborMap rule;
    rule.insert(QStringLiteral("method"), QString::fromLatin1(method));
    rule.insert(QStringLiteral("path"), pathGlob);
    rule.insert(QStringLiteral("status"), status);
    rule.insert(QStringLiteral("count"), count);
    rule.insert(QStringLiteral("delayMs"), delayMs);
    rule.insert(QStringLiteral("close"), close);
    return injectFault(rule);
}

bool DevServer::injectFault(const QCborMap &rule)
{
    // False covers a refusal and a missing answer alike, since a request without a reply has
    // status 0.
    return request("POST", QStringLiteral("/_test/faults"), rule).status == 201;
}

bool DevServer::clearFaults() { return request("DELETE", QStringLiteral("/_test/faults")).status == 204; }

bool DevServer::dropHubConnections() { return request("POST", QStringLiteral("/_test/hub/drop")).status == 204; }

bool DevServer::dropHubSocketOn(const QString &method)
{
    return request("POST", QStringLiteral("/_test/hub/faults"), QCborMap{{QStringLiteral("dropOn"), method}}).status == 200;
}

int DevServer::hubConnectionsOpened()
{
    const Reply reply = request("GET", QStringLiteral("/_test/hub/faults"));
    // A body that is not a map, or has no number under "opened", also ends as -1, through the
    // default of toInteger().
    return reply.status == 200 ? int(reply.json.toMap().value(QStringLiteral("opened")).toInteger(-1)) : -1;
}

} // namespace tavrix::test
