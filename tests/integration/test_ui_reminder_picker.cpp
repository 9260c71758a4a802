// The reminder a person sets on a note: the quick choices' times at a given now, and the change sent over
// the stand-in server (the due date with the reminder flag), queued while the server is down, and removed.
#include "notes_fixtures.h"
#include "cache/sync_queue.h"
#include "state/notes_controller.h"
#include "ui/notes/reminder_picker.h"

#include "dev_server.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavrix;

// Checks ReminderPicker in two ways: its time arithmetic at a given now, and its changes as they
// travel through NotesController to a local server. The network tests share one server and one
// account, but each builds its own signed-in notes and its own picker. A reminder change starts
// with a call that tells whether it was accepted, ends with a signal, and is then read back from
// the picker and from the server or the queue. One test stops the server, so init() makes sure
// before each test that it runs.
Q_DECLARE_METATYPE(ReminderPicker::QuickChoice)

namespace {

// The text carries no offset, so Qt reads it as local time. Comparisons with what the server holds
// therefore go by instant, not by text.
QDateTime local(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

} // namespace

class TestReminderPicker : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    // Made once and used again after a restart: offlineIsQueuedThenSent reads its note with this
    // account after stopping and starting the server, so accounts have to outlive a stop.
    test::DevServer::Account m_alice;

private slots:
    void initTestCase()
    {
        // On failure QVERIFY returns from this function and Qt Test runs none of the tests, so
        // they need not check for a missing server or token themselves.
        QVERIFY(m_server.start());
        m_alice = m_server.createUser(QStringLiteral("alice"));
        QVERIFY(!m_alice.token.isEmpty());
    }

    void init()
    {
        // offlineIsQueuedThenSent stops the server and may fail before it starts it again; the
        // next test still gets a running one.
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
    }

    void quickTimes_data()
    {
        QTest::addColumn<QString>("now");
        // A column of this type works through the metatype declared at the top, and QFETCH has to
        // name the same type.
        QTest::addColumn<ReminderPicker::QuickChoice>("choice");
        QTest::addColumn<QString>("expected");  // empty: not offered
        using R = ReminderPicker;
        // 2026-06-03 is a Wednesday.
        QTest::newRow("later, mid-morning") << "2026-06-03T10:20:00" << R::LaterToday << "2026-06-03T13:00:00";
        // The expected times fit now plus three hours, cut to the full hour: 10:20 gives 13:20 and
        // so 13:00, while 12:00 gives 15:00 with nothing to cut.
        QTest::newRow("later, on the hour") << "2026-06-03T12:00:00" << R::LaterToday << "2026-06-03T15:00:00";
        QTest::newRow("later, last offered") << "2026-06-03T18:59:00" << R::LaterToday << "2026-06-03T21:00:00";
        // One minute decides: 18:59 leads to 21:59, cut to 21:00, but 19:00 leads to 22:00, which
        // is no longer offered. From 23:30 the sum would fall on the next day.
        QTest::newRow("later, too late") << "2026-06-03T19:00:00" << R::LaterToday << "";
        QTest::newRow("later, near midnight") << "2026-06-03T23:30:00" << R::LaterToday << "";
        QTest::newRow("tomorrow, morning") << "2026-06-03T08:00:00" << R::TomorrowMorning << "2026-06-04T09:00:00";
        QTest::newRow("tomorrow, month end") << "2026-06-30T22:00:00" << R::TomorrowMorning << "2026-07-01T09:00:00";
        QTest::newRow("tomorrow, year end") << "2026-12-31T10:00:00" << R::TomorrowMorning << "2027-01-01T09:00:00";
        QTest::newRow("next week, Wednesday") << "2026-06-03T10:00:00" << R::NextWeek << "2026-06-08T09:00:00";
        QTest::newRow("next week, Monday") << "2026-06-08T08:00:00" << R::NextWeek << "2026-06-15T09:00:00";
        // The choice means the coming Monday at 09:00, but on a Sunday that would equal the
        // tomorrow choice, so 7 June gives the 15th and not the 8th. On a Monday it is a full week
        // on.
        QTest::newRow("next week, Sunday") << "2026-06-07T20:00:00" << R::NextWeek << "2026-06-15T09:00:00";
        QTest::newRow("next week, Saturday") << "2026-06-06T20:00:00" << R::NextWeek << "2026-06-08T09:00:00";
    }

    void quickTimes()
    {
        QFETCH(QString, now);
        QFETCH(ReminderPicker::QuickChoice, choice);
        QFETCH(QString, expected);
        const QDateTime at = QDateTime::fromString(now, Qt::ISODate);
        const auto when = ReminderPicker::quickTime(choice, at);
        if (expected.isEmpty()) {
            QVERIFY(!when);
        } else {
            QVERIFY(when);
            QCOMPARE(*when, QDateTime::fromString(expected, Qt::ISODate));
        }

        // The picker offers the same times, in order, at an injected now.
        ReminderPicker picker;
        // The clock is replaced before quickChoices() is read, so the list does not depend on when
        // the test runs.
        picker.setClock([at] { return at; });
        QList<int> offered;
        for (const QVariant &v : picker.quickChoices()) {
            const auto row = v.value<QuickReminder>();
            offered << row.choice;
            if (row.choice == int(choice))
                QCOMPARE(row.when, *when);
        }
        QCOMPARE(offered.contains(int(choice)), !expected.isEmpty());
        // Only the later choice may drop out; the other two close the list at each tested now, in
        // this order.
        QCOMPARE(offered.mid(offered.size() - 2), (QList<int>{ReminderPicker::TomorrowMorning, ReminderPicker::NextWeek}));
    }

