#include "cache/sync_queue.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/record_error.h"

#include <QLoggingCategory>

#include <algorithm>

namespace tavrix {

namespace {

QList<SyncOp> decode(const QList<QCborValue> &rows)
{
    QList<SyncOp> ops;
    ops.reserve(rows.size());
    for (const QCborValue &row : rows) {
        if (!row.isMap())
            continue;
        try {
            ops.append(SyncOp::fromJson(row.toMap()));
        } catch (const RecordError &) {
            // A damaged entry: dropped here, removed from the store at the next rewrite.
        }
    }
    std::stable_sort(ops.begin(), ops.end(), [](const SyncOp &a, const SyncOp &b) {
        return a.enqueuedAt.isBefore(b.enqueuedAt);
    });
    return ops;
}

QList<QCborValue> encode(const QList<SyncOp> &ops)
{
    QList<QCborValue> rows;
    rows.reserve(ops.size());
    for (const SyncOp &op : ops)
        rows.append(op.toJson());
    return rows;
}

} // namespace

void SyncQueue::ensureInitialized() { StoreBootstrap::ensureInitialized(); }

QList<SyncOp> SyncQueue::readAll()
{
    ensureInitialized();
    return decode(Store::instance().queueRows());
}

void SyncQueue::writeAll(const QList<SyncOp> &ops)
{
    ensureInitialized();
    Store::instance().queueReplaceAll(encode(ops));
}

void SyncQueue::enqueue(const SyncOp &op)
{
    ensureInitialized();
    Store::instance().queueAppend(op.toJson());
}

void SyncQueue::update(const std::function<QList<SyncOp>(QList<SyncOp>)> &change)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    store.queueReplaceAll(encode(change(decode(store.queueRows()))));
}

void SyncQueue::removeWhere(const std::function<bool(const SyncOp &)> &test)
{
    update([&](QList<SyncOp> ops) {
        ops.removeIf(test);
        return ops;
    });
}

bool SyncQueue::replace(const SyncOp &same, const SyncOp &replacement)
{
    bool found = false;
    update([&](QList<SyncOp> ops) {
        for (SyncOp &op : ops) {
            if (op.isSameAs(same)) {
                op = replacement;
                found = true;
                break;
            }
        }
        return ops;
    });
    return found;
}

int SyncQueue::count() { return int(readAll().size()); }

void SyncQueue::clear() { writeAll({}); }

} // namespace tavrix
