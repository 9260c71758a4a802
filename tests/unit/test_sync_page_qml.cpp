// The sync screen in a window over the stand-in server stopped and started: the queued changes with their
// attempts, errors and countdowns, Retry sending one, Remove dropping one for good, SYNC NOW emptying the
// queue, and Clear queue asking first.
#include "notes_fixtures.h"
#include "screen_tests.h"
#include "cache/sync_queue.h"
#include "state/notes_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The macro pulls the statically linked QML plugin into the test program. Nothing else here refers
// to it, so without this line the linker may leave it out and "import TavrixNotes" in kWindow
// would fail.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

namespace {

// The page runs in a window of its own, with the test in place of the app around it. The
// controller comes in as a property, and closeRequests counts the page's close signals so a test
// can read them from C++.
const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property int closeRequests: 0
    width: 900
    height: 1000
    visible: true
    SyncPage {
        objectName: "page"
        anchors.fill: parent
        notesController: controller
        onCloseRequested: closeRequests++
    }
}
)";

// Asks the server itself, so a change that is only in the local queue or cache does not show here.
// A note without content reads as an empty string and matches neither "online" nor "offline".
QString serverContent(test::DevServer &server, const test::DevServer::Account &account, qint64 id)
{
    return test::serverNote(server, account, id).value(QStringLiteral("content")).toString();
}

} // namespace

