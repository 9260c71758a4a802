// The preferences the settings page switches acting on the sync engine and the reminders: the sync
// interval is the engine's period, Wi-Fi only holds its automatic refreshes on a metered connection, and
// reminders are not shown while notifications are off.
#include "platform/connectivity.h"
#include "platform/desktop_notifier.h"
#include "services/notification_service.h"
#include "state/sync_engine.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;

namespace {

struct CountingTarget : SyncTarget
{
    int refreshes = 0;
    int pending = 1;
    void requestRefresh() override { ++refreshes; }
    int pendingCount() const override { return pending; }
};

struct CountingNotifier : DesktopNotifier
{
    QStringList *shown;
    explicit CountingNotifier(QStringList *s) : shown(s) {}
    std::optional<quint32> show(const QString &, const QString &body, const QString & = {}) override
    {
        shown->append(body);
        return 1;
    }
    void close(quint32) override {}
};

} // namespace

class TestSyncPreferences : public QObject
{
    Q_OBJECT

private slots:
    // A new period applies to the running engine, not only to the next start.
    void periodChangesWhileRunning()
    {
        CountingTarget notes;
        FakeConnectivityMonitor net;
        SyncEngine engine(&notes, &net);
        engine.start();
        QCOMPARE(notes.refreshes, 1);
        QTest::qWait(60);
        QCOMPARE(notes.refreshes, 1);  // 300 s
        engine.setPeriodMs(20);
        QTRY_VERIFY_WITH_TIMEOUT(notes.refreshes >= 3, 2000);
        engine.setPeriodMs(60 * 60 * 1000);
        const int now = notes.refreshes;
        QTest::qWait(80);
        QCOMPARE(notes.refreshes, now);
    }

    // Held: neither a reported connection nor the period refreshes; released, both do again.
    void holdStopsAutomaticRefreshes()
    {
        CountingTarget notes;
        FakeConnectivityMonitor net;
        net.metered = true;
        bool wifiOnly = true;
        SyncEngine engine(&notes, &net);
        engine.setHold([&] { return wifiOnly && net.isMetered(); });
        engine.setPeriodMs(20);
        engine.start();
        QCOMPARE(notes.refreshes, 1);  // the start's refresh loads the notes
        net.report({ConnectionKind::mobile});
        QTest::qWait(100);
        QCOMPARE(notes.refreshes, 1);

        net.metered = false;
        net.report({ConnectionKind::wifi});
        QCOMPARE(notes.refreshes, 2);
        net.metered = true;
        wifiOnly = false;
        net.report({ConnectionKind::mobile});
        QCOMPARE(notes.refreshes, 3);
        QTRY_VERIFY_WITH_TIMEOUT(notes.refreshes >= 4, 2000);
    }

    // Off: a reminder that falls due is not shown (and not shown later either); the others stay scheduled.
    void remindersNotShownWhileOff()
    {
        test::TempProfile profile;
        QStringList shown;
        DateTime now = *DateTime::parse(u"2026-06-01T12:00:00Z");
        const auto minutes = [&](int m) { return now.addMicroseconds(qint64(m) * 60 * 1000000); };
        {
            NotificationService first(std::make_unique<CountingNotifier>(&shown), [&] { return now; });
            first.scheduleReminder(1, minutes(10), QStringLiteral("due while off"));
            first.scheduleReminder(2, minutes(600), QStringLiteral("later"));
        }
        now = minutes(30);
        {
            NotificationService off(std::make_unique<CountingNotifier>(&shown), [&] { return now; });
            QSignalSpy spy(&off, &NotificationService::reminderShown);
            off.setShowing(false);
            off.initialize();
            QVERIFY(shown.isEmpty());
            QCOMPARE(spy.count(), 0);
            QCOMPARE(off.scheduled().keys(), QList<qint64>{2});
        }
        {
            NotificationService on(std::make_unique<CountingNotifier>(&shown), [&] { return now; });
            on.initialize();
            QVERIFY(shown.isEmpty());
            now = minutes(600);
            on.scheduleReminder(3, minutes(1), QStringLiteral("next"));
        }
        now = minutes(5);
        NotificationService again(std::make_unique<CountingNotifier>(&shown), [&] { return now; });
        again.initialize();
        QCOMPARE(shown, (QStringList{QStringLiteral("later"), QStringLiteral("next")}));
    }
};

QTEST_GUILESS_MAIN(TestSyncPreferences)
#include "test_sync_preferences.moc"
