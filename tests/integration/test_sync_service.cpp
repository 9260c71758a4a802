// The hub client against a loopback hub whose answers each test scripts: handshake, invocations, events and
// the faults a real hub cannot be made to show on demand.
#include "test_sync_service_support.h"

#include <QSignalSpy>
#include <QTimer>

using namespace tavrix;
using namespace tavrix::test;

namespace {

using Hub = ScriptedHub;

// Every event the service hands on, one line each.
struct Events
{
    // Lines stay in order of arrival and repeats are kept, so a comparison with the whole list
    // also catches an event delivered twice or out of order.
    QStringList seen;
    // Only events that arrive after construction are recorded, so tests build this before the hub
    // sends. The lambdas hold this object's address while sync is their context, so the object
    // must not be copied or moved.
    explicit Events(SyncService &sync)
    {
        QObject::connect(&sync, &SyncService::noteUpdated, &sync, [this](const Note &n) {
            seen << QStringLiteral("noteUpdated %1 %2").arg(n.id).arg(n.title);
        });
        QObject::connect(&sync, &SyncService::noteDeleted, &sync,
                         [this](qint64 id) { seen << QStringLiteral("noteDeleted %1").arg(id); });
        QObject::connect(&sync, &SyncService::presenceUpdate, &sync,
                         [this](const QStringList &names) { seen << QStringLiteral("presence ") + names.join(u','); });
        QObject::connect(&sync, &SyncService::contentUpdate, &sync, [this](qint64 id, const QString &content) {
            seen << QStringLiteral("content %1 %2").arg(id).arg(content);
        });
    }
};

// Carries createdAt because a note without it is rejected as unparsable; see the "note without
// createdAt" row.
const QString kNote = QStringLiteral("{\"id\":4,\"title\":\"T\",\"createdAt\":\"2026-05-01T09:00:00.000Z\"}");

} // namespace

// Tests that need a hub call listen() first and build the service from baseUrl() afterwards.
// runTask gives back the text of the error a task raised, or an empty string when it finished
// normally, so comparing with QString() means "no error".
class TestSyncService : public QObject
{
    Q_OBJECT

    // A connected service on a fresh hub.
    void connectTo(SyncService &sync, Hub &hub, const QString &token = QStringLiteral("tok"))
    {
        // The timings go in before connect, so a test that needs other values has to change
        // m_timings before it calls this helper.
        sync.setTimings(m_timings);
        QCOMPARE(runTask(sync.connect(token)), QString());
        QVERIFY(sync.isConnected());
        QVERIFY(hub.last());
    }

    HubTimings m_timings = fastTimings();

private slots:
    // Qt Test runs this before every test function and every data row. Several tests overwrite
    // single timings, and without the reset their values would leak into whatever runs next on the
    // same object.
    void init() { m_timings = fastTimings(); }

