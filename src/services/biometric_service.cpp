/*
 * Turns the authenticator's signals into one prompt state (open, reason, checking, wrong password)
 * and passes passwords and cancellation back to it. A request opens the prompt, submitPassword
 * marks it as checking, and a refusal or the finish signal ends that check.
 */
#include "services/biometric_service.h"

#include "platform/system_auth_linux.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBiometric, "tavrix.biometric")

namespace tavrix {

BiometricService::BiometricService(std::shared_ptr<SystemAuthenticator> authenticator, QObject *parent)
    : QObject(parent), m_authenticator(std::move(authenticator))
{
    SystemAuthenticator *auth = m_authenticator.get();
    connect(auth, &SystemAuthenticator::passwordRequested, this,
            [this](const QString &reason) { setPrompt(true, reason, false, false); });
    // A refusal keeps the prompt and its reason as they were but clears checking, so
    // submitPassword accepts another try.
    connect(auth, &SystemAuthenticator::passwordRefused, this,
            [this] { setPrompt(m_promptOpen, m_promptReason, false, true); });
    connect(auth, &SystemAuthenticator::promptFinished, this, [this] { setPrompt(false, QString(), false, false); });
}

void BiometricService::setPrompt(bool open, const QString &reason, bool checking, bool wrong)
{
    // Repeating the current state emits nothing, so promptChanged always means that at least one
    // of the four values differs.
    if (open == m_promptOpen && reason == m_promptReason && checking == m_checking && wrong == m_wrongPassword)
        return;
    m_promptOpen = open;
    m_promptReason = reason;
    m_checking = checking;
    m_wrongPassword = wrong;
    emit promptChanged();
}

void BiometricService::submitPassword(const QString &password)
{
    if (!m_promptOpen || m_checking)
        return;
    // Set before the call below: a refusal signalled from inside it would otherwise have its
    // cleared checking flag overwritten.
    setPrompt(true, m_promptReason, true, m_wrongPassword);
    m_authenticator->submitPassword(password);
}

void BiometricService::cancelPrompt()
{
    // The prompt state stays untouched here; it closes when promptFinished arrives.
    if (m_promptOpen)
        m_authenticator->cancel();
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
        // A failed check counts as unavailable, whereas authenticate lets its exceptions reach the
        // caller.
        qCWarning(lcBiometric).noquote() << "[BiometricService] availability check failed:" << e.what();
    }
    co_return false;
}

QCoro::Task<bool> BiometricService::authenticate(QString reason)
{
    co_return co_await m_authenticator->authenticate(std::move(reason), requestOptions());
}

} // namespace tavrix
