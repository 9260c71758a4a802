// The stand-in server under hostile traffic over loopback: bodies refused before they arrive, slow and
// idle connections closed, a cap per address, and sign-in floods that neither block other clients nor
// go on at full speed.
#include "dev_server.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

using namespace tavrix;
using test::DevServer;

namespace {

// One raw connection: what a hostile client sends is written byte for byte.
struct Raw
{
    QTcpSocket socket;
    explicit Raw(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool connected() { return socket.state() == QAbstractSocket::ConnectedState || socket.waitForConnected(3000); }
    // The status of the answer that arrives within ms (0: none, the connection closed or silent).
    int status(int ms)
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !got.contains("\r\n")) {
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                if (socket.state() != QAbstractSocket::ConnectedState)
                    break;
            got += socket.readAll();
        }
        const auto m = QRegularExpression(QStringLiteral("^HTTP/1\\.1 (\\d{3})")).match(QString::fromLatin1(got));
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }
    bool closedWithin(int ms)
    {
        if (socket.state() == QAbstractSocket::UnconnectedState)
            return true;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && socket.state() != QAbstractSocket::UnconnectedState) {
            socket.waitForReadyRead(50);
            socket.readAll();
        }
        return socket.state() == QAbstractSocket::UnconnectedState;
    }
};

qint64 peakKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

