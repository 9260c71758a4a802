/*
 * Checks what text a reminder shows, and when the notification service shows, replaces, cancels or
 * restores one. The service gets a fake notifier, which records into lists owned by the test, and
 * a function that tells the time. Most scheduling tests move that time by hand; one uses the real
 * clock and the event loop. Reminders outlive a service through the store in the test's profile,
 * so several services built in turn act as restarts.
 */
#include "platform/desktop_notifier.h"
#include "services/notification_service.h"

#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;

namespace {

// Records notifications instead of showing them. The service owns the notifier and destroys it, so
// the records live in lists of the test, which must outlive the service and can be shared by
// several services in turn.
struct FakeNotifier : DesktopNotifier
{
    QStringList *shown;
    QList<quint32> *closed;
    // Ids count from 1 in each notifier, so the first notification shown through a new service has
    // id 1.
    quint32 next = 1;
    FakeNotifier(QStringList *s, QList<quint32> *c) : shown(s), closed(c) {}
    // Keeps only the body, and returns an id each time, so showing never fails in these tests.
    std::optional<quint32> show(const QString &, const QString &body, const QString & = {}) override
    {
        shown->append(body);
        return next++;
    }
    void close(quint32 id) override { closed->append(id); }
};

// A clock that stands still until a test advances it.
struct Clock
{
    DateTime now = *DateTime::parse(u"2026-06-01T12:00:00Z");
    // The function holds a pointer to this clock, so a service sees later advances. The clock must
    // stay in place for as long as the service may ask for the time.
    std::function<DateTime()> fn() { return [this] { return now; }; }
    // Widened before multiplying: from 36 minutes up, the microseconds no longer fit in a 32-bit
    // int.
    void advanceMinutes(int m) { now = now.addMicroseconds(qint64(m) * 60 * 1000000); }
};

// A negative count gives a time in the past.
DateTime minutesFrom(const DateTime &t, int m) { return t.addMicroseconds(qint64(m) * 60 * 1000000); }

} // namespace