    void hubAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("hub");
        QTest::newRow("http") << "http://127.0.0.1:5000" << "ws://127.0.0.1:5000/hubs/notes";
        QTest::newRow("https") << "https://notes.example.com" << "wss://notes.example.com/hubs/notes";
        // The base path is kept and its trailing slash is not doubled: "/api/" gives
        // "/api/hubs/notes", not "/api//hubs/notes".
        QTest::newRow("path and slash") << "https://example.com/api/" << "wss://example.com/api/hubs/notes";
        // Scheme and host come out in lower case and the explicit port survives, so the mapping
        // from https to wss must not depend on the case of the input.
        QTest::newRow("capitals") << "HTTPS://Example.com:8443" << "wss://example.com:8443/hubs/notes";
    }

    void hubAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, hub);
        QCOMPARE(SyncService::hubUrl(base).toString(), hub);
    }

    void connectsWithBearerAndHandshake()
    {
        // Created before the connection is made, since the line checked at the end is written
        // while connecting.
        SyncLog log;
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub, QStringLiteral("secret-token"));
        const auto c = hub.last();
        QCOMPARE(c->path, QStringLiteral("/hubs/notes"));
        QCOMPARE(c->authorization, QByteArray("Bearer secret-token"));
        // The handshake must be the very first record on the socket; the SignalR protocol allows
        // no other message before it.
        QCOMPARE(c->records.first(), QStringLiteral("{\"protocol\":\"json\",\"version\":1}"));
        // The whole log is compared, so a successful connect may write this one line and nothing
        // else.
        QCOMPARE(log.lines(), QStringList{"[Sync] SignalR Connected"});
    }

    void invocationsWaitForTheirCompletion()
    {
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        const auto c = hub.last();

        QCOMPARE(runTask(sync.joinNote(5)), QString());
        // Quotes, a newline and a non-ASCII letter are in the text so that the comparison below
        // also covers JSON escaping: the quotes and the newline show up as escapes, while ğ stays
        // as it is.
        QCOMPARE(runTask(sync.sendContentUpdate(5, QStringLiteral("ğ \"x\"\n"))), QString());
        QCOMPARE(runTask(sync.leaveNote(5)), QString());
        QCOMPARE(c->invocations(), (QStringList{"JoinNote [5,\"Current Device\"]",
                                                "UpdateNoteContent [5,\"ğ \\\"x\\\"\\n\"]", "LeaveNote [5]"}));

        // Not finished before the hub completes it.
        hub.held = {QStringLiteral("JoinNote")};
        // A QCoro task starts running when the function is called, so the invocation goes out
        // here, before anything awaits the result.
        QCoro::Task<> join = sync.joinNote(6);
        QVERIFY(hub.waitForRecord(c, QStringLiteral("JoinNote")));
        // Running the event loop for a while gives a call that finishes too early the chance to
        // show itself; checking isReady() at once would prove little.
        QTest::qWait(50);
        QVERIFY(!join.isReady());
        hub.complete(c);
        QCOMPARE(runTask(std::move(join)), QString());

        // An error completion raises to the caller; the connection goes on.
        hub.invocationErrors.insert(QStringLiteral("UpdateNoteContent"), QStringLiteral("note not found"));
        // The hub's error text reaches the caller unchanged, with no prefix. Compare the broken
        // completions further down, which fail every waiting call and cost the connection.
        QCOMPARE(runTask(sync.sendContentUpdate(6, QStringLiteral("x"))), QStringLiteral("note not found"));
        QVERIFY(sync.isConnected());
        QCOMPARE(runTask(sync.leaveNote(6)), QString());
    }

    void eventsAndTheirArgumentChecks_data()
    {
        // An empty "seen" means no signal may be emitted, and an empty "logged" means no parse
        // error may be logged. A filled "logged" is compared as a prefix only, because the
        // parser's own wording may follow the colon.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("logged");

        // Surplus arguments are ignored, so a hub that appends one does not break the client.
        QTest::newRow("note updated") << "NoteUpdated" << "[" + kNote + ",\"extra\"]" << "noteUpdated 4 T" << "";
        QTest::newRow("capitalised note keys")
            << "NoteUpdated" << "[{\"Id\":4,\"Title\":\"T\",\"CreatedAt\":\"2026-05-01T09:00:00Z\"}]" << "noteUpdated 4 T" << "";
        QTest::newRow("note without createdAt")
            << "NoteUpdated" << "[{\"id\":4,\"title\":\"T\"}]" << "" << "[Sync] Error parsing NoteUpdated: Note tarih null";
        QTest::newRow("note not an object")
            << "NoteUpdated" << "[\"x\"]" << "" << "[Sync] Error parsing NoteUpdated: ";
        // Too few arguments are skipped without a log line, here and in the "deleted without
        // arguments" and "content with id only" rows. An argument that is present but has the
        // wrong type is logged.
        QTest::newRow("note without arguments") << "NoteUpdated" << "[]" << "" << "";
        QTest::newRow("deleted") << "NoteDeleted" << "[7]" << "noteDeleted 7" << "";
        // Ids are not converted from text: "7" is refused although it would read as a number.
        QTest::newRow("deleted with text id") << "NoteDeleted" << "[\"7\"]" << "" << "[Sync] Error parsing NoteDeleted: ";
        QTest::newRow("deleted without arguments") << "NoteDeleted" << "[]" << "" << "";
        // Elements of the list are turned into text instead of being refused, so 2 becomes "2" and
        // null becomes "null". Only an argument that is no list at all, as in the next row, counts
        // as an error.
        QTest::newRow("presence") << "PresenceUpdate" << "[[\"a\",2,null]]" << "presence a,2,null" << "";
        QTest::newRow("presence not a list") << "PresenceUpdate" << "[\"a\"]" << "" << "[Sync] Error parsing PresenceUpdate: ";
        QTest::newRow("content") << "ContentUpdate" << "[5,\"hello\",1]" << "content 5 hello" << "";
        QTest::newRow("content with id only") << "ContentUpdate" << "[5]" << "" << "";
        QTest::newRow("content with text id") << "ContentUpdate" << "[\"5\",\"x\"]" << "" << "[Sync] Error parsing ContentUpdate: ";
        QTest::newRow("content not text") << "ContentUpdate" << "[5,null]" << "" << "[Sync] Error parsing ContentUpdate: ";
        // A target without a handler is ignored silently and leaves no parse error.
        QTest::newRow("unknown method") << "Shout" << "[1]" << "" << "";
    }

    void eventsAndTheirArgumentChecks()
    {
        QFETCH(QString, target);
        QFETCH(QString, arguments);
        QFETCH(QString, seen);
        QFETCH(QString, logged);

        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        Events events(sync);
        SyncLog log;
        Hub::sendEvent(hub.last(), target, arguments);
        // Records on one socket are handled in order, so once 999 has arrived the record before it
        // has been dealt with. That lets the rows that expect nothing end without a fixed wait.
        Hub::sendEvent(hub.last(), QStringLiteral("NoteDeleted"), QStringLiteral("[999]"));  // marks the end
        QTRY_VERIFY(events.seen.contains(QStringLiteral("noteDeleted 999")));
        // The marker is taken out again before the comparison. This works because no row uses the
        // id 999 itself.
        events.seen.removeAll(QStringLiteral("noteDeleted 999"));

        QCOMPARE(events.seen, seen.isEmpty() ? QStringList() : QStringList{seen});
        const QStringList errors = log.linesWith(QStringLiteral("[Sync] Error parsing"));
        if (logged.isEmpty()) {
            QCOMPARE(errors, QStringList());
        } else {
            QCOMPARE(errors.size(), 1);
            // Prefix match, since the rows give the text only as far as the colon or the known
            // reason.
            QVERIFY2(errors.first().startsWith(logged), qPrintable(errors.first()));
        }
    }

    void recordsSplitAndJoinedAcrossMessages()
    {
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        Events events(sync);
        const auto c = hub.last();
        // In these strings '|' ends a record. The first message holds a whole event, a ping (type
        // 6) and the start of a third record cut inside the key "target"; the client has to keep
        // that remainder until the next message completes it.
        Hub::sendRaw(c, QStringLiteral("{\"type\":1,\"target\":\"NoteDeleted\",\"arguments\":[1]}|{\"type\":6}|{\"type\":1,\"tar"));
        Hub::sendRaw(c, QStringLiteral("get\":\"NoteDeleted\",\"arguments\":[2]}|"));
        // Deletion 1 must not be repeated when the remainder is completed, and the ping in between
        // must not yield an event.
        QTRY_COMPARE(events.seen, (QStringList{"noteDeleted 1", "noteDeleted 2"}));
    }

    void malformedRecordIsDroppedAndTheConnectionLives()
    {
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        Events events(sync);
        SyncLog log;
        // Three bad records come before a good one: text that is not JSON, an invocation without a
        // target, and a type given as text. The good record in the same message shows that parsing
        // goes on after each drop.
        Hub::sendRaw(hub.last(), QStringLiteral("not json|{\"type\":1,\"arguments\":[]}|{\"type\":\"1\"}|{\"type\":1,\"target\":\"NoteDeleted\",\"arguments\":[3]}|"));
        QTRY_COMPARE(events.seen, QStringList{"noteDeleted 3"});
        QCOMPARE(log.linesWith(QStringLiteral("[Sync] Malformed hub message dropped")).size(), 3);
        QVERIFY(sync.isConnected());
        // A single connection on the hub's side rules out that the client dropped the socket and
        // quietly came back.
        QCOMPARE(hub.connections().size(), 1);
        QCOMPARE(runTask(sync.joinNote(1)), QString());
    }

    // A completion that breaks the protocol cannot finish its call: every waiting call fails with the reason,
    // the connection is dropped and built again, and later calls work.
    void brokenCompletionFailsTheCallsAndDropsTheConnection_data()
    {
        QTest::addColumn<QString>("completion");  // %1: the invocation id of the held call
        QTest::newRow("error a number") << "{\"type\":3,\"invocationId\":\"%1\",\"error\":42}";
        QTest::newRow("error an object") << "{\"type\":3,\"invocationId\":\"%1\",\"error\":{\"code\":1}}";
        // Each field would be valid alone; a completion may carry a result or an error but not
        // both.
        QTest::newRow("result and error") << "{\"type\":3,\"invocationId\":\"%1\",\"result\":true,\"error\":\"x\"}";
        // The placeholder stands without quotes here, so the id is no longer a JSON string
        // although it belongs to a real call.
        QTest::newRow("id not text") << "{\"type\":3,\"invocationId\":%1,\"result\":null}";
    }
    void brokenCompletionFailsTheCallsAndDropsTheConnection()
    {
        QFETCH(QString, completion);
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        QSignalSpy reconnecting(sync.connection(), &HubConnection::reconnecting);
        const auto first = hub.last();
        QCOMPARE(runTask(sync.joinNote(8)), QString());

        // Two calls are held although the bad completion names only one, to show that the other
        // waiting call fails as well.
        hub.held = {QStringLiteral("UpdateNoteContent"), QStringLiteral("LeaveNote")};
        QCoro::Task<> update = sync.sendContentUpdate(8, QStringLiteral("typed"));
        QCoro::Task<> leave = sync.leaveNote(8);
        // LeaveNote was sent second, so its arrival means that both calls have reached the hub and
        // are pending.
        QVERIFY(hub.waitForRecord(first, QStringLiteral("LeaveNote")));
        // The id is read from the record the client really sent. With an invented id the test
        // could not tell a broken completion from one that belongs to no call.
        const auto held = hub::parseMessage(first->records.filter(QStringLiteral("UpdateNoteContent")).constFirst());
        QVERIFY(held && held->invocationId);

        SyncLog log;
        Hub::sendRaw(first, completion.arg(*held->invocationId) + QLatin1Char('|'));
        const QString updateError = runTask(std::move(update), 3000);
        QVERIFY2(updateError.startsWith(QStringLiteral("Invalid completion from the hub: ")), qPrintable(updateError));
        // The call that was not named fails with the very same text, so both callers learn the
        // real reason and not a general "connection closed".
        QCOMPARE(runTask(std::move(leave), 3000), updateError);
        // One log line for the fault, not one for each failed call.
        QCOMPARE(log.linesWith(QStringLiteral("[Sync] Invalid completion from the hub")).size(), 1);

        QCOMPARE(reconnecting.size(), 1);
        QTRY_VERIFY(!first->open);
        QVERIFY(hub.waitForConnections(2));
        QTRY_VERIFY(sync.isConnected());
        hub.held.clear();
        QCOMPARE(runTask(sync.joinNote(9)), QString());
        // Only the last invocation is compared, so a join sent by the reconnection itself would
        // not disturb the check.
        QCOMPARE(hub.last()->invocations().constLast(), QStringLiteral("JoinNote [9,\"Current Device\"]"));
    }

    void callsOutsideAConnectionSendNothing()
    {
        Hub hub;
        QVERIFY(hub.listen());
        hub.handshakeReply.clear();  // the handshake hangs: connecting
        SyncService sync(hub.baseUrl());
        sync.setTimings(m_timings);

        // Before the first connect a call returns without error and opens nothing; the connection
        // count at the end of the test is still one.
        QCOMPARE(runTask(sync.joinNote(5)), QString());  // no connection at all
        QCoro::Task<> connecting = sync.connect(QStringLiteral("tok"));
        QVERIFY(hub.waitForConnections(1));
        // Once the client's handshake record has arrived, the client is waiting for a reply that
        // does not come, which holds it in the connecting state.
        QVERIFY(hub.waitForRecord(hub.last(), QStringLiteral("protocol")));
        QVERIFY(!sync.isConnected());
        QCOMPARE(runTask(sync.joinNote(5)), QString());
        QCOMPARE(runTask(sync.sendContentUpdate(5, QStringLiteral("x"))), QString());
        // The missing handshake reply is sent by hand: an empty object means success and lets the
        // pending connect finish.
        Hub::sendRaw(hub.last(), QStringLiteral("{}|"));
        QCOMPARE(runTask(std::move(connecting)), QString());
        QVERIFY(sync.isConnected());
        QTest::qWait(50);
        // Calls made while connecting are dropped, not queued: neither the join nor the content
        // turns up after the handshake.
        QCOMPARE(hub.last()->invocations(), QStringList());

        sync.disconnect();
        // The state changes within disconnect() itself, while the hub sees the socket close a
        // little later, hence the waiting check further down.
        QVERIFY(!sync.isConnected());
        QCOMPARE(runTask(sync.sendContentUpdate(5, QStringLiteral("x"))), QString());
        QCOMPARE(runTask(sync.leaveNote(5)), QString());
        QTRY_VERIFY(!hub.last()->open);
        QCOMPARE(hub.last()->invocations(), QStringList());
        QTest::qWait(200);  // past every reconnect wait: disconnect means no reconnection
        QCOMPARE(hub.connections().size(), 1);
    }

    void connectTwiceLeavesOneConnection()
    {
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        sync.setTimings(m_timings);
        QCoro::Task<> first = sync.connect(QStringLiteral("tok"));
        // The second connect begins before the first has finished. The test does not care which of
        // them wins, so the results are not compared; only one open connection may remain.
        QCoro::Task<> second = sync.connect(QStringLiteral("tok"));
        runTask(std::move(first));
        runTask(std::move(second));
        QVERIFY(sync.isConnected());
        QTRY_COMPARE(hub.openCount(), 1);

        // Connecting while connected replaces the connection, which is how a new token takes
        // effect.
        QCOMPARE(runTask(sync.connect(QStringLiteral("tok2"))), QString());
        QTRY_COMPARE(hub.openCount(), 1);
        QCOMPARE(hub.last()->authorization, QByteArray("Bearer tok2"));

        Events events(sync);
        // The event goes out on every socket that is still open. If an old connection were alive
        // and still wired to the service, "noteDeleted 8" would appear twice.
        for (const auto &c : hub.connections())
            if (c->open)
                Hub::sendEvent(c, QStringLiteral("NoteDeleted"), QStringLiteral("[8]"));
        QTRY_COMPARE(events.seen, QStringList{"noteDeleted 8"});
        QTest::qWait(100);
        QCOMPARE(events.seen.size(), 1);
        QTest::qWait(200);
        QCOMPARE(hub.openCount(), 1);  // the replaced connections did not come back
    }

    void failedStart_data()
    {
        QTest::addColumn<bool>("refuseUpgrade");
        QTest::addColumn<QString>("handshakeReply");
        QTest::addColumn<QString>("error");
        // A refused upgrade is reported in the same words as a close with status 1008, so the
        // expected text speaks of a close although no WebSocket was ever open.
        QTest::newRow("upgrade refused") << true << "{}" << "WebSocket closed with status code: 1008 (Unauthorized).";
        QTest::newRow("handshake error")
            << false << "{\"error\":\"Requested protocol 'json' is not available.\"}"
            << "Server returned handshake error: Requested protocol 'json' is not available.";
        // Valid JSON, but not an object. The error column is a prefix, so what follows the colon
        // is left open.
        QTest::newRow("handshake garbage") << false << "[1]" << "Error parsing handshake response: ";
    }

    void failedStart()
    {
        QFETCH(bool, refuseUpgrade);
        QFETCH(QString, handshakeReply);
        QFETCH(QString, error);
        SyncLog log;
        Hub hub;
        QVERIFY(hub.listen());
        hub.upgrade = refuseUpgrade ? Hub::Upgrade::Refuse : Hub::Upgrade::Accept;
        hub.handshakeReply = handshakeReply;
        SyncService sync(hub.baseUrl());
        sync.setTimings(m_timings);
        // The failure shows only in the log and in isConnected(); a caller that looks at the task
        // alone sees success.
        QCOMPARE(runTask(sync.connect(QStringLiteral("tok"))), QString());  // never throws
        QVERIFY(!sync.isConnected());
        QVERIFY(sync.connection());  // kept, unconnected
        const QStringList lines = log.linesWith(QStringLiteral("[Sync] SignalR Connection Error: "));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("[Sync] SignalR Connection Error: ") + error), qPrintable(lines.first()));
        QTest::qWait(200);
        QCOMPARE(hub.connections().size(), 1);  // a failed start is not retried by itself
        // Opening a note starts one new connection (which fails the same way), and sends nothing.
        QCOMPARE(runTask(sync.joinNote(1)), QString());
        QVERIFY(hub.waitForConnections(2));
        QTest::qWait(200);
        // Exactly one more: the join opened the second connection, and its failure was not retried
        // within the wait either.
        QCOMPARE(hub.connections().size(), 2);
        QVERIFY(!sync.isConnected());
        QCOMPARE(hub.last()->invocations(), QStringList());
    }

    void startAgainstNoServerFails()
    {
        SyncLog log;
        Hub hub;
        QVERIFY(hub.listen());
        // The address is taken while the hub listens. After stopListening() nothing answers there,
        // so the connect fails at the socket, before any upgrade or handshake.
        const QString base = hub.baseUrl();
        hub.stopListening();
        SyncService sync(base);
        sync.setTimings(m_timings);
        QCOMPARE(runTask(sync.connect(QStringLiteral("tok"))), QString());
        QVERIFY(!sync.isConnected());
        QCOMPARE(log.linesWith(QStringLiteral("[Sync] SignalR Connection Error: ")).size(), 1);
    }

    void keepAliveAndSilentHub()
    {
        // Both values are set before connectTo, which passes them on. The client pings every 40 ms
        // and gives the hub up after 250 ms without a message.
        m_timings.keepAliveMs = 40;
        m_timings.serverTimeoutMs = 250;
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        const auto first = hub.last();
        QSignalSpy reconnecting(sync.connection(), &HubConnection::reconnecting);

        // A hub that pings keeps the connection past the time-out.
        QTimer hubPing;
        QObject::connect(&hubPing, &QTimer::timeout, [first] { Hub::sendRaw(first, QStringLiteral("{\"type\":6}|")); });
        hubPing.start(50);
        // 600 ms is more than twice the 250 ms time-out, so without the hub's ping every 50 ms the
        // connection would have been lost by now.
        QTest::qWait(600);
        QCOMPARE(reconnecting.size(), 0);
        // About 15 pings fit into 600 ms at 40 ms each; asking for 5 leaves room for a slow
        // machine.
        QVERIFY2(first->pings() >= 5, qPrintable(QString::number(first->pings())));

        // Silence is a lost connection; the client reconnects.
        hubPing.stop();
        QTRY_COMPARE_WITH_TIMEOUT(reconnecting.size(), 1, 3000);
        QCOMPARE(reconnecting.first().first().toString(),
                 QStringLiteral("Server timeout elapsed without receiving a message from the server."));
        QVERIFY(hub.waitForConnections(2));
        QTRY_VERIFY(sync.isConnected());
        QVERIFY(!first->open || QTest::qWaitFor([&] { return !first->open; }));
    }

    void closeMessage_data()
    {
        QTest::addColumn<QString>("close");
        QTest::addColumn<bool>("reconnects");
        QTest::addColumn<QString>("error");
        QTest::newRow("error") << "{\"type\":7,\"error\":\"boom\"}" << false << "Server returned an error on close: boom";
        // allowReconnect decides the outcome even when an error is given: the client reconnects
        // instead of reporting the connection as closed.
        QTest::newRow("error, reconnect allowed")
            << "{\"type\":7,\"error\":\"restarting\",\"allowReconnect\":true}" << true << "";
        QTest::newRow("plain") << "{\"type\":7}" << false << "";
    }

    void closeMessage()
    {
        QFETCH(QString, close);
        QFETCH(bool, reconnects);
        QFETCH(QString, error);
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        QSignalSpy closed(sync.connection(), &HubConnection::closed);
        QSignalSpy reconnected(sync.connection(), &HubConnection::reconnected);
        Hub::sendRaw(hub.last(), close + QLatin1Char('|'));
        if (reconnects) {
            QTRY_COMPARE(reconnected.size(), 1);
            QVERIFY(sync.isConnected());
            QCOMPARE(hub.connections().size(), 2);
        } else {
            QTRY_COMPARE(closed.size(), 1);
            QCOMPARE(closed.first().first().toString(), error);
            QVERIFY(!sync.isConnected());
            // Longer than the short waits in use here, so a reconnection that should not happen
            // would show up in the count.
            QTest::qWait(200);
            QCOMPARE(hub.connections().size(), 1);
        }
    }

    void lostConnectionReconnectsAndRejoinsTheOpenNote()
    {
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        QSignalSpy rejoined(&sync, &SyncService::rejoined);

        QCOMPARE(runTask(sync.joinNote(3)), QString());
        QCOMPARE(runTask(sync.joinNote(5)), QString());
        QCOMPARE(runTask(sync.leaveNote(3)), QString());  // not the open one: 5 stays open

        // A call waiting when the connection drops fails instead of hanging.
        hub.held = {QStringLiteral("UpdateNoteContent")};
        QCoro::Task<> waiting = sync.sendContentUpdate(5, QStringLiteral("x"));
        QVERIFY(hub.waitForRecord(hub.last(), QStringLiteral("UpdateNoteContent")));
        // abort() cuts the socket without a closing handshake, as a network failure would.
        hub.last()->socket->abort();
        QCOMPARE(runTask(std::move(waiting)),
                 QStringLiteral("Invocation canceled due to the underlying connection being closed."));

        QTRY_COMPARE(rejoined.size(), 1);
        const auto second = hub.last();
        QCOMPARE(hub.connections().size(), 2);
        QCOMPARE(second->authorization, QByteArray("Bearer tok"));
        // The complete list for the new connection: note 5 is joined, note 3 is not, and the
        // content update that failed is not sent again.
        QCOMPARE(second->invocations(), QStringList{"JoinNote [5,\"Current Device\"]"});

        // After leaving, a reconnection joins nothing.
        QCOMPARE(runTask(sync.leaveNote(5)), QString());
        second->socket->abort();
        // The rejoined signal comes after this reconnection too, although there is no open note to
        // join.
        QTRY_COMPARE(rejoined.size(), 2);
        QCOMPARE(hub.connections().size(), 3);
        QCOMPARE(hub.last()->invocations(), QStringList());
    }

    void reconnectionWaitsThenGivesUpUntilTheNextConnect()
    {
        m_timings.reconnectDelaysMs = {0, 60, 120, 180};
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        QSignalSpy closed(sync.connection(), &HubConnection::closed);

        // Refusal is switched on before the socket is cut, so that even the first attempt, which
        // has no wait, is turned away.
        hub.upgrade = Hub::Upgrade::Refuse;
        const auto first = hub.last();
        first->socket->abort();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        QCOMPARE(sync.connection()->state(), HubConnection::State::Disconnected);
        QCOMPARE(hub.connections().size(), 5);  // the first connection and four attempts
        const auto &cs = hub.connections();
        // cs[0] is the first connection and cs[1] the attempt without a wait, so checking starts
        // at cs[2]. For i = 2 the wait is reconnectDelaysMs[1] = 60 and the gap must be at least
        // 55 ms; for i = 4 it is 180 and 175. The 5 ms allow for timer rounding.
        for (int i = 2; i < 5; ++i) {
            const qint64 gap = cs[i]->openedAtMs - cs[i - 1]->openedAtMs;
            QVERIFY2(gap >= m_timings.reconnectDelaysMs[i - 1] - 5, qPrintable(QStringLiteral("attempt %1 after %2 ms").arg(i).arg(gap)));
        }
        QTest::qWait(300);
        QCOMPARE(hub.connections().size(), 5);

        hub.upgrade = Hub::Upgrade::Accept;
        QCOMPARE(runTask(sync.connect(QStringLiteral("tok"))), QString());
        QVERIFY(sync.isConnected());
    }

    // Only a connection that lasted starts the waits again: one lost right after its handshake goes on with
    // the next wait. The hub here accepts every connection; the client drops each at the given age.
    void lostConnectionsCountAttemptsUnlessTheyLasted_data()
    {
        QTest::addColumn<int>("ageMs");
        QTest::addColumn<int>("minGapMs");  // between the second and the third connection
        QTest::addColumn<int>("maxGapMs");
        // The first loss uses up the 0 ms wait, so the second has to wait 1000 ms; 950 leaves some
        // tolerance.
        QTest::newRow("dies at once: next wait") << 0 << 950 << 60000;
        // An age of 400 ms is past stableAfterMs = 300, so the waits start again at 0 and the gap
        // is roughly the age itself. Without the restart it would be at least 400 + 1000 = 1400
        // ms, above the limit of 1200.
        QTest::newRow("lasted: first wait again") << 400 << 0 << 1200;
    }
    void lostConnectionsCountAttemptsUnlessTheyLasted()
    {
        QFETCH(int, ageMs);
        QFETCH(int, minGapMs);
        QFETCH(int, maxGapMs);
        m_timings.reconnectDelaysMs = {0, 1000, 1000, 1000};
        m_timings.stableAfterMs = 300;
        Hub hub;
        QVERIFY(hub.listen());
        SyncService sync(hub.baseUrl());
        connectTo(sync, hub);
        QSignalSpy reconnected(sync.connection(), &HubConnection::reconnected);
        QElapsedTimer since;
        since.start();
        for (int lost = 0; lost < 2; ++lost) {
            QTRY_VERIFY(sync.isConnected());
            // Time already spent since the last reconnection is subtracted, so the connection is
            // dropped at about the given age and not at that age plus the checks before it.
            QTest::qWait(std::max(0, ageMs - int(since.elapsed())));
            hub.last()->socket->abort();
            QVERIFY(hub.waitForConnections(lost + 2));
            // Waiting for the signal, not just for the socket, makes sure that the next round cuts
            // a connection whose handshake is complete.
            QTRY_COMPARE(reconnected.size(), lost + 1);
            since.restart();
        }
        const auto &cs = hub.connections();
        QCOMPARE(cs.size(), 3);
        const qint64 gap = cs[2]->openedAtMs - cs[1]->openedAtMs;
        QVERIFY2(gap >= minGapMs && gap <= maxGapMs, qPrintable(QStringLiteral("%1 ms").arg(gap)));
    }
};

QTEST_GUILESS_MAIN(TestSyncService)
#include "test_sync_service.moc"
