/*
 * Authenticates the user by fingerprint through fprintd on D-Bus, or by password through PAM.
 * authenticate() tries the reader first when a finger is enrolled and goes on to askPassword()
 * when verifyFingerprint() gives no result. Both emit a prompt signal and suspend;
 * submitPassword() and cancel() wake them through passwordAnswered or the current
 * FprintVerifyWatcher. The password flags and the pending password decide what an answer or a
 * cancel means at that moment, and they are used without a lock.
 */
#include "platform/system_auth_linux.h"

#include <QCoroDBusPendingCall>
#include <QCoroDBusPendingReply>
#include <QCoroSignal>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSystemAuth, "tavrix.systemauth")

namespace tavrix {

namespace {
const QString kManagerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString kManagerIface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString kDeviceIface = QStringLiteral("net.reactivated.Fprint.Device");
}

// Does not block; an error such as an absent service shows up in the reply that the caller awaits.
QDBusPendingCall LinuxSystemAuth::call(const QString &path, const QString &iface, const QString &method,
                                       const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_config.fprintdService, path, iface, method);
    message.setArguments(args);
    return m_bus.asyncCall(message);
}

// Receives fprintd's VerifyStatus signals of one verification.
class FprintVerifyWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Set once the verification is over (it may end before anybody waits for finished).
    std::optional<QString> result;

    void finish(const QString &text)
    {
        // The first result wins: a cancel and fprintd's last status may both arrive, and the
        // second must neither change the result nor signal again.
        if (result)
            return;
        result = text;
        emit finished(text);
    }

signals:
    void finished(const QString &result);
    void retry(const QString &result);

public slots:
    void onStatus(const QString &text, bool done)
    {
        if (done)
            finish(text);
        else
            emit retry(text);
    }
};

// The later members read m_config because config has been moved from, so m_config must be declared
// before them in the class.
LinuxSystemAuth::LinuxSystemAuth(Config config, QObject *parent)
    : SystemAuthenticator(parent),
      m_config(std::move(config)),
      m_pam(m_config.pamService.isEmpty() ? PamPasswordCheck::defaultService() : m_config.pamService,
            m_config.pamConfDir),
      m_bus(m_config.fprintdBus.value_or(QDBusConnection::systemBus()))
{
    if (m_config.user.isEmpty())
        m_config.user = PamPasswordCheck::currentUser();
}

LinuxSystemAuth::~LinuxSystemAuth() = default;

// No bus, no service, no reader and a failed query all count as no finger, which leaves the
// password as the way in.
QCoro::Task<bool> LinuxSystemAuth::hasEnrolledFinger()
{
    if (!m_config.useFingerprint || !m_bus.isConnected() || !m_bus.interface())
        co_return false;
    // A service that D-Bus can start on demand counts as well, since fprintd need not be running
    // yet.
    const QStringList running = m_bus.interface()->registeredServiceNames().value();
    const QStringList startable = m_bus.interface()->activatableServiceNames().value();
    if (!running.contains(m_config.fprintdService) && !startable.contains(m_config.fprintdService))
        co_return false;

    QDBusPendingReply<QDBusObjectPath> device = co_await call(kManagerPath, kManagerIface, QStringLiteral("GetDefaultDevice"));
    if (device.isError())
        co_return false;  // no reader
    const QVariantList forUser{QVariant(m_config.user)};
    QDBusPendingReply<QStringList> fingers =
        co_await call(device.value().path(), kDeviceIface, QStringLiteral("ListEnrolledFingers"), forUser);
    co_return !fingers.isError() && !fingers.value().isEmpty();
}

QCoro::Task<SystemAuthenticator::Method> LinuxSystemAuth::availableMethod()
{
    if (co_await hasEnrolledFinger())
        co_return Method::Fingerprint;
    co_return m_pam.usable(m_config.user) ? Method::Password : Method::None;
}

// Gives the match result, or none when the reader could not be used.
QCoro::Task<std::optional<bool>> LinuxSystemAuth::verifyFingerprint(QString reason)
{
    QDBusPendingReply<QDBusObjectPath> device = co_await call(kManagerPath, kManagerIface, QStringLiteral("GetDefaultDevice"));
    if (device.isError())
        co_return std::nullopt;
    const QString path = device.value().path();

    const QVariantList forUser{QVariant(m_config.user)};
    // fprintd wants the device claimed before a verification. When this fails nothing has been
    // shown or taken, so there is nothing to undo.
    QDBusPendingReply<> claimed = co_await call(path, kDeviceIface, QStringLiteral("Claim"), forUser);
    if (claimed.isError()) {
        qCWarning(lcSystemAuth).noquote() << "[SystemAuth] fingerprint reader busy:" << claimed.error().message();
        co_return std::nullopt;
    }

    auto *watcher = new FprintVerifyWatcher(this);
    // From here on cancel() can end this verification, even while VerifyStart is still being
    // answered.
    m_verify = watcher;
    connect(watcher, &FprintVerifyWatcher::retry, this, &SystemAuthenticator::fingerprintRetry);
    // Connected before VerifyStart, so that an early status is not lost.
    m_bus.connect(m_config.fprintdService, path, kDeviceIface, QStringLiteral("VerifyStatus"), watcher,
                  SLOT(onStatus(QString, bool)));
    emit fingerprintRequested(reason);

    std::optional<bool> outcome;
    const QVariantList anyFinger{QVariant(QStringLiteral("any"))};
    QDBusPendingReply<> started = co_await call(path, kDeviceIface, QStringLiteral("VerifyStart"), anyFinger);
    if (started.isError()) {
        qCWarning(lcSystemAuth).noquote() << "[SystemAuth] VerifyStart failed:" << started.error().message();
    } else {
        // The result may have come during the wait for VerifyStart's reply; finished is emitted
        // once, so waiting for it then would never end.
        if (!watcher->result)
            co_await qCoro(watcher, &FprintVerifyWatcher::finished);
        const QString result = *watcher->result;
        // A mismatch or a cancel is a refusal. Other endings, such as a reader error, leave the
        // outcome empty, and authenticate() then turns to the password.
        if (result == QLatin1String("verify-match"))
            outcome = true;
        else if (result == QLatin1String("verify-no-match") || result == QLatin1String("cancelled"))
            outcome = false;
        // Needed after a cancel too, because the watcher was ended locally and fprintd is still
        // verifying.
        co_await call(path, kDeviceIface, QStringLiteral("VerifyStop"));
    }
    m_bus.disconnect(m_config.fprintdService, path, kDeviceIface, QStringLiteral("VerifyStatus"), watcher,
                     SLOT(onStatus(QString, bool)));
    watcher->deleteLater();
    // Reached whether or not VerifyStart worked; without it the reader would stay claimed by this
    // connection.
    co_await call(path, kDeviceIface, QStringLiteral("Release"));
    emit promptFinished();
    co_return outcome;
}

