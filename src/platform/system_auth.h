#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <stdexcept>

namespace tavrix {

// How a request to authenticate is to be handled.
struct AuthRequestOptions
{
    bool biometricOnly = false;        // system credentials (the password) are allowed too
    bool stickyAuth = true;            // the prompt stays when the window loses and regains the focus
    bool useErrorDialogs = false;      // the platform shows no error dialogs of its own
    bool sensitiveTransaction = true;  // a confirmation that guards something sensitive
};

// A failure of the platform's authentication other than a refusal (a broken configuration, a system error).
class SystemAuthError : public std::runtime_error
{
public:
    explicit SystemAuthError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The operating system's way of proving that the person at the computer is the user. The prompt is drawn
// by the application: passwordRequested / fingerprintRequested say what to show; the screen answers a
// password request with submitPassword or cancel. A wrong password keeps the prompt (passwordRefused) until
// the right one or a cancel; promptFinished closes it.
class SystemAuthenticator : public QObject
{
    Q_OBJECT

public:
    enum class Method { None, Fingerprint, Password };
    Q_ENUM(Method)

    using QObject::QObject;

    // What this computer offers now; throws SystemAuthError on failure.
    virtual QCoro::Task<Method> availableMethod() = 0;
    // True when the user was authenticated; false when the platform refused (nothing available, no finger
    // enrolled, locked out, cancelled). Other failures throw SystemAuthError.
    virtual QCoro::Task<bool> authenticate(QString reason, AuthRequestOptions options) = 0;

    Q_INVOKABLE virtual void submitPassword(const QString &password) = 0;
    Q_INVOKABLE virtual void cancel() = 0;

signals:
    void passwordRequested(const QString &reason);
    void fingerprintRequested(const QString &reason);
    // A scan was not good enough or did not match; the prompt stays (result is fprintd's text).
    void fingerprintRetry(const QString &result);
    // The password was wrong; the prompt stays for another one.
    void passwordRefused();
    void promptFinished();
};

} // namespace tavrix
