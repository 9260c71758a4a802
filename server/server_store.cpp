/*
 * Keeps accounts, their devices with token hashes, notes, categories and uploads in one SQLite
 * database. open() has to succeed first; it connects and creates the tables, after which the data
 * methods go through run(), which holds one prepared statement per SQL text and binds the values.
 * Readers copy the rows out and finish the statement, because the next caller with the same SQL
 * gets the same object. Failures are logged in run() and show up as an inactive statement, which
 * writers turn into false or an empty result. Changes that belong together can be wrapped in
 * begin() and commit().
 */
#include "server_store.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QUuid>

Q_LOGGING_CATEGORY(lcStore, "tavrix.devserver.store")

namespace devserver {

namespace {

// Carried out in order at each open. IF NOT EXISTS leaves existing tables as they are, so a column
// added here does not reach an older database file. SQLite switches foreign keys per connection,
// and without the first statement ON DELETE CASCADE would do nothing. NOCASE on username makes
// "Anna" and "anna" the same name for the UNIQUE rule and for lookups.
const char *const kSchema[] = {
    "PRAGMA foreign_keys = ON",
    "CREATE TABLE IF NOT EXISTS users ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, user_number TEXT UNIQUE, username TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL, approved INTEGER NOT NULL,"
    " tracking_accepted INTEGER NOT NULL, created_at TEXT NOT NULL, profile_image TEXT, workspace_logo TEXT,"
    " first_device_id TEXT)",
    "CREATE TABLE IF NOT EXISTS devices ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " device_id TEXT NOT NULL, device_name TEXT, token_hash BLOB UNIQUE, token_expires_ms INTEGER,"
    " created_at TEXT NOT NULL, last_seen_at TEXT, last_used_at TEXT, last_seen_ms INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE(user_id, device_id))",
    "CREATE TABLE IF NOT EXISTS notes ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " title TEXT NOT NULL, content TEXT NOT NULL, archived INTEGER NOT NULL, created_at TEXT NOT NULL,"
    " updated_ms INTEGER NOT NULL, json TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS notes_user ON notes(user_id, id)",
    // Creates already carried out, by the client's idempotency key: a create sent again answers the same note.
    "CREATE TABLE IF NOT EXISTS note_creates ("
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE, key TEXT NOT NULL,"
    " note_id INTEGER NOT NULL, PRIMARY KEY(user_id, key))",
    "CREATE TABLE IF NOT EXISTS categories ("
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE, id TEXT NOT NULL, name TEXT NOT NULL,"
    " icon TEXT NOT NULL, color TEXT NOT NULL, position INTEGER NOT NULL, PRIMARY KEY(user_id, id))",
    "CREATE TABLE IF NOT EXISTS uploads ("
    " name TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " original_name TEXT, mime TEXT NOT NULL, data BLOB NOT NULL, created_at TEXT NOT NULL)",
};

// The first row a statement gives, read by read, or none; the statement is finished either way.
template<typename Read>
auto firstRow(QSqlQuery &q, Read read) -> std::optional<decltype(read(q))>
{
    // Stays empty when there is no row and also when the statement failed, since next() is false
    // in both cases.
    std::optional<decltype(read(q))> row;
    if (q.next())
        row = read(q);
    // Comes after read has copied the values. A SELECT left open would hold its read lock on the
    // database.
    q.finish();
    return row;
}

// Every row a statement gives, read by read.
template<typename Read>
auto allRows(QSqlQuery &q, Read read) -> QList<decltype(read(q))>
{
    // The whole result is collected before returning, so callers may run other statements while
    // they go through the list.
    QList<decltype(read(q))> rows;
    while (q.next())
        rows.append(read(q));
    q.finish();
    return rows;
}

} // namespace