// Each test starts from what init() builds: a new account, three queued updates that failed once,
// and a page showing them. The tests act through clicks and keys or the controller, then compare
// three places that change at different moments: the controller's pending count, the page's cards
// and the notes on the server. The server object is shared by all tests, while the device, engine
// and window last for one.
class TestSyncPage : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
    std::unique_ptr<test::SignedInNotes> m_device;
    // Points into m_device, so it is valid only as long as that is.
    NotesController *m_notes = nullptr;
    // Declared after m_device and before m_window: members are destroyed in reverse order, so the
    // window goes before the engine and the engine before the controller it shows.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // The notes as the server first stored them, with the content "online". The offline edits are
    // made on copies, so these stay the reference for ids and row order.
    QList<Note> m_created;

    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    // An item or a popup (dialogs and menus are popups, not items).
    QObject *object(const QString &name) const
    {
        if (QQuickItem *it = item(name))
            return it;
        // A popup is not in the item tree below contentItem, but it is a QObject descendant of the
        // window.
        return m_window->findChild<QObject *>(name);
    }
    // An object that does not exist counts as not shown, so a negated check passes for a hidden
    // object and for one that was never created.
    bool shown(const QString &name) const
    {
        QObject *it = object(name);
        return it && it->property("visible").toBool();
    }
    // The item must exist; shown() is the one to ask about an item that may be absent.
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    // Clicks the centre of the item in scene coordinates, so the item must already have its final
    // place and size.
    void click(QQuickItem *it)
    {
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
    }
    // The number of rows the list view holds, which can trail the controller's pendingCount()
    // until the page has read the queue again.
    int cards() const { return item(QStringLiteral("opsList"))->property("count").toInt(); }
    QStringList cardLines(int row) const
    {
        QQuickItem *card = item(QStringLiteral("opCard%1").arg(row));
        // An absent card gives an empty list, so the caller's comparison fails with a message
        // instead of a crash.
        return card ? card->findChild<QQuickItem *>(QStringLiteral("opLines"))->property("text").toString().split(u'\n')
                    : QStringList();
    }
    // Opens the menu of one card and picks an entry by object name. A failed check in here returns
    // from this helper only, and the calling test runs on to its next line.
    void menu(int row, const char *entry)
    {
        QQuickItem *card = nullptr;
        // Looked up again on every try, because a reload may still be building the cards.
        QTRY_VERIFY((card = item(QStringLiteral("opCard%1").arg(row))) != nullptr);
        click(card->findChild<QQuickItem *>(QStringLiteral("opMenuButton")));
        QQuickItem *e = nullptr;
        QTRY_VERIFY((e = item(QString::fromLatin1(entry))) && e->isVisible());
        // The entry is clicked only once the menu has finished fading in; a click during the
        // transition could miss it.
        QTRY_COMPARE(object(QStringLiteral("opMenu"))->property("opacity").toDouble(), 1.0);
        QCOMPARE(e->height(), 48.0);
        click(e);
    }
    // Returns at once if loading has not begun yet, so callers still wait for the card count
    // afterwards.
    void reloaded() { QTRY_VERIFY(!item(QStringLiteral("page"))->property("model").value<QObject *>()->property("loading").toBool()); }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        QVERIFY(m_server.start());
    }

    // Three notes updated with the server stopped, then each tried once against a server error: three queued
    // updates with one attempt and an error each.
    void init()
    {
        // A test that fails between stop() and start() leaves the server down for the next one.
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        QVERIFY(m_server.clearFaults());
        // Static, so every test gets a new user (sync1, sync2 and so on) and finds no notes of an
        // earlier test on the server.
        static int n = 0;
        m_account = m_server.createUser(QStringLiteral("sync%1").arg(++n));
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        m_notes = &m_device->notes;
        m_created.clear();
        for (int i = 0; i < 3; ++i) {
            const auto stored = test::run(m_notes->addNote(test::draft(QStringLiteral("Queued %1").arg(i), QStringLiteral("online"))));
            QVERIFY(stored);
            m_created << *stored;
        }
        // Stopped only after the notes are stored. From here the server holds "online" and the
        // queue holds "offline", and that difference later shows whether an update was sent.
        m_server.stop();
        for (const Note &note : std::as_const(m_created))
            test::run(m_notes->updateNote(note.copyWith({.content = QStringLiteral("offline")})));
        QCOMPARE(m_notes->pendingCount(), 3);
        QVERIFY(m_server.start());
        for (const SyncOp &op : SyncQueue::readAll()) {
            // The fault is set for the path of this one note, so each operation fails by its own
            // request and keeps an error naming its own id.
            QVERIFY(m_server.injectFault("PUT", QStringLiteral("/notes/%1").arg(op.localId), 500));
            test::run(m_notes->retrySyncOp(op));
        }
        // Read from the queue again, because the copies looped over above were taken before the
        // attempt.
        for (const SyncOp &op : SyncQueue::readAll())
            QCOMPARE(op.attempts, 1);

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Set while the window is created, so the page's bindings have the controller from the
        // start instead of null.
        QObject *root = component.createWithInitialProperties({{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_notes)}});
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        // The tests send key presses, which need an active window.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_COMPARE(cards(), 3);
    }

    // The order matters: the window uses the engine and the controller, and the controller lives
    // in the device, so the device goes last.
    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_notes = nullptr;
        m_device.reset();
    }

    // The cards tell kind, title, ids, attempts, the countdown and the error; Retry sends one, Remove drops
    // one for good, SYNC NOW sends the rest and the page ends empty with its buttons gone or disabled.
    void queuedChangesRetryRemoveAndSync()
    {
        QCOMPARE(text(QStringLiteral("opsCount")), u"3 items");
        QVERIFY(item(QStringLiteral("syncNowButton"))->isEnabled());
        QVERIFY(shown(QStringLiteral("clearQueueButton")));
        const QString error = m_notes->lastErrorText();
        QVERIFY(!error.isEmpty());
        QCOMPARE(text(QStringLiteral("lastErrorText")), error);
        const QList<SyncOp> queued = SyncQueue::readAll();
        // Rows follow the order of the updates, so row 0 is the note "Queued 0".
        for (int row = 0; row < 3; ++row) {
            const QStringList lines = cardLines(row);
            QCOMPARE(lines.size(), 7);
            QCOMPARE(lines[0], QStringLiteral("Title: Queued %1").arg(row));
            QCOMPARE(lines[1], QStringLiteral("Local ID: %1").arg(m_created[row].id));
            QCOMPARE(lines[2], QStringLiteral("Server ID: %1").arg(m_created[row].id));
            QVERIFY(lines[3].startsWith(u"Enqueued At: 20"));
            QCOMPARE(lines[4], u"Attempts: 1");
            // The countdown is running, so only its wording and unit are compared.
            QVERIFY2(lines[5].startsWith(u"Retry in: ~") && lines[5].endsWith(u's'), qPrintable(lines[5]));
            QVERIFY(queued[row].lastError && queued[row].lastError->contains(QStringLiteral("/notes/%1").arg(m_created[row].id)));
            QCOMPARE(lines[6], QStringLiteral("Last Error: ") + *queued[row].lastError);
        }

        menu(0, "menuRetry");
        QTRY_COMPARE(m_notes->pendingCount(), 2);
        reloaded();
        QTRY_COMPARE(cards(), 2);
        QCOMPARE(serverContent(m_server, m_account, m_created[0].id), u"offline");
        QCOMPARE(text(QStringLiteral("opsCount")), u"2 items");
        // The error line goes away after a successful send, even though the two operations left
        // still carry errors of their own.
        QVERIFY(!shown(QStringLiteral("lastErrorText")));

        // The rows have moved up, so row 0 is now "Queued 1" and only "Queued 2" remains after
        // this.
        menu(0, "menuRemove");
        QTRY_COMPARE(m_notes->pendingCount(), 1);
        QTRY_COMPARE(cards(), 1);
        QCOMPARE(cardLines(0).first(), u"Title: Queued 2");

        click(item(QStringLiteral("syncNowButton")));
        QTRY_COMPARE(m_notes->pendingCount(), 0);
        QTRY_COMPARE(text(QStringLiteral("notice")), u"Sync complete");
        QTRY_COMPARE(cards(), 0);
        QVERIFY(shown(QStringLiteral("noPendingText")));
        QVERIFY(!item(QStringLiteral("syncNowButton"))->isEnabled());
        QVERIFY(!shown(QStringLiteral("clearQueueButton")));
        // The removed update never reached the server, while the one beside it did.
        QCOMPARE(serverContent(m_server, m_account, m_created[1].id), u"online");
        QCOMPARE(serverContent(m_server, m_account, m_created[2].id), u"offline");
    }

    // With the count at 0 the buttons follow the controller even while the list read earlier still shows
    // operations; SYNC NOW with the server stopped leaves them queued and says how many.
    void countFollowsTheController()
    {
        m_server.stop();
        click(item(QStringLiteral("syncNowButton")));
        QTRY_COMPARE(text(QStringLiteral("notice")), u"3 operations pending");
        QCOMPARE(m_notes->pendingCount(), 3);
        QVERIFY(m_server.start());
        reloaded();
        QTRY_COMPARE(cards(), 3);

        // Cleared through the controller and not the page, so the list is not read again. The next
        // line compares without waiting, to catch the cards still at 3 while the count is already
        // 0.
        m_notes->clearSyncQueue();
        QCOMPARE(cards(), 3);
        QVERIFY(!item(QStringLiteral("syncNowButton"))->isEnabled());
        QVERIFY(!shown(QStringLiteral("clearQueueButton")));
        // F5 makes the page read the queue again, which empties the list.
        QTest::keyClick(m_window.get(), Qt::Key_F5);
        QTRY_COMPARE(cards(), 0);
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(m_window->property("closeRequests").toInt(), 1);
    }

    // Conflict copies (a note whose title ends with the copy suffix of any language) get their own lines.
    void conflictCopiesAreListed()
    {
        QVERIFY(!shown(QStringLiteral("conflictCopiesCard")));
        const auto copy = test::run(m_notes->addNote(test::draft(QStringLiteral("Plan (Konfliktkopie)"), QStringLiteral("mine"))));
        QVERIFY(copy);
        // The plain title must not be listed; the comparison below allows exactly one entry.
        QVERIFY(test::run(m_notes->addNote(test::draft(QStringLiteral("Plan"), QStringLiteral("theirs")))));
        QTRY_VERIFY(shown(QStringLiteral("conflictCopiesCard")));
        QObject *model = item(QStringLiteral("page"))->property("model").value<QObject *>();
        QCOMPARE(model->property("conflictTitles").toStringList(), QStringList{QStringLiteral("Plan (Konfliktkopie)")});
        qint64 id = 0;
        // Called by name, since the test knows the model only as a QObject. Index 0 is the
        // position in conflictTitles.
        QVERIFY(QMetaObject::invokeMethod(model, "conflictNoteId", Q_RETURN_ARG(qint64, id), Q_ARG(int, 0)));
        QCOMPARE(id, copy->id);
        QCOMPARE(text(QStringLiteral("conflictCopy")), QStringLiteral("Plan (Konfliktkopie)"));
        test::run(m_notes->moveToTrash(copy->id));
        QTRY_VERIFY(!shown(QStringLiteral("conflictCopiesCard")));
    }

    // Clear queue asks first: no keeps everything; yes drops what was queued, and nothing is sent.
    void clearQueueAsksFirst()
    {
        // Cancel has to come first, as the second round needs the three operations still queued.
        for (bool yes : {false, true}) {
            click(item(QStringLiteral("clearQueueButton")));
            QObject *dialog = nullptr;
            QTRY_VERIFY((dialog = object(QStringLiteral("clearQueueDialog"))) && dialog->property("visible").toBool());
            QCOMPARE(dialog->property("text").toString(),
                     u"You are about to delete pending sync operations. Your offline changes may be lost.\n\nAre you sure?");
            QTRY_COMPARE(dialog->property("opacity").toDouble(), 1.0);
            click(dialog->findChild<QQuickItem *>(yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton")));
            QTRY_VERIFY(!dialog->property("visible").toBool());
            // Compared without waiting: by the time the dialog has closed, the queue is already
            // cleared.
            QCOMPARE(m_notes->pendingCount(), yes ? 0 : 3);
        }
        QTRY_COMPARE(cards(), 0);
        // The server is running, so an operation left in the queue would go out now and turn a
        // note's content into "offline".
        test::run(m_notes->syncNow());
        for (const Note &note : std::as_const(m_created))
            QCOMPARE(serverContent(m_server, m_account, note.id), u"online");
    }
};

QTEST_MAIN(TestSyncPage)
#include "test_sync_page_qml.moc"
