#pragma once

#include "platform/secure_store.h"

#include <optional>

namespace tavrix {

// The platform credential store through QtKeychain (the Secret Service on Linux). The service name holds
// the profile, so two profiles keep apart. No plain-text fallback.
class KeychainSecureStore : public SecureStore
{
public:
    explicit KeychainSecureStore(const QString &service);
    // "tavrix-notes/<profile>" for the profile of this run.
    static QString serviceForProfile(const QString &profile);

    QString service() const { return m_service; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    // Throws Unavailable when no credential service is on the session bus.
    void ensureReachable();

    QString m_service;
    std::optional<bool> m_reachable;
    bool m_proven = false;  // a value was written or read back once
};

} // namespace tavrix