// The cached statements have to go before the connection, since Qt warns about and breaks queries
// still in use when their database is removed. The name is empty if open() was not called, and
// then there is nothing to close.
ServerStore::~ServerStore()
{
    m_queries.clear();
    if (!m_connection.isEmpty()) {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// error is written without a check, so it must point to a string. After a failure the connection
// name stays set, and the destructor still removes the connection.
bool ServerStore::open(const QString &file, QString *error)
{
    // Qt keeps connections in a table by name for the whole process; a random part lets several
    // stores exist side by side.
    m_connection = QStringLiteral("devserver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file.isEmpty() ? QStringLiteral(":memory:") : file);
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // Write-ahead logging needs a real file, so the in-memory database skips it. With it,
    // synchronous NORMAL syncs less often: a power cut may lose the last commits but does not
    // corrupt the file.
    if (!file.isEmpty()) {
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    for (const char *stmt : kSchema) {
        if (!q.exec(QString::fromLatin1(stmt))) {
            *error = q.lastError().text();
            return false;
        }
    }
    // Set once the whole schema is in place; a failed statement returns before this.
    m_ok = true;
    return true;
}

// Runs sql with binds in the order of its question marks and returns the cached statement,
// positioned before the first row. The reference points into m_queries, so it must be used up
// before the next run(): the same SQL resets it, and a new SQL text can move the entries of the
// hash.
QSqlQuery &ServerStore::run(const QString &sql, const QVariantList &binds)
{
    // The SQL text is the key. Values have to be bound and not written into the text, or each
    // value would add another statement to the cache.
    auto it = m_queries.find(sql);
    if (it == m_queries.end()) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        // Has to be set before execution; it spares Qt from keeping rows already read, and rows
        // can then be read in one direction only.
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            qCWarning(lcStore) << "prepare failed:" << q.lastError().text() << sql;
        it = m_queries.insert(sql, q);
    }
    QSqlQuery &q = it.value();
    // Some callers, such as setApproved(), return without finishing, so the reset before binding
    // new values is done here.
    q.finish();
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds.at(i));
    // A failed statement is still returned, but inactive: next() gives false and isActive() gives
    // false. Callers that must tell "failed" from "no rows" have to check isActive().
    if (!q.exec())
        qCWarning(lcStore) << "query failed:" << q.lastError().text() << sql;
    return q;
}

// Works on the same connection as the cached statements, so whatever run() does until commit() or
// rollback() belongs to the transaction. Outside one, each statement commits by itself.
bool ServerStore::begin() { return QSqlDatabase::database(m_connection, false).transaction(); }
bool ServerStore::commit() { return QSqlDatabase::database(m_connection, false).commit(); }
void ServerStore::rollback() { QSqlDatabase::database(m_connection, false).rollback(); }

// First column of the first row as a number. No row, NULL and a failed query all give 0, so a
// count of 0 does not prove that the query worked.
qint64 ServerStore::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery &q = run(sql, binds);
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return v;
}

// ---- users

static const QString kUserCols = QStringLiteral(
    "id, user_number, username, salt, hash, iterations, approved, created_at, profile_image, workspace_logo,"
    " first_device_id");

// Reads by position, so the indexes must follow kUserCols: a column put in the middle of that list
// shifts all after it. NULL columns, such as an image not yet set, become empty strings.
UserRow ServerStore::readUser(const QSqlQuery &q)
{
    UserRow u;
    u.id = q.value(0).toLongLong();
    u.userNumber = q.value(1).toString();
    u.username = q.value(2).toString();
    u.salt = q.value(3).toByteArray();
    u.hash = q.value(4).toByteArray();
    u.iterations = q.value(5).toInt();
    u.approved = q.value(6).toBool();
    u.createdAt = q.value(7).toString();
    u.profileImageUrl = q.value(8).toString();
    u.workspaceLogoUrl = q.value(9).toString();
    u.firstDeviceId = q.value(10).toString();
    return u;
}

// Inserts the account, derives its number from the new id and reads the row back. The result is
// empty when the insert fails, for example because the name is taken, also in other upper or lower
// case.
std::optional<UserRow> ServerStore::createUser(const QString &username, const QByteArray &salt,
                                               const QByteArray &hash, int iterations, bool approved,
                                               bool trackingAccepted, const QString &deviceId,
                                               const QString &now)
{
    QSqlQuery &ins = run(QStringLiteral("INSERT INTO users (username, salt, hash, iterations, approved,"
                                        " tracking_accepted, created_at, first_device_id)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                         {username, salt, hash, iterations, approved ? 1 : 0, trackingAccepted ? 1 : 0, now,
                          deviceId});
    if (!ins.isActive())
        return std::nullopt;
    // Read before finish(), because a finished statement no longer reports an insert id and the
    // conversion would give 0.
    const qint64 id = ins.lastInsertId().toLongLong();
    ins.finish();
    // The number depends on the id, which exists only after the insert: id 7 gets "100007". Until
    // this update user_number is NULL, which the UNIQUE rule permits.
    run(QStringLiteral("UPDATE users SET user_number = ? WHERE id = ?"), {QString::number(100000 + id), id}).finish();
    // Read back so that the returned row includes the number just assigned.
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kUserCols + QStringLiteral(" FROM users WHERE id = ?"), {id});
    return firstRow(q, readUser);
}

