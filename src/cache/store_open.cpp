// The store's opening and recovery: the file opened (or made) and brought to the current schema, the
// problems of a file that cannot be used told apart (damaged, busy, full, unavailable), a damaged file
// salvaged into a new one, and the read-only and in-memory ways a run goes on without it.
#include "cache/store.h"

#include "cache/store_internal.h"
#include "cache/store_salvage.h"
#include "platform/private_files.h"

#include <QCborArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavrix {

using namespace store_internal;

namespace {
enum class Failure { none, damaged, busy, full, unavailable };
}

struct Store::Attempt
{
    Failure failure = Failure::none;
    QString connection;  // the open connection when nothing failed
    QString detail;
};

namespace {

bool diskNearlyFull(const QString &dir)
{
    const QStorageInfo volume(dir);
    return volume.isValid() && volume.bytesAvailable() < 1024 * 1024;
}

// SQLite's primary result codes decide: only "not a database" and "corrupt" mean damage.
Failure classify(const QSqlError &err, const QString &dir)
{
    bool known = false;
    const int code = err.nativeErrorCode().toInt(&known) & 0xff;  // extended codes keep the primary in the low byte
    if (!known)
        return Failure::unavailable;
    switch (code) {
    case 26:  // SQLITE_NOTADB
    case 11:  // SQLITE_CORRUPT
        return Failure::damaged;
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
        return Failure::busy;
    case 13:  // SQLITE_FULL
        return Failure::full;
    case 10:  // SQLITE_IOERR: on a full disk the shared-memory file cannot grow
    case 14:  // SQLITE_CANTOPEN
        return diskNearlyFull(dir) ? Failure::full : Failure::unavailable;
    default:
        return Failure::unavailable;
    }
}

StoreStatus::Problem problemOf(Failure failure)
{
    switch (failure) {
    case Failure::busy: return StoreStatus::Problem::busy;
    case Failure::full: return StoreStatus::Problem::full;
    default: return StoreStatus::Problem::unavailable;
    }
}

const char *problemName(StoreStatus::Problem problem)
{
    switch (problem) {
    case StoreStatus::Problem::busy: return "in use by another program";
    case StoreStatus::Problem::full: return "on a full disk";
    default: return "not writable";
    }
}

const QString kSchemaKv = QStringLiteral("kv (box TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL)");
const QString kIndexKv = QStringLiteral("UNIQUE INDEX IF NOT EXISTS kv_box_key ON kv (box, key)");
const QString kSchemaOps = QStringLiteral("sync_ops (seq INTEGER PRIMARY KEY AUTOINCREMENT, op BLOB NOT NULL)");
// The notes list, one row per element; `pos` orders them and leaves room between neighbours for inserts.
const QString kSchemaNotes = QStringLiteral("note_rows (pos INTEGER PRIMARY KEY, id INTEGER, body BLOB NOT NULL)");
const QString kIndexNotes = QStringLiteral("INDEX IF NOT EXISTS note_rows_id ON note_rows (id)");
// Earlier versions of notes (NoteHistory), and the notes deleted for good whose versions are still kept.
const QString kSchemaVersions = QStringLiteral(
    "note_versions (id INTEGER PRIMARY KEY, note_id INTEGER NOT NULL, at_us INTEGER NOT NULL,"
    " burst_us INTEGER NOT NULL, source INTEGER NOT NULL, device TEXT NOT NULL, digest INTEGER NOT NULL,"
    " size INTEGER NOT NULL, stored INTEGER NOT NULL, title TEXT NOT NULL, body BLOB NOT NULL)");
const QString kIndexVersions = QStringLiteral("INDEX IF NOT EXISTS note_versions_note ON note_versions (note_id, at_us)");
// Thinning and the size of the history read only this index.
const QString kIndexVersionTimes = QStringLiteral("INDEX IF NOT EXISTS note_versions_at ON note_versions (at_us, note_id, stored)");
const QString kSchemaForgotten = QStringLiteral("note_versions_forgotten (note_id INTEGER PRIMARY KEY, at_us INTEGER NOT NULL)");


// A store written before the notes had rows keeps the list as one value in kv: it is split into rows once,
// in one transaction. When that fails (a full disk) or the value is no array, the value stays where it is
// and is read as before; the next write of the list replaces it.
void moveNotesIntoRows(QSqlDatabase &d)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT value FROM kv WHERE box = ? AND key = ?"));
    q.addBindValue(kNotesBox);
    q.addBindValue(kNotesKey);
    if (!q.exec() || !q.next())
        return;
    QCborParserError error;
    const QCborValue list = QCborValue::fromCbor(q.value(0).toByteArray(), &error);
    q.finish();
    if (error.error != QCborError::NoError || !list.isArray()) {
        qCWarning(lcStore).noquote() << "[Store] The stored notes list does not read as a list; it is kept as it is.";
        return;
    }
    QString failed;
    const auto run = [&](QSqlQuery &query) {
        if (query.exec())
            return true;
        failed = query.lastError().text();
        return false;
    };
    bool done = d.transaction();
    if (done) {
        QSqlQuery w(d);
        w.prepare(QStringLiteral("DELETE FROM note_rows"));
        done = run(w);
        w.prepare(QStringLiteral("INSERT INTO note_rows (pos, id, body) VALUES (?, ?, ?)"));
        qint64 pos = 0;
        for (const QCborValue &element : list.toArray()) {
            if (!done)
                break;
            pos += kNoteGap;
            const std::optional<qint64> id = noteIdOf(element);
            w.bindValue(0, pos);
            w.bindValue(1, id ? QVariant(*id) : QVariant(QMetaType::fromType<qlonglong>()));
            w.bindValue(2, element.toCbor());
            done = run(w);
        }
        if (done) {
            w.prepare(QStringLiteral("DELETE FROM kv WHERE box = ? AND key = ?"));
            w.addBindValue(kNotesBox);
            w.addBindValue(kNotesKey);
            done = run(w);
        }
        w.finish();
        done = done && d.commit();
    }
    if (!done) {
        d.rollback();
        qCWarning(lcStore).noquote() << "[Store] Notes list kept as one value:" << (failed.isEmpty() ? d.lastError().text() : failed);
    }
}

