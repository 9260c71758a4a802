/*
 * Shows and closes notifications over D-Bus and passes the service's signals back to the program.
 * show and close each make a new interface object, while one Listener stays subscribed for the
 * notifier's lifetime and calls the handlers set through the base class. The id that show returns
 * is the one those handlers receive and close expects.
 */
#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifier, "tavrix.notifier")

namespace tavrix {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

QDBusInterface notifications()
{
    return QDBusInterface(kService, kPath, kService, QDBusConnection::sessionBus());
}
} // namespace

// Receives the notification service's signals; any sender, so that a restarted program still hears about
// notifications an earlier run showed when the service broadcasts them.
class DBusDesktopNotifier::Listener : public QObject
{
    Q_OBJECT
public:
    explicit Listener(DBusDesktopNotifier *owner) : m_owner(owner)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // The slot signatures must match the D-Bus argument types, or the connection fails.
        bus.connect(QString(), kPath, kService, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint,QString)));
        bus.connect(QString(), kPath, kService, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint,uint)));
    }

public slots:
    void actionInvoked(uint id, const QString &action)
    {
        // "default" is a click on the notification itself and "open" its button; both count as
        // activation.
        if ((action == u"default" || action == u"open") && m_owner->m_activated)
            m_owner->m_activated(id);
    }
    void notificationClosed(uint id, uint /*reason*/)
    {
        if (m_owner->m_closed)
            m_owner->m_closed(id);
    }

private:
    // Not owned; the notifier holds this listener in a unique_ptr and so outlives it.
    DBusDesktopNotifier *m_owner;
};

DBusDesktopNotifier::DBusDesktopNotifier() : m_listener(std::make_unique<Listener>(this)) {}

// Defined here because the unique_ptr needs the complete Listener type to delete it.
DBusDesktopNotifier::~DBusDesktopNotifier() = default;

std::optional<quint32> DBusDesktopNotifier::show(const QString &title, const QString &body, const QString &openLabel)
{
    QDBusInterface iface = notifications();
    if (!iface.isValid()) {
        qCWarning(lcNotifier) << "[NotificationService] No notification service on the session bus";
        return std::nullopt;
    }
    QStringList actions;
    // The list alternates key and label, so one label gives two actions and four entries.
    if (!openLabel.isEmpty())
        actions = {QStringLiteral("default"), openLabel, QStringLiteral("open"), openLabel};
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry)}};
    // Id 0 replaces no earlier notification, and -1 leaves the timeout to the service. The
    // explicit integer types keep the D-Bus signature right. The call waits for the reply, which
    // carries the new id.
    const QDBusReply<quint32> reply =
        iface.call(QStringLiteral("Notify"), QStringLiteral("Tavrix Notes"), quint32(0),
                   QString::fromLatin1(kIconName), title, body, actions, hints, qint32(-1));
    if (!reply.isValid()) {
        qCWarning(lcNotifier) << "[NotificationService] Notify failed:" << reply.error().message();
        return std::nullopt;
    }
    return reply.value();
}

void DBusDesktopNotifier::close(quint32 platformId)
{
    QDBusInterface iface = notifications();
    // NoBlock sends the request without waiting, so a failed close goes unnoticed.
    if (iface.isValid())
        iface.call(QDBus::NoBlock, QStringLiteral("CloseNotification"), platformId);
}

} // namespace tavrix

#include "desktop_notifier.moc"
