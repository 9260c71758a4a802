#pragma once

#include <QCborMap>
#include <QString>

#include <optional>

namespace tavrix {

// Sign-in request, sent as {"username", "password", "deviceId", "deviceName"} in that order.
struct LoginRequest
{
    QString username;
    QString password;
    QString deviceId;
    QString deviceName;

    QCborMap toJson() const;
};

// Sign-in reply. "expiresAtUtc" must be present and parse as a date-time but is not kept.
struct TokenResponse
{
    QString token;
    QString userNumber;
    std::optional<QString> username;
    std::optional<QString> profileImageUrl;
    std::optional<QString> workspaceLogoUrl;

    // Throws RecordError on a value of the wrong type or a missing/unparsable "expiresAtUtc".
    static TokenResponse fromJson(const QCborMap &json);

    bool operator==(const TokenResponse &) const = default;
};

// Registration request, sent as {"username", "password", "deviceId", "trackingAccepted"}.
struct RegisterRequest
{
    QString username;
    QString password;
    QString deviceId;
    bool trackingAccepted = false;

    QCborMap toJson() const;
};

// Registration reply: "userNumber" is kept; "message" must be text or missing and is not kept.
struct RegisterResponse
{
    QString userNumber;

    static RegisterResponse fromJson(const QCborMap &json);

    bool operator==(const RegisterResponse &) const = default;
};

} // namespace tavrix
