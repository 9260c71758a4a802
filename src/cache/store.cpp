/*
 * Values are kept as CBOR in the SQLite table kv by box and key, while the notes list is normally
 * one row per note in note_rows and the sync queue one row per operation in sync_ops. The generic
 * reads join the note rows into one array and the generic writes split it again. A notes list
 * still stored as one value in kv takes precedence over the rows, so the note methods look for it
 * first. inTransaction() joins a transaction already open, so the outermost call alone begins and
 * commits. m_queueVersion rises when queue copies held elsewhere may be stale.
 */
#include "cache/store.h"

#include "cache/large_buffer.h"
#include "cache/store_internal.h"

#include <QCborArray>
#include <QCborMap>
#include <QFile>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcStore, "tavrix.store")

namespace tavrix {

namespace {

// Hands every note row's body, in list order, straight from SQLite's buffer; failed() throws.
void eachNoteBody(sqlite3 *connection, const std::function<void(QByteArrayView body)> &use,
                  const std::function<void()> &failed)
{
    sqlite3_stmt *rows = nullptr;
    // failed has to throw: after a failed prepare there is no statement for the loop to step.
    if (sqlite3_prepare_v2(connection, "SELECT body FROM note_rows ORDER BY pos", -1, &rows, nullptr) != SQLITE_OK)
        failed();
    const auto finalize = qScopeGuard([&] { sqlite3_finalize(rows); });
    int step;
    while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
        const void *data = sqlite3_column_blob(rows, 0);
        const int size = sqlite3_column_bytes(rows, 0);
        if (!data && size > 0)
            failed();  // out of memory
        // The view points into SQLite's memory and holds until the next step, so use must copy
        // what it wants to keep.
        use(QByteArrayView(static_cast<const char *>(data), size));
    }
    // The loop also ends on an error, so SQLITE_DONE is the proof that the last row was reached.
    // Bodies handed over before an error are not taken back.
    if (step != SQLITE_DONE)
        failed();
}

} // namespace


using namespace store_internal;

// An element that is not a map, or has no whole-number id, gives nullopt. Its row is then stored
// with a NULL id, which no lookup by id can match.
std::optional<qint64> store_internal::noteIdOf(const QCborValue &element)
{
    if (!element.isMap())
        return std::nullopt;
    const QCborMap m = element.toMap();
    QCborValue id = m.value(QStringLiteral("id"));
    if (id.isUndefined())
        id = m.value(QLatin1String("id"));
    if (id.isInteger())
        return id.toInteger();
    // A double counts when it is finite, whole and within 9.2e18, just inside the range of qint64,
    // so the cast cannot overflow. 42.0 gives 42, while 42.5 and 1e19 give no id.
    if (id.isDouble() && std::isfinite(id.toDouble()) && std::fabs(id.toDouble()) < 9.2e18
        && std::trunc(id.toDouble()) == id.toDouble())
        return qint64(id.toDouble());
    return std::nullopt;
}

Store &Store::instance()
{
    static Store store;
    return store;
}

StoreNotifier *Store::notifier()
{
    static StoreNotifier notifier;
    return &notifier;
}

void Store::exec(const QString &sql) const
{
    QSqlQuery q(db(m_connection));
    if (!q.exec(sql))
        fail(sql, q.lastError());
}

void Store::queueTransaction(const std::function<void()> &body)
{
    // IMMEDIATE: the write lock from the start, so what is read inside is still current at the commit.
    inTransaction(QStringLiteral("BEGIN IMMEDIATE"), body);
}

