#pragma once

#include <QCborValue>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QRecursiveMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

struct sqlite3_stmt;

namespace tavrix {

class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// How the store could open its file, for the user's notice.
struct StoreStatus
{
    enum class Mode {
        normal,     // the file, read and written
        readOnly,   // the file, read only: every write throws StoreError
        temporary,  // the file cannot be read: an empty store in memory, gone when the program ends
    };
    // Why the file cannot be written.
    enum class Problem { none, busy, full, unavailable };

    Mode mode = Mode::normal;
    Problem problem = Problem::none;
    // The file was damaged: it was set aside and what could be read of it copied into the store in use.
    bool recovered = false;
    int recoveredChanges = 0;  // sync queue rows
    int recoveredItems = 0;    // box entries
    int recoveredNotes = 0;    // elements of the notes list
    QString damagedPath;       // where the damaged file is kept
    QString detail;            // SQLite's message of the failure, for the log

    bool isOk() const { return mode == Mode::normal && !recovered; }
};

struct StoreOptions
{
    // How long a statement waits for another connection's lock.
    int busyTimeoutMs = 5000;
    // While opening: each attempt waits this long for a lock, and a locked file is tried again after each
    // of these pauses before the store falls back to reading only.
    int openBusyTimeoutMs = 1000;
    QList<int> openRetryWaitsMs{250, 1000, 2000};
    // Runs on every connection to the file before its set-up (tests).
    std::function<void(QSqlDatabase &)> onConnect;
};

// Tells when Store::status() may have changed (each open and close).
class StoreNotifier : public QObject
{
    Q_OBJECT
signals:
    void statusChanged();
};

// The profile's SQLite database: boxes of (key -> CBOR value), and the sync queue with one row per
// operation. Every write is one transaction; errors throw StoreError. Used from one thread.
class Store
{
public:
    static Store &instance();
    static StoreNotifier *notifier();

    // Opens (or creates) the database file; the outcome is in status(). A file SQLite finds not to be a
    // database or damaged is moved aside (never deleted), a fresh one is created and every row that can
    // still be read is copied into it. A file that is locked (after a few tries), on a full disk or not
    // writable is left alone: the store then reads it without writing, or, when it cannot be read either,
    // runs in memory. Throws StoreError only when not even that works.
    void open(const QString &path);
    void close();
    bool isOpen() const { return !m_connection.isEmpty(); }
    QString path() const { return m_path; }
    StoreStatus status() const { return m_status; }
    bool isReadOnly() const { return m_status.mode == StoreStatus::Mode::readOnly; }
    // Where the last damaged file was moved, if any.
    QString lastMovedAside() const { return m_movedAside; }

    StoreOptions options() const { return m_options; }
    void setOptions(const StoreOptions &options) { m_options = options; }

    // Undefined when the key was never written.
    QCborValue read(const QString &box, const QString &key) const;
    // Hands the stored bytes of one value to `use` without copying them (for large values); `use` is not
    // called when the key was never written. The bytes are valid only during the call.
    void readBytes(const QString &box, const QString &key, const std::function<void(QByteArrayView)> &use) const;
    void write(const QString &box, const QString &key, const QCborValue &value);
    void writeMany(const QString &box, const QList<QPair<QString, QCborValue>> &entries);
    void clearBox(const QString &box);
    // Removes one key of a box (nothing when it is not there).
    void remove(const QString &box, const QString &key);
    // Every key of a box with its value, in key order.
    QList<QPair<QString, QCborValue>> readBox(const QString &box) const;

