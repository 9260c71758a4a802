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

QCoro::Task<bool> LinuxSystemAuth::hasEnrolledFinger()
{
    if (!m_config.useFingerprint || !m_bus.isConnected() || !m_bus.interface())
        co_return false;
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
    QDBusPendingReply<> claimed = co_await call(path, kDeviceIface, QStringLiteral("Claim"), forUser);
    if (claimed.isError()) {
        qCWarning(lcSystemAuth).noquote() << "[SystemAuth] fingerprint reader busy:" << claimed.error().message();
        co_return std::nullopt;
    }

    auto *watcher = new FprintVerifyWatcher(this);
    m_verify = watcher;
    connect(watcher, &FprintVerifyWatcher::retry, this, &SystemAuthenticator::fingerprintRetry);
    m_bus.connect(m_config.fprintdService, path, kDeviceIface, QStringLiteral("VerifyStatus"), watcher,
                  SLOT(onStatus(QString, bool)));
    emit fingerprintRequested(reason);

    std::optional<bool> outcome;
    const QVariantList anyFinger{QVariant(QStringLiteral("any"))};
    QDBusPendingReply<> started = co_await call(path, kDeviceIface, QStringLiteral("VerifyStart"), anyFinger);
    if (started.isError()) {
        qCWarning(lcSystemAuth).noquote() << "[SystemAuth] VerifyStart failed:" << started.error().message();
    } else {
        if (!watcher->result)
            co_await qCoro(watcher, &FprintVerifyWatcher::finished);
        const QString result = *watcher->result;
        if (result == QLatin1String("verify-match"))
            outcome = true;
        else if (result == QLatin1String("verify-no-match") || result == QLatin1String("cancelled"))
            outcome = false;
        co_await call(path, kDeviceIface, QStringLiteral("VerifyStop"));
    }
    m_bus.disconnect(m_config.fprintdService, path, kDeviceIface, QStringLiteral("VerifyStatus"), watcher,
                     SLOT(onStatus(QString, bool)));
    watcher->deleteLater();
    co_await call(path, kDeviceIface, QStringLiteral("Release"));
    emit promptFinished();
    co_return outcome;
}

QCoro::Task<bool> LinuxSystemAuth::askPassword(QString reason)
{
    m_pendingPassword.clear();
    m_waitingForPassword = true;
    auto answered = qCoro(this, &LinuxSystemAuth::passwordAnswered);
    emit passwordRequested(reason);
    const bool given = co_await answered;
    m_waitingForPassword = false;
    if (!given) {
        emit promptFinished();
        co_return false;
    }
    QString password = std::move(m_pendingPassword);
    m_pendingPassword = QString();
    QString detail;
    const auto result = co_await m_pam.check(m_config.user, std::move(password), &detail);
    emit promptFinished();
    switch (result) {
    case PamPasswordCheck::Result::Success:
        co_return true;
    case PamPasswordCheck::Result::Refused:
    case PamPasswordCheck::Result::Unavailable:
        qCInfo(lcSystemAuth).noquote() << "[SystemAuth] password refused:" << detail;
        co_return false;
    case PamPasswordCheck::Result::SystemError:
        break;
    }
    throw SystemAuthError(QStringLiteral("PAM: ") + detail);
}

QCoro::Task<bool> LinuxSystemAuth::authenticate(QString reason, AuthRequestOptions options)
{
    if (co_await hasEnrolledFinger()) {
        const auto matched = co_await verifyFingerprint(reason);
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
    if (!m_waitingForPassword)
        return;
    m_pendingPassword = password;
    emit passwordAnswered(true);
}

void LinuxSystemAuth::cancel()
{
    if (m_waitingForPassword)
        emit passwordAnswered(false);
    if (m_verify)
        m_verify->finish(QStringLiteral("cancelled"));
}

} // namespace tavrix

#include "system_auth_linux.moc"