// The column's NOCASE collation applies to this comparison too, so ASCII upper and lower case do
// not matter. Other letters have to match exactly.
std::optional<UserRow> ServerStore::userByName(const QString &username)
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kUserCols + QStringLiteral(" FROM users WHERE username = ?"),
                       {username});
    return firstRow(q, readUser);
}

std::optional<UserRow> ServerStore::userByNumber(const QString &userNumber)
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kUserCols + QStringLiteral(" FROM users WHERE user_number = ?"),
                       {userNumber});
    return firstRow(q, readUser);
}

// Ids grow with each insert, so this is the order of registration.
QList<UserRow> ServerStore::users()
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kUserCols + QStringLiteral(" FROM users ORDER BY id"), {});
    return allRows(q, readUser);
}

// SQLite counts the rows matched, even if the value was already the same. Approving an approved
// user therefore gives true; false means no such user or a failed statement.
bool ServerStore::setApproved(qint64 userId, bool approved)
{
    QSqlQuery &q = run(QStringLiteral("UPDATE users SET approved = ? WHERE id = ?"), {approved ? 1 : 0, userId});
    return q.isActive() && q.numRowsAffected() > 0;
}

// The cascades also remove the user's devices, notes, remembered creates, categories and uploads,
// but the count covers just the users row. Token hashes needed afterwards have to be fetched with
// tokenHashes() before this call.
bool ServerStore::deleteUser(qint64 userId)
{
    QSqlQuery &q = run(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId});
    return q.isActive() && q.numRowsAffected() > 0;
}

// True means that the statement ran, even if no user has this id; setApproved() in contrast also
// checks the row count.
bool ServerStore::setProfileImage(qint64 userId, const QString &url)
{
    return run(QStringLiteral("UPDATE users SET profile_image = ? WHERE id = ?"), {url, userId}).isActive();
}

bool ServerStore::setWorkspaceLogo(qint64 userId, const QString &url)
{
    return run(QStringLiteral("UPDATE users SET workspace_logo = ? WHERE id = ?"), {url, userId}).isActive();
}

// ---- devices

std::optional<DeviceRow> ServerStore::device(qint64 userId, const QString &deviceId)
{
    // UNIQUE(user_id, device_id) allows one match at most. The column order is the field order of
    // DeviceRow and is repeated in devices(), so both change together.
    QSqlQuery &q = run(QStringLiteral("SELECT id, device_id, device_name, created_at, last_seen_at, last_used_at"
                                      " FROM devices WHERE user_id = ? AND device_id = ?"),
                       {userId, deviceId});
    std::optional<DeviceRow> d;
    if (q.next())
        d = DeviceRow{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString(), q.value(4).toString(), q.value(5).toString()};
    q.finish();
    return d;
}

int ServerStore::deviceCount(qint64 userId)
{
    return int(scalar(QStringLiteral("SELECT COUNT(*) FROM devices WHERE user_id = ?"), {userId}));
}

