#pragma once

#include <QCborValue>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QRecursiveMutex>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace tavrix {

class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The profile's SQLite database: boxes of (key -> CBOR value), and the sync queue with one row per
// operation. Every write is one transaction; errors throw StoreError. Used from one thread.
class Store
{
public:
    static Store &instance();

    // Opens (or creates) the database file. A file that is not a readable database is moved aside
    // (never deleted) with a warning, and a fresh one is created. Throws StoreError when even that fails.
    void open(const QString &path);
    void close();
    bool isOpen() const { return !m_connection.isEmpty(); }
    QString path() const { return m_path; }
    // Where the last damaged file was moved, if any (for tests and the user's notice).
    QString lastMovedAside() const { return m_movedAside; }

    // Undefined when the key was never written.
    QCborValue read(const QString &box, const QString &key) const;
    void write(const QString &box, const QString &key, const QCborValue &value);
    void writeMany(const QString &box, const QList<QPair<QString, QCborValue>> &entries);
    void clearBox(const QString &box);

    // Sync queue rows, in insertion order.
    QList<QCborValue> queueRows() const;
    // (row number, undecoded content) in row order. Row numbers grow and are never reused within one file.
    QList<QPair<qint64, QByteArray>> queueEntries() const;
    // Each returns the row numbers it inserted, and moves the queue version one step.
    qint64 queueAppend(const QCborValue &row);
    QList<qint64> queueReplaceAll(const QList<QCborValue> &rows);
    void queueDelete(const QList<qint64> &rows);
    // Changes whenever the queue table may have changed: one step per queue write through this store, and a
    // step when another connection to the file committed or another file was opened (or a write failed).
    quint64 queueVersion();
    // Runs body in one transaction that holds the file's write lock from its start; queue reads and writes
    // inside join it. There nobody else can write: rows read at version v and changed by one write are the
    // stored rows at version v + 1.
    void queueTransaction(const std::function<void()> &body);

    // The lock that serialises read-modify-write sequences of one table.
    QRecursiveMutex &lock() { return m_lock; }

private:
    Store() = default;
    void exec(const QString &sql) const;
    bool tryOpen(const QString &path, QString *error);
    template<typename F> void transaction(F &&body);
    qint64 dataVersion() const;
    // A statement prepared once per open file (the queue's steps run once per sent operation).
    QSqlQuery &statement(const QString &sql) const;

    QString m_connection;
    QString m_path;
    QString m_movedAside;
    QRecursiveMutex m_lock;
    int m_transactionDepth = 0;
    mutable QHash<QString, QSqlQuery> m_statements;
    quint64 m_queueVersion = 0;
    bool m_versionLookedAt = false;  // within the open write transaction
    // PRAGMA data_version when last looked at; it moves only with commits of other connections.
    qint64 m_seenDataVersion = -1;
};

} // namespace tavrix
