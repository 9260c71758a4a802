/*
 * Holds the app lock's state in four flags and changes them through coroutines that ask the
 * biometric service and the credential store. bootstrap() fills the flags at start-up,
 * authenticate() and lock() open and close the lock, and toggleBiometric() changes the switch.
 * Listeners such as RootGate learn of a difference through changed(). The request methods wrap the
 * coroutines for screens and turn exceptions into signals.
 */
#include "state/security_controller.h"

#include "services/biometric_service.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSecurity, "tavrix.security")

namespace tavrix {

SecurityController::SecurityController(BiometricService *service, std::shared_ptr<SecureStore> store, bool autoStart,
                                       QObject *parent)
    : QObject(parent), m_service(service), m_store(std::move(store))
{
    if (autoStart)
        bootstrap();  // runs on its own until it ends
}

QCoro::Task<void> SecurityController::bootstrap()
{
    // The switch is read while the availability is checked.
    auto switchRead = m_store->read(QString::fromLatin1(kBiometricEnabled));
    bool available = false;
    try {
        available = co_await m_service->isAvailable();
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "[SecurityController] availability:" << e.what();
    }

    bool enabled = false;
    try {
        const std::optional<QString> stored = co_await std::move(switchRead);
        // A missing entry, or a text other than exactly "true" (such as "TRUE"), counts as off.
        enabled = stored == QLatin1String("true");
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "[SecurityController] reading the lock switch:" << e.what();
    }

    const bool wasAvailable = m_biometricAvailable, wasEnabled = m_biometricEnabled, wasUnlocked = m_isUnlocked;
    const bool wasReady = m_isReady;
    m_biometricAvailable = available;
    m_biometricEnabled = enabled;
    m_isReady = true;
    if (!enabled)
        m_isUnlocked = true;
    // One notification after the fields are set, so listeners see them together. Becoming ready
    // counts as a change by itself, because RootGate keeps a signed-in user on the loading screen
    // until then.
    if (wasAvailable != m_biometricAvailable || wasEnabled != m_biometricEnabled || wasUnlocked != m_isUnlocked
        || !wasReady)
        emit changed();
}

QCoro::Task<bool> SecurityController::authenticate(QString reason)
{
    if (!m_biometricEnabled)
        co_return true;
    const bool ok = co_await m_service->authenticate(std::move(reason));
    // A refusal leaves the lock as it was; it does not close an open one.
    if (ok && !m_isUnlocked) {
        m_isUnlocked = true;
        emit changed();
    }
    co_return ok;
}

void SecurityController::lock()
{
    // RootGate calls this on every signed-out notification, so repeats on a closed lock stay
    // silent. With the switch off the lock stays open, because authenticate() returns early then
    // and would not reopen it.
    if (!m_biometricEnabled || !m_isUnlocked)
        return;
    m_isUnlocked = false;
    emit changed();
}

QCoro::Task<void> SecurityController::toggleBiometric(bool enabled, QString reason)
{
    // A refusal while switching on ends here, before the field or the store is touched.
    if (enabled && !co_await m_service->authenticate(std::move(reason)))
        co_return;
    const bool wasEnabled = m_biometricEnabled, wasUnlocked = m_isUnlocked;
    m_biometricEnabled = enabled;
    co_await m_store->write(QString::fromLatin1(kBiometricEnabled),
                            enabled ? QStringLiteral("true") : QStringLiteral("false"));
    // Switching on leaves an open lock open, so the user is not sent to the lock screen at once.
    if (!enabled)
        m_isUnlocked = true;
    if (wasEnabled != m_biometricEnabled || wasUnlocked != m_isUnlocked)
        emit changed();
}

QCoro::Task<void> SecurityController::runUnlock(QString reason)
{
    // Stays false when authenticate() throws, so the screen gets failed() first and then
    // unlockFinished(false).
    bool ok = false;
    try {
        ok = co_await authenticate(std::move(reason));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "[SecurityController] authentication failed:" << e.what();
        emit failed(QString::fromUtf8(e.what()));
    }
    emit unlockFinished(ok);
}

QCoro::Task<void> SecurityController::runToggle(bool enabled, QString reason)
{
    try {
        co_await toggleBiometric(enabled, std::move(reason));
    } catch (const std::exception &e) {
        qCWarning(lcSecurity).noquote() << "[SecurityController] switching the lock failed:" << e.what();
        emit failed(QString::fromUtf8(e.what()));
    }
    // Reports the field, not the requested value: a refused switch-on from the off state ends with
    // false.
    emit toggleFinished(m_biometricEnabled);
}

// The coroutine takes its text by value, so its frame owns a copy that outlives this reference.
void SecurityController::requestUnlock(const QString &reason) { runUnlock(reason); }
void SecurityController::requestToggle(bool enabled, const QString &reason) { runToggle(enabled, reason); }

} // namespace tavrix
