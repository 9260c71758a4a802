#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

namespace devserver {

struct UserRow
{
    qint64 id = 0;
    QString userNumber;
    QString username;
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
    bool approved = false;
    QString createdAt;
    QString profileImageUrl;
    QString workspaceLogoUrl;
    QString firstDeviceId;
};

struct DeviceRow
{
    qint64 id = 0;
    QString deviceId;
    QString deviceName;
    QString createdAt;
    QString lastSeenAt;
    QString lastUsedAt;
};

// The signed-in device behind a bearer token.
struct Session
{
    qint64 deviceRowId = 0;
    qint64 userId = 0;
    QString userNumber;
    QString username;
    QString deviceId;
    QString deviceName;
    QByteArray tokenHash;
    qint64 expiresMs = 0;
    qint64 lastSeenMs = 0;
};

struct NoteRow
{
    qint64 id = 0;
    qint64 userId = 0;
    QString title;
    QString content;
    bool archived = false;
    QString createdAt;
    QByteArray json;
};

struct CategoryRow
{
    QString id;
    QString name;
    QString icon;
    QString color;
};

struct UploadRow
{
    QString mime;
    QByteArray data;
};

// The server's SQLite database. Every statement is prepared with bound values.
class ServerStore
{
public:
    ~ServerStore();
    // file empty: in memory.
    bool open(const QString &file, QString *error);

    bool begin();
    bool commit();
    void rollback();

    // Users
    std::optional<UserRow> createUser(const QString &username, const QByteArray &salt, const QByteArray &hash,
                                      int iterations, bool approved, bool trackingAccepted,
                                      const QString &deviceId, const QString &now);
    std::optional<UserRow> userByName(const QString &username);
    std::optional<UserRow> userByNumber(const QString &userNumber);
    QList<UserRow> users();
    bool setApproved(qint64 userId, bool approved);
    bool deleteUser(qint64 userId);
    bool setProfileImage(qint64 userId, const QString &url);
    bool setWorkspaceLogo(qint64 userId, const QString &url);

    // Devices and tokens
    std::optional<DeviceRow> device(qint64 userId, const QString &deviceId);
    int deviceCount(qint64 userId);
    // Creates the device or gives it a new token; returns the old token's hash (empty when new).
    QByteArray signInDevice(qint64 userId, const QString &deviceId, const QString &deviceName,
                            const QByteArray &tokenHash, qint64 expiresMs, const QString &now);
    std::optional<Session> sessionByToken(const QByteArray &tokenHash);
    void touchDevice(qint64 deviceRowId, const QString &deviceName, const QString &now, qint64 nowMs);
    QList<DeviceRow> devices(qint64 userId);
    // Deletes the device and its token; returns the token's hash, or none when there was no such device.
    std::optional<QByteArray> deleteDevice(qint64 userId, const QString &deviceId);
    QList<QByteArray> tokenHashes(qint64 userId);

    // Notes
    // Newest first; limit < 0: all.
    QList<NoteRow> notes(qint64 userId, int limit = -1);
    std::optional<NoteRow> note(qint64 userId, qint64 id);
    std::optional<NoteRow> noteAny(qint64 id);
    qint64 nextNoteId();
    bool insertNote(qint64 userId, const NoteRow &row, qint64 nowMs);
    bool updateNote(qint64 userId, const NoteRow &row, qint64 nowMs);
    // The note a create with this idempotency key made, if any.
    std::optional<qint64> createdNoteId(qint64 userId, const QString &key);
    bool rememberCreate(qint64 userId, const QString &key, qint64 noteId);
    bool deleteNote(qint64 userId, qint64 id);
    int noteCount(qint64 userId);
    QList<NoteRow> recentNotes(int limit);

    // Categories
    QList<CategoryRow> categories(qint64 userId);
    bool insertCategory(qint64 userId, const CategoryRow &row);
    bool deleteCategory(qint64 userId, const QString &id);

    // Uploads
    bool insertUpload(const QString &name, qint64 userId, const QString &originalName, const QString &mime,
                      const QByteArray &data, const QString &now);
    std::optional<UploadRow> upload(const QString &name);

    // Statistics
    qint64 scalar(const QString &sql, const QVariantList &binds = {});

private:
    QSqlQuery &run(const QString &sql, const QVariantList &binds);
    static UserRow readUser(const QSqlQuery &q);

    QString m_connection;
    QHash<QString, QSqlQuery> m_queries;
    bool m_ok = false;
};

} // namespace devserver