QCoro::Task<bool> LinuxSystemAuth::askPassword(QString reason)
{
    // One prompt at a time: a request made while the password is asked for shares that request's outcome.
    if (m_passwordInFlight) {
        // This request shows no prompt and its reason is not used; it sleeps until the first one
        // emits passwordOutcome.
        const bool shared = co_await qCoro(this, &LinuxSystemAuth::passwordOutcome);
        co_return shared;
    }
    m_passwordInFlight = true;
    m_cancelWanted = false;
    bool authenticated = false;
    std::optional<QString> failure;
    for (bool first = true;; first = false) {
        // Null means no answer yet, which submitPassword() and cancel() test for.
        m_pendingPassword.clear();
        // Set before the prompt signal, since submitPassword() ignores an answer that comes while
        // this is false.
        m_waitingForPassword = true;
        auto answered = qCoro(this, &LinuxSystemAuth::passwordAnswered);
        if (first)
            emit passwordRequested(reason);
        else
            emit passwordRefused();
        const bool given = co_await answered;
        m_waitingForPassword = false;
        if (!given)
            break;
        // Taken out of the member, so the object keeps no password during the check.
        QString password = std::exchange(m_pendingPassword, QString());
        QString detail;
        const auto result = co_await m_pam.check(m_config.user, std::move(password), &detail);
        if (result == PamPasswordCheck::Result::Success) {
            authenticated = true;
            break;
        }
        if (result == PamPasswordCheck::Result::SystemError) {
            failure = QStringLiteral("PAM: ") + detail;
            break;
        }
        qCInfo(lcSystemAuth).noquote() << "[SystemAuth] password refused:" << detail;
        // Only a plain refusal leads to another round. If cancel() came during the check, a wrong
        // password ends in false here, while a right one has already left the loop as true.
        if (result != PamPasswordCheck::Result::Refused || m_cancelWanted)
            break;
        // A wrong password: asked again (PAM's own delay and lock-out rules limit the guessing).
    }
    // Cleared before the signals, so a request made from a slot opens its own prompt.
    m_passwordInFlight = false;
    m_cancelWanted = false;
    emit promptFinished();
    emit passwordOutcome(authenticated);
    // Thrown last, so the prompt is closed and the sharing requests are released first.
    if (failure)
        throw SystemAuthError(*failure);
    co_return authenticated;
}

QCoro::Task<bool> LinuxSystemAuth::authenticate(QString reason, AuthRequestOptions options)
{
    if (co_await hasEnrolledFinger()) {
        const auto matched = co_await verifyFingerprint(reason);
        // A mismatch is final: no password is asked for after it.
        if (matched)
            co_return *matched;
        // The reader could not be used: the password serves unless only biometrics are allowed.
    }
    if (options.biometricOnly || !m_pam.usable(m_config.user))
        co_return false;
    co_return co_await askPassword(reason);
}

void LinuxSystemAuth::submitPassword(const QString &password)
{
    // Ignores a password that nobody asked for, and a second one sent before the first has been
    // taken.
    if (!m_waitingForPassword || !m_pendingPassword.isNull())
        return;
    // A copy of our own, so the check can wipe it.
    m_pendingPassword = QString(password.constData(), password.size());
    // An empty password is an answer too; left null, it would look like no answer.
    if (m_pendingPassword.isNull())
        m_pendingPassword = QStringLiteral("");
    emit passwordAnswered(true);
}

void LinuxSystemAuth::cancel()
{
    // With the prompt still unanswered, this wakes askPassword(), which then returns false.
    if (m_waitingForPassword && m_pendingPassword.isNull())
        emit passwordAnswered(false);
    else if (m_passwordInFlight)
        m_cancelWanted = true;  // a password given is checked; if wrong, it is not asked again
    // Wakes verifyFingerprint(), which maps this text to a refusal; it has no effect once a result
    // is set.
    if (m_verify)
        m_verify->finish(QStringLiteral("cancelled"));
}

} // namespace tavrix

#include "system_auth_linux.moc"
