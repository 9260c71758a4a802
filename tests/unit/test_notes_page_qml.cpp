// The notes page in a window, over a notes controller fed by the stand-in server: the tabs, the count under
// search and filter, the options sheet, swipes and the keyboard.
#include "notes_fixtures.h"
#include "screen_tests.h"
#include "ui/notes/note_list_model.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "state/notes_controller.h"
#include "state/view_preferences_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the QML page with synthesized mouse, keyboard and drop events, then checks the outcome
// both in the window's items and in the NotesController behind them. Qt Test calls init before a
// test function or data row and cleanup after it, so a test starts from its own account,
// controller, engine and window, while the server is shared by the whole run. The helpers find
// items by object name, read the model on show and compare the view's delegates with it. Network
// replies, layout and animations finish in the event loop, so results that depend on them are
// polled with QTRY macros, while plain checks right after an event demand an immediate effect.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

using test::await;
using test::draft;
using test::ids;

// The two object properties are filled from C++ at creation. The page's signals are only recorded,
// in opened and newNoteRequests, which tests read back through property(). The fixed size matters:
// the grid's column count and the positions of clicks and swipes follow from it.
const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property QtObject preferences
    property var opened: []
    property int newNoteRequests: 0
    width: 1000
    height: 900
    visible: true
    NotesPage {
        objectName: "page"
        anchors.fill: parent
        notesController: controller
        viewPreferences: preferences
        apiStatus: "online"
        onOpenNote: id => opened.push(id)
        onNewNoteRequested: newNoteRequests++
    }
}
)";

} // namespace