void Store::inTransaction(const QString &begin, const std::function<void()> &body)
{
    // The lock is held through the whole body, and a nested call takes it again on the same
    // thread, so m_lock must be recursive.
    QMutexLocker locker(&m_lock);
    // The nested call's begin text is ignored: the mode of the outermost one stands. An exception
    // from the nested body undoes everything if it reaches the outermost call, but if it is caught
    // on the way, the changes made so far are committed with the rest.
    if (m_transactionDepth > 0) {  // part of the open one
        body();
        return;
    }
    checkWritable();
    QSqlDatabase d = db(m_connection);
    QSqlQuery &started = statement(begin);
    if (!started.exec())
        fail(QStringLiteral("begin"), started.lastError());
    ++m_transactionDepth;
    // Clearing the flag makes the first queueVersion() inside the transaction ask SQLite again.
    m_versionLookedAt = false;
    try {
        body();
    } catch (...) {
        --m_transactionDepth;
        m_versionLookedAt = false;
        ++m_queueVersion;  // copies taken inside are not trusted
        d.rollback();
        throw;
    }
    --m_transactionDepth;
    m_versionLookedAt = false;
    QSqlQuery &commit = statement(QStringLiteral("COMMIT"));
    if (!commit.exec()) {
        // A failed COMMIT can leave the transaction open, so it is rolled back. The error is
        // copied first, so that the message thrown is the commit's own.
        const QSqlError err = commit.lastError();
        d.rollback();
        ++m_queueVersion;
        fail(QStringLiteral("commit"), err);
    }
}

QSqlQuery &Store::statement(const QString &sql) const
{
    // One prepared query is kept per SQL text and returned by reference, so callers using the same
    // text share its bindings and its cursor. Results must be read and finished before that text
    // is run again; differing texts can be held side by side, as changeNoteRows() does.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery q(db(m_connection));
        if (!q.prepare(sql))
            fail(sql, q.lastError());
        it = m_statements.emplace(sql, std::move(q)).first;
    }
    return it->second;
}

qint64 Store::dataVersion() const
{
    // On a given connection this number changes when another connection commits, not through its
    // own writes. That is why the queue methods below raise m_queueVersion themselves.
    QSqlQuery &q = statement(QStringLiteral("PRAGMA data_version"));
    if (!q.exec() || !q.next())
        fail(QStringLiteral("data version"), q.lastError());
    const qint64 version = q.value(0).toLongLong();
    q.finish();  // an unfinished statement would keep a read open
    return version;
}

quint64 Store::queueVersion()
{
    QMutexLocker locker(&m_lock);
    // Inside a write transaction nobody else can commit: one look is enough.
    if (m_transactionDepth > 0 && m_versionLookedAt)
        return m_queueVersion;
    const qint64 seen = dataVersion();
    // A commit to any table changes the number, so the version may rise with the queue untouched.
    // That costs a needless reload but does not leave a stale copy in use.
    if (seen != m_seenDataVersion) {
        m_seenDataVersion = seen;
        ++m_queueVersion;
    }
    // Outside a transaction this stays false, so the next call asks SQLite again.
    m_versionLookedAt = m_transactionDepth > 0;
    return m_queueVersion;
}

QCborValue Store::read(const QString &box, const QString &key) const
{
    // Undefined is what a missing key returns, because readBytes() then does not call back. A
    // notes list in rows with no rows in it reads the same way.
    QCborValue value(QCborSimpleType::Undefined);
    readBytes(box, key, [&](QByteArrayView bytes) {
        // The decoded value holds its own copy of what it keeps.
        value = QCborValue::fromCbor(QByteArray::fromRawData(bytes.data(), bytes.size()));
    });
    return value;
}

namespace {

sqlite3 *sqliteOf(const QSqlDatabase &d)
{
    const QVariant handle = d.isValid() && d.driver() ? d.driver()->handle() : QVariant();
    // The type name is checked before the cast because another driver's handle holds another type.
    // A null result sends the callers to the plain QSqlQuery path.
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
               ? *static_cast<sqlite3 *const *>(handle.constData())
               : nullptr;
}

// The head of a CBOR array of `count` elements.
QByteArray arrayHead(quint64 count)
{
    // In CBOR the first byte holds the array type and, below 24, the count itself; larger counts
    // follow in 1, 2, 4 or 8 bytes, high byte first. So 5 gives 0x85, and 300 gives 0x99 0x01
    // 0x2c.
    QByteArray head;
    const auto put = [&](int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            head.append(char((count >> (8 * i)) & 0xff));
    };
    if (count < 24) {
        head.append(char(0x80 | count));
    } else if (count <= 0xff) {
        head.append(char(0x98));
        put(1);
    } else if (count <= 0xffff) {
        head.append(char(0x99));
        put(2);
    } else if (count <= 0xffffffffu) {
        head.append(char(0x9a));
        put(4);
    } else {
        head.append(char(0x9b));
        put(8);
    }
    return head;
}

} // namespace

