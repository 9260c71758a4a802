// The dashboard's figures from a fixed set of notes and a fixed now, in a zone east of UTC (Asia/Tokyo,
// UTC+9) so that a local day and a UTC day differ.
#include "ui/dashboard/dashboard_figures.h"
#include "models/local_days.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTest>

#include <ctime>

using namespace tavrix;

namespace {

// Times are counted in microseconds. The LL suffix makes the whole chain 64-bit: a day is
// 86,400,000,000, far beyond a 32-bit int.
constexpr qint64 kMinute = 60LL * 1'000'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// The last argument of fromFields selects local time (false) or UTC (true). The result is
// dereferenced at once, so pass only fields that form a real date and time.
DateTime local(int y, int mo, int d, int h = 12, int mi = 0)
{
    return *DateTime::fromFields(y, mo, d, h, mi, 0, 0, false);
}
DateTime utc(int y, int mo, int d, int h = 12, int mi = 0)
{
    return *DateTime::fromFields(y, mo, d, h, mi, 0, 0, true);
}

// Sunday 2026-03-15 12:00 in Tokyo (03:00 UTC).
const DateTime &now()
{
    // Built on the first call, and that comes after initTestCase has set the zone. As a constant
    // at namespace scope it would be created before main, under whatever zone the machine uses.
    static const DateTime n = local(2026, 3, 15, 12, 0);
    return n;
}

Note note(qint64 id, const DateTime &createdAt)
{
    Note n;
    n.id = id;
    n.title = QStringLiteral("n%1").arg(id);
    n.createdAt = createdAt;
    return n;
}

// Created at the fixed now, so the category is the only thing, apart from id and title, that
// differs between such notes. nullopt means that the note has no category at all.
Note withCategory(qint64 id, const std::optional<QString> &category)
{
    Note n = note(id, now());
    n.categoryId = category;
    return n;
}

Note withDevice(qint64 id, const std::optional<QString> &device)
{
    Note n = note(id, now());
    n.deviceName = device;
    return n;
}

// Passes the same list as the visible notes and as all notes held; categoriesCountAllNotes builds
// its input by hand because it needs the two to differ. A fresh calculator each time keeps one
// result from leaking into the next.
DashboardFigures compute(const QList<Note> &notes)
{
    DashboardCalculator calculator;
    return calculator.compute({notes, notes, 0, 0, 0, 0}, now());
}

// Writes rows as "key=count" in their given order, so one comparison covers keys, counts and
// sorting. An empty key shows as "=2".
QList<QString> keys(const QList<DashboardFigures::Count> &rows)
{
    QList<QString> out;
    for (const auto &r : rows)
        out << QStringLiteral("%1=%2").arg(r.key).arg(r.count);
    return out;
}

} // namespace