// Finding a key must not read values. In a WITHOUT ROWID table (as stores were first made) the whole row is
// the b-tree's key, and SQLite reads every row it compares on the way in full, overflow pages included: with
// one 64 MB note in the cache every lookup of any key read 64 MB (0.4 s). A table with rowids and a unique
// index on (box, key) finds a key in the index and reads only the value asked for. An old table is copied
// over once, in one transaction (its index, made by the set-up for either table, goes with it); when that
// fails (a full disk) the old table stays and works, only slower.
void keepValuesOutOfKeys(QSqlDatabase &d)
{
    QSqlQuery q(d);
    QString failed;
    auto run = [&](const QString &sql) {
        if (q.exec(sql))
            return true;
        failed = q.lastError().text();
        return false;
    };
    if (!run(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'kv'"))) {
        qCWarning(lcStore).noquote() << "[Store] Cannot read the schema:" << failed;
        return;
    }
    const bool withoutRowid = q.next() && q.value(0).toString().contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive);
    q.finish();
    if (withoutRowid) {
        const bool copied = d.transaction()
            && run(QStringLiteral("ALTER TABLE kv RENAME TO kv_without_rowid"))
            && run(QStringLiteral("CREATE TABLE kv (box TEXT NOT NULL, key TEXT NOT NULL, value BLOB NOT NULL)"))
            && run(QStringLiteral("INSERT INTO kv (box, key, value) SELECT box, key, value FROM kv_without_rowid"))
            && run(QStringLiteral("DROP TABLE kv_without_rowid"))
            && run(QStringLiteral("CREATE UNIQUE INDEX kv_box_key ON kv (box, key)"));
        q.finish();
        if (!copied || !d.commit()) {
            d.rollback();
            qCWarning(lcStore).noquote() << "[Store] Boxes kept in their old table:" << (failed.isEmpty() ? d.lastError().text() : failed);
        }
    }
}

} // namespace

