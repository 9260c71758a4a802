// The dashboard, board and calendar models over a real notes controller: notes loaded from the cache of a
// private profile, categories from an account on the stand-in server. Local days are Tokyo's (UTC+9).
#include "notes_fixtures.h"
#include "cache/notes_cache.h"
#include "l10n/app_strings.h"
#include "l10n/category_names.h"
#include "ui/board/board_model.h"
#include "ui/calendar/calendar_model.h"
#include "ui/dashboard/dashboard_model.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <ctime>
#include <limits>

using namespace tavrix;

namespace {

// Drives DashboardModel, BoardModel and CalendarModel from a NotesController. load() makes a
// signed-in device, writes notes and the archived and trashed ids to the cache, then has the
// controller read them and fetch the categories; a test hands m_notes to a model and compares
// figures, columns or tiles with worked values. The time zone and the account are set once in
// initTestCase, while cleanup drops controller and device after each test. Models live on a test's
// stack, so they are gone before the controller they point to.
constexpr qint64 kHour = 3600LL * 1'000'000;
constexpr qint64 kDay = 24 * kHour;

// Takes UTC fields with months from 1. A Tokyo day begins at 15:00 UTC of the day before; the
// default noon is 21:00 there, so both zones agree on the date. The result is dereferenced
// unchecked, so pass real dates only.
DateTime utc(int y, int mo, int d, int h = 12, int mi = 0)
{
    return *DateTime::fromFields(y, mo, d, h, mi, 0, 0, true);
}

// The content repeats the title, so a search for a title word matches the same note in either
// field. Without a category or due date the note counts as uncategorized and is not upcoming.
Note make(qint64 id, const QString &title, std::optional<QString> category = std::nullopt,
          std::optional<DateTime> due = std::nullopt)
{
    Note n;
    n.id = id;
    n.title = title;
    n.content = QStringLiteral("about ") + title;
    // The tests for new notes and for events per day rest on this shared creation day; a test that
    // needs an older note overwrites it.
    n.createdAt = utc(2026, 3, 1);
    n.categoryId = std::move(category);
    n.dueDate = due;
    return n;
}

// Writes each column as key:id,id so that one comparison covers column order, card order and
// emptiness. A column without cards ends at its colon, as in "work:".
QStringList columns(const QList<BoardModel::Column> &cols)
{
    QStringList out;
    for (const auto &c : cols) {
        QStringList ids;
        for (const BoardCard &n : c.cards)
            ids << QString::number(n.id);
        out << c.key + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out;
}

// Gives the same notation for a live board, read through the roles of the board and of each
// column's card model, as a view would.
QStringList columns(const BoardModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        QStringList ids;
        const BoardColumnModel *cards = model.cardsAt(i);
        for (int r = 0; r < cards->rowCount(); ++r)
            ids << cards->data(cards->index(r), BoardColumnModel::NoteIdRole).toString();
        out << model.data(model.index(i), BoardModel::KeyRole).toString() + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return out;
}

// Keeps the order of the tiles, so comparing the result also checks how they are sorted. A tile
// without a noteId would give 0, an id no test uses.
QList<qint64> tileIds(const QVariantList &tiles)
{
    QList<qint64> out;
    for (const QVariant &t : tiles)
        out << t.toMap().value(QStringLiteral("noteId")).toLongLong();
    return out;
}

// Icon and colour are fixed, since grouping is tested by id alone.
NoteCategory category(const QString &id, const QString &name)
{
    return NoteCategory{id, name, QStringLiteral("category"), 0xFF112233};
}

} // namespace

// One server and one account serve the whole run, while each load() signs in a new device, so
// pins, favourites and caches start over with every test that loads.
class TestScreenModels : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    // Created in initTestCase; load() signs each device in to it, which is where the Recipes
    // category comes from.
    test::DevServer::Account m_account;
    std::unique_ptr<test::SignedInNotes> m_device;
    // Points into m_device and owns nothing: it must be taken again whenever the device is
    // replaced and is invalid once the device is gone.
    NotesController *m_notes = nullptr;

