// The store against faults of its real SQLite file: locks held by another connection, a full disk, a path
// it cannot open, damaged pages, and the file modes it leaves.
#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "platform/run_config.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavrix;

namespace {

const QString kOwnBox = QStringLiteral("test_box_v1");

QString storeFile(const QString &baseDir)
{
    return QDir(baseDir).filePath(QStringLiteral("profiles/default/tavrix.sqlite"));
}

// Everything a store file holds, read over a connection of its own.
struct Contents
{
    QList<QPair<qint64, QByteArray>> queue;
    QMap<QPair<QString, QString>, QByteArray> items;
    QMap<qint64, QPair<QVariant, QByteArray>> notes;  // position -> id, body
};

// A plain connection to a file outside the store (another program).
class Connection
{
public:
    explicit Connection(const QString &file, const QString &options = QString())
        : m_name(QStringLiteral("other-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        d.setDatabaseName(file);
        d.setConnectOptions(options);
        m_open = d.open();
    }
    ~Connection()
    {
        {
            QSqlDatabase d = QSqlDatabase::database(m_name, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool isOpen() const { return m_open; }
    // Runs the statements in order; false (with a warning) at the first that fails.
    bool exec(const QStringList &statements)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        for (const QString &sql : statements) {
            if (!q.exec(sql)) {
                qWarning() << sql << q.lastError().text();
                return false;
            }
        }
        return true;
    }
    QList<QVariantList> rows(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        QList<QVariantList> result;
        if (!q.exec(sql)) {
            qWarning() << sql << q.lastError().text();
            return result;
        }
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            result << row;
        }
        return result;
    }

private:
    QString m_name;
    bool m_open = false;
};

// (A writing connection: closing it as the last one leaves no -wal or -shm behind, as the program does.)
Contents readContents(const QString &file)
{
    Contents c;
    Connection connection(file);
    for (const QVariantList &row : connection.rows(QStringLiteral("SELECT seq, op FROM sync_ops ORDER BY seq")))
        c.queue.append({row[0].toLongLong(), row[1].toByteArray()});
    for (const QVariantList &row : connection.rows(QStringLiteral("SELECT box, key, value FROM kv")))
        c.items.insert({row[0].toString(), row[1].toString()}, row[2].toByteArray());
    for (const QVariantList &row : connection.rows(QStringLiteral("SELECT pos, id, body FROM note_rows")))
        c.notes.insert(row[0].toLongLong(), {row[1], row[2].toByteArray()});
    return c;
}

Note note(qint64 id)
{
    Note n;
    n.id = id;
    n.title = QStringLiteral("note %1").arg(id);
    n.content = QStringLiteral("content of note %1").arg(id);
    n.createdAt = *DateTime::parse(u"2024-05-01T12:00:00Z");
    return n;
}

// A store holding `ops` queued changes, `notes` notes, settings, and 60 entries of a box of its own, written
// as the program writes them; closed afterwards.
void fillStore(int ops, int notes = 3)
{
    QList<SyncOp> queue;
    const DateTime start = *DateTime::parse(u"2024-01-01T10:00:00Z");
    for (int i = 1; i <= ops; ++i) {
        SyncOp op;
        op.type = SyncOpType::update;
        op.localId = i;
        op.title = QStringLiteral("queued change %1").arg(i);
        op.content = QString(300, QLatin1Char('q'));
        op.enqueuedAt = start.addMicroseconds(i * 1000000LL);
        queue << op;
    }
    SyncQueue::writeAll(queue);
    QList<Note> list;
    for (int id = 1; id <= notes; ++id)
        list << note(id);
    NotesCache::writeNotes(list);
    NotesCache::writePinnedIds({2});
    SettingsCache::writeLanguage(QStringLiteral("de"));
    for (int i = 0; i < 60; ++i)
        Store::instance().write(kOwnBox, QStringLiteral("entry_%1").arg(i, 3, 10, QLatin1Char('0')),
                                QByteArray(200, char('a' + i % 26)));
    StoreBootstrap::reset();
}

QStringList damagedFiles(const QString &file)
{
    return QFileInfo(file).dir().entryList({QStringLiteral("*.damaged-*")}, QDir::AllEntries | QDir::System);
}

int fileMode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Every way the program writes; each must fail while the store only reads.
const QList<QPair<const char *, std::function<void()>>> &writes()
{
    static const QList<QPair<const char *, std::function<void()>>> all = {
        {"write notes", [] { NotesCache::writeNotes({note(9)}); }},
        {"change notes", [] { NotesCache::writeNoteChanges({note(9)}, {1}, {note(9)}); }},
        {"write pins", [] { NotesCache::writePinnedIds({9}); }},
        {"clear notes", [] { NotesCache::clear(); }},
        {"write setting", [] { SettingsCache::writeLanguage(QStringLiteral("fr")); }},
        {"enqueue", [] { SyncOp op; op.localId = 9; SyncQueue::enqueue(op); }},
        {"rewrite queue", [] { SyncQueue::writeAll({}); }},
        {"remove from queue", [] { SyncQueue::removeWhere([](const SyncOp &) { return true; }); }},
        {"clear queue", [] { SyncQueue::clear(); }},
    };
    return all;
}

// A full disk of its own: a small tmpfs, when the test may mount one.
class SmallDisk
{
public:
    SmallDisk()
    {
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=4m,mode=0700") == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Writes until the disk takes no more.
    void fill()
    {
        QFile filler(QDir(path()).filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {}
    }
    void free() { QVERIFY(QFile::remove(QDir(path()).filePath(QStringLiteral("filler")))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestStoreFaults : public QObject
{
    Q_OBJECT

    StoreOptions m_defaults;

private slots:
    void initTestCase()
    {
        m_defaults = Store::instance().options();
        StoreOptions fast;
        fast.busyTimeoutMs = 200;
        fast.openBusyTimeoutMs = 50;
        fast.openRetryWaitsMs = {10, 20};
        Store::instance().setOptions(fast);
    }
    void cleanupTestCase() { Store::instance().setOptions(m_defaults); }

    // A file that is locked, on a full disk, or cannot be opened is never moved aside: the store reads it
    // without writing (or, when not even that works, runs in memory), says why, and every write throws.
    // Once the cause is gone, the next open has every row.
    void healthyFileIsKept_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("problem");
        using M = StoreStatus::Mode;
        using P = StoreStatus::Problem;
        QTest::newRow("write lock held") << "writeLock" << int(M::readOnly) << int(P::busy);
        QTest::newRow("exclusive lock held") << "exclusiveLock" << int(M::temporary) << int(P::busy);
        QTest::newRow("page limit reached") << "pageLimit" << int(M::readOnly) << int(P::full);
        QTest::newRow("full disk") << "fullDisk" << int(M::temporary) << int(P::full);
        QTest::newRow("path is a folder") << "folder" << int(M::temporary) << int(P::unavailable);
    }

    void healthyFileIsKept()
    {
        QFETCH(QString, fault);
        QFETCH(int, mode);
        QFETCH(int, problem);

        std::unique_ptr<SmallDisk> disk;
        if (fault == u"fullDisk") {
            disk = std::make_unique<SmallDisk>();
            if (!disk->isMounted())
                QSKIP("needs root and a tmpfs mount");
        }
        test::TempProfile profile;
        const QString base = disk ? disk->path() : profile.dir();
        RunConfig::setDataBaseDir(base);
        StoreBootstrap::reset();
        const QString file = storeFile(base);

        std::unique_ptr<Connection> holder;
        if (fault == u"pageLimit") {
            // A store of an earlier layout, without the queue's table, with no free page left for it.
            NotesCache::writeNotes({note(1), note(2)});
            StoreBootstrap::reset();
            Connection old(file);
            QVERIFY(old.exec({QStringLiteral("DROP TABLE sync_ops"), QStringLiteral("VACUUM")}));
        } else if (fault != u"folder") {
            fillStore(300);
        }
        const Contents before = fault == u"folder" ? Contents{} : readContents(file);

        if (fault == u"writeLock") {
            holder = std::make_unique<Connection>(file);
            QVERIFY(holder->exec({QStringLiteral("BEGIN EXCLUSIVE")}));
        } else if (fault == u"exclusiveLock") {
            holder = std::make_unique<Connection>(file);
            QVERIFY(holder->exec({QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"), QStringLiteral("BEGIN EXCLUSIVE"),
                                  QStringLiteral("DELETE FROM kv WHERE key = 'entry_000'")}));
        } else if (fault == u"pageLimit") {
            StoreOptions limited = Store::instance().options();
            limited.onConnect = [](QSqlDatabase &d) {
                QSqlQuery q(d);
                q.exec(QStringLiteral("PRAGMA max_page_count = 1"));  // no page beyond the current size
            };
            Store::instance().setOptions(limited);
        } else if (fault == u"fullDisk") {
            disk->fill();
        } else if (fault == u"folder") {
            QVERIFY(QDir().mkpath(file));
            QFile keep(QDir(file).filePath(QStringLiteral("keep")));
            QVERIFY(keep.open(QIODevice::WriteOnly));
            keep.write("kept");
        }

        StoreBootstrap::ensureInitialized();
        Store &store = Store::instance();
        const StoreStatus status = store.status();
        if (fault == u"pageLimit") {
            StoreOptions unlimited = store.options();
            unlimited.onConnect = nullptr;
            store.setOptions(unlimited);
        }
        QCOMPARE(int(status.mode), mode);
        QCOMPARE(int(status.problem), problem);
        QVERIFY(!status.recovered);
        QVERIFY(!status.detail.isEmpty());
        QVERIFY(damagedFiles(file).isEmpty());
        QVERIFY(store.lastMovedAside().isEmpty());

        if (status.mode == StoreStatus::Mode::readOnly) {
            // What is stored reads as before; every write throws and changes nothing.
            QCOMPARE(NotesCache::readNotes().size(), fault == u"pageLimit" ? 2 : 3);
            QCOMPARE(SyncQueue::count(), fault == u"pageLimit" ? 0 : 300);
            for (const auto &[what, write] : writes()) {
                try {
                    write();
                    QFAIL(what);
                } catch (const StoreError &e) {
                    QVERIFY2(e.message().contains(QLatin1String("only read")), qPrintable(e.message()));
                }
            }
            QCOMPARE(NotesCache::readNotes().size(), fault == u"pageLimit" ? 2 : 3);
            QCOMPARE(SyncQueue::count(), fault == u"pageLimit" ? 0 : 300);
        } else {
            // Nothing of the file can be read: an empty store that takes this run's changes.
            QVERIFY(NotesCache::readNotes().isEmpty());
            QCOMPARE(SyncQueue::count(), 0);
            NotesCache::writeNotes({note(7)});
            SyncOp op;
            op.localId = 7;
            SyncQueue::enqueue(op);
            QCOMPARE(NotesCache::readNotes().size(), 1);
            QCOMPARE(SyncQueue::count(), 1);
        }

        // The cause goes away: the next open finds the file as it was and writes again.
        holder.reset();
        if (disk)
            disk->free();
        StoreBootstrap::reset();
        if (fault == u"folder") {
            QVERIFY(QFileInfo(file).isDir());
            QVERIFY(QFile::exists(QDir(file).filePath(QStringLiteral("keep"))));
            return;
        }
        const Contents after = readContents(file);
        QCOMPARE(after.queue, before.queue);
        QCOMPARE(after.items, before.items);
        StoreBootstrap::ensureInitialized();
        QVERIFY(store.status().isOk());
        NotesCache::writePinnedIds({1, 2});
        QCOMPARE(NotesCache::readPinnedIds(), (IdSet{1, 2}));
        QCOMPARE(SyncQueue::count(), fault == u"pageLimit" ? 0 : 300);
        StoreBootstrap::reset();
    }

    // The disk fills while the store is open: writes throw and change nothing; with room again they work.
    void fullDiskWhileOpen()
    {
        SmallDisk disk;
        if (!disk.isMounted())
            QSKIP("needs root and a tmpfs mount");
        test::TempProfile profile;
        RunConfig::setDataBaseDir(disk.path());
        StoreBootstrap::reset();
        fillStore(50);
        const Contents before = readContents(storeFile(disk.path()));
        StoreBootstrap::ensureInitialized();
        QVERIFY(Store::instance().status().isOk());
        disk.fill();
        for (const auto &[what, write] : writes())
            QVERIFY_THROWS_EXCEPTION(StoreError, write());
        QCOMPARE(SyncQueue::count(), 50);
        QCOMPARE(NotesCache::readNotes().size(), 3);
        QVERIFY(damagedFiles(storeFile(disk.path())).isEmpty());
        disk.free();
        NotesCache::writeNotes({note(8)});
        QCOMPARE(NotesCache::readNotes().size(), 1);
        StoreBootstrap::reset();
        const Contents after = readContents(storeFile(disk.path()));
        QCOMPARE(after.queue, before.queue);
        QCOMPARE(after.items.size(), before.items.size());
    }

    // One page overwritten with garbage: the file is set aside unchanged, and every row outside that page
    // is in the new store, the queue's first.
    // The whole file is checked at an open only after a run that did not close it: its marker or SQLite's
    // journal is left. A clean end leaves neither, and a damaged page is then met only where it is read.
    void integrityCheckedAfterUncleanEnd_data()
    {
        QTest::addColumn<QString>("leftBehind");
        QTest::addColumn<bool>("checked");
        QTest::newRow("clean close") << QString() << false;
        QTest::newRow("marker left") << QStringLiteral(".open") << true;
        QTest::newRow("journal left") << QStringLiteral("-wal") << true;
    }

    void integrityCheckedAfterUncleanEnd()
    {
        QFETCH(QString, leftBehind);
        QFETCH(bool, checked);
        test::TempProfile profile;
        const QString file = storeFile(profile.dir());
        const QString marker = file + QStringLiteral(".open");
        NotesCache::writeNotes({note(1)});
        QVERIFY(QFileInfo::exists(marker));
        StoreBootstrap::reset();
        QVERIFY(!QFileInfo::exists(marker));
        fillStore(10, 300);

        // The last page of the notes' table (page 1 and the schema stay readable).
        int page = 0, pageSize = 0;
        {
            Connection c(file);  // a writable one removes the journal when it closes
            page = c.rows(QStringLiteral("SELECT max(pageno) FROM dbstat WHERE name = 'note_rows' AND "
                                         "pagetype = 'leaf'")).at(0).at(0).toInt();
            pageSize = c.rows(QStringLiteral("PRAGMA page_size")).at(0).at(0).toInt();
        }
        QVERIFY(page > 1);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(qint64(page - 1) * pageSize));
            QCOMPARE(f.write(QByteArray(pageSize, '\xAB')), qint64(pageSize));
        }
        if (!leftBehind.isEmpty())
            QVERIFY(QFile(file + leftBehind).open(QIODevice::WriteOnly));

        if (checked)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[Store\\] Could not open")));
        QCOMPARE(SyncQueue::readAll().size(), 10);
        const StoreStatus status = Store::instance().status();
        QCOMPARE(status.mode, StoreStatus::Mode::normal);
        QCOMPARE(status.recovered, checked);
        QCOMPARE(!damagedFiles(file).isEmpty(), checked);
        QVERIFY(QFileInfo::exists(marker));
        StoreBootstrap::reset();
        QVERIFY(!QFileInfo::exists(marker));
    }

    void damagedPageIsSalvaged_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("a page of the boxes") << QStringLiteral("kv");
        QTest::newRow("a page of the queue") << QStringLiteral("sync_ops");
        QTest::newRow("a page of the notes") << QStringLiteral("note_rows");
    }

    void damagedPageIsSalvaged()
    {
        QFETCH(QString, table);
        test::TempProfile profile;
        const QString file = storeFile(profile.dir());
        fillStore(300, 300);
        const Contents before = readContents(file);
        QCOMPARE(before.queue.size(), 300);
        QCOMPARE(before.notes.size(), 300);

        // A leaf page in the middle of the table.
        int page = 0, cells = 0, pageSize = 0;
        {
            Connection c(file, QStringLiteral("QSQLITE_OPEN_READONLY"));
            const auto leaves = c.rows(QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = '%1' AND "
                                                      "pagetype = 'leaf' ORDER BY pageno").arg(table));
            QVERIFY2(leaves.size() >= 3, qPrintable(QString::number(leaves.size())));
            page = leaves.at(leaves.size() / 2).at(0).toInt();
            cells = leaves.at(leaves.size() / 2).at(1).toInt();
            pageSize = c.rows(QStringLiteral("PRAGMA page_size")).at(0).at(0).toInt();
        }
        QVERIFY(cells > 0);
        QByteArray damaged;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(qint64(page - 1) * pageSize));
            QCOMPARE(f.write(QByteArray(pageSize, '\xAB')), qint64(pageSize));
            QVERIFY(f.seek(0));
            damaged = f.readAll();
        }
        // The run that wrote it ended without closing the store (a clean end skips the check).
        QVERIFY(QFile(file + QStringLiteral(".open")).open(QIODevice::WriteOnly));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[Store\\] Could not open")));
        const QList<SyncOp> ops = SyncQueue::readAll();
        const StoreStatus status = Store::instance().status();
        QCOMPARE(status.mode, StoreStatus::Mode::normal);
        QVERIFY(status.recovered);
        QCOMPARE(status.damagedPath, Store::instance().lastMovedAside());

        // The damaged file is kept as it was.
        QFile aside(status.damagedPath);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);

