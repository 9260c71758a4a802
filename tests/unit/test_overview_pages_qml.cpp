// The dashboard, the task board and the calendar in a window over a notes controller (notes from the
// cache of a private profile, categories from the stand-in server): the responsive layout, scrolling, the
// lazily built board columns and the taps that open notes.
#include "notes_fixtures.h"
#include "screen_tests.h"
#include "cache/notes_cache.h"
#include "l10n/app_strings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the QML pages as a user would. show() writes notes into the cache, lets a signed-in
// controller read them, and loads the page named by the test into a real window. The tests then
// find items by object name or QML type, send clicks, keys and wheel events, and read back item
// properties and the page's model objects. One server and one account serve the whole run, while
// cleanup() drops the window, engine and controller after each test. The static QML plugin must be
// imported here, or the linker may drop it and the TavrixNotes import would fail.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

namespace {

// The page is chosen at run time, so a Loader builds its address from pageName and hands over the
// controller once the item exists. ignoreUnknownSignals lets the same window hold a page without
// an openNote signal. push() changes the array in place and emits no change signal, so the tests
// poll it instead of waiting for a notification.
const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property string pageName
    property var opened: []
    property bool mirrored: false
    width: 1000
    height: 900
    visible: true
    Loader {
        id: pageLoader
        objectName: "loader"
        anchors.fill: parent
        LayoutMirroring.enabled: mirrored
        LayoutMirroring.childrenInherit: true
        source: "qrc:/qt/qml/TavrixNotes/" + pageName + ".qml"
        onLoaded: item.notesController = controller
    }
    Connections {
        target: pageLoader.item
        ignoreUnknownSignals: true
        function onOpenNote(id) { opened.push(id) }
    }
}
)";

// Counted in microseconds, the unit of addMicroseconds(). The LL suffix matters: 3600 * 1,000,000
// is 3.6 billion, which does not fit a 32-bit int.
constexpr qint64 kHour = 3600LL * 1'000'000;
constexpr qint64 kDay = 24 * kHour;

// Fills only the fields given here; due date and reminder keep the Note defaults until a test sets
// them. Leaving out the category gives a note without one.
Note make(qint64 id, const QString &title, const DateTime &createdAt, std::optional<QString> category = std::nullopt)
{
    Note n;
    n.id = id;
    n.title = title;
    n.content = QStringLiteral("about ") + title;
    n.createdAt = createdAt;
    n.categoryId = std::move(category);
    return n;
}

} // namespace