    // A controller holding these notes (archived and trashed on this device as given) and the account's
    // categories: the built-in ones and "Recipes".
    void load(const QList<Note> &notes, const IdSet &archived = {}, const IdSet &trashed = {})
    {
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        m_notes = &m_device->notes;
        // All three writes come before hydrateFromCache, since that call is what brings them into
        // the controller.
        NotesCache::writeNotes(notes);
        NotesCache::writeArchivedIds(archived);
        NotesCache::writeTrashedIds(trashed);
        test::run(m_notes->hydrateFromCache());
        test::run(m_notes->loadCategories());
        // Later tests look up work and ideas by id or take the first category, so an empty list
        // would make their expectations meaningless.
        QVERIFY(m_notes->categories().size() >= 2);
    }

private slots:
    void initTestCase()
    {
        // tzset makes the C library read the variable again. Both come before any date is turned
        // into a local day, because the expected days and times are worked out for Tokyo, which
        // has no daylight saving.
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        QVERIFY(m_server.start());
        m_account = m_server.createUser(QStringLiteral("screens"));
        // Dividing by 100 accepts any success status: 200 and 201 both give 2.
        QCOMPARE(m_server.request("POST", QStringLiteral("/categories"),
                                  QCborMap{{QStringLiteral("name"), QStringLiteral("Recipes")},
                                           {QStringLiteral("icon"), QStringLiteral("home")},
                                           {QStringLiteral("color"), QStringLiteral("#f97316")}},
                                  test::DevServer::auth(m_account)).status / 100, 2);
    }

    void cleanup()
    {
        // A test may switch the language, as the dashboard one does to Arabic. Resetting it here
        // works even when that test stops early, so the English texts expected by the next one
        // still hold.
        S::setLanguage(QStringLiteral("en"));
        // Cleared before the device that holds the controller is destroyed, so it never dangles.
        m_notes = nullptr;
        m_device.reset();
    }

    // ---- Dashboard

    // One recomputation per change the controller reports, each with a fresh reading of the clock; the
    // search narrows the visible figures but not favourites, pins, archive or the category counts.
    void dashboardFollowsTheController()
    {
        QList<Note> notes{make(1, "Alpha", "work"), make(2, "Beta", "ideas"), make(3, "Gamma"), make(4, "Old")};
        // Old is archived by load(), so it is missing from the total and the new notes below:
        // Alpha, Beta and Gamma make 3.
        notes[3].createdAt = utc(2026, 2, 1);
        load(notes, {4});
        DateTime now = utc(2026, 3, 5);
        DashboardModel model;
        // The clock reads now by reference, so assigning to it moves the model's time without
        // telling the model.
        model.setClock([&] { return now; });
        model.setController(m_notes);
        // Both spies start after setController, so the first computation is not counted and the
        // two sizes can be compared at the end.
        QSignalSpy figures(&model, &DashboardModel::figuresChanged);
        QSignalSpy changes(m_notes, &NotesController::changed);

        QCOMPARE(model.totalNotes(), 3);
        // On 5 March the three notes are four days old and count as new; on 9 March, at eight
        // days, they no longer do.
        QCOMPARE(model.newNotes(), 3);
        QCOMPARE(model.archived(), 1);
        QCOMPARE(model.categorized(), 2);

        m_notes->togglePin(1);
        m_notes->toggleFavorite(2);
        QCOMPARE(model.pinned(), 1);
        QCOMPARE(model.favorites(), 1);

        // Time moves on: the next change recomputes with the new time.
        now = utc(2026, 3, 9);
        // Pinning has no effect on whether a note is new. It only causes the recomputation that
        // picks up the moved clock.
        m_notes->togglePin(3);
        QCOMPARE(model.newNotes(), 0);

        m_notes->setQuery(QStringLiteral("alpha"));
        // The search leaves Alpha alone in the total, while the pins on 1 and 3 still count as 2.
        QCOMPARE(model.totalNotes(), 1);
        QCOMPARE(model.pinned(), 2);
        QCOMPARE(model.favorites(), 1);
        QCOMPARE(model.categoryRows().size(), 3);  // work, ideas, uncategorized (all notes held)
        QCOMPARE(figures.size(), changes.size());
        // Two pins, one favourite and one query are four changes; without this check the equality
        // above would also pass at 0 and 0.
        QVERIFY(changes.size() >= 4);
    }

