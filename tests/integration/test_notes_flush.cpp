// The queue flush against the stand-in server: when a request fails midway, what the server accepted has
// left the queue, the failed operation and everything after it are still there; changes go in the order
// they were made and back-off waits as long as it should, whatever the wall clock does meanwhile.
#include "notes_fixtures.h"
#include "cache/notes_cache.h"
#include "cache/sync_queue.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "state/notes_controller.h"
#include "ui/notes/note_list_model.h"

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

// A signed-in device whose wall clock and monotonic clock the test sets.
struct ClockedDevice : test::SignedInNotes
{
    DateTime wall = DateTime::nowUtc();
    std::chrono::milliseconds monotonic{5'000'000};

    ClockedDevice(test::DevServer &server, const test::DevServer::Account &account) : SignedInNotes(server, account)
    {
        notes.setClock([this] { return wall; });
        notes.setMonotonicClock([this] { return monotonic; });
    }
    void wait(int seconds)
    {
        wall = wall.addMicroseconds(qint64(seconds) * 1'000'000);
        monotonic += std::chrono::seconds(seconds);
    }
};

QList<qint64> modelIds(const NoteListModel &model)
{
    QList<qint64> out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), NoteListModel::IdRole).toLongLong();
    return out;
}

SyncOp updateOf(const Note &n, const DateTime &enqueuedAt)
{
    SyncOp op;
    op.type = SyncOpType::update;
    op.localId = n.id;
    op.serverId = n.id;
    op.title = n.title;
    op.content = n.content;
    op.color = n.color;
    op.categoryId = n.categoryId;
    op.isArchived = n.isArchived;
    op.isTrashed = n.isTrashed;
    op.trashedAt = n.trashedAt;
    op.dueDate = n.dueDate;
    op.isReminderSet = n.isReminderSet;
    op.enqueuedAt = enqueuedAt;
    return op;
}

} // namespace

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

    // Notes created offline reach the server between notes already there: each server note takes its
    // temporary note's place in the list, in the lists shown, in the cache and in this device's state.
    void createsTakeTheirPlaces()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        ClockedDevice d(m_server, m_alice);
        NoteListModel visible, pinned;
        visible.setController(&d.notes);
        pinned.setController(&d.notes);
        pinned.setCollection(NoteListModel::Pinned);
        const auto make = [&](const QString &title) {
            Note n;
            n.title = title;
            n.content = QStringLiteral("text");
            n.createdAt = DateTime::nowUtc();
            const auto stored = test::run(d.notes.addNote(n));
            return stored ? stored->id : 0;
        };
        QVERIFY(make(QStringLiteral("Online 1")) > 0);
        const qint64 online2 = make(QStringLiteral("Online 2"));
        QVERIFY(online2 > 0);
        m_server.stop();
        QList<qint64> offline;
        for (int i = 0; i < 3; ++i)
            offline << make(QStringLiteral("Offline %1").arg(i));
        QVERIFY(offline[0] < 0 && offline[1] < 0 && offline[2] < 0);
        d.notes.togglePin(offline[1]);
        d.notes.togglePin(online2);
        QCOMPARE(modelIds(visible), test::ids(d.notes.notes()));
        QCOMPARE(modelIds(pinned).size(), 2);
        const QList<qint64> before = test::ids(d.notes.allNotes());

        QVERIFY(m_server.start());
        test::run(d.notes.syncNow());
        QCOMPARE(d.notes.pendingCount(), 0);
        const QList<qint64> after = test::ids(d.notes.allNotes());
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            QVERIFY(after[i] > 0);
            // A server note where its temporary note was, the others where they were.
            if (before[i] > 0)
                QCOMPARE(after[i], before[i]);
            else
                QCOMPARE(d.notes.noteById(before[i])->id, after[i]);
        }
        QCOMPARE(modelIds(visible), test::ids(d.notes.notes()));
        const qint64 pinnedNow = d.notes.noteById(offline[1])->id;
        const QList<qint64> pinnedRows = modelIds(pinned);
        QCOMPARE(QSet<qint64>(pinnedRows.cbegin(), pinnedRows.cend()), (QSet<qint64>{pinnedNow, online2}));
        QCOMPARE(test::ids(NotesCache::readNotes()), after);
        QVERIFY(NotesCache::readPinnedIds().contains(pinnedNow));
        NotesController reread(&d.api, nullptr);
        test::run(reread.hydrateFromCache());
        QCOMPARE(test::ids(reread.allNotes()), after);
    }

    // Offline edits, then more offline edits after the clock was set back: the server ends with the later
    // ones. The queue holds what the controller writes then: the later edits carry the earlier times.
    void clockSetBackKeepsTheOrderOfChanges_data()
    {
        QTest::addColumn<int>("setBackSeconds");
        QTest::newRow("one hour") << 3600;
        QTest::newRow("two minutes") << 120;
    }

    void clockSetBackKeepsTheOrderOfChanges()
    {
        QFETCH(int, setBackSeconds);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        ClockedDevice d(m_server, m_alice);
        QList<Note> created;
        for (int i = 0; i < 4; ++i) {
            Note n;
            n.title = QStringLiteral("Clock %1").arg(i);
            n.content = QStringLiteral("online");
            n.createdAt = DateTime::nowUtc();
            const auto stored = test::run(d.notes.addNote(n));
            QVERIFY(stored && stored->id > 0);
            created << *stored;
        }
        m_server.stop();
        const DateTime start = DateTime::nowUtc();
        for (int i = 0; i < created.size(); ++i) {
            const Note older = created[i].copyWith({.content = QStringLiteral("older"), .color = QStringLiteral("red"),
                                                    .categoryId = QStringLiteral("work"), .isArchived = false});
            SyncQueue::enqueue(updateOf(older, start.addMicroseconds(i)));
        }
        const DateTime setBack = start.addMicroseconds(-qint64(setBackSeconds) * 1'000'000);
        for (int i = 0; i < created.size(); ++i) {
            const Note newer = created[i].copyWith({.content = QStringLiteral("newer %1").arg(i),
                                                    .color = QStringLiteral("blue"),
                                                    .categoryId = QStringLiteral("personal"), .isArchived = true});
            SyncQueue::enqueue(updateOf(newer, setBack.addMicroseconds(i)));
        }
        QCOMPARE(SyncQueue::count(), 2 * int(created.size()));
        QVERIFY(m_server.start());
        test::run(d.notes.refresh());
        QCOMPARE(d.notes.pendingCount(), 0);
        for (int i = 0; i < created.size(); ++i) {
            const QCborMap onServer = test::serverNote(m_server, m_alice, created[i].id);
            QCOMPARE(onServer.value(QStringLiteral("content")).toString(), QStringLiteral("newer %1").arg(i));
            QCOMPARE(onServer.value(QStringLiteral("color")).toString(), QStringLiteral("blue"));
            QCOMPARE(onServer.value(QStringLiteral("categoryId")).toString(), QStringLiteral("personal"));
            QCOMPARE(onServer.value(QStringLiteral("isArchived")).toBool(), true);
        }
    }

    // Changes queued with equal times (a clock that stood still, or was set back onto an earlier change's
    // time) are still sent one after the other, the later last.
    void equalTimesKeepTheirOrder()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        ClockedDevice d(m_server, m_alice);
        Note n;
        n.title = QStringLiteral("Same time");
        n.content = QStringLiteral("online");
        n.createdAt = DateTime::nowUtc();
        const auto stored = test::run(d.notes.addNote(n));
        QVERIFY(stored && stored->id > 0);
        const DateTime at = DateTime::nowUtc();
        for (const char *content : {"first", "second", "third"})
            SyncQueue::enqueue(updateOf(stored->copyWith({.content = QString::fromLatin1(content)}), at));
        test::run(d.notes.refresh());
        QCOMPARE(d.notes.pendingCount(), 0);
        QCOMPARE(serverContent(m_server, m_alice, stored->id), QStringLiteral("third"));
    }

    // A failed attempt waits its back-off (5 s after one failure) on the monotonic clock: a wall clock that
    // was ahead when it failed, or is set back or forward afterwards, makes it wait neither longer nor less.
    // An attempt stamped ahead of now by an earlier run waits its delay from when this run first sees it.
    void backoffIgnoresClockJumps_data()
    {
        QTest::addColumn<int>("aheadAtFailure");  // seconds the wall clock is ahead when the attempt fails
        QTest::addColumn<int>("jumpAfter");       // then the wall clock moves by this much
        QTest::addColumn<bool>("laterRun");       // the flush after the failure is another run's
        QTest::newRow("ahead when failing, then put right") << 3600 << -3600 << false;
        QTest::newRow("set back two minutes after") << 0 << -120 << false;
        QTest::newRow("set forward an hour after") << 0 << 3600 << false;
        QTest::newRow("ahead when failing, later run") << 3600 << -3600 << true;
        QTest::newRow("later run, no jump") << 0 << 0 << true;
    }

    void backoffIgnoresClockJumps()
    {
        QFETCH(int, aheadAtFailure);
        QFETCH(int, jumpAfter);
        QFETCH(bool, laterRun);
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        ClockedDevice d(m_server, m_alice);
        Note n;
        n.title = QStringLiteral("Back-off");
        n.content = QStringLiteral("online");
        n.createdAt = DateTime::nowUtc();
        const auto stored = test::run(d.notes.addNote(n));
        QVERIFY(stored && stored->id > 0);
        m_server.stop();
        test::run(d.notes.updateNote(stored->copyWith({.content = QStringLiteral("queued")})));
        QCOMPARE(d.notes.pendingCount(), 1);
        QVERIFY(m_server.start());

        d.wall = d.wall.addMicroseconds(qint64(aheadAtFailure) * 1'000'000);
        QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/*"), 500));
        test::run(d.notes.refresh());
        QCOMPARE(SyncQueue::readAll().first().attempts, 1);
        QVERIFY(m_server.clearFaults());
        d.wall = d.wall.addMicroseconds(qint64(jumpAfter) * 1'000'000);

        std::optional<NotesController> later;
        if (laterRun) {
            later.emplace(&d.api, nullptr);
            later->setNotificationService(&d.reminders);
            later->setClock([&] { return d.wall; });
            later->setMonotonicClock([&] { return d.monotonic; });
        }
        NotesController &notes = laterRun ? *later : d.notes;
        d.wait(1);
        test::run(notes.refresh());
        QCOMPARE(SyncQueue::count(), 1);  // still waiting
        QCOMPARE(serverContent(m_server, m_alice, stored->id), QStringLiteral("online"));
        d.wait(5);
        test::run(notes.refresh());
        QCOMPARE(SyncQueue::count(), 0);
        QCOMPARE(serverContent(m_server, m_alice, stored->id), QStringLiteral("queued"));
    }
};

QTEST_GUILESS_MAIN(TestNotesFlush)
#include "test_notes_flush.moc"
