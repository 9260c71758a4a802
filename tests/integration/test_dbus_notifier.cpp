// The real D-Bus notifier against a notification service that this test owns on the session bus
// (scripts/test runs every test inside a private dbus-run-session).
#include "l10n/app_strings.h"
#include "platform/desktop_notifier.h"
#include "services/notification_service.h"

#include "test_support.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace tavrix;

// Plays the desktop's notification service. It lives in its own thread, so it can answer Notify
// while the test thread is still inside show(). The class info sets the interface name its slots
// are exported under.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Guards the fields below: the slots write them in the server thread while the tests read them
    // from the test thread.
    mutable QMutex mutex;
    // bodies, summaries and appNames grow together, so one index describes one notification. They
    // are not cleared between tests, which is why later tests look their entries up by body.
    QStringList bodies;
    QStringList summaries;
    QStringList appNames;
    QList<quint32> closed;
    QStringList lastActions;
    QString lastIcon;
    QVariantMap lastHints;

public slots:
    // The two unnamed parameters are ignored, so a call meant to replace an earlier notification
    // is recorded as a new one.
    quint32 Notify(const QString &appName, quint32, const QString &icon, const QString &summary, const QString &body,
                   const QStringList &actions, const QVariantMap &hints, int)
    {
        QMutexLocker l(&mutex);
        bodies.append(body);
        summaries.append(summary);
        appNames.append(appName);
        lastActions = actions;
        lastIcon = icon;
        lastHints = hints;
        // Ids follow the position in bodies: index 0 gets 101, index 3 gets 104. The tests turn an
        // index back into an id the same way.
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
        // A named connection separate from the shared sessionBus(); emitFromServer() and
        // cleanupTestCase() find it again by this name.
        QDBusConnection serverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("notify-server"));
        QVERIFY(serverBus.isConnected());
        m_server = new FakeNotificationServer;
        m_server->moveToThread(&m_thread);
        m_thread.start();
        // The object is registered before the name is claimed, so whoever finds the name also
        // finds an object that answers.
        QVERIFY(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_server,
                                         QDBusConnection::ExportAllSlots));
        QVERIFY2(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")),
                 "another notification service owns the name");
    }

    void cleanupTestCase()
    {
        // Still null if initTestCase() stopped at a connection check; the thread was not started
        // then either.
        if (!m_server)
            return;
        // Leaving the bus first stops new calls. The object may be deleted from this thread only
        // once its own thread has finished.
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
        // Holds only while this is the first test to show a notification; one placed before it
        // would shift the id and add to bodies.
        QCOMPARE(*id, quint32(101));
        notifier.close(*id);
        // The close may reach the server after close() returns, so this polls. The lock is
        // released between polls to let CloseNotification() in.
        QTRY_VERIFY_WITH_TIMEOUT(([this] { QMutexLocker l(&m_server->mutex); return m_server->closed == QList<quint32>{101}; })(), 3000);
        QMutexLocker l(&m_server->mutex);
        QCOMPARE(m_server->bodies, QStringList{QStringLiteral("Buy milk")});
    }

    // A reminder scheduled before a restart of the program is shown after it, through the real notifier.
    void reminderAcrossRestartReachesTheDesktop()
    {
        test::TempProfile profile;
        // The services read this variable by reference, so assigning to it moves their time.
        DateTime now = *DateTime::parse(u"2026-06-01T12:00:00Z");
        {
            NotificationService before(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
            // Due at 12:05, and the next at 12:06. The clock later stands at 12:10, so both are
            // overdue when the second service starts.
            before.scheduleReminder(42, now.addMicroseconds(5LL * 60 * 1000000),
                                    NotificationService::reminderText(QStringLiteral("## Standup\n\n- notes **9**")),
                                    QStringLiteral("Daily standup"));
            before.scheduleReminder(43, now.addMicroseconds(6LL * 60 * 1000000), QStringLiteral("No title"), QString());
        }
        now = now.addMicroseconds(10LL * 60 * 1000000);
        NotificationService after(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
        after.initialize();
        // Locked only after initialize(), since Notify() needs the same mutex.
        QMutexLocker l(&m_server->mutex);
        // The note's title is the summary (untitled: the language's word), the plain text the body.
        const qsizetype at = m_server->bodies.indexOf(QStringLiteral("Standup notes 9"));
        QVERIFY(at >= 0);
        QCOMPARE(m_server->summaries.at(at), QStringLiteral("Daily standup"));
        QCOMPARE(m_server->appNames.at(at), QStringLiteral("Tavrix Notes"));
        const qsizetype untitled = m_server->bodies.indexOf(QStringLiteral("No title"));
        QVERIFY(untitled >= 0);
        QCOMPARE(m_server->summaries.at(untitled), S::of().untitled());
    }

    // Activating a reminder (its "open" action or the notification itself) asks for its note, also in a
    // later run of the program; another program's notification and one closed meanwhile ask for nothing.
    void activatingAReminderAsksForItsNote()
    {
        test::TempProfile profile;
        DateTime now = *DateTime::parse(u"2026-06-01T12:00:00Z");
        const auto later = [&] { now = now.addMicroseconds(10LL * 60 * 1000000); };
        quint32 first = 0, second = 0;
        {
            NotificationService shown(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
            shown.scheduleReminder(7, now.addMicroseconds(60LL * 1000000), QStringLiteral("Call back"));
            shown.scheduleReminder(8, now.addMicroseconds(120LL * 1000000), QStringLiteral("Pay rent"));
            later();
            NotificationService afterRestart(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
            afterRestart.initialize();
            QMutexLocker l(&m_server->mutex);
            // A missing body gives -1 + 101 = 100, which the check for more than 100 catches.
            first = quint32(m_server->bodies.indexOf(QStringLiteral("Call back")) + 101);
            second = quint32(m_server->bodies.indexOf(QStringLiteral("Pay rent")) + 101);
            QVERIFY(first > 100 && second > 100);
            // The list alternates key and label, so four entries are two actions, with keys at 0
            // and 2.
            QCOMPARE(m_server->lastActions.size(), 4);
            QCOMPARE(m_server->lastActions.at(0), QStringLiteral("default"));
            QCOMPARE(m_server->lastActions.at(2), QStringLiteral("open"));
            QVERIFY(!m_server->lastActions.at(3).isEmpty());
            QCOMPARE(m_server->lastIcon, QStringLiteral("tavrix-notes"));
            QCOMPARE(m_server->lastHints.value(QStringLiteral("desktop-entry")).toString(),
                     QStringLiteral("app.tavrix_notes.TavrixNotes"));
        }
        // A third run, as after another restart.
        NotificationService service(std::make_unique<DBusDesktopNotifier>(), [&] { return now; });
        QSignalSpy opened(&service, &NotificationService::openRequested);
        // The second notification is closed before its action is invoked, so that action must ask
        // for nothing. The one valid request goes last: signals from one connection arrive in
        // order, so the others have been delivered before it.
        emitFromServer("NotificationClosed", {QVariant::fromValue(second), QVariant::fromValue(2u)});
        emitFromServer("ActionInvoked", {QVariant::fromValue(quint32(999)), QStringLiteral("open")});
        emitFromServer("ActionInvoked", {QVariant::fromValue(second), QStringLiteral("default")});
        emitFromServer("ActionInvoked", {QVariant::fromValue(first), QStringLiteral("open")});
        QVERIFY(opened.wait(3000));
        QTest::qWait(200);  // the others, had they asked, would be here by now
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toLongLong(), 7);
        // Handled once.
        emitFromServer("ActionInvoked", {QVariant::fromValue(first), QStringLiteral("default")});
        QVERIFY(!opened.wait(300));
    }

private:
    // Sends from the connection that owns the service name. Argument types matter: ids must be
    // quint32 to be marshalled as unsigned. A failed check here leaves only this helper, and the
    // calling test runs on.
    void emitFromServer(const char *name, const QVariantList &arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QLatin1String(name));
        signal.setArguments(arguments);
        QVERIFY(QDBusConnection(QStringLiteral("notify-server")).send(signal));
    }
};

QTEST_GUILESS_MAIN(TestDBusNotifier)
#include "test_dbus_notifier.moc"
