// Box files of an earlier client brought into a profile and written back out: the round trip through a new
// profile, the queue it brings reaching the stand-in server once, source files left exactly as they were,
// the refusals, the first start and the command line of the real program.
#include "cache/box_format.h"
#include "cache/box_import.h"
#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "platform/run_config.h"
#include "state/notes_account_data.h"

#include "notes_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavrix;
using namespace tavrix::box;

namespace {

// Everything the import brings, read through the caches.
struct Snapshot
{
    // Kept in stored order, because compare() goes by position.
    QList<Note> notes;
    // Identified by position: pinned, favorite, archived, trashed, uncertain creates. A new set
    // has to be added in snapshot() alone, as compare() takes the list whole.
    QList<IdSet> sets;
    QList<IdTextMap> maps;
    // Variants let texts, numbers and flags share one list that a single comparison covers.
    QList<QVariant> settings;
    QList<SyncOp> ops;
};

// Reads the profile that is open at the moment, so it has to be called while the intended one is.
Snapshot snapshot()
{
    Snapshot s;
    s.notes = NotesCache::readNotes();
    s.sets = {NotesCache::readPinnedIds(), NotesCache::readFavoriteIds(), NotesCache::readArchivedIds(),
              NotesCache::readTrashedIds(), NotesCache::readUncertainCreates()};
    s.maps = {NotesCache::readNoteColors(), NotesCache::readNoteCategories()};
    s.settings = {QVariant::fromValue(SettingsCache::readThemeMode().value_or(QStringLiteral("<none>"))),
                  QVariant::fromValue(SettingsCache::readAccentColor().value_or(-1)),
                  QVariant::fromValue(SettingsCache::readLanguage().value_or(QStringLiteral("<none>"))),
                  SettingsCache::readSyncWifiOnly(), SettingsCache::readNotificationsEnabled(),
                  QVariant::fromValue(SettingsCache::readAutoSyncInterval()),
                  SettingsCache::readViewMode() == NotesViewMode::grid};
    s.ops = SyncQueue::readAll();
    return s;
}

// A failed check returns from this helper only: the test is recorded as failed, while the caller
// goes on with its next line.
void compare(const Snapshot &got, const Snapshot &want)
{
    // Equal sizes are established first, so the index below is valid in both lists, and the
    // message can name the first position that differs.
    QCOMPARE(got.notes.size(), want.notes.size());
    for (qsizetype i = 0; i < want.notes.size(); ++i)
        QVERIFY2(got.notes[i] == want.notes[i], qPrintable(QStringLiteral("note %1 differs").arg(i)));
    QCOMPARE(got.sets, want.sets);
    QCOMPARE(got.maps, want.maps);
    QCOMPARE(got.settings, want.settings);
    QCOMPARE(got.ops.size(), want.ops.size());
    for (qsizetype i = 0; i < want.ops.size(); ++i)
        QVERIFY2(got.ops[i] == want.ops[i], qPrintable(QStringLiteral("operation %1 differs").arg(i)));
}

// Every file of a folder with its bytes' digest and modification time.
QMap<QString, QString> folderState(const QString &dir)
{
    // Keyed by file name, so the order in which the folder is listed does not matter. Hidden files
    // count, subfolders are not entered.
    QMap<QString, QString> state;
    QDirIterator it(dir, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // An unreadable file gives an empty map, which cannot pass for the state of a filled
        // folder.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The time is there to notice a file that was rewritten with the same bytes, which the
        // digest alone would miss.
        state.insert(QFileInfo(path).fileName(),
                     QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
                         + u' ' + QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
    }
    return state;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QCborMap noteJson(qint64 id, const QString &title)
{
    QCborMap m;
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("title"), title);
    m.insert(QStringLiteral("content"), QStringLiteral("from the old client"));
    // The trailing Z marks UTC, which the check of isUtc() after the import relies on.
    m.insert(QStringLiteral("createdAt"), QStringLiteral("2024-05-01T10:00:00.000Z"));
    m.insert(QStringLiteral("isArchived"), false);
    m.insert(QStringLiteral("isTrashed"), false);
    m.insert(QStringLiteral("isReminderSet"), false);
    m.insert(QStringLiteral("isVoiceNote"), false);
    m.insert(QStringLiteral("imagePaths"), QCborArray{QStringLiteral("a.png")});
    return m;
}

// An earlier client's folder: a notes box whose last frames were cut off (a rewrite of "notes" and a pin lost
// with them) next to an unfinished compaction copy and the lock file, settings with one value of a wrong type
// and one unknown key, and a queue with one unreadable operation.
void writeEarlierClientFolder(const QString &dir)
{
    // The number 7 sits at index 1 between two good notes: it has to be reported as notes[1], and
    // note 42 behind it must still be read.
    QByteArray notes = encodeFrame(QStringLiteral("notes"), QCborArray{noteJson(41, QStringLiteral("Kept")),
                                                                       QCborValue(7), noteJson(42, QStringLiteral("Also"))});
    // Ids may be stored as doubles: 3.0 becomes 3, 5.7 is cut to 5, and the text "x" is dropped,
    // leaving 42, 3 and 5.
    notes += encodeFrame(QStringLiteral("favorite_ids"), QCborArray{42, 3.0, 5.7, QStringLiteral("x")});
    notes += encodeFrame(QStringLiteral("note_colors"), [] {
        QCborMap m;
        m.insert(41, QStringLiteral("red"));
        // A null color is still an entry: the key must be there after the import, without a value.
        m.insert(42, nullptr);
        return m;
    }());
    // Taken before the broken frame is added, so the copy is simply the first half of the good
    // bytes. It must not be read as a box of its own.
    const QByteArray copy = notes.left(notes.size() / 2);
    // Nine bytes are less than the whole frame. If the reader accepted it, the later, empty
    // "notes" list would replace the earlier one and both notes would be gone.
    notes += encodeFrame(QStringLiteral("notes"), QCborArray{}).left(9);
    writeFile(dir + QStringLiteral("/notes_box_v1.dat"), notes);
    writeFile(dir + QStringLiteral("/notes_box_v1.datc"), copy);
    writeFile(dir + QStringLiteral("/notes_box_v1.lock"), {});

    QByteArray settings = encodeFrame(QStringLiteral("language"), QStringLiteral("fr"));
    // A text where a number belongs: the setting keeps its default of 5 and the value is reported.
    settings += encodeFrame(QStringLiteral("auto_sync_interval"), QStringLiteral("ten"));
    settings += encodeFrame(QStringLiteral("something_else"), true);
    writeFile(dir + QStringLiteral("/settings_v1.dat"), settings);

    SyncOp op;
    op.type = SyncOpType::update;
    op.localId = 41;
    op.title = QStringLiteral("Kept");
    op.content = QStringLiteral("changed offline");
    op.attempts = 3;
    op.lastError = QStringLiteral("Connection refused");
    op.enqueuedAt = DateTime::parse(u"2024-05-02T08:00:00.000Z").value();
    // The same operation, but with its localId as the text "41" instead of a number, which makes
    // it unreadable. It stands second in the list and is reported as ops[1].
    QCborMap broken = op.toJson();
    broken.insert(QStringLiteral("localId"), QStringLiteral("41"));
    writeFile(dir + QStringLiteral("/sync_queue_v1.dat"),
              encodeFrame(QStringLiteral("ops"), QCborArray{op.toJson(), broken}));
}

// Names of box files that are no files to read, added to an earlier client's folder: a link to /dev/zero, a
// FIFO, a link to a FIFO elsewhere and a (sparse) file over the limit; the settings box becomes a link to a
// regular file elsewhere, which is read. Returns what the report must say of each.
QStringList addSpecialFiles(const QString &dir, const QString &outside)
{
    const auto fifo = [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    if (!QFile::rename(dir + QStringLiteral("/settings_v1.dat"), outside + QStringLiteral("/settings"))
        || !QFile::link(outside + QStringLiteral("/settings"), dir + QStringLiteral("/settings_v1.dat"))
        || !QFile::link(QStringLiteral("/dev/zero"), dir + QStringLiteral("/settings_v1.old"))
        || !fifo(dir + QStringLiteral("/sync_queue_v1.fifo")) || !fifo(outside + QStringLiteral("/pipe"))
        || !QFile::link(outside + QStringLiteral("/pipe"), dir + QStringLiteral("/notes_box_v1.pipe")))
        return {};
    QFile huge(dir + QStringLiteral("/notes_box_v1.huge"));
    if (!huge.open(QIODevice::WriteOnly) || !huge.resize(kLargestBoxFile + 1))
        return {};
    return {QStringLiteral("settings_v1.old: a character device, not a file; not read"),
            QStringLiteral("sync_queue_v1.fifo: a FIFO, not a file; not read"),
            QStringLiteral("notes_box_v1.pipe: a FIFO, not a file; not read"),
            QStringLiteral("notes_box_v1.huge: 1073741825 bytes, more than the 1073741824 bytes a box file can hold")};
}

void verifyPassedOver(const QString &text, const QStringList &expected)
{
    for (const QString &e : expected)
        QVERIFY2(text.contains(QStringLiteral("passed over ")) && text.contains(e), qPrintable(e + u'\n' + text));
}

// Runs the real program on a data folder with a time limit; -1 when it did not end.
int runClient(const QString &dataDir, const QStringList &arguments, QByteArray *output = nullptr,
              const QString &documentsDir = QString())
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRIX_DATA_DIR"), dataDir);
    if (documentsDir.isEmpty())
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // no display is needed
    else
        env.insert(QStringLiteral("TAVRIX_DOCUMENTS_DIR"), documentsDir);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TAVRIX_CLIENT_PATH), arguments);
    test::endWithTest(p);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

// The notes a profile of a data folder holds, read after the program ended.
qsizetype notesIn(const QString &dataDir)
{
    RunConfig::setDataBaseDir(dataDir);
    StoreBootstrap::reset();
    const qsizetype n = NotesCache::readNotes().size();
    StoreBootstrap::reset();
    RunConfig::setDataBaseDir(QString());
    return n;
}

} // namespace

