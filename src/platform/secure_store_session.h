#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QObject>

#include <memory>

namespace tavrix {

// Wraps the platform credential store. When that store cannot be reached at all, the values are kept in
// memory for this run only (nothing is written in the clear) and remembering turns false. Other failures
// reach the caller unchanged.
class SessionFallbackStore : public QObject, public SecureStore
{
    Q_OBJECT
    Q_PROPERTY(bool remembering READ remembering NOTIFY rememberingChanged)

public:
    explicit SessionFallbackStore(std::unique_ptr<SecureStore> backend, QObject *parent = nullptr);
    // The keychain store of the given profile.
    static std::shared_ptr<SessionFallbackStore> forProfile(const QString &profile);

    bool remembering() const { return m_remembering; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

signals:
    void rememberingChanged();

private:
    void forget(const SecureStoreError &why);

    std::unique_ptr<SecureStore> m_backend;
    bool m_remembering = true;
    QHash<QString, QString> m_session;
};

} // namespace tavrix
