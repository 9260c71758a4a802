#pragma once

#include "platform/system_auth.h"

#include <QObject>

#include <memory>

namespace tavrix {

// The thin wrapper around the operating system's authentication: one authenticator for the whole run.
// The lock screen draws the prompt from the authenticator's requests.
class BiometricService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tavrix::SystemAuthenticator *authenticator READ authenticator CONSTANT)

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

private:
    std::shared_ptr<SystemAuthenticator> m_authenticator;
};

} // namespace tavrix