bool Store::moveNoteRow(qint64 from, const NoteRow &row)
{
    // Replaces the body, and if need be the id, of the stored row `from` while its place in the
    // list stays. The result is false with nothing changed when the new row has no id, the list is
    // still one value, or `from` is not stored.
    if (!row.id)
        return false;
    bool moved = false;
    transaction([&](QSqlDatabase &) {
        QSqlQuery &oneValue = statement(QStringLiteral("SELECT 1 FROM kv WHERE box = ? AND key = ?"));
        oneValue.bindValue(0, kNotesBox);
        oneValue.bindValue(1, kNotesKey);
        if (!oneValue.exec())
            fail(QStringLiteral("write notes"), oneValue.lastError());
        const bool asOneValue = oneValue.next();
        oneValue.finish();
        if (asOneValue)
            return;
        QSqlQuery &stored = statement(QStringLiteral("SELECT 1 FROM note_rows WHERE id = ? LIMIT 1"));
        stored.bindValue(0, from);
        if (!stored.exec())
            fail(QStringLiteral("write notes"), stored.lastError());
        const bool found = stored.next();
        stored.finish();
        if (!found)
            return;
        // A row already stored under the new id goes first, or two rows would share that id. With
        // equal ids the delete must be skipped, since it would remove the very row to be updated.
        if (*row.id != from) {
            QSqlQuery &remove = statement(QStringLiteral("DELETE FROM note_rows WHERE id = ?"));
            remove.bindValue(0, *row.id);
            if (!remove.exec())
                fail(QStringLiteral("write notes"), remove.lastError());
        }
        // pos is left out of the update, which is what keeps the note's place.
        QSqlQuery &update = statement(QStringLiteral("UPDATE note_rows SET id = ?, body = ? WHERE id = ?"));
        update.bindValue(0, *row.id);
        update.bindValue(1, row.body);
        update.bindValue(2, from);
        if (!update.exec())
            fail(QStringLiteral("write notes"), update.lastError());
        moved = true;
    });
    return moved;
}

QString Store::notesBox() { return kNotesBox; }
QString Store::notesKey() { return kNotesKey; }

std::optional<int> Store::countNoteRows() const
{
    QSqlQuery &legacy = statement(QStringLiteral("SELECT 1 FROM kv WHERE box = ? AND key = ?"));
    legacy.bindValue(0, kNotesBox);
    legacy.bindValue(1, kNotesKey);
    if (!legacy.exec())
        fail(QStringLiteral("count notes"), legacy.lastError());
    const bool asOneValue = legacy.next();
    legacy.finish();
    // nullopt says that the list is not in rows, which differs from a count of 0.
    if (asOneValue)
        return std::nullopt;
    // count(id) passes over NULL ids: three rows, one of them without an id, count as 2.
    QSqlQuery &count = statement(QStringLiteral("SELECT count(id) FROM note_rows"));
    if (!count.exec() || !count.next())
        fail(QStringLiteral("count notes"), count.lastError());
    const int rows = count.value(0).toInt();
    count.finish();
    return rows;
}

QSqlQuery &Store::runPrepared(const QString &sql, const QVariantList &values, QStringView who,
                              const QString &what) const
{
    // The query returned is the shared one for this text, still active. The caller reads it and
    // should finish it before the same text runs again.
    QSqlQuery &q = statement(sql);
    for (qsizetype i = 0; i < values.size(); ++i)
        q.bindValue(int(i), values[i]);
    if (!q.exec())
        throw StoreError(QStringLiteral("[%1] %2: %3").arg(who, what, q.lastError().text()));
    return q;
}