QByteArray signInBody(const QString &user, const QString &password)
{
    return QStringLiteral(R"({"username":"%1","password":"%2","deviceId":"TN-LIMITS"})").arg(user, password).toUtf8();
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;

private slots:
    void init()
    {
        // Freed memory stays in AddressSanitizer's quarantine; kept small, the server's peak is its own.
        qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":quarantine_size_mb=4");
        DevServer::Options o;
        o.extraArgs = {QStringLiteral("--header-timeout-ms"), QStringLiteral("700"),
                       QStringLiteral("--body-stall-ms"), QStringLiteral("700"),
                       QStringLiteral("--idle-timeout-ms"), QStringLiteral("1500"),
                       QStringLiteral("--max-connections-per-address"), QStringLiteral("32"),
                       QStringLiteral("--free-sign-in-failures"), QStringLiteral("3"),
                       QStringLiteral("--free-sign-in-failures-per-address"), QStringLiteral("30"),
                       QStringLiteral("--pbkdf2-iterations"), QStringLiteral("60000")};
        m_server = std::make_unique<DevServer>(o);
        QVERIFY(m_server->start());
    }
    void cleanup() { m_server.reset(); }

    // A body over its route's limit is answered as soon as its size is declared; what the client still
    // sends is not kept: four 100 MB bodies at once leave the server's peak memory far below their size.
    void bodiesRefusedBeforeTheyArrive()
    {
        const struct { const char *head; int status; } cases[] = {
            {"POST /auth/token HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 104857600\r\n\r\n", 413},
            {"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 20000000\r\n\r\n", 413},
            {"POST //ai//transcribe HTTP/1.1\r\nHost: x\r\nContent-Length: 30000000\r\n\r\n", 413},
            {"PUT /notes/1 HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 3000000\r\n\r\n", 413},
            {"POST /notes HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", 411},
            {"POST /notes HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", 400},
        };
        for (const auto &c : cases) {
            Raw raw(m_server->port());
            QVERIFY(raw.connected());
            raw.socket.write(c.head);
            QVERIFY2(raw.status(3000) == c.status, c.head);
        }
        // Within the limits the body is awaited: no answer yet.
        Raw upload(m_server->port());
        QVERIFY(upload.connected());
        upload.socket.write("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 4000000\r\n\r\n");
        QCOMPARE(upload.status(300), 0);

        const qint64 pid = m_server->pid();
        QVERIFY(m_server->request("GET", "/").status == 200);
        const qint64 before = peakKiB(pid);
        QVERIFY(before > 0);
        std::vector<std::unique_ptr<Raw>> senders;
        for (int i = 0; i < 4; ++i) {
            senders.push_back(std::make_unique<Raw>(m_server->port()));
            QVERIFY(senders.back()->connected());
            senders.back()->socket.write("POST /auth/token HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                         "Content-Length: 104857600\r\n\r\n");
        }
        const QByteArray chunk(1024 * 1024, '{');
        qint64 sent[4] = {};
        QElapsedTimer clock;
        clock.start();
        for (bool going = true; going && clock.elapsed() < 20000;) {
            going = false;
            for (int i = 0; i < 4; ++i) {
                QTcpSocket &s = senders[i]->socket;
                if (s.state() != QAbstractSocket::ConnectedState || sent[i] >= 100LL * 1024 * 1024)
                    continue;
                going = true;
                if (s.bytesToWrite() < 4 * chunk.size()) {
                    s.write(chunk);
                    sent[i] += chunk.size();
                }
                s.waitForBytesWritten(5);
                s.readAll();
            }
        }
        const qint64 grewMiB = (peakKiB(pid) - before) / 1024;
        QVERIFY2(grewMiB < 64, qPrintable(QStringLiteral("peak grew by %1 MiB").arg(grewMiB)));
        QCOMPARE(m_server->request("GET", "/").status, 200);
    }

    // Headers that never end and a body that stops are answered 408 and closed; an idle connection is
    // closed; meanwhile other clients are served.
    void slowAndIdleConnectionsClosed()
    {
        Raw headers(m_server->port()), body(m_server->port()), idle(m_server->port());
        QVERIFY(headers.connected() && body.connected() && idle.connected());
        headers.socket.write("GET /notes HTTP/1.1\r\nHost: x\r\n");
        body.socket.write("POST /notes HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"title\":");
        QCOMPARE(m_server->request("GET", "/").status, 200);
        QCOMPARE(headers.status(5000), 408);
        QCOMPARE(body.status(5000), 408);
        QVERIFY(headers.closedWithin(4000));
        QVERIFY(body.closedWithin(4000));
        QVERIFY(idle.closedWithin(6000));
        // A kept-alive connection serves several requests before its idle time runs out.
        Raw keep(m_server->port());
        QVERIFY(keep.connected());
        for (int i = 0; i < 3; ++i) {
            keep.socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
            QCOMPARE(keep.status(3000), 200);
            QTest::qWait(500);
        }
    }

    // More connections from one address than the cap are refused with 503 until one closes.
    void connectionsPerAddressCapped()
    {
        std::vector<std::unique_ptr<Raw>> held;
        for (int i = 0; i < 32; ++i) {
            held.push_back(std::make_unique<Raw>(m_server->port()));
            QVERIFY(held.back()->connected());
        }
        QTest::qWait(200);
        Raw over(m_server->port());
        QVERIFY(over.connected());
        QCOMPARE(over.status(3000), 503);
        held.front()->socket.abort();
        QTest::qWait(300);
        Raw after(m_server->port());
        QVERIFY(after.connected());
        after.socket.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        QCOMPARE(after.status(3000), 200);
    }

    // Twenty wrong sign-ins at once: other requests are answered while they are being checked, and after
    // three failures an account's attempts wait, the right password too (it still signs in).
    void signInFloodNeitherBlocksNorRacesOn()
    {
        const DevServer::Account alice = m_server->createUser(QStringLiteral("alice"));
        QVERIFY(!alice.token.isEmpty());
        std::vector<std::unique_ptr<Raw>> flood;
        for (int i = 0; i < 20; ++i) {
            flood.push_back(std::make_unique<Raw>(m_server->port()));
            QVERIFY(flood.back()->connected());
            const QByteArray body = signInBody(QStringLiteral("mallory%1").arg(i), QStringLiteral("wrong"));
            flood.back()->socket.write("POST /auth/token HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                       "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            flood.back()->socket.flush();
        }
        QTest::qWait(100);  // all twenty reach the server before the next request
        // Served while the flood is being hashed.
        const auto other = m_server->request("GET", "/notes", {}, DevServer::auth(alice));
        QCOMPARE(other.status, 200);
        const auto answeredYet = std::count_if(flood.begin(), flood.end(), [](const auto &raw) { return raw->socket.bytesAvailable() > 0; });
        QVERIFY2(answeredYet < 20, "the whole flood was answered before another client was");
        for (auto &raw : flood)
            QCOMPARE(raw->status(30000), 401);
        flood.clear();

        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_server->requestRaw("POST", "/auth/token", signInBody(QStringLiteral("alice"), QStringLiteral("nope")),
                                          "application/json").status, 401);
        QElapsedTimer waited;
        waited.start();
        const auto slowed = m_server->requestRaw("POST", "/auth/token", signInBody(QStringLiteral("alice"), QStringLiteral("secret123")),
                                                 "application/json");
        QCOMPARE(slowed.status, 200);
        QVERIFY2(waited.elapsed() >= 900, qPrintable(QStringLiteral("answered after %1 ms").arg(waited.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