        const Contents after = readContents(file);
        const int lostOps = table == u"sync_ops" ? cells : 0;
        const int lostItems = table == u"kv" ? cells : 0;
        const int lostNotes = table == u"note_rows" ? cells : 0;
        QCOMPARE(status.recoveredNotes, 300 - lostNotes);
        QCOMPARE(after.notes.size(), 300 - lostNotes);
        for (auto it = after.notes.cbegin(); it != after.notes.cend(); ++it)
            QCOMPARE(it.value(), before.notes.value(it.key()));
        // The notes left read in their order.
        const QList<Note> notes = NotesCache::readNotes();
        QCOMPARE(notes.size(), 300 - lostNotes);
        for (qsizetype i = 1; i < notes.size(); ++i)
            QVERIFY(notes[i - 1].id < notes[i].id);
        QCOMPARE(status.recoveredChanges, 300 - lostOps);
        QCOMPARE(status.recoveredItems, int(before.items.size()) - lostItems);
        QCOMPARE(after.queue.size(), 300 - lostOps);
        QCOMPARE(after.items.size(), before.items.size() - lostItems);
        // Every recovered row is an original row, unchanged, under its own row number.
        for (const auto &row : after.queue)
            QVERIFY(before.queue.contains(row));
        for (auto it = after.items.cbegin(); it != after.items.cend(); ++it)
            QCOMPARE(it.value(), before.items.value(it.key()));
        QCOMPARE(after.queue.constFirst(), before.queue.constFirst());
        QCOMPARE(after.queue.constLast(), before.queue.constLast());
        QCOMPARE(ops.size(), 300 - lostOps);