bool Store::readNoteRows(const std::function<void(QByteArrayView body)> &use) const
{
    {
        QSqlQuery &legacy = statement(QStringLiteral("SELECT 1 FROM kv WHERE box = ? AND key = ?"));
        legacy.bindValue(0, kNotesBox);
        legacy.bindValue(1, kNotesKey);
        if (!legacy.exec())
            fail(QStringLiteral("read notes"), legacy.lastError());
        const bool asOneValue = legacy.next();
        legacy.finish();
        // False means that use was not called and the list must be read from kv; true without a
        // call means that there are no rows.
        if (asOneValue)
            return false;
    }
    QSqlDatabase d = db(m_connection);
    sqlite3 *connection = sqliteOf(d);
    if (!connection) {
        QSqlQuery q(d);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT body FROM note_rows ORDER BY pos")))
            fail(QStringLiteral("read notes"), q.lastError());
        while (q.next())
            use(q.value(0).toByteArray());
        return true;
    }
    // Each body straight from SQLite's buffer.
    eachNoteBody(connection, use, [&] {
        throw StoreError(QStringLiteral("[Store] read notes: ") + QString::fromUtf8(sqlite3_errmsg(connection)));
    });
    return true;
}

void Store::writeNoteRows(const QList<NoteRow> &rows)
{
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("DELETE FROM note_rows")))
            fail(QStringLiteral("write notes"), q.lastError());
        // The one-value list goes in the same transaction as the new rows arrive. Left behind, it
        // would hide them from the readers.
        q.prepare(QStringLiteral("DELETE FROM kv WHERE box = ? AND key = ?"));
        q.addBindValue(kNotesBox);
        q.addBindValue(kNotesKey);
        if (!q.exec())
            fail(QStringLiteral("write notes"), q.lastError());
        q.prepare(QStringLiteral("INSERT INTO note_rows (pos, id, body) VALUES (?, ?, ?)"));
        qint64 pos = 0;
        for (const NoteRow &row : rows) {
            // Positions are spaced kNoteGap apart, so that changeNoteRows() can later put a note
            // between two others without renumbering.
            pos += kNoteGap;
            q.bindValue(0, pos);
            // A typed null binds SQL NULL for an element without an id.
            q.bindValue(1, row.id ? QVariant(*row.id) : QVariant(QMetaType::fromType<qlonglong>()));
            q.bindValue(2, row.body);
            if (!q.exec())
                fail(QStringLiteral("write notes"), q.lastError());
        }
    });
}

