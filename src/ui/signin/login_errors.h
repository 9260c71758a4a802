#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrix {

// The message a user sees for a failed sign-in, chosen from the controller's failure text.
enum class LoginError { Generic, Invalid, Pending, DeviceLimit, Connection, Timeout, Server, TryAgain, Unchanged };

// First matching rule wins; the text is compared lower-cased. No text: Generic; a text that matches
// nothing (including an empty one): Unchanged.
LoginError classifyLoginError(const std::optional<QString> &failure);

// The localized message for a failure, or the failure text itself when no rule matches.
QString friendlyLoginError(const std::optional<QString> &failure);

// For QML: LoginErrors.friendly(AuthController.error). An undefined or null value counts as no text.
class LoginErrors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString friendly(const QVariant &failure) const;
};

} // namespace tavrix
