// The stand-in server under hostile traffic over loopback: bodies refused before they arrive, slow and
// idle connections closed, a cap per address, sign-in floods that neither block other clients nor go on
// at full speed, and hub connections that stop reading closed before their backlog grows.
#include "dev_server.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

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

// A text frame as a client sends it (masked).
QByteArray clientFrame(const QByteArray &payload)
{
    QByteArray f(1, char(0x81));
    const quint64 n = quint64(payload.size());
    if (n < 126) {
        f.append(char(0x80 | n));
    } else if (n < 65536) {
        f.append(char(0x80 | 126));
        f.append(char(n >> 8)).append(char(n & 0xff));
    } else {
        f.append(char(0x80 | 127));
        for (int i = 7; i >= 0; --i)
            f.append(char((n >> (8 * i)) & 0xff));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        f.append(char(payload[i] ^ mask[i % 4]));
    return f;
}

QByteArray joinMessage(qint64 noteId, const char *name)
{
    return "{\"type\":1,\"invocationId\":\"1\",\"target\":\"JoinNote\",\"arguments\":[" + QByteArray::number(noteId)
           + ",\"" + name + "\"]}\x1e";
}

// A hub client over a raw socket that joins a note and then reads nothing more: Qt takes at most 4 KiB into
// its buffer and then leaves the rest to the kernel, whose window fills, so the server has to keep what it
// sends.
struct StalledHub
{
    Raw raw;
    explicit StalledHub(quint16 port) : raw(port) { raw.socket.setReadBufferSize(4096); }
    bool join(const QString &token, qint64 noteId)
    {
        if (!raw.connected())
            return false;
        raw.socket.write("GET /hubs/notes HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                         "Authorization: Bearer " + token.toUtf8() + "\r\n\r\n");
        QByteArray got;
        QDeadlineTimer deadline(10000);
        auto readUntil = [&](const QByteArray &what) {
            while (!got.contains(what) && !deadline.hasExpired()) {
                raw.socket.waitForReadyRead(50);
                got += raw.socket.readAll();
            }
        };
        readUntil("\r\n\r\n");
        raw.socket.write(clientFrame("{\"protocol\":\"json\",\"version\":1}\x1e"));
        raw.socket.write(clientFrame(joinMessage(noteId, "stalled")));
        readUntil("\"invocationId\":\"1\"");
        return got.startsWith("HTTP/1.1 101") && got.contains("\"invocationId\":\"1\"");
    }
};

// A hub client that reads everything (a QWebSocket), keeping the texts of the messages it got.
struct ReadingHub
{
    QWebSocket socket;
    QByteArray received;
    bool join(const DevServer &server, const QString &token, qint64 noteId)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            received += t.size() > 4096 ? QByteArray("<long>") : t.toUtf8();
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/hubs/notes").arg(server.port())));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        socket.open(request);
        QDeadlineTimer deadline(10000);
        while (socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
            QTest::qWait(10);
        socket.sendTextMessage(QStringLiteral("{\"protocol\":\"json\",\"version\":1}\x1e"));
        if (noteId)
            socket.sendTextMessage(QString::fromUtf8(joinMessage(noteId, "reading")));
        while (!received.contains("\"invocationId\":\"1\"") && noteId && !deadline.hasExpired())
            QTest::qWait(10);
        return socket.state() == QAbstractSocket::ConnectedState && (!noteId || received.contains("\"invocationId\""));
    }
};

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
                       QStringLiteral("--pbkdf2-iterations"), QStringLiteral("60000"),
                       QStringLiteral("--hub-max-unsent-bytes"), QStringLiteral("1048576")};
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

    // A hub connection that joined a note and stopped reading, while that note keeps changing (over the hub
    // from another connection of the user, or over REST from another device): the server closes it once more
    // than its limit waits unsent, and goes on serving the others, a connection that reads the same note among
    // them.
    void hubConnectionThatStopsReadingClosed()
    {
        const DevServer::Account alice = m_server->createUser(QStringLiteral("alice"));
        const DevServer::Account other = m_server->signIn(QStringLiteral("alice"), alice.password, QStringLiteral("TN-OTHER"));
        const DevServer::Account third = m_server->signIn(QStringLiteral("alice"), alice.password, QStringLiteral("TN-THIRD"));
        QVERIFY(!alice.token.isEmpty() && !other.token.isEmpty() && !third.token.isEmpty());
        QCborMap draft{{QStringLiteral("id"), 0}, {QStringLiteral("title"), QStringLiteral("Shared")},
                       {QStringLiteral("content"), QStringLiteral("start")},
                       {QStringLiteral("createdAt"), QStringLiteral("2026-05-01T09:00:00.000Z")}};
        const auto created = m_server->request("POST", QStringLiteral("/notes"), draft, DevServer::auth(alice));
        QCOMPARE(created.status, 201);
        const qint64 id = created.json.toMap().value(QStringLiteral("id")).toInteger();
        auto hubConnections = [&] {
            return m_server->request("GET", QStringLiteral("/_test/hub")).json.toMap().value(QStringLiteral("connections")).toInteger();
        };

        ReadingHub sender;
        QVERIFY(sender.join(*m_server, alice.token, 0));  // the same user and device, another connection
        auto hubEdit = [&](const QByteArray &content) {
            sender.socket.sendTextMessage(QString::fromUtf8("{\"type\":1,\"target\":\"UpdateNoteContent\",\"arguments\":["
                                                            + QByteArray::number(id) + ",\"" + content + "\"]}\x1e"));
        };
        auto restEdit = [&](const QByteArray &content) {
            QCborMap note = draft;
            note.insert(QStringLiteral("content"), QString::fromLatin1(content));
            QCOMPARE(m_server->request("PUT", QStringLiteral("/notes/%1").arg(id), note, DevServer::auth(other)).status, 200);
        };
        const struct
        {
            const char *name;
            std::function<void(const QByteArray &)> edit;
        } loads[] = {{"hub", hubEdit}, {"rest", restEdit}};
        for (const auto &load : loads) {
            ReadingHub reader;
            QVERIFY2(reader.join(*m_server, third.token, id), load.name);
            StalledHub stalled(m_server->port());
            QVERIFY2(stalled.join(alice.token, id), load.name);
            QTRY_COMPARE_WITH_TIMEOUT(hubConnections(), 3, 5000);  // the last round's reader may still be leaving

            const QByteArray content(64 * 1024, 'x');
            int sent = 0;
            for (; sent < 1000 && hubConnections() == 3; ++sent) {
                load.edit(content);
                QTest::qWait(5);
            }
            QVERIFY2(hubConnections() == 2, qPrintable(QStringLiteral("%1: still open after %2 edits").arg(load.name).arg(sent)));
            // At the socket too: what the kernel still holds drains, then the connection ends.
            stalled.raw.socket.setReadBufferSize(0);
            QVERIFY2(stalled.raw.closedWithin(10000), load.name);

            // The server goes on: the reading connection gets the next edit.
            QCOMPARE(m_server->request("GET", QStringLiteral("/")).status, 200);
            load.edit("last");
            QTRY_VERIFY2_WITH_TIMEOUT(reader.received.contains("\"last\""), load.name, 10000);
            QCOMPARE(reader.socket.state(), QAbstractSocket::ConnectedState);
        }
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