class TestOverviewPages : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
    // Members are destroyed in reverse order, so the window goes first, then the engine, then the
    // controller the page is bound to, and the server last. Keep this order when adding members.
    std::unique_ptr<test::SignedInNotes> m_device;
    // Points into m_device and is valid only as long as that object lives.
    NotesController *m_notes = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_page = nullptr;
    // Read by show() when it creates the window, so a test must set it before calling show().
    // cleanup() puts it back to false.
    bool m_mirrored = false;

    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    // Walks the visual tree through childItems(), because delegates made by views and repeaters
    // need not be QObject children of the item they appear in. The result is in depth-first order,
    // parents before children, and includes hidden items, so its size says what was built and not
    // what is visible.
    QList<QQuickItem *> items(const QString &name) const
    {
        QList<QQuickItem *> out;
        // A std::function and not auto, since the lambda has to call itself by name.
        std::function<void(QQuickItem *)> search = [&](QQuickItem *from) {
            if (from->objectName() == name)
                out << from;
            for (QQuickItem *child : from->childItems())
                search(child);
        };
        search(m_window->contentItem());
        return out;
    }
    // Scene coordinates are the window's own coordinates, which is what QTest::mouseClick expects.
    // The item must lie inside the window for a click there to reach it.
    QPoint centre(QQuickItem *it) const { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    // Ids of the notes the page asked to open, in the order of the taps. They come back from
    // JavaScript as plain numbers, hence the conversion of each one.
    QList<qint64> opened() const
    {
        QList<qint64> out;
        for (const QVariant &v : m_window->property("opened").toList())
            out << v.toLongLong();
        return out;
    }
    // Waits until a new frame has been shown. Polishing and layout run before a frame is drawn, so
    // sizes and positions read afterwards are settled.
    void frame()
    {
        // The window's own request: the content item draws nothing, so its update() asks for no frame, and
        // the frame of a resize may already be drawn by now.
        QSignalSpy frames(m_window.get(), &QQuickWindow::frameSwapped);
        m_window->update();
        QVERIFY(frames.wait(5000));
    }

    // The controller holds these notes; the page is shown in a window.
    void show(const QString &page, const QList<Note> &notes)
    {
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        m_notes = &m_device->notes;
        // The cache has to be filled before hydrateFromCache(), which is how the notes reach the
        // controller. Both calls are run to their end before the window exists, so the page starts
        // with its data in place.
        NotesCache::writeNotes(notes);
        test::run(m_notes->hydrateFromCache());
        test::run(m_notes->loadCategories());
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        // Initial properties are set before the bindings are first evaluated. Set afterwards,
        // pageName would still be empty when the Loader first builds its source, and the
        // controller could be missing in onLoaded.
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_notes)},
             {QStringLiteral("pageName"), page},
             {QStringLiteral("mirrored"), m_mirrored}});
        QVERIFY2(root, qPrintable(component.errorString()));
        // createWithInitialProperties() leaves the new root to the caller, so the unique_ptr takes
        // it over here.
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QQuickItem *loader = item(QStringLiteral("loader"));
        QVERIFY(loader);
        m_page = qobject_cast<QQuickItem *>(loader->property("item").value<QObject *>());
        QVERIFY2(m_page, "the page did not load");
        // Key events go to the active window, so the tests that press keys depend on this.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

