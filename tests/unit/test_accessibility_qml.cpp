// Keyboard and screen-reader users. Tab reaches each list of notes (board columns and calendar days too) as
// one stop, the arrows move inside it and Enter opens the current card. What a screen reader is given: every page of the application, over a notes controller (notes from the
// cache of a private profile, categories from the stand-in server), walked through the accessibility tree
// that Qt hands to the platform (QAccessibleInterface from the window down). Every control a user can act
// on has a name in the page's language; the note cards are in the tree as their title and preview, and
// their press action opens the note. The same tree feeds AT-SPI; the offscreen platform of the tests has no
// AT-SPI bridge, so the tree is read in the process.
#include "notes_fixtures.h"
#include "screen_tests.h"
#include "app_context.h"
#include "cache/notes_cache.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QDate>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

namespace {

const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    id: window
    property QtObject controller
    property string pageName
    property string language: "en"
    property var opened: []
    width: 1280
    height: 900
    visible: true
    Component.onCompleted: { S.languageCode = language; loader.active = true }
    QtObject {
        id: fakeAuth
        property bool isReady: true
        property bool isLoading: false
        property bool isPendingApproval: false
        property string error: ""
        property bool canRemember: true
        property bool sessionExpired: false
        property int accountSwitchChanges: 0
        signal loginFinished(bool ok)
        signal registerFinished(bool ok)
        function requestLogin(u, p) {}
        function requestRegister(u, p, t) {}
        function requestLogout() {}
        function answerAccountSwitch(discard) {}
    }
    Loader {
        id: loader
        objectName: "loader"
        active: false
        anchors.fill: parent
        source: "qrc:/qt/qml/TavrixNotes/" + window.pageName + ".qml"
        onLoaded: {
            if (item.hasOwnProperty("auth") && (pageName === "LoginPage" || pageName === "RegisterPage"))
                item.auth = fakeAuth
            if (item.hasOwnProperty("notesController"))
                item.notesController = controller
        }
    }
    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onOpenNote(id) { opened.push(id) }
    }
}
)";

// Roles of what a user acts on.
bool interactive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

struct Node
{
    QAccessibleInterface *iface;
    QAccessible::Role role;
    QString name;
    QString description;
};

// The shown part of the tree below `from`.
void walk(QAccessibleInterface *from, QList<Node> &out, int depth = 0)
{
    if (!from || !from->isValid() || depth > 200)
        return;
    const QAccessible::State state = from->state();
    if (state.invisible)
        return;
    out << Node{from, from->role(), from->text(QAccessible::Name), from->text(QAccessible::Description)};
    for (int i = 0; i < from->childCount(); ++i)
        walk(from->child(i), out, depth + 1);
}

// The name a control gets from Qt once a screen reader is watching: a button's text, a field's placeholder, a
// drop-down list's shown entry. Qt sets it only while QAccessible::isActive(), which the offscreen platform
// never is; an Accessible.name given by the screen comes first either way.
QString nameOf(const Node &n)
{
    if (!n.name.trimmed().isEmpty())
        return n.name;
    QObject *o = n.iface->object();
    if (!o)
        return {};
    if (o->inherits("QQuickAbstractButton") || o->inherits("QQuickComboBox")) {
        const QString text = o->property(o->inherits("QQuickComboBox") ? "displayText" : "text").toString();
        if (!text.trimmed().isEmpty())
            return text;
    }
    if (n.role == QAccessible::EditableText)
        return o->property("placeholderText").toString();
    return {};
}

QString describe(QAccessibleInterface *iface)
{
    QObject *o = iface->object();
    QString path;
    for (QObject *p = o; p && path.size() < 300; p = p->parent()) {
        const QString name = p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                        : p->objectName();
        path = path.isEmpty() ? name : name + u'/' + path;
        if (qobject_cast<QQuickItem *>(p) && !p->objectName().isEmpty())
            break;
    }
    return path;
}

