// The hub client against the stand-in notes server: two devices of one account sharing a note, REST changes
// arriving as events, and the server going away.
#include "dev_server.h"
#include "test_sync_service_support.h"

#include <QSignalSpy>

using namespace tavrix;
using namespace tavrix::test;

namespace {

// The notes API's fields as a CBOR map, which serves as a plain value tree for the request body. A
// new note is posted with id 0, and the server's answer supplies the real one.
QCborMap noteBody(qint64 id, const QString &title, const QString &content)
{
    QCborMap n;
    n.insert(QStringLiteral("id"), id);
    n.insert(QStringLiteral("title"), title);
    n.insert(QStringLiteral("content"), content);
    n.insert(QStringLiteral("createdAt"), QStringLiteral("2026-05-01T09:00:00.000Z"));
    n.insert(QStringLiteral("isArchived"), false);
    n.insert(QStringLiteral("isTrashed"), false);
    n.insert(QStringLiteral("isReminderSet"), false);
    n.insert(QStringLiteral("isVoiceNote"), false);
    return n;
}

// One device: a service and what reached it.
struct Device
{
    SyncService sync;
    QStringList contents;
    // Each update is kept as a list of its own, because an update carries everyone present and not
    // a change; the last entry is the current state.
    QList<QStringList> presences;
    QList<Note> updated;
    QList<qint64> deleted;

    // Timings are set and signals connected before the caller can connect, so no early event is
    // missed. The lambdas hold this device's address, so it must not be moved.
    Device(const QString &baseUrl, const HubTimings &timings) : sync(baseUrl)
    {
        sync.setTimings(timings);
        QObject::connect(&sync, &SyncService::contentUpdate, &sync,
                         [this](qint64 id, const QString &c) { contents << QStringLiteral("%1 %2").arg(id).arg(c); });
        QObject::connect(&sync, &SyncService::presenceUpdate, &sync, [this](const QStringList &n) { presences << n; });
        QObject::connect(&sync, &SyncService::noteUpdated, &sync, [this](const Note &n) { updated << n; });
        QObject::connect(&sync, &SyncService::noteDeleted, &sync, [this](qint64 id) { deleted << id; });
    }
};

} // namespace

class TestSyncServiceDevServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<DevServer> m_server;
    DevServer::Account m_phone;
    DevServer::Account m_laptop;
    qint64 m_noteId = 0;
    HubTimings m_timings;