// The zone is an environment setting of the whole process, shared by the test functions. A test
// that changes it has to put Asia/Tokyo back before it returns.
class TestDashboardFigures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Tokyo");
        // The C library reads TZ again on this call; setting the variable alone might not take
        // effect.
        tzset();
        // Fails early if the machine has no data for this zone. Qt then skips the remaining tests,
        // which would otherwise report many confusing day differences.
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 9 * 3600);
    }

    // One note created at the given time: does it count as new, as created today, and in which column of
    // the 14-day chart (-1: none)?
    void creationTimes_data()
    {
        QTest::addColumn<DateTime>("createdAt");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("today");
        QTest::addColumn<int>("activityColumn");
        const qint64 n = now().microsecondsSinceEpoch();
        // The flag sets whether the resulting value counts as UTC or as local; the instant is the
        // same either way.
        auto at = [](qint64 us, bool utc) { return DateTime::fromMicrosecondsSinceEpoch(us, utc); };
        QTest::newRow("now") << now() << true << true << 13;
        // The limit for "new" is strict: one minute inside the seven days counts, exactly seven
        // days does not. Both fall on 8 March, six days after the first column's 2 March, hence
        // column 6 in both rows.
        QTest::newRow("6 days 23:59 ago") << at(n - 7 * kDay + kMinute, false) << true << false << 6;
        QTest::newRow("exactly 7 days ago") << at(n - 7 * kDay, false) << false << false << 6;
        // There is no upper limit for "new", so a date in the future counts, but it has no column
        // in the chart.
        QTest::newRow("a year in the future") << at(n + 365 * kDay, false) << true << false << -1;
        QTest::newRow("13 days ago, first column") << local(2026, 3, 2, 0, 0) << false << false << 0;
        // One minute before the row above, yet already on 1 March, so it leaves the chart: the
        // columns follow calendar days, not 24-hour steps back from now.
        QTest::newRow("14 days ago, off the chart") << local(2026, 3, 1, 23, 59) << false << false << -1;
        // 2026-03-14 20:00 UTC is 05:00 on the 15th in Tokyo: today on the chart (local), but its stored
        // date is the 14th, so not "created today".
        QTest::newRow("UTC evening before") << utc(2026, 3, 14, 20, 0) << true << false << 13;
        // 2026-03-15 01:00 UTC is 10:00 on the 15th in Tokyo, stored date the 15th.
        QTest::newRow("UTC early today") << utc(2026, 3, 15, 1, 0) << true << true << 13;
        // 2026-03-15 00:30 local is 2026-03-14 15:30 UTC.
        QTest::newRow("local just after midnight") << local(2026, 3, 15, 0, 30) << true << true << 13;
        QTest::newRow("local just before midnight") << local(2026, 3, 14, 23, 59) << true << false << 12;
    }
    void creationTimes()
    {
        QFETCH(DateTime, createdAt);
        QFETCH(bool, isNew);
        QFETCH(bool, today);
        QFETCH(int, activityColumn);
        const DashboardFigures f = compute({note(1, createdAt)});
        QCOMPARE(f.newNotes, isNew ? 1 : 0);
        QCOMPARE(f.createdToday, today ? 1 : 0);
        // Goes through every column, so the note has to appear in the expected one and nowhere
        // else; with -1 no index matches and all have to be zero.
        for (int i = 0; i < DashboardFigures::kActivityDays; ++i)
            QCOMPARE(f.activity[i], i == activityColumn ? 1 : 0);
        QCOMPARE(f.activityMax, activityColumn >= 0 ? 1 : 0);
        QCOMPARE(LocalDays::toDate(f.activityDays.back()), QDate(2026, 3, 15));
        QCOMPARE(LocalDays::toDate(f.activityDays.front()), QDate(2026, 3, 2));
    }

    // One note due at now + offset, with or without the reminder flag.
    void dueDates_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("reminder");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<int>("upcoming");
        QTest::addColumn<int>("weekly");
        QTest::addColumn<int>("monthly");
        QTest::newRow("an hour ago") << -kHour << true << 1 << 0 << 0 << 0;
        // Now itself is neither overdue nor upcoming, and no plan counts it: both sides compare
        // strictly.
        QTest::newRow("exactly now") << qint64(0) << true << 0 << 0 << 0 << 0;
        QTest::newRow("in a minute") << kMinute << true << 0 << 1 << 1 << 1;
        // Without the flag a note is missing from upcoming but stays in the weekly and monthly
        // plans. Overdue depends on the flag as well, as the next row shows.
        QTest::newRow("in a minute, no reminder") << kMinute << false << 0 << 0 << 1 << 1;
        QTest::newRow("an hour ago, no reminder") << -kHour << false << 0 << 0 << 0 << 0;
        // The week's end is exclusive: at exactly 7 days the note leaves weekly, and one
        // microsecond less puts it back. The 30-day limit of monthly works the same way.
        QTest::newRow("in exactly 7 days") << 7 * kDay << true << 0 << 1 << 0 << 1;
        QTest::newRow("just under 7 days") << 7 * kDay - 1 << true << 0 << 1 << 1 << 1;
        QTest::newRow("in exactly 30 days") << 30 * kDay << false << 0 << 0 << 0 << 0;
        QTest::newRow("just under 30 days") << 30 * kDay - 1 << false << 0 << 0 << 0 << 1;
    }
    void dueDates()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, reminder);
        Note n = note(1, now());
        // The due date is stored as UTC while now is local, so the figures have to compare
        // instants and not clock fields, which lie nine hours apart.
        n.dueDate = now().toUtc().addMicroseconds(offset);
        n.isReminderSet = reminder;
        const DashboardFigures f = compute({n});
        QTEST(f.overdue, "overdue");
        QTEST(int(f.upcoming.size()), "upcoming");
        QTEST(f.weekly, "weekly");
        QTEST(f.monthly, "monthly");
        // The month contains the week, so a note due in a minute adds 1 to both and counts as 2 in
        // totalPlan.
        QCOMPARE(f.totalPlan(), f.weekly + f.monthly);
        QCOMPARE(f.reminders, reminder ? 1 : 0);
    }

    void upcomingAreSortedAndRecentNewestFirst()
    {
        QList<Note> notes;
        for (qint64 id : {1, 2, 3, 4, 5, 6, 7, 8}) {
            // Odd ids are 1, 3, 5 and 7 hours old; even ids are id * 30 hours old, that is 60,
            // 120, 180 and 240. This makes the order by creation differ from the order by id.
            Note n = note(id, now().addMicroseconds(-id * kHour * (id % 2 ? 1 : 30)));
            // Higher ids are due sooner: id 8 in 2 hours, id 1 in 9. Sorting by due date therefore
            // runs against the id order, and id 4 drops out for lack of a reminder.
            n.dueDate = now().addMicroseconds((10 - id) * kHour);
            n.isReminderSet = id != 4;
            notes << n;
        }
        const DashboardFigures f = compute(notes);
        QList<qint64> upcoming, recent;
        // Both lists hold positions in f.notes, not note ids, so they are valid only together with
        // that same list.
        for (int i : f.upcoming)
            upcoming << f.notes.at(i).id;
        for (int i : f.recent)
            recent << f.notes.at(i).id;
        // Seven entries: the cut to six applies to the recent notes, not to this list.
        QCOMPARE(upcoming, (QList<qint64>{8, 7, 6, 5, 3, 2, 1}));
        QCOMPARE(recent, (QList<qint64>{1, 3, 5, 7, 2, 4}));  // the first six by createdAt
    }

    void categoryRows_data()
    {
        QTest::addColumn<QList<Note>>("notes");
        QTest::addColumn<QList<QString>>("rows");
        QTest::addColumn<int>("total");
        const auto none = std::optional<QString>();
        QTest::newRow("none") << QList<Note>{} << QList<QString>{} << 0;
        // A note without a category and one whose category is literally "uncategorized" share a
        // row. All three counts are 2, so the order comes from the first note of each: ideas,
        // work, then the missing category.
        QTest::newRow("ties keep first occurrence")
            << QList<Note>{withCategory(1, "ideas"), withCategory(2, "work"), withCategory(3, none),
                           withCategory(4, "work"), withCategory(5, "ideas"), withCategory(6, "uncategorized")}
            << QList<QString>{"ideas=2", "work=2", "uncategorized=2"} << 6;
        QTest::newRow("larger count first")
            << QList<Note>{withCategory(1, "todo"), withCategory(2, "work"), withCategory(3, "work")}
            << QList<QString>{"work=2", "todo=1"} << 3;
        QTest::newRow("user categories stay separate rows")
            << QList<Note>{withCategory(1, "c-1"), withCategory(2, "c-2"), withCategory(3, "c-1")}
            << QList<QString>{"c-1=2", "c-2=1"} << 3;
        // Category i gets i % 3 + 1 notes: a1 b2 c3 d1 e2 f3 g1 h2, 15 in all. Sorted by count
        // with ties in order, d and g fall off after the sixth row, but the total still includes
        // them.
        QList<Note> eight;
        const QStringList ids{"a", "b", "c", "d", "e", "f", "g", "h"};
        for (int i = 0; i < ids.size(); ++i)
            for (int k = 0; k <= i % 3; ++k)
                eight << withCategory(eight.size() + 1, ids[i]);
        QTest::newRow("first six of eight")
            << eight << QList<QString>{"c=3", "f=3", "b=2", "e=2", "h=2", "a=1"} << int(eight.size());
    }
    void categoryRows()
    {
        QFETCH(QList<Note>, notes);
        QFETCH(int, total);
        const DashboardFigures f = compute(notes);
        QTEST(keys(f.categories), "rows");
        QCOMPARE(f.categoryTotal, total);
    }

    // The categories count every note held; the other figures only the visible ones.
    void categoriesCountAllNotes()
    {
        const QList<Note> all{withCategory(1, "work"), withCategory(2, "ideas"), withCategory(3, "ideas")};
        DashboardCalculator calculator;
        // Only the first note is visible, so total and categorized are 1, while the category rows
        // are taken from all three.
        const DashboardFigures f = calculator.compute({{all.first()}, all, 0, 0, 0, 0}, now());
        QCOMPARE(f.total, 1);
        QCOMPARE(f.categorized, 1);
        QCOMPARE(keys(f.categories), (QList<QString>{"ideas=2", "work=1"}));
    }

    void deviceRows_data()
    {
        QTest::addColumn<QList<Note>>("notes");
        QTest::addColumn<QList<QString>>("rows");
        const auto none = std::optional<QString>();
        QTest::newRow("none") << QList<Note>{} << QList<QString>{};
        // Both a missing and an empty device name end up under the empty key, so they are counted
        // together.
        QTest::newRow("missing and empty names are one unknown row")
            << QList<Note>{withDevice(1, none), withDevice(2, "Laptop"), withDevice(3, QString())}
            << QList<QString>{"=2", "Laptop=1"};
        // C and E both have two notes, and C comes first because it appears first, even though its
        // second note is the last in the list. D has one note like A and B but would be the fifth
        // row.
        QTest::newRow("first four by count, ties in order")
            << QList<Note>{withDevice(1, "A"), withDevice(2, "B"), withDevice(3, "C"), withDevice(4, "D"),
                           withDevice(5, "E"), withDevice(6, "E"), withDevice(7, "C")}
            << QList<QString>{"C=2", "E=2", "A=1", "B=1"};
    }
    void deviceRows()
    {
        QFETCH(QList<Note>, notes);
        QTEST(keys(compute(notes).devices), "rows");
    }

    void wordCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("words");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("blanks only") << QStringLiteral(" \n\t ") << 0;
        QTest::newRow("runs of space") << QStringLiteral("  one   two\n\nthree\t") << 3;
        // The no-break space separates words like any other blank, and a lone dash is a word: a,
        // b, - and c.
        QTest::newRow("no-break space and punctuation") << QStringLiteral("a\u00A0b - c") << 4;
        // Markdown signs are not stripped: "#", "Title", "-", "[x]" and "done" make five.
        QTest::newRow("markdown") << QStringLiteral("# Title\n- [x] done") << 5;
    }
    void wordCount()
    {
        QFETCH(QString, text);
        QTEST(DashboardCalculator::wordCount(text), "words");
    }

    // Events of a local day: created or due that day, each note once, in the notes' order.
    void eventsFollowLocalDays()
    {
        Note lateOn14 = note(1, local(2026, 3, 1));
        lateOn14.dueDate = utc(2026, 3, 14, 14, 59);  // 23:59 on the 14th in Tokyo
        Note midnight15 = note(2, local(2026, 3, 1));
        midnight15.dueDate = utc(2026, 3, 14, 15, 0);  // 00:00 on the 15th in Tokyo
        Note both15 = note(3, local(2026, 3, 15, 9, 0));
        both15.dueDate = local(2026, 3, 15, 18, 0);
        const DashboardFigures f = compute({lateOn14, midnight15, both15});
        // Translates the positions returned by eventsOn into note ids, in the order given.
        auto on = [&](int day) {
            QList<qint64> out;
            for (int i : f.eventsOn(LocalDays::fromFields(2026, 3, day)))
                out << f.notes.at(i).id;
            return out;
        };
        QCOMPARE(on(14), QList<qint64>{1});
        // Note 3 was created on the 15th and is also due then, yet it appears once.
        QCOMPARE(on(15), (QList<qint64>{2, 3}));
        QCOMPARE(on(1), (QList<qint64>{1, 2}));
    }

    // Local days in zones with summer time agree with QDateTime's local dates every quarter hour across both
    // changes of a year, and before 1970.
    void localDaysAcrossZoneChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("instantUs");
        QTest::addColumn<QDate>("expected");
        const auto row = [](const char *name, const char *zone, const DateTime &instant, QDate expected) {
            QTest::newRow(name) << QByteArray(zone) << instant.microsecondsSinceEpoch() << expected;
        };
        // Each row sits half an hour from a local midnight, so an offset wrong by an hour gives
        // another date. Here 23:30 UTC is 00:30 on the 29th at +1.
        row("Berlin, winter time", "Europe/Berlin", utc(2026, 3, 28, 23, 30), QDate(2026, 3, 29));
        // Summer time has begun: 22:30 UTC is 00:30 on the 30th at +2, whereas the old +1 would
        // still give the 29th.
        row("Berlin, summer time", "Europe/Berlin", utc(2026, 3, 29, 22, 30), QDate(2026, 3, 30));
        // Back at +1 it is 23:30 on the 25th; the summer offset kept too long would give the 26th.
        row("Berlin, back to winter", "Europe/Berlin", utc(2026, 10, 25, 22, 30), QDate(2026, 10, 25));
        row("New York, summer", "America/New_York", utc(2026, 7, 1, 4, 30), QDate(2026, 7, 1));
        // The instant is negative, counted back from 1970, so a day found by division that rounds
        // toward zero would be one too late.
        row("New York, summer 1965", "America/New_York", utc(1965, 7, 1, 4, 30), QDate(1965, 7, 1));
    }
    void localDaysAcrossZoneChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, instantUs);
        QFETCH(QDate, expected);
        qputenv("TZ", zone);
        tzset();
        // QCOMPARE returns from the function when it fails, so the zone is restored by a guard.
        // Otherwise one failed row would leave its zone behind for the tests that follow.
        const auto restore = qScopeGuard([] {
            qputenv("TZ", "Asia/Tokyo");
            tzset();
        });
        // Created after the zone is set, and one object answers the whole sweep, so anything it
        // keeps between calls is tested too.
        LocalDays days;
        const auto reference = [](qint64 us) {
            // The division rounds toward zero for negative values, but every instant used here is
            // a whole minute, so nothing is cut off.
            return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime).date();
        };
        const auto day = [&](qint64 us) { return LocalDays::toDate(days.localDay(DateTime::fromMicrosecondsSinceEpoch(us, true))); };
        // Confirms the reference against the hand-written date first. If this line fails, the
        // cause is the zone data or the row, not LocalDays.
        QCOMPARE(reference(instantUs), expected);
        QCOMPARE(day(instantUs), expected);
        // Every quarter hour of two days around it, and the minute before each.
        for (qint64 us = instantUs - kDay; us < instantUs + kDay; us += 15 * kMinute) {
            // The steps start on a half hour and so hit local midnight exactly; the check one
            // minute earlier then covers 23:59 of the day before.
            QCOMPARE(day(us), reference(us));
            QCOMPARE(day(us - kMinute), reference(us - kMinute));
        }
    }

    // What is kept between runs follows a note's new text and dates.
    void aSecondRunSeesChangedNotes()
    {
        DashboardCalculator calculator;
        Note n = note(1, local(2026, 3, 15, 9, 0));
        n.content = QStringLiteral("one two");
        DashboardFigures f = calculator.compute({{n}, {n}, 0, 0, 0, 0}, now());
        QCOMPARE(f.words, 2);
        QCOMPARE(f.eventsOn(LocalDays::fromFields(2026, 3, 15)).size(), 1);
        // The id stays 1 while text and creation date change, so results remembered by id alone
        // would return the old word count and the old day.
        n.content = QStringLiteral("one two three");
        n.createdAt = local(2026, 3, 10, 9, 0);
        f = calculator.compute({{n}, {n}, 0, 0, 0, 0}, now());
        QCOMPARE(f.words, 3);
        QCOMPARE(f.eventsOn(LocalDays::fromFields(2026, 3, 15)).size(), 0);
        QCOMPARE(f.eventsOn(LocalDays::fromFields(2026, 3, 10)).size(), 1);
        // 10 March is eight days after the first column, 2 March.
        QCOMPARE(f.activity[8], 1);
    }
};

// The figures are plain calculations, so no GUI application is started.
QTEST_GUILESS_MAIN(TestDashboardFigures)
#include "test_ui_dashboard_figures.moc"