constexpr qint64 kHour = 3600LL * 1'000'000;

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
    std::unique_ptr<test::SignedInNotes> m_device;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    QList<Node> tree()
    {
        // The offscreen platform has no accessibility of its own, so QAccessible::isActive() stays false:
        // what a screen reader's arrival does is done here, telling every control that it is watched.
        QAccessible::setActive(true);
        QList<Node> out;
        walk(QAccessible::queryAccessibleInterface(m_window.get()), out);
        return out;
    }

    void show(const QString &page, const QString &language = QStringLiteral("en"))
    {
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        const DateTime now = DateTime::fromMicrosecondsSinceEpoch(DateTime::nowUtc().microsecondsSinceEpoch() - kHour, true);
        QList<Note> notes;
        for (int i = 1; i <= 3; ++i) {
            Note n;
            n.id = i;
            n.title = QStringLiteral("Title %1").arg(i);
            n.content = QStringLiteral("Preview of note %1").arg(i);
            n.createdAt = now;
            n.dueDate = now;
            notes << n;
        }

        NotesCache::writeNotes(notes);
        test::run(m_device->notes.hydrateFromCache());
        test::run(m_device->notes.loadCategories());
        m_device->notes.toggleFavorite(1);
        m_device->notes.toggleFavorite(2);
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(&m_device->notes)},
             {QStringLiteral("pageName"), page},
             {QStringLiteral("language"), language}});
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QQuickItem *loader = test::findItem(m_window->contentItem(), QStringLiteral("loader"));
        QVERIFY(loader);
        QTRY_VERIFY2(loader->property("item").value<QObject *>(), "the page did not load");
        QTest::qWait(300);  // lazily built parts and first bindings
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        AppContext::instance();
        QVERIFY(m_server.start());
        m_account = m_server.createUser(QStringLiteral("reader"));
        QVERIFY(!m_account.token.isEmpty());
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_device.reset();
    }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("language");
        for (const char *page : {"NotesPage", "DashboardPage", "AiStudioPage", "KanbanPage", "CalendarPage",
                                 "CategoriesPage", "FavoritesPage", "ArchivePage", "TrashPage", "NetworkPage",
                                 "SecurityPage", "SettingsPage", "LegalPage", "NoteEditorPage", "LoginPage",
                                 "RegisterPage"})
            QTest::newRow(page) << QString::fromLatin1(page) << QStringLiteral("en");
        QTest::newRow("SettingsPage in German") << QStringLiteral("SettingsPage") << QStringLiteral("de");
    }
    void everyControlHasAName()
    {
        QFETCH(QString, page);
        QFETCH(QString, language);
        show(page, language);
        if (QTest::currentTestFailed())
            return;
        const QList<Node> nodes = tree();
        QStringList unnamed;
        QStringList coded;
        int controls = 0;
        for (const Node &n : nodes) {
            // A page is a page tab to Qt; it is named by its heading, not acted on.
            if (!interactive(n.role) || (n.iface->object() && n.iface->object()->inherits("QQuickPage")))
                continue;
            // Qt gives the platform no name for a password field while its text is hidden (the field's label
            // is its name once the text is shown).
            if (n.iface->state().passwordEdit)
                continue;
            ++controls;
            if (nameOf(n).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 (role %2)").arg(describe(n.iface)).arg(int(n.role));
            else if (n.name.startsWith(u'#'))
                coded << n.name;  // a colour's code is no name
        }
        QVERIFY2(nodes.size() > 1, "the page is not in the tree");
        QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("%1 of %2 controls without a name:\n  %3")
                                                   .arg(unnamed.size()).arg(controls).arg(unnamed.join(u"\n  "))));
        QVERIFY2(coded.isEmpty(), qPrintable(coded.join(u", ")));
    }

    // The cards of the lists are in the tree as their title with the preview as description, and their press
    // action opens the note.
    void cardsReadAsTitleAndPreview_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("notes") << QStringLiteral("NotesPage");
        QTest::newRow("board") << QStringLiteral("KanbanPage");
    }
    void cardsReadAsTitleAndPreview()
    {
        QFETCH(QString, page);
        show(page);
        if (QTest::currentTestFailed())
            return;
        QAccessibleInterface *card = nullptr;
        for (const Node &n : tree()) {
            if (n.name == u"Title 2" && (n.role == QAccessible::ListItem || n.role == QAccessible::Button))
                card = n.iface;
        }
        QVERIFY2(card, "the card of \"Title 2\" is not in the tree");
        QVERIFY2(card->text(QAccessible::Description).contains(u"Preview of note 2"),
                 qPrintable(card->text(QAccessible::Description)));
        QAccessibleActionInterface *actions = card->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(m_window->property("opened").toList().value(0).toLongLong(), 2);
    }

    // Tab from the top of the page reaches the list once per round; the current card is marked, the arrows
    // move it and Enter opens it.
    void tabReachesEachList_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("list");
        QTest::newRow("notes") << QStringLiteral("NotesPage") << QStringLiteral("notesList");
        QTest::newRow("favorites") << QStringLiteral("FavoritesPage") << QStringLiteral("notesList");
        QTest::newRow("board") << QStringLiteral("KanbanPage") << QStringLiteral("boardCards");
        QTest::newRow("calendar days") << QStringLiteral("CalendarPage") << QStringLiteral("calendarMonthGrid");
    }
    void tabReachesEachList()
    {
        QFETCH(QString, page);
        QFETCH(QString, list);
        show(page);
        if (QTest::currentTestFailed())
            return;
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The board's column that holds the notes.
        QQuickItem *view = nullptr;
        std::function<void(QQuickItem *)> search = [&](QQuickItem *from) {
            if (!view && from->objectName() == list && (!from->property("count").isValid() || from->property("count").toInt() > 0))
                view = from;
            for (QQuickItem *child : from->childItems())
                search(child);
        };
        search(m_window->contentItem());
        QVERIFY(view);
        // From the notes page's search field or the collection's view switch (those lists have the focus when
        // their page is shown).
        QQuickItem *start = test::findItem(m_window->contentItem(), QStringLiteral("searchField"));
        if (!start)
            start = test::findItem(m_window->contentItem(), QStringLiteral("viewSwitch"));
        (start ? start : m_window->contentItem())->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(!view->hasActiveFocus());
        int presses = 0;
        while (!view->hasActiveFocus() && presses < 40) {
            QTest::keyClick(m_window.get(), Qt::Key_Tab);
            ++presses;
        }
        QVERIFY2(view->hasActiveFocus(), qPrintable(QStringLiteral("not reached in %1 presses").arg(presses)));
        // One stop: the next Tab leaves the list, not to a card inside it.
        QTest::keyClick(m_window.get(), Qt::Key_Tab);
        QQuickItem *next = m_window->activeFocusItem();
        QVERIFY(next);
        QVERIFY(next != view && !view->isAncestorOf(next));
        QTest::keyClick(m_window.get(), Qt::Key_Backtab);
        QVERIFY(view->hasActiveFocus());

        if (page == u"CalendarPage") {
            QObject *calendar = m_window->findChild<QQuickItem *>(QStringLiteral("loader"))->property("item").value<QObject *>()->property("calendar").value<QObject *>();
            QVERIFY(calendar);
            const QDate before = calendar->property("selectedDate").toDate();
            QTest::keyClick(m_window.get(), Qt::Key_Right);
            QTest::keyClick(m_window.get(), Qt::Key_Down);
            QCOMPARE(calendar->property("selectedDate").toDate(), before.addDays(8));
            return;
        }
        auto *current = view->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        QCOMPARE(view->property("currentIndex").toInt(), 0);
        QVERIFY2(current->property("current").toBool(), "the current card is not marked");
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QCOMPARE(view->property("currentIndex").toInt(), 1);
        current = view->property("currentItem").value<QQuickItem *>();
        QVERIFY(current->property("current").toBool());
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QTRY_COMPARE(m_window->property("opened").toList().value(0).toLongLong(),
                     current->property("noteId").toLongLong());
    }

    // The press action of the sidebar's and the bottom bar's entries does what a tap does.
    void entriesPressLikeATap_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("labelProperty");
        QTest::newRow("sidebar") << QStringLiteral("SidebarItem") << QStringLiteral("label");
        QTest::newRow("bottom bar") << QStringLiteral("NavBarItem") << QStringLiteral("shortLabel");
    }
    void entriesPressLikeATap()
    {
        QFETCH(QString, type);
        QFETCH(QString, labelProperty);
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(QStringLiteral(R"(
            import QtQuick
            import TavrixNotes
            Window {
                width: 300; height: 100; visible: true
                property int taps: 0
                %1 { objectName: "entry"; width: 200; %2: "Calendar"; onTapped: taps++ }
            })").arg(type, labelProperty).toUtf8(), QUrl(QStringLiteral("qrc:/test/Entry.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QAccessibleInterface *entry = nullptr;
        for (const Node &n : tree())
            if (n.name == u"Calendar")
                entry = n.iface;
        QVERIFY(entry);
        QCOMPARE(entry->role(), QAccessible::Button);
        QVERIFY(entry->actionInterface());
        entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_window->property("taps").toInt(), 1);
    }

    // The notes page gives its list the focus when shown, without marking a card for a mouse user.
    void shownPageMarksNoCard()
    {
        show(QStringLiteral("NotesPage"));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *view = test::findItem(m_window->contentItem(), QStringLiteral("notesList"));
        QVERIFY(view);
        QTRY_VERIFY(view->hasActiveFocus());
        auto *current = view->property("currentItem").value<QQuickItem *>();
        QVERIFY(current);
        QVERIFY(!current->property("current").toBool());
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility_qml.moc"
