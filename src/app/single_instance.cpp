/*
 * Uses a name on the session bus both as a lock for one profile and as the address of its window.
 * start() claims the name and becomes Primary, or sends its arguments to the owner's CommandLine,
 * which passes them to the handler and returns its text. When the bus cannot be used or the owner
 * gives no proper reply, the outcome is Alone and the caller runs unconnected.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDBusReply>
#include <QLoggingCategory>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "tavrix.instance")

namespace {
const QString kPath = QStringLiteral("/app/tavrix_notes/Instance");
const QString kInterface = QStringLiteral("app.tavrix_notes.Instance");
constexpr int kHandOverTimeoutMs = 15000;
} // namespace

QString SingleInstance::serviceName(const QString &dataDir)
{
    // Bus names allow only [A-Za-z0-9_-] per element: the folder goes in as a digest.
    const QByteArray folder = QDir(dataDir).absolutePath().toUtf8();
    // The 32 hex digits keep 128 bits of the hash. The "p" put before them matters, as an element
    // of a bus name may not begin with a digit.
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("app.tavrix_notes.TavrixNotes.p") + QString::fromLatin1(digest);
}

SingleInstance::Outcome SingleInstance::start(const QString &dataDir, const QStringList &arguments, QString *reply)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Outcome::Alone;
    const QString name = serviceName(dataDir);
    // Exported before the name is claimed, so that a start which finds the name taken also finds
    // the object behind it.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
        qCWarning(lcInstance) << "[Instance] Cannot export the instance object:" << bus.lastError().message();
        return Outcome::Alone;
    }
    // Twice: the owner may end between our claim and our call.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bus.registerService(name))
            return Outcome::Primary;
        QDBusMessage call = QDBusMessage::createMethodCall(name, kPath, kInterface, QStringLiteral("CommandLine"));
        call << arguments;
        // An error reply counts as no answer, just like silence. Two silent attempts hold this
        // start up for 2 x 15000 ms, about 30 seconds.
        const QDBusMessage answer = bus.call(call, QDBus::Block, kHandOverTimeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage) {
            if (reply)
                *reply = answer.arguments().value(0).toString();
            return Outcome::HandedOver;
        }
        qCWarning(lcInstance).noquote() << "[Instance] The open window did not answer:" << answer.errorMessage();
    }
    bus.unregisterObject(kPath);
    return Outcome::Alone;
}

QString SingleInstance::CommandLine(const QStringList &arguments)
{
    // Only this user's own programs may steer the window.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    // A caller whose user the bus cannot tell is refused as well. After sendErrorReply Qt sends no
    // normal reply, so the empty return value does not reach the caller.
    if (!uid.isValid() || uid.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not the owner of this window"));
        return {};
    }
    // Without a handler the empty text is still a valid reply, and the other start counts it as
    // HandedOver.
    return m_handler ? m_handler(arguments) : QString();
}