private slots:
    // Every test gets a fresh server, account and note, so ids and connection counts start anew.
    // The order matters: the second sign-in needs the password that createUser returned, and the
    // note is created with the phone's token.
    void init()
    {
        m_server = std::make_unique<DevServer>();
        QVERIFY(m_server->start());
        m_phone = m_server->createUser(QStringLiteral("alice"));
        QVERIFY(!m_phone.token.isEmpty());
        m_laptop = m_server->signIn(QStringLiteral("alice"), m_phone.password, QStringLiteral("TN-LAPTOP-1"),
                                    QStringLiteral("Laptop"));
        QVERIFY(!m_laptop.token.isEmpty());
        const auto created = m_server->request("POST", QStringLiteral("/notes"),
                                               noteBody(0, QStringLiteral("Shared"), QStringLiteral("first")),
                                               DevServer::auth(m_phone));
        QCOMPARE(created.status, 201);
        m_noteId = created.json.toMap().value(QStringLiteral("id")).toInteger();
        QVERIFY(m_noteId > 0);
        // The later waits are long enough to outlast a server restart; tests about giving up
        // replace them with shorter ones.
        m_timings = fastTimings({0, 200, 1000, 3000});
        m_timings.keepAliveMs = 500;
    }

    void cleanup() { m_server.reset(); }

    void twoDevicesShareContentAndPresence()
    {
        Device phone(m_server->baseUrl(), m_timings);
        Device laptop(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        QCOMPARE(runTask(laptop.sync.connect(m_laptop.token)), QString());
        QVERIFY(phone.sync.isConnected() && laptop.sync.isConnected());

        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)), QString());
        QCOMPARE(runTask(laptop.sync.joinNote(m_noteId)), QString());
        // The client joins under one fixed name, so the two devices look the same in the list and
        // only its length tells them apart.
        const QStringList both{"Current Device", "Current Device"};
        // The device that joined first may see a list with itself alone before the full one, so
        // the check waits for the last entry and not the first.
        QTRY_VERIFY(!phone.presences.isEmpty() && phone.presences.last() == both);
        QTRY_VERIFY(!laptop.presences.isEmpty() && laptop.presences.last() == both);

        QCOMPARE(runTask(phone.sync.sendContentUpdate(m_noteId, QStringLiteral("hello ğ"))), QString());
        QTRY_COMPARE(laptop.contents, QStringList{QStringLiteral("%1 hello ğ").arg(m_noteId)});
        QCOMPARE(runTask(laptop.sync.sendContentUpdate(m_noteId, QStringLiteral("back"))), QString());
        QTRY_COMPARE(phone.contents, QStringList{QStringLiteral("%1 back").arg(m_noteId)});
        // The phone has already received a later update, so an echo of its typing to the laptop or
        // of the laptop's own would have had time to show in this count.
        QCOMPARE(laptop.contents.size(), 1);  // nobody hears their own typing

        QCOMPARE(runTask(laptop.sync.leaveNote(m_noteId)), QString());
        QTRY_COMPARE(phone.presences.last(), QStringList{"Current Device"});
        QCOMPARE(runTask(phone.sync.sendContentUpdate(m_noteId, QStringLiteral("alone"))), QString());
        // Nothing is expected to arrive, so there is no event to wait for; a fixed pause stands in
        // for it.
        QTest::qWait(150);
        QCOMPARE(laptop.contents.size(), 1);
    }

    void restChangesReachTheOtherDevice()
    {
        Device phone(m_server->baseUrl(), m_timings);
        Device laptop(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        QCOMPARE(runTask(laptop.sync.connect(m_laptop.token)), QString());

        // Neither device has joined the note: changes made over REST reach the account's other
        // devices without a join, unlike content updates.
        const auto updated = m_server->request("PUT", QStringLiteral("/notes/%1").arg(m_noteId),
                                               noteBody(m_noteId, QStringLiteral("Renamed"), QStringLiteral("second")),
                                               DevServer::auth(m_phone));
        QCOMPARE(updated.status, 200);
        QTRY_COMPARE(laptop.updated.size(), 1);
        QCOMPARE(laptop.updated.first().id, m_noteId);
        QCOMPARE(laptop.updated.first().title, QStringLiteral("Renamed"));
        QCOMPARE(laptop.updated.first().content, QStringLiteral("second"));
        // The event names the device that made the change, here the phone.
        QCOMPARE(laptop.updated.first().deviceId, std::optional<QString>(m_phone.deviceId));

        const auto deleted = m_server->request("DELETE", QStringLiteral("/notes/%1").arg(m_noteId), QCborValue(),
                                               DevServer::auth(m_phone));
        QVERIFY2(deleted.status / 100 == 2, qPrintable(QString::number(deleted.status)));
        QTRY_COMPARE(laptop.deleted, QList<qint64>{m_noteId});
        QTest::qWait(100);
        // The phone is connected as well, so empty lists mean that the server left it out on
        // purpose and not that it was offline.
        QVERIFY(phone.updated.isEmpty() && phone.deleted.isEmpty());  // the device that made the change
    }

    void hubErrorsRaiseToTheCaller()
    {
        Device phone(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        // The server is fresh and holds a single note, so an id 1000 higher cannot exist. The
        // message is searched and not compared whole, since the server may put its own words
        // around it.
        const QString error = runTask(phone.sync.joinNote(m_noteId + 1000));
        QVERIFY2(error.contains(QStringLiteral("note not found")), qPrintable(error));
        QVERIFY(phone.sync.isConnected());
        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)), QString());
    }

    void unknownTokenIsRefused()
    {
        SyncLog log;
        Device phone(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(QStringLiteral("not-a-token"))), QString());
        QVERIFY(!phone.sync.isConnected());
        // A refused token looks to the caller like any other failed start: no exception, one log
        // line, no connection.
        QCOMPARE(log.linesWith(QStringLiteral("[Sync] SignalR Connection Error: ")).size(), 1);
    }

    void serverRestartReconnectsAndRejoins()
    {
        Device phone(m_server->baseUrl(), m_timings);
        Device laptop(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        QCOMPARE(runTask(laptop.sync.connect(m_laptop.token)), QString());
        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)), QString());
        QCOMPARE(runTask(laptop.sync.joinNote(m_noteId)), QString());
        QSignalSpy phoneBack(&phone.sync, &SyncService::rejoined);
        QSignalSpy laptopBack(&laptop.sync, &SyncService::rejoined);

        QVERIFY(m_server->restart());
        // The four waits add up to 4200 ms, so 8000 ms leaves time for the last attempt too. Both
        // devices must be back before anything is sent, because an update reaches only those who
        // have joined the note.
        QTRY_COMPARE_WITH_TIMEOUT(phoneBack.size(), 1, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(laptopBack.size(), 1, 8000);
        QVERIFY(phone.sync.isConnected() && laptop.sync.isConnected());

        // The restarted hub knows of the shared note only through the re-joins.
        QCOMPARE(runTask(phone.sync.sendContentUpdate(m_noteId, QStringLiteral("after restart"))), QString());
        QTRY_COMPARE(laptop.contents, QStringList{QStringLiteral("%1 after restart").arg(m_noteId)});
    }

    void serverGoneForGoodGivesUp()
    {
        m_timings.reconnectDelaysMs = {0, 20, 40, 60};
        SyncLog log;
        Device phone(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        QSignalSpy reconnecting(phone.sync.connection(), &HubConnection::reconnecting);
        QSignalSpy closed(phone.sync.connection(), &HubConnection::closed);
        m_server->stop();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
        // Emitted once for the whole series of attempts, while the failure line below is logged
        // for each of the four.
        QCOMPARE(reconnecting.size(), 1);
        QCOMPARE(log.linesWith(QStringLiteral("[Sync] SignalR Reconnect attempt failed")).size(), 4);
        QVERIFY(!phone.sync.isConnected());
        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)), QString());  // skipped, no error

        // The next connect starts afresh.
        QVERIFY(m_server->start());
        // The device keeps the address it was built with, so the server has to come back at the
        // same one for this to succeed.
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        QVERIFY(phone.sync.isConnected());
    }

    // A hub that drops the socket as soon as the open note is joined: each new connection dies at once and
    // counts as a failed attempt, so the client makes its four attempts with their waits and gives up
    // (not thousands of connections a second). The next opened note starts a new connection, and once the
    // hub lets the join through, live editing is back.
    void hubDroppingEveryJoinGivesUpThenTheNextJoinComesBack()
    {
        m_timings.reconnectDelaysMs = {0, 100, 200, 300};
        Device phone(m_server->baseUrl(), m_timings);
        Device laptop(m_server->baseUrl(), m_timings);
        QCOMPARE(runTask(phone.sync.connect(m_phone.token)), QString());
        QCOMPARE(runTask(laptop.sync.connect(m_laptop.token)), QString());
        QCOMPARE(runTask(laptop.sync.joinNote(m_noteId)), QString());
        const int before = m_server->hubConnectionsOpened();
        // A known starting count makes the totals below exact; the laptop stays connected
        // throughout and adds nothing to them.
        QCOMPARE(before, 2);

        // Armed only after the laptop has joined, as its join would otherwise be dropped too.
        QVERIFY(m_server->dropHubSocketOn(QStringLiteral("JoinNote")));
        QSignalSpy closed(phone.sync.connection(), &HubConnection::closed);
        QSignalSpy reconnected(phone.sync.connection(), &HubConnection::reconnected);
        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)),
                 QStringLiteral("Invocation canceled due to the underlying connection being closed."));
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 8000);
        QCOMPARE(m_server->hubConnectionsOpened(), before + 4);  // the four attempts
        // Every attempt completed its handshake and so counted as reconnected. Had that alone
        // restarted the waits, the 0 ms wait would repeat and the client would never give up.
        QCOMPARE(reconnected.size(), 4);                         // each made, then dropped on its join
        QVERIFY(!phone.sync.isConnected());
        QTest::qWait(500);
        QCOMPARE(m_server->hubConnectionsOpened(), before + 4);  // given up: nothing by itself

        // Opening the note again starts a new connection, with its own waits.
        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)), QString());  // not connected yet: nothing sent
        // connection() is asked again after the join, so that the spy watches the connection the
        // service holds now.
        QSignalSpy closedAgain(phone.sync.connection(), &HubConnection::closed);
        QTRY_COMPARE_WITH_TIMEOUT(closedAgain.size(), 1, 8000);
        // Four from the first series, one opened by the join and four retries of that one: 4 + 1 +
        // 4 = 9.
        QCOMPARE(m_server->hubConnectionsOpened(), before + 9);

        // The hub lets joins through again: the next join connects and joins the note once connected.
        QVERIFY(m_server->dropHubSocketOn(QString()));
        QSignalSpy rejoined(&phone.sync, &SyncService::rejoined);
        QCOMPARE(runTask(phone.sync.joinNote(m_noteId)), QString());
        // The join above returned before there was a connection, so this signal is what tells that
        // the note has been joined on the new one.
        QTRY_COMPARE_WITH_TIMEOUT(rejoined.size(), 1, 5000);
        QVERIFY(phone.sync.isConnected());
        QCOMPARE(m_server->hubConnectionsOpened(), before + 10);
        // The laptop hears of the phone through the hub, so its list may reach two names a moment
        // after the phone is back.
        QTRY_VERIFY(!laptop.presences.isEmpty() && laptop.presences.last().size() == 2);
        QCOMPARE(runTask(phone.sync.sendContentUpdate(m_noteId, QStringLiteral("typed again"))), QString());
        QTRY_COMPARE(laptop.contents, QStringList{QStringLiteral("%1 typed again").arg(m_noteId)});
    }
};

QTEST_GUILESS_MAIN(TestSyncServiceDevServer)
#include "test_sync_service_devserver.moc"