    // Pins and favourites on archived and trashed notes: the dashboard counts what the controller's
    // collections hold (a trashed note in none, an archived one only in the archive), an id without a note
    // nowhere.
    void dashboardCountsOverlappingCollections()
    {
        QList<Note> notes;
        for (qint64 id = 1; id <= 6; ++id)
            notes << make(id, "Note");
        // Note 5 is both archived and trashed, and 9 is an archived id that no note has. The
        // archive therefore comes to note 2 alone.
        load(notes, {2, 5, 9}, {3, 5});
        // Of these pins, 2 is archived, 3 is trashed and 9 has no note, which leaves 1 and 4.
        for (qint64 id : {1, 2, 3, 4, 9})
            m_notes->togglePin(id);
        // Here 2 is archived and 3 and 5 are trashed, which leaves 6.
        for (qint64 id : {2, 3, 6, 5})
            m_notes->toggleFavorite(id);
        DashboardModel model;
        model.setController(m_notes);
        QCOMPARE(model.pinned(), 2);     // 1, 4
        QCOMPARE(model.favorites(), 1);  // 6
        QCOMPARE(model.archived(), 1);   // 2
        // The literal numbers could agree by luck with a separate rule in the model; these lines
        // tie each figure to the controller's own collection.
        QCOMPARE(model.pinned(), int(m_notes->pinnedNotes().size()));
        QCOMPARE(model.favorites(), int(m_notes->favoriteNotes().size()));
        QCOMPARE(model.archived(), int(m_notes->archivedNotes().size()));
    }

    // Over a large collection the first pass runs on a worker thread: the figures come in later, the same
    // as a pass on the spot, with a change made meanwhile worked in once it is done.
    void dashboardFirstPassInTheBackground()
    {
        QList<Note> notes{make(1, "Alpha", "work"), make(2, "Beta", "ideas"), make(3, "Gamma"), make(4, "Old")};
        notes[0].content = QStringLiteral("one two three");
        notes[3].createdAt = utc(2026, 2, 1);
        load(notes, {4});
        const DateTime now = utc(2026, 3, 5);
        // A threshold of 0 sends even four short notes to the worker. The setting is static and
        // outlives the model, so the guard puts the default back even when a failed check leaves
        // the test early.
        DashboardModel::setBackgroundThreshold(0);
        const auto restore = qScopeGuard([] { DashboardModel::setBackgroundThreshold(DashboardModel::kBackgroundChars); });
        DashboardModel background;
        background.setClock([&] { return now; });
        background.setController(m_notes);
        QVERIFY(background.computing());
        // The controller already holds three visible notes, but the figures stay at 0 until the
        // worker's result has been taken over.
        QCOMPARE(background.totalNotes(), 0);
        m_notes->togglePin(1);  // while the pass runs
        QTRY_VERIFY(!background.computing());
        // No collection reaches this limit, so the second model computes inside setController and
        // serves as the reference. It is made after the pin, so both models describe the same
        // state.
        DashboardModel::setBackgroundThreshold(std::numeric_limits<qsizetype>::max());
        DashboardModel onTheSpot;
        onTheSpot.setClock([&] { return now; });
        onTheSpot.setController(m_notes);
        QVERIFY(!onTheSpot.computing());
        QCOMPARE(background.totalNotes(), 3);
        // The pin was set after the pass had begun; 1 shows that the finished result did not
        // overwrite it.
        QCOMPARE(background.pinned(), 1);
        QCOMPARE(background.wordsText(), onTheSpot.wordsText());
        QCOMPARE(background.newNotes(), onTheSpot.newNotes());
        QCOMPARE(background.archived(), onTheSpot.archived());
        QCOMPARE(background.categoryRows(), onTheSpot.categoryRows());
        QCOMPARE(background.recent(), onTheSpot.recent());
        // Later passes read only what changed, on the spot.
        m_notes->togglePin(2);
        QVERIFY(!background.computing());
        QCOMPARE(background.pinned(), 2);
    }

