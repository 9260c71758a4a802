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
    // Internal: the prompt's answer (cancelled: no password).
    void passwordAnswered(bool given);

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
    QPointer<FprintVerifyWatcher> m_verify;
};

} // namespace tavrix
