// The queue flush against the stand-in server when a request fails midway: what the server accepted has
// left the queue, the failed operation and everything after it are still there.
#include "notes_fixtures.h"
#include "cache/sync_queue.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "state/notes_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

// Gives an empty string when the server has no such note.
QString serverContent(test::DevServer &server, const test::DevServer::Account &account, qint64 id)
{
    return test::serverNote(server, account, id).value(QStringLiteral("content")).toString();
}

} // namespace

// Each row queues three updates and makes the second one fail, then looks at both sides: the queue
// for what is left and the server for what arrived.
class TestNotesFlush : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_alice;

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        m_alice = m_server.createUser(QStringLiteral("alice"));
        QVERIFY(!m_alice.token.isEmpty());
    }

    void failureMidwayKeepsTheRest_data()
    {
        QTest::addColumn<bool>("networkFailure");
        // A server error counts as an attempt and so starts a back-off; a lost connection says
        // nothing about the operation and leaves the count at 0.
        QTest::addColumn<int>("attemptsAfter");
        QTest::newRow("server error") << false << 1;
        QTest::newRow("connection lost") << true << 0;
    }

    void failureMidwayKeepsTheRest()
    {
        QFETCH(bool, networkFailure);
        QFETCH(int, attemptsAfter);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        test::SignedInNotes device(m_server, m_alice);
        NotesController &notes = device.notes;

        QList<Note> created;
        for (int i = 0; i < 3; ++i) {
            Note n;
            n.title = QStringLiteral("Flush %1").arg(i);
            n.content = QStringLiteral("online");
            n.createdAt = DateTime::nowUtc();
            const auto stored = test::run(notes.addNote(n));
            // Created online, so each note has a server id and the queue will hold updates only.
            QVERIFY(stored && stored->id > 0);
            created << *stored;
        }
        m_server.stop();
        for (const Note &n : std::as_const(created))
            test::run(notes.updateNote(n.copyWith({.content = QStringLiteral("queued")})));
        QCOMPARE(notes.pendingCount(), 3);
        QVERIFY(m_server.start());

        // The first update goes through, the second fails.
        const QString second = QStringLiteral("/notes/%1").arg(created[1].id);
        // The lost connection is set up for two requests, the server error for one. What is left
        // over is removed by clearFaults() before the last flush.
        if (networkFailure)
            QVERIFY(m_server.injectFault("PUT", second, 0, 2, 0, true));
        else
            QVERIFY(m_server.injectFault("PUT", second, 500));
        test::run(notes.syncNow());

        const QList<SyncOp> left = SyncQueue::readAll();
        QCOMPARE(left.size(), 2);
        // The remaining operations keep their order, with the failed one at the head.
        QCOMPARE(left[0].localId, created[1].id);
        QCOMPARE(left[0].attempts, attemptsAfter);
        QCOMPARE(left[1].localId, created[2].id);
        // Still 0: the flush stopped at the failure and never tried the third update.
        QCOMPARE(left[1].attempts, 0);
        QCOMPARE(notes.pendingCount(), 2);
        QCOMPARE(serverContent(m_server, m_alice, created[0].id), QStringLiteral("queued"));
        QCOMPARE(serverContent(m_server, m_alice, created[1].id), QStringLiteral("online"));

        QVERIFY(m_server.clearFaults());
        // In the server error row the failed update is within its back-off. syncNow() ignores
        // that, so the test need not wait or set a clock.
        test::run(notes.syncNow());
        QCOMPARE(notes.pendingCount(), 0);
        QVERIFY(SyncQueue::readAll().isEmpty());
        for (const Note &n : std::as_const(created))
            QCOMPARE(serverContent(m_server, m_alice, n.id), QStringLiteral("queued"));
    }
};

QTEST_GUILESS_MAIN(TestNotesFlush)
#include "test_notes_flush.moc"