    // Follows one awkward note through figures, agenda and row models: it has no title, its
    // category id ends up under Uncategorized, and its due time falls on the next day in Tokyo.
    void dashboardRowsAndAgenda()
    {
        Note due = make(1, QString(), QStringLiteral("cat-user"), utc(2026, 3, 9, 15, 30));  // 00:30 on the 10th
        due.isReminderSet = true;
        due.deviceName = QStringLiteral("Laptop");
        // Beta has no due date and no device name, so it stays out of the upcoming list and
        // supplies the Unknown Terminal row.
        load({due, make(2, "Beta", "work")});
        DashboardModel model;
        model.setClock([] { return utc(2026, 3, 5); });
        model.setController(m_notes);
        QSignalSpy agenda(&model, &DashboardModel::agendaChanged);

        const QVariantList upcoming = model.upcoming();
        QCOMPARE(upcoming.size(), 1);
        QCOMPARE(upcoming.first().toMap().value("title").toString(), QStringLiteral("Untitled"));
        QCOMPARE(upcoming.first().toMap().value("dateText").toString(), QStringLiteral("March 10 00:30"));

        const QVariantList categories = model.categoryRows();
        QCOMPARE(categories.size(), 2);
        QCOMPARE(categories.at(0).toMap().value("name").toString(), QStringLiteral("Uncategorized"));
        QCOMPARE(categories.at(0).toMap().value("color").value<QColor>(), QColor(Qt::gray));
        QCOMPARE(categories.at(1).toMap().value("name").toString(), QStringLiteral("İş"));

        const QVariantList devices = model.deviceRows();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(0).toMap().value("name").toString(), QStringLiteral("Laptop"));
        QCOMPARE(devices.at(1).toMap().value("name").toString(), QStringLiteral("Unknown Terminal"));

        // The due time is 9 March in UTC but 10 March in Tokyo, so only the 10th has it. The 2 on
        // 1 March are the creation days of both notes, which this count includes.
        QCOMPARE(model.eventCount(2026, 3, 10), 1);
        QCOMPARE(model.eventCount(2026, 3, 9), 0);
        QCOMPARE(model.eventCount(2026, 3, 1), 2);
        // Selecting a day also moves the focus there, and the agenda is announced once for both.
        model.setSelectedDate(QDate(2026, 3, 10));
        QCOMPARE(agenda.size(), 1);
        QCOMPARE(tileIds(model.agenda()), QList<qint64>{1});
        QCOMPARE(model.focusedDate(), QDate(2026, 3, 10));
        QCOMPARE(model.agendaTitle(), QStringLiteral("Tuesday, March 10"));