void Store::changeNoteRows(const QList<NoteRow> &changed, const QList<qint64> &removed, const Neighbours &neighbours,
                           const std::function<QList<NoteRow>()> &whole)
{
    // Removes, updates in place, then inserts what was not stored. Whenever a row's place cannot
    // be settled, whole() supplies the complete new list and all rows are rewritten; the steps
    // already done are then replaced within the same transaction.
    transaction([&](QSqlDatabase &) {
        const auto one = [&](const QString &sql, const QVariantList &values) -> std::optional<qint64> {
            QSqlQuery &q = statement(sql);
            for (qsizetype i = 0; i < values.size(); ++i)
                q.bindValue(int(i), values[i]);
            if (!q.exec())
                fail(QStringLiteral("write notes"), q.lastError());
            std::optional<qint64> value;
            // min() and max() over no rows still return one row, holding NULL, so NULL has to
            // count as no value too.
            if (q.next() && !q.value(0).isNull())
                value = q.value(0).toLongLong();
            q.finish();
            return value;
        };
        // A list still kept as one value is written whole, in rows.
        if (one(QStringLiteral("SELECT 1 FROM kv WHERE box = ? AND key = ?"), {kNotesBox, kNotesKey})) {
            // whole() must already contain the changes and omit the removed notes, because nothing
            // else is applied after it.
            writeNoteRows(whole());
            return;
        }
        QSqlQuery &remove = statement(QStringLiteral("DELETE FROM note_rows WHERE id = ?"));
        for (qint64 id : removed) {
            remove.bindValue(0, id);
            if (!remove.exec())
                fail(QStringLiteral("write notes"), remove.lastError());
        }
        QSqlQuery &update = statement(QStringLiteral("UPDATE note_rows SET body = ? WHERE id = ?"));
        QSqlQuery &insert = statement(QStringLiteral("INSERT INTO note_rows (pos, id, body) VALUES (?, ?, ?)"));
        for (const NoteRow &row : changed) {
            // Without an id the stored row cannot be found, so the list is written whole.
            if (!row.id) {
                writeNoteRows(whole());
                return;
            }
            update.bindValue(0, row.body);
            update.bindValue(1, *row.id);
            if (!update.exec())
                fail(QStringLiteral("write notes"), update.lastError());
            // No affected row means that the id is not stored yet.
            if (update.numRowsAffected() > 0)
                continue;
            // A new element: between the stored rows of its neighbours, when they are stored next to each other
            // with room between them.
            const auto around = neighbours(*row.id);
            std::optional<qint64> before, after;
            bool placed = bool(around);
            if (placed && around->first) {
                // A neighbour that is not stored, for instance one that comes later in `changed`,
                // gives no position and leads to the full rewrite. Should an id occur more than
                // once, max here and min below pick the rows nearest the gap.
                before = one(QStringLiteral("SELECT max(pos) FROM note_rows WHERE id = ?"), {*around->first});
                placed = bool(before);
            }
            if (placed && around->second) {
                after = one(QStringLiteral("SELECT min(pos) FROM note_rows WHERE id = ?"), {*around->second});
                placed = bool(after);
            }
            // Both ends are read anew for each insert, since an earlier insert in this loop may
            // have moved them.
            const std::optional<qint64> first = one(QStringLiteral("SELECT min(pos) FROM note_rows"), {});
            const std::optional<qint64> last = one(QStringLiteral("SELECT max(pos) FROM note_rows"), {});
            // Neither neighbour: the list is empty; one missing: the stored row next to it must be the end.
            if (placed && !before)
                placed = after ? after == first : !first;
            if (placed && !after)
                placed = before ? before == last : !last;
            // This start value is used as it is when the list is empty.
            qint64 pos = kNoteGap;
            if (placed && (before || after)) {
                // A missing side gets an assumed bound two gaps away, so the midpoint lies one gap
                // past the end. With a gap of G and the last row at 5G, high is 7G and pos is 6G;
                // before a first row at G, low is -G and pos is 0. Positions may become negative.
                const qint64 low = before ? *before : *after - 2 * kNoteGap;
                const qint64 high = after ? *after : *before + 2 * kNoteGap;
                // A whole number must fit strictly between: 10 and 12 leave 11, but 10 and 11
                // leave nothing. Neighbours stored in reverse order fail this test as well, and
                // the query refuses a gap in which another row, perhaps one without an id, already
                // lies.
                placed = high - low >= 2
                         && !one(QStringLiteral("SELECT 1 FROM note_rows WHERE pos > ? AND pos < ? LIMIT 1"), {low, high});
                pos = low + (high - low) / 2;
            }
            if (!placed) {
                // The rewrite also restores full gaps. The remaining entries of `changed` are part
                // of whole(), so the loop can stop.
                writeNoteRows(whole());
                return;
            }
            insert.bindValue(0, pos);
            insert.bindValue(1, *row.id);
            insert.bindValue(2, row.body);
            if (!insert.exec())
                fail(QStringLiteral("write notes"), insert.lastError());
        }
    });
}

QString Store::pathToReadApart() const
{
    // Empty when the store is closed or in temporary mode, so a caller must test the path before
    // passing it to readNoteRowsApart().
    return isOpen() && m_status.mode != StoreStatus::Mode::temporary ? m_path : QString();
}

