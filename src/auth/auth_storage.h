#pragma once

#include "platform/secure_store_session.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavrix {

// The sign-in values in the credential store, one entry per key. Every operation waits for the store and
// throws SecureStoreError on a failure. canRemember is false when no credential store can be reached:
// the values then last for this run only.
class AuthStorage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canRemember READ canRemember NOTIFY canRememberChanged)

public:
    static constexpr const char *kToken = "auth_token";
    static constexpr const char *kDeviceId = "auth_device_id";
    static constexpr const char *kUserNumber = "auth_user_number";
    static constexpr const char *kUsername = "auth_username";
    static constexpr const char *kProfileImage = "auth_profile_image";
    static constexpr const char *kWorkspaceLogo = "auth_workspace_logo";
    static constexpr const char *kBaseUrl = "auth_api_base_url";

    explicit AuthStorage(std::shared_ptr<SessionFallbackStore> store, QObject *parent = nullptr);

    bool canRemember() const { return m_store->remembering(); }
    std::shared_ptr<SessionFallbackStore> store() const { return m_store; }

    // Writes the token, the device id, the user number and, when present, the user name, in this order.
    QCoro::Task<void> save(QString deviceId, QString token, QString userNumber, std::optional<QString> username);
    QCoro::Task<void> saveDeviceId(QString deviceId);
    QCoro::Task<void> saveProfileImage(QString url);
    QCoro::Task<void> saveWorkspaceLogo(QString url);

    QCoro::Task<std::optional<QString>> readToken();
    QCoro::Task<std::optional<QString>> readDeviceId();
    QCoro::Task<std::optional<QString>> readUserNumber();
    QCoro::Task<std::optional<QString>> readUsername();
    QCoro::Task<std::optional<QString>> readProfileImage();
    QCoro::Task<std::optional<QString>> readWorkspaceLogo();
    QCoro::Task<std::optional<QString>> readBaseUrl();

    // Deletes the sign-in keys; the base address override and the app lock switch stay.
    QCoro::Task<void> clear();

signals:
    void canRememberChanged();

private:
    QCoro::Task<std::optional<QString>> readKey(const char *key);
    QCoro::Task<void> writeKey(const char *key, QString value);

    std::shared_ptr<SessionFallbackStore> m_store;
};

} // namespace tavrix
