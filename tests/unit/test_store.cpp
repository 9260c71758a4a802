/*
 * Tests what the program keeps on disk: notes, settings and the queue of pending sync operations,
 * held in one SQLite file per profile. A typical test writes through NotesCache, SettingsCache or
 * SyncQueue, calls StoreBootstrap::reset() to drop the connection, and reads back, so the result
 * comes from the file and not from memory. Others go below these classes, with raw CBOR values or
 * a second SQLite connection, to plant damaged data or to act as another running instance. Code
 * that calls Store::instance() directly needs the store opened first, by ensureInitialized() or an
 * earlier cache call. Each test that touches the store starts with its own TempProfile.
 */
#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "models/json_read.h"
#include "models/record_error.h"
#include "platform/run_config.h"

#include "test_support.h"

#include <QCborArray>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace tavrix;

namespace {

// The time is fixed, so notes built from the same arguments are alike and can be compared after a
// round trip.
Note note(qint64 id, const QString &title)
{
    Note n;
    n.id = id;
    n.title = title;
    n.createdAt = *DateTime::parse(u"2024-05-01T12:00:00.000001Z");
    return n;
}

// Calling this again with the same arguments gives an equal operation. The tests rely on that to
// name a queued one in find(), findQueued() and replace(). The title follows from the id ("t7" for
// 7), which shows later whether an operation was edited.
SyncOp op(SyncOpType type, qint64 localId, const char *enqueuedAt)
{
    SyncOp o;
    o.type = type;
    o.localId = localId;
    o.title = QStringLiteral("t%1").arg(localId);
    o.enqueuedAt = *DateTime::parse(QString::fromLatin1(enqueuedAt));
    return o;
}

// Keeps the order of the operations, so comparing the result checks the queue's order as well as
// its content.
QList<qint64> localIds(const QList<SyncOp> &ops)
{
    QList<qint64> ids;
    for (const SyncOp &o : ops)
        ids << o.localId;
    return ids;
}

// Goes past the typed writers, so a test can store shapes they would not produce. The store is
// opened first because Store::instance() is used directly.
void writeRaw(const char *box, const char *key, const QCborValue &v)
{
    StoreBootstrap::ensureInitialized();
    Store::instance().write(QString::fromLatin1(box), QString::fromLatin1(key), v);
}

} // namespace

// The class has no fields. What a test needs it builds itself, beginning with the TempProfile that
// has to exist before the first access to the store.
class TestStore : public QObject
{
    Q_OBJECT

private slots:
    // Reading a store where nothing was written gives empty collections. Theme, accent colour and
    // language come back as empty optionals, so "never set" can be told from a value, while the
    // other settings have defaults.
    void freshStoreReadsEmptyForms()
    {
        test::TempProfile profile;
        QVERIFY(NotesCache::readNotes().isEmpty());
        QVERIFY(NotesCache::readPinnedIds().isEmpty());
        QVERIFY(NotesCache::readTrashedIds().isEmpty());
        QVERIFY(NotesCache::readNoteColors().isEmpty());
        QVERIFY(NotesCache::readNoteCategories().isEmpty());
        QVERIFY(!SettingsCache::readThemeMode());
        QVERIFY(!SettingsCache::readAccentColor());
        QVERIFY(!SettingsCache::readLanguage());
        QCOMPARE(SettingsCache::readSyncWifiOnly(), false);
        QCOMPARE(SettingsCache::readNotificationsEnabled(), true);
        QCOMPARE(SettingsCache::readAutoSyncInterval(), 5);
        QCOMPARE(SettingsCache::readViewMode(), NotesViewMode::list);
        QVERIFY(SyncQueue::readAll().isEmpty());
        // The reads alone have created the database, in the folder of the default profile.
        QVERIFY(QFile::exists(QDir(profile.dir()).filePath(QStringLiteral("profiles/default/tavrix.sqlite"))));
    }

