#pragma once

#include "models/sync_op.h"

#include <QList>

#include <functional>
#include <optional>

namespace tavrix {

// The persisted queue of pending changes ("sync_queue_v1"), one stored row per operation.
// Every read-modify-write runs under the store's lock inside one transaction, so overlapping changes
// (a flush updating an operation while an edit enqueues) never overwrite one another.
// The decoded rows are kept in memory between calls and follow this process's own writes; a write by any
// other connection to the file, or another file, makes the next call read them again.
class SyncQueue
{
public:
    static void ensureInitialized();

    // An operation with its row. Rows are numbered in the order the operations were queued.
    struct Queued
    {
        qint64 row = 0;
        SyncOp op;
    };

    // In the order the operations were queued (their rows), whatever times they carry: a clock set back
    // between two changes does not put the later one first. Unreadable entries are skipped (and gone at the
    // next rewrite).
    static QList<SyncOp> readAll();
    // The queued operation that isSameAs(same), as it stands now (it may have been edited in place).
    static std::optional<SyncOp> find(const SyncOp &same);
    static std::optional<Queued> findQueued(const SyncOp &same);
    // readAll with each operation's row.
    static QList<Queued> readQueued();
    // The operation in that row now (edited in place since, perhaps); none when the row is gone.
    static std::optional<SyncOp> at(qint64 row);
    // Rewrites that row; false when it is gone.
    static bool replaceAt(qint64 row, const SyncOp &replacement);
    static void writeAll(const QList<SyncOp> &ops);
    static void enqueue(const SyncOp &op);
    // The test must not change the queue.
    static void removeWhere(const std::function<bool(const SyncOp &)> &test);
    // Removes the operations of one note (localId) that pass `test` (given each with its row). Touches only
    // that note's rows.
    static void removeOfNote(qint64 localId, const std::function<bool(const SyncOp &, qint64 row)> &test);
    // Visits the operations of one note (localId), the latest first; each is replaced in place by what
    // `change` makes of it, or removed when that is none. Writes only the rows that changed, in one transaction.
    static void changeOfNote(qint64 localId, const std::function<std::optional<SyncOp>(const SyncOp &)> &change);
    // Atomic read-modify-write of the whole queue.
    static void update(const std::function<QList<SyncOp>(QList<SyncOp>)> &change);
    // Whether a queued operation passes `test` (without copying or sorting the queue).
    static bool contains(const std::function<bool(const SyncOp &)> &test);
    // The same among one note's operations only (found by the note index: what it touches, not the queue).
    static bool containsOfNote(qint64 localId, const std::function<bool(const SyncOp &)> &test);
    // Rewrites, in place, the latest queued operation (the last in queue order) that passes `test` with what `edit`
    // makes of it; false when none passes. Writes that one row, whatever the queue's length.
    static bool editLatest(const std::function<bool(const SyncOp &)> &test, const std::function<SyncOp(const SyncOp &)> &edit);
    // Replaces the operation that isSameAs(same) in place; false when it is no longer queued.
    static bool replace(const SyncOp &same, const SyncOp &replacement);
    static int count();
    static void clear();
};

} // namespace tavrix
