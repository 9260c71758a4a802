/*
 * Batches given to submit() are queued under one mutex, written to the store's SQLite file by a
 * single worker thread, and handed back by done() as tickets with an error text. The worker opens
 * a Connection when work arrives, writes each batch in its own transaction with the mutex
 * released, and drops the connection once the queue is empty. Both threads share the queue, the
 * finished list and the counters, so these are touched under m_mutex. Destruction raises m_stop,
 * yet the worker drains the queue first, so the join can last as long as the remaining writes.
 */
#include "cache/search_index_writer.h"

#include <QFile>
#include <QScopeGuard>

#include <sqlite3.h>

namespace tavrix {

namespace {

// One connection and its statements; throws the connection's message on a failure.
class Connection
{
public:
    Connection(const QString &path, int busyTimeoutMs)
    {
        // NOMUTEX turns off SQLite's own locking, which holds because the worker thread alone uses
        // this connection. Without the CREATE flag a missing file is an error, not a new empty
        // database.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            fail();
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        exec("PRAGMA synchronous=NORMAL");  // as the store's own connection (the file is in WAL mode)
        // Preparing needs the tables to exist, so a missing one fails here, before any transaction
        // is begun.
        m_deleteText = prepare("DELETE FROM search_text WHERE rowid = ?");
        m_deleteDigest = prepare("DELETE FROM search_digest WHERE id = ?");
        m_insertText = prepare("INSERT INTO search_text (rowid, title, content, odd) VALUES (?, ?, ?, 0)");
        m_insertDigest = prepare("INSERT INTO search_digest (id, digest) VALUES (?, ?)");
    }
    ~Connection()
    {
        for (sqlite3_stmt *s : {m_deleteText, m_deleteDigest, m_insertText, m_insertDigest})
            sqlite3_finalize(s);
        sqlite3_close_v2(m_db);
    }

    void write(const QList<SearchIndex::Row> &rows, const QList<qint64> &removed)
    {
        // IMMEDIATE takes the write lock now, so waiting for another writer happens before any row
        // is changed.
        exec("BEGIN IMMEDIATE");
        auto rollback = qScopeGuard([&] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); });
        const auto remove = [&](qint64 id) {
            step(m_deleteText, {id});
            step(m_deleteDigest, {id});
        };
        for (qint64 id : removed)
            remove(id);
        for (const SearchIndex::Row &r : rows) {
            // Deleting first makes the insert a replacement. If an id occurs twice in rows the
            // later one stays, and an id in both lists ends up stored, since removals ran earlier.
            remove(r.id);
            sqlite3_bind_int64(m_insertText, 1, r.id);
            bindText(m_insertText, 2, r.title);
            bindText(m_insertText, 3, r.content);
            step(m_insertText, {});
            // The digest keeps its 64 bits but is stored signed: a value with all bits set is
            // stored as -1, and a reader must cast it back.
            step(m_insertDigest, {r.id, qint64(r.digest)});
        }
        exec("COMMIT");
        rollback.dismiss();
    }

private:
    [[noreturn]] void fail() const
    {
        throw QString(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no connection"));
    }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            fail();
        return s;
    }
    static void bindText(sqlite3_stmt *s, int at, const QString &text)
    {
        static const char16_t empty = 0;  // empty, not NULL, for a null text
        // The length is in bytes, so three UTF-16 units give 6. SQLITE_STATIC means SQLite keeps
        // the pointer, so the text must live until step() has run and cleared the bindings.
        sqlite3_bind_text16(s, at, text.isNull() ? static_cast<const void *>(&empty) : text.utf16(), int(text.size() * 2),
                            SQLITE_STATIC);
    }
    // Binds the integers given (after any bound already) and runs the statement once.
    void step(sqlite3_stmt *s, std::initializer_list<qint64> values)
    {
        int at = 1;
        for (qint64 v : values)
            sqlite3_bind_int64(s, at++, v);
        const int rc = sqlite3_step(s);
        // Resetting before the result is checked leaves the statement ready for the next batch
        // even when this one failed.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE)
            fail();
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_deleteText = nullptr, *m_deleteDigest = nullptr, *m_insertText = nullptr, *m_insertDigest = nullptr;
};

} // namespace

// The thread starts inside the initializer list. m_thread is declared last in the class, so the
// mutex, queue and flags exist before run() touches them.
SearchIndexWriter::SearchIndexWriter(const QString &path, int busyTimeoutMs)
    : m_path(path), m_busyTimeoutMs(busyTimeoutMs), m_thread([this] { run(); })
{
}

SearchIndexWriter::~SearchIndexWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

quint64 SearchIndexWriter::submit(QList<SearchIndex::Row> rows, QList<qint64> removed)
{
    quint64 ticket;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_nextTicket;
        m_queue.push_back(Batch{ticket, std::move(rows), std::move(removed)});
        ++m_outstanding;
    }
    m_wake.notify_one();
    return ticket;
}

QList<SearchIndexWriter::Done> SearchIndexWriter::done()
{
    std::lock_guard lock(m_mutex);
    // A finished batch counts as outstanding until it is collected: with three submitted and two
    // finished, the count stays 3 until this call and is then 1.
    m_outstanding -= m_done.size();
    return std::exchange(m_done, {});
}

qsizetype SearchIndexWriter::outstanding() const
{
    std::lock_guard lock(m_mutex);
    return m_outstanding;
}

void SearchIndexWriter::waitIdle()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, because the batch being written has already been taken off it.
    m_idle.wait(lock, [&] { return m_queue.empty() && !m_busy; });
}

void SearchIndexWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            return;  // stopped, and all written
        m_busy = true;
        lock.unlock();
        {
            // Open while batches wait: no connection of this one outlives its work.
            std::optional<Connection> connection;
            // After a failed open, the batches still waiting get the same error without another
            // attempt; the next wake-up tries again.
            QString openError;
            for (;;) {
                lock.lock();
                if (m_queue.empty())
                    break;
                Batch batch = std::move(m_queue.front());
                m_queue.pop_front();
                lock.unlock();
                Done result{batch.ticket, {}};
                try {
                    if (!connection && openError.isEmpty())
                        connection.emplace(m_path, m_busyTimeoutMs);
                    if (connection)
                        connection->write(batch.rows, batch.removed);
                    else
                        result.error = openError;
                } catch (const QString &message) {
                    result.error = message;
                    // A failed write leaves the connection in use for the next batch; only a
                    // failed open is remembered.
                    if (!connection)
                        openError = message;
                }
                lock.lock();
                m_done.append(std::move(result));
                lock.unlock();
            }
            // Locked here; the connection closes unlocked below.
            lock.unlock();
        }
        lock.lock();
        // A batch may have arrived while the connection was closing. Then m_busy stays set and the
        // outer loop opens a new connection.
        if (m_queue.empty()) {
            m_busy = false;
            m_idle.notify_all();
        }
    }
}

} // namespace tavrix
