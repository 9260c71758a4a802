// The archive, favourites and trash pages in a window, over a notes controller fed by the stand-in server:
// which notes each lists, the grid columns, the options sheets with the pickers, and the trash, restore and
// permanent-delete flows with their questions and notices (also with the server stopped).
#include "notes_fixtures.h"
#include "screen_tests.h"
#include "ui/notes/note_list_model.h"
#include "state/notes_controller.h"
#include "state/view_preferences_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

using test::ids;

const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property QtObject preferences
    property string which
    property var opened: []
    width: 1000
    height: 900
    visible: true
    Loader {
        anchors.fill: parent
        sourceComponent: which === "archive" ? archive : which === "favorites" ? favorites : trash
    }
    Component {
        id: archive
        ArchivePage { objectName: "page"; notesController: controller; viewPreferences: preferences; onOpenNote: id => opened.push(id) }
    }
    Component {
        id: favorites
        FavoritesPage { objectName: "page"; notesController: controller; viewPreferences: preferences; onOpenNote: id => opened.push(id) }
    }
    Component {
        id: trash
        TrashPage { objectName: "page"; notesController: controller; viewPreferences: preferences }
    }
}
)";

} // namespace

class TestCollections : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
    std::unique_ptr<test::SignedInNotes> m_device;
    NotesController *m_notes = nullptr;
    std::unique_ptr<ViewPreferencesController> m_preferences;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_page = nullptr;
    QList<qint64> m_ids;

    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    // An item or a popup (sheets, dialogs and menus are popups, not items).
    QObject *object(const QString &name) const
    {
        if (QQuickItem *it = item(name))
            return it;
        return m_window->findChild<QObject *>(name);
    }
    bool shown(const QString &name) const
    {
        QObject *it = object(name);
        return it && it->property("visible").toBool();
    }
    QQuickItem *view() const { return qvariant_cast<QQuickItem *>(m_page->property("notesView")); }
    NoteListModel *model() const { return qobject_cast<NoteListModel *>(qvariant_cast<QObject *>(m_page->property("model"))); }
    QList<qint64> listed() const
    {
        QList<qint64> out;
        for (int i = 0; i < model()->count(); ++i)
            out << qint64(model()->idAt(i));
        return out;
    }
    QPoint centre(QQuickItem *it) const { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    void click(QQuickItem *it) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(it)); }
    QQuickItem *delegateAt(int row) const
    {
        QQuickItem *d = nullptr;
        QMetaObject::invokeMethod(view(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, d), Q_ARG(int, row));
        return d;
    }
    QQuickItem *delegateOf(qint64 id) const { return delegateAt(model()->indexOfId(id)); }
    QString noticeText() const { return item(QStringLiteral("notice"))->property("text").toString(); }

    void show(const char *which, bool grid)
    {
        m_preferences->chooseGrid(grid);
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_notes)},
             {QStringLiteral("preferences"), QVariant::fromValue<QObject *>(m_preferences.get())},
             {QStringLiteral("which"), QString::fromLatin1(which)}});
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY((m_page = item(QStringLiteral("page"))) != nullptr);
    }
    // Long-presses a note (tile or card) until the options sheet is up; answers the rows' texts.
    QStringList openSheet(qint64 id)
    {
        QQuickItem *d = nullptr;
        // The view applies model changes when it is polished: wait until the row's delegate shows the note.
        [&] { QTRY_VERIFY((d = delegateOf(id)) != nullptr && d->property("noteId").toLongLong() == id); }();
        if (!d)
            return {};
        QTest::mouseMove(m_window.get(), centre(d));
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, centre(d));
        [&] { QTRY_VERIFY(shown(QStringLiteral("optionsSheet"))); }();
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, centre(d));
        if (object(QStringLiteral("optionsSheet"))->property("noteId").toLongLong() != id)
            return {QStringLiteral("sheet opened for another note")};
        return sheetRows();
    }
    QStringList sheetRows() const
    {
        QStringList out;
        for (const QVariant &row : object(QStringLiteral("optionsSheet"))->property("rows").toList())
            out << row.toMap().value(QStringLiteral("text")).toString();
        return out;
    }
    void choose(const char *action)
    {
        QQuickItem *e = nullptr;
        QTRY_VERIFY((e = item(QStringLiteral("option_") + QString::fromLatin1(action))) && e->isVisible());
        QTRY_COMPARE(object(QStringLiteral("optionsSheet"))->property("opacity").toDouble(), 1.0);
        QTRY_VERIFY(e->mapToScene(QPointF(0, e->height())).y() <= m_window->height());
        click(e);
        QTRY_VERIFY(!shown(QStringLiteral("optionsSheet")));
    }
    void answer(const char *dialog, bool yes)
    {
        QObject *d = nullptr;
        QTRY_VERIFY((d = object(QString::fromLatin1(dialog))) && d->property("visible").toBool());
        QTRY_COMPARE(d->property("opacity").toDouble(), 1.0);
        QQuickItem *button = d->findChild<QQuickItem *>(yes ? QStringLiteral("confirmButton") : QStringLiteral("cancelButton"));
        QVERIFY(button);
        click(button);
        QTRY_VERIFY(!d->property("visible").toBool());
    }
    void swipe(qint64 id, double share)
    {
        QQuickItem *surface = delegateOf(id)->findChild<QQuickItem *>(QStringLiteral("surface"));
        QVERIFY(surface);
        QTRY_COMPARE(surface->x(), 0.0);
        const QPoint start = surface->mapToScene(QPointF(surface->width() * (share > 0 ? 0.2 : 0.8), surface->height() / 2)).toPoint();
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, start);
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(m_window.get(), start + QPoint(int(surface->width() * share * i / 12), 0));
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, start + QPoint(int(surface->width() * share), 0));
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        QVERIFY(m_server.start());
    }

    // Six notes: 0 and 1 archived, 1 to 3 starred, 4 and 5 trashed, 5 also archived.
    void init()
    {
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        static int n = 0;
        m_account = m_server.createUser(QStringLiteral("coll%1").arg(++n));
        QVERIFY(!m_account.token.isEmpty());
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        m_notes = &m_device->notes;
        for (int i = 0; i < 6; ++i)
            QVERIFY(test::run(m_notes->addNote(test::draft(QStringLiteral("Note %1").arg(i)))));
        test::run(m_notes->refresh());
        m_ids.clear();
        for (int i = 0; i < 6; ++i) {
            const auto it = std::find_if(m_notes->allNotes().cbegin(), m_notes->allNotes().cend(),
                                         [&](const Note &x) { return x.title == QStringLiteral("Note %1").arg(i); });
            QVERIFY(it != m_notes->allNotes().cend());
            m_ids << it->id;
        }
        for (int i : {0, 1, 5})
            test::run(m_notes->toggleArchive(m_ids[i]));
        for (int i : {1, 2, 3})
            m_notes->toggleFavorite(m_ids[i]);
        for (int i : {4, 5})
            test::run(m_notes->moveToTrash(m_ids[i]));
        m_preferences = std::make_unique<ViewPreferencesController>(false);
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_preferences.reset();
        m_notes = nullptr;
        m_device.reset();
    }

    // Each page lists its collection in the controller's order, as cards and as tiles: the archive without
    // the trashed archived note, the favourites without the archived one, the trash with both trashed.
    void pagesListTheirNotes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("archive") << "archive" << QList<int>{0, 1};
        QTest::newRow("favorites") << "favorites" << QList<int>{2, 3};
        QTest::newRow("trash") << "trash" << QList<int>{4, 5};
    }
    void pagesListTheirNotes()
    {
        QFETCH(QString, which);
        QFETCH(QList<int>, expected);
        const QList<Note> collection = which == u"archive" ? m_notes->archivedNotes()
                                       : which == u"favorites" ? m_notes->favoriteNotes() : m_notes->trashedNotes();
        QList<qint64> expectedIds;
        for (int i : expected)
            expectedIds << m_ids[i];
        const QList<qint64> collectionIds = ids(collection);
        QCOMPARE(QSet<qint64>(expectedIds.cbegin(), expectedIds.cend()),
                 QSet<qint64>(collectionIds.cbegin(), collectionIds.cend()));
        for (bool grid : {false, true}) {
            show(which.toLatin1().constData(), grid);
            QCOMPARE(view()->objectName(), grid ? u"notesGrid" : u"notesList");
            QCOMPARE(listed(), ids(collection));
            QTRY_COMPARE(view()->property("count").toInt(), expectedIds.size());
            QVERIFY(!shown(QStringLiteral("emptyState")));
            // Each delegate draws its row's note, with this device's category.
            for (int row = 0; row < expectedIds.size(); ++row) {
                QQuickItem *d = nullptr;
                QTRY_VERIFY((d = delegateAt(row)) != nullptr);
                QCOMPARE(d->property("noteId").toLongLong(), listed().at(row));
            }
        }
        QCOMPARE(shown(QStringLiteral("collectionHeader")), which == u"favorites");
    }

    // Grid columns at the boundary widths: the favourites 4 above 1200, 3 above 820, else 2; the archive
    // and trash 2 at any width. Checked on the laid-out tiles: the last of the first row and the first of
    // the second.
    void gridColumns_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("favorites 1201") << "favorites" << 1201 << 4;
        QTest::newRow("favorites 1200") << "favorites" << 1200 << 3;
        QTest::newRow("favorites 821") << "favorites" << 821 << 3;
        QTest::newRow("favorites 820") << "favorites" << 820 << 2;
        QTest::newRow("archive 1600") << "archive" << 1600 << 2;
        QTest::newRow("archive 500") << "archive" << 500 << 2;
        QTest::newRow("trash 1600") << "trash" << 1600 << 2;
    }
    void gridColumns()
    {
        QFETCH(QString, which);
        QFETCH(int, width);
        QFETCH(int, columns);
        // Five notes in the collection: enough for a second row at 4 columns.
        for (int i = 0; i < 3; ++i) {
            const auto n = test::run(m_notes->addNote(test::draft(QStringLiteral("Extra %1").arg(i))));
            QVERIFY(n);
            if (which == u"favorites")
                m_notes->toggleFavorite(n->id);
            else if (which == u"archive")
                test::run(m_notes->toggleArchive(n->id));
            else
                test::run(m_notes->moveToTrash(n->id));
        }
        show(which.toLatin1().constData(), true);
        m_window->setWidth(width);
        QTRY_COMPARE(m_page->property("columns").toInt(), columns);
        QTRY_COMPARE(view()->property("count").toInt(), 5);
        QQuickItem *lastOfFirst = nullptr, *firstOfSecond = nullptr;
        QTRY_VERIFY((lastOfFirst = delegateAt(columns - 1)) && (firstOfSecond = delegateAt(columns)));
        QTRY_COMPARE(lastOfFirst->y(), delegateAt(0)->y());
        QVERIFY(firstOfSecond->y() > lastOfFirst->y());
        // Laid out at the new width: the last tile of a row ends inside the window.
        const auto rightEdge = [&] { return lastOfFirst->mapToScene(QPointF(lastOfFirst->width(), 0)).x(); };
        QTRY_VERIFY2(rightEdge() <= width && rightEdge() > width - 40, qPrintable(QString::number(rightEdge())));
    }

    // The archive's sheet: its rows in order; the category picker sets, keeps (cancelled) and removes the
    // category; the colour picker sets the colour; unarchiving and trashing (after the question) take the
    // notes off the page, down to "No results found".
    void archiveSheetAndPickers()
    {
        show("archive", true);
        const qint64 id = m_ids[0];
        QCOMPARE(openSheet(id), (QStringList{"Archive", "Add to Favorites", "Pin", "Category", "Select Note Color",
                                             "Edit", "Move to trash"}));
        choose("category");
        QTRY_VERIFY(shown(QStringLiteral("categoryPicker")));
        QTRY_VERIFY(shown(QStringLiteral("pick-work")));
        click(item(QStringLiteral("pick-work")));
        QTRY_COMPARE(m_notes->getNoteCategory(id), std::optional<QString>(QStringLiteral("work")));
        QTRY_VERIFY(!shown(QStringLiteral("categoryPicker")));

        // Cancelled: no change.
        openSheet(id);
        choose("category");
        QTRY_VERIFY(shown(QStringLiteral("categoryPicker")));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("categoryPicker")));
        QCOMPARE(m_notes->getNoteCategory(id), std::optional<QString>(QStringLiteral("work")));

        // The empty entry removes it.
        openSheet(id);
        choose("category");
        QTRY_VERIFY(shown(QStringLiteral("pick-none")));
        QTRY_COMPARE(object(QStringLiteral("categoryPicker"))->property("opacity").toDouble(), 1.0);
        click(item(QStringLiteral("pick-none")));
        QTRY_COMPARE(m_notes->getNoteCategory(id), std::nullopt);
        QTRY_VERIFY(!shown(QStringLiteral("categoryPicker")));

        openSheet(id);
        choose("color");
        QTRY_VERIFY(shown(QStringLiteral("colorPicker")));
        const QString key = QStringLiteral("blue");
        QTRY_VERIFY(shown(QStringLiteral("color-blue")));
        QTRY_COMPARE(object(QStringLiteral("colorPicker"))->property("opacity").toDouble(), 1.0);
        click(item(QStringLiteral("color-") + key));
        QTRY_COMPARE(m_notes->getNoteColor(id), std::optional<QString>(key));
        QTRY_VERIFY(!shown(QStringLiteral("colorPicker")));

        // The pin and favourite rows show the state when the sheet opened.
        m_notes->togglePin(id);
        m_notes->toggleFavorite(id);
        QCOMPARE(openSheet(id).mid(1, 2), (QStringList{"Remove from Favorites", "Unpin"}));
        choose("unarchive");
        QTRY_COMPARE(listed(), QList<qint64>{m_ids[1]});
        QVERIFY(!m_notes->archivedIds().contains(id));

        // The last one, trashed from its card after the question; a no first changes nothing.
        m_preferences->chooseGrid(false);
        QTRY_VERIFY(delegateOf(m_ids[1]));
        swipe(m_ids[1], -0.6);
        QTRY_VERIFY(shown(QStringLiteral("trashDialog")));
        QCOMPARE(object(QStringLiteral("trashDialog"))->property("title").toString(), u"Move to trash");
        QCOMPARE(object(QStringLiteral("trashDialog"))->property("text").toString(), u"Delete Note 1?");
        answer("trashDialog", false);
        QVERIFY(!m_notes->trashedIds().contains(m_ids[1]));
        swipe(m_ids[1], -0.6);
        answer("trashDialog", true);
        QTRY_VERIFY(m_notes->trashedIds().contains(m_ids[1]));
        QTRY_COMPARE(noticeText(), u"Note moved to trash");
        QTRY_VERIFY(shown(QStringLiteral("emptyState")));
        QCOMPARE(item(QStringLiteral("emptyTitle"))->property("text").toString(), u"No results found");
    }

    // The favourites: the header counts them; Enter opens the current one; Delete asks first (Escape says
    // no); removing the last star leaves the header at 0 over the empty state.
    void favoritesHeaderKeysAndEmpty()
    {
        show("favorites", false);
        QCOMPARE(item(QStringLiteral("headerCount"))->property("text").toString(), u"2");
        QQuickItem *v = view();
        QTRY_VERIFY(v->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QCOMPARE(v->property("currentIndex").toInt(), 1);
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(m_window->property("opened").toList(), QVariantList{listed().at(1)});

        QTest::keyClick(m_window.get(), Qt::Key_Delete);
        QTRY_VERIFY(shown(QStringLiteral("trashDialog")));
        QCOMPARE(object(QStringLiteral("trashDialog"))->property("title").toString(), u"Move to Trash");
        QTRY_COMPARE(object(QStringLiteral("trashDialog"))->property("opacity").toDouble(), 1.0);
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("trashDialog")));
        QCOMPARE(m_notes->trashedNotes().size(), 2);

        // The sheet opens from a tile; a card has no long press.
        m_preferences->chooseGrid(true);
        const QList<qint64> before = listed();
        QCOMPARE(openSheet(before.at(0)), (QStringList{"Edit", "Pin", "Remove from Favorites", "Archive",
                                                       "Change category", "Change color", "Move to trash"}));
        choose("favorite");
        QTRY_COMPARE(item(QStringLiteral("headerCount"))->property("text").toString(), u"1");
        openSheet(before.at(1));
        choose("favorite");
        QTRY_VERIFY(shown(QStringLiteral("emptyState")));
        QCOMPARE(item(QStringLiteral("emptyTitle"))->property("text").toString(), u"No favorite notes yet");
        QVERIFY(shown(QStringLiteral("collectionHeader")));
        QCOMPARE(item(QStringLiteral("headerCount"))->property("text").toString(), u"0");
    }

    // The trash: a tap gives the two rows; Restore brings the note back; a permanent delete with the server
    // stopped fails, says so and keeps the note in the trash and on the server; with the server back the
    // Delete key asks, deletes it everywhere and leaves "Trash is empty".
    void trashRestoreAndPermanentDelete()
    {
        show("trash", false);
        QTRY_VERIFY(delegateOf(m_ids[4]));
        click(delegateOf(m_ids[4]));
        QTRY_VERIFY(shown(QStringLiteral("optionsSheet")));
        QCOMPARE(sheetRows(), (QStringList{"Restore", "Permanently Delete"}));
        choose("restore");
        QTRY_COMPARE(noticeText(), u"Note restored");
        QVERIFY(ids(m_notes->notes()).contains(m_ids[4]));
        QTRY_COMPARE(listed(), QList<qint64>{m_ids[5]});
        QVERIFY(!test::serverNote(m_server, m_account, m_ids[4]).value(QStringLiteral("isTrashed")).toBool());

        m_server.stop();
        swipe(m_ids[5], -0.6);
        QTRY_VERIFY(shown(QStringLiteral("permanentDeleteDialog")));
        QCOMPARE(object(QStringLiteral("permanentDeleteDialog"))->property("text").toString().contains(u"Note 5"), true);
        answer("permanentDeleteDialog", true);
        QTRY_COMPARE(noticeText(), u"Note could not be deleted");
        QCOMPARE(listed(), QList<qint64>{m_ids[5]});
        QVERIFY(m_notes->trashedIds().contains(m_ids[5]));
        QVERIFY(m_server.start());
        QVERIFY(!test::serverNote(m_server, m_account, m_ids[5]).isEmpty());

        view()->forceActiveFocus();
        QTest::keyClick(m_window.get(), Qt::Key_Delete);
        answer("permanentDeleteDialog", true);
        QTRY_COMPARE(noticeText(), u"Note permanently deleted");
        QTRY_VERIFY(shown(QStringLiteral("emptyState")));
        QCOMPARE(item(QStringLiteral("emptyTitle"))->property("text").toString(), u"Trash is empty");
        QVERIFY(!ids(m_notes->allNotes()).contains(m_ids[5]));
        QVERIFY(test::serverNote(m_server, m_account, m_ids[5]).isEmpty());
    }
};

QTEST_MAIN(TestCollections)
#include "test_collections_qml.moc"