        // The new store works, and new rows come after the recovered ones.
        SyncOp next;
        next.localId = 1000;
        SyncQueue::enqueue(next);
        QCOMPARE(Store::instance().queueEntries().constLast().first, before.queue.constLast().first + 1);
    }

    // A file that is no database at all is moved aside as it is; nothing could be recovered from it.
    void garbageFileIsMovedAside()
    {
        test::TempProfile profile;
        const QString file = storeFile(profile.dir());
        QDir().mkpath(QFileInfo(file).path());
        const QByteArray garbage = QByteArray("this is not a database file, just text\n").repeated(100);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[Store\\] Could not open")));
        StoreBootstrap::ensureInitialized();
        const StoreStatus status = Store::instance().status();
        QVERIFY(status.recovered);
        QCOMPARE(status.mode, StoreStatus::Mode::normal);
        QCOMPARE(status.recoveredChanges, 0);
        QCOMPARE(status.recoveredItems, 0);
        QCOMPARE(damagedFiles(file).size(), 1);
        QFile aside(status.damagedPath);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), garbage);
        NotesCache::writeNotes({note(1)});
        QCOMPARE(NotesCache::readNotes().size(), 1);
    }

    // Notes are private whatever the umask: the store's files 0600, the folders it creates 0700.
    void filesArePrivate()
    {
        const mode_t oldMask = ::umask(0);
        test::TempProfile profile;
        const QString file = storeFile(profile.dir());
        NotesCache::writeNotes({note(1)});
        SyncOp op;
        SyncQueue::enqueue(op);
        ::umask(oldMask);
        QCOMPARE(fileMode(file), 0600);
        QCOMPARE(fileMode(file + QStringLiteral("-wal")), 0600);
        QCOMPARE(fileMode(file + QStringLiteral("-shm")), 0600);
        QCOMPARE(fileMode(QFileInfo(file).path()), 0700);
        QCOMPARE(fileMode(QDir(profile.dir()).filePath(QStringLiteral("profiles"))), 0700);

        // Files of an earlier run that were readable by others are made private at the next open.
        StoreBootstrap::reset();
        {
            Connection other(file);
            QVERIFY(other.exec({QStringLiteral("SELECT count(*) FROM kv")}));  // keeps -wal and -shm while open
            for (const QString &path : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")})
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
            QVERIFY(::chmod(QFile::encodeName(QFileInfo(file).path()).constData(), 0755) == 0);
            StoreBootstrap::ensureInitialized();
            QCOMPARE(fileMode(file), 0600);
            QCOMPARE(fileMode(file + QStringLiteral("-wal")), 0600);
            QCOMPARE(fileMode(file + QStringLiteral("-shm")), 0600);
            QCOMPARE(fileMode(QFileInfo(file).path()), 0700);
        }

        // A damaged file set aside stays private, and so does the new one.
        StoreBootstrap::reset();
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("not a database\n").repeated(300));
        }
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\\[Store\\] Could not open")));
        StoreBootstrap::ensureInitialized();
        QVERIFY(Store::instance().status().recovered);
        QCOMPARE(fileMode(Store::instance().status().damagedPath), 0600);
        QCOMPARE(fileMode(file), 0600);
    }
};

QTEST_GUILESS_MAIN(TestStoreFaults)
#include "test_store_faults.moc"
