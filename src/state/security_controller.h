#pragma once

#include "platform/secure_store.h"

#include <QObject>

#include <memory>

namespace tavrix {

class BiometricService;

// The app lock: whether it is switched on ("biometric_enabled" in the credential store, "true" or
// "false") and whether it is open for this run. Until bootstrap has read the switch the lock is closed.
class SecurityController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool biometricEnabled READ biometricEnabled NOTIFY changed FINAL)
    Q_PROPERTY(bool isUnlocked READ isUnlocked NOTIFY changed FINAL)
    // True once the start-up read of the switch has ended (until then the lock's state is unknown).
    Q_PROPERTY(bool isReady READ isReady NOTIFY changed FINAL)
    Q_PROPERTY(bool biometricAvailable READ biometricAvailable NOTIFY changed FINAL)
    Q_PROPERTY(tavrix::BiometricService *biometricService READ biometricService CONSTANT FINAL)

public:
    static constexpr const char *kBiometricEnabled = "biometric_enabled";

    // With autoStart, bootstrap() starts right away without being waited for.
    SecurityController(BiometricService *service, std::shared_ptr<SecureStore> store, bool autoStart = true,
                       QObject *parent = nullptr);

    bool biometricEnabled() const { return m_biometricEnabled; }
    bool isUnlocked() const { return m_isUnlocked; }
    bool isReady() const { return m_isReady; }
    bool biometricAvailable() const { return m_biometricAvailable; }
    BiometricService *biometricService() const { return m_service; }

    QCoro::Task<void> bootstrap();
    // True when the lock is open afterwards. SystemAuthError (not a refusal) reaches the caller.
    QCoro::Task<bool> authenticate(QString reason);
    void lock();
    // A store failure while writing (SecureStoreError) reaches the caller after the switch has changed.
    QCoro::Task<void> toggleBiometric(bool enabled, QString reason);

    // For screens: run the operations above, report through the signals below, never throw.
    Q_INVOKABLE void requestUnlock(const QString &reason);
    Q_INVOKABLE void requestToggle(bool enabled, const QString &reason);
    Q_INVOKABLE void requestLock() { lock(); }

signals:
    void changed();
    void unlockFinished(bool unlocked);
    void toggleFinished(bool enabled);
    void failed(const QString &message);

private:
    QCoro::Task<void> runUnlock(QString reason);
    QCoro::Task<void> runToggle(bool enabled, QString reason);

    BiometricService *m_service;
    std::shared_ptr<SecureStore> m_store;
    bool m_biometricEnabled = false;
    bool m_isUnlocked = false;
    bool m_isReady = false;
    bool m_biometricAvailable = false;
};

} // namespace tavrix