    void notesRoundTripAndClear()
    {
        test::TempProfile profile;
        // The ids are out of order and one is negative; the list must come back exactly as
        // written, not sorted by id.
        const QList<Note> notes{note(2, QStringLiteral("b")), note(-1, QStringLiteral("a"))};
        NotesCache::writeNotes(notes);
        NotesCache::writePinnedIds({5, 3, 9});
        // Note 2 has an entry without a colour, which is not the same as having no entry.
        NotesCache::writeNoteColors({{1, QStringLiteral("red")}, {2, std::nullopt}});
        NotesCache::writeNoteCategories({{7, QStringLiteral("work")}});
        // A new connection reads what was committed.
        StoreBootstrap::reset();
        QCOMPARE(NotesCache::readNotes(), notes);
        QCOMPARE(NotesCache::readPinnedIds(), (IdSet{5, 3, 9}));
        const IdTextMap colors = NotesCache::readNoteColors();
        QCOMPARE(colors.size(), 2);
        QCOMPARE(colors.value(1), std::optional<QString>(QStringLiteral("red")));
        // value(2) would also be empty for a missing key, so contains() has to be checked with it.
        QVERIFY(colors.contains(2) && !colors.value(2));
        QCOMPARE(NotesCache::readNoteCategories().value(7), std::optional<QString>(QStringLiteral("work")));

        // Written to the settings box just before the clear, to show that NotesCache::clear()
        // empties its own box only.
        SettingsCache::writeLanguage(QStringLiteral("de"));
        NotesCache::clear();
        QVERIFY(NotesCache::readNotes().isEmpty());
        QVERIFY(NotesCache::readPinnedIds().isEmpty());
        QVERIFY(NotesCache::readNoteColors().isEmpty());
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("de")));  // other box untouched
        // The cleared box takes new writes without being set up again.
        NotesCache::writeFavoriteIds({1});
        QCOMPARE(NotesCache::readFavoriteIds(), (IdSet{1}));
    }

    void lenientReaders()
    {
        test::TempProfile profile;
        // 3 and 3.0 are the same id, 5.7 is cut to 5, and the text and the null are skipped, which
        // leaves {3, 5}.
        QCborArray pinned{3, 3.0, QStringLiteral("x"), 5.7, nullptr};
        writeRaw(NotesCache::kBox, "pinned_ids", pinned);
        QCOMPARE(NotesCache::readPinnedIds(), (IdSet{3, 5}));
        // A value that is no list at all reads as empty instead of throwing.
        writeRaw(NotesCache::kBox, "favorite_ids", QStringLiteral("not a list"));
        QVERIFY(NotesCache::readFavoriteIds().isEmpty());

        // The 42 between the notes is not a map and is passed over, so two of the three entries
        // are read.
        QCborArray notes{note(1, QStringLiteral("a")).toJson(), 42, note(2, QStringLiteral("b")).toJson()};
        writeRaw(NotesCache::kBox, "notes", notes);
        QCOMPARE(NotesCache::readNotes().size(), 2);

        // One note that does not read fails the whole read, and nothing is removed by it.
        QCborMap broken = note(3, QStringLiteral("c")).toJson();
        broken.remove(QStringLiteral("createdAt"));
        notes.append(broken);
        writeRaw(NotesCache::kBox, "notes", notes);
        QVERIFY_THROWS_EXCEPTION(RecordError, NotesCache::readNotes());
        // Read past NotesCache: the three earlier entries and the broken note are all still
        // stored, so the failed read changed nothing.
        QCOMPARE(Store::instance().read(QStringLiteral("notes_box_v1"), QStringLiteral("notes")).toArray().size(), 4);

        QCborMap badMap;
        // The key is the text "1". A bad entry inside a map throws, while a value that is not a
        // map, as with the categories below, reads as empty.
        badMap.insert(QStringLiteral("1"), QStringLiteral("red"));
        writeRaw(NotesCache::kBox, "note_colors", badMap);
        QVERIFY_THROWS_EXCEPTION(RecordError, NotesCache::readNoteColors());
        writeRaw(NotesCache::kBox, "note_categories", QCborArray{1});
        QVERIFY(NotesCache::readNoteCategories().isEmpty());
    }

    // Contents from 4 MiB on are read through their own path (row number, huge-page memory, one decode).
    void largeNotesReadWhole_data()
    {
        QTest::addColumn<QString>("content");
        // 5 << 16 is 327680 repeats of 16 characters, which makes 5242880 bytes, above the 4 MiB
        // line.
        QTest::newRow("ascii 5 MB") << QStringLiteral("0123456789abcdef").repeated(5 << 16);
        // One repeat takes 13 bytes in UTF-8 but 6 UTF-16 units. 600000 repeats are 7.8 million
        // bytes, above the line, yet only 3.6 million units, below it, so mixing up the two counts
        // would show.
        QTest::newRow("multi-byte 6 MB") << QStringLiteral("ğ日本😀 ").repeated(600000);
        // 4194303 characters, one short of 4 MiB, so the content stays on the ordinary path.
        QTest::newRow("just under the line") << QString(4 * 1024 * 1024 - 1, QLatin1Char('x'));
        QTest::newRow("small") << QStringLiteral("short");
    }
    void largeNotesReadWhole()
    {
        QFETCH(QString, content);
        test::TempProfile profile;
        Note big = note(7, QStringLiteral("big"));
        big.content = content;
        big.categoryId = QStringLiteral("work");
        // The large note stands between two small ones, so the reader also has to go on correctly
        // after it.
        const QList<Note> notes{note(1, QStringLiteral("before")), big, note(2, QStringLiteral("after"))};
        NotesCache::writeNotes(notes);
        // Drops the connection, so the notes are read back from the file.
        StoreBootstrap::reset();
        const QList<Note> read = NotesCache::readNotes();
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(1).content.utf16Length(), content.size());
        // QVERIFY reports a mismatch without printing megabytes of text.
        QVERIFY(read.at(1).content == content);
        QCOMPARE(read, notes);
        // The general reader sees the same value.
        QCOMPARE(Store::instance().read(QStringLiteral("notes_box_v1"), QStringLiteral("notes")).toArray().at(1)
                     .toMap().value(QStringLiteral("content")).toString().size(),
                 content.size());
    }

    // Overwrites the stored body of one large note with damaged bytes, reads the notes, and checks
    // two things: no damaged text is passed off as the whole one, and the read has left the
    // damaged bytes where they were.
    void damagedLargeListLosesNothingStored()
    {
        test::TempProfile profile;
        Note big = note(7, QStringLiteral("big"));
        big.content = QString(5 * 1024 * 1024, QLatin1Char('y'));
        // The whole encoding of the note. Each pass derives its damage from this, not from what
        // the pass before left in the row.
        const QByteArray bytes = QCborValue(big.toJson()).toCbor();
        NotesCache::writeNotes({note(1, QStringLiteral("a")), big});
        // Cut inside the large text, and a byte that is not UTF-8 in it.
        for (const QByteArray &damaged : {bytes.left(bytes.size() - 1000), QByteArray(bytes).replace(bytes.size() - 10, 1, "\xff")}) {
            // The path for the second connection comes from the store, which therefore has to be
            // open.
            StoreBootstrap::ensureInitialized();
            {
                // Declared in an inner block because Qt wants the database and query objects gone
                // before removeDatabase(). The name is then free for the next pass.
                QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damager"));
                d.setDatabaseName(Store::instance().path());
                QVERIFY(d.open());
                QSqlQuery q(d);
                q.prepare(QStringLiteral("UPDATE note_rows SET body = ? WHERE id = 7"));
                q.addBindValue(damaged);
                // Demanding exactly one changed row makes sure the damage really reached note 7;
                // otherwise the test would go on with intact data.
                QVERIFY2(q.exec() && q.numRowsAffected() == 1, qPrintable(q.lastError().text()));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("damager"));
            // A clear error, or what could be read; never the damaged text as if it were whole.
            QList<Note> read;
            // Both outcomes are accepted. After a RecordError the list stays empty and the loop
            // below has nothing to check.
            try {
                read = NotesCache::readNotes();
            } catch (const RecordError &) {
            }
            // A note may come back shorter, but one with the full length must equal the original
            // text.
            for (const Note &n : read)
                QVERIFY(n.content.utf16Length() != big.content.utf16Length() || n.content == big.content);
            QByteArray stored;
            Store::instance().readBytes(QStringLiteral("notes_box_v1"), QStringLiteral("notes"),
                                        [&](QByteArrayView b) { stored = b.toByteArray(); });
            // The large note is the last of the list, so its bytes end the stored value. They must
            // still be the damaged ones, neither repaired nor removed by the read.
            QVERIFY(stored.endsWith(damaged));
        }
    }

    // The last column tells whether reading the setting must throw. A value of the wrong type does
    // so for interval, theme, wifi and accent colour, while the view mode falls back to its
    // default.
    void settingsRules_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QCborValue>("stored");
        QTest::addColumn<bool>("throws");

        QTest::newRow("interval as text") << QByteArray("auto_sync_interval") << QCborValue(QStringLiteral("5")) << true;
        QTest::newRow("theme as number") << QByteArray("theme_mode") << QCborValue(1) << true;
        QTest::newRow("wifi as text") << QByteArray("sync_wifi_only") << QCborValue(QStringLiteral("true")) << true;
        QTest::newRow("accent as real") << QByteArray("accent_color") << QCborValue(1.5) << true;
        // The spelling counts: "Grid" with a capital is not recognised and reads as the list view.
        QTest::newRow("view mode Grid") << QByteArray("view_mode") << QCborValue(QStringLiteral("Grid")) << false;
        QTest::newRow("view mode number") << QByteArray("view_mode") << QCborValue(7) << false;
    }

    void settingsRules()
    {
        QFETCH(QByteArray, key);
        QFETCH(QCborValue, stored);
        QFETCH(bool, throws);
        test::TempProfile profile;
        writeRaw(SettingsCache::kBox, key.constData(), stored);
        // Picks the reader that belongs to the key. The last branch serves the view mode rows,
        // where the result itself is checked because nothing is thrown.
        auto read = [&] {
            if (key == "auto_sync_interval") SettingsCache::readAutoSyncInterval();
            else if (key == "theme_mode") SettingsCache::readThemeMode();
            else if (key == "sync_wifi_only") SettingsCache::readSyncWifiOnly();
            else if (key == "accent_color") SettingsCache::readAccentColor();
            else QCOMPARE(SettingsCache::readViewMode(), NotesViewMode::list);
        };
        if (throws)
            QVERIFY_THROWS_EXCEPTION(RecordError, read());
        else
            read();
    }

    void settingsRoundTrip()
    {
        test::TempProfile profile;
        // The switches, the interval and the view mode all get values other than their defaults
        // (15 instead of 5, grid instead of list), so a reader that only returned its default
        // would fail.
        SettingsCache::writeThemeMode(QStringLiteral("system"));
        // As a number this is 4279683033, above the largest signed 32-bit value, so it has to be
        // carried as a qint64.
        SettingsCache::writeAccentColor(0xFF16C7D9);
        SettingsCache::writeSyncWifiOnly(true);
        SettingsCache::writeNotificationsEnabled(false);
        SettingsCache::writeAutoSyncInterval(15);
        SettingsCache::writeViewMode(NotesViewMode::grid);
        StoreBootstrap::reset();
        QCOMPARE(SettingsCache::readThemeMode(), std::optional<QString>(QStringLiteral("system")));
        QCOMPARE(SettingsCache::readAccentColor(), std::optional<qint64>(0xFF16C7D9));
        QCOMPARE(SettingsCache::readSyncWifiOnly(), true);
        QCOMPARE(SettingsCache::readNotificationsEnabled(), false);
        QCOMPARE(SettingsCache::readAutoSyncInterval(), 15);
        QCOMPARE(SettingsCache::readViewMode(), NotesViewMode::grid);
    }

    void queueOrderAndRewrites()
    {
        test::TempProfile profile;
        // Queue order is the order of queueing, not of the times (a clock set back between two changes).
        SyncQueue::enqueue(op(SyncOpType::update, 1, "2024-01-01T10:01:00Z"));
        SyncQueue::enqueue(op(SyncOpType::create, 2, "2024-01-01T10:00:00Z"));
        SyncQueue::enqueue(op(SyncOpType::update, 3, "2024-01-01T10:02:00Z"));
        // Sorted by time the ids would be 2, 1, 3.
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{1, 2, 3}));
        QCOMPARE(SyncQueue::count(), 3);

        // Same type, id and time as the first queued operation, with only the record of the
        // attempt added.
        SyncOp retried = op(SyncOpType::update, 1, "2024-01-01T10:01:00Z");
        retried.attempts = 1;
        retried.lastError = QStringLiteral("500");
        QVERIFY(SyncQueue::replace(op(SyncOpType::update, 1, "2024-01-01T10:01:00Z"), retried));
        // Id and time match a queued operation but the type does not, so replace() returns false
        // and changes nothing.
        QVERIFY(!SyncQueue::replace(op(SyncOpType::create, 1, "2024-01-01T10:01:00Z"), retried));
        QCOMPARE(SyncQueue::readAll().at(0).attempts, 1);

        // Removes the operations of notes 1 and 3 and leaves the create of note 2.
        SyncQueue::removeWhere([](const SyncOp &o) { return o.type == SyncOpType::update; });
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{2}));
        SyncQueue::clear();
        QCOMPARE(SyncQueue::count(), 0);
    }

    // One note's operations by queue order, whatever their times: the latest is the last queued, and
    // "queued no later than" means at or before its row.
    void queueNoteOperationsFollowQueueOrder()
    {
        test::TempProfile profile;
        SyncQueue::enqueue(op(SyncOpType::update, 7, "2024-01-01T11:00:00Z"));
        SyncQueue::enqueue(op(SyncOpType::update, 8, "2024-01-01T11:00:01Z"));
        SyncQueue::enqueue(op(SyncOpType::update, 7, "2024-01-01T10:00:00Z"));  // clock set back an hour
        SyncQueue::enqueue(op(SyncOpType::create, 7, "2024-01-01T09:00:00Z"));
        // Three operations belong to note 7. The create is queued last but is not an update, so
        // the third row is edited; going by time, the first row would have been chosen.
        QVERIFY(SyncQueue::editLatest([](const SyncOp &o) { return o.localId == 7 && o.type == SyncOpType::update; },
                                      [](SyncOp o) {
                                          o.title = QStringLiteral("latest");
                                          return o;
                                      }));
        QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.at(2).title, std::optional<QString>(QStringLiteral("latest")));
        // The earlier update still has the title that op() gave it.
        QCOMPARE(ops.at(0).title, std::optional<QString>(QStringLiteral("t7")));

        // The first update was sent: only it goes, not the later one with the earlier time.
        const auto first = SyncQueue::findQueued(op(SyncOpType::update, 7, "2024-01-01T11:00:00Z"));
        QVERIFY(first);
        // Of the two updates of note 7, only the first has a row number at or below first->row.
        // The other is queued later although its time is an hour earlier, so it stays.
        SyncQueue::removeOfNote(7, [&](const SyncOp &o, qint64 row) { return o.type == SyncOpType::update && row <= first->row; });
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{8, 7, 7}));
        QCOMPARE(SyncQueue::readAll().at(1).title, std::optional<QString>(QStringLiteral("latest")));

        // A note's operations changed in place, latest first: one rewritten, one removed.
        QList<SyncOpType> seen;
        // The callback's answer decides what happens to each operation: an empty optional removes
        // it, a returned operation takes its place in the queue.
        SyncQueue::changeOfNote(7, [&](const SyncOp &o) -> std::optional<SyncOp> {
            seen << o.type;
            if (o.type == SyncOpType::update)
                return std::nullopt;
            SyncOp moved = o;
            moved.type = SyncOpType::update;
            moved.localId = 70;
            return moved;
        });
        // The create was queued after the update, so it is visited first.
        QCOMPARE(seen, (QList<SyncOpType>{SyncOpType::create, SyncOpType::update}));
        ops = SyncQueue::readAll();
        // The update of note 7 is gone, and the create has become an update of note 70.
        QCOMPARE(localIds(ops), (QList<qint64>{8, 70}));
        QCOMPARE(ops.at(1).type, SyncOpType::update);
        QCOMPARE(SyncQueue::count(), 2);
        // The moved operation is found under its new id, also after the rows are read again from the file.
        SyncQueue::removeOfNote(70, [](const SyncOp &, qint64) { return true; });
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{8}));
        StoreBootstrap::reset();
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{8}));
        QVERIFY(SyncQueue::find(op(SyncOpType::update, 8, "2024-01-01T11:00:01Z")));
    }

    void queueDropsDamagedEntries()
    {
        test::TempProfile profile;
        SyncQueue::enqueue(op(SyncOpType::create, 1, "2024-01-01T10:00:00Z"));
        // A well-formed operation except that its id is text, so it cannot be read as one.
        QCborMap damaged = op(SyncOpType::update, 2, "2024-01-01T10:01:00Z").toJson();
        damaged.insert(QStringLiteral("localId"), QStringLiteral("two"));
        Store::instance().queueAppend(damaged);
        // Not even a map. queueAppend() stores it as it is, since the content is only judged when
        // SyncQueue reads it.
        Store::instance().queueAppend(QCborValue(17));
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{1}));
        QCOMPARE(Store::instance().queueRows().size(), 3);  // a read removes nothing
        // Writing back what could be read replaces the whole queue, and this drops the two damaged
        // rows.
        SyncQueue::writeAll(SyncQueue::readAll());
        QCOMPARE(Store::instance().queueRows().size(), 1);
    }

    // A flush reads the queue, waits for the server, then records a failed attempt; edits made meanwhile
    // enqueue new operations. Recording the attempt must not drop them.
    void queueFlushRewriteKeepsConcurrentEnqueues()
    {
        test::TempProfile profile;
        SyncQueue::enqueue(op(SyncOpType::update, 1, "2024-01-01T10:00:00Z"));
        // The flush works from this snapshot, taken before the five later operations exist.
        const QList<SyncOp> seenByFlush = SyncQueue::readAll();

        QEventLoop loop;
        int enqueued = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            SyncQueue::enqueue(op(SyncOpType::update, 100 + enqueued, "2024-01-01T11:00:00Z"));
            // Counts after queueing, so the ids run from 100 to 104 and the loop ends with the
            // fifth.
            if (++enqueued == 5)
                loop.quit();
        });
        // A timer of 0 ms fires whenever the event loop has nothing else to do, so the operations
        // arrive while the flush is waiting.
        ticker.start(0);
        loop.exec();  // the "await" of the flush

        SyncOp failed = seenByFlush.first();
        failed.attempts += 1;
        failed.lastError = QStringLiteral("ApiException(updateNote): 500");
        failed.lastAttemptAt = DateTime::nowUtc();
        // The snapshot's operation serves to find its row, and only that row is changed. Writing
        // the whole snapshot back would lose the five new ones.
        QVERIFY(SyncQueue::replace(seenByFlush.first(), failed));

        const QList<SyncOp> after = SyncQueue::readAll();
        QCOMPARE(after.size(), 6);
        QCOMPARE(after.first().attempts, 1);
        // mid(1) skips the retried operation, which has kept its place at the front.
        QCOMPARE(localIds(after).mid(1), (QList<qint64>{100, 101, 102, 103, 104}));
    }

    // The queue's rows stay in memory between calls; a change by another connection to the file (another
    // instance of the program) must show at the next call, and a write must not bring back stale rows.
    void queueFollowsOtherWriters()
    {
        test::TempProfile profile;
        SyncQueue::enqueue(op(SyncOpType::update, 1, "2024-01-01T10:00:00Z"));
        SyncQueue::enqueue(op(SyncOpType::update, 2, "2024-01-01T10:01:00Z"));
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{1, 2}));

        const QString other = QStringLiteral("other-writer");
        {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
            d.setDatabaseName(Store::instance().path());
            // The second connection waits up to five seconds for a lock held by the first, instead
            // of failing at once.
            d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
            QVERIFY(d.open());
            QSqlQuery q(d);
            // Prepares and runs one statement on the second connection. An invalid QVariant, the
            // default, means there is nothing to bind.
            const auto exec = [&](const QString &sql, const QVariant &value = {}) {
                QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
                if (value.isValid())
                    q.addBindValue(value);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            };
            // Inserts a row in the form the queue stores, a CBOR blob of the operation, without
            // SyncQueue taking part.
            const auto append = [&](qint64 localId, const char *at) {
                exec(QStringLiteral("INSERT INTO sync_ops (op) VALUES (?)"), QCborValue(op(SyncOpType::update, localId, at).toJson()).toCbor());
            };

            // Read after another writer appended and removed rows.
            append(3, "2024-01-01T10:02:00Z");
            // The smallest seq is the oldest row, here the operation of note 1.
            exec(QStringLiteral("DELETE FROM sync_ops WHERE seq = (SELECT min(seq) FROM sync_ops)"));
            QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{2, 3}));
            QCOMPARE(SyncQueue::count(), 2);

            // Own writes right after another writer's: an append, a removal, an update in place.
            append(4, "2024-01-01T10:03:00Z");
            // SyncQueue has not yet read row 4 when it appends its own, and both must appear, in
            // the order they were written.
            SyncQueue::enqueue(op(SyncOpType::update, 5, "2024-01-01T10:04:00Z"));
            QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{2, 3, 4, 5}));
            exec(QStringLiteral("DELETE FROM sync_ops WHERE seq = (SELECT min(seq) FROM sync_ops)"));
            // The other connection has just deleted note 2. If removeWhere() wrote back the rows
            // it remembered, that operation would return.
            SyncQueue::removeWhere([](const SyncOp &o) { return o.localId == 3; });
            QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{4, 5}));
            append(6, "2024-01-01T10:05:00Z");
            SyncOp retried = op(SyncOpType::update, 4, "2024-01-01T10:03:00Z");
            retried.attempts = 2;
            // The queued operation still has no attempts while the one searched for has two, and
            // it is found all the same: the attempt count plays no part in the match.
            QVERIFY(SyncQueue::replace(retried, retried));
            const QList<SyncOp> after = SyncQueue::readAll();
            QCOMPARE(localIds(after), (QList<qint64>{4, 5, 6}));
            QCOMPARE(after.first().attempts, 2);

            // And the other connection sees exactly what this one wrote.
            exec(QStringLiteral("SELECT count(*) FROM sync_ops"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 3);
            // Ends the SELECT, so it no longer holds a read lock on the file when the next
            // statement writes.
            q.finish();
            exec(QStringLiteral("DELETE FROM sync_ops"));
            // count() also has to notice the other connection's change, not only readAll().
            QCOMPARE(SyncQueue::count(), 0);
        }
        // Comes after the inner block, where the connection and its query have been destroyed.
        QSqlDatabase::removeDatabase(other);
    }

    // Another store file (a profile switch) never shows the rows of the previous one.
    void queueFollowsTheStoreFile()
    {
        test::TempProfile first;
        SyncQueue::enqueue(op(SyncOpType::update, 1, "2024-01-01T10:00:00Z"));
        QCOMPARE(SyncQueue::count(), 1);
        {
            // While this profile is in use the queue works on a second file, and the rows
            // remembered from the first must not appear.
            test::TempProfile second;
            QVERIFY(SyncQueue::readAll().isEmpty());
            SyncQueue::enqueue(op(SyncOpType::update, 2, "2024-01-01T10:01:00Z"));
            QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{2}));
        }
        // Points the program back at the first directory and drops the open store, so the next
        // read opens the first file, where the operation of note 1 is still waiting.
        RunConfig::setDataBaseDir(first.dir());
        StoreBootstrap::reset();
        QCOMPARE(localIds(SyncQueue::readAll()), (QList<qint64>{1}));
    }

    void damagedDatabaseIsMovedAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a database") << QByteArray("this is not a database file, just text\n").repeated(100);
        // The explicit length of 16 keeps the zero byte that ends the SQLite header text. The file
        // therefore starts like a database, and only what follows shows the damage.
        QByteArray header("SQLite format 3\0", 16);
        QTest::newRow("damaged pages") << header + QByteArray(8192, '\xAB');
    }

    void damagedDatabaseIsMovedAside()
    {
        QFETCH(QByteArray, content);
        test::TempProfile profile;
        const QString dir = QDir(profile.dir()).filePath(QStringLiteral("profiles/default"));
        // The store has not been opened yet, so the folder is made by hand; the bad file has to be
        // there before the first access.
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(QStringLiteral("tavrix.sqlite"));
        {
            // The inner block closes the file, so all of it is written before the store tries to
            // open it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Has to come before the call that causes the warning. QtTest also fails the test if the
        // expected message never appears, so this checks the warning too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[Store\\] Could not open")));
        // The first access finds the unusable file, and the write must still succeed, in a new
        // database under the same path.
        NotesCache::writeNotes({note(1, QStringLiteral("fresh"))});
        QCOMPARE(NotesCache::readNotes().size(), 1);
        const QString aside = Store::instance().lastMovedAside();
        QVERIFY(!aside.isEmpty());
        QFile moved(aside);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // Compared byte for byte with what was planted.
        QCOMPARE(moved.readAll(), content);  // the user's file is kept as it was
    }
};

// No GUI is needed, but a QCoreApplication is created, which the SQL driver plugin and the event
// loop in the flush test rely on.
QTEST_GUILESS_MAIN(TestStore)
#include "test_store.moc"
