/*
 * Turns the raw failure text of a sign-in into a localized message by searching it for known
 * fragments. Choosing a class and wording it are separate steps: the class comes first, then it is
 * mapped to a text of the current language. The QML entry point only unwraps its variant and then
 * takes the same path.
 */
#include "ui/signin/login_errors.h"

#include "l10n/app_strings.h"

#include <QVariant>

#include <initializer_list>

namespace tavrix {

namespace {

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *n : needles) {
        // A needle can hold non-ASCII letters such as "ı", hence the UTF-8 decoding. Needles must
        // be written in lower case, since the text was lowered before.
        if (text.contains(QString::fromUtf8(n)))
            return true;
    }
    return false;
}

} // namespace

LoginError classifyLoginError(const std::optional<QString> &failure)
{
    if (!failure)
        return LoginError::Generic;
    const QString t = failure->toLower();
    // The order decides when several fragments occur: "HTTP 500: timeout" gives Timeout, whose
    // test stands before the one for "500".
    if (containsAny(t, {"401", "unauthorized"}))
        return LoginError::Invalid;
    if (containsAny(t, {"pending_approval", "onaylanmadı"}))
        return LoginError::Pending;
    if (containsAny(t, {"device_limit"}))
        return LoginError::DeviceLimit;
    if (containsAny(t, {"connectionerror", "connection refused", "dns"}))
        return LoginError::Connection;
    if (containsAny(t, {"timeout"}))
        return LoginError::Timeout;
    if (containsAny(t, {"500"}))
        return LoginError::Server;
    if (containsAny(t, {"http", "exception", "failed"}))
        return LoginError::TryAgain;
    return LoginError::Unchanged;
}

QString friendlyLoginError(const std::optional<QString> &failure)
{
    const S &s = S::of();
    switch (classifyLoginError(failure)) {
    case LoginError::Generic: return s.loginErrorGeneric();
    case LoginError::Invalid: return s.loginErrorInvalid();
    case LoginError::Pending: return s.loginErrorPending();
    case LoginError::DeviceLimit: return s.loginErrorDeviceLimit();
    case LoginError::Connection: return s.loginErrorConnection();
    case LoginError::Timeout: return s.loginErrorTimeout();
    case LoginError::Server: return s.loginErrorServer();
    case LoginError::TryAgain: return s.loginErrorTryAgain();
    case LoginError::Unchanged: break;
    }
    // Reached only for Unchanged, which the classifier returns only when there is a text, so the
    // dereference holds.
    return *failure;
}

QString LoginErrors::friendly(const QVariant &failure) const
{
    if (!failure.isValid() || failure.isNull())
        return friendlyLoginError(std::nullopt);
    return friendlyLoginError(failure.toString());
}

} // namespace tavrix
