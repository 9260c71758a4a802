#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifier, "tavrix.notifier")

namespace tavrix {

namespace {
QDBusInterface notifications()
{
    return QDBusInterface(QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/org/freedesktop/Notifications"),
                          QStringLiteral("org.freedesktop.Notifications"), QDBusConnection::sessionBus());
}
} // namespace

std::optional<quint32> DBusDesktopNotifier::show(const QString &title, const QString &body)
{
    QDBusInterface iface = notifications();
    if (!iface.isValid()) {
        qCWarning(lcNotifier) << "[NotificationService] No notification service on the session bus";
        return std::nullopt;
    }
    const QDBusReply<quint32> reply =
        iface.call(QStringLiteral("Notify"), QStringLiteral("Tavrix Notes"), quint32(0),
                   QStringLiteral("tavrix-notes"), title, body, QStringList(), QVariantMap(), qint32(-1));
    if (!reply.isValid()) {
        qCWarning(lcNotifier) << "[NotificationService] Notify failed:" << reply.error().message();
        return std::nullopt;
    }
    return reply.value();
}

void DBusDesktopNotifier::close(quint32 platformId)
{
    QDBusInterface iface = notifications();
    if (iface.isValid())
        iface.call(QDBus::NoBlock, QStringLiteral("CloseNotification"), platformId);
}

} // namespace tavrix