    void setSendsDueDateAndFlag()
    {
        test::SignedInNotes d(m_server, m_alice);
        const auto stored = test::await(d.notes.addNote(test::draft(QStringLiteral("Dentist"))));
        // A positive id means the server stored the note; one made offline gets a negative id.
        QVERIFY(stored && stored->id > 0);

        ReminderPicker picker;
        picker.setController(&d.notes);
        QVERIFY(!picker.hasReminder(stored->id));
        // The spy has to exist before the call, or the signal could pass unseen.
        QSignalSpy finished(&picker, &ReminderPicker::finished);
        const QDateTime when = local("2030-04-02T09:30:00");
        QVERIFY(picker.setReminder(stored->id, when));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().at(0).toBool(), true);

        const QCborMap onServer = test::serverNote(m_server, m_alice, stored->id);
        QCOMPARE(onServer.value(QStringLiteral("isReminderSet")).toBool(), true);
        const auto due = DateTime::parse(onServer.value(QStringLiteral("dueDate")).toString());
        QVERIFY(due);
        // Compared as milliseconds since the epoch, because the server's text may express the same
        // instant in another time zone.
        QCOMPARE(due->toQDateTime().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
        QVERIFY(picker.hasReminder(stored->id));
        QCOMPARE(picker.dueOf(stored->id), when);
        // Nothing else of the note changed.
        QCOMPARE(onServer.value(QStringLiteral("title")).toString(), QStringLiteral("Dentist"));
        QCOMPARE(onServer.value(QStringLiteral("content")).toString(), QStringLiteral("body"));

        // Removing it takes the flag and the date away on the server.
        finished.clear();
        QVERIFY(picker.removeReminder(stored->id));
        QVERIFY(finished.wait(5000));
        const QCborMap removed = test::serverNote(m_server, m_alice, stored->id);
        QCOMPARE(removed.value(QStringLiteral("isReminderSet")).toBool(), false);
        // Either form counts as no date: the key sent with null, or the key left out.
        QVERIFY(removed.value(QStringLiteral("dueDate")).isNull() || removed.value(QStringLiteral("dueDate")).isUndefined());
        QVERIFY(!picker.hasReminder(stored->id));
        QVERIFY(!picker.dueOf(stored->id).isValid());
    }

    void offlineIsQueuedThenSent()
    {
        test::SignedInNotes d(m_server, m_alice);
        const auto stored = test::await(d.notes.addNote(test::draft(QStringLiteral("Call the bank"))));
        QVERIFY(stored && stored->id > 0);
        m_server.stop();

        ReminderPicker picker;
        picker.setController(&d.notes);
        QSignalSpy finished(&picker, &ReminderPicker::finished);
        const QDateTime when = local("2030-05-06T08:00:00");
        QVERIFY(picker.setReminder(stored->id, when));
        QVERIFY(finished.wait(10000));
        // With the server stopped the change must end up as one update in the queue, carrying both
        // the flag and the date.
        const QList<SyncOp> ops = SyncQueue::readAll();
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ops.first().type, SyncOpType::update);
        QVERIFY(ops.first().isReminderSet);
        QVERIFY(ops.first().dueDate);
        QCOMPARE(ops.first().dueDate->toQDateTime().toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
        // The picker answers from the local notes, so the reminder shows before the server knows
        // of it.
        QVERIFY(picker.hasReminder(stored->id));

        QVERIFY(m_server.start());
        // No separate sync call: the refresh itself is expected to empty the queue.
        test::await(d.notes.refresh());
        QCOMPARE(d.notes.pendingCount(), 0);
        QCOMPARE(test::serverNote(m_server, m_alice, stored->id).value(QStringLiteral("isReminderSet")).toBool(), true);
    }

    void refusesWhatCannotBeSet()
    {
        test::SignedInNotes d(m_server, m_alice);
        ReminderPicker picker;
        QVERIFY(!picker.setReminder(1, local("2030-01-01T09:00:00")));  // no controller
        picker.setController(&d.notes);
        QVERIFY(!picker.setReminder(987654, local("2030-01-01T09:00:00")));  // no such note
        const auto stored = test::await(d.notes.addNote(test::draft(QStringLiteral("Kept"))));
        QVERIFY(stored);
        // An invalid date is refused even for an existing note, and the refusal leaves that note
        // without a reminder.
        QVERIFY(!picker.setReminder(stored->id, QDateTime()));
        QVERIFY(!picker.hasReminder(stored->id));
    }

    void calendarDayCreatesNoteDueThatDay()
    {
        test::SignedInNotes d(m_server, m_alice);
        ReminderPicker picker;
        picker.setController(&d.notes);
        QSignalSpy created(&picker, &ReminderPicker::created);
        picker.addNoteDueOn(QDate(2030, 7, 14), QStringLiteral("14 July"));
        QVERIFY(created.wait(5000));
        // The signal carries the id as a double; whole numbers up to 2^53 pass through that
        // unchanged.
        const qint64 id = qint64(created.first().at(0).toDouble());
        QCOMPARE(picker.dueOf(double(id)).date(), QDate(2030, 7, 14));
        // A due date alone is not a reminder: the date is set here, the flag is not.
        QVERIFY(!picker.hasReminder(double(id)));
        const QCborMap onServer = test::serverNote(m_server, m_alice, id);
        QCOMPARE(onServer.value(QStringLiteral("title")).toString(), QStringLiteral("14 July"));
        QVERIFY(!onServer.value(QStringLiteral("dueDate")).toString().isEmpty());
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestReminderPicker)
#include "test_ui_reminder_picker.moc"
