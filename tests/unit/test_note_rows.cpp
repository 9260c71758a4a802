// The notes list kept one row per note: changes write only their rows and the list reads back in order,
// a list stored as one value is converted, and queue changes rewrite only the operations they change.
#include "cache/notes_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "models/record_error.h"

#include "test_support.h"

#include <QCborArray>
#include <QCborMap>
#include <QMap>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace tavrix;

namespace {

Note note(qint64 id, const QString &text = QString())
{
    Note n;
    n.id = id;
    n.title = QStringLiteral("note %1").arg(id);
    n.content = text.isNull() ? QStringLiteral("content of %1").arg(id) : text;
    n.createdAt = *DateTime::parse(u"2024-05-01T12:00:00Z");
    return n;
}

// Rows of the store file as another connection reads them: first column -> the rest, joined.
QMap<qint64, QByteArray> rawRows(const QString &sql)
{
    QMap<qint64, QByteArray> rows;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        d.setDatabaseName(Store::instance().path());
        if (d.open()) {
            QSqlQuery q(d);
            if (!q.exec(sql))
                qWarning() << q.lastError().text();
            while (q.next()) {
                QByteArray rest;
                for (int i = 1; i < q.record().count(); ++i)
                    rest += q.value(i).toByteArray() + '|';
                rows.insert(q.value(0).toLongLong(), rest);
            }
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

bool rawExec(const QString &sql, const QVariantList &values = {})
{
    bool ok = false;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        d.setDatabaseName(Store::instance().path());
        if (d.open()) {
            QSqlQuery q(d);
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            ok = q.exec();
            if (!ok)
                qWarning() << q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return ok;
}

// Keys whose value differs between two snapshots, and keys only in one.
int differences(const QMap<qint64, QByteArray> &a, const QMap<qint64, QByteArray> &b)
{
    int n = 0;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        n += !b.contains(it.key()) || b.value(it.key()) != it.value();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        n += !a.contains(it.key());
    return n;
}

SyncOp queued(qint64 localId, int second)
{
    SyncOp o;
    o.type = SyncOpType::update;
    o.localId = localId;
    o.title = QStringLiteral("t%1").arg(localId);
    o.enqueuedAt = *DateTime::parse(QStringLiteral("2024-01-01T10:%1:%2Z").arg(second / 60, 2, 10, QLatin1Char('0')).arg(second % 60, 2, 10, QLatin1Char('0')));
    return o;
}

} // namespace

class TestNoteRows : public QObject
{
    Q_OBJECT

private slots:
    // Random changes of every kind (new notes in front, at the end and in between, many at one place, edits,
    // removals, a temporary id replaced by the server's in place) always read back as the list they made.
    void changesReadBackAsTheList()
    {
        test::TempProfile profile;
        QList<Note> list;
        for (qint64 id = 1; id <= 40; ++id)
            list << note(id);
        NotesCache::writeNotes(list);
        QRandomGenerator rng(27);
        qint64 nextId = 1000;
        for (int step = 0; step < 400; ++step) {
            QList<Note> changed;
            QList<qint64> removed;
            const int kind = int(rng.bounded(6));
            const qsizetype at = list.isEmpty() ? 0 : qsizetype(rng.bounded(int(list.size())));
            if (kind == 0 || list.size() < 5) {
                changed << note(nextId++);
                list.prepend(changed.last());
            } else if (kind == 1) {
                changed << note(nextId++);
                list.insert(at + 1, changed.last());  // in between, or last
            } else if (kind == 2) {
                changed << note(nextId++);
                list.insert(1, changed.last());  // again and again after the first: the room runs out
            } else if (kind == 3) {
                list[at] = note(list[at].id, QStringLiteral("edited at step %1").arg(step));
                changed << list[at];
            } else if (kind == 4) {
                removed << list.takeAt(at).id;
            } else {
                removed << list[at].id;
                list[at] = note(nextId++);
                changed << list[at];
            }
            NotesCache::writeNoteChanges(changed, removed, list);
            const QList<Note> read = NotesCache::readNotes();
            QVERIFY2(read == list, qPrintable(QStringLiteral("step %1, change %2").arg(step).arg(kind)));
        }
        // The one value every other reader sees has the same elements.
        const QCborArray stored = Store::instance().read(Store::notesBox(), Store::notesKey()).toArray();
        QCOMPARE(stored.size(), list.size());
        for (qsizetype i = 0; i < list.size(); ++i)
            QCOMPARE(stored.at(i).toMap(), list.at(i).toJson());
        StoreBootstrap::reset();
        QCOMPARE(NotesCache::readNotes(), list);
        QCOMPARE(NotesCache::countNotes(), list.size());
    }

    // A change writes its rows and no other, at any length of the list or the queue.
    void changesTouchOnlyTheirRows()
    {
        test::TempProfile profile;
        QList<Note> list;
        for (qint64 id = 1; id <= 2000; ++id)
            list << note(id);
        NotesCache::writeNotes(list);
        const QString notesSql = QStringLiteral("SELECT pos, id, body FROM note_rows");
        const auto change = [&](const QList<Note> &changed, const QList<qint64> &removed) {
            const QMap<qint64, QByteArray> before = rawRows(notesSql);
            NotesCache::writeNoteChanges(changed, removed, list);
            return differences(before, rawRows(notesSql));
        };
        list[1000] = note(1001, QStringLiteral("edited"));
        QCOMPARE(change({list[1000]}, {}), 1);
        list.prepend(note(5000));
        QCOMPARE(change({list[0]}, {}), 1);
        const qint64 gone = list.takeAt(500).id;
        QCOMPARE(change({}, {gone}), 1);
        list.insert(700, note(5001));
        QCOMPARE(change({list[700]}, {}), 1);
        QCOMPARE(NotesCache::readNotes(), list);

        QList<SyncOp> ops;
        for (int i = 0; i < 500; ++i)
            ops << queued(i + 1, i);
        SyncQueue::writeAll(ops);
        const QString queueSql = QStringLiteral("SELECT seq, op FROM sync_ops");
        const auto queueChange = [&](const std::function<void()> &body) {
            const QMap<qint64, QByteArray> before = rawRows(queueSql);
            body();
            return differences(before, rawRows(queueSql));
        };
        // An edit in place, by update and by replace; a removal with an edit; a removal with an append.
        ops[250].title = QStringLiteral("new title");
        QCOMPARE(queueChange([&] { SyncQueue::update([&](QList<SyncOp>) { return ops; }); }), 1);
        SyncOp failed = ops[100];
        failed.attempts = 3;
        QCOMPARE(queueChange([&] { QVERIFY(SyncQueue::replace(ops[100], failed)); }), 1);
        ops[100] = failed;
        ops.removeAt(300);
        ops[301].content = QStringLiteral("changed");
        QCOMPARE(queueChange([&] { SyncQueue::update([&](QList<SyncOp>) { return ops; }); }), 2);
        ops.removeAt(0);
        ops << queued(900, 900);
        QCOMPARE(queueChange([&] { SyncQueue::update([&](QList<SyncOp>) { return ops; }); }), 2);
        // One operation becomes another (a create that reached the server turns into an update), the next goes.
        ops[10].type = SyncOpType::create;
        ops[10].localId = -10;
        ops.removeAt(11);
        QCOMPARE(queueChange([&] { SyncQueue::update([&](QList<SyncOp>) { return ops; }); }), 2);
        QCOMPARE(SyncQueue::readAll(), ops);
        // The latest of several matching operations is edited, and only its row.
        const auto sevens = [](const SyncOp &o) { return o.localId % 100 == 7; };
        qsizetype latest = -1;
        for (qsizetype i = 0; i < ops.size(); ++i)
            if (sevens(ops[i]))
                latest = i;
        QVERIFY(latest > 100);
        ops[latest].title = QStringLiteral("latest");
        QCOMPARE(queueChange([&] {
                     QVERIFY(SyncQueue::editLatest(sevens, [](SyncOp o) {
                         o.title = QStringLiteral("latest");
                         return o;
                     }));
                 }),
                 1);
        QCOMPARE(SyncQueue::readAll(), ops);
        QVERIFY(SyncQueue::contains([](const SyncOp &o) { return o.localId == 900; }));
        QVERIFY(!SyncQueue::contains([](const SyncOp &o) { return o.localId == 12345; }));
        QVERIFY(!SyncQueue::editLatest([](const SyncOp &o) { return o.localId == 12345; }, [](SyncOp o) { return o; }));
        // A new operation in the middle: still the list asked for.
        SyncOp inserted = queued(950, 0);
        inserted.enqueuedAt = ops[49].enqueuedAt;  // read back after its equal, as written
        ops.insert(50, inserted);
        SyncQueue::update([&](QList<SyncOp>) { return ops; });
        QCOMPARE(SyncQueue::readAll(), ops);
        StoreBootstrap::reset();
        QCOMPARE(SyncQueue::readAll(), ops);
    }

    // Listings over the stored list (runs of new notes in front, in between and at the end, notes that
    // left, moved, were edited, or a list all new) always read back as the listing, and write only the rows
    // they changed when that is little; also when the caller vouches that no id is listed twice (the equal
    // notes at both ends are then not looked at).
    void listingsReadBackAsTheList_data()
    {
        QTest::addColumn<bool>("distinctIds");
        QTest::newRow("ids checked") << false;
        QTest::newRow("ids known distinct") << true;
    }
    void listingsReadBackAsTheList()
    {
        QFETCH(bool, distinctIds);
        test::TempProfile profile;
        QList<Note> list;
        for (qint64 id = 1; id <= 300; ++id)
            list << note(id);
        NotesCache::writeNotes(list);
        QRandomGenerator rng(41);
        qint64 nextId = 1000;
        const QString notesSql = QStringLiteral("SELECT pos, id, body FROM note_rows");
        for (int step = 0; step < 120; ++step) {
            QList<Note> after = list;
            int expected = 0;  // rows that must change, when the listing writes only its changes
            const int kind = int(rng.bounded(7));
            const auto at = [&] { return qsizetype(rng.bounded(int(after.size()))); };
            if (kind == 0) {
                for (int i = 0, n = 1 + int(rng.bounded(30)); i < n; ++i, ++expected)
                    after.insert(i, note(nextId++));  // a run in front
            } else if (kind == 1) {
                const qsizetype where = 1 + at();
                for (int i = 0, n = 1 + int(rng.bounded(20)); i < n; ++i, ++expected)
                    after.insert(std::min(where + i, after.size()), note(nextId++));  // in between, or last
            } else if (kind == 2) {
                for (int i = 0, n = 1 + int(rng.bounded(10)); i < n; ++i, ++expected)
                    after.removeAt(at());
            } else if (kind == 3) {
                for (int i = 0, n = 1 + int(rng.bounded(10)); i < n; ++i) {
                    const qsizetype k = at();
                    expected += after[k].content != QStringLiteral("edited %1").arg(step);
                    after[k] = note(after[k].id, QStringLiteral("edited %1").arg(step));
                }
            } else if (kind == 4) {
                const Note moved = after.takeAt(at());
                after.insert(at(), moved);  // one note moved: its old row goes, a new one comes
                expected = moved.id == list[after.indexOf(moved)].id ? 0 : 2;
            } else if (kind == 5) {
                std::reverse(after.begin(), after.end());  // most notes move: written whole
                expected = -1;
            } else {
                after.clear();
                for (int i = 0; i < 200; ++i)
                    after << note(nextId++);
                expected = -1;
            }
            const QMap<qint64, QByteArray> rowsBefore = rawRows(notesSql);
            NotesCache::writeListing(list, after, distinctIds);
            QVERIFY2(NotesCache::readNotes() == after, qPrintable(QStringLiteral("step %1, kind %2").arg(step).arg(kind)));
            if (expected >= 0)
                QVERIFY2(differences(rowsBefore, rawRows(notesSql)) <= expected,
                         qPrintable(QStringLiteral("step %1, kind %2").arg(step).arg(kind)));
            list = after;
        }
        StoreBootstrap::reset();
        QCOMPARE(NotesCache::readNotes(), list);
    }

    // A store that does not hold the list the listing is written over (a row more, an id twice) gets the
    // whole listing: nothing of the other list stays.
    void listingOverAnotherStoredListIsWrittenWhole_data()
    {
        QTest::addColumn<QList<qint64>>("stored");
        QTest::addColumn<QList<qint64>>("held");
        QTest::newRow("a row more") << QList<qint64>{1, 2, 3, 4} << QList<qint64>{1, 2, 3};
        QTest::newRow("a row less") << QList<qint64>{1, 2} << QList<qint64>{1, 2, 3};
        QTest::newRow("an id twice") << QList<qint64>{1, 2, 3} << QList<qint64>{1, 2, 2};
        QTest::newRow("nothing held") << QList<qint64>{1, 2, 3} << QList<qint64>{};
    }
    void listingOverAnotherStoredListIsWrittenWhole()
    {
        QFETCH(QList<qint64>, stored);
        QFETCH(QList<qint64>, held);
        test::TempProfile profile;
        QList<Note> storedNotes, heldNotes;
        for (qint64 id : stored)
            storedNotes << note(id, QStringLiteral("stored"));
        for (qint64 id : held)
            heldNotes << note(id, QStringLiteral("stored"));
        NotesCache::writeNotes(storedNotes);
        const QList<Note> after{note(9), note(2, QStringLiteral("listed")), note(1, QStringLiteral("stored"))};
        NotesCache::writeListing(heldNotes, after);
        QCOMPARE(NotesCache::readNotes(), after);
    }

    // A list stored as one value (as stores were written before) is split into rows at the next open, with
    // every element; one that does not read as a list stays as it is until the list is written again.
    void listStoredAsOneValueIsConverted_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("converts");
        const QCborArray list{note(1).toJson(), 42, note(2).toJson()};
        QTest::newRow("a list") << QCborValue(list).toCbor() << true;
        QTest::newRow("an empty list") << QCborValue(QCborArray()).toCbor() << true;
        QTest::newRow("cut short") << QCborValue(list).toCbor().chopped(5) << false;
        QTest::newRow("not a list") << QCborValue(QStringLiteral("text")).toCbor() << false;
    }
    void listStoredAsOneValueIsConverted()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, converts);
        test::TempProfile profile;
        StoreBootstrap::ensureInitialized();
        QVERIFY(rawExec(QStringLiteral("INSERT INTO kv (box, key, value) VALUES ('notes_box_v1', 'notes', ?)"), {stored}));
        QList<Note> before;
        try {
            before = NotesCache::readNotes();
        } catch (const RecordError &) {
        }
        const QCborValue valueBefore = Store::instance().read(Store::notesBox(), Store::notesKey());

        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
        const QMap<qint64, QByteArray> kept = rawRows(QStringLiteral("SELECT 0, value FROM kv WHERE key = 'notes'"));
        QCOMPARE(kept.isEmpty(), converts);
        if (!converts)
            QCOMPARE(kept.value(0), stored + '|');
        QCOMPARE(NotesCache::readNotes(), before);
        if (converts)
            QCOMPARE(NotesCache::countNotes(), before.size());  // the element that is no note is not counted
        QCOMPARE(Store::instance().read(Store::notesBox(), Store::notesKey()).toArray().size(),
                 valueBefore.toArray().size());
        if (converts) {
            const QCborArray elements = QCborValue::fromCbor(stored).toArray();
            QCOMPARE(rawRows(QStringLiteral("SELECT pos, id FROM note_rows")).size(), elements.size());
            if (!elements.isEmpty())
                QCOMPARE(Store::instance().read(Store::notesBox(), Store::notesKey()).toArray(), elements);
        }

        // A change after that: the list is whole again, in rows.
        QList<Note> after = before;
        after.prepend(note(10));
        NotesCache::writeNoteChanges({after.first()}, {}, after);
        QCOMPARE(NotesCache::readNotes(), after);
        QCOMPARE(NotesCache::countNotes(), after.size());
        QVERIFY(rawRows(QStringLiteral("SELECT 0, value FROM kv WHERE key = 'notes'")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNoteRows)
#include "test_note_rows.moc"
