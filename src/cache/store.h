#pragma once

#include <QCborValue>
#include <QList>
#include <QLoggingCategory>
#include <QRecursiveMutex>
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
    // Row numbers in order (never reused within one open store), and one row's undecoded content.
    QList<qint64> queueSeqs() const;
    QByteArray queueRow(qint64 seq) const;
    void queueDelete(const QList<qint64> &rows);
    // Changes whenever a store file is opened, so row numbers of an earlier file are not trusted.
    quint64 generation() const { return m_generation; }
    void queueAppend(const QCborValue &row);
    void queueReplaceAll(const QList<QCborValue> &rows);

    // The lock that serialises read-modify-write sequences of one table.
    QRecursiveMutex &lock() { return m_lock; }

private:
    Store() = default;
    void exec(const QString &sql) const;
    bool tryOpen(const QString &path, QString *error);
    template<typename F> void transaction(F &&body);

    QString m_connection;
    QString m_path;
    QString m_movedAside;
    QRecursiveMutex m_lock;
    quint64 m_generation = 0;
};

} // namespace tavrix
