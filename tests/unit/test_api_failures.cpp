// Transport failure kinds against sockets that refuse, never answer, never read or never complete the
// connection. Limits are a few hundred milliseconds.
#include "services/api_service.h"

#include "test_api_http_stub.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tavrix;
using namespace tavrix::test;
using namespace std::chrono_literals;

namespace {

// A port on which nothing listens.
quint16 closedPort()
{
    // Port 0 lets the kernel pick a free port. The probe closes when the function returns, after
    // its number was read, so a later connect to that port is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Accepts connections in the kernel but never reads or answers.
struct SilentServer
{
    QTcpServer server;
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        // The kernel still completes handshakes and buffers incoming bytes for a listening socket,
        // so a client connects and sends a small request, then waits for a reply that does not
        // come.
        server.pauseAccepting();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

// A listener whose accept queue is full: new connection attempts are never completed.
struct FullBacklogServer
{
    QTcpServer server;
    // Holds the only place in the accept queue, so it has to stay connected as long as the server
    // is in use.
    QTcpSocket filler;
    bool ready = false;
    FullBacklogServer()
    {
        // Has to come before listen(), which passes the size to the kernel. With a backlog of 0
        // Linux still queues one connection, and filler takes that place.
        server.setListenBacklogSize(0);
        server.listen(QHostAddress::LocalHost, 0);
        server.pauseAccepting();
        filler.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ready = filler.waitForConnected(2000);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

// Limits for one test: the phase under test gets the short value and the others long ones, so the
// failure kind tells which limit ran out. Account deletion has its own pair, 10 s here unless the
// test overrides it.
ApiTimeouts shortLimits(std::chrono::milliseconds connect, std::chrono::milliseconds send,
                        std::chrono::milliseconds receive)
{
    ApiTimeouts t;
    t.connect = connect;
    t.send = send;
    t.receive = receive;
    t.deleteAccountSend = 10s;
    t.deleteAccountReceive = 10s;
    return t;
}

} // namespace

// The tests run calls that are expected to fail through failureOf, which hands the failure back as
// a value to inspect, and check both its kind and the online or offline status it leaves behind.
class TestApiFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedConnection()
    {
        ApiService api;
        api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        const QSignalSpy spy(&api, &ApiService::statusChanged);
        const auto e = failureOf(api.getNotes());
        QVERIFY(e);
        QCOMPARE(e->operation(), QStringLiteral("getNotes"));
        // No reply arrived, so there is no HTTP status to report.
        QVERIFY(!e->statusCode());
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::connectionError));
        QCOMPARE(e->message(), QStringLiteral("HTTP GET /notes failed [connectionError]"));
        QVERIFY(e->message().toLower().contains(QStringLiteral("connectionerror")));
        QCOMPARE(api.status(), ApiStatus::offline);
        QCOMPARE(spy.count(), 1);

        // A second failure does not notify again.
        QVERIFY(failureOf(api.deleteNote(3)));
        QCOMPARE(spy.count(), 1);
    }

    void unresolvableHost()
    {
        ApiService api;
        // The top-level domain .invalid is reserved and never resolves, so the name lookup fails;
        // that counts as the same kind as a refused connection.
        api.setBaseUrl(QStringLiteral("http://no-such-host.invalid"));
        const auto e = failureOf(api.getCategories());
        QVERIFY(e);
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::connectionError));
        QCOMPARE(api.status(), ApiStatus::offline);
    }

    void silentServerTimesOutReceiving()
    {
        SilentServer silent;
        ApiService api;
        api.setBaseUrl(silent.baseUrl());
        api.setTimeouts(shortLimits(5s, 5s, 200ms));
        QElapsedTimer clock;
        clock.start();
        // The argument "x" does not show up in the failure message, which names only the method
        // and the path.
        const auto e = failureOf(api.getNotes(QStringLiteral("x")));
        QVERIFY(e);
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::receiveTimeout));
        QCOMPARE(e->message(), QStringLiteral("HTTP GET /notes failed [receiveTimeout]"));
        QVERIFY(!e->statusCode());
        // Below the 5 s connect and send limits, so neither of those can have ended the call.
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(api.status(), ApiStatus::offline);
    }

    void deleteAccountUsesItsOwnReceiveLimit()
    {
        SilentServer silent;
        ApiService api;
        api.setBaseUrl(silent.baseUrl());
        // The general receive limit of 30 s and the deletion send limit of 10 s are far longer
        // than the 200 ms set next, so that one runs out first.
        ApiTimeouts t = shortLimits(5s, 30s, 30s);
        t.deleteAccountReceive = 200ms;
        api.setTimeouts(t);
        const auto e = failureOf(api.deleteAccount());
        QVERIFY(e);
        QCOMPARE(e->operation(), QStringLiteral("deleteAccount"));
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::receiveTimeout));
        QCOMPARE(e->message(), QStringLiteral("HTTP DELETE /auth/account failed [receiveTimeout]"));
    }

    void bodyThatCannotBeSentTimesOutSending()
    {
        SilentServer silent;
        ApiService api;
        api.setBaseUrl(silent.baseUrl());
        // The peer never reads, so sending stalls once the socket buffers are full, and 300 ms
        // without progress end the call.
        api.setTimeouts(shortLimits(5s, 300ms, 5s));
        const QByteArray big(48 * 1024 * 1024, 'a');  // far beyond what loopback buffers hold
        const auto e = failureOf(api.uploadFile(big, QStringLiteral("big.bin")));
        QVERIFY(e);
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::sendTimeout));
        QCOMPARE(e->message(), QStringLiteral("HTTP POST /upload failed [sendTimeout]"));
    }

    void unansweredConnectTimesOutConnecting()
    {
        FullBacklogServer full;
        // Without the filler in the queue the connection would be completed, and the call would
        // run into another limit than the connect one.
        QVERIFY(full.ready);
        ApiService api;
        api.setBaseUrl(full.baseUrl());
        // Linux drops connection requests for a full queue instead of refusing them, so the
        // attempt stays pending until the 300 ms are over.
        api.setTimeouts(shortLimits(300ms, 5s, 5s));
        const auto e = failureOf(api.getCategories());
        QVERIFY(e);
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::connectionTimeout));
        QCOMPARE(e->message(), QStringLiteral("HTTP GET /categories failed [connectionTimeout]"));
        QCOMPARE(api.status(), ApiStatus::offline);
    }

    // A slow but steady upload is not a time-out: the send limit counts from the last progress.
    void sendLimitCountsFromLastProgress()
    {
        HttpStub slowPeer(256 * 1024);  // about 12 MB/s: two seconds for the body
        ApiService api;
        api.setBaseUrl(slowPeer.baseUrl());
        api.setTimeouts(shortLimits(5s, 800ms, 5s));
        const QByteArray big(24 * 1024 * 1024, 'b');
        slowPeer.enqueueJson(R"({"url":"u"})");
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(await(api.uploadFile(big, QStringLiteral("big.bin"))), std::optional<QString>(QStringLiteral("u")));
        QVERIFY2(clock.elapsed() > 800, "the upload finished within one limit and proves nothing");
        // The request body holds more than the bytes of the file, so a larger size also shows that
        // the whole upload arrived.
        QVERIFY(slowPeer.last().body.size() > big.size());
    }

    void reachabilityReturnsOnline()
    {
        HttpStub stub;
        ApiService api;
        const QSignalSpy spy(&api, &ApiService::statusChanged);
        api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        QVERIFY(failureOf(api.getNotes()));
        QCOMPARE(api.status(), ApiStatus::offline);

        api.setBaseUrl(stub.baseUrl());
        stub.enqueueJson("[]");
        await(api.getCategories());
        QCOMPARE(api.status(), ApiStatus::offline);  // only a note listing says the server is back
        stub.enqueueJson("[]");
        stub.enqueueJson("[]");
        await(api.getNotes());
        await(api.getNotes());
        QCOMPARE(api.status(), ApiStatus::online);
        // One change to offline and one back to online; the second listing finds the status
        // already online and adds no signal.
        QCOMPARE(spy.count(), 2);

        // A refusal by the server leaves it online.
        stub.enqueueJson(R"({"error":"boom"})", 500);
        // The failure carries a status of 500, which means the server was reached.
        QVERIFY(failureOf(api.getNotes()));
        QCOMPARE(api.status(), ApiStatus::online);

        // Offline after a time-out, then any answer of the server, a refusal included, brings it back.
        SilentServer silent;
        api.setBaseUrl(silent.baseUrl());
        // These limits stay in force after the address changes back below, so the stub has to
        // answer the update within 200 ms.
        api.setTimeouts(shortLimits(5s, 5s, 200ms));
        QCOMPARE(failureOf(api.getCategories())->kind(), std::optional<ApiFailureKind>(ApiFailureKind::receiveTimeout));
        QCOMPARE(api.status(), ApiStatus::offline);
        api.setBaseUrl(stub.baseUrl());
        stub.enqueueJson(R"({"error":"bad_note"})", 400);
        const auto refused = failureOf(api.updateNote(Note{}));
        QCOMPARE(refused->statusCode(), std::optional<int>(400));
        // The refused update switches the status to online by itself, while the successful
        // category list above left it offline.
        QCOMPARE(api.status(), ApiStatus::online);
    }

    // The server sends its status and part of the body, then closes: the connection stood, so this is no
    // connection error, and the status that arrived is kept.
    void replyCutOffAfterItsHead()
    {
        HttpStub stub;
        ApiService api;
        // Starts from offline, so that online at the end can only come from the reply that was cut
        // off.
        api.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        QVERIFY(failureOf(api.getNotes()));
        QCOMPARE(api.status(), ApiStatus::offline);

        api.setBaseUrl(stub.baseUrl());
        StubReply cut;
        // The array is left open after its first element, so what arrives is not complete JSON
        // either.
        cut.body = R"([{"id":1,"title":"a"},)";
        cut.cutOff = true;
        stub.enqueue(cut);
        const auto e = failureOf(api.getNotes());
        QVERIFY(e);
        QCOMPARE(e->statusCode(), std::optional<int>(200));
        QCOMPARE(e->kind(), std::optional<ApiFailureKind>(ApiFailureKind::unknown));
        // With a status at hand the message ends in the number in parentheses, not in the failure
        // kind in brackets.
        QCOMPARE(e->message(), QStringLiteral("HTTP GET /notes failed (200)"));
        QVERIFY(!isNetworkFailure(*e->kind()));
        QCOMPARE(api.status(), ApiStatus::online);
    }
};

// Runs the tests under a QCoreApplication: the network calls need an event loop but no display.
QTEST_GUILESS_MAIN(TestApiFailures)
#include "test_api_failures.moc"
