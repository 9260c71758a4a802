#include "cache/store.h"

#include "cache/large_buffer.h"
#include "cache/store_salvage.h"
#include "platform/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcStore, "tavrix.store")

namespace tavrix {

namespace {

QSqlDatabase db(const QString &connection)
{
    return QSqlDatabase::database(connection, false);
}

[[noreturn]] void fail(const QString &what, const QSqlError &err)
{
    throw StoreError(QStringLiteral("[Store] %1: %2").arg(what, err.text()));
}

} // namespace

Store &Store::instance()
{
    static Store store;
    return store;
}

StoreNotifier *Store::notifier()
{
    static StoreNotifier notifier;
    return &notifier;
}

void Store::exec(const QString &sql) const
{
    QSqlQuery q(db(m_connection));
    if (!q.exec(sql))
        fail(sql, q.lastError());
}

template<typename F>
void Store::transaction(F &&body)
{
    inTransaction(QStringLiteral("BEGIN"), [&] {
        QSqlDatabase d = db(m_connection);
        body(d);
    });
}

void Store::queueTransaction(const std::function<void()> &body)
{
    // IMMEDIATE: the write lock from the start, so what is read inside is still current at the commit.
    inTransaction(QStringLiteral("BEGIN IMMEDIATE"), body);
}

void Store::inTransaction(const QString &begin, const std::function<void()> &body)
{
    QMutexLocker locker(&m_lock);
    if (m_transactionDepth > 0) {  // part of the open one
        body();
        return;
    }
    checkWritable();
    QSqlDatabase d = db(m_connection);
    QSqlQuery &started = statement(begin);
    if (!started.exec())
        fail(QStringLiteral("begin"), started.lastError());
    ++m_transactionDepth;
    m_versionLookedAt = false;
    try {
        body();
    } catch (...) {
        --m_transactionDepth;
        m_versionLookedAt = false;
        ++m_queueVersion;  // copies taken inside are not trusted
        d.rollback();
        throw;
    }
    --m_transactionDepth;
    m_versionLookedAt = false;
    QSqlQuery &commit = statement(QStringLiteral("COMMIT"));
    if (!commit.exec()) {
        const QSqlError err = commit.lastError();
        d.rollback();
        ++m_queueVersion;
        fail(QStringLiteral("commit"), err);
    }
}

QSqlQuery &Store::statement(const QString &sql) const
{
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery q(db(m_connection));
        if (!q.prepare(sql))
            fail(sql, q.lastError());
        it = m_statements.insert(sql, q);
    }
    return *it;
}

qint64 Store::dataVersion() const
{
    QSqlQuery &q = statement(QStringLiteral("PRAGMA data_version"));
    if (!q.exec() || !q.next())
        fail(QStringLiteral("data version"), q.lastError());
    const qint64 version = q.value(0).toLongLong();
    q.finish();  // an unfinished statement would keep a read open
    return version;
}

