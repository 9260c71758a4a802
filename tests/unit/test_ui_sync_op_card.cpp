// The sync screen's operation card: the retry countdown and the card's lines, against a fixed "now".
#include "l10n/app_strings.h"
#include "models/sync_op.h"
#include "ui/sync/sync_op_card.h"

#include <QTest>

using namespace tavrix;

namespace {

const DateTime kNow = *DateTime::fromFields(2026, 1, 31, 14, 25, 30, 0, true);

DateTime secondsAgo(double seconds) { return kNow.addMicroseconds(-qint64(seconds * 1'000'000)); }

SyncOp tried(int attempts, double secondsAgoTried)
{
    SyncOp op;
    op.type = SyncOpType::update;
    op.localId = 42;
    op.enqueuedAt = kNow;
    op.attempts = attempts;
    op.lastAttemptAt = secondsAgo(secondsAgoTried);
    return op;
}

} // namespace

class TestSyncOpCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TZ", "UTC"); }

    void countdown_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<double>("ago");
        QTest::addColumn<QString>("expected");
        // 5 s wait, 2.5 s past: 2.5 s left, cut to 2.
        QTest::newRow("1 attempt 2.5 s ago") << 1 << 2.5 << "Retry in: ~2s";
        // From 7 attempts the wait is 300 s: 290 s left, 5 minutes rounded up.
        QTest::newRow("7 attempts 10 s ago") << 7 << 10.0 << "Retry in: ~5 min";
        QTest::newRow("30 attempts 10 s ago") << 30 << 10.0 << "Retry in: ~5 min";
        // 80 s wait (5 attempts): 60 s left is a minute, 59 s is seconds.
        QTest::newRow("exactly 60 s left") << 5 << 20.0 << "Retry in: ~1 min";
        QTest::newRow("59 s left") << 5 << 21.0 << "Retry in: ~59s";
        QTest::newRow("61 s left rounds up") << 5 << 19.0 << "Retry in: ~2 min";
        QTest::newRow("6 attempts: 160 s wait") << 6 << 0.0 << "Retry in: ~3 min";
        // Half a second left or half a second past both cut to 0; a whole second past gives none.
        QTest::newRow("0.5 s left") << 1 << 4.5 << "Retry in: ~0s";
        QTest::newRow("0.5 s past") << 1 << 5.5 << "Retry in: ~0s";
        QTest::newRow("1 s past") << 1 << 6.0 << "";
        QTest::newRow("never tried") << 0 << 1.0 << "";
        QTest::newRow("tried in the future") << 2 << -30.0 << "Retry in: ~40s";
    }
    void countdown()
    {
        QFETCH(int, attempts);
        QFETCH(double, ago);
        QFETCH(QString, expected);
        QCOMPARE(SyncOpCard::retryCountdown(tried(attempts, ago), kNow, S(QStringLiteral("en"))), expected);
    }

    void countdownNeedsALastAttempt()
    {
        SyncOp op = tried(3, 1);
        op.lastAttemptAt.reset();
        QCOMPARE(SyncOpCard::retryCountdown(op, kNow, S(QStringLiteral("en"))), QString());
    }

    void lines_data()
    {
        QTest::addColumn<SyncOp>("op");
        QTest::addColumn<QStringList>("expected");

        SyncOp full = tried(1, 2.5);
        full.type = SyncOpType::create;
        full.localId = -17;
        full.serverId = 99;
        full.title = QStringLiteral("Groceries");
        full.lastError = QStringLiteral("Server error (500)");
        QTest::newRow("every line") << full
            << QStringList{"Title: Groceries", "Local ID: -17", "Server ID: 99", "Enqueued At: 2026-01-31 14:25",
                           "Attempts: 1", "Retry in: ~2s", "Last Error: Server error (500)"};

        SyncOp fresh;
        fresh.localId = 5;
        fresh.enqueuedAt = kNow;
        fresh.title = QStringLiteral("   ");
        fresh.lastError = QStringLiteral(" \n");
        QTest::newRow("never tried, blank title and error") << fresh
            << QStringList{"Local ID: 5", "Enqueued At: 2026-01-31 14:25"};

        // Tried long ago: the attempts stay, the countdown is gone.
        SyncOp waited = tried(2, 600);
        QTest::newRow("wait over") << waited << QStringList{"Local ID: 42", "Enqueued At: 2026-01-31 14:25", "Attempts: 2"};
    }
    void lines()
    {
        QFETCH(SyncOp, op);
        QFETCH(QStringList, expected);
        QCOMPARE(SyncOpCard::lines(op, kNow, S(QStringLiteral("en"))), expected);
    }

    // The queueing time is written in local time.
    void enqueuedAtIsLocal()
    {
        qputenv("TZ", "Asia/Tokyo");
        const QString text = SyncOpCard::enqueuedText(kNow);
        qputenv("TZ", "UTC");
        QCOMPARE(text, u"2026-01-31 23:25");
    }

    void headingsByKind()
    {
        const S en(QStringLiteral("en"));
        QCOMPARE(SyncOpCard::heading(SyncOpType::create, en), u"Create new note");
        QCOMPARE(SyncOpCard::heading(SyncOpType::update, en), u"Update note");
        QCOMPARE(SyncOpCard::heading(SyncOpType::delete_, en), u"Delete note");
    }
};

QTEST_GUILESS_MAIN(TestSyncOpCard)
#include "test_ui_sync_op_card.moc"
