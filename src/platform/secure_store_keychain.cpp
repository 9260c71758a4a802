#include "platform/secure_store_keychain.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

Q_LOGGING_CATEGORY(lcSecureStore, "tavrix.securestore")

namespace tavrix {

namespace {

// Starts the job once the awaiter listens, and waits for its end.
QCoro::Task<void> run(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await finished;
}

// Until the store has once kept or given back a value, any failure means it cannot be used on this
// computer (no backend, a keyring that cannot be opened or unlocked, access refused).
[[noreturn]] void fail(const char *what, const QString &key, const QKeychain::Job &job, bool proven)
{
    const bool unavailable = !proven || job.error() == QKeychain::NoBackendAvailable
                             || job.error() == QKeychain::NotImplemented || job.error() == QKeychain::AccessDeniedByUser
                             || job.error() == QKeychain::AccessDenied;
    // The key name only: values never reach the log.
    const QString message = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(what), key, job.errorString());
    qCWarning(lcSecureStore).noquote() << "[SecureStore]" << message;
    throw SecureStoreError(unavailable ? SecureStoreError::Kind::Unavailable : SecureStoreError::Kind::Failed, message);
}

// QtKeychain reports an unreachable session bus as an ordinary error, so look for a credential service
// on the bus first (running or startable on demand).
bool credentialServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QStringList names = bus.interface()->registeredServiceNames().value();
    names += bus.interface()->activatableServiceNames().value();
    for (const QString &name : names) {
        if (name == QLatin1String("org.freedesktop.secrets") || name.startsWith(QLatin1String("org.kde.kwalletd")))
            return true;
    }
    return false;
}

} // namespace

void KeychainSecureStore::ensureReachable()
{
    if (!m_reachable)
        m_reachable = credentialServiceOnBus();
    if (!*m_reachable) {
        m_reachable.reset();  // look again next time
        throw SecureStoreError(SecureStoreError::Kind::Unavailable,
                               QStringLiteral("no credential service on the session bus"));
    }
}

KeychainSecureStore::KeychainSecureStore(const QString &service) : m_service(service) {}

QString KeychainSecureStore::serviceForProfile(const QString &profile)
{
    return QStringLiteral("tavrix-notes/") + profile;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    ensureReachable();
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail("read", key, *job, m_proven);
    m_proven = true;
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(QString key, QString value)
{
    ensureReachable();
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail("write", key, *job, m_proven);
    m_proven = true;
}

QCoro::Task<void> KeychainSecureStore::remove(QString key)
{
    ensureReachable();
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail("delete", key, *job, m_proven);
}

} // namespace tavrix
