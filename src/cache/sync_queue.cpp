#include "cache/sync_queue.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/record_error.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

namespace tavrix {

namespace {

void sortOldestFirst(QList<SyncOp> &ops)
{
    std::stable_sort(ops.begin(), ops.end(), [](const SyncOp &a, const SyncOp &b) {
        return a.enqueuedAt.isBefore(b.enqueuedAt);
    });
}

std::optional<SyncOp> decodeRow(const QCborValue &row)
{
    if (!row.isMap())
        return std::nullopt;
    try {
        return SyncOp::fromJson(row.toMap());
    } catch (const RecordError &) {
        // A damaged entry: dropped here, removed from the store at the next rewrite.
        return std::nullopt;
    }
}

// Decoded rows by row number. A row's content never changes (rewrites insert new rows), so each row is
// decoded once; the cache follows the store file through its generation.
struct DecodedRows
{
    quint64 generation = 0;
    QHash<qint64, std::optional<SyncOp>> bySeq;
};

DecodedRows &decodedRows() { static DecodedRows cache; return cache; }

// (row number, operation or none when damaged) in row order.
QList<QPair<qint64, std::optional<SyncOp>>> currentRows()
{
    Store &store = Store::instance();
    DecodedRows &cache = decodedRows();
    if (cache.generation != store.generation()) {
        cache.bySeq.clear();
        cache.generation = store.generation();
    }
    const QList<qint64> seqs = store.queueSeqs();
    QList<QPair<qint64, std::optional<SyncOp>>> rows;
    rows.reserve(seqs.size());
    for (qint64 seq : seqs) {
        auto it = cache.bySeq.find(seq);
        if (it == cache.bySeq.end())
            it = cache.bySeq.insert(seq, decodeRow(QCborValue::fromCbor(store.queueRow(seq))));
        rows.append({seq, *it});
    }
    if (cache.bySeq.size() > rows.size() * 2 + 64) {  // forget rows that are gone
        QHash<qint64, std::optional<SyncOp>> live;
        for (const auto &row : std::as_const(rows))
            live.insert(row.first, row.second);
        cache.bySeq = std::move(live);
    }
    return rows;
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
    QList<SyncOp> ops;
    for (const auto &row : currentRows())
        if (row.second)
            ops.append(*row.second);
    sortOldestFirst(ops);
    return ops;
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
    store.queueReplaceAll(encode(change(readAll())));
}

void SyncQueue::removeWhere(const std::function<bool(const SyncOp &)> &test)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    // Only the matching rows go (and damaged ones, as at every write); the others stay untouched.
    QList<qint64> doomed;
    for (const auto &[seq, op] : currentRows())
        if (!op || test(*op))
            doomed.append(seq);
    store.queueDelete(doomed);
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