Store::Attempt Store::tryOpen(const QString &path, Access access)
{
    const QString name = QStringLiteral("tavrix-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString dir = QFileInfo(path).absolutePath();
    Attempt result;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(access == Access::memory ? QStringLiteral(":memory:") : path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_options.openBusyTimeoutMs);
        if (access == Access::readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        d.setConnectOptions(options);
        const auto failed = [&](const QSqlError &err, const QString &what) {
            result.failure = classify(err, dir);
            result.detail = what + QStringLiteral(": ") + err.text() + QStringLiteral(" (")
                            + err.nativeErrorCode() + u')';
        };
        if (!d.open()) {
            failed(d.lastError(), QStringLiteral("open"));
        } else {
            if (m_options.onConnect && access != Access::memory)
                m_options.onConnect(d);
            QSqlQuery q(d);
            QStringList setup;
            if (access == Access::readWrite) {
                setup = {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
                         // Debian's SQLite zero-fills every freed page by default: replacing a cached value wrote
                         // it twice (64 MB of zeros for a 64 MB note). FAST zeroes only where that costs no I/O.
                         QStringLiteral("PRAGMA secure_delete=FAST"),
                         QStringLiteral("PRAGMA quick_check"), QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kSchemaKv,
                         QStringLiteral("CREATE ") + kIndexKv,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kSchemaOps,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kSchemaNotes,
                         QStringLiteral("CREATE ") + kIndexNotes,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kSchemaVersions,
                         QStringLiteral("CREATE ") + kIndexVersions, QStringLiteral("CREATE ") + kIndexVersionTimes,
                         QStringLiteral("CREATE TABLE IF NOT EXISTS ") + kSchemaForgotten,
                         // The write lock, once: a file another program holds is found now, not at a write.
                         QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("ROLLBACK"),
                         QStringLiteral("PRAGMA busy_timeout=%1").arg(m_options.busyTimeoutMs)};
            } else if (access == Access::readOnly) {
                setup = {QStringLiteral("SELECT count(*) FROM sqlite_master"),
                         QStringLiteral("PRAGMA busy_timeout=%1").arg(m_options.busyTimeoutMs)};
            } else {
                setup = {QStringLiteral("CREATE TABLE ") + kSchemaKv, QStringLiteral("CREATE ") + kIndexKv,
                         QStringLiteral("CREATE TABLE ") + kSchemaOps, QStringLiteral("CREATE TABLE ") + kSchemaNotes,
                         QStringLiteral("CREATE ") + kIndexNotes, QStringLiteral("CREATE TABLE ") + kSchemaVersions,
                         QStringLiteral("CREATE ") + kIndexVersions, QStringLiteral("CREATE ") + kIndexVersionTimes,
                         QStringLiteral("CREATE TABLE ") + kSchemaForgotten};
            }
            for (const QString &sql : std::as_const(setup)) {
                if (!m_checkAtOpen && sql.endsWith(QLatin1String("quick_check")))
                    continue;
                if (!q.exec(sql)) {
                    failed(q.lastError(), sql);
                    break;
                }
                if (sql.endsWith(QLatin1String("quick_check")) && q.next()
                    && q.value(0).toString() != QLatin1String("ok")) {
                    result.failure = Failure::damaged;
                    result.detail = QStringLiteral("integrity check failed: ") + q.value(0).toString();
                    break;
                }
            }
            q.finish();
            if (result.failure == Failure::none && access == Access::readOnly) {
                // A table the file does not have yet reads as empty; the others must be readable.
                for (const auto &[table, schema] : {std::pair{QStringLiteral("kv"), kSchemaKv},
                                                    std::pair{QStringLiteral("sync_ops"), kSchemaOps},
                                                    std::pair{QStringLiteral("note_rows"), kSchemaNotes},
                                                    std::pair{QStringLiteral("note_versions"), kSchemaVersions},
                                                    std::pair{QStringLiteral("note_versions_forgotten"), kSchemaForgotten}}) {
                    QSqlQuery check(d);
                    check.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
                    check.addBindValue(table);
                    if (!check.exec()) {
                        failed(check.lastError(), table);
                        break;
                    }
                    const bool exists = check.next();
                    check.finish();
                    const QString sql = exists ? QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(table)
                                               : QStringLiteral("CREATE TEMP TABLE ") + schema;
                    if (!check.exec(sql)) {
                        failed(check.lastError(), sql);
                        break;
                    }
                    check.finish();
                }
            }
        }
        if (result.failure == Failure::none && access == Access::readWrite) {
            keepValuesOutOfKeys(d);
            moveNotesIntoRows(d);
        }
        if (result.failure == Failure::none) {
            result.connection = name;
            return result;
        }
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

void Store::adopt(const QString &connection, const QString &path)
{
    m_connection = connection;
    m_path = path;
    ++m_queueVersion;
    m_seenDataVersion = -1;
}

QString Store::openMarker(const QString &path)
{
    return path + QStringLiteral(".open");
}

void Store::markOpen(const QString &path)
{
    QFile marker(openMarker(path));
    m_marked = marker.open(QIODevice::WriteOnly);
    if (m_marked)
        PrivateFiles::restrictFile(marker.fileName());
}

void Store::restrictFiles(const QString &path) const
{
    for (const char *suffix : {"", "-wal", "-shm"})
        PrivateFiles::restrictFile(path + QLatin1String(suffix));
}

void Store::openInMemory(const QString &path)
{
    const Attempt memory = tryOpen(path, Access::memory);
    if (memory.failure != Failure::none)
        throw StoreError(QStringLiteral("[Store] Cannot open a store in memory: ") + memory.detail);
    adopt(memory.connection, path);
    m_status.mode = StoreStatus::Mode::temporary;
}

void Store::openWithoutWriting(const QString &path, StoreStatus::Problem problem)
{
    m_status.problem = problem;
    const Attempt readOnly = tryOpen(path, Access::readOnly);
    if (readOnly.failure == Failure::none) {
        adopt(readOnly.connection, path);
        m_status.mode = StoreStatus::Mode::readOnly;
        qCWarning(lcStore).noquote() << "[Store]" << path << "is" << problemName(problem) << "(" << m_status.detail
                                     << "); reading it without writing.";
    } else {
        openInMemory(path);
        qCWarning(lcStore).noquote() << "[Store]" << path << "is" << problemName(problem) << "(" << m_status.detail
                                     << ") and cannot be read (" << readOnly.detail
                                     << "); this run keeps its changes in memory.";
    }
}

void Store::recoverDamaged(const QString &path)
{
    // Keep the user's file: set it aside (with its journal) under a name of its own.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n)
        aside = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    const bool moved = QFile::rename(path, aside);
    if (moved) {
        for (const char *suffix : {"-wal", "-shm"})
            if (QFileInfo::exists(path + QLatin1String(suffix)))
                QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
        m_movedAside = aside;
    }
    const QString damaged = moved ? aside : path;
    restrictFiles(damaged);

    const SalvagedRows rows = salvageStore(damaged);
    restrictFiles(damaged);

    Attempt fresh;
    if (moved) {
        PrivateFiles::createFile(path);
        fresh = tryOpen(path, Access::readWrite);
    } else {
        fresh.failure = Failure::unavailable;
        fresh.detail = QStringLiteral("the damaged file cannot be moved aside");
    }
    if (fresh.failure == Failure::none) {
        adopt(fresh.connection, path);
        restrictFiles(path);
        markOpen(path);
    } else {
        openInMemory(path);
        m_status.problem = problemOf(fresh.failure);
    }

    m_status.recovered = true;
    m_status.damagedPath = damaged;
    try {
        transaction([&](QSqlDatabase &d) {
            QSqlQuery q(d);
            q.prepare(QStringLiteral("INSERT OR IGNORE INTO sync_ops (seq, op) VALUES (?, ?)"));
            for (const auto &[seq, op] : rows.queue) {
                q.bindValue(0, seq);
                q.bindValue(1, op);
                if (!q.exec())
                    fail(QStringLiteral("restore queue"), q.lastError());
            }
            q.prepare(QStringLiteral("INSERT OR REPLACE INTO kv (box, key, value) VALUES (?, ?, ?)"));
            for (const SalvagedRows::Item &item : rows.items) {
                q.bindValue(0, item.box);
                q.bindValue(1, item.key);
                q.bindValue(2, item.value);
                if (!q.exec())
                    fail(QStringLiteral("restore items"), q.lastError());
            }
            q.prepare(QStringLiteral("INSERT OR IGNORE INTO note_rows (pos, id, body) VALUES (?, ?, ?)"));
            for (const SalvagedRows::NoteRow &row : rows.notes) {
                q.bindValue(0, row.pos);
                q.bindValue(1, row.id);
                q.bindValue(2, row.body);
                if (!q.exec())
                    fail(QStringLiteral("restore notes"), q.lastError());
            }
        });
        m_status.recoveredChanges = int(rows.queue.size());
        m_status.recoveredItems = int(rows.items.size());
        m_status.recoveredNotes = int(rows.notes.size());
        QSqlDatabase d = db(m_connection);
        moveNotesIntoRows(d);  // a list recovered from a store of the first kind
    } catch (const StoreError &e) {
        qCWarning(lcStore).noquote() << "[Store] Could not copy what was read of the damaged file:" << e.message();
    }
    ++m_queueVersion;
    qCWarning(lcStore).noquote() << "[Store] Could not open" << path << "(" << m_status.detail << ");"
                                 << (moved ? QStringLiteral("moved it to ") + aside : QStringLiteral("could not move it"))
                                 << "and created a new store;" << m_status.recoveredChanges << "queued changes and"
                                 << m_status.recoveredItems << "items recovered"
                                 << (rows.unreadableQueueStretches > 0 || rows.itemsIncomplete
                                                 || rows.notesIncomplete
                                         ? QStringLiteral("(some rows were unreadable).")
                                         : QStringLiteral("."));
}

void Store::open(const QString &path)
{
    QMutexLocker locker(&m_lock);
    closeConnection();
    m_movedAside.clear();
    m_status = {};

    const QString dir = QFileInfo(path).absolutePath();
    if (PrivateFiles::makeDir(dir))
        PrivateFiles::restrictDir(dir);
    if (!QFileInfo::exists(path))
        PrivateFiles::createFile(path);
    restrictFiles(path);

    // The integrity check reads the whole file: only after a run that did not close it (its marker is
    // still there, or SQLite's journal, which the last connection's close removes).
    m_checkAtOpen = QFileInfo::exists(openMarker(path)) || QFileInfo::exists(path + QStringLiteral("-wal"));
    Attempt attempt = tryOpen(path, Access::readWrite);
    for (int wait : std::as_const(m_options.openRetryWaitsMs)) {
        if (attempt.failure != Failure::busy)
            break;
        qCInfo(lcStore).noquote() << "[Store]" << path << "is locked; trying again in" << wait << "ms.";
        QThread::msleep(ulong(std::max(wait, 0)));
        attempt = tryOpen(path, Access::readWrite);
    }
    m_status.detail = attempt.detail;
    switch (attempt.failure) {
    case Failure::none:
        adopt(attempt.connection, path);
        restrictFiles(path);
        markOpen(path);
        break;
    case Failure::damaged:
        recoverDamaged(path);
        break;
    default:
        // Nothing is wrong with the file itself: leave it where it is.
        openWithoutWriting(path, problemOf(attempt.failure));
        break;
    }
    locker.unlock();
    emit notifier()->statusChanged();
}

void Store::checkWritable() const
{
    if (m_status.mode != StoreStatus::Mode::readOnly)
        return;
    throw StoreError(QStringLiteral("[Store] Not saved: the local store is %1 and only read in this run.")
                         .arg(QLatin1String(problemName(m_status.problem))));
}

void Store::close()
{
    QMutexLocker locker(&m_lock);
    if (m_connection.isEmpty())
        return;
    closeConnection();
    m_movedAside.clear();
    m_status = {};
    locker.unlock();
    emit notifier()->statusChanged();
}

void Store::closeConnection()
{
    if (m_connection.isEmpty())
        return;
    m_statements.clear();
    sqlite3_finalize(m_readValue);
    m_readValue = nullptr;
    {
        QSqlDatabase d = db(m_connection);
        d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    if (m_marked)
        QFile::remove(openMarker(m_path));
    m_marked = false;
    m_connection.clear();
    m_path.clear();
}

} // namespace tavrix