// Qt Test runs the private slots as tests, except initTestCase, init and cleanup, which it calls
// around them, and slots ending in _data, which supply rows to the slot of the same name.
class TestNotesPage : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    // Owns the controller that m_notes points into, so it has to outlive the window whose bindings
    // read that controller.
    std::unique_ptr<test::SignedInNotes> m_device;
    // Not owned: it is the address of m_device's notes member, valid from init until cleanup.
    NotesController *m_notes = nullptr;
    std::unique_ptr<ViewPreferencesController> m_preferences;
    std::unique_ptr<QQmlEngine> m_engine;
    // The root object of kWindow, without a parent and so owned here. Its bindings run in
    // m_engine, which therefore must be destroyed after it.
    std::unique_ptr<QQuickWindow> m_window;
    // Belongs to the window's item tree and is looked up again by init for each new window.
    QQuickItem *m_page = nullptr;

    // An item of the page (popups included) by object name.
    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    // Read from the page at each call, because switching between list and grid changes which item
    // this is. A pointer kept from before a switch is the other view.
    QQuickItem *view() const { return qvariant_cast<QQuickItem *>(m_page->property("notesView")); }
    NoteListModel *shownModel() const
    {
        // The cast gives null for anything but a NoteListModel, and the callers use the result
        // directly, so currentModel must hold one whenever they run.
        return qobject_cast<NoteListModel *>(qvariant_cast<QObject *>(m_page->property("currentModel")));
    }
    QList<qint64> shownIds() const
    {
        // Collected from the model and not from delegates, so the result is complete even for rows
        // off screen and can be compared before the view has laid anything out.
        QList<qint64> out;
        NoteListModel *model = shownModel();
        for (int i = 0; i < model->count(); ++i)
            out << qint64(model->idAt(i));
        return out;
    }
    QString countText() const { return item(QStringLiteral("activeCount"))->property("text").toString(); }
    QPoint centre(QQuickItem *it) const
    {
        // Scene coordinates are what the window's mouse events use. An item 200 by 40 whose corner
        // is at (100, 50) gives (200, 70). The position is taken at the moment of the call, so an
        // item still moving gives a point it is about to leave.
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }
    void type(const char *text)
    {
        // Keys go to whichever item has focus, so the caller focuses the field first. The overload
        // taking a char translates ASCII, which limits the text to that.
        for (const char *c = text; *c; ++c)
            QTest::keyClick(m_window.get(), *c);
    }
    // Clicks a position, not an item: whatever lies on top at that point gets the event. Callers
    // wait until the item is in place and uncovered.
    void click(QQuickItem *it) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(it)); }
    // The context menu has finished opening (a click during its opening transition may miss its rows).
    bool menuOpened() const
    {
        // A Qt Quick Controls menu is a QObject and not an item, so it is sought among the page's
        // object children instead of through item(). A missing menu counts as not open, which lets
        // QTRY_VERIFY poll this.
        QObject *menu = m_page->findChild<QObject *>(QStringLiteral("noteContextMenu"));
        return menu && menu->property("opened").toBool();
    }
    // The view's delegate of each row draws that row: same id, same title, and with a query, the title or
    // content marks it. Returns how many rows have a delegate (rows far below have none).
    int checkShownRows()
    {
        // The views apply model changes when they are polished, before the next frame.
        QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
        // Requested after the spy exists, so the frame cannot slip by unseen. Without the request
        // a scene with nothing to redraw would produce no frame and the wait would run out.
        m_window->update();
        if (!frames.wait(5000)) {
            // The QVERIFY family returns without a value and so cannot be used in a function
            // returning int. qFail only records the failure, hence the explicit return; -1 also
            // fails the callers' comparisons.
            QTest::qFail("no frame", __FILE__, __LINE__);
            return -1;
        }
        QQuickItem *v = view();
        NoteListModel *model = shownModel();
        const QString query = m_notes->query().trimmed();
        int checked = 0;
        for (int row = 0; row < model->count(); ++row) {
            QQuickItem *d = nullptr;
            // Called by name because the C++ classes behind ListView and GridView are not public
            // API. Both views offer itemAtIndex, so one call serves either; d stays null for a row
            // without a delegate.
            QMetaObject::invokeMethod(v, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, d), Q_ARG(int, row));
            if (!d)
                continue;
            const Note *note = model->noteAt(row);
            // The index is compared as well as the note: a reused delegate could carry the right
            // id and title and still report the row it had before.
            if (d->property("noteId").toLongLong() != note->id || d->property("title").toString() != note->title
                || d->property("index").toInt() != row) {
                QTest::qFail(qPrintable(QStringLiteral("row %1 shows note %2 \"%3\" (index %4), the model holds %5 \"%6\"")
                                            .arg(row).arg(d->property("noteId").toLongLong())
                                            .arg(d->property("title").toString()).arg(d->property("index").toInt())
                                            .arg(note->id).arg(note->title)),
                             __FILE__, __LINE__);
                return -1;
            }
            // A query of spaces trims to nothing and asks for no marks. Otherwise the matchCount
            // of the title and the content are added up, and one match in either is enough. Both
            // children must exist in the delegate, since they are read without a check.
            if (!query.isEmpty()) {
                int marks = 0;
                for (const char *part : {"title", "content"})
                    marks += d->findChild<QQuickItem *>(QString::fromLatin1(part))->property("matchCount").toInt();
                if (marks == 0) {
                    QTest::qFail(qPrintable(QStringLiteral("row %1 marks no match of the query").arg(row)), __FILE__, __LINE__);
                    return -1;
                }
            }
            ++checked;
        }
        // Callers hold this number against a minimum, because a loop that found no delegates would
        // otherwise pass without having compared anything.
        return checked;
    }
    // The card of a note, once the list has laid it out.
    QQuickItem *card(qint64 id) const { return item(QStringLiteral("note-card-%1").arg(id)); }
    // Drags a card's surface sideways by a share of its width.
    void swipe(qint64 id, double share)
    {
        QQuickItem *surface = card(id)->findChild<QQuickItem *>(QStringLiteral("surface"));
        QVERIFY(surface);
        // Lets an earlier swipe spring back first. A start point taken from a surface still moving
        // would be off, and the drag would begin from a shifted position.
        QTRY_COMPARE(surface->x(), 0.0);
        // From the end the swipe leaves, so it stays inside the window.
        const QPoint start = surface->mapToScene(QPointF(surface->width() * (share > 0 ? 0.2 : 0.8),
                                                         surface->height() / 2)).toPoint();
        // With a surface 500 wide and a share of 0.6, the press is 100 from its left edge, the
        // moves advance by 25 and the release is at 400. A share of -0.6 runs the same way back,
        // from 400 to 100.
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, start);
        // Several small moves stand in for a real drag: a handler has to see movement beyond the
        // drag threshold while the button is down before it takes over the gesture.
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(m_window.get(), start + QPoint(int(surface->width() * share * i / steps), 0));
        // Same point as the last move, so the release itself adds no distance and the share alone
        // decides whether a threshold is passed.
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, start + QPoint(int(surface->width() * share), 0));
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        // A failure here makes Qt Test skip the test functions, so none of them runs against a
        // server that did not start.
        QVERIFY(m_server.start());
    }

    // A fresh account with five notes, a controller that has loaded them and the page in a window.
    void init()
    {
        // Static, because the number has to grow across tests: the accounts are page1, page2 and
        // so on. On the shared server this keeps the notes of one test out of the counts of the
        // next.
        static int n = 0;
        const auto account = m_server.createUser(QStringLiteral("page%1").arg(++n));
        QVERIFY(!account.token.isEmpty());
        m_device = std::make_unique<test::SignedInNotes>(m_server, account);
        m_notes = &m_device->notes;
        // Keeps the pause before a search far below the five seconds that a QTRY macro waits by
        // default.
        m_notes->setTiming({.searchDelay = 10ms});
        // Two of the five titles contain "Alpha", and the search tests count on exactly those two.
        // The content repeats the title, so a match shows up in both fields. Each add is awaited
        // before the next, which keeps their order fixed.
        for (const char *t : {"Alpha plan", "Beta list", "Gamma trip", "Delta idea", "Alpha review"})
            QVERIFY(await(m_notes->addNote(draft(QString::fromLatin1(t), QStringLiteral("about ") + QString::fromLatin1(t)))));
        await(m_notes->refresh());
        QCOMPARE(m_notes->notes().size(), 5);
        m_preferences = std::make_unique<ViewPreferencesController>(false);

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        // Nothing is loaded from this URL. It serves as the base for relative addresses and as the
        // name shown in error messages.
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        // Initial properties are in place before the bindings are first evaluated, so the page
        // does not start out with a null controller or null preferences.
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_notes)},
             {QStringLiteral("preferences"), QVariant::fromValue<QObject *>(m_preferences.get())}});
        // Creation returns null on a QML error such as a missing module or a misspelt property;
        // the component's error text then becomes the failure message.
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        // Shortcuts go to the active window.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_page = item(QStringLiteral("page"));
        QVERIFY(m_page);
        // Waits until the view has taken up the model. The tests start from this state of five
        // rows.
        QTRY_COMPARE(view()->property("count").toInt(), 5);
    }

    void cleanup()
    {
        // Reverse order of init: the window's bindings need the engine, the controller and the
        // preferences, so it goes first, and the device that owns the controller goes last.
        m_window.reset();
        m_engine.reset();
        m_preferences.reset();
        m_notes = nullptr;
        m_device.reset();
    }

    // Each tab shows its collection, in the controller's order, in the list and in the grid.
    void tabsShowTheirCollections()
    {
        // Taken once, before the toggles, so that a position in this list means the same note
        // throughout the test whatever pinning does to the controller's order.
        const QList<qint64> all = ids(m_notes->notes());
        m_notes->togglePin(all.at(3));
        m_notes->toggleFavorite(all.at(1));
        m_notes->toggleFavorite(all.at(4));
        QQuickItem *tabs = item(QStringLiteral("tabs"));
        for (bool grid : {false, true}) {
            m_preferences->chooseGrid(grid);
            QCOMPARE(view()->objectName(), grid ? u"notesGrid" : u"notesList");
            // Built anew for each view from the controller's present lists. The two checks after
            // it fix what the pinned and favorite lists must contain, so the page cannot pass by
            // matching a controller whose lists are empty.
            const QList<QList<qint64>> expected{ids(m_notes->notes()), ids(m_notes->pinnedNotes()),
                                                ids(m_notes->favoriteNotes())};
            QCOMPARE(expected.at(1), QList<qint64>{all.at(3)});
            QCOMPARE(expected.at(2).size(), 2);
            for (int tab = 0; tab < 3; ++tab) {
                QQuickItem *button = nullptr;
                QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, button), Q_ARG(int, tab));
                QVERIFY(button);
                click(button);
                // The tab and the model must have changed by the time the click returns. Only the
                // view's own count is polled, as the view takes up a new model later.
                QCOMPARE(m_page->property("currentTab").toInt(), tab);
                QCOMPARE(shownIds(), expected.at(tab));
                QTRY_COMPARE(view()->property("count").toInt(), expected.at(tab).size());
            }
        }
    }

    // The count under the title counts the visible notes under search and filter; clearing the search
    // with the x brings the full list back after the refresh it starts.
    void countFollowsSearchAndFilter()
    {
        QCOMPARE(countText(), u"5 active notes");
        QQuickItem *search = item(QStringLiteral("searchField"));
        search->forceActiveFocus();
        type("alph");
        // The query follows the typing at once, whereas the rows change only when the search has
        // run, so the count is polled. "alph" finds "Alpha plan" and "Alpha review", which also
        // shows that case is ignored.
        QCOMPARE(m_notes->query(), u"alph");
        QTRY_COMPARE(view()->property("count").toInt(), 2);
        QCOMPARE(countText(), u"2 active notes");

        QQuickItem *clear = item(QStringLiteral("clearSearch"));
        QVERIFY(clear->isVisible());
        click(clear);
        QCOMPARE(search->property("text").toString(), QString());
        QCOMPARE(m_notes->query(), QString());
        // The field and the query are emptied immediately, but the list is compared only after
        // loading has ended, so that the five rows are the refreshed ones.
        QTRY_VERIFY(!m_notes->isLoading());
        QTRY_COMPARE(view()->property("count").toInt(), 5);
        QCOMPARE(countText(), u"5 active notes");
        QVERIFY(!clear->isVisible());

        // A search that matches nothing shows the empty state for searches.
        search->forceActiveFocus();
        // The click on the x left the field empty, so these three letters are the entire query.
        type("zzz");
        QTRY_VERIFY(item(QStringLiteral("emptyState"))->isVisible());
        QCOMPARE(item(QStringLiteral("emptyTitle"))->property("text").toString(), u"No results found");
        click(item(QStringLiteral("clearSearch")));
        QTRY_COMPARE(view()->property("count").toInt(), 5);

        // The filter chip of a category narrows the list; the second tap clears it.
        const qint64 id = m_notes->notes().at(2).id;
        await(m_notes->setNoteCategory(id, QStringLiteral("work")));
        QQuickItem *chip = nullptr;
        // The chip is looked up again at every poll and assigned inside the condition, because it
        // appears only after a note has the category. The pointer that ended the wait is then the
        // one clicked.
        QTRY_VERIFY((chip = item(QStringLiteral("chip-work"))) != nullptr);
        click(chip);
        QCOMPARE(m_notes->categoryFilter(), std::optional<QString>(QStringLiteral("work")));
        QTRY_COMPARE(shownIds(), QList<qint64>{id});
        // One note takes the singular form, unlike the texts checked above.
        QCOMPARE(countText(), u"1 active note");
        // Looked up afresh, so the test does not depend on the chip's item surviving the filter
        // change that the first click caused.
        click(item(QStringLiteral("chip-work")));
        QCOMPARE(m_notes->categoryFilter(), std::nullopt);
        QTRY_COMPARE(view()->property("count").toInt(), 5);
    }

    // The rows on screen stay those of the model through filter, tab and view switches (delegates are
    // reused from a pool, also across the model going away and coming back), and a search afterwards
    // shows its matches, marked.
    void shownRowsFollowTheModel_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<QStringList>("steps");
        // "filter" clicks the work chip, "switch" swaps list and grid, and "tab" with a digit
        // clicks that tab. In every row the filter and the switch occur an even number of times
        // and the last tab is 0, so a row ends in the view it began with, unfiltered.
        const QStringList filterTwice{"filter", "filter", "switch", "switch"};
        QTest::newRow("list: filter twice, grid and back") << false << filterTwice;
        QTest::newRow("grid: filter twice, list and back") << true << filterTwice;
        QTest::newRow("list: filter, grid, clear, list") << false << QStringList{"filter", "switch", "filter", "switch"};
        QTest::newRow("list: filter, pinned tab, all, clear")
            << false << QStringList{"filter", "tab1", "tab0", "filter", "tab2", "tab0"};
        QTest::newRow("list: pinned tab, all, grid and back")
            << false << QStringList{"tab1", "tab0", "filter", "switch", "tab1", "switch", "tab0", "filter"};
    }
    void shownRowsFollowTheModel()
    {
        QFETCH(bool, grid);
        QFETCH(QStringList, steps);
        const QList<qint64> all = ids(m_notes->notes());
        // Two notes get the category and a third is pinned, so the filter and the pinned tab
        // select different rows and a delegate left over from one would stand out in the other.
        await(m_notes->setNoteCategory(all.at(1), QStringLiteral("work")));
        await(m_notes->setNoteCategory(all.at(3), QStringLiteral("work")));
        m_notes->togglePin(all.at(2));
        m_preferences->chooseGrid(grid);
        QTRY_COMPARE(view()->property("count").toInt(), 5);
        QVERIFY(checkShownRows() >= 2);

        QQuickItem *tabs = item(QStringLiteral("tabs"));
        for (const QString &step : steps) {
            if (step == u"filter") {
                QQuickItem *chip = nullptr;
                QTRY_VERIFY((chip = item(QStringLiteral("chip-work"))) != nullptr);
                click(chip);
            } else if (step == u"switch") {
                m_preferences->toggle();
            } else {
                QQuickItem *button = nullptr;
                // The last character of the step is the tab's index: "tab2" gives 2. This works
                // for single digits only.
                QMetaObject::invokeMethod(tabs, "itemAt", Q_RETURN_ARG(QQuickItem *, button), Q_ARG(int, step.back().digitValue()));
                click(button);
            }
            // Both sides are evaluated again at each try, so the wait ends when view and model
            // agree, even if the model is still changing.
            QTRY_COMPARE(view()->property("count").toInt(), shownModel()->count());
            const int shown = checkShownRows();
            // Asks for two compared rows, or for all of them when the model has fewer: five rows
            // need 2, one row needs 1, an empty model needs 0. The -1 of a failed check is too
            // small in each case.
            QVERIFY2(shown >= std::min(shownModel()->count(), 2),
                     qPrintable(QStringLiteral("after %1: %2 of %3 rows shown").arg(step).arg(shown).arg(shownModel()->count())));
        }

        // A click on the first row opens that row's note.
        QQuickItem *first = nullptr;
        QMetaObject::invokeMethod(view(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
        QVERIFY(first);
        click(first);
        QTRY_COMPARE(m_window->property("opened").toList().size(), 1);
        QCOMPARE(m_window->property("opened").toList().first().toLongLong(), qint64(shownModel()->idAt(0)));

        // Back to every note, then a search: the rows are its matches, marked.
        m_notes->setCategoryFilter(std::nullopt);
        QMetaObject::invokeMethod(tabs, "setCurrentIndex", Q_ARG(int, 0));
        QTRY_COMPARE(view()->property("count").toInt(), 5);
        QVERIFY(checkShownRows() >= 2);
        QQuickItem *search = item(QStringLiteral("searchField"));
        search->forceActiveFocus();
        type("alpha");
        QTRY_VERIFY(!m_notes->isLoading());
        // The loading check before this may already pass while the search delay is still running,
        // so the wait for two rows is what settles that the search is done.
        QTRY_COMPARE(view()->property("count").toInt(), 2);
        // Exact this time: both matches must have a delegate, and each must mark the query.
        QCOMPARE(checkShownRows(), 2);
    }

    // A long press opens the options sheet; each entry closes it and does its one thing.
    void optionsSheetActions()
    {
        const qint64 id = m_notes->notes().at(1).id;
        // Holds the button down until the sheet appears instead of sleeping for a fixed time,
        // since releasing early would make it an ordinary click. The wait for full opacity keeps
        // the next click from arriving during the fade. A failed QVERIFY in here leaves only the
        // lambda, not the test.
        auto openSheet = [&] {
            QQuickItem *c = card(id);
            QVERIFY(c);
            QTest::mousePress(m_window.get(), Qt::LeftButton, {}, centre(c));
            QTRY_VERIFY(item(QStringLiteral("optionPin")) && item(QStringLiteral("optionPin"))->isVisible());
            QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, centre(c));
            QTRY_COMPARE(item(QStringLiteral("optionPin"))->property("opacity").toDouble(), 1.0);
        };
        auto choose = [&](const char *entry) {
            QQuickItem *e = item(QString::fromLatin1(entry));
            // The sheet may still be sliding in. With a window 900 high, an entry whose lower edge
            // is at 930 is visible by its property but partly outside, so the click waits until
            // the edge is at 900 or less.
            QTRY_VERIFY(e->isVisible() && e->mapToScene(QPointF(0, e->height())).y() <= m_window->height());
            click(e);
            // An entry that has been destroyed and one that is merely hidden both count as closed.
            QTRY_VERIFY(!item(QStringLiteral("optionPin")) || !item(QStringLiteral("optionPin"))->isVisible());
        };

        openSheet();
        QCOMPARE(item(QStringLiteral("optionPin"))->property("text").toString(), u"Pin");
        choose("optionPin");
        QVERIFY(m_notes->isPinned(id));
        QCOMPARE(ids(m_notes->pinnedNotes()), QList<qint64>{id});

        openSheet();
        QCOMPARE(item(QStringLiteral("optionPin"))->property("text").toString(), u"Unpin");
        QCOMPARE(item(QStringLiteral("optionFavorite"))->property("text").toString(), u"Add to Favorites");
        choose("optionFavorite");
        QVERIFY(m_notes->isFavorite(id));
        // The pin set by the previous choice must survive, which shows that an entry changes
        // nothing but its own flag.
        QVERIFY(m_notes->isPinned(id));

        openSheet();
        QCOMPARE(item(QStringLiteral("optionFavorite"))->property("text").toString(), u"Remove from Favorites");
        choose("optionArchive");
        QTRY_COMPARE(ids(m_notes->archivedNotes()), QList<qint64>{id});
        QTRY_COMPARE(view()->property("count").toInt(), 4);
        QCOMPARE(countText(), u"4 active notes");

        // Opened by hand because openSheet is tied to the first note, which has just left the
        // list.
        const qint64 other = m_notes->notes().at(0).id;
        QTRY_VERIFY(card(other));
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, centre(card(other)));
        QTRY_VERIFY(item(QStringLiteral("optionDelete")) && item(QStringLiteral("optionDelete"))->isVisible());
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, centre(card(other)));
        choose("optionDelete");
        QTRY_COMPARE(ids(m_notes->trashedNotes()), QList<qint64>{other});
        QTRY_COMPARE(view()->property("count").toInt(), 3);
        QQuickItem *notice = item(QStringLiteral("notice"));
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->property("text").toString(), u"Note moved to trash");
    }

    // A swipe past the threshold to the left trashes the note once; to the right it pins; a short swipe
    // does nothing and the card springs back.
    void swipes()
    {
        const QList<qint64> all = ids(m_notes->notes());
        QQuickItem *first = card(all.at(0));
        QVERIFY(first);
        // The signals are declared in QML and have no C++ member to point to, so the string form
        // is needed. The spies watch this one card.
        QSignalSpy deletes(first, SIGNAL(deleteRequested()));
        QSignalSpy pins(first, SIGNAL(pinRequested()));

        swipe(all.at(0), -0.2);
        // The springing back is awaited before counting, so a request sent only at the end of the
        // movement would still be caught.
        QTRY_COMPARE(first->findChild<QQuickItem *>(QStringLiteral("surface"))->x(), 0.0);
        QCOMPARE(deletes.size(), 0);
        QCOMPARE(m_notes->trashedNotes().size(), 0);

        swipe(all.at(0), 0.6);
        QCOMPARE(pins.size(), 1);
        QVERIFY(m_notes->isPinned(all.at(0)));
        QCOMPARE(deletes.size(), 0);

        swipe(all.at(0), -0.6);
        QCOMPARE(deletes.size(), 1);
        QTRY_COMPARE(ids(m_notes->trashedNotes()), QList<qint64>{all.at(0)});
        QTRY_COMPARE(view()->property("count").toInt(), 4);
        // Counted a second time after the row has gone, since a second request could also come
        // while the card is being removed.
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(item(QStringLiteral("notice"))->property("text").toString(), u"Note moved to trash");
    }

    // Arrows move through the notes, Enter opens, Delete trashes, Ctrl+N asks for a new note, Ctrl+F
    // focuses the search and Up from the first note goes back to it, F5 refreshes.
    void keyboard_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::newRow("list") << false;
        QTest::newRow("grid") << true;
    }
    void keyboard()
    {
        QFETCH(bool, grid);
        m_preferences->chooseGrid(grid);
        QQuickItem *v = view();
        // No click or focus call comes before this: the view has to take the focus by itself, also
        // after the change to the grid.
        QTRY_VERIFY(v->hasActiveFocus());
        const QList<qint64> all = ids(m_notes->notes());
        QCOMPARE(v->property("currentIndex").toInt(), 0);
        // The grid of a 1000 px window has two columns.
        QTest::keyClick(m_window.get(), grid ? Qt::Key_Right : Qt::Key_Down);
        QCOMPARE(v->property("currentIndex").toInt(), 1);
        if (grid) {
            QTest::keyClick(m_window.get(), Qt::Key_Down);
            // Right leads from 0 to 1, and Down adds one row of two columns, giving 3. The list
            // stays at 1, which is why the expected note below depends on the view.
            QCOMPARE(v->property("currentIndex").toInt(), 3);
        }
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        const QVariantList opened = m_window->property("opened").toList();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toLongLong(), all.at(grid ? 3 : 1));

        // Works on the current note. Opening it was only recorded by the window, so the view still
        // has the focus.
        QTest::keyClick(m_window.get(), Qt::Key_Delete);
        QTRY_COMPARE(ids(m_notes->trashedNotes()), QList<qint64>{all.at(grid ? 3 : 1)});
        QTRY_COMPARE(v->property("count").toInt(), 4);

        QTest::keyClick(m_window.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(m_window->property("newNoteRequests").toInt(), 1);

        // A refresh over loopback may be over before keyClick returns (it runs the event loop), so count
        // the refreshes that started.
        int refreshes = 0;
        bool wasLoading = false;
        // changed may be emitted several times during one load, so only the step from not loading
        // to loading is counted. The lambda holds references to local variables, so it is
        // disconnected before they go out of scope.
        connect(m_notes, &NotesController::changed, this, [&] {
            if (m_notes->isLoading() && !wasLoading)
                ++refreshes;
            wasLoading = m_notes->isLoading();
        });
        for (const QKeyCombination key : {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::ControlModifier, Qt::Key_R)}) {
            // Each key starts from an idle controller. If a load were still running there would be
            // no new start to count.
            QTRY_VERIFY(!m_notes->isLoading());
            const int before = refreshes;
            QTest::keyClick(m_window.get(), key.key(), key.keyboardModifiers());
            // Exactly one more start: a key that does nothing fails, and so does one that
            // refreshes twice.
            QVERIFY2(refreshes == before + 1, qPrintable(QKeySequence(key).toString()));
        }
        QTRY_VERIFY(!m_notes->isLoading());
        disconnect(m_notes, &NotesController::changed, this, nullptr);

        QQuickItem *search = item(QStringLiteral("searchField"));
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QVERIFY(v->hasActiveFocus());
        // Up leaves the view only from the first note; from a later one it would just move the
        // selection.
        v->setProperty("currentIndex", 0);
        QTest::keyClick(m_window.get(), Qt::Key_Up);
        QVERIFY(search->hasActiveFocus());

        // Escape clears a search; on an empty field it goes back to the notes.
        type("alpha");
        // Still two matches: positions 1 and 3 hold "Beta list" and "Delta idea" whether the notes
        // run oldest or newest first, so the deleted note was not an Alpha one. Clearing then
        // brings back four.
        QTRY_COMPARE(v->property("count").toInt(), 2);
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(search->property("text").toString(), QString());
        QTRY_COMPARE(v->property("count").toInt(), 4);
        QVERIFY(search->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(v->hasActiveFocus());
    }

    // Buttons reached with the keyboard show a focus ring; the mouse's focus does not.
    void focusRings()
    {
        for (const char *name : {"refreshButton", "viewSwitch", "newNoteButton"}) {
            QQuickItem *button = item(QString::fromLatin1(name));
            QQuickItem *ring = button->findChild<QQuickItem *>(QStringLiteral("focusRing"));
            QVERIFY2(ring, name);
            QVERIFY(!ring->isVisible());
            button->forceActiveFocus(Qt::TabFocusReason);
            QVERIFY2(ring->isVisible(), name);
            // Takes the focus away before the button is focused with the mouse, so that this is a
            // real change of focus with a new reason.
            view()->forceActiveFocus(Qt::MouseFocusReason);
            QVERIFY2(!ring->isVisible(), name);
            button->forceActiveFocus(Qt::MouseFocusReason);
            // The focus is checked together with the ring, because a button that never got the
            // focus would show no ring either.
            QVERIFY2(button->hasActiveFocus() && !ring->isVisible(), name);
        }
        // Tab from the search field walks on to the filter chips, each with its ring.
        QQuickItem *search = item(QStringLiteral("searchField"));
        search->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QQuickItem *chip = item(QStringLiteral("chip-all"));
        QTRY_VERIFY(chip->hasActiveFocus());
        QVERIFY(chip->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
    }

    // A right click or the Menu key opens the options as a context menu; a note moved to the trash comes
    // back with the notice's Undo.
    void contextMenuAndUndo()
    {
        const QList<qint64> all = ids(m_notes->notes());
        QQuickItem *c = card(all.at(2));
        QVERIFY(c);
        QTest::mouseClick(m_window.get(), Qt::RightButton, {}, centre(c));
        QTRY_VERIFY(item(QStringLiteral("menu_pin")) && item(QStringLiteral("menu_pin"))->isVisible());
        QTRY_VERIFY(menuOpened());
        QCOMPARE(item(QStringLiteral("menu_favorite"))->property("text").toString(), u"Add to Favorites");
        click(item(QStringLiteral("menu_pin")));
        QTRY_VERIFY(m_notes->isPinned(all.at(2)));
        // The menu must be gone before the keyboard part, or it could take the keys meant for the
        // view.
        QTRY_VERIFY(!item(QStringLiteral("menu_pin")) || !item(QStringLiteral("menu_pin"))->isVisible());

        QQuickItem *v = view();
        v->forceActiveFocus();
        // Counts on pinning having left the rows in place: index 1 must still be the second note
        // of the list taken at the start, the one expected in the trash below.
        v->setProperty("currentIndex", 1);
        QTest::keyClick(m_window.get(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(item(QStringLiteral("menu_delete")) && item(QStringLiteral("menu_delete"))->isVisible());
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("menu_delete")) || !item(QStringLiteral("menu_delete"))->isVisible());
        // Gives the focus back after Escape, so the Menu key reaches the view whatever had it when
        // the menu closed.
        v->forceActiveFocus();
        QTest::keyClick(m_window.get(), Qt::Key_Menu);
        QTRY_VERIFY(item(QStringLiteral("menu_delete")) && item(QStringLiteral("menu_delete"))->isVisible());
        QTRY_VERIFY(menuOpened());
        click(item(QStringLiteral("menu_delete")));
        const qint64 trashed = all.at(1);
        QTRY_COMPARE(ids(m_notes->trashedNotes()), QList<qint64>{trashed});
        QTRY_COMPARE(v->property("count").toInt(), 4);

        QQuickItem *notice = item(QStringLiteral("notice"));
        QVERIFY(notice->isVisible());
        QQuickItem *undo = item(QStringLiteral("noticeAction"));
        QVERIFY(undo && undo->isVisible());
        QCOMPARE(undo->property("text").toString(), u"Undo");
        // The notice leaves the new-note button free.
        QQuickItem *fab = item(QStringLiteral("newNoteButton"));
        // The two items may have different parents, so their rectangles are comparable only once
        // both are mapped to the scene.
        const QRectF noticeRect = notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()));
        const QRectF fabRect = fab->mapRectToScene(QRectF(0, 0, fab->width(), fab->height()));
        QVERIFY(!noticeRect.intersects(fabRect));
        // A menu still closing could swallow the click meant for Undo.
        QTRY_VERIFY(!item(QStringLiteral("menu_delete")) || !item(QStringLiteral("menu_delete"))->isVisible());
        click(undo);
        QTRY_VERIFY(!notice->isVisible());
        QTRY_VERIFY(m_notes->trashedNotes().isEmpty());
        QTRY_COMPARE(v->property("count").toInt(), 5);
    }

    // Files dropped on the page, as the window gets them from the desktop: a text or Markdown file becomes a
    // note titled by its first heading or its name; anything else is refused with a notice and adds nothing.
    void droppedFilesBecomeNotes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");  // empty: refused
        QTest::addColumn<QString>("content");
        // The heading need not be the first line. Its closing hashes are dropped from the title
        // but stay in the content, and CRLF line ends become LF.
        QTest::newRow("markdown heading") << u"trip.md"_qs << QByteArray("intro\r\n## Şehir planı ##\r\nmore")
                                          << u"Şehir planı"_qs << u"intro\n## Şehir planı ##\nmore"_qs;
        // The leading byte order mark must not reach the content. "#tag" has no space after the
        // hash and so is no heading, which leaves the file's name without its extension as the
        // title.
        QTest::newRow("text without heading") << u"Shopping list.txt"_qs << QByteArray("\xEF\xBB\xBFmilk\n#tag")
                                              << u"Shopping list"_qs << u"milk\n#tag"_qs;
        // The last byte announces a three-byte UTF-8 sequence that never follows, so the text
        // cannot be decoded.
        QTest::newRow("not UTF-8") << u"latin.txt"_qs << QByteArray("caf\xE9") << QString() << QString();
        QTest::newRow("not text") << u"photo.png"_qs << QByteArray("\x89PNG") << QString() << QString();
        // One byte above 1024 * 1024, so the size alone is the reason to refuse it.
        QTest::newRow("over 1 MB") << u"big.md"_qs << QByteArray(1024 * 1024 + 1, 'a') << QString() << QString();
    }
    void droppedFilesBecomeNotes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QTemporaryDir dir;
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffer; the page reads the file from disk during the drop.
        file.close();

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file.fileName())});
        const QPoint at = centre(view());
        // Qt Quick finds the drop target while the drag enters, so a drop without this event would
        // reach no item. The enter is accepted for every row, refused files included, so the
        // decision falls at the drop.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QCOMPARE(enter.isAccepted(), true);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(m_window.get(), &drop);
        // Accepted or not is known when the event returns, so the file has to be judged within the
        // drop handling; only the adding of the note may finish later.
        QCOMPARE(drop.isAccepted(), !title.isEmpty());

        QQuickItem *notice = item(QStringLiteral("notice"));
        if (title.isEmpty()) {
            QTRY_VERIFY(notice->isVisible());
            QVERIFY(notice->property("text").toString().startsWith(u"This file can't become a note"));
            // Gives a note added by mistake time to arrive, as an immediate count would still be
            // five.
            QTest::qWait(100);
            QCOMPARE(m_notes->notes().size(), 5);
            return;
        }
        QTRY_COMPARE(m_notes->notes().size(), 6);
        // Kept in one variable so that begin and end belong to the same list and the found
        // iterator stays valid. The search goes by title because the place of a new note is not
        // assumed.
        const QList<Note> notes = m_notes->notes();
        const auto made = std::find_if(notes.begin(), notes.end(), [&](const Note &n) { return n.title == title; });
        QVERIFY(made != notes.end());
        QCOMPARE(made->content, content);
        QTRY_COMPARE(view()->property("count").toInt(), 6);
    }
};

// Supplies main with the application object. The moc file is included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestNotesPage)
#include "test_notes_page_qml.moc"
