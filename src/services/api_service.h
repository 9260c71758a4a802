#pragma once

#include "models/admin_records.h"
#include "models/auth_records.h"
#include "models/note.h"
#include "services/api_exception.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

Q_DECLARE_LOGGING_CATEGORY(lcApi)

namespace tavrix {

// How long a request may wait in each phase before it fails with the matching time-out kind.
struct ApiTimeouts
{
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds send{30000};
    std::chrono::milliseconds receive{30000};
    // deleteAccount sends and receives under shorter limits; its connect limit is the common one.
    std::chrono::milliseconds deleteAccountSend{15000};
    std::chrono::milliseconds deleteAccountReceive{15000};
};

// The one client of the notes server's REST interface. Every operation fails only with ApiException.
class ApiService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(ApiStatus status READ status NOTIFY statusChanged FINAL)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY baseUrlChanged FINAL)

public:
    enum class ApiStatus { online, offline, connecting };
    Q_ENUM(ApiStatus)

    explicit ApiService(QObject *parent = nullptr);
    ~ApiService() override;

    // Build-time address (trimmed) when set, else the built-in https default.
    static QString _defaultBaseUrl();
    // "ApiStatus.online", "ApiStatus.offline", "ApiStatus.connecting"
    static QString statusText(ApiStatus status);

    QString baseUrl() const { return m_baseUrl; }
    // Used as given. Empty text or an absolute address with a host is accepted; anything else throws
    // std::invalid_argument and the old address stays.
    void setBaseUrl(const QString &url);

    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    void setDevice(const QString &deviceId, const QString &deviceName);
    std::optional<QString> deviceId() const { return m_deviceId; }
    std::optional<QString> deviceName() const { return m_deviceName; }

    ApiStatus status() const { return m_status; }

    ApiTimeouts timeouts() const { return m_timeouts; }
    void setTimeouts(const ApiTimeouts &timeouts) { m_timeouts = timeouts; }

    QNetworkAccessManager *networkAccessManager() const { return m_nam; }

    // Notes, categories, devices.
    // The most notes one listing asks for: a listing of this many may leave older notes out.
    static constexpr int kNotesListLimit = 200;
    QCoro::Task<QList<Note>> getNotes(std::optional<QString> q = std::nullopt);
    // idempotencyKey: the same key on every send of one create, so a create whose answer was lost and is sent
    // again does not make a second note on a server that honours it ("Idempotency-Key").
    QCoro::Task<std::optional<Note>> addNote(Note note, QString idempotencyKey = {});
    QCoro::Task<std::optional<Note>> updateNote(Note note);
    QCoro::Task<bool> deleteNote(qint64 id);
    QCoro::Task<QCborArray> getCategories();
    QCoro::Task<QCborMap> createCategory(QCborMap json);
    QCoro::Task<void> deleteCategory(QString id);
    QCoro::Task<QCborArray> getDevices();

    // Assistant.
    QCoro::Task<QCborMap> analyzeNote(QString content);
    QCoro::Task<QString> summarizeNote(QString content);
    QCoro::Task<QString> rewriteNote(QString content, QString mode);
    QCoro::Task<std::optional<QString>> categorizeNote(QString content, QStringList availableCategories);
    QCoro::Task<QCborArray> categorizeBatch(QList<Note> notes, QStringList availableCategories);
    QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename);

    // Account and uploads. registerUser is the "register" operation (a reserved word in C++).
    QCoro::Task<TokenResponse> login(LoginRequest request);
    QCoro::Task<RegisterResponse> registerUser(RegisterRequest request);
    QCoro::Task<void> logout(QString deviceId);
    QCoro::Task<void> deleteAccount();
    QCoro::Task<std::optional<QString>> uploadFile(QByteArray bytes, QString filename);
    QCoro::Task<void> updateProfileImage(QString url);
    QCoro::Task<void> updateWorkspaceLogo(QString url);

    // Administration: "X-Admin-Key" instead of the identity headers.
    QCoro::Task<AdminStats> getAdminStats(QString adminKey);
    QCoro::Task<QList<AdminUserListItem>> getAdminUsers(QString adminKey);
    QCoro::Task<void> approveUser(QString adminKey, QString userNumber);
    QCoro::Task<void> deleteUser(QString adminKey, QString userNumber);
    QCoro::Task<QCborArray> getAdminUserDevices(QString adminKey, QString userNumber);
    QCoro::Task<void> deleteAdminUserDevice(QString adminKey, QString userNumber, QString deviceId);
    QCoro::Task<QList<ModerationItem>> getModerationItems(QString adminKey);
    QCoro::Task<void> deleteAdminNote(QString adminKey, QString noteId);

    // Identity headers of the signed-in user and this device.
    QList<QPair<QByteArray, QByteArray>> _authHeader() const;
    void _setStatus(ApiStatus value);
    // Turns any failure into ApiException and throws it. Network failures set the status to offline first.
    [[noreturn]] void _throwApi(const QString &operation, std::exception_ptr error);

    // One path segment, percent-encoded so that it cannot change the route. Throws std::invalid_argument
    // for "", "." and "..".
    static QString pathSegment(const QString &value);

Q_SIGNALS:
    void statusChanged();
    void baseUrlChanged();
    // The server refused the token that is still set (status 401 to a request that carried it): the
    // sign-in is no longer valid. Emitted before the request's failure reaches its caller.
    void signInRejected(int statusCode);

public:
    // A request as the operations describe it.
    struct Request
    {
        enum class Auth { none, identity, admin };

        QByteArray method;
        QString path;           // begins with "/"; segments already encoded
        QByteArray query;       // encoded, without "?"
        Auth auth = Auth::identity;
        QString adminKey;
        std::optional<QCborValue> json;
        QList<QPair<QByteArray, QByteArray>> headers;  // further headers of this request
        struct FilePart
        {
            QByteArray bytes;
            QString filename;
        };
        std::optional<FilePart> file;  // multipart form with one part "file"
        std::optional<std::chrono::milliseconds> sendTimeout;
        std::optional<std::chrono::milliseconds> receiveTimeout;
    };
    struct Reply
    {
        int status = 0;
        std::optional<QCborValue> body;  // JSON value, or text for non-JSON replies; none when empty
    };
    // Sends and waits; throws HttpFailure for transport failures and statuses outside 200 to 299,
    // RecordError for a JSON reply that does not parse.
    QCoro::Task<Reply> _send(Request request);

private:
    QNetworkAccessManager *m_nam = nullptr;
    QString m_baseUrl;
    QString m_token;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_deviceName;
    ApiStatus m_status = ApiStatus::connecting;
    ApiTimeouts m_timeouts;
};

using ApiStatus = ApiService::ApiStatus;

} // namespace tavrix