private slots:
    // Runs once for the whole class. The account made here is shared, and each show() signs in a
    // new device with it.
    void initTestCase()
    {
        test::prepareScreenTests();
        QVERIFY(m_server.start());
        m_account = m_server.createUser(QStringLiteral("overview"));
        QVERIFY(!m_account.token.isEmpty());
    }

    // Runs after each test and each data row, also after a failed one. The window goes before its
    // engine, and both before the device, so that no binding is left to read a controller that is
    // gone. The language is global state and would otherwise leak from the Arabic test into the
    // next.
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_notes = nullptr;
        m_device.reset();
        m_mirrored = false;
        S::setLanguage(QStringLiteral("en"));
    }

    // Summary columns and the side-by-side pairs at their width limits (the body is 32 narrower than the
    // page).
    void dashboardLayout_data()
    {
        QTest::addColumn<int>("bodyWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("1181") << 1181 << 4 << true;
        QTest::newRow("1180") << 1180 << 3 << true;
        QTest::newRow("820") << 820 << 3 << true;
        QTest::newRow("819") << 819 << 3 << false;
        QTest::newRow("761") << 761 << 3 << false;
        QTest::newRow("760") << 760 << 2 << false;
        QTest::newRow("400") << 400 << 2 << false;
    }
    void dashboardLayout()
    {
        QFETCH(int, bodyWidth);
        QFETCH(int, columns);
        QFETCH(bool, sideBySide);
        const DateTime now = DateTime::nowUtc();
        show(QStringLiteral("DashboardPage"), {make(1, QStringLiteral("One"), now), make(2, QStringLiteral("Two"), now)});
        if (QTest::currentTestFailed())
            return;
        // The page fills the window, so the body margin is added back: for a body of 1181 the
        // window is 1213 wide.
        m_window->setWidth(bodyWidth + 32);
        frame();
        QQuickItem *grid = item(QStringLiteral("summaryGrid"));
        QCOMPARE(grid->width(), double(bodyWidth));
        QCOMPARE(grid->property("columns").toInt(), columns);
        // Cards are taller in proportion on a narrow body. Of the rows above only 400 falls below
        // 480 and expects 1.38.
        const double ratio = bodyWidth >= 480 ? 1.62 : 1.38;
        const QList<QQuickItem *> values = items(QStringLiteral("metricValue"));
        QCOMPARE(values.size(), 8);
        QCOMPARE(values.first()->property("text").toString(), QStringLiteral("2"));
        // The value text sits three levels below its card, so a change of nesting inside the card
        // has to be followed here.
        QQuickItem *card = values.first()->parentItem()->parentItem()->parentItem();
        QVERIFY(qAbs(card->width() / card->height() - ratio) < 0.01);
        QQuickItem *pair = item(QStringLiteral("agendaPair"));
        QCOMPARE(pair->property("sideBySide").toBool(), sideBySide);
        QQuickItem *calendar = item(QStringLiteral("calendarPanel"));
        QQuickItem *agenda = item(QStringLiteral("agendaPanel"));
        if (sideBySide) {
            QCOMPARE(calendar->y(), agenda->y());
            // The two panels share the width as 118 to 96, about 1.23 to 1. The tolerance absorbs
            // rounding in the layout.
            QVERIFY(qAbs(calendar->width() / agenda->width() - 118.0 / 96.0) < 0.01);
        } else {
            QCOMPARE(calendar->width(), agenda->width());
            QVERIFY(agenda->y() >= calendar->y() + calendar->height() + 16);
        }
    }

    // In Arabic the rows mirror whole: the leading item (avatar, icon, dot) at the right end, the trailing
    // one (chevron, value, count) at the left, and the text between them keeps its width. The calendar
    // starts on Monday and writes its days in the title's digits.
    void dashboardInArabic()
    {
        // Language and mirroring are both set before show(), so the page is created with them and
        // not switched afterwards.
        S::setLanguage(QStringLiteral("ar"));
        m_mirrored = true;
        const DateTime now = DateTime::nowUtc();
        Note due = make(3, QStringLiteral("Due"), now);
        due.dueDate = now.addMicroseconds(2 * kDay);
        due.isReminderSet = true;
        show(QStringLiteral("DashboardPage"), {make(1, QStringLiteral("One"), now), make(2, QStringLiteral("Two"), now), due});
        if (QTest::currentTestFailed())
            return;
        m_window->setHeight(2600);
        frame();
        // The engine appends a suffix to the class name of a type written in QML, so only the
        // start of the name can be compared.
        const auto ofClass = [&](const char *name) {
            QList<QQuickItem *> out;
            std::function<void(QQuickItem *)> collect = [&](QQuickItem *from) {
                for (QQuickItem *child : from->childItems()) {
                    if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String(name)))
                        out << child;
                    collect(child);
                }
            };
            collect(m_window->contentItem());
            return out;
        };
        // leading, middle, trailing: in the row's own coordinates
        const auto checkMirrored = [](QQuickItem *row, QQuickItem *leading, QQuickItem *middle, QQuickItem *trailing) {
            const double w = row->width();
            const QRectF lead = leading->mapRectToItem(row, QRectF(0, 0, leading->width(), leading->height()));
            const QRectF mid = middle->mapRectToItem(row, QRectF(0, 0, middle->width(), middle->height()));
            const QRectF trail = trailing->mapRectToItem(row, QRectF(0, 0, trailing->width(), trailing->height()));
            QVERIFY2(lead.left() > w / 2 && lead.right() <= w + 0.5, qPrintable(QStringLiteral("leading at %1 of %2").arg(lead.left()).arg(w)));
            QVERIFY2(trail.right() < w / 2 && trail.left() >= -0.5, qPrintable(QStringLiteral("trailing at %1").arg(trail.left())));
            QVERIFY2(mid.width() > w / 3, qPrintable(QStringLiteral("middle %1 wide of %2").arg(mid.width()).arg(w)));
            QVERIFY(mid.right() <= lead.left() + 0.5 && mid.left() >= trail.right() - 0.5);
        };
        const QList<QQuickItem *> lines = ofClass("DashNoteLine");
        QVERIFY(lines.size() >= 4);  // agenda, upcoming, recent
        for (QQuickItem *line : lines) {
            // childItems() keeps the order of declaration whatever the mirroring does to
            // positions, so index 0 is still the leading item. Reordering the children in the QML
            // breaks this.
            const QList<QQuickItem *> c = line->childItems();
            checkMirrored(line, c.at(0), c.at(1), c.at(2));
            if (QTest::currentTestFailed())
                return;
        }
        const QList<QQuickItem *> strips = ofClass("DashInfoStrip");
        QCOMPARE(strips.size(), 2);
        for (QQuickItem *strip : strips) {
            const QList<QQuickItem *> c = strip->childItems();
            checkMirrored(strip, c.at(0), c.at(1), c.at(2));
            if (QTest::currentTestFailed())
                return;
        }
        const QList<QQuickItem *> categories = ofClass("DashCategoryRow");
        QVERIFY(!categories.isEmpty());
        for (QQuickItem *row : categories) {
            // The three mirrored items are inside the row's first child, one level deeper than in
            // the other rows.
            QQuickItem *head = row->childItems().at(0);
            const QList<QQuickItem *> c = head->childItems();
            checkMirrored(head, c.at(0), c.at(1), c.at(2));
            if (QTest::currentTestFailed())
                return;
        }

        QObject *model = qvariant_cast<QObject *>(m_page->property("figures"));
        QVariantList heads, cells;
        // Called by name, so the test needs no C++ type of the model. If name or argument types do
        // not match, the call fails and the list stays empty, which the size check catches.
        QMetaObject::invokeMethod(model, "weekdayHeads", Q_RETURN_ARG(QVariantList, heads));
        QCOMPARE(heads.size(), 7);
        QCOMPARE(heads.first().toMap().value("name").toString(), QStringLiteral("الاثنين"));
        // With Monday at index 0, Saturday is index 5 and Friday index 4.
        QCOMPARE(heads.at(5).toMap().value("weekend").toBool(), true);
        QCOMPARE(heads.at(4).toMap().value("weekend").toBool(), false);
        // March 2026 begins on a Sunday: the grid begins with Monday 23 February.
        QMetaObject::invokeMethod(model, "monthCells", Q_RETURN_ARG(QVariantList, cells), Q_ARG(int, 2026), Q_ARG(int, 3));
        // Six full weeks of seven days, whatever the length of the month.
        QCOMPARE(cells.size(), 42);
        QCOMPARE(cells.first().toMap().value("day").toInt(), 23);
        QCOMPARE(cells.first().toMap().value("inMonth").toBool(), false);
        // 23 February plus six days is 1 March, a Sunday, so day d of this month is at index d +
        // 5. Day 12 is therefore at 17, written below as 6 + 11.
        QCOMPARE(cells.at(6).toMap().value("day").toInt(), 1);
        QCOMPARE(cells.at(6).toMap().value("weekend").toBool(), true);
        QCOMPARE(cells.at(6 + 11).toMap().value("dayText").toString(), QStringLiteral("١٢"));
        QString title;
        QMetaObject::invokeMethod(model, "monthTitle", Q_RETURN_ARG(QString, title), Q_ARG(int, 2026), Q_ARG(int, 3));
        QVERIFY2(title.contains(QStringLiteral("٢٠٢٦")), qPrintable(title));
        const QList<QQuickItem *> numbers = items(QStringLiteral("dashboardDayNumber"));
        QCOMPARE(numbers.size(), 42);
        // A single Western digit in one of the 42 cells fails the test, including the cells of the
        // neighbouring months.
        for (QQuickItem *n : numbers)
            QVERIFY2(!n->property("text").toString().contains(QRegularExpression(QStringLiteral("[0-9]"))),
                     qPrintable(n->property("text").toString()));
    }

    // The agenda and the recent notes open the tapped note; a tap on a calendar day selects it.
    void dashboardOpensNotes()
    {
        const DateTime now = DateTime::nowUtc();
        // The notes are passed oldest first, so finding "Newest" on the first line shows that the
        // panel does not just follow the input.
        show(QStringLiteral("DashboardPage"),
             {make(9001, QStringLiteral("Older"), now.addMicroseconds(-3 * kDay)), make(9002, QStringLiteral("Newest"), now)});
        if (QTest::currentTestFailed())
            return;
        m_window->setHeight(2600);  // everything on screen
        frame();
        QQuickItem *recent = item(QStringLiteral("recentPanel"));
        QList<QQuickItem *> lines;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *from) {
            for (QQuickItem *child : from->childItems()) {
                if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("DashNoteLine")))
                    lines << child;
                collect(child);
            }
        };
        // The search starts at the recent panel and not at the window, since other panels use the
        // same line type and would add to the count.
        collect(recent);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first()->property("title").toString(), QStringLiteral("Newest"));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(lines.first()));
        QTRY_COMPARE(opened(), QList<qint64>{9002});

        QObject *model = qvariant_cast<QObject *>(m_page->property("figures"));
        QCOMPARE(model->property("agenda").value<QObject *>()->property("count").toInt(), 1);  // today: created "Newest"

        // A note added today is one more dot in the calendar and one more row in the agenda.
        const qsizetype dots = items(QStringLiteral("dashboardDot")).size();
        QVERIFY(dots >= 1);
        QVERIFY(test::run(m_notes->addNote(make(0, QStringLiteral("Added"), DateTime::nowUtc()))));
        // The delegates may follow the model a little later, so this one is polled. Once the dot
        // is there, the agenda count can be compared at once.
        QTRY_COMPARE(items(QStringLiteral("dashboardDot")).size(), dots + 1);
        QCOMPARE(model->property("agenda").value<QObject *>()->property("count").toInt(), 2);
    }

    // Columns are built as they scroll into view, cards as they scroll into their column; the wheel and
    // the arrow keys move the board sideways; a card opens its note.
    void boardScrollsAndOpens()
    {
        const DateTime now = DateTime::nowUtc();
        QList<Note> notes;
        // Odd numbers get no category and even ones "work", which gives 1000 notes each. "Task 1"
        // is odd and so belongs to the column of notes without a category.
        for (int i = 1; i <= 2000; ++i)
            notes << make(i, QStringLiteral("Task %1").arg(i), now, i % 2 ? std::optional<QString>() : QStringLiteral("work"));
        notes[0].isReminderSet = true;
        show(QStringLiteral("KanbanPage"), notes);
        if (QTest::currentTestFailed())
            return;
        // Narrow enough that columns are left beyond the right edge, without which there would be
        // nothing to scroll to.
        m_window->resize(700, 800);
        frame();
        QQuickItem *columns = item(QStringLiteral("boardColumns"));
        QVERIFY(columns);
        // One column for each category and one more for notes that have none.
        QCOMPARE(columns->property("count").toInt(), int(m_notes->categories().size()) + 1);
        const QList<QQuickItem *> cardLists = items(QStringLiteral("boardCards"));
        QVERIFY(!cardLists.isEmpty());
        QCOMPARE(cardLists.first()->property("count").toInt(), 1000);
        // A thousand cards, a screenful of delegates.
        QVERIFY2(cardLists.first()->property("contentItem").value<QQuickItem *>()->childItems().size() < 40,
                 "a column built all its cards");
        QVERIFY(items(QStringLiteral("reminderBell")).first()->isVisible());

        const double x0 = columns->property("contentX").toDouble();
        QTest::keyClick(m_window.get(), Qt::Key_Right);
        // Polled, because the board need not have reached its new position when keyClick()
        // returns. The way back must end exactly at the starting offset.
        QTRY_VERIFY(columns->property("contentX").toDouble() > x0 + 100);
        QTest::keyClick(m_window.get(), Qt::Key_Left);
        QTRY_COMPARE(columns->property("contentX").toDouble(), x0);

        // A vertical wheel over a column head moves the board sideways.
        const QPoint head = columns->mapToScene(QPointF(150, 40)).toPoint();
        // One notch downwards: 120 is the usual angle delta of a wheel step, and the horizontal
        // part is zero, so a sideways move can only come from the board turning the direction.
        QWheelEvent wheel(head, m_window->mapToGlobal(head), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window.get(), &wheel);
        QTRY_VERIFY(columns->property("contentX").toDouble() > x0 + 50);

        // The card must be inside the window to be clicked, so the board is sent back to its start
        // after the wheel moved it.
        QTest::keyClick(m_window.get(), Qt::Key_Home);
        frame();
        QQuickItem *first = nullptr;
        // The children of a list's content item are in no promised order and may include other
        // items than cards, so the card is found by its title and not by index.
        for (QQuickItem *card : cardLists.first()->property("contentItem").value<QQuickItem *>()->childItems())
            if (card->property("title").toString() == QStringLiteral("Task 1"))
                first = card;
        QVERIFY(first);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(first));
        QTRY_COMPARE(opened(), QList<qint64>{1});
    }

    // Five notes due on one day: three dots, five tiles; a tile opens its note; the week view shows seven
    // days.
    void calendarListsAndOpens()
    {
        // Local time, since a calendar day is a local one: close to midnight the UTC date can be a
        // different day.
        const DateTime due = DateTime::nowUtc().toLocal();
        QList<Note> notes;
        for (int i = 1; i <= 5; ++i) {
            // Created ten days before the due date, so the two fall on different days. The dot
            // count further down then also shows that a note with a due date is not marked on its
            // creation day.
            Note n = make(i, QStringLiteral("Due %1").arg(i), due.addMicroseconds(-10 * kDay));
            n.dueDate = due;
            notes << n;
        }
        show(QStringLiteral("CalendarPage"), notes);
        if (QTest::currentTestFailed())
            return;
        frame();
        QQuickItem *list = item(QStringLiteral("calendarDayList"));
        QTRY_COMPARE(list->property("count").toInt(), 5);
        QVERIFY(!item(QStringLiteral("calendarEmpty"))->isVisible());
        QObject *model = qvariant_cast<QObject *>(m_page->property("calendar"));
        const auto f = due.fields();
        // Starts at 0, so a call that does not go through fails the comparison instead of leaving
        // a random value. Five notes give 3, the most dots this day shows.
        int dots = 0;
        QMetaObject::invokeMethod(model, "dotCount", Q_RETURN_ARG(int, dots), Q_ARG(int, int(f.year)),
                                  Q_ARG(int, f.month), Q_ARG(int, f.day));
        QCOMPARE(dots, 3);
        // Only that day has notes: three dots are drawn in the whole month.
        QCOMPARE(items(QStringLiteral("calendarDot")).size(), 3);

        QQuickItem *tile = nullptr;
        // itemAtIndex() gives null for a row whose delegate is not built, hence the check before
        // the click. Index 1 is the second tile, the note with id 2.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, tile), Q_ARG(int, 1));
        QVERIFY(tile);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(tile));
        QTRY_COMPARE(opened(), QList<qint64>{2});

        // It takes two clicks to get from the month to the week. The button is looked up and its
        // centre worked out again for the second click, as it may have moved or changed size after
        // the first.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(item(QStringLiteral("calendarFormat"))));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(item(QStringLiteral("calendarFormat"))));
        QTRY_VERIFY(item(QStringLiteral("calendarWeekGrid"))->isVisible());
        QCOMPARE(model->property("weekDays").value<QObject *>()->property("count").toInt(), 7);
        QVERIFY(!item(QStringLiteral("calendarMonthGrid"))->isVisible());
    }
};

// Creates the application object that windows and input events need, then runs the slots. The
// class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestOverviewPages)
#include "test_overview_pages_qml.moc"
