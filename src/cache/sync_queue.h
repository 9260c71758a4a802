#pragma once

#include "models/sync_op.h"

#include <QList>

#include <functional>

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

    // Oldest first by enqueuedAt; unreadable entries are skipped (and gone at the next rewrite).
    static QList<SyncOp> readAll();
    // The queued operation that isSameAs(same), as it stands now (it may have been edited in place).
    static std::optional<SyncOp> find(const SyncOp &same);
    static void writeAll(const QList<SyncOp> &ops);
    static void enqueue(const SyncOp &op);
    // The test must not change the queue.
    static void removeWhere(const std::function<bool(const SyncOp &)> &test);
    // Atomic read-modify-write of the whole queue.
    static void update(const std::function<QList<SyncOp>(QList<SyncOp>)> &change);
    // Whether a queued operation passes `test` (without copying or sorting the queue).
    static bool contains(const std::function<bool(const SyncOp &)> &test);
    // Rewrites, in place, the latest queued operation (by enqueuedAt) that passes `test` with what `edit`
    // makes of it; false when none passes. Writes that one row, whatever the queue's length.
    static bool editLatest(const std::function<bool(const SyncOp &)> &test, const std::function<SyncOp(const SyncOp &)> &edit);
    // Replaces the operation that isSameAs(same) in place; false when it is no longer queued.
    static bool replace(const SyncOp &same, const SyncOp &replacement);
    static int count();
    static void clear();
};

} // namespace tavrix