    // The notes box's "notes" list is kept one row per element (in list order), so a change writes only the
    // elements it touches; read and write above still see it as one CBOR array. An element's id is its "id"
    // when it has one (elements without are kept, with none).
    struct NoteRow
    {
        std::optional<qint64> id;
        QByteArray body;  // one element, CBOR
    };
    // Hands each stored element to `use` in list order; false (and `use` not called) when the list is still
    // kept as one value (a store that could not be converted), which readBytes then gives.
    bool readNoteRows(const std::function<void(QByteArrayView body)> &use) const;
    // Where readNoteRowsApart reads this store's notes: its file, when it has one this run can read apart
    // (not in memory); empty otherwise.
    QString pathToReadApart() const;
    // readNoteRows through a read-only connection of its own to the store file at `path`, for a thread other
    // than the store's: the rows of one snapshot, in list order. False (`use` not called) when the list is
    // kept as one value there; throws StoreError.
    static bool readNoteRowsApart(const QString &path, int busyTimeoutMs, const std::function<void(QByteArrayView body)> &use);
    // The number of stored elements with an id (notes), without reading them; none when the list is still
    // kept as one value.
    std::optional<int> countNoteRows() const;
    // Replaces the whole list.
    void writeNoteRows(const QList<NoteRow> &rows);
    // The ids before and after `id` in the list as it is after a change (none at either end); none when the
    // list does not hold `id`.
    using Neighbours = std::function<std::optional<std::pair<std::optional<qint64>, std::optional<qint64>>>(qint64 id)>;
    // Removes every element with one of the `removed` ids, then writes each of `changed` over the elements
    // with its id; an id not stored yet goes between the stored rows of its `neighbours`. Only those rows are
    // written, unless a new element finds no room there (or the list is still one value): then the whole
    // list, from `whole`, is written in rows.
    void changeNoteRows(const QList<NoteRow> &changed, const QList<qint64> &removed, const Neighbours &neighbours,
                        const std::function<QList<NoteRow>()> &whole);
    // Rewrites, in place, the stored element of `from` as `row` (another id: a note that reached the server
    // takes its temporary id's place), after removing any element of row's id. False, with nothing written,
    // when `from` is not stored in rows (or the list is still kept as one value).
    bool moveNoteRow(qint64 from, const NoteRow &row);
    static QString notesBox();
    static QString notesKey();

    // Sync queue rows, in insertion order.
    QList<QCborValue> queueRows() const;
    // (row number, undecoded content) in row order. Row numbers grow and are never reused within one file.
    QList<QPair<qint64, QByteArray>> queueEntries() const;
    // Each returns the row numbers it inserted, and moves the queue version one step.
    qint64 queueAppend(const QCborValue &row);
    QList<qint64> queueReplaceAll(const QList<QCborValue> &rows);
    // Rewrites one row in place (its row number stays); false when it is gone.
    bool queueUpdate(qint64 row, const QCborValue &content);
    void queueDelete(const QList<qint64> &rows);
    // Changes whenever the queue table may have changed: one step per queue write through this store, and a
    // step when another connection to the file committed or another file was opened (or a write failed).
    quint64 queueVersion();
    // Runs body in one transaction that holds the file's write lock from its start; queue reads and writes
    // inside join it. There nobody else can write: rows read at version v and changed by one write are the
    // stored rows at version v + 1.
    void queueTransaction(const std::function<void()> &body);

    // A statement prepared once per open file, for the tables other modules keep here (note_versions). A read
    // outside a transaction must finish() it, or it keeps a read open.
    QSqlQuery &prepared(const QString &sql) const { return statement(sql); }
    // That statement run with values bound in order; a failure throws StoreError("[who] what: <error>").
    QSqlQuery &runPrepared(const QString &sql, const QVariantList &values, QStringView who, const QString &what) const;

    // The lock that serialises read-modify-write sequences of one table.
    QRecursiveMutex &lock() { return m_lock; }

private:
    struct Attempt;
    enum class Access { readWrite, readOnly, memory };

    Store() = default;
    void exec(const QString &sql) const;
    Attempt tryOpen(const QString &path, Access access);
    void adopt(const QString &connection, const QString &path);
    void openWithoutWriting(const QString &path, StoreStatus::Problem problem);
    void recoverDamaged(const QString &path);
    void openInMemory(const QString &path);
    void restrictFiles(const QString &path) const;
    // "<file>.open": written at a writable open, removed at a clean close.
    static QString openMarker(const QString &path);
    void markOpen(const QString &path);
    void closeConnection();
    // Throws when this run only reads the file.
    void checkWritable() const;
    template<typename F> void transaction(F &&body);
    // One transaction begun with `begin`, or a part of the one already open.
    void inTransaction(const QString &begin, const std::function<void()> &body);
    qint64 dataVersion() const;
    // A statement prepared once per open file (the queue's steps run once per sent operation).
    QSqlQuery &statement(const QString &sql) const;

    QString m_connection;
    QString m_path;
    QString m_movedAside;
    // Whether this open runs PRAGMA quick_check: only when the last run did not close the file (see open()).
    bool m_checkAtOpen = true;
    bool m_marked = false;  // this open wrote the marker, which a clean close removes
    StoreStatus m_status;
    StoreOptions m_options;
    QRecursiveMutex m_lock;
    int m_transactionDepth = 0;
    mutable std::map<QString, QSqlQuery> m_statements;  // references stay valid while others are added
    mutable sqlite3_stmt *m_readValue = nullptr;          // readBytes' query of one box value
    mutable bool m_readValueBusy = false;
    quint64 m_queueVersion = 0;
    bool m_versionLookedAt = false;  // within the open write transaction
    // PRAGMA data_version when last looked at; it moves only with commits of other connections.
    qint64 m_seenDataVersion = -1;
};

} // namespace tavrix
