#include "cache/sync_queue.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "models/record_error.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tavrix {

namespace {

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
    // The rows of each note's readable operations (by localId), so a change of one note's operations
    // touches only them, whatever the queue's length.
    std::unordered_map<qint64, std::set<qint64>> byNote;
    qsizetype readable = 0;

    void clear()
    {
        rows.clear();
        byNote.clear();
        readable = 0;
    }
    void unindex(qint64 seq, const std::optional<SyncOp> &op)
    {
        if (!op)
            return;
        --readable;
        const auto it = byNote.find(op->localId);
        if (it != byNote.end() && it->second.erase(seq) && it->second.empty())
            byNote.erase(it);
    }
    // Sets (or adds) one row.
    void put(qint64 seq, std::optional<SyncOp> op)
    {
        const auto at = rows.find(seq);
        if (at != rows.end())
            unindex(seq, at->second);
        if (op) {
            ++readable;
            byNote[op->localId].insert(seq);
        }
        if (at != rows.end())
            at->second = std::move(op);
        else
            rows.emplace_hint(rows.end(), seq, std::move(op));
    }
    void erase(qint64 seq)
    {
        const auto at = rows.find(seq);
        if (at == rows.end())
            return;
        unindex(seq, at->second);
        rows.erase(at);
    }
    // The rows of one note's operations, in queue order.
    std::vector<qint64> ofNote(qint64 localId) const
    {
        const auto it = byNote.find(localId);
        return it == byNote.end() ? std::vector<qint64>() : std::vector<qint64>(it->second.cbegin(), it->second.cend());
    }
    // The row of the operation that isSameAs(same).
    std::optional<qint64> rowOf(const SyncOp &same) const
    {
        const auto it = byNote.find(same.localId);
        if (it != byNote.end())
            for (qint64 seq : it->second)
                if (rows.at(seq)->isSameAs(same))
                    return seq;
        return std::nullopt;
    }
};

Rows &cachedRows() { static Rows cache; return cache; }

const Rows &currentRows()
{
    Rows &cache = cachedRows();
    const quint64 version = Store::instance().queueVersion();
    if (cache.valid && cache.version == version)
        return cache;
    cache.valid = false;
    cache.clear();
    for (const auto &[seq, bytes] : Store::instance().queueEntries()) {
        // Bytes the decoder stops in are a damaged row (what Qt 6.4 leaves of them is not safe to read).
        QCborParserError error;
        const QCborValue row = QCborValue::fromCbor(bytes, &error);
        cache.put(seq, error.error == QCborError::NoError ? decodeRow(row) : std::nullopt);
    }
    cache.version = version;
    cache.valid = true;
    return cache;
}

// One row was rewritten by the write that moved the queue on from version `before`: the cached rows follow
// when they were that version's, else they are read again.
void rowRewritten(qint64 row, const QCborValue &encoded, quint64 before)
{
    Rows &cache = cachedRows();
    if (cache.valid && cache.version == before) {
        cache.put(row, decodeRow(encoded));
        cache.version = before + 1;
    } else {
        cache.valid = false;
    }
}

// The rows `doomed` were deleted by the write that moved the queue on from version `before`.
void rowsDeleted(const QList<qint64> &doomed, quint64 before)
{
    if (doomed.isEmpty())
        return;
    Rows &cache = cachedRows();
    if (cache.valid && cache.version == before) {
        for (qint64 seq : doomed)
            cache.erase(seq);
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
    const Rows &rows = currentRows();
    QList<SyncOp> ops;
    ops.reserve(rows.readable);
    for (const auto &[seq, op] : rows.rows)
        if (op)
            ops.append(*op);
    return ops;
}

std::optional<SyncOp> SyncQueue::find(const SyncOp &same)
{
    const std::optional<Queued> queued = findQueued(same);
    return queued ? std::optional<SyncOp>(queued->op) : std::nullopt;
}

std::optional<SyncQueue::Queued> SyncQueue::findQueued(const SyncOp &same)
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    const Rows &rows = currentRows();
    const std::optional<qint64> row = rows.rowOf(same);
    if (!row)
        return std::nullopt;
    return Queued{*row, *rows.rows.at(*row)};
}

QList<SyncQueue::Queued> SyncQueue::readQueued()
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    const Rows &rows = currentRows();
    QList<Queued> ops;
    ops.reserve(rows.readable);
    for (const auto &[seq, op] : rows.rows)
        if (op)
            ops.append({seq, *op});
    return ops;
}

std::optional<SyncOp> SyncQueue::at(qint64 row)
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    const Rows &rows = currentRows();
    const auto it = rows.rows.find(row);
    return it == rows.rows.end() ? std::nullopt : it->second;
}

bool SyncQueue::replaceAt(qint64 row, const SyncOp &replacement)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    const QCborValue encoded = replacement.toJson();
    bool written = false;
    quint64 before = 0;
    store.queueTransaction([&] {
        const Rows &rows = currentRows();
        before = rows.version;
        const auto it = rows.rows.find(row);
        written = it != rows.rows.end() && it->second && store.queueUpdate(row, encoded);
    });
    if (written)
        rowRewritten(row, encoded, before);
    return written;
}