bool Store::readNoteRowsApart(const QString &path, int busyTimeoutMs, const std::function<void(QByteArrayView body)> &use)
{
    sqlite3 *connection = nullptr;
    // The guard is set before the open because a failed open can still leave a handle to close.
    // Closing also ends the read transaction, which is why no COMMIT follows.
    const auto close = qScopeGuard([&] { sqlite3_close_v2(connection); });
    const auto failed = [&] {
        throw StoreError(QStringLiteral("[Store] read notes: ")
                         + (connection ? QString::fromUtf8(sqlite3_errmsg(connection)) : QStringLiteral("no connection")));
    };
    // This call uses no member of Store and keeps the connection to itself, so SQLite's own
    // locking can be left out.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        failed();
    sqlite3_busy_timeout(connection, busyTimeoutMs);
    // One read transaction: the check for the one-value list and the rows see the same file.
    if (sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        failed();
    sqlite3_stmt *legacy = nullptr;
    // Box and key are written out here and must stay equal to kNotesBox and kNotesKey, or a list
    // kept as one value would be missed.
    if (sqlite3_prepare_v2(connection, "SELECT 1 FROM kv WHERE box = 'notes_box_v1' AND key = 'notes'", -1, &legacy,
                           nullptr) != SQLITE_OK)
        failed();
    // A plain BEGIN does not start reading yet. This first step does, and fixes the state of the
    // file from which the rows are then read.
    const int found = sqlite3_step(legacy);
    sqlite3_finalize(legacy);
    if (found == SQLITE_ROW)
        return false;
    if (found != SQLITE_DONE)
        failed();
    eachNoteBody(connection, use, failed);
    return true;
}

void Store::readBytes(const QString &box, const QString &key, const std::function<void(QByteArrayView)> &use) const
{
    if (box == kNotesBox && key == kNotesKey) {
        // The rows, as the one array they make.
        QByteArray elements;
        quint64 count = 0;
        const bool inRows = readNoteRows([&](QByteArrayView body) {
            elements.append(body);
            ++count;
        });
        if (inRows) {
            // Each body is a complete CBOR item, so the array is its head followed by the bodies:
            // two rows give 0x82 and then both. With no rows, use is not called.
            if (count > 0)
                use(arrayHead(count) + elements);
            return;
        }
    }
    const QString what = QStringLiteral("read %1/%2").arg(box, key);
    QSqlDatabase d = db(m_connection);
    sqlite3 *connection = sqliteOf(d);
    if (!connection) {
        // Not open (or another driver): the driver's copy.
        QSqlQuery q(d);
        q.prepare(QStringLiteral("SELECT value FROM kv WHERE box = ? AND key = ?"));
        q.addBindValue(box);
        q.addBindValue(key);
        if (!q.exec())
            fail(what, q.lastError());
        if (q.next())
            use(q.value(0).toByteArray());
        return;
    }
    // A small value is read in place from SQLite's buffer; a large one into memory of its own (see
    // LargeBuffer), through its row number.
    sqlite3_stmt *statement = nullptr;
    const auto failed = [&] {
        throw StoreError(QStringLiteral("[Store] %1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(connection))));
    };
    // Stores made before the tables had row numbers, and left unconverted when only read, take the plain query.
    // Prepared once per open file (a flush reads a box value per sent operation); a read while it is in
    // use (from `use`) prepares its own.
    if (m_readValue && !m_readValueBusy && sqlite3_db_handle(m_readValue) != connection) {
        sqlite3_finalize(m_readValue);  // of a connection replaced since
        m_readValue = nullptr;
    }
    const bool shared = !m_readValueBusy;
    // The CASE yields NULL for a value of kThreshold bytes or more, leaving its row number and
    // length to fetch it by. The fallback returns the value itself and reports length 0, which
    // keeps it out of the large branch below.
    if (shared && m_readValue)
        statement = m_readValue;
    else if (sqlite3_prepare_v2(connection,
                                "SELECT CASE WHEN length(value) < ?3 THEN value END, rowid, length(value) FROM kv"
                                " WHERE box = ?1 AND key = ?2",
                                -1, &statement, nullptr)
                 != SQLITE_OK
             && sqlite3_prepare_v2(connection, "SELECT value, NULL, 0 FROM kv WHERE box = ?1 AND key = ?2", -1,
                                   &statement, nullptr)
                    != SQLITE_OK)
        failed();
    if (shared) {
        m_readValue = statement;
        // Marked before use can run, so that a read started from within use prepares a statement
        // of its own and does not reset this one.
        m_readValueBusy = true;
    }
    // This runs on exceptions too. The shared statement is reset and kept: left unreset, it would
    // hold a read open, and left marked busy, it would not be used again.
    const auto finalize = qScopeGuard([&] {
        if (!shared) {
            sqlite3_finalize(statement);
            return;
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        m_readValueBusy = false;
    });
    // The lengths are in bytes, two per UTF-16 unit. The fallback query has two parameters, so the
    // threshold is bound only when there is a third.
    if (sqlite3_bind_text16(statement, 1, box.utf16(), int(box.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK
        || sqlite3_bind_text16(statement, 2, key.utf16(), int(key.size() * 2), SQLITE_TRANSIENT) != SQLITE_OK
        || (sqlite3_bind_parameter_count(statement) >= 3
            && sqlite3_bind_int64(statement, 3, LargeBuffer::kThreshold) != SQLITE_OK))
        failed();
    const int step = sqlite3_step(statement);
    if (step == SQLITE_DONE)
        return;
    if (step != SQLITE_ROW)
        failed();
    const qint64 largeSize = sqlite3_column_int64(statement, 2);
    // NULL alone does not prove that a value was held back; the length confirms it.
    if (sqlite3_column_type(statement, 0) == SQLITE_NULL && largeSize >= LargeBuffer::kThreshold) {
        const sqlite3_int64 row = sqlite3_column_int64(statement, 1);
        sqlite3_blob *blob = nullptr;
        if (sqlite3_blob_open(connection, "main", "kv", "value", row, 0, &blob) != SQLITE_OK) {
            sqlite3_blob_close(blob);
            failed();
        }
        const auto close = qScopeGuard([&] { sqlite3_blob_close(blob); });
        LargeBuffer buffer(sqlite3_blob_bytes(blob));
        if (sqlite3_blob_read(blob, buffer.data(), int(buffer.size()), 0) != SQLITE_OK)
            failed();
        // The buffer is freed when this block ends, so the view holds only during the call.
        use(buffer.view());
        return;
    }
    const void *data = sqlite3_column_blob(statement, 0);
    const int size = sqlite3_column_bytes(statement, 0);
    if (!data && size > 0)
        failed();  // out of memory
    // Returning resets the statement, which ends the life of this memory: use must copy what it
    // keeps.
    use(QByteArrayView(static_cast<const char *>(data), size));
}

void Store::write(const QString &box, const QString &key, const QCborValue &value)
{
    writeMany(box, {{key, value}});
}

void Store::writeMany(const QString &box, const QList<QPair<QString, QCborValue>> &entries)
{
    // One transaction covers all entries, so a failure on one undoes those before it.
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO kv (box, key, value) VALUES (?, ?, ?)"));
        for (const auto &[key, value] : entries) {
            // An array under the notes key goes into rows. Any other value there is stored in kv
            // like the rest, and readers then see it before the rows.
            if (box == kNotesBox && key == kNotesKey && value.isArray()) {
                QList<NoteRow> rows;
                for (const QCborValue &element : value.toArray())
                    rows.append({noteIdOf(element), element.toCbor()});
                // Its transaction joins the one open here, so the rows commit together with the
                // other entries.
                writeNoteRows(rows);
                continue;
            }
            q.bindValue(0, box);
            q.bindValue(1, key);
            q.bindValue(2, value.toCbor());
            if (!q.exec())
                fail(QStringLiteral("write %1/%2").arg(box, key), q.lastError());
        }
    });
}

void Store::remove(const QString &box, const QString &key)
{
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("DELETE FROM kv WHERE box = ? AND key = ?"));
        q.addBindValue(box);
        q.addBindValue(key);
        if (!q.exec())
            fail(QStringLiteral("remove %1/%2").arg(box, key), q.lastError());
    });
}

QList<QPair<QString, QCborValue>> Store::readBox(const QString &box) const
{
    QList<QPair<QString, QCborValue>> out;
    QSqlQuery q(db(m_connection));
    // Only kv is read, so notes kept in rows are not part of the result.
    q.prepare(QStringLiteral("SELECT key, value FROM kv WHERE box = ? ORDER BY key"));
    q.addBindValue(box);
    if (!q.exec())
        fail(QStringLiteral("read ") + box, q.lastError());
    while (q.next())
        out.append({q.value(0).toString(), QCborValue::fromCbor(q.value(1).toByteArray())});
    return out;
}

void Store::clearBox(const QString &box)
{
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("DELETE FROM kv WHERE box = ?"));
        q.addBindValue(box);
        if (!q.exec())
            fail(QStringLiteral("clear ") + box, q.lastError());
        // The notes box has a second home in note_rows; clearing kv alone would leave those notes
        // readable.
        if (box == kNotesBox && !q.exec(QStringLiteral("DELETE FROM note_rows")))
            fail(QStringLiteral("clear ") + box, q.lastError());
    });
}

