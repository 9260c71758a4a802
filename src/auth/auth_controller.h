#pragma once

#include "platform/device_info.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace tavrix {

class ApiService;
class AuthStorage;

// The account that the notes kept on this device belong to.
struct AccountOwner
{
    QString userNumber;
    QString username;
    // By number when both have one, else by name.
    bool isSameAccount(const AccountOwner &other) const;
};

// The notes and unsent changes this device keeps between sign-ins, as the sign-in sees them.
class LocalAccountData
{
public:
    virtual ~LocalAccountData() = default;
    // None when nothing says whose they are.
    virtual std::optional<AccountOwner> owner() = 0;
    // Brought in from another program that kept no owner: the next sign-in takes it over.
    virtual bool awaitsOwner() { return false; }
    virtual void setOwner(const AccountOwner &owner) = 0;
    virtual int unsentChanges() = 0;
    // Empties the notes cache and the queue of unsent changes.
    virtual QCoro::Task<> discard() = 0;
};

// Who is signed in on this device: restores the sign-in from the credential store, signs in, registers,
// signs out, deletes the account, uploads the profile image and the workspace logo, and turns failures
// into short messages (error). The only writer of the sign-in keys of the credential store.
class AuthController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isReady READ isReady NOTIFY changed FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY changed FINAL)
    Q_PROPERTY(bool isPendingApproval READ isPendingApproval NOTIFY changed FINAL)
    // Texts below are empty when absent.
    Q_PROPERTY(QString deviceId READ deviceIdText NOTIFY changed FINAL)
    Q_PROPERTY(QString userNumber READ userNumberText NOTIFY changed FINAL)
    Q_PROPERTY(QString username READ usernameText NOTIFY changed FINAL)
    // False when there is no user name at all (an empty name is a name).
    Q_PROPERTY(bool hasUsername READ hasUsername NOTIFY changed FINAL)
    Q_PROPERTY(QString profileImageUrl READ profileImageUrlText NOTIFY changed FINAL)
    Q_PROPERTY(QString workspaceLogoUrl READ workspaceLogoUrlText NOTIFY changed FINAL)
    Q_PROPERTY(QString deviceName READ deviceNameText NOTIFY changed FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY changed FINAL)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY changed FINAL)
    // False when no credential store can be reached: the sign-in lasts for this run only.
    Q_PROPERTY(bool canRemember READ canRemember NOTIFY changed FINAL)
    // The server stopped accepting this device's sign-in; true until the next sign-in.
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY changed FINAL)
    // While a sign-in waits for answerAccountSwitch: the unsent changes of the other account it would discard.
    Q_PROPERTY(int accountSwitchChanges READ accountSwitchChanges NOTIFY changed FINAL)

public:
    // The address when it is an http or https address with a host, else empty.
    static QString webImageOrNothing(const std::optional<QString> &address);

    // With autoStart, bootstrap() starts right away without being waited for.
    AuthController(ApiService *api, AuthStorage *storage, std::shared_ptr<DeviceInfo> device = nullptr,
                   bool autoStart = true, QObject *parent = nullptr);

    bool isReady() const { return m_isReady; }
    bool isLoading() const { return m_isLoading; }
    bool isAuthenticated() const { return m_isAuthenticated; }
    bool isPendingApproval() const { return m_isPendingApproval; }
    std::optional<QString> token() const { return m_token; }
    std::optional<QString> deviceId() const { return m_deviceId; }
    std::optional<QString> userNumber() const { return m_userNumber; }
    std::optional<QString> username() const { return m_username; }
    bool hasUsername() const { return m_username.has_value(); }
    std::optional<QString> profileImageUrl() const { return m_profileImageUrl; }
    std::optional<QString> workspaceLogoUrl() const { return m_workspaceLogoUrl; }
    std::optional<QString> deviceName() const { return m_deviceName; }
    std::optional<QString> error() const { return m_error; }
    QString baseUrl() const;
    bool canRemember() const;
    bool sessionExpired() const { return m_sessionExpired; }
    int accountSwitchChanges() const { return m_accountSwitchChanges; }

    // What a sign-in checks before it takes over the notes kept on this device (none: nothing is checked).
    void setLocalAccountData(std::shared_ptr<LocalAccountData> data) { m_localData = std::move(data); }
    // The answer to the question of a sign-in as another account: true discards that account's unsent
    // changes and signs in, false keeps them and ends the sign-in without signing in.
    Q_INVOKABLE void answerAccountSwitch(bool discard);

    // Restores the saved sign-in; never throws. A call while a restore runs waits for that one.
    QCoro::Task<void> bootstrap();
    QCoro::Task<bool> login(QString username, QString password);
    // The "register" operation.
    QCoro::Task<bool> registerUser(QString username, QString password, bool trackingAccepted);
    // A failing store clear is thrown after the in-memory sign-out.
    QCoro::Task<void> logout();
    // Throws the failure again after recording it in error.
    QCoro::Task<void> deleteAccount();
    QCoro::Task<bool> updateProfileImage(QByteArray bytes, QString filename);
    QCoro::Task<bool> updateWorkspaceLogo(QByteArray bytes, QString filename);
    QString getDeviceName() const;

    // "TN-" + 6 + "-" + 6 + "-" + 4 characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789", from the system's
    // secure random source.
    static QString _generateDeviceId();
    static QString _parseErrorMessage(std::exception_ptr failure);
    static QString _parseUploadErrorMessage(std::exception_ptr failure);
    // The stored base address override when it is an absolute http or https address with a host.
    static std::optional<QString> usableBaseUrl(const QString &stored);

    // For screens: run the operations above and report through the signals below; they never throw.
    Q_INVOKABLE void requestLogin(const QString &username, const QString &password);
    Q_INVOKABLE void requestRegister(const QString &username, const QString &password, bool trackingAccepted);
    Q_INVOKABLE void requestLogout();
    // True while a sign-out asked for through requestLogout is still removing the stored sign-in.
    bool isSigningOut() const { return m_signOutsRunning > 0; }
    Q_INVOKABLE void requestDeleteAccount();
    // Reads a local image file and uploads it.
    Q_INVOKABLE void requestProfileImageUpload(const QUrl &file);
    Q_INVOKABLE void requestWorkspaceLogoUpload(const QUrl &file);

