#pragma once

#include "platform/system_auth.h"

#include <QObject>

#include <memory>

namespace tavrix {

// The thin wrapper around the operating system's authentication: one authenticator for the whole run.
// It also holds the state of the password prompt the application draws for the authenticator (QML:
// PasswordPrompt), whichever request asked for it: unlocking, or switching the lock on.
class BiometricService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrix::SystemAuthenticator *authenticator READ authenticator CONSTANT)
    // A password is asked for: the prompt is to be shown, with promptReason.
    Q_PROPERTY(bool passwordPromptOpen READ passwordPromptOpen NOTIFY promptChanged)
    Q_PROPERTY(QString promptReason READ promptReason NOTIFY promptChanged)
    // The password given is being checked (the prompt waits).
    Q_PROPERTY(bool checkingPassword READ checkingPassword NOTIFY promptChanged)
    // The last password given to this prompt was wrong.
    Q_PROPERTY(bool wrongPassword READ wrongPassword NOTIFY promptChanged)

public:
    explicit BiometricService(std::shared_ptr<SystemAuthenticator> authenticator, QObject *parent = nullptr);
    // Fingerprint through fprintd, else the password through PAM.
    static std::shared_ptr<SystemAuthenticator> createPlatformAuthenticator();
    // Not biometric-only, sticky, no platform error dialogs, a sensitive transaction.
    static AuthRequestOptions requestOptions();

    SystemAuthenticator *authenticator() const { return m_authenticator.get(); }

    // True when the computer can check a fingerprint or, otherwise, the user's system credentials;
    // false on any error.
    QCoro::Task<bool> isAvailable();
    // The platform's answer; a refusal gives false, any other failure throws SystemAuthError.
    QCoro::Task<bool> authenticate(QString reason);

    bool passwordPromptOpen() const { return m_promptOpen; }
    QString promptReason() const { return m_promptReason; }
    bool checkingPassword() const { return m_checking; }
    bool wrongPassword() const { return m_wrongPassword; }

    // The prompt's answers. The password is handed on at once and not kept here.
    Q_INVOKABLE void submitPassword(const QString &password);
    Q_INVOKABLE void cancelPrompt();

signals:
    void promptChanged();

private:
    void setPrompt(bool open, const QString &reason, bool checking, bool wrong);

    std::shared_ptr<SystemAuthenticator> m_authenticator;
    bool m_promptOpen = false;
    QString m_promptReason;
    bool m_checking = false;
    bool m_wrongPassword = false;
};

} // namespace tavrix
