/*
 * Sends operations to the backend until one fails as Unavailable, then serves that operation and
 * the later ones from a hash in memory. The switch goes one way: nothing here turns remembering on
 * again, and values held by the backend are not copied over. With forProfile() the calls pass from
 * this store through the threaded one to the keychain one.
 */
#include "platform/secure_store_session.h"

#include "platform/secure_store_keychain.h"
#include "platform/secure_store_threaded.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSecureStore)

namespace tavrix {

SessionFallbackStore::SessionFallbackStore(std::unique_ptr<SecureStore> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

std::shared_ptr<SessionFallbackStore> SessionFallbackStore::forProfile(const QString &profile)
{
    // The credential service answers on a thread of its own, also while the window loads.
    const QString service = KeychainSecureStore::serviceForProfile(profile);
    // The factory runs later, on the credential thread, so it carries its own copy of the service
    // name.
    return std::make_shared<SessionFallbackStore>(std::make_unique<ThreadedSecureStore>(
        [service]() -> std::unique_ptr<SecureStore> { return std::make_unique<KeychainSecureStore>(service); }));
}

void SessionFallbackStore::forget(const SecureStoreError &why)
{
    // Several operations may be waiting on the backend when it proves unavailable; only the first
    // to get here logs and signals.
    if (!m_remembering)
        return;
    qCWarning(lcSecureStore).noquote() << "[SecureStore] No credential store available; values are kept for this run only:"
                                       << why.message();
    // Cleared before the signal, so a slot that reads remembering() sees false.
    m_remembering = false;
    emit rememberingChanged();
}

QCoro::Task<std::optional<QString>> SessionFallbackStore::read(QString key)
{
    if (m_remembering) {
        // Copied out of the handler, so forget() and the slots it triggers run after the exception
        // has been dealt with.
        std::optional<SecureStoreError> unavailable;
        try {
            co_return co_await m_backend->read(key);
        } catch (const SecureStoreError &e) {
            if (e.kind() != SecureStoreError::Kind::Unavailable)
                throw;
            unavailable = e;
        }
        forget(*unavailable);
    }
    // After the switch a key reads as absent until it is written in this run, even if the backend
    // holds it.
    const auto it = m_session.constFind(key);
    co_return it == m_session.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> SessionFallbackStore::write(QString key, QString value)
{
    if (m_remembering) {
        std::optional<SecureStoreError> unavailable;
        try {
            co_await m_backend->write(key, value);
            co_return;
        } catch (const SecureStoreError &e) {
            // A Failed error leaves m_session untouched, so the caller learns that the value was
            // not kept.
            if (e.kind() != SecureStoreError::Kind::Unavailable)
                throw;
            unavailable = e;
        }
        forget(*unavailable);
    }
    // The write that met Unavailable ends here as well, and its caller sees a success.
    m_session.insert(key, value);
}

QCoro::Task<void> SessionFallbackStore::remove(QString key)
{
    if (m_remembering) {
        std::optional<SecureStoreError> unavailable;
        try {
            co_await m_backend->remove(key);
            co_return;
        } catch (const SecureStoreError &e) {
            if (e.kind() != SecureStoreError::Kind::Unavailable)
                throw;
            unavailable = e;
        }
        forget(*unavailable);
    }
    m_session.remove(key);
}

} // namespace tavrix