signals:
    void changed();
    void loginFinished(bool ok);
    void registerFinished(bool ok);
    void logoutFinished();
    void deleteAccountFinished(bool ok);
    void uploadFinished(bool ok);
    void bootstrapIdle();
    void accountSwitchAnswered(bool discard);
    void storeClearsIdle();

private:
    // Drops the sign-in's values (token, account, flags); the device identity stays.
    void _signOutInMemory();
    // Records whose the kept notes are; a failure is only logged.
    void _recordOwner(const AccountOwner &owner);
    // The server refused the token in use: this device is signed out, its notes stay.
    void onSignInRejected(int statusCode);
    QCoro::Task<void> _forgetRejectedSignIn();
    // Before a sign-in takes effect: notes kept for another account are discarded, after asking when some
    // of their changes are unsent. False when the user keeps them (the new sign-in is then ended).
    QCoro::Task<bool> _takeOverLocalData(AccountOwner incoming, QString token, QString deviceId);
    // Ends a sign-in the server granted but this device does not use.
    QCoro::Task<void> _signOutUnused(QString token, QString deviceId);
    QCoro::Task<void> _bootstrapOnce();
    // The value of a started read, or none with its failure kept in `failure` (the first one wins).
    static QCoro::Task<std::optional<QString>> settle(QCoro::Task<std::optional<QString>> read,
                                                      std::exception_ptr &failure);
    QCoro::Task<void> waitForBootstrap();
    QCoro::Task<QString> _obtainDeviceId();
    enum class Upload { ProfileImage, WorkspaceLogo };
    QCoro::Task<bool> _upload(Upload which, QByteArray bytes, QString filename);
    QCoro::Task<bool> _uploadAndSave(Upload which, QByteArray bytes, QString filename);
    QCoro::Task<void> _register(QString username, QString password, bool trackingAccepted);
    QCoro::Task<void> _deleteAccount();
    // Keeps a failure's message in `error` for the screens; true when there was none.
    bool _succeeded(const std::exception_ptr &failure, QString (*message)(std::exception_ptr));
    QCoro::Task<void> runLogin(QString username, QString password);
    QCoro::Task<void> runRegister(QString username, QString password, bool trackingAccepted);
    QCoro::Task<void> runLogout();
    QCoro::Task<void> runDeleteAccount();
    QCoro::Task<void> runUpload(Upload which, QUrl file);

    QString deviceIdText() const { return m_deviceId.value_or(QString()); }
    QString userNumberText() const { return m_userNumber.value_or(QString()); }
    QString usernameText() const { return m_username.value_or(QString()); }
    // Screens load only web images: an address of another kind from the server is not shown.
    QString profileImageUrlText() const { return webImageOrNothing(m_profileImageUrl); }
    QString workspaceLogoUrlText() const { return webImageOrNothing(m_workspaceLogoUrl); }
    QString deviceNameText() const { return m_deviceName.value_or(QString()); }
    QString errorText() const { return m_error.value_or(QString()); }

    ApiService *m_api;
    AuthStorage *m_storage;
    std::shared_ptr<DeviceInfo> m_device;
    bool m_bootstrapRunning = false;

    bool m_isReady = false;
    bool m_isLoading = false;
    bool m_isAuthenticated = false;
    int m_signOutsRunning = 0;
    bool m_isPendingApproval = false;
    bool m_sessionExpired = false;
    int m_accountSwitchChanges = 0;
    int m_storeClearsRunning = 0;
    std::shared_ptr<LocalAccountData> m_localData;
    std::optional<QString> m_token;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_userNumber;
    std::optional<QString> m_username;
    std::optional<QString> m_profileImageUrl;
    std::optional<QString> m_workspaceLogoUrl;
    std::optional<QString> m_deviceName;
    std::optional<QString> m_error;
};

} // namespace tavrix