// Stores a new token for the device, adding the device if the user has not used it before. Returns
// the hash that was replaced, so that the caller can end what still hangs on the old token; it is
// empty for a new device. The device limit is not checked here.
QByteArray ServerStore::signInDevice(qint64 userId, const QString &deviceId, const QString &deviceName,
                                     const QByteArray &tokenHash, qint64 expiresMs, const QString &now)
{
    // The old hash has to be read first, as the update below overwrites it.
    QSqlQuery &q = run(QStringLiteral("SELECT token_hash FROM devices WHERE user_id = ? AND device_id = ?"),
                       {userId, deviceId});
    const bool exists = q.next();
    const QByteArray old = exists ? q.value(0).toByteArray() : QByteArray();
    q.finish();
    if (exists) {
        // The row keeps its id and created_at, so a repeated sign-in does not count as another
        // device.
        run(QStringLiteral("UPDATE devices SET device_name = ?, token_hash = ?, token_expires_ms = ?,"
                           " last_used_at = ?, last_seen_at = ? WHERE user_id = ? AND device_id = ?"),
            {deviceName, tokenHash, expiresMs, now, now, userId, deviceId}).finish();
    } else {
        // last_seen_ms is not given and starts at its default 0 until touchDevice() sets it.
        run(QStringLiteral("INSERT INTO devices (user_id, device_id, device_name, token_hash, token_expires_ms,"
                           " created_at, last_seen_at, last_used_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {userId, deviceId, deviceName, tokenHash, expiresMs, now, now, now}).finish();
    }
    return old;
}

// Finds the device holding this token hash, together with its user. The expiry is handed out in
// the Session and not compared with the clock here, so an expired token still gives a Session and
// the caller has to check it.
std::optional<Session> ServerStore::sessionByToken(const QByteArray &tokenHash)
{
    QSqlQuery &q = run(QStringLiteral("SELECT d.id, d.user_id, u.user_number, u.username, d.device_id,"
                                      " d.device_name, d.token_expires_ms, d.last_seen_ms"
                                      " FROM devices d JOIN users u ON u.id = d.user_id WHERE d.token_hash = ?"),
                       {tokenHash});
    std::optional<Session> s;
    if (q.next()) {
        // Filled by position from the SELECT above; the hash comes from the argument, since the
        // row was found by it.
        s = Session{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                    q.value(4).toString(), q.value(5).toString(), tokenHash, q.value(6).toLongLong(),
                    q.value(7).toLongLong()};
    }
    q.finish();
    return s;
}

// Records the same moment as text and in milliseconds, so now and nowMs must agree. last_used_at
// is left alone; that one changes at sign-in. deviceRowId is the row's id, not the client's
// device_id.
void ServerStore::touchDevice(qint64 deviceRowId, const QString &deviceName, const QString &now, qint64 nowMs)
{
    run(QStringLiteral("UPDATE devices SET device_name = ?, last_seen_at = ?, last_seen_ms = ? WHERE id = ?"),
        {deviceName, now, nowMs, deviceRowId}).finish();
}

// Oldest device first. Signing in again keeps the row, so a device keeps its place in the list.
QList<DeviceRow> ServerStore::devices(qint64 userId)
{
    QSqlQuery &q = run(QStringLiteral("SELECT id, device_id, device_name, created_at, last_seen_at, last_used_at"
                                      " FROM devices WHERE user_id = ? ORDER BY id"),
                       {userId});
    return allRows(q, [](const QSqlQuery &row) {
        return DeviceRow{row.value(0).toLongLong(), row.value(1).toString(), row.value(2).toString(),
                         row.value(3).toString(), row.value(4).toString(), row.value(5).toString()};
    });
}

// An empty optional means that there is no such device; an optional with an empty hash means that
// the device was there but had no token. Callers have to tell the two apart.
std::optional<QByteArray> ServerStore::deleteDevice(qint64 userId, const QString &deviceId)
{
    QSqlQuery &q = run(QStringLiteral("SELECT token_hash FROM devices WHERE user_id = ? AND device_id = ?"),
                       {userId, deviceId});
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    // Copied before the DELETE, after which the hash could no longer be found.
    const QByteArray hash = q.value(0).toByteArray();
    q.finish();
    run(QStringLiteral("DELETE FROM devices WHERE user_id = ? AND device_id = ?"), {userId, deviceId}).finish();
    return hash;
}

// One entry per device, so a device whose token_hash is NULL adds an empty one.
QList<QByteArray> ServerStore::tokenHashes(qint64 userId)
{
    QSqlQuery &q = run(QStringLiteral("SELECT token_hash FROM devices WHERE user_id = ?"), {userId});
    return allRows(q, [](const QSqlQuery &row) { return row.value(0).toByteArray(); });
}

// ---- notes

static const QString kNoteCols = QStringLiteral("id, user_id, title, content, archived, created_at, json");

// Follows the order of kNoteCols. updated_ms is written by insertNote() and updateNote() but is
// not part of the row read here.
static NoteRow readNote(const QSqlQuery &q)
{
    return NoteRow{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toBool(), q.value(5).toString(), q.value(6).toByteArray()};
}

// Newest first by id, not by last change; an edited note keeps its place. The index on (user_id,
// id) serves both the filter and the order. A limit of 0 gives nothing, and SQLite takes a
// negative one as no limit.
QList<NoteRow> ServerStore::notes(qint64 userId, int limit)
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kNoteCols
                           + QStringLiteral(" FROM notes WHERE user_id = ? ORDER BY id DESC LIMIT ?"),
                       {userId, limit});
    return allRows(q, readNote);
}

