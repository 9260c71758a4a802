// The durations the program is built with and that users and the server rely on: the hub's reconnection
// waits (given up after the fourth) and keep-alive, the sync engine's period, the search delay and the
// REST client's time-outs. Tests elsewhere shorten them; here the defaults themselves are held.
#include "services/api_service.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"
#include "state/sync_engine.h"

#include <QTest>

using namespace tavrix;

Q_DECLARE_METATYPE(QList<qint64>)

namespace {

QList<qint64> ms(std::chrono::milliseconds d) { return {qint64(d.count())}; }
QList<qint64> ms(int d) { return {d}; }

} // namespace

class TestFixedTimings : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data()
    {
        QTest::addColumn<QList<qint64>>("actual");
        QTest::addColumn<QList<qint64>>("expectedMs");

        const HubTimings hub;
        QList<qint64> waits;
        for (int w : hub.reconnectDelaysMs)
            waits << w;
        QTest::newRow("hub reconnection waits, then given up") << waits << QList<qint64>{0, 2000, 10000, 30000};
        QTest::newRow("hub keep-alive ping") << ms(hub.keepAliveMs) << QList<qint64>{15000};
        QTest::newRow("hub silent for this long is lost") << ms(hub.serverTimeoutMs) << QList<qint64>{30000};

        SyncEngine engine(nullptr, nullptr);
        QTest::newRow("sync engine period") << ms(engine.periodMs()) << QList<qint64>{300000};

        QTest::newRow("notes search delay") << ms(NotesController::Timing{}.searchDelay) << QList<qint64>{350};

        const ApiTimeouts api = ApiService().timeouts();
        QTest::newRow("connect time-out") << ms(api.connect) << QList<qint64>{30000};
        QTest::newRow("send time-out") << ms(api.send) << QList<qint64>{30000};
        QTest::newRow("receive time-out") << ms(api.receive) << QList<qint64>{30000};
        QTest::newRow("account deletion send time-out") << ms(api.deleteAccountSend) << QList<qint64>{15000};
        QTest::newRow("account deletion receive time-out") << ms(api.deleteAccountReceive) << QList<qint64>{15000};
    }

    void defaults()
    {
        QFETCH(QList<qint64>, actual);
        QFETCH(QList<qint64>, expectedMs);
        QCOMPARE(actual, expectedMs);
    }
};

QTEST_GUILESS_MAIN(TestFixedTimings)
#include "test_fixed_timings.moc"
