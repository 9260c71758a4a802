#include "cache/store_salvage.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <limits>
#include <optional>

namespace tavrix {

namespace {

constexpr qint64 kMaxSeq = std::numeric_limits<qint64>::max();

enum class Probe { failed, empty, row };

// The first queue row at or after `from` (key and content, as a scan reads them).
Probe probeQueue(const QSqlDatabase &d, qint64 from)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT seq, op FROM sync_ops WHERE seq >= ? ORDER BY seq LIMIT 1")))
        return Probe::failed;
    q.addBindValue(from);
    if (!q.exec())
        return Probe::failed;
    if (q.next())
        return q.value(1).isNull() ? Probe::failed : Probe::row;
    return q.lastError().isValid() ? Probe::failed : Probe::empty;
}

// Reads rows from `from` on until the end or the first row that cannot be read. Returns true at the end.
bool scanQueue(const QSqlDatabase &d, qint64 from, QList<QPair<qint64, QByteArray>> &out)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT seq, op FROM sync_ops WHERE seq >= ? ORDER BY seq")))
        return false;
    q.addBindValue(from);
    if (!q.exec())
        return false;
    while (q.next()) {
        const QVariant op = q.value(1);
        if (op.isNull())
            return false;
        out.append({q.value(0).toLongLong(), op.toByteArray()});
    }
    return !q.lastError().isValid();
}

// `bad` is a start from which nothing can be read. The smallest start after it from which reading works
// again: doubling steps until one works, then halving back (the unreadable starts are the row numbers
// that lead into the damaged page, one stretch). None when nothing after it can be read.
std::optional<qint64> nextReadableStart(const QSqlDatabase &d, qint64 bad)
{
    qint64 failing = bad;
    qint64 step = 1;
    qint64 working = 0;
    for (;;) {
        if (failing > kMaxSeq - step)
            return std::nullopt;
        const qint64 at = failing + step;
        const Probe p = probeQueue(d, at);
        if (p != Probe::failed) {
            working = at;
            break;
        }
        failing = at;
        if (step < (qint64(1) << 61))
            step *= 2;
    }
    while (working - failing > 1) {
        const qint64 mid = failing + (working - failing) / 2;
        if (probeQueue(d, mid) == Probe::failed)
            failing = mid;
        else
            working = mid;
    }
    return working;
}

void salvageQueue(const QSqlDatabase &d, SalvagedRows &rows)
{
    qint64 from = std::numeric_limits<qint64>::min();
    for (;;) {
        const qsizetype before = rows.queue.size();
        if (scanQueue(d, from, rows.queue))
            return;
        // The row after the last one read (or the start itself) cannot be read.
        const qint64 bad = rows.queue.size() > before ? rows.queue.constLast().first + 1 : from;
        if (bad == kMaxSeq)
            return;
        ++rows.unreadableQueueStretches;
        const std::optional<qint64> next = nextReadableStart(d, bad);
        if (!next)
            return;
        from = *next;
    }
}

// Reads items in one direction until the end or an unreadable row; true at the end.
bool scanItems(const QSqlDatabase &d, bool backwards, QSet<QPair<QString, QString>> &seen, SalvagedRows &rows)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    const QString sql = backwards ? QStringLiteral("SELECT box, key, value FROM kv ORDER BY box DESC, key DESC")
                                  : QStringLiteral("SELECT box, key, value FROM kv ORDER BY box, key");
    if (!q.exec(sql))
        return false;
    while (q.next()) {
        const QVariant value = q.value(2);
        if (value.isNull())
            return false;
        QPair<QString, QString> id{q.value(0).toString(), q.value(1).toString()};
        if (seen.contains(id))
            return true;  // met the rows read from the other end
        seen.insert(id);
        rows.items.append({id.first, id.second, value.toByteArray()});
    }
    return !q.lastError().isValid();
}

// Reads the notes list's rows in one direction until the end or an unreadable row; true at the end.
bool scanNotes(const QSqlDatabase &d, bool backwards, QSet<qint64> &seen, SalvagedRows &rows)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    const QString sql = backwards ? QStringLiteral("SELECT pos, id, body FROM note_rows ORDER BY pos DESC")
                                  : QStringLiteral("SELECT pos, id, body FROM note_rows ORDER BY pos");
    if (!q.exec(sql))
        return q.lastError().text().contains(QLatin1String("no such table"));  // a file from before the rows
    while (q.next()) {
        const QVariant body = q.value(2);
        if (body.isNull())
            return false;
        const qint64 pos = q.value(0).toLongLong();
        if (seen.contains(pos))
            return true;
        seen.insert(pos);
        rows.notes.append({pos, q.value(1), body.toByteArray()});
    }
    return !q.lastError().isValid();
}

} // namespace

SalvagedRows salvageStore(const QString &file)
{
    SalvagedRows rows;
    const QString name = QStringLiteral("tavrix-salvage-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(file);
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (d.open()) {
            salvageQueue(d, rows);
            QSet<QPair<QString, QString>> seen;
            if (!scanItems(d, false, seen, rows))
                rows.itemsIncomplete = !scanItems(d, true, seen, rows);
            QSet<qint64> seenNotes;
            if (!scanNotes(d, false, seenNotes, rows))
                rows.notesIncomplete = !scanNotes(d, true, seenNotes, rows);
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

} // namespace tavrix
