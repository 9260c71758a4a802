// The categories page in a window, over a notes controller fed by the stand-in server: counts, the sort
// offer, choosing a category, and the new-category, delete and sort dialogs.
#include "notes_fixtures.h"
#include "screen_tests.h"
#include "ui/notes/note_actions.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "state/notes_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the page with synthetic mouse and key events on items found by object name, then checks
// what the page shows against what the controller holds. One server serves the whole run, while
// each test gets its own account, controller, engine and window from init, and cleanup takes them
// down again. Results that need the event loop, such as dialogs opening or server replies, are
// polled with the QTRY macros; plain compares are for state that must already be settled.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

using test::await;

// The selections property counts the page's categorySelected signals, so a test can read from C++
// how often the page handed over. Clicks are sent to scene positions, so their targets have to lie
// inside this 900 by 1400 window.
const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property int selections: 0
    width: 900
    height: 1400
    visible: true
    CategoriesPage {
        objectName: "page"
        anchors.fill: parent
        notesController: controller
        onCategorySelected: selections++
    }
}
)";

} // namespace

class TestCategoriesPage : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    std::unique_ptr<test::SignedInNotes> m_device;
    // Points into m_device and owns nothing; it is valid only between init and cleanup.
    NotesController *m_notes = nullptr;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    QString text(const QString &name) const
    {
        QQuickItem *it = item(name);
        // A missing item gives an empty string, so a compare with the expected text fails instead
        // of crashing.
        return it ? it->property("text").toString() : QString();
    }
    // A card's count line ("3 ACTIVE DATA").
    QString countLine(const QString &card) const
    {
        QQuickItem *c = item(card);
        if (!c)
            return QString();
        // Searched inside the card because every card names its count line "count"; a window-wide
        // lookup could not tell them apart.
        const auto *count = c->findChild<QQuickItem *>(QStringLiteral("count"));
        return count ? count->property("text").toString() : QString();
    }
    QPoint centre(QQuickItem *it) const
    {
        // Scene coordinates are what QTest expects for the window: a 100 by 40 item at scene (20,
        // 30) gives (70, 50).
        return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
    }
    void click(QQuickItem *it) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(it)); }
    bool shown(const QString &name) const
    {
        QQuickItem *it = item(name);
        // isVisible() takes hidden parents into account, but opacity() is the item's own value
        // only. An item that doesn't exist counts as not shown.
        return it && it->isVisible() && it->opacity() > 0.99;
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        QVERIFY(m_server.start());
    }

    // Three notes without a category and two in "work".
    void init()
    {
        // Static, so the number goes on rising across tests: the server keeps running, and a new
        // user name keeps earlier tests' notes out of this account.
        static int n = 0;
        const auto account = m_server.createUser(QStringLiteral("cats%1").arg(++n));
        QVERIFY(!account.token.isEmpty());
        m_device = std::make_unique<test::SignedInNotes>(m_server, account);
        m_notes = &m_device->notes;
        for (int i = 0; i < 5; ++i) {
            Note draft;
            draft.title = QStringLiteral("Note %1").arg(i);
            draft.content = QStringLiteral("project meeting report");
            draft.createdAt = DateTime::nowUtc();
            // Notes 0 and 1 get the category; 2, 3 and 4 stay without one.
            if (i < 2)
                draft.categoryId = QStringLiteral("work");
            QVERIFY(await(m_notes->addNote(draft)));
        }
        await(m_notes->refresh());
        await(m_notes->loadCategories());
        QVERIFY(!m_notes->categories().isEmpty());

        m_engine = std::make_unique<QQmlEngine>();
        // Where the engine looks up the TavrixNotes import of kWindow.
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        // The controller is passed as an initial property so that it is set before the page's
        // bindings are first evaluated.
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_notes)}});
        QVERIFY2(root, qPrintable(component.errorString()));
        // The caller owns a component's root object, so the window is deleted here and not by the
        // engine.
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        // Focus and shortcuts go to the active window.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        // The order matters: the window's objects use the engine and the controller, so the window
        // goes first and the device that holds the controller last.
        m_window.reset();
        m_engine.reset();
        m_notes = nullptr;
        m_device.reset();
    }

    // The header counts every note, the sort card and the Uncategorized card the three without one.
    void counts()
    {
        QCOMPARE(text(QStringLiteral("totalCount")), u"5");
        QVERIFY(item(QStringLiteral("sortCard"))->isVisible());
        QCOMPARE(text(QStringLiteral("sortText")), u"You have 3 uncategorized notes. AI can organize them for you.");
        QCOMPARE(countLine(QStringLiteral("uncategorizedCard")), u"3 ACTIVE DATA");
        QCOMPARE(countLine(QStringLiteral("category-work")), u"2 ACTIVE DATA");
        QCOMPARE(countLine(QStringLiteral("category-personal")), u"0 ACTIVE DATA");

        // Once every note has a category the offer goes away.
        const QList<Note> all = m_notes->allNotes();  // a copy: each change replaces the controller's list
        // Moves the three uncategorized notes: "ideas" goes from 0 to 3 while the total stays 5.
        for (const Note &n : all)
            if (!n.categoryId)
                await(m_notes->setNoteCategory(n.id, QStringLiteral("ideas")));
        QTRY_VERIFY(!item(QStringLiteral("sortCard"))->isVisible());
        QCOMPARE(countLine(QStringLiteral("category-ideas")), u"3 ACTIVE DATA");
        QCOMPARE(text(QStringLiteral("totalCount")), u"5");
    }

    // Tapping a category filters the notes by it; "Uncategorized" shows them all. Both hand over to the
    // notes page.
    void choosing()
    {
        click(item(QStringLiteral("category-work")));
        QCOMPARE(m_notes->categoryFilter(), std::optional<QString>(QStringLiteral("work")));
        QCOMPARE(m_notes->notes().size(), 2);
        QCOMPARE(m_window->property("selections").toInt(), 1);

        click(item(QStringLiteral("uncategorizedCard")));
        // No filter at all, which is why all 5 notes are listed and not just the 3 without a
        // category.
        QCOMPARE(m_notes->categoryFilter(), std::nullopt);
        QCOMPARE(m_notes->notes().size(), 5);
        QCOMPARE(m_window->property("selections").toInt(), 2);
    }

    // The name field takes the focus at once; Add does nothing while the name is empty.
    void newCategory()
    {
        // The list already holds categories, so the checks are relative to this size.
        const qsizetype before = m_notes->categories().size();
        click(item(QStringLiteral("addCategoryButton")));
        QTRY_VERIFY(shown(QStringLiteral("categoryNameField")));
        QTRY_VERIFY(item(QStringLiteral("categoryNameField"))->hasActiveFocus());
        click(item(QStringLiteral("addButton")));
        QVERIFY(shown(QStringLiteral("categoryNameField")));
        QCOMPARE(m_notes->categories().size(), before);

        // Typing, choosing a glyph with the mouse, then Enter: the click leaves the keys with the field.
        for (const char c : {'T', 'r', 'i', 'p', 's'})
            QTest::keyClick(m_window.get(), c);
        QCOMPARE(item(QStringLiteral("categoryNameField"))->property("text").toString(), u"Trips");
        click(item(QStringLiteral("icon-flight")));
        QVERIFY(item(QStringLiteral("categoryNameField"))->hasActiveFocus());
        // Enter confirms without the Add button, so this covers the second way to submit.
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_notes->categories().size(), before + 1);
        QTRY_VERIFY(!shown(QStringLiteral("categoryNameField")));
        const auto added = std::find_if(m_notes->categories().cbegin(), m_notes->categories().cend(),
                                        [](const NoteCategory &c) { return c.name == u"Trips"; });
        QVERIFY(added != m_notes->categories().cend());
        QCOMPARE(added->icon, QStringLiteral("flight"));
    }

    // A long press asks before deleting; Delete removes the category.
    void deleteCategory()
    {
        QQuickItem *card = item(QStringLiteral("category-work"));
        QVERIFY(card);
        // Pressed without a release: polling for the dialog lets the time pass that a long press
        // needs. mouseClick would let go at once and count as a tap.
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, centre(card));
        QTRY_VERIFY(shown(QStringLiteral("deleteConfirm")));
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, centre(card));
        // A dialog is a popup and not an item, so it is found through the page's QObject children
        // and not by item().
        QObject *dialog = item(QStringLiteral("page"))->findChild<QObject *>(QStringLiteral("deleteDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), u"Delete Work?");
        click(item(QStringLiteral("deleteConfirm")));
        // First the controller's list, then the page: the card is looked up again by name, since
        // the earlier pointer may no longer be valid once the card is gone.
        QTRY_VERIFY(std::none_of(m_notes->categories().cbegin(), m_notes->categories().cend(),
                                 [](const NoteCategory &c) { return c.id == u"work"; }));
        QTRY_VERIFY(!item(QStringLiteral("category-work")));
    }

    // ORGANIZE asks first; START runs the assistant's sorting once.
    void sortDialog()
    {
        auto *actions = item(QStringLiteral("page"))->findChild<NoteActions *>(QStringLiteral("actions"));
        QVERIFY(actions);
        // The spy has to be connected before START is clicked, or it could miss the signal.
        QSignalSpy finished(actions, &NoteActions::finished);
        click(item(QStringLiteral("organizeButton")));
        QTRY_VERIFY(shown(QStringLiteral("sortStart")));
        click(item(QStringLiteral("sortStart")));
        QTRY_COMPARE(finished.size(), 1);
        // The signal's first argument names the action that ended.
        QCOMPARE(finished.first().first().toString(), u"autoCategorizeAll");
        QCOMPARE(m_notes->lastError(), std::nullopt);
        // The offer disappears only when no note is left without a category, so this shows that
        // the sorting placed all three.
        QTRY_VERIFY(!item(QStringLiteral("sortCard"))->isVisible());
    }
};

// Supplies main() and runs the private slots as tests. The moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCategoriesPage)
#include "test_categories_page_qml.moc"