void SyncQueue::writeAll(const QList<SyncOp> &ops)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    const QList<QCborValue> encoded = encode(ops);
    Rows written;
    quint64 version = 0;
    store.queueTransaction([&] {
        const QList<qint64> seqs = store.queueReplaceAll(encoded);
        version = store.queueVersion();
        for (qsizetype i = 0; i < seqs.size(); ++i)
            written.put(seqs[i], decodeRow(encoded[i]));  // as a later read sees them
    });
    // Only once committed: a failed write leaves the rows to be read again.
    Rows &cache = cachedRows();
    cache = std::move(written);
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
        cache.put(seq, decodeRow(encoded));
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
        // The operations as readAll gives them (in row order), each with its row.
        QList<QPair<qint64, SyncOp>> before;
        QList<qint64> doomed;  // damaged rows go at every change
        for (const auto &[seq, op] : currentRows().rows) {
            if (op)
                before.append({seq, *op});
            else
                doomed.append(seq);
        }
        QList<SyncOp> ops;
        ops.reserve(before.size());
        for (const auto &row : std::as_const(before))
            ops.append(row.second);
        const QList<SyncOp> after = change(ops);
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
            cache.erase(seq);
        for (const auto &[seq, op] : std::as_const(rewritten)) {
            const QCborValue encoded = op.toJson();
            store.queueUpdate(seq, encoded);
            cache.put(seq, decodeRow(encoded));  // as a later read sees it
        }
        for (; j < after.size(); ++j) {
            const QCborValue encoded = after[j].toJson();
            const qint64 seq = store.queueAppend(encoded);
            cache.put(seq, decodeRow(encoded));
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
        const Rows &rows = currentRows();
        before = rows.version;
        // Only the matching rows go (and damaged ones, as at every write); the others stay untouched.
        for (const auto &[seq, op] : rows.rows)
            if (!op || test(*op))
                doomed.append(seq);
        store.queueDelete(doomed);
    });
    rowsDeleted(doomed, before);
}

void SyncQueue::removeOfNote(qint64 localId, const std::function<bool(const SyncOp &, qint64 row)> &test)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    QList<qint64> doomed;
    quint64 before = 0;
    store.queueTransaction([&] {
        const Rows &rows = currentRows();
        before = rows.version;
        for (qint64 seq : rows.ofNote(localId))
            if (test(*rows.rows.at(seq), seq))
                doomed.append(seq);
        store.queueDelete(doomed);
    });
    rowsDeleted(doomed, before);
}

void SyncQueue::changeOfNote(qint64 localId, const std::function<std::optional<SyncOp>(const SyncOp &)> &change)
{
    ensureInitialized();
    Store &store = Store::instance();
    QMutexLocker locker(&store.lock());
    store.queueTransaction([&] {
        const std::vector<qint64> ofNote = currentRows().ofNote(localId);
        Rows &cache = cachedRows();
        bool wrote = false;
        for (auto it = ofNote.crbegin(); it != ofNote.crend(); ++it) {
            const SyncOp &op = *cache.rows.at(*it);
            std::optional<SyncOp> changed = change(op);
            if (!changed) {
                store.queueDelete({*it});
                cache.erase(*it);
                wrote = true;
            } else if (!(*changed == op)) {
                const QCborValue encoded = changed->toJson();
                store.queueUpdate(*it, encoded);
                cache.put(*it, decodeRow(encoded));  // as a later read sees it
                wrote = true;
            }
        }
        // Written rows follow each write; a write that fails moves the store's version past theirs.
        if (wrote)
            cache.version = store.queueVersion();
    });
}

bool SyncQueue::contains(const std::function<bool(const SyncOp &)> &test)
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    for (const auto &[seq, op] : currentRows().rows)
        if (op && test(*op))
            return true;
    return false;
}

bool SyncQueue::containsOfNote(qint64 localId, const std::function<bool(const SyncOp &)> &test)
{
    ensureInitialized();
    QMutexLocker locker(&Store::instance().lock());
    const Rows &rows = currentRows();
    for (qint64 seq : rows.ofNote(localId))
        if (const auto &op = rows.rows.at(seq); op && test(*op))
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
        const Rows &rows = currentRows();
        before = rows.version;
        // The last in queue order, whatever the times it carries.
        const SyncOp *latest = nullptr;
        for (auto it = rows.rows.crbegin(); it != rows.rows.crend() && !latest; ++it) {
            if (it->second && test(*it->second)) {
                latest = &*it->second;
                row = it->first;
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
        const Rows &rows = currentRows();
        before = rows.version;
        row = rows.rowOf(same);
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
    return int(currentRows().readable);
}

void SyncQueue::clear() { writeAll({}); }

} // namespace tavrix
