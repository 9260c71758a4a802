/*
 * Converts between the sign-in and registration records and the maps exchanged with the server.
 * Requests are written key by key in a fixed order; replies are read with type checks, and some
 * values are checked without being kept.
 */
#include "models/auth_records.h"

#include "models/json_read.h"

namespace tavrix {

using namespace json;

QCborMap LoginRequest::toJson() const
{
    QCborMap m;
    m.insert(QStringLiteral("username"), username);
    m.insert(QStringLiteral("password"), password);
    m.insert(QStringLiteral("deviceId"), deviceId);
    m.insert(QStringLiteral("deviceName"), deviceName);
    return m;
}

TokenResponse TokenResponse::fromJson(const QCborMap &o)
{
    TokenResponse r;
    r.token = optText(lookup(o, QStringLiteral("token")), QStringLiteral("token")).value_or(QString());

    // Unlike the other fields this one is required, so a missing value is an error too; it is
    // reported as null because typeError needs a value to describe.
    const auto expires = lookup(o, QStringLiteral("expiresAtUtc"));
    if (!expires || !expires->isString())
        typeError(QStringLiteral("expiresAtUtc"), QStringLiteral("String"), expires.value_or(QCborValue(nullptr)));
    // Parsed only to reject a malformed date; the result is dropped.
    if (!DateTime::parse(expires->toString()))
        throw RecordError(RecordError::Kind::DateFormat,
                          QStringLiteral("Invalid date format: ") + expires->toString());

    r.userNumber = optText(lookup(o, QStringLiteral("userNumber")), QStringLiteral("userNumber")).value_or(QString());
    // These three stay optional, so a missing value can be told from an empty text.
    r.username = optText(lookup(o, QStringLiteral("username")), QStringLiteral("username"));
    r.profileImageUrl = optText(lookup(o, QStringLiteral("profileImageUrl")), QStringLiteral("profileImageUrl"));
    r.workspaceLogoUrl = optText(lookup(o, QStringLiteral("workspaceLogoUrl")), QStringLiteral("workspaceLogoUrl"));
    return r;
}

QCborMap RegisterRequest::toJson() const
{
    QCborMap m;
    m.insert(QStringLiteral("username"), username);
    m.insert(QStringLiteral("password"), password);
    m.insert(QStringLiteral("deviceId"), deviceId);
    m.insert(QStringLiteral("trackingAccepted"), trackingAccepted);
    return m;
}

RegisterResponse RegisterResponse::fromJson(const QCborMap &o)
{
    RegisterResponse r;
    r.userNumber = optText(lookup(o, QStringLiteral("userNumber")), QStringLiteral("userNumber")).value_or(QString());
    // Called only for its type check, which throws when the message is not text.
    optText(lookup(o, QStringLiteral("message")), QStringLiteral("message"));
    return r;
}

} // namespace tavrix