QList<QCborValue> Store::queueRows() const
{
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT op FROM sync_ops ORDER BY seq")))
        fail(QStringLiteral("read queue"), q.lastError());
    QList<QCborValue> rows;
    while (q.next())
        rows.append(QCborValue::fromCbor(q.value(0).toByteArray()));
    return rows;
}

QList<QPair<qint64, QByteArray>> Store::queueEntries() const
{
    QSqlQuery q(db(m_connection));
    q.setForwardOnly(true);
    // Bodies stay undecoded here, and come with the seq numbers that queueDelete() and
    // queueUpdate() take.
    if (!q.exec(QStringLiteral("SELECT seq, op FROM sync_ops ORDER BY seq")))
        fail(QStringLiteral("read queue"), q.lastError());
    QList<QPair<qint64, QByteArray>> entries;
    while (q.next())
        entries.append({q.value(0).toLongLong(), q.value(1).toByteArray()});
    return entries;
}

void Store::queueDelete(const QList<qint64> &rows)
{
    // With nothing to delete there is no transaction and the version stays, so copies remain
    // valid.
    if (rows.isEmpty())
        return;
    transaction([&](QSqlDatabase &) {
        // A seq that is no longer stored deletes nothing and is not an error.
        QSqlQuery &q = statement(QStringLiteral("DELETE FROM sync_ops WHERE seq = ?"));
        for (qint64 seq : rows) {
            q.bindValue(0, seq);
            if (!q.exec())
                fail(QStringLiteral("dequeue"), q.lastError());
        }
    });
    ++m_queueVersion;
}

