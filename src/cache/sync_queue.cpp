#include "cache/sync_queue.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/record_error.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>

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

// The queue's rows as stored, decoded, kept between calls: row number -> operation, or none when damaged.
// They are trusted while the store's queue version is the one they were read or last written at; otherwise
// (another writer, another file, a failed write) they are read again.
using RowMap = std::map<qint64, std::optional<SyncOp>>;

struct Rows
{
    bool valid = false;
    quint64 version = 0;
    RowMap rows;
};

Rows &cachedRows() { static Rows cache; return cache; }

const RowMap &currentRows()
{
    Rows &cache = cachedRows();
    const quint64 version = Store::instance().queueVersion();
    if (cache.valid && cache.version == version)
        return cache.rows;
    cache.valid = false;
    cache.rows.clear();
    for (const auto &[seq, bytes] : Store::instance().queueEntries()) {
        // Bytes the decoder stops in are a damaged row (what Qt 6.4 leaves of them is not safe to read).
        QCborParserError error;
        const QCborValue row = QCborValue::fromCbor(bytes, &error);
        cache.rows.emplace_hint(cache.rows.end(), seq,
                                error.error == QCborError::NoError ? decodeRow(row) : std::nullopt);
    }
    cache.version = version;
    cache.valid = true;
    return cache.rows;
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
    QMutexLocker locker(&Store::instance().lock());
    QList<SyncOp> ops;
    for (const auto &[seq, op] : currentRows())
        if (op)
            ops.append(*op);
    sortOldestFirst(ops);
    return ops;
}

std::optional<SyncOp> SyncQueue::find(const SyncOp &same)
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    for (const auto &[seq, op] : currentRows())
        if (op && op->isSameAs(same))
            return op;
    return std::nullopt;
}

void SyncQueue::writeAll(const QList<SyncOp> &ops)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    const QList<QCborValue> encoded = encode(ops);
    RowMap written;
    quint64 version = 0;
    store.queueTransaction([&] {
        const QList<qint64> seqs = store.queueReplaceAll(encoded);
        version = store.queueVersion();
        for (qsizetype i = 0; i < seqs.size(); ++i)
            written.emplace_hint(written.end(), seqs[i], decodeRow(encoded[i]));  // as a later read sees them
    });
    // Only once committed: a failed write leaves the rows to be read again.
    Rows &cache = cachedRows();
    cache.rows = std::move(written);
    cache.version = version;
    cache.valid = true;
}

void SyncQueue::enqueue(const SyncOp &op)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    const QCborValue encoded = op.toJson();
    quint64 before = 0;
    qint64 seq = 0;
    store.queueTransaction([&] {
        before = store.queueVersion();
        seq = store.queueAppend(encoded);
    });
    Rows &cache = cachedRows();
    if (cache.valid && cache.version == before) {
        cache.rows.emplace_hint(cache.rows.end(), seq, decodeRow(encoded));
        cache.version = before + 1;
    } else {
        cache.valid = false;
    }
}

void SyncQueue::update(const std::function<QList<SyncOp>(QList<SyncOp>)> &change)
{
    ensureInitialized();
    Store::instance().queueTransaction([&] { writeAll(change(readAll())); });
}

void SyncQueue::removeWhere(const std::function<bool(const SyncOp &)> &test)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    QList<qint64> doomed;
    quint64 before = 0;
    store.queueTransaction([&] {
        const RowMap &rows = currentRows();
        before = cachedRows().version;
        // Only the matching rows go (and damaged ones, as at every write); the others stay untouched.
        for (const auto &[seq, op] : rows)
            if (!op || test(*op))
                doomed.append(seq);
        store.queueDelete(doomed);
    });
    if (doomed.isEmpty())
        return;
    Rows &cache = cachedRows();
    if (cache.valid && cache.version == before) {
        for (qint64 seq : std::as_const(doomed))
            cache.rows.erase(seq);
        cache.version = before + 1;
    } else {
        cache.valid = false;
    }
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

int SyncQueue::count()
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    const RowMap &rows = currentRows();
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const auto &row) { return row.second.has_value(); }));
}

void SyncQueue::clear() { writeAll({}); }

} // namespace tavrix
