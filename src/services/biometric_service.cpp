#include "services/biometric_service.h"

#include "platform/system_auth_linux.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBiometric, "tavrix.biometric")

namespace tavrix {

BiometricService::BiometricService(std::shared_ptr<SystemAuthenticator> authenticator, QObject *parent)
    : QObject(parent), m_authenticator(std::move(authenticator))
{
}

std::shared_ptr<SystemAuthenticator> BiometricService::createPlatformAuthenticator()
{
    return std::make_shared<LinuxSystemAuth>();
}

AuthRequestOptions BiometricService::requestOptions()
{
    AuthRequestOptions options;
    options.biometricOnly = false;
    options.stickyAuth = true;
    options.useErrorDialogs = false;
    options.sensitiveTransaction = true;
    return options;
}

QCoro::Task<bool> BiometricService::isAvailable()
{
    try {
        co_return (co_await m_authenticator->availableMethod()) != SystemAuthenticator::Method::None;
    } catch (const std::exception &e) {
        qCWarning(lcBiometric).noquote() << "[BiometricService] availability check failed:" << e.what();
    }
    co_return false;
}

QCoro::Task<bool> BiometricService::authenticate(QString reason)
{
    co_return co_await m_authenticator->authenticate(std::move(reason), requestOptions());
}

} // namespace tavrix
