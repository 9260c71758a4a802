// What the sync screen does to the queue, over the stand-in server: an operation the user removed is never
// sent, not even by a flush already running, and clearing drops exactly what was listed or queued when the
// screen asked, keeping what changed since.
#include "notes_fixtures.h"
#include "cache/notes_cache.h"
#include "cache/sync_queue.h"
#include "state/notes_controller.h"
#include "ui/sync/sync_ops_model.h"

#include "dev_server.h"
#include "test_support.h"

#include <QCborArray>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

QStringList serverTitles(test::DevServer &server, const test::DevServer::Account &account)
{
    QStringList out;
    const auto reply = server.request("GET", QStringLiteral("/notes?limit=200"), {}, test::DevServer::auth(account));
    for (const QCborValue &v : reply.json.toArray())
        out << v.toMap().value(QStringLiteral("title")).toString();
    return out;
}

QString serverContent(test::DevServer &server, const test::DevServer::Account &account, qint64 id)
{
    return test::serverNote(server, account, id).value(QStringLiteral("content")).toString();
}

} // namespace

class TestSyncQueueScreen : public QObject
{
    Q_OBJECT

    test::DevServer m_server;

    // Three notes on the server, then each updated with the server stopped: three queued updates.
    QList<Note> queueThreeUpdates(NotesController &notes)
    {
        QList<Note> created;
        for (int i = 0; i < 3; ++i) {
            const auto stored = test::run(notes.addNote(test::draft(QStringLiteral("Note %1").arg(i), QStringLiteral("online"))));
            if (!stored)
                return {};
            created << *stored;
        }
        m_server.stop();
        for (const Note &n : std::as_const(created))
            test::run(notes.updateNote(n.copyWith({.content = QStringLiteral("queued")})));
        return created;
    }

private slots:
    void init()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        QVERIFY(m_server.clearFaults());
    }

    // The first update is held up at the server; meanwhile the second is removed: the flush skips it.
    void removedDuringAFlushIsNeverSent()
    {
        const auto account = m_server.createUser(QStringLiteral("flushremove"));
        test::SignedInNotes device(m_server, account);
        NotesController &notes = device.notes;
        const QList<Note> created = queueThreeUpdates(notes);
        QCOMPARE(created.size(), 3);
        QCOMPARE(notes.pendingCount(), 3);
        QVERIFY(m_server.start());

        SyncOpsModel model;
        model.setController(&notes);
        model.load();
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.count(), 3);

        QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/%1").arg(created[0].id), 0, 1, 1200));
        auto flush = notes.syncNow();
        QTest::qWait(300);
        model.remove(1);
        QCOMPARE(notes.pendingCount(), 2);
        test::run(std::move(flush));

        QCOMPARE(notes.pendingCount(), 0);
        QCOMPARE(serverContent(m_server, account, created[0].id), u"queued");
        QCOMPARE(serverContent(m_server, account, created[1].id), u"online");
        QCOMPARE(serverContent(m_server, account, created[2].id), u"queued");
        // Gone for good: later flushes do not bring it back either.
        test::run(notes.syncNow());
        QCOMPARE(serverContent(m_server, account, created[1].id), u"online");
    }

    // A create whose earlier send may have arrived is looked for on the server first; removed while that
    // listing is on its way, it is not sent afterwards.
    void removedCreateIsNotSentAfterTheListing()
    {
        const auto account = m_server.createUser(QStringLiteral("createremove"));
        test::SignedInNotes device(m_server, account);
        NotesController &notes = device.notes;
        m_server.stop();
        const auto local = test::run(notes.addNote(test::draft(QStringLiteral("Never sent"))));
        QVERIFY(local && local->id < 0);
        const QList<SyncOp> queued = SyncQueue::readAll();
        QCOMPARE(queued.size(), 1);
        NotesCache::writeUncertainCreates(IdSet{local->id});
        QVERIFY(m_server.start());

        QVERIFY(m_server.injectFault("GET", QStringLiteral("/notes*"), 0, 1, 1200));
        auto flush = notes.syncNow();
        QTest::qWait(300);
        notes.removeSyncOp(queued.first());
        test::run(std::move(flush));

        QCOMPARE(notes.pendingCount(), 0);
        QVERIFY(!serverTitles(m_server, account).contains(u"Never sent"));
    }

    // Clearing drops what was listed or queued when the question was asked: an operation queued since, and a
    // queued create edited since, stay; one whose attempt count changed since is dropped all the same.
    void clearDropsExactlyWhatWasHeld()
    {
        const auto account = m_server.createUser(QStringLiteral("clearheld"));
        test::SignedInNotes device(m_server, account);
        NotesController &notes = device.notes;
        const QList<Note> created = queueThreeUpdates(notes);
        QCOMPARE(created.size(), 3);
        const auto draft = test::run(notes.addNote(test::draft(QStringLiteral("Offline draft"))));
        QVERIFY(draft && draft->id < 0);
        QCOMPARE(notes.pendingCount(), 4);

        SyncOpsModel model;
        model.setController(&notes);
        model.load();
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.count(), 4);
        // Queued after the list was read, before the question: held too.
        test::run(notes.updateNote(created[2].copyWith({.content = QStringLiteral("second edit")})));
        model.holdForClearing();

        // While the question is open: a failed attempt on the first, another update, an edit of the draft.
        QVERIFY(m_server.start());
        QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/%1").arg(created[0].id), 500));
        test::run(notes.retrySyncOp(model.operations().first()));
        QCOMPARE(SyncQueue::readAll().first().attempts, 1);
        m_server.stop();
        test::run(notes.updateNote(created[1].copyWith({.content = QStringLiteral("after the question")})));
        test::run(notes.updateNote(draft->copyWith({.title = QStringLiteral("Draft, edited")})));
        QCOMPARE(notes.pendingCount(), 6);

        model.clearHeld();
        const QList<SyncOp> left = SyncQueue::readAll();
        QCOMPARE(left.size(), 2);
        QCOMPARE(notes.pendingCount(), 2);
        QCOMPARE(left[0].type, SyncOpType::create);
        QCOMPARE(left[0].title, std::optional<QString>(QStringLiteral("Draft, edited")));
        QCOMPARE(left[1].localId, created[1].id);
        QCOMPARE(left[1].content, std::optional<QString>(QStringLiteral("after the question")));
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.count(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSyncQueueScreen)
#include "test_ui_sync_queue.moc"