        // QML reads the same rows through the row models; the month grid follows the focused month.
        QCOMPARE(model.agendaModel()->rows(), model.agenda());
        QCOMPARE(model.upcomingModel()->rows(), upcoming);
        QCOMPARE(model.categoryRowsModel()->rows(), categories);
        QCOMPARE(model.deviceRowsModel()->count(), 2);
        // Each device has one note, so the count before a segment is 0 and then 1, the same as the
        // loop index, out of a total of 2.
        for (int i = 0; i < 2; ++i) {  // with the ring's two keys
            QVariantMap ring = devices.at(i).toMap();
            ring.insert("before", i);
            ring.insert("total", 2);
            QCOMPARE(model.deviceRowsModel()->rows().at(i).toMap(), ring);
        }
        QCOMPARE(model.recentModel()->rows(), model.recent());
        // The activity list has a fixed number of days, whatever the number of notes.
        QCOMPARE(model.activityModel()->count(), DashboardFigures::kActivityDays);
        QCOMPARE(model.weekdaysModel()->rows(), model.weekdayHeads());
        QCOMPARE(model.monthGridModel()->rows(), model.monthCells(2026, 3));
        model.setFocusedDate(QDate(2026, 4, 2));
        QCOMPARE(model.monthGridModel()->rows(), model.monthCells(2026, 4));
        QCOMPARE(model.agendaModel()->rows(), model.agenda());  // paging keeps the selection
        S::setLanguage(QStringLiteral("ar"));  // the heads and the digits follow the language
        QCOMPARE(model.weekdaysModel()->rows(), model.weekdayHeads());
        QCOMPARE(model.monthGridModel()->rows(), model.monthCells(2026, 4));
        // 1 April 2026 is a Wednesday. Index 10 holds the 9th when two cells precede the 1st (2 +
        // 8), so the weeks of this grid start on Monday.
        QCOMPARE(model.monthGridModel()->rows().at(10).toMap().value("dayText").toString(), QStringLiteral("٩"));  // Thursday 9 April
    }

    // ---- Board

    void boardGroups_data()
    {
        QTest::addColumn<QList<Note>>("notes");
        QTest::addColumn<QList<NoteCategory>>("categories");
        QTest::addColumn<QStringList>("expected");
        const QList<NoteCategory> cats{category("work", "İş"), category("ideas", "Fikirler"), category("c-9", "Recipes")};
        QTest::newRow("nothing") << QList<Note>{} << QList<NoteCategory>{} << QStringList{};
        QTest::newRow("empty columns without notes") << QList<Note>{} << cats << QStringList{"work:", "ideas:", "c-9:"};
        // Notes 2 and 4 share the general column, one having no category and the other the literal
        // id uncategorized. Note 3 names an unknown id and appears in no column, and cards keep
        // the order of the note list.
        QTest::newRow("general first, only when needed, unknown ids nowhere")
            << QList<Note>{make(1, "a", "ideas"), make(2, "b"), make(3, "c", "zzz"), make(4, "d", "uncategorized"),
                           make(5, "e", "ideas"), make(6, "f", "c-9")}
            << cats << QStringList{"uncategorized:2,4", "work:", "ideas:1,5", "c-9:6"};
        // Without categories, work is an unknown id too, so note 2 is dropped rather than moved to
        // the general column.
        QTest::newRow("uncategorized notes without categories")
            << QList<Note>{make(1, "a"), make(2, "b", "work")} << QList<NoteCategory>{}
            << QStringList{"uncategorized:1"};
        // Both entries share the id work; a second column for it would show note 1 twice.
        QTest::newRow("a repeated category id keeps one column")
            << QList<Note>{make(1, "a", "work")} << QList<NoteCategory>{category("work", "A"), category("work", "B")}
            << QStringList{"work:1"};
    }
    void boardGroups()
    {
        QFETCH(QList<Note>, notes);
        QFETCH(QList<NoteCategory>, categories);
        QTEST(columns(BoardModel::group(notes, categories)), "expected");
    }

    // The board follows a category change and the Notes page's filter and search; a column keeps its card
    // model while it stays.
    void boardFollowsTheController()
    {
        load({make(1, "Alpha", "work"), make(2, "Beta"), make(3, "Gamma", "ideas")});
        BoardModel board;
        QAbstractItemModelTester tester(&board, QAbstractItemModelTester::FailureReportingMode::QtTest);
        board.setController(m_notes);
        // The ids are read from the controller because their order comes from the account, and the
        // board is expected to keep that order.
        const QStringList heads = [&] {
            QStringList out;
            for (const NoteCategory &c : m_notes->categories())
                out << c.id;
            return out;
        }();
        // Beta has no category, so the general column is there in front of the account's own.
        QCOMPARE(board.count(), heads.size() + 1);
        QCOMPARE(board.data(board.index(0), BoardModel::NameRole).toString(), QStringLiteral("General"));
        // The 1 added skips the general column. A missing id gives -1 + 1 = 0, which the check
        // below rejects.
        const int work = int(heads.indexOf(QStringLiteral("work"))) + 1;
        const int ideas = int(heads.indexOf(QStringLiteral("ideas"))) + 1;
        QVERIFY(work > 0 && ideas > 0);
        // Kept to show later that the same object is still used after the columns have shifted and
        // the notes were reloaded.
        BoardColumnModel *workCards = board.cardsAt(work);
        QCOMPARE(board.data(board.index(work), BoardModel::CountRole).toInt(), 1);
        QCOMPARE(workCards->data(workCards->index(0), BoardColumnModel::DateTextRole).toString(),
                 QStringLiteral("3/1/2026"));

        // Offline: the fixture's notes are held on this device only, and the server would answer that note 2
        // is gone (which makes a new note of the change).
        m_server.stop();
        test::run(m_notes->setNoteCategory(2, QStringLiteral("work")));
        QVERIFY(m_server.start());
        QCOMPARE(board.count(), heads.size());  // General is gone
        // With the general column gone, every column moves one place to the left, hence work - 1
        // and ideas - 1 from here on.
        QCOMPARE(board.cardsAt(work - 1), workCards);
        QCOMPARE(columns(board).at(work - 1), QStringLiteral("work:1,2"));

        // A card follows what it shows of its note (here a new list from the cache).
        QList<Note> held = m_notes->allNotes();
        // A reference into the local list: the edits reach the board only after the list is
        // written to the cache and read again.
        Note &alpha = held[0];
        QCOMPARE(alpha.id, 1);
        alpha.title = QStringLiteral("Alpha, edited");
        alpha.content = QStringLiteral("new text");
        NotesCache::writeNotes(held);
        test::run(m_notes->hydrateFromCache());
        QCOMPARE(workCards->data(workCards->index(0), BoardColumnModel::TitleRole).toString(), alpha.title);
        QCOMPARE(workCards->data(workCards->index(0), BoardColumnModel::ContentRole).toString(), alpha.content);

        m_notes->setCategoryFilter(QStringLiteral("ideas"));
        const QStringList filtered = columns(board);
        // The filter empties the other columns but does not remove them, so only the ideas column
        // may end in something other than its colon.
        for (int i = 0; i < filtered.size(); ++i)
            QCOMPARE(filtered.at(i).endsWith(u':'), i != ideas - 1);

        // The filter is cleared first, so the query alone narrows the board. The edited title
        // still contains alpha, and Beta drops out of the column.
        m_notes->setCategoryFilter(std::nullopt);
        m_notes->setQuery(QStringLiteral("alpha"));
        QCOMPARE(columns(board).at(work - 1), QStringLiteral("work:1"));
    }

    // ---- Calendar

    void calendarPlacesNotesByLocalDueDay()
    {
        QList<Note> notes{
            make(1, "Late on the 14th", "work", utc(2026, 3, 14, 14, 59)),  // 23:59 in Tokyo
            make(2, "Midnight of the 15th", "ideas", utc(2026, 3, 14, 15, 0)),  // 00:00 on the 15th
            make(3, "Trashed flag", std::nullopt, utc(2026, 3, 14, 3, 0)),
            make(4, "Archived here", std::nullopt, utc(2026, 3, 14, 4, 0)),
            make(5, "Trashed here", std::nullopt, utc(2026, 3, 14, 5, 0)),
            make(6, "No due date"),
        };
        // The flag on the note itself keeps 3 off the calendar, whereas 4 and 5, archived and
        // trashed only through the device's id sets, still show on their day.
        notes[2].isTrashed = true;
        load(notes, {4}, {5});
        CalendarModel model;
        // 01:00 UTC is 10:00 in Tokyo, so today is the 14th; the model starts with today selected.
        model.setClock([] { return utc(2026, 3, 14, 1, 0); });
        model.setController(m_notes);

        QCOMPARE(model.selectedDate(), QDate(2026, 3, 14));
        QCOMPARE(tileIds(model.dayNotes()), (QList<qint64>{1, 4, 5}));
        QVERIFY(model.selectDay(2026, 3, 15));
        QCOMPARE(tileIds(model.dayNotes()), QList<qint64>{2});
        QCOMPARE(model.dayNotes().first().toMap().value("timeText").toString(), QStringLiteral("00:00"));
        QCOMPARE(model.dotCount(2026, 3, 14), 3);
        QCOMPARE(model.dotCount(2026, 3, 1), 0);  // creation dates place nothing
        QVERIFY(model.isToday(2026, 3, 14));
        QVERIFY(model.isSelected(2026, 3, 15));
    }

    void calendarTiles()
    {
        // 03:00 UTC is noon in Tokyo, so the notes fall on 1 June in both zones. No clock is set
        // because the test selects its day itself.
        const DateTime due = utc(2026, 6, 1, 3, 0);
        QList<Note> notes;
        // The first note gets an empty title to bring out the placeholder; the others are named n2
        // to n5.
        for (int i = 1; i <= 5; ++i)
            notes << make(i, i == 1 ? QString() : QStringLiteral("n%1").arg(i), std::nullopt, due);
        notes[0].categoryId = QStringLiteral("cat-unknown");
        notes[0].content = QStringLiteral("first line\nsecond line");
        notes[1].categoryId = QStringLiteral("ideas");
        notes[1].color = QStringLiteral("#123456");
        notes[2].categoryId = QStringLiteral("uncategorized");
        notes[2].color = QStringLiteral("red");
        load(notes);
        CalendarModel model;
        model.setController(m_notes);
        QVERIFY(model.selectDay(2026, 6, 1));
        // Five notes are due that day, but the dots stop at three while the tile list below has
        // all of them.
        QCOMPARE(model.dotCount(2026, 6, 1), 3);
        const QVariantList tiles = model.dayNotes();
        QCOMPARE(tiles.size(), 5);
        const QVariantMap untitled = tiles.at(0).toMap(), ideas = tiles.at(1).toMap(), none = tiles.at(2).toMap();
        QCOMPARE(untitled.value("title").toString(), QStringLiteral("Untitled"));
        QCOMPARE(untitled.value("content").toString(), QStringLiteral("first line second line"));
        // An id no category has takes the first category's badge.
        QVERIFY(untitled.value("hasBadge").toBool());
        // The expected name is worked out from the controller's first category, since which one
        // comes first is up to the account.
        QCOMPARE(untitled.value("badgeName").toString(),
                 localizedCategoryName(S::of(), m_notes->categories().first().id, m_notes->categories().first().name));
        QCOMPARE(ideas.value("badgeName").toString(), QStringLiteral("Ideas"));
        QCOMPARE(ideas.value("color").value<QColor>(), QColor(0x12, 0x34, 0x56));
        // The literal id uncategorized means no badge, unlike an unknown id, which falls back to a
        // category.
        QVERIFY(!none.value("hasBadge").toBool());
        // A colour name is resolved through NoteColors, whereas the hex value above is taken digit
        // pair by digit pair.
        QCOMPARE(none.value("color").value<QColor>(), QColor::fromRgba(NoteColors::getColor(QStringLiteral("red"), true)));
        QVERIFY(!tiles.at(3).toMap().value("color").value<QColor>().isValid());  // the page's primary colour
    }

    // The view moves within 2020-01-01 .. 2030-12-31 and days outside cannot be selected.
    void calendarRange()
    {
        load({});
        CalendarModel model;
        // 20 January 2020 lies in the first month allowed, so a step back would lead into December
        // 2019.
        model.setClock([] { return utc(2020, 1, 20); });
        model.setController(m_notes);
        QVERIFY(!model.canGoPrevious());
        model.previous();
        QCOMPARE(model.focusedDate(), QDate(2020, 1, 20));
        QVERIFY(!model.selectDay(2019, 12, 31));
        QVERIFY(!model.selectDay(2031, 1, 1));
        // 30 February lies within the years allowed but is no date at all, and is refused as well.
        QVERIFY(!model.selectDay(2026, 2, 30));
        // Three refused selections must leave the earlier one as it was.
        QCOMPARE(model.selectedDate(), QDate(2020, 1, 20));
        // The last day of the range is itself allowed, and from its month there is no step
        // forward.
        QVERIFY(model.selectDay(2030, 12, 31));
        QVERIFY(!model.canGoNext());
        model.next();
        QCOMPARE(model.focusedDate(), QDate(2030, 12, 31));

        model.setFormat(CalendarModel::Week);
        QVERIFY(model.selectDay(2020, 1, 2));  // a Thursday; the week starts on Sunday in English
        const QVariantList week = model.weekDays();
        QCOMPARE(week.size(), 7);
        // The week of Thursday 2 January 2020 runs from Sunday 29 December to Saturday 4 January.
        // It is shown whole: index 0 is out of range, and index 3, 1 January, is the first day
        // inside.
        QCOMPARE(week.first().toMap().value("day").toInt(), 29);
        QVERIFY(!week.first().toMap().value("inRange").toBool());
        QVERIFY(week.at(3).toMap().value("inRange").toBool());
        // In week format a step is seven days, and going back from 2 January would reach 26
        // December 2019.
        QVERIFY(!model.canGoPrevious());
        model.next();
        // 2 + 7 = 9, and from the 9th a step back lands on the 2nd, which is in range again.
        QCOMPARE(model.focusedDate(), QDate(2020, 1, 9));
        QVERIFY(model.canGoPrevious());
        model.cycleFormat();
        QCOMPARE(model.format(), CalendarModel::Month);
        QCOMPARE(model.title(), QStringLiteral("January 2020"));
        // The list of week days is filled in week format only; in month format it is empty.
        QCOMPARE(model.weekDays().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestScreenModels)
#include "test_ui_screen_models.moc"
