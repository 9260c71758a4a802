#pragma once

#include "platform/system_auth.h"
#include "platform/system_auth_pam.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QPointer>

namespace tavrix {

class FprintVerifyWatcher;

struct LinuxSystemAuthConfig
{
    QString user;                      // empty: the user running the program
    QString pamService;                // empty: PamPasswordCheck::defaultService()
    QString pamConfDir;                // empty: /etc/pam.d
    QString fprintdService = QStringLiteral("net.reactivated.Fprint");
    bool useFingerprint = true;
    std::optional<QDBusConnection> fprintdBus;  // default: the system bus
};


// Fingerprint through fprintd over D-Bus when the user has an enrolled finger on the default reader,
// otherwise the user's own password checked through PAM.
class LinuxSystemAuth : public SystemAuthenticator
{
    Q_OBJECT

public:
    using Config = LinuxSystemAuthConfig;

    explicit LinuxSystemAuth(Config config = {}, QObject *parent = nullptr);
    ~LinuxSystemAuth() override;

    QCoro::Task<Method> availableMethod() override;
    QCoro::Task<bool> authenticate(QString reason, AuthRequestOptions options) override;
    void submitPassword(const QString &password) override;
    void cancel() override;

signals:
    // Internal: the prompt's answer (cancelled: no password), and the outcome of a password request.
    void passwordAnswered(bool given);
    void passwordOutcome(bool authenticated);

private:
    QDBusPendingCall call(const QString &path, const QString &iface, const QString &method, const QVariantList &args = {});
    QCoro::Task<bool> hasEnrolledFinger();
    QCoro::Task<std::optional<bool>> verifyFingerprint(QString reason);
    QCoro::Task<bool> askPassword(QString reason);

    Config m_config;
    PamPasswordCheck m_pam;
    QDBusConnection m_bus;
    QString m_pendingPassword;
    bool m_waitingForPassword = false;
    bool m_passwordInFlight = false;  // a password request runs (asking or checking)
    bool m_cancelWanted = false;      // cancelled while a password was being checked
    QPointer<FprintVerifyWatcher> m_verify;
};

} // namespace tavrix
