/*
 * Gives each sign-in value a fixed text key and passes the work to a shared SessionFallbackStore,
 * keeping no copy of its own. The typed savers and readers are thin wrappers that reach the store
 * through writeKey and readKey. Only clear calls the store directly, because it has to hold
 * several removal tasks at the same time.
 */
#include "auth/auth_storage.h"

#include <vector>

namespace tavrix {

AuthStorage::AuthStorage(std::shared_ptr<SessionFallbackStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store))
{
    // Passing this as the receiver ends the connection when this object is destroyed, even if
    // other owners keep the store alive.
    connect(m_store.get(), &SessionFallbackStore::rememberingChanged, this, &AuthStorage::canRememberChanged);
}

QCoro::Task<std::optional<QString>> AuthStorage::readKey(const char *key)
{
    return m_store->read(QString::fromLatin1(key));
}

QCoro::Task<void> AuthStorage::writeKey(const char *key, QString value)
{
    return m_store->write(QString::fromLatin1(key), value);
}

// The parameters are taken by value because the coroutine still needs them after each suspension.
// The writes run one after another, so a throw leaves the earlier keys written and the later ones
// untouched. Without a user name, the stored one stays as it is.
QCoro::Task<void> AuthStorage::save(QString deviceId, QString token, QString userNumber, std::optional<QString> username)
{
    co_await writeKey(kToken, token);
    co_await writeKey(kDeviceId, deviceId);
    co_await writeKey(kUserNumber, userNumber);
    if (username)
        co_await writeKey(kUsername, *username);
}

QCoro::Task<void> AuthStorage::saveDeviceId(QString deviceId) { return writeKey(kDeviceId, std::move(deviceId)); }
QCoro::Task<void> AuthStorage::saveProfileImage(QString url) { return writeKey(kProfileImage, std::move(url)); }
QCoro::Task<void> AuthStorage::saveWorkspaceLogo(QString url) { return writeKey(kWorkspaceLogo, std::move(url)); }

QCoro::Task<std::optional<QString>> AuthStorage::readToken() { return readKey(kToken); }
QCoro::Task<std::optional<QString>> AuthStorage::readDeviceId() { return readKey(kDeviceId); }
QCoro::Task<std::optional<QString>> AuthStorage::readUserNumber() { return readKey(kUserNumber); }
QCoro::Task<std::optional<QString>> AuthStorage::readUsername() { return readKey(kUsername); }
QCoro::Task<std::optional<QString>> AuthStorage::readProfileImage() { return readKey(kProfileImage); }
QCoro::Task<std::optional<QString>> AuthStorage::readWorkspaceLogo() { return readKey(kWorkspaceLogo); }
QCoro::Task<std::optional<QString>> AuthStorage::readBaseUrl() { return readKey(kBaseUrl); }

QCoro::Task<void> AuthStorage::clear()
{
    // Every removal at once; the first failure is raised after all of them have ended.
    std::vector<QCoro::Task<void>> removals;
    for (const char *key : {kToken, kDeviceId, kUserNumber, kUsername, kProfileImage, kWorkspaceLogo})
        removals.push_back(m_store->remove(QString::fromLatin1(key)));
    std::exception_ptr failure;
    for (QCoro::Task<void> &removal : removals) {
        try {
            co_await std::move(removal);
        } catch (...) {
            // The failure kept is the first in key order, not in time, since the tasks are awaited
            // in that order.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tavrix