class TestReminders : public QObject
{
    Q_OBJECT

private slots:
    void reminderText_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("ellipsis");
        // A longer text is cut to 47 characters and three dots, 50 in all.
        QTest::newRow("60 characters") << 60 << 50 << true;
        QTest::newRow("51 characters") << 51 << 50 << true;
        // Exactly 50 still fits, so it is neither cut nor given dots.
        QTest::newRow("exactly 50") << 50 << 50 << false;
        QTest::newRow("short") << 5 << 5 << false;
        QTest::newRow("empty") << 0 << 0 << false;
    }

    void reminderText()
    {
        QFETCH(int, length);
        QFETCH(int, expected);
        QFETCH(bool, ellipsis);
        QString content;
        for (int i = 0; i < length; ++i)
            content.append(QChar(u'a' + i % 26));
        const QString text = NotificationService::reminderText(content);
        QCOMPARE(text.size(), expected);
        QCOMPARE(text.endsWith(QLatin1String("...")), ellipsis);
        // For texts shorter than 47 characters, left() returns the whole text, so the same check
        // covers uncut rows.
        QVERIFY(text.startsWith(content.left(47)));
    }

    // Markdown comes out as the plain text a reader sees, on one line.
    void reminderTextIsPlain_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("heading, list, bold") << "## Workout\n\n- point **9**\n- stretch" << "Workout point 9 stretch";
        QTest::newRow("numbered, task, code") << "1. call `Ana`\n2) [x] pay _rent_ ~~now~~" << "call Ana pay _rent_ now";
        // A link leaves its label and an image its alternative text; both targets are dropped.
        QTest::newRow("quote, link, image") << "> see [the plan](https://x.test/p) ![map](m.png)" << "see the plan map";
        QTest::newRow("fence and rule dropped") << "```\ncode line\n```\n***\nafter" << "code line after";
        // Stars and underscores that mark up nothing must survive.
        QTest::newRow("plain text kept") << "2 * 3 = 6, a_b_c" << "2 * 3 = 6, a_b_c";
        // The heading mark goes before the cut. Cutting first would spend two of the 47 places on
        // it and leave only 45 letters.
        QTest::newRow("cut after the marks") << "# " + QString(60, u'x') << QString(47, u'x') + "...";
    }
    void reminderTextIsPlain()
    {
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(NotificationService::reminderText(content), expected);
    }

    void scheduleReplaceCancelAndPast()
    {
        test::TempProfile profile;
        QStringList shown;
        QList<quint32> closed;
        Clock clock;
        NotificationService service(std::make_unique<FakeNotifier>(&shown, &closed), clock.fn());

        service.scheduleReminder(7, minutesFrom(clock.now, 60), QStringLiteral("first"));
        // The same id again replaces the earlier reminder, time and text, so one entry remains.
        service.scheduleReminder(7, minutesFrom(clock.now, 90), QStringLiteral("second"));
        QCOMPARE(service.scheduled().size(), 1);
        QCOMPARE(service.scheduled().value(7).text, QStringLiteral("second"));

        service.scheduleReminder(8, minutesFrom(clock.now, -1), QStringLiteral("past"));
        QVERIFY(!service.scheduled().contains(8));

        // The expected message must be announced before the call that logs it. The test fails if
        // it never comes, so this also checks the log text.
        QTest::ignoreMessage(QtDebugMsg, "[NotificationService] Cancelled reminder 7");
        service.cancelReminder(7);
        QVERIFY(service.scheduled().isEmpty());
        QTest::ignoreMessage(QtDebugMsg, "[NotificationService] Cancelled reminder 99");
        service.cancelReminder(99);  // nothing scheduled: not an error
        // Covers the past reminder too: scheduling it neither keeps it nor shows it at once.
        QVERIFY(shown.isEmpty());
    }

    void firesAtTheDueTime()
    {
        test::TempProfile profile;
        QStringList shown;
        QList<quint32> closed;
        // Uses the real time, because the reminder has to come due while the event loop runs.
        NotificationService service(std::make_unique<FakeNotifier>(&shown, &closed), [] { return DateTime::nowUtc(); });
        QSignalSpy spy(&service, &NotificationService::reminderShown);
        service.initialize();  // opens the store first: on a busy machine that alone can outlast the 30 ms
        service.scheduleReminder(3, DateTime::nowUtc().addMicroseconds(30 * 1000), QStringLiteral("soon"));
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{QStringLiteral("soon")}, 3000);
        QCOMPARE(spy.size(), 1);
        QVERIFY(service.scheduled().isEmpty());
        // The reminder is no longer scheduled, but the service still knows which notification it
        // led to and closes that one, id 1.
        service.cancelReminder(3);  // closes the shown notification
        QCOMPARE(closed, QList<quint32>{1});
    }

    // The program closes before a reminder is due and starts again after it: shown once at start.
    void survivesARestart()
    {
        test::TempProfile profile;
        QStringList shown;
        QList<quint32> closed;
        Clock clock;
        {
            // Destroyed at the end of the scope without cancelling, so both reminders stay in the
            // store.
            NotificationService first(std::make_unique<FakeNotifier>(&shown, &closed), clock.fn());
            first.scheduleReminder(1, minutesFrom(clock.now, 10), QStringLiteral("due while closed"));
            first.scheduleReminder(2, minutesFrom(clock.now, 600), QStringLiteral("later"));
        }
        // Passes the first reminder's 10 minutes but not the second's 600.
        clock.advanceMinutes(30);
        {
            NotificationService second(std::make_unique<FakeNotifier>(&shown, &closed), clock.fn());
            // Overdue reminders are shown during this call, so the check below needs no event
            // loop.
            second.initialize();
            QCOMPARE(shown, QStringList{QStringLiteral("due while closed")});
            QCOMPARE(second.scheduled().keys(), QList<qint64>{2});
        }
        {
            NotificationService third(std::make_unique<FakeNotifier>(&shown, &closed), clock.fn());
            third.initialize();
            // Showing a reminder also removes it from the store, so a further start does not find
            // it.
            QCOMPARE(shown.size(), 1);  // not shown twice
            QCOMPARE(third.scheduled().value(2).text, QStringLiteral("later"));
        }
    }
};

// No display is needed, as the fake notifier draws nothing; the QCoreApplication still provides
// the event loop for the timed test.
QTEST_GUILESS_MAIN(TestReminders)
#include "test_reminders.moc"
