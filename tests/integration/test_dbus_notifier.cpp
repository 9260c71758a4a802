// The real D-Bus notifier against a notification service that this test owns on the session bus
// (scripts/test runs every test inside a private dbus-run-session).
#include "platform/desktop_notifier.h"
#include "services/notification_service.h"

#include "test_support.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMutex>
#include <QTest>
#include <QThread>

using namespace tavrix;

class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    mutable QMutex mutex;
    QStringList bodies;
    QList<quint32> closed;

public slots:
    quint32 Notify(const QString &, quint32, const QString &, const QString &, const QString &body,
                   const QStringList &, const QVariantMap &, int)
    {
        QMutexLocker l(&mutex);
        bodies.append(body);
        return quint32(bodies.size() + 100);
    }
    void CloseNotification(quint32 id)
    {
        QMutexLocker l(&mutex);
        closed.append(id);
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

class TestDBusNotifier : public QObject
{
    Q_OBJECT

    QThread m_thread;
    FakeNotificationServer *m_server = nullptr;

private slots:
    void initTestCase()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            TAVRIX_SKIP_MISSING("no session bus (run through scripts/test)");
        QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notify-server"));
        QVERIFY(serverBus.isConnected());
        m_server = new FakeNotificationServer;
        m_server->moveToThread(&m_thread);
        m_thread.start();
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY2(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")),
                 "another notification service owns the name");
    }

    void cleanupTestCase()
    {
        if (!m_server)
            return;
        QDBusConnection::disconnectFromBus(QStringLiteral("notify-server"));
        m_thread.quit();
        m_thread.wait();
        delete m_server;
    }

    void showsAndClosesOverDBus()
    {
        DBusDesktopNotifier notifier;
        const auto id = notifier.show(QStringLiteral("Tavrix Notes"), QStringLiteral("Buy milk"));
        QVERIFY(id.has_value());
        QCOMPARE(*id, quint32(101));
        notifier.close(*id);
        QTRY_VERIFY_WITH_TIMEOUT(([this] { QMutexLocker l(&m_server->mutex); return m_server->closed == QList<quint32>{101}; })(), 3000);
        QMutexLocker l(&m_server->mutex);
        QCOMPARE(m_server->bodies, QStringList{QStringLiteral("Buy milk")});
    }

    // A reminder scheduled before a restart of the program is shown after it, through the real notifier.
    void reminderAcrossRestartReachesTheDesktop()
    {
        test::TempProfile profile;
        DateTime now = *DateTime::parse(u"2026-06-01T12:00:00Z");
        {
            NotificationService before(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
            before.scheduleReminder(42, now.addMicroseconds(5LL * 60 * 1000000), QStringLiteral("Standup notes"));
        }
        now = now.addMicroseconds(10LL * 60 * 1000000);
        NotificationService after(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
        after.initialize();
        QMutexLocker l(&m_server->mutex);
        QVERIFY(m_server->bodies.contains(QStringLiteral("Standup notes")));
    }
};

QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "test_dbus_notifier.moc"
