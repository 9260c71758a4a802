/*
 * Checks how many refreshes a sync engine asks of its target on start, on timer ticks, on
 * connection reports and when the server answers again. Each test declares target and monitor
 * before the engine, so the engine is destroyed first and its pointers stay valid. Refresh counts
 * add up within a test, so each expected number includes the earlier steps.
 */
#include "state/sync_engine.h"
#include "platform/connectivity.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tavrix;

namespace {

// Refreshing leaves pending untouched, so a test must set it back to 0 itself to end the timer's
// refreshes.
struct CountingTarget : SyncTarget
{
    int refreshes = 0;
    int pending = 0;
    void requestRefresh() override { ++refreshes; }
    int pendingCount() const override { return pending; }
};

constexpr int kPeriod = 20;

} // namespace

class TestSyncEngine : public QObject
{
    Q_OBJECT

private slots:
    void startRefreshesOnceAndTimerOnlyWhilePending()
    {
        CountingTarget notes;
        FakeConnectivityMonitor net;
        SyncEngine engine(&notes, &net);
        engine.setPeriodMs(kPeriod);
        engine.start();
        QCOMPARE(notes.refreshes, 1);
        QTest::qWait(kPeriod * 4);
        QCOMPARE(notes.refreshes, 1);  // nothing pending: the timer does nothing

        notes.pending = 1;
        // Start gave 1, so reaching 3 takes two more refreshes: a timer that fired only once would
        // fail here.
        QTRY_VERIFY_WITH_TIMEOUT(notes.refreshes >= 3, 2000);
        notes.pending = 0;
        const int settled = notes.refreshes + 1;  // a tick may already be on its way
        QTest::qWait(kPeriod * 4);
        QVERIFY(notes.refreshes <= settled);
    }

    // A report refreshes if it holds any real connection: none alone stays at 1, none with wifi
    // makes 2.
    void connectivityEvents()
    {
        CountingTarget notes;
        FakeConnectivityMonitor net;
        SyncEngine engine(&notes, &net);
        engine.setPeriodMs(60 * 1000);
        engine.start();
        net.report({ConnectionKind::none});
        QCOMPARE(notes.refreshes, 1);
        net.report({ConnectionKind::none, ConnectionKind::wifi});
        QCOMPARE(notes.refreshes, 2);
        net.report({ConnectionKind::ethernet});
        QCOMPARE(notes.refreshes, 3);
    }

    void restartLeavesOneTimerAndOneSubscription()
    {
        CountingTarget notes;
        FakeConnectivityMonitor net;
        SyncEngine engine(&notes, &net);
        engine.setPeriodMs(kPeriod);
        engine.start();
        engine.start();
        engine.start();
        // Starting a running engine refreshes again, so three starts give 3.
        QCOMPARE(notes.refreshes, 3);
        QCOMPARE(engine.findChildren<QTimer *>().size(), 1);
        net.report({ConnectionKind::wifi});
        QCOMPARE(notes.refreshes, 4);  // one subscription, one refresh

        engine.stop();
        QVERIFY(!engine.isRunning());
        QCOMPARE(engine.findChildren<QTimer *>().size(), 0);
        // Pending work and a new connection would each raise the count if the timer or
        // subscription outlived stop().
        notes.pending = 5;
        net.report({ConnectionKind::wifi});
        QTest::qWait(kPeriod * 3);
        QCOMPARE(notes.refreshes, 4);
        engine.stop();  // stopping a stopped engine is fine
    }

    // The server answering again (the live hub connected) refreshes only a running, unheld engine with
    // operations pending.
    void serverReachableSendsWhatIsPending()
    {
        CountingTarget notes;
        FakeConnectivityMonitor net;
        SyncEngine engine(&notes, &net);
        // Operations are pending here, so a short period would add ticks to the counts.
        engine.setPeriodMs(60 * 1000);
        bool held = false;
        // Captured by reference, so later changes to held reach the engine without another
        // setHold().
        engine.setHold([&held] { return held; });
        notes.pending = 2;
        engine.serverReachable();
        QCOMPARE(notes.refreshes, 0);  // stopped
        engine.start();
        QCOMPARE(notes.refreshes, 1);
        engine.serverReachable();
        QCOMPARE(notes.refreshes, 2);
        held = true;
        engine.serverReachable();
        QCOMPARE(notes.refreshes, 2);
        // The hold is lifted so that only the zero pending count can prevent a refresh.
        held = false;
        notes.pending = 0;
        engine.serverReachable();
        QCOMPARE(notes.refreshes, 2);
        engine.stop();
        notes.pending = 1;
        engine.serverReachable();
        QCOMPARE(notes.refreshes, 2);
    }
};

QTEST_GUILESS_MAIN(TestSyncEngine)
#include "test_sync_engine.moc"
