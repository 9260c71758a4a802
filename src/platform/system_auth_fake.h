/*
 * Answers at once from public fields that a test sets beforehand, without suspending or emitting a
 * signal. The two throw flags are separate, so the availability check can pass while
 * authentication fails.
 */
#pragma once

#include "platform/system_auth.h"

#include <QStringList>

namespace tavrix {

// Scripted authenticator for unit tests: answers from fields and records the requests.
class FakeSystemAuth : public SystemAuthenticator
{
    Q_OBJECT

public:
    using SystemAuthenticator::SystemAuthenticator;

    QCoro::Task<Method> availableMethod() override
    {
        if (throwOnAvailability)
            throw SystemAuthError(QStringLiteral("availability check failed"));
        co_return method;
    }
    QCoro::Task<bool> authenticate(QString reason, AuthRequestOptions options) override
    {
        // Recorded before the throw, so failed requests can be inspected too.
        reasons << reason;
        lastOptions = options;
        if (throwOnAuthenticate)
            throw SystemAuthError(QStringLiteral("authentication failed"));
        // Method::None refuses even when answer is true, like a computer that offers nothing.
        co_return method != Method::None && answer;
    }
    void submitPassword(const QString &) override {}
    void cancel() override {}

    Method method = Method::Password;
    bool answer = true;
    bool throwOnAvailability = false;
    bool throwOnAuthenticate = false;
    QStringList reasons;
    AuthRequestOptions lastOptions;
};

} // namespace tavrix