// The owner is part of the condition, so another user's note looks the same as one that does not
// exist.
std::optional<NoteRow> ServerStore::note(qint64 userId, qint64 id)
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kNoteCols + QStringLiteral(" FROM notes WHERE user_id = ? AND id = ?"),
                       {userId, id});
    return firstRow(q, readNote);
}

// Finds the note whoever owns it. Code acting for a user has to compare the owner in the row or
// call note() instead.
std::optional<NoteRow> ServerStore::noteAny(qint64 id)
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kNoteCols + QStringLiteral(" FROM notes WHERE id = ?"), {id});
    return firstRow(q, readNote);
}

qint64 ServerStore::nextNoteId()
{
    // AUTOINCREMENT keeps ids unique even after deletions.
    const qint64 seq = scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'notes'"));
    // Covers the case that the sequence has no row yet or lies behind the table. With notes 1 to 5
    // and note 5 deleted, seq is 5 and max is 4, so the next id is 6; an empty new database gives
    // 1.
    const qint64 max = scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM notes"));
    // The id is not reserved: a second call before insertNote() returns the same number.
    return std::max(seq, max) + 1;
}

// The id comes from row.id and not from SQLite, while the owner comes from userId. An id already
// in use or an unknown user makes the insert fail and gives false.
bool ServerStore::insertNote(qint64 userId, const NoteRow &row, qint64 nowMs)
{
    // A note sent without a title or content has empty ones (a null text would bind as NULL).
    QSqlQuery &q = run(QStringLiteral("INSERT INTO notes (id, user_id, title, content, archived, created_at,"
                                      " updated_ms, json) VALUES (?, ?, COALESCE(?, ''), COALESCE(?, ''), ?, ?, ?, ?)"),
                       {row.id, userId, row.title, row.content, row.archived ? 1 : 0, row.createdAt, nowMs,
                        row.json});
    // Must be read before finish(), which makes the statement inactive even after a success.
    const bool ok = q.isActive();
    q.finish();
    return ok;
}

// Keys count per user, so two users may send the same one. The note may have been deleted since,
// because note_creates has no foreign key to notes; the caller has to look it up.
std::optional<qint64> ServerStore::createdNoteId(qint64 userId, const QString &key)
{
    QSqlQuery &q = run(QStringLiteral("SELECT note_id FROM note_creates WHERE user_id = ? AND key = ?"), {userId, key});
    std::optional<qint64> id;
    if (q.next())
        id = q.value(0).toLongLong();
    q.finish();
    return id;
}

// A key stored again points to the newer note instead of failing. Inside one transaction with
// insertNote(), the note and its key are stored together or not at all.
bool ServerStore::rememberCreate(qint64 userId, const QString &key, qint64 noteId)
{
    QSqlQuery &q = run(QStringLiteral("INSERT OR REPLACE INTO note_creates (user_id, key, note_id) VALUES (?, ?, ?)"),
                       {userId, key, noteId});
    const bool ok = q.isActive();
    q.finish();
    return ok;
}

