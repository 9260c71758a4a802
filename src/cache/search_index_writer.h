#pragma once

#include "cache/search_index.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrix {

// Writes SearchIndex rows (SearchIndex::writeRows' batches) through a connection of its own to the store's
// file, on a thread of its own, so FTS5's merges at a commit never run on the caller's thread (WAL lets the
// store's connection read meanwhile). Batches are written in the order given, each in one transaction (rows
// and digests together, so a crash leaves digests that match their rows). The index's tables must exist.
// The connection is open while batches wait and closed when none do.
class SearchIndexWriter
{
public:
    SearchIndexWriter(const QString &path, int busyTimeoutMs);
    // Writes what was given, then ends the thread.
    ~SearchIndexWriter();
    SearchIndexWriter(const SearchIndexWriter &) = delete;
    SearchIndexWriter &operator=(const SearchIndexWriter &) = delete;

    // Queues a batch; its ticket comes back in done() once written (or failed).
    quint64 submit(QList<SearchIndex::Row> rows, QList<qint64> removed);
    struct Done
    {
        quint64 ticket = 0;
        QString error;  // empty: written
    };
    // The batches finished since the last call, in order.
    QList<Done> done();
    // Batches given and not yet taken back by done().
    qsizetype outstanding() const;
    // Blocks until every batch given is finished.
    void waitIdle();

private:
    struct Batch
    {
        quint64 ticket;
        QList<SearchIndex::Row> rows;
        QList<qint64> removed;
    };
    void run();

    const QString m_path;
    const int m_busyTimeoutMs;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<Batch> m_queue;
    QList<Done> m_done;
    quint64 m_nextTicket = 0;
    qsizetype m_outstanding = 0;
    bool m_busy = false, m_stop = false;
    std::thread m_thread;
};

} // namespace tavrix
