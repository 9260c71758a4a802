#include "cache/sync_queue.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/record_error.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <tuple>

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

// One row was rewritten by the write that moved the queue on from version `before`: the cached rows follow
// when they were that version's, else they are read again.
void rowRewritten(qint64 row, const QCborValue &encoded, quint64 before)
{
    Rows &cache = cachedRows();
    if (cache.valid && cache.version == before) {
        cache.rows[row] = decodeRow(encoded);
        cache.version = before + 1;
    } else {
        cache.valid = false;
    }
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
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    store.queueTransaction([&] {
        // The operations as readAll gives them, each with its row.
        QList<QPair<qint64, SyncOp>> before;
        QList<qint64> doomed;  // damaged rows go at every change
        for (const auto &[seq, op] : currentRows()) {
            if (op)
                before.append({seq, *op});
            else
                doomed.append(seq);
        }
        std::stable_sort(before.begin(), before.end(),
                         [](const auto &a, const auto &b) { return a.second.enqueuedAt.isBefore(b.second.enqueuedAt); });
        QList<SyncOp> ops;
        ops.reserve(before.size());
        for (const auto &row : std::as_const(before))
            ops.append(row.second);
        const QList<SyncOp> after = change(ops);
        // Rows out of their time order: the queue is written again in the new order.
        if (!std::is_sorted(before.cbegin(), before.cend(), [](const auto &a, const auto &b) { return a.first < b.first; })) {
            writeAll(after);
            return;
        }
        // Each operation is matched to its row by what makes it the same operation (isSameAs): kept rows stay,
        // changed ones are rewritten in place, dropped ones deleted, one that became another (a create turned
        // into an update) is rewritten in its row, and new ones at the end appended. Only the rows that
        // differ are written. Anything else (a new operation in the middle, a new order) rewrites the queue.
        const auto identity = [](const SyncOp &op) {
            return std::tuple(op.enqueuedAt.microsecondsSinceEpoch(), op.localId, int(op.type));
        };
        using Identity = decltype(identity(SyncOp()));
        std::map<Identity, int> inBefore, inAfter;
        for (const auto &row : std::as_const(before))
            ++inBefore[identity(row.second)];
        for (const SyncOp &op : after)
            ++inAfter[identity(op)];
        QList<QPair<qint64, SyncOp>> rewritten;
        qsizetype i = 0, j = 0;
        bool inPlace = true;
        while (inPlace && i < before.size() && j < after.size()) {
            const Identity was = identity(before[i].second), is = identity(after[j]);
            const bool wasKept = inAfter.count(was) > 0, isOld = inBefore.count(is) > 0;
            if (was == is) {
                if (!(before[i].second == after[j]))
                    rewritten.append({before[i].first, after[j]});
                ++i, ++j;
            } else if (!wasKept && !isOld) {
                rewritten.append({before[i++].first, after[j++]});
            } else if (!wasKept) {
                doomed.append(before[i++].first);
            } else {
                inPlace = false;
            }
        }
        if (!inPlace) {
            writeAll(after);
            return;
        }
        for (; i < before.size(); ++i)
            doomed.append(before[i].first);
        // The kept rows follow each write; a write that fails (here or in an enclosing transaction) moves the
        // store's queue version past theirs, so they are read again.
        Rows &cache = cachedRows();
        store.queueDelete(doomed);
        for (qint64 seq : std::as_const(doomed))
            cache.rows.erase(seq);
        for (const auto &[seq, op] : std::as_const(rewritten)) {
            const QCborValue encoded = op.toJson();
            store.queueUpdate(seq, encoded);
            cache.rows[seq] = decodeRow(encoded);  // as a later read sees it
        }
        for (; j < after.size(); ++j) {
            const QCborValue encoded = after[j].toJson();
            const qint64 seq = store.queueAppend(encoded);
            cache.rows.emplace_hint(cache.rows.end(), seq, decodeRow(encoded));
        }
        cache.version = store.queueVersion();
    });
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

bool SyncQueue::contains(const std::function<bool(const SyncOp &)> &test)
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    for (const auto &[seq, op] : currentRows())
        if (op && test(*op))
            return true;
    return false;
}

bool SyncQueue::editLatest(const std::function<bool(const SyncOp &)> &test,
                           const std::function<SyncOp(const SyncOp &)> &edit)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    std::optional<qint64> row;
    QCborValue encoded;
    quint64 before = 0;
    store.queueTransaction([&] {
        const RowMap &rows = currentRows();
        before = cachedRows().version;
        const SyncOp *latest = nullptr;
        for (const auto &[seq, op] : rows) {
            // The last of equal times, as readAll orders them.
            if (op && test(*op) && (!latest || !op->enqueuedAt.isBefore(latest->enqueuedAt))) {
                latest = &*op;
                row = seq;
            }
        }
        if (!latest)
            return;
        encoded = edit(*latest).toJson();
        if (!store.queueUpdate(*row, encoded))
            row.reset();
    });
    if (!row)
        return false;
    rowRewritten(*row, encoded, before);
    return true;
}

bool SyncQueue::replace(const SyncOp &same, const SyncOp &replacement)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    const QCborValue encoded = replacement.toJson();
    std::optional<qint64> row;
    quint64 before = 0;
    store.queueTransaction([&] {
        const RowMap &rows = currentRows();
        before = cachedRows().version;
        for (const auto &[seq, op] : rows) {
            if (op && op->isSameAs(same)) {
                row = seq;
                break;
            }
        }
        if (row && !store.queueUpdate(*row, encoded))
            row.reset();
    });
    if (!row)
        return false;
    rowRewritten(*row, encoded, before);
    return true;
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