quint64 Store::queueVersion()
{
    QMutexLocker locker(&m_lock);
    // Inside a write transaction nobody else can commit: one look is enough.
    if (m_transactionDepth > 0 && m_versionLookedAt)
        return m_queueVersion;
    const qint64 seen = dataVersion();
    if (seen != m_seenDataVersion) {
        m_seenDataVersion = seen;
        ++m_queueVersion;
    }
    m_versionLookedAt = m_transactionDepth > 0;
    return m_queueVersion;
}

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
                         // The write lock, once: a file another program holds is found now, not at a write.
                         QStringLiteral("BEGIN IMMEDIATE"), QStringLiteral("ROLLBACK"),
                         QStringLiteral("PRAGMA busy_timeout=%1").arg(m_options.busyTimeoutMs)};
            } else if (access == Access::readOnly) {
                setup = {QStringLiteral("SELECT count(*) FROM sqlite_master"),
                         QStringLiteral("PRAGMA busy_timeout=%1").arg(m_options.busyTimeoutMs)};
            } else {
                setup = {QStringLiteral("CREATE TABLE ") + kSchemaKv, QStringLiteral("CREATE ") + kIndexKv,
                         QStringLiteral("CREATE TABLE ") + kSchemaOps};
            }
            for (const QString &sql : std::as_const(setup)) {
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
                // A table the file does not have yet reads as empty; both must be readable.
                for (const auto &[table, schema] : {std::pair{QStringLiteral("kv"), kSchemaKv},
                                                    std::pair{QStringLiteral("sync_ops"), kSchemaOps}}) {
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
        if (result.failure == Failure::none && access == Access::readWrite)
            keepValuesOutOfKeys(d);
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
        });
        m_status.recoveredChanges = int(rows.queue.size());
        m_status.recoveredItems = int(rows.items.size());
    } catch (const StoreError &e) {
        qCWarning(lcStore).noquote() << "[Store] Could not copy what was read of the damaged file:" << e.message();
    }
    ++m_queueVersion;
    qCWarning(lcStore).noquote() << "[Store] Could not open" << path << "(" << m_status.detail << ");"
                                 << (moved ? QStringLiteral("moved it to ") + aside : QStringLiteral("could not move it"))
                                 << "and created a new store;" << m_status.recoveredChanges << "queued changes and"
                                 << m_status.recoveredItems << "items recovered"
                                 << (rows.unreadableQueueStretches > 0 || rows.itemsIncomplete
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
    {
        QSqlDatabase d = db(m_connection);
        d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
    m_path.clear();
}

QCborValue Store::read(const QString &box, const QString &key) const
{
    QCborValue value(QCborSimpleType::Undefined);
    readBytes(box, key, [&](QByteArrayView bytes) {
        // The decoded value holds its own copy of what it keeps.
        value = QCborValue::fromCbor(QByteArray::fromRawData(bytes.data(), bytes.size()));
    });
    return value;
}

void Store::readBytes(const QString &box, const QString &key, const std::function<void(QByteArrayView)> &use) const
{
    const QString what = QStringLiteral("read %1/%2").arg(box, key);
    QSqlDatabase d = db(m_connection);
    const QVariant handle = d.isValid() && d.driver() ? d.driver()->handle() : QVariant();
    sqlite3 *connection = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                              ? *static_cast<sqlite3 *const *>(handle.constData())
                              : nullptr;
    if (!connection) {
        // Not open (or another driver): the driver's copy.
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT value FROM kv WHERE box = ? AND key = ?"));
        q.addBindValue(box);
        q.addBindValue(key);
        if (!q.exec())
            fail(what, q.lastError());
        if (q.next())
            use(q.value(0).toByteArray());
        return;
    }
    // A small value is read in place from SQLite's buffer; a large one into memory of its own (see
    // LargeBuffer), through its row number.
    sqlite3_stmt *statement = nullptr;
    const auto failed = [&] {
        throw StoreError(QStringLiteral("[Store] %1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(connection))));
    };
    // Stores made before the tables had row numbers, and left unconverted when only read, take the plain query.
    if (sqlite3_prepare_v2(connection,
                           "SELECT CASE WHEN length(value) < ?3 THEN value END, rowid, length(value) FROM kv"
                           " WHERE box = ?1 AND key = ?2",
                           -1, &statement, nullptr)
            != SQLITE_OK
        && sqlite3_prepare_v2(connection, "SELECT value, NULL, 0 FROM kv WHERE box = ?1 AND key = ?2", -1, &statement,
                              nullptr)
               != SQLITE_OK)
        failed();
    const auto finalize = qScopeGuard([&] { sqlite3_finalize(statement); });
    if (sqlite3_bind_text16(statement, 1, box.utf16(), int(box.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_bind_text16(statement, 2, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK
        || (sqlite3_bind_parameter_count(statement) >= 3
            && sqlite3_bind_int64(statement, 3, LargeBuffer::kThreshold) != SQLITE_OK))
        failed();
    const int step = sqlite3_step(statement);
    if (step == SQLITE_DONE)
        return;
    if (step != SQLITE_ROW)
        failed();
    const qint64 largeSize = sqlite3_column_int64(statement, 2);
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL && largeSize >= LargeBuffer::kThreshold) {
        const sqlite3_int64 row = sqlite3_column_int64(statement, 1);
        sqlite3_blob *blob = nullptr;
        if (sqlite3_blob_open(connection, "main", "kv", "value", row, 0, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            failed();
        }
        const auto close = qScopeGuard([&] { sqlite3_blob_close(blob); });
        LargeBuffer buffer(sqlite3_blob_bytes(blob));
        if (sqlite3_blob_read(blob, buffer.data(), int(buffer.size()), 0) != SQLITE_OK)
            failed();
        use(buffer.view());
        return;
    }
    const void *data = sqlite3_column_blob(statement, 0);
    const int size = sqlite3_column_bytes(statement, 0);
    if (!data && size > 0)
        failed();  // out of memory
    use(QByteArrayView(static_cast<const char *>(data), size));
}

void Store::write(const QString &box, const QString &key, const QCborValue &value)
{
    writeMany(box, {{key, value}});
}

void Store::writeMany(const QString &box, const QList<QPair<QString, QCborValue>> &entries)
{
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO kv (box, key, value) VALUES (?, ?, ?)"));
        for (const auto &[key, value] : entries) {
            q.bindValue(0, box);
            q.bindValue(1, key);
            q.bindValue(2, value.toCbor());
            if (!q.exec())
                fail(QStringLiteral("write %1/%2").arg(box, key), q.lastError());
        }
    });
}

void Store::clearBox(const QString &box)
{
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("DELETE FROM kv WHERE box = ?"));
        q.addBindValue(box);
        if (!q.exec())
            fail(QStringLiteral("clear ") + box, q.lastError());
    });
}

QList<QCborValue> Store::queueRows() const
{
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT op FROM sync_ops ORDER BY seq")))
        fail(QStringLiteral("read queue"), q.lastError());
    QList<QCborValue> rows;
    while (q.next())
        rows.append(QCborValue::fromCbor(q.value(0).toByteArray()));
    return rows;
}

QList<QPair<qint64, QByteArray>> Store::queueEntries() const
{
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT seq, op FROM sync_ops ORDER BY seq")))
        fail(QStringLiteral("read queue"), q.lastError());
    QList<QPair<qint64, QByteArray>> entries;
    while (q.next())
        entries.append({q.value(0).toLongLong(), q.value(1).toByteArray()});
    return entries;
}

void Store::queueDelete(const QList<qint64> &rows)
{
    if (rows.isEmpty())
        return;
    transaction([&](QSqlDatabase &) {
        QSqlQuery &q = statement(QStringLiteral("DELETE FROM sync_ops WHERE seq = ?"));
        for (qint64 seq : rows) {
            q.bindValue(0, seq);
            if (!q.exec())
                fail(QStringLiteral("dequeue"), q.lastError());
        }
    });
    ++m_queueVersion;
}

qint64 Store::queueAppend(const QCborValue &row)
{
    qint64 seq = 0;
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT INTO sync_ops (op) VALUES (?)"));
        q.addBindValue(row.toCbor());
        if (!q.exec())
            fail(QStringLiteral("enqueue"), q.lastError());
        seq = q.lastInsertId().toLongLong();
    });
    ++m_queueVersion;
    return seq;
}

QList<qint64> Store::queueReplaceAll(const QList<QCborValue> &rows)
{
    QList<qint64> seqs;
    transaction([&](QSqlDatabase &d) {
        seqs.clear();
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("DELETE FROM sync_ops")))
            fail(QStringLiteral("rewrite queue"), q.lastError());
        q.prepare(QStringLiteral("INSERT INTO sync_ops (op) VALUES (?)"));
        for (const QCborValue &row : rows) {
            q.bindValue(0, row.toCbor());
            if (!q.exec())
                fail(QStringLiteral("rewrite queue"), q.lastError());
            seqs.append(q.lastInsertId().toLongLong());
        }
    });
    ++m_queueVersion;
    return seqs;
}

} // namespace tavrix