qint64 Store::queueAppend(const QCborValue &row)
{
    qint64 seq = 0;
    transaction([&](QSqlDatabase &d) {
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT INTO sync_ops (op) VALUES (?)"));
        q.addBindValue(row.toCbor());
        if (!q.exec())
            fail(QStringLiteral("enqueue"), q.lastError());
        // SQLite assigns the number on insert; it is the handle for later updates and deletes.
        seq = q.lastInsertId().toLongLong();
    });
    ++m_queueVersion;
    return seq;
}

bool Store::queueUpdate(qint64 row, const QCborValue &content)
{
    bool found = false;
    transaction([&](QSqlDatabase &) {
        QSqlQuery &q = statement(QStringLiteral("UPDATE sync_ops SET op = ? WHERE seq = ?"));
        q.bindValue(0, content.toCbor());
        q.bindValue(1, row);
        if (!q.exec())
            fail(QStringLiteral("update queue"), q.lastError());
        // No affected row means that the operation has already left the queue. The version rises
        // even so, which costs a reload at most.
        found = q.numRowsAffected() > 0;
    });
    ++m_queueVersion;
    return found;
}

QList<qint64> Store::queueReplaceAll(const QList<QCborValue> &rows)
{
    QList<qint64> seqs;
    transaction([&](QSqlDatabase &d) {
        seqs.clear();
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("DELETE FROM sync_ops")))
            fail(QStringLiteral("rewrite queue"), q.lastError());
        q.prepare(QStringLiteral("INSERT INTO sync_ops (op) VALUES (?)"));
        for (const QCborValue &row : rows) {
            q.bindValue(0, row.toCbor());
            if (!q.exec())
                fail(QStringLiteral("rewrite queue"), q.lastError());
            // Numbers are added in the order of `rows`, so seqs[i] belongs to rows[i]. Numbers
            // handed out before the replacement must no longer be used.
            seqs.append(q.lastInsertId().toLongLong());
        }
    });
    ++m_queueVersion;
    return seqs;
}

} // namespace tavrix