class TestBoxImport : public QObject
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

    // A profile exported and imported into a new one gives the same caches and queue; the imported queue then
    // reaches the server, each change once.
    void roundTripThenFlush()
    {
        // Declared outside the block because the second profile imports what the first one
        // exported here.
        QTemporaryDir out;
        Snapshot before;
        QList<Note> online;
        {
            // The block ends this profile before the second one is opened. What the later checks
            // need, the snapshot and the stored notes, is copied out of it.
            test::SignedInNotes first(m_server, m_alice);
            for (const QString &title : {QStringLiteral("Edited offline"), QStringLiteral("Deleted offline"),
                                         QStringLiteral("Untouched")}) {
                const auto stored = test::run(first.notes.addNote(test::draft(title)));
                // A positive id shows that the server took the note. The three keep their places:
                // online[0] is edited below, online[1] deleted and online[2] left alone.
                QVERIFY(stored && stored->id > 0);
                online << *stored;
            }
            Note draft = test::draft(QStringLiteral("Offline draft"), QStringLiteral("typed on the train"));
            // Negative, so it cannot collide with an id given by the server. The create operation
            // below refers to the note by it.
            draft.id = -1700000000001;
            draft.color = QStringLiteral("blue");
            // Local time, where the creation dates of the operations use UTC, so the round trip
            // has to keep both kinds.
            draft.dueDate = DateTime::nowLocal();
            // A list that is present but empty, which is not the same as no list.
            draft.imagePaths = QStringList{};
            NotesCache::writeNotes(NotesCache::readNotes() << draft);
            NotesCache::writePinnedIds({online[2].id, draft.id});
            NotesCache::writeFavoriteIds({online[0].id});
            NotesCache::writeArchivedIds({online[2].id});
            NotesCache::writeTrashedIds({});
            NotesCache::writeNoteColors({{online[0].id, QStringLiteral("red")}, {draft.id, std::nullopt}});
            NotesCache::writeNoteCategories({{online[2].id, QStringLiteral("work")}});
            SettingsCache::writeThemeMode(QStringLiteral("dark"));
            // As a number this is 4281558732, more than a signed 32-bit integer holds, so the box
            // must carry it in a wider form.
            SettingsCache::writeAccentColor(0xFF3366CC);
            SettingsCache::writeLanguage(QStringLiteral("de"));
            SettingsCache::writeSyncWifiOnly(true);
            SettingsCache::writeNotificationsEnabled(false);
            SettingsCache::writeAutoSyncInterval(15);
            SettingsCache::writeViewMode(NotesViewMode::grid);
            NotesAccountData(nullptr).setOwner({m_alice.userNumber, m_alice.username});

            // One minute ago. The operations are queued at t0, t0 + 1 ms and t0 + 2 ms, which
            // makes create, update, remove their order in time.
            const DateTime t0 = DateTime::nowUtc().addMicroseconds(-60'000'000);
            SyncOp create;
            create.type = SyncOpType::create;
            create.localId = draft.id;
            create.title = draft.title;
            create.content = draft.content;
            create.createdAt = draft.createdAt;
            create.color = draft.color;
            create.dueDate = draft.dueDate;
            create.attempts = 1;
            create.lastError = QStringLiteral("Connection refused");
            // 30 seconds and 123 microseconds after t0; the odd microseconds show whether the
            // export rounds times to milliseconds.
            create.lastAttemptAt = t0.addMicroseconds(30'000'123);
            create.enqueuedAt = t0;
            SyncOp update;
            update.type = SyncOpType::update;
            update.localId = online[0].id;
            update.serverId = online[0].id;
            update.title = online[0].title;
            update.content = QStringLiteral("edited while offline");
            update.createdAt = online[0].createdAt;
            update.attempts = 2;
            update.lastError = QStringLiteral("HTTP 500");
            update.lastAttemptAt = DateTime::nowUtc();
            update.enqueuedAt = t0.addMicroseconds(1000);
            SyncOp remove;
            remove.type = SyncOpType::delete_;
            // Named by localId only, without a serverId; for a note that came from the server the
            // two are the same number.
            remove.localId = online[1].id;
            remove.isTrashed = true;
            remove.enqueuedAt = t0.addMicroseconds(2000);
            // Not in their order in time. compare() goes by position, so both profiles have to
            // give the operations back in the same sequence.
            SyncQueue::writeAll({update, remove, create});

            before = snapshot();
            QCOMPARE(before.ops.size(), 3);
            const ExportReport exported = exportFolder(out.path());
            QVERIFY2(exported.ok, qPrintable(exported.text()));
            // The largest integers here, such as -1700000000001 and the color, are far below 2^53,
            // so a double holds them exactly and nothing may be reported.
            QVERIFY2(exported.inexact.isEmpty(), qPrintable(exported.text()));
            // Three notes from the server and the draft.
            QCOMPARE(exported.notes, 4);
            QCOMPARE(exported.ops, 3);
        }

        // A second device of the same account, so the queue recorded on the first is sent with
        // another token.
        const auto second = m_server.signIn(m_alice.username, m_alice.password, QStringLiteral("TN-BOX-SECOND"));
        QVERIFY(!second.token.isEmpty());
        test::SignedInNotes device(m_server, second);
        // Goes into the profile that the object above has just opened, so that object has to exist
        // first.
        const ImportReport imported = importFolder(out.path());
        QVERIFY2(imported.ok && !imported.alreadyImported, qPrintable(imported.text()));
        QVERIFY2(imported.problems.isEmpty(), qPrintable(imported.text()));
        QCOMPARE(imported.ops, 3);
        compare(snapshot(), before);
        const auto owner = NotesAccountData(nullptr).owner();
        // The export carries the owner along, so the notes still belong to the same account.
        QVERIFY(owner && owner->userNumber == m_alice.userNumber);

        // The notes object was built before the import, so it has to read the cache again to see
        // the imported notes and the queue.
        test::run(device.notes.hydrateFromCache());
        QCOMPARE(device.notes.pendingCount(), 3);
        // The first round sends the queue, the second runs with it empty. The same counts after
        // both show that nothing is sent twice.
        for (int round = 0; round < 2; ++round) {
            test::run(device.notes.syncNow());
            QVERIFY2(!device.notes.lastError(), qPrintable(device.notes.lastError().value_or(QString())));
            QCOMPARE(SyncQueue::count(), 0);
            // A limit far above the handful of notes, so a duplicate cannot hide behind the end of
            // a page.
            const auto listing = m_server.request("GET", QStringLiteral("/notes?limit=200"), {},
                                                  test::DevServer::auth(second));
            QMap<QString, int> titles;
            // Counts the notes per title: a create sent twice would give 2, and a title that is
            // missing reads as 0.
            for (const QCborValue &n : listing.json.toArray())
                ++titles[n.toMap().value(QStringLiteral("title")).toString()];
            QCOMPARE(titles.value(QStringLiteral("Offline draft")), 1);
            QCOMPARE(titles.value(QStringLiteral("Deleted offline")), 0);
            QCOMPARE(titles.value(QStringLiteral("Untouched")), 1);
            QCOMPARE(titles.value(QStringLiteral("Edited offline")), 1);
            // The title was not changed by the edit, so the content is what shows that the update
            // arrived.
            QCOMPARE(test::serverNote(m_server, second, online[0].id).value(QStringLiteral("content")).toString(),
                     QStringLiteral("edited while offline"));
        }
    }

    // An earlier client's damaged folder: what its good frames hold is imported, each problem reported, the
    // files stay byte for byte as they were, and the same files are never imported twice.
    void damagedFolderIsReadNotChanged()
    {
        QTemporaryDir source;
        writeEarlierClientFolder(source.path());
        const auto filesBefore = folderState(source.path());
        // Three boxes, the unfinished copy and the lock file.
        QCOMPARE(filesBefore.size(), 5);

        test::TempProfile profile;
        const ImportReport report = importFolder(source.path());
        QVERIFY2(report.ok, qPrintable(report.text()));
        QCOMPARE(folderState(source.path()), filesBefore);
        // The copy and the lock file do not count as boxes, which leaves three of the five files.
        QCOMPARE(report.files.size(), 3);
        QCOMPARE(QFileInfo(report.files[0].path).fileName(), QStringLiteral("notes_box_v1.dat"));

        const QList<Note> notes = NotesCache::readNotes();
        // Both notes are there, so neither the entry between them nor the cut-off frame behind
        // them did harm.
        QCOMPARE(test::ids(notes), (QList<qint64>{41, 42}));
        QCOMPARE(notes[0].imagePaths.value_or(QStringList()), QStringList{QStringLiteral("a.png")});
        QCOMPARE(notes[0].createdAt.isUtc(), true);
        QCOMPARE(NotesCache::readFavoriteIds(), (IdSet{42, 3, 5}));
        QCOMPARE(NotesCache::readNoteColors().value(41), std::optional<QString>(QStringLiteral("red")));
        QVERIFY(NotesCache::readNoteColors().contains(42));
        QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("fr")));
        QCOMPARE(SettingsCache::readAutoSyncInterval(), 5);  // the text was not taken
        const QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops[0].attempts, 3);
        QCOMPARE(ops[0].lastError, std::optional<QString>(QStringLiteral("Connection refused")));
        // Nobody has signed in to these notes yet: the next sign-in takes them over.
        NotesAccountData owner(nullptr);
        QVERIFY(!owner.owner());
        QVERIFY(owner.awaitsOwner());

        const QString problems = report.problems.join(u'\n');
        // Matched as parts of the whole report, so the byte position of the broken frame can stay
        // open.
        for (const char *expected : {"notes_box_v1: frame at byte", "notes_box_v1/notes[1]: not a note",
                                     "settings_v1/auto_sync_interval: a value of the wrong type",
                                     "settings_v1/something_else: unknown key", "sync_queue_v1/ops[1]: skipped"})
            QVERIFY2(problems.contains(QLatin1String(expected)), qPrintable(problems));

        const ImportReport again = importFolder(source.path());
        // A repeated import succeeds without storing anything; the flag is what tells it from a
        // first one.
        QVERIFY(again.ok && again.alreadyImported);
        QCOMPARE(NotesCache::readNotes().size(), 2);
        QCOMPARE(folderState(source.path()), filesBefore);
    }

    // Refused imports store nothing: a profile that holds notes, a box another program has open, a folder
    // without boxes.
    void refusalsStoreNothing()
    {
        QTemporaryDir source;
        writeEarlierClientFolder(source.path());
        test::TempProfile profile;
        // One note of the user's own is enough to refuse the import.
        NotesCache::writeNotes({test::draft(QStringLiteral("mine"))});
        const QList<Note> mine = NotesCache::readNotes();

        ImportReport report = importFolder(source.path());
        QVERIFY(!report.ok);
        QVERIFY2(report.error.contains(QLatin1String("already holds")), qPrintable(report.error));
        QCOMPARE(NotesCache::readNotes(), mine);
        // The queue and the settings are checked as well, since a refusal for the notes must not
        // leave the other boxes half imported.
        QVERIFY(SyncQueue::readAll().isEmpty());
        QVERIFY(!SettingsCache::readLanguage());

        // Removes the reason of the first refusal, so that the open box is the one left for the
        // next.
        NotesCache::clear();
        {
            // Held until the end of the block. Only the queue box is open, yet the notes must not
            // be imported without it.
            BoxFile open(source.path(), QStringLiteral("sync_queue_v1"));  // as the other program would hold it
            report = importFolder(source.path());
            QVERIFY(!report.ok);
            QVERIFY2(report.error.contains(QLatin1String("open in another program")), qPrintable(report.error));
        }
        QVERIFY(NotesCache::readNotes().isEmpty());

        QTemporaryDir empty;
        report = importFolder(empty.path());
        QVERIFY(!report.ok);
        QVERIFY(report.error.contains(QLatin1String("holds no box files")));
        QVERIFY(!SettingsCache::readLanguage());
    }

    // At first start a new profile takes the boxes from the documents folder, once; a profile with an owner
    // never does.
    void firstStartImportsOnce()
    {
        QTemporaryDir documents;
        writeEarlierClientFolder(documents.path());
        setDocumentsFolder(documents.path());
        {
            test::TempProfile profile;
            // An owner alone, without a single note, is enough to keep the first-start import
            // away.
            NotesAccountData(nullptr).setOwner({QStringLiteral("1"), QStringLiteral("someone")});
            QVERIFY(!importAtFirstStart());
            QVERIFY(NotesCache::readNotes().isEmpty());
        }
        // A new profile, opened after the block has ended the one with an owner.
        test::TempProfile profile;
        const auto report = importAtFirstStart();
        QVERIFY(report && report->ok);
        QCOMPARE(NotesCache::readNotes().size(), 2);
        // Empties the profile again. That nothing is imported now shows that the import is
        // remembered apart from the notes and the queue it brought.
        NotesCache::clear();
        SyncQueue::clear();
        QVERIFY(!importAtFirstStart());
        QVERIFY(NotesCache::readNotes().isEmpty());
        // The setting outlives this test, so it is set back before the temporary folder goes.
        setDocumentsFolder(QString());
    }

    // Integers that a double cannot hold are reported by the export with their place.
    void exportReportsInexactIntegers()
    {
        test::TempProfile profile;
        Note big = test::draft(QStringLiteral("big id"));
        // 2^53 + 1 = 9007199254740993 is the first positive integer a double cannot hold; the
        // nearest one it can is 9007199254740992.
        big.id = (qint64(1) << 53) + 1;
        NotesCache::writeNotes({big});
        QTemporaryDir out;
        const ExportReport report = exportFolder(out.path());
        // An inexact integer is reported but does not make the export fail.
        QVERIFY(report.ok);
        QCOMPARE(report.inexact.size(), 1);
        QVERIFY2(report.inexact[0].startsWith(QLatin1String("notes[0].id: the integer 9007199254740993")),
                 qPrintable(report.inexact[0]));
        // An export never mixes with boxes already there.
        const auto state = folderState(out.path());
        const ExportReport again = exportFolder(out.path());
        QVERIFY(!again.ok);
        QCOMPARE(folderState(out.path()), state);
    }

    // The real program: --export-boxes and --import-boxes run without a window and report what they did.
    void commandLine()
    {
        QTemporaryDir data;
        QTemporaryDir out;
        {
            RunConfig::setDataBaseDir(data.path());
            StoreBootstrap::reset();
            NotesCache::writeNotes({test::draft(QStringLiteral("one")), test::draft(QStringLiteral("two"))});
            SettingsCache::writeLanguage(QStringLiteral("ja"));
            StoreBootstrap::reset();
            RunConfig::setDataBaseDir(QString());
        }
        QByteArray output;
        QCOMPARE(runClient(data.path(), {QStringLiteral("--export-boxes"), out.path()}, &output), 0);
        QVERIFY2(output.contains("Exported 2 notes, 1 settings and 0 unsent changes."), output.constData());
        QCOMPARE(runClient(data.path(), {QStringLiteral("--profile"), QStringLiteral("other"),
                                         QStringLiteral("--import-boxes"), out.path()},
                           &output),
                 0);
        QVERIFY2(output.contains("Imported 2 notes"), output.constData());
        QCOMPARE(runClient(data.path(), {QStringLiteral("--profile"), QStringLiteral("other"),
                                         QStringLiteral("--import-boxes"), out.path()},
                           &output),
                 0);
        QVERIFY2(output.contains("imported into this profile before"), output.constData());
        QCOMPARE(runClient(data.path(), {QStringLiteral("--import-boxes"), out.path()}, &output), 1);  // it holds notes
        QVERIFY2(output.contains("already holds notes"), output.constData());
    }

    // Devices, FIFOs and files over the limit named like box files are passed over and reported, never read or
    // waited for; a link to a regular file is read. The boxes beside them are imported, by importFolder and at
    // the first start; a folder holding nothing else has no box files.
    void specialFilesArePassedOver()
    {
        QTemporaryDir source, outside;
        writeEarlierClientFolder(source.path());
        const QStringList expected = addSpecialFiles(source.path(), outside.path());
        QVERIFY(!expected.isEmpty());

        for (const bool firstStart : {false, true}) {
            test::TempProfile profile;
            setDocumentsFolder(source.path());
            const ImportReport report = firstStart ? importAtFirstStart().value_or(ImportReport()) : importFolder(source.path());
            setDocumentsFolder(QString());
            QVERIFY2(report.ok, qPrintable(report.text()));
            QCOMPARE(report.files.size(), 3);
            QCOMPARE(NotesCache::readNotes().size(), 2);
            QCOMPARE(SettingsCache::readLanguage(), std::optional<QString>(QStringLiteral("fr")));  // through the link
            QCOMPARE(SyncQueue::readAll().size(), 1);
            verifyPassedOver(report.text(), expected);
        }

        QTemporaryDir only;
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), only.filePath(QStringLiteral("notes_box_v1"))));
        QCOMPARE(::mkfifo(QFile::encodeName(only.filePath(QStringLiteral("settings_v1.dat"))).constData(), 0600), 0);
        test::TempProfile profile;
        const ImportReport report = importFolder(only.path());
        QVERIFY(!report.ok);
        QVERIFY2(report.error.contains(QLatin1String("holds no box files")), qPrintable(report.error));
        verifyPassedOver(report.text(), {QStringLiteral("notes_box_v1: a character device"),
                                         QStringLiteral("settings_v1.dat: a FIFO")});
        QVERIFY(NotesCache::readNotes().isEmpty());
    }

    // The same folder through the real program: --import-boxes reports and ends, and at the first start the
    // window comes up (a screenshot is taken) with the boxes imported.
    void specialFilesThroughTheProgram()
    {
        QTemporaryDir source, outside, data, window;
        writeEarlierClientFolder(source.path());
        const QStringList expected = addSpecialFiles(source.path(), outside.path());
        QVERIFY(!expected.isEmpty());

        QByteArray output;
        QCOMPARE(runClient(data.path(), {QStringLiteral("--profile"), QStringLiteral("cli"),
                                         QStringLiteral("--import-boxes"), source.path()},
                           &output),
                 0);
        QVERIFY2(output.contains("Imported 2 notes"), output.constData());
        verifyPassedOver(QString::fromUtf8(output), expected);

        const QString shot = window.filePath(QStringLiteral("first.png"));
        QCOMPARE(runClient(data.path(), {QStringLiteral("--screenshot"), shot, QStringLiteral("--screenshot-delay"),
                                         QStringLiteral("200")},
                           &output, source.path()),
                 0);
        QVERIFY(QFileInfo(shot).size() > 0);
        verifyPassedOver(QString::fromUtf8(output), expected);
        QCOMPARE(notesIn(data.path()), 2);
    }
};

QTEST_GUILESS_MAIN(TestBoxImport)
#include "test_box_import.moc"