// Matches on owner and id, so false covers a missing note, another user's note and a failed
// statement. created_at is not changed, whatever row.createdAt holds.
bool ServerStore::updateNote(qint64 userId, const NoteRow &row, qint64 nowMs)
{
    QSqlQuery &q = run(QStringLiteral("UPDATE notes SET title = COALESCE(?, ''), content = COALESCE(?, ''),"
                                      " archived = ?, updated_ms = ?, json = ? WHERE user_id = ? AND id = ?"),
                       {row.title, row.content, row.archived ? 1 : 0, nowMs, row.json, userId, row.id});
    return q.isActive() && q.numRowsAffected() > 0;
}

// The remembered create of the note stays, so createdNoteId() goes on returning the id for that
// key.
bool ServerStore::deleteNote(qint64 userId, qint64 id)
{
    QSqlQuery &q = run(QStringLiteral("DELETE FROM notes WHERE user_id = ? AND id = ?"), {userId, id});
    return q.isActive() && q.numRowsAffected() > 0;
}

// Archived notes are counted too.
int ServerStore::noteCount(qint64 userId)
{
    return int(scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE user_id = ?"), {userId}));
}

// Spans all users, unlike notes(), with the same order and the same meaning of limit.
QList<NoteRow> ServerStore::recentNotes(int limit)
{
    QSqlQuery &q = run(QStringLiteral("SELECT ") + kNoteCols + QStringLiteral(" FROM notes ORDER BY id DESC LIMIT ?"),
                       {limit});
    return allRows(q, readNote);
}

// ---- categories

QList<CategoryRow> ServerStore::categories(qint64 userId)
{
    // Positions grow with each insert, so categories appear in the order in which they were added.
    QSqlQuery &q = run(QStringLiteral("SELECT id, name, icon, color FROM categories WHERE user_id = ?"
                                      " ORDER BY position"),
                       {userId});
    return allRows(q, [](const QSqlQuery &row) {
        return CategoryRow{row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                           row.value(3).toString()};
    });
}

// Adds the category at the end of the user's list. An id the user already has breaks the primary
// key and gives false; another user may have the same id.
bool ServerStore::insertCategory(qint64 userId, const CategoryRow &row)
{
    // The first category gets position 1. With positions 1, 2 and 3 and the second deleted, the
    // next one gets 4: gaps stay, and only the order counts. scalar() has finished its statement
    // before the insert starts.
    const qint64 pos = scalar(QStringLiteral("SELECT COALESCE(MAX(position), 0) + 1 FROM categories WHERE user_id = ?"),
                              {userId});
    QSqlQuery &q = run(QStringLiteral("INSERT INTO categories (user_id, id, name, icon, color, position)"
                                      " VALUES (?, ?, ?, ?, ?, ?)"),
                       {userId, row.id, row.name, row.icon, row.color, pos});
    const bool ok = q.isActive();
    q.finish();
    return ok;
}

// The remaining positions are not renumbered, and notes are not touched.
bool ServerStore::deleteCategory(qint64 userId, const QString &id)
{
    QSqlQuery &q = run(QStringLiteral("DELETE FROM categories WHERE user_id = ? AND id = ?"), {userId, id});
    return q.isActive() && q.numRowsAffected() > 0;
}

// ---- uploads

bool ServerStore::insertUpload(const QString &name, qint64 userId, const QString &originalName, const QString &mime,
                               const QByteArray &data, const QString &now)
{
    // The name is the primary key across all users, so one already taken makes the insert fail;
    // the caller has to supply a unique one.
    QSqlQuery &q = run(QStringLiteral("INSERT INTO uploads (name, user_id, original_name, mime, data, created_at)"
                                      " VALUES (?, ?, ?, ?, ?, ?)"),
                       {name, userId, originalName, mime, data, now});
    const bool ok = q.isActive();
    q.finish();
    return ok;
}

// Looks up by name alone, without the user. The whole content is read into memory, and an unknown
// name gives an empty optional.
std::optional<UploadRow> ServerStore::upload(const QString &name)
{
    QSqlQuery &q = run(QStringLiteral("SELECT mime, data FROM uploads WHERE name = ?"), {name});
    std::optional<UploadRow> u;
    if (q.next())
        u = UploadRow{q.value(0).toString(), q.value(1).toByteArray()};
    q.finish();
    return u;
}

} // namespace devserver
