#include "cache/store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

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

void Store::exec(const QString &sql) const
{
    QSqlQuery q(db(m_connection));
    if (!q.exec(sql))
        fail(sql, q.lastError());
}

template<typename F>
void Store::transaction(F &&body)
{
    QMutexLocker locker(&m_lock);
    QSqlDatabase d = db(m_connection);
    if (m_transactionDepth > 0) {  // part of the open one
        body(d);
        return;
    }
    if (!d.transaction())
        fail(QStringLiteral("begin"), d.lastError());
    ++m_transactionDepth;
    try {
        body(d);
    } catch (...) {
        --m_transactionDepth;
        d.rollback();
        throw;
    }
    --m_transactionDepth;
    if (!d.commit()) {
        const QSqlError err = d.lastError();
        d.rollback();
        fail(QStringLiteral("commit"), err);
    }
}

void Store::queueTransaction(const std::function<void()> &body)
{
    QMutexLocker locker(&m_lock);
    if (m_transactionDepth > 0) {
        body();
        return;
    }
    QSqlDatabase d = db(m_connection);
    // IMMEDIATE: the write lock from the start, so what is read inside is still current at the commit.
    QSqlQuery &begin = statement(QStringLiteral("BEGIN IMMEDIATE"));
    if (!begin.exec())
        fail(QStringLiteral("begin"), begin.lastError());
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

bool Store::tryOpen(const QString &path, QString *error)
{
    const QString name = QStringLiteral("tavrix-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(path);
        d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        bool ok = d.open();
        QString err = ok ? QString() : d.lastError().text();
        if (ok) {
            QSqlQuery q(d);
            const QStringList setup = {
                QStringLiteral("PRAGMA journal_mode=WAL"),
                QStringLiteral("PRAGMA synchronous=NORMAL"),
                // Debian's SQLite zero-fills every freed page by default: replacing a cached value wrote it
                // twice (64 MB of zeros for a 64 MB note). FAST zeroes only where that costs no extra I/O.
                QStringLiteral("PRAGMA secure_delete=FAST"),
                QStringLiteral("PRAGMA quick_check"),
                // Values stay out of the key's b-tree (see keepValuesOutOfKeys).
                QStringLiteral("CREATE TABLE IF NOT EXISTS kv (box TEXT NOT NULL, key TEXT NOT NULL, "
                               "value BLOB NOT NULL)"),
                QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS kv_box_key ON kv (box, key)"),
                QStringLiteral("CREATE TABLE IF NOT EXISTS sync_ops (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "op BLOB NOT NULL)"),
            };
            for (const QString &sql : setup) {
                if (!q.exec(sql)) {
                    ok = false;
                    err = q.lastError().text();
                    break;
                }
                if (sql.endsWith(QLatin1String("quick_check")) && q.next()
                    && q.value(0).toString() != QLatin1String("ok")) {
                    ok = false;
                    err = QStringLiteral("integrity check failed: ") + q.value(0).toString();
                    break;
                }
            }
            q.finish();
        }
        if (ok)
            keepValuesOutOfKeys(d);
        if (ok) {
            m_connection = name;
            m_path = path;
            ++m_queueVersion;
            m_seenDataVersion = -1;
            return true;
        }
        if (error)
            *error = err;
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
    return false;
}

void Store::open(const QString &path)
{
    QMutexLocker locker(&m_lock);
    close();
    m_movedAside.clear();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (tryOpen(path, &error))
        return;

    // Not a database, or damaged: keep the file for the user, start afresh.
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    bool moved = QFile::rename(path, aside);
    for (const char *suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    qCWarning(lcStore).noquote() << "[Store] Could not open" << path << "(" << error << ");"
                                 << (moved ? QStringLiteral("moved it to ") + aside : QStringLiteral("could not move it"))
                                 << "and created a new store.";
    if (moved)
        m_movedAside = aside;
    if (!moved || !tryOpen(path, &error))
        throw StoreError(QStringLiteral("[Store] Cannot create %1: %2").arg(path, error));
}

void Store::close()
{
    QMutexLocker locker(&m_lock);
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
    QSqlQuery q(db(m_connection));
    q.prepare(QStringLiteral("SELECT value FROM kv WHERE box = ? AND key = ?"));
    q.addBindValue(box);
    q.addBindValue(key);
    if (!q.exec())
        fail(QStringLiteral("read %1/%2").arg(box, key), q.lastError());
    if (!q.next())
        return QCborValue(QCborSimpleType::Undefined);
    return QCborValue::fromCbor(q.value(0).toByteArray());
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
