// The application frame, root gate and home shell as QML, against the stand-in server.
#include "app_context.h"
#include "auth/auth_storage.h"
#include "l10n/app_strings.h"
#include "dev_server.h"
#include "models/note.h"
#include "platform/run_config.h"
#include "services/api_service.h"
#include "state/sync_engine.h"

#include <QQmlApplicationEngine>
#include <functional>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include "test_support.h"

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

namespace {

// Searches the visual tree (delegates of repeaters and views included) and the object tree.
QQuickItem *findItem(QObject *root, const QString &name, bool visibleOnly = false)
{
    auto *item = qobject_cast<QQuickItem *>(root);
    if (item && item->objectName() == name && (!visibleOnly || item->isVisible()))
        return item;
    if (item)
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findItem(child, name, visibleOnly))
                return found;
    if (root)
        for (QObject *child : root->children())
            if (!qobject_cast<QQuickItem *>(child) || !item || qobject_cast<QQuickItem *>(child)->parentItem() != item)
                if (QQuickItem *found = findItem(child, name, visibleOnly))
                    return found;
    return nullptr;
}

// The shown item of that name in the window (popups included).
QQuickItem *shown(QQuickWindow *window, const QString &name)
{
    return findItem(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(),
                    name, true);
}

} // namespace

class TestShellQml : public QObject
{
    Q_OBJECT

    test::DevServer m_server{test::DevServer::Options{.autoApprove = true}};
    test::TempProfile m_profile;
    QQmlEngine m_engine;

    // A QML snippet that uses the module, sized as asked.
    std::unique_ptr<QQuickItem> create(const QByteArray &qml, int width = 1200, int height = 800)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport TavrixNotes\n" + qml, QUrl(QStringLiteral("qrc:/test.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        if (!item)
            qWarning() << component.errors();
        else {
            item->setWidth(width);
            item->setHeight(height);
        }
        return item;
    }

    // Types the account's name and password into the login page, presses Enter and waits for the home shell.
    static void signInOnLoginPage(QQuickWindow *window, const QString &username)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("loginPage")), 10000);
        QQuickItem *login = shown(window, QStringLiteral("loginPage"));
        QTRY_COMPARE(login->property("buttonState").toString(), QStringLiteral("ready"));
        findItem(login, QStringLiteral("userField"))->setProperty("text", username);
        QQuickItem *password = findItem(login, QStringLiteral("passwordField"));
        password->setProperty("text", QStringLiteral("secret123"));
        password->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("homePage")), 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        // A profile of this run's own: its credential store entries are new.
        RunConfig::setProfile(QStringLiteral("shell-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        RunConfig::setServerOverride(m_server.baseUrl());
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    void layoutFollowsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("900") << 900 << false;
        QTest::newRow("901") << 901 << true;
        QTest::newRow("1400") << 1400 << true;
        QTest::newRow("360") << 360 << false;
    }
    void layoutFollowsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        auto home = create("HomePage { }", width);
        QVERIFY(home);
        QCOMPARE(findItem(home.get(), QStringLiteral("sidebar"))->isVisible(), wide);
        QCOMPARE(findItem(home.get(), QStringLiteral("bottomBar"))->isVisible(), !wide);

        // The page index is kept across a resize.
        home->setProperty("currentIndex", 9);
        home->setWidth(wide ? 900 : 901);
        QCOMPARE(home->property("currentIndex").toInt(), 9);
        QCOMPARE(findItem(home.get(), QStringLiteral("pages"))->property("currentIndex").toInt(), 9);
    }

    // An entry reached with the keyboard below the fold is scrolled into view, and the scroll bar has a
    // gutter of its own beside the entries.
    void sidebarKeepsFocusedEntryInView()
    {
        QQuickWindow window;
        window.resize(280, 420);
        auto sidebar = create("Sidebar { }", 280, 420);
        QVERIFY(sidebar);
        sidebar->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *flick = qobject_cast<QQuickItem *>(findItem(sidebar.get(), QStringLiteral("sidebarEntries")));
        QVERIFY(flick);
        QVERIFY(flick->property("contentHeight").toReal() > flick->height());
        QVERIFY(flick->property("gutter").toReal() > 0);
        std::function<QQuickItem *(QQuickItem *)> entry = [&](QQuickItem *from) -> QQuickItem * {
            if (from->property("label").toString() == S::of().zeroTrustSecurity())
                return from;
            for (QQuickItem *child : from->childItems())
                if (QQuickItem *found = entry(child))
                    return found;
            return nullptr;
        };
        QQuickItem *last = entry(flick);
        QVERIFY(last);
        QCOMPARE(flick->property("contentY").toReal(), 0.0);
        last->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(last->hasActiveFocus());
        const QRectF shownRect = last->mapRectToItem(flick, QRectF(0, 0, last->width(), last->height()));
        QVERIFY2(shownRect.top() >= 0 && shownRect.bottom() <= flick->height(),
                 qPrintable(QStringLiteral("entry at %1..%2 of %3").arg(shownRect.top()).arg(shownRect.bottom()).arg(flick->height())));
        QVERIFY(last->width() <= flick->width() - flick->property("gutter").toReal());
    }

    // A page is built when first shown and then kept, so it keeps its state while another is shown.
    void pagesBuiltOnFirstVisitAndKept()
    {
        auto home = create("HomePage { }", 1200);
        QVERIFY(home);
        QVERIFY(!findItem(home.get(), QStringLiteral("categoriesPage")));
        home->setProperty("currentIndex", 2);
        QQuickItem *categories = findItem(home.get(), QStringLiteral("categoriesPage"));
        QVERIFY(categories && categories->isVisible());
        home->setProperty("currentIndex", 0);
        QCOMPARE(findItem(home.get(), QStringLiteral("categoriesPage")), categories);
        QVERIFY(!categories->isVisible());
    }

    void moreIsLitForLaterPages()
    {
        auto bar = create("BottomNavBar { }", 600, 75);
        QVERIFY(bar);
        for (int index = 0; index <= 12; ++index) {
            bar->setProperty("currentIndex", index);
            for (int position = 0; position < 5; ++position) {
                const bool selected = findItem(bar.get(), QStringLiteral("navItem%1").arg(position))
                                          ->property("selected").toBool();
                QCOMPARE(selected, position == qMin(index, 4));
            }
        }
        // Tapping More leaves the index alone and asks for the sheet.
        QSignalSpy more(bar.get(), SIGNAL(moreRequested()));
        QSignalSpy selected(bar.get(), SIGNAL(selected(int)));
        QMetaObject::invokeMethod(findItem(bar.get(), QStringLiteral("navItem4")), "tapped");
        QMetaObject::invokeMethod(findItem(bar.get(), QStringLiteral("navItem2")), "tapped");
        QCOMPARE(more.count(), 1);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.constFirst().constFirst().toInt(), 2);
    }

    // What the notes controller tells the user on its own (a note deleted elsewhere kept as a new one)
    // shows as a notice of the shell.
    void notesNoticeShown()
    {
        auto home = create("HomePage { }");
        QVERIFY(home);
        auto *notes = home->property("notes").value<QObject *>();
        QVERIFY(notes);
        QQuickItem *notice = findItem(home.get(), QStringLiteral("homeNotice"));
        QVERIFY(notice);
        QVERIFY(!notice->property("shown").toBool());
        QVERIFY(QMetaObject::invokeMethod(notes, "notice", Q_ARG(QString, S::of().noteKeptAsNewNote())));
        QVERIFY(notice->property("shown").toBool());
        QCOMPARE(notice->property("text").toString(), S::of().noteKeptAsNewNote());
    }

    void pendingBadge()
    {
        auto chip = create("StatusChip { status: \"offline\" }", 240, 40);
        QVERIFY(chip);
        QQuickItem *badge = findItem(chip.get(), QStringLiteral("pendingBadge"));
        QVERIFY(!badge->isVisible());
        chip->setProperty("pendingCount", 1);
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->childItems().constFirst()->property("text").toString(), QStringLiteral("1"));
        QCOMPARE(findItem(chip.get(), QStringLiteral("statusText"))->property("text").toString(), S::of().offline());
    }

    // An idle window animates nothing: the status glyph breathes only while the state moves.
    void statusGlyphRestsWhenSettled()
    {
        auto chip = create("StatusChip { status: \"online\"; settleFor: 200 }", 240, 40);
        QVERIFY(chip);
        QQuickItem *glyph = findItem(chip.get(), QStringLiteral("statusGlyph"));
        QTRY_VERIFY(!glyph->property("pulsing").toBool());  // settles after its first state
        QCOMPARE(glyph->opacity(), 1.0);
        chip->setProperty("status", QStringLiteral("offline"));
        QVERIFY(glyph->property("pulsing").toBool());
        QTRY_VERIFY(!glyph->property("pulsing").toBool());
        QCOMPARE(glyph->opacity(), 1.0);
        chip->setProperty("status", QStringLiteral("connecting"));
        QTest::qWait(400);
        QVERIFY(glyph->property("pulsing").toBool());  // connecting goes on breathing
        chip->setProperty("status", QStringLiteral("online"));
        chip->setProperty("pendingCount", 2);
        QVERIFY(glyph->property("pulsing").toBool());
        QTRY_VERIFY(!glyph->property("pulsing").toBool());
    }

    void userCardNames_data()
    {
        QTest::addColumn<QByteArray>("binding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("no name") << QByteArray("undefined") << S::of().untitled() << S::of().untitled().left(1).toUpper();
        QTest::newRow("empty name") << QByteArray("\"\"") << QString() << QStringLiteral("?");
        QTest::newRow("name") << QByteArray("\"zeynep\"") << QStringLiteral("zeynep") << QStringLiteral("Z");
    }
    void userCardNames()
    {
        QFETCH(QByteArray, binding);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        auto card = create("UserCard { username: " + binding + " }", 260, 50);
        QVERIFY(card);
        QCOMPARE(findItem(card.get(), QStringLiteral("userName"))->property("text").toString(), name);
        QCOMPARE(findItem(card.get(), QStringLiteral("avatarInitial"))->property("text").toString(), initial);
    }

    void toolkitTextsFollowLanguage()
    {
        ThemeController *theme = AppContext::instance()->theme();
        const QString before = theme->languageCode();
        theme->chooseLanguage(QStringLiteral("de"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
        theme->chooseLanguage(QStringLiteral("en"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        theme->chooseLanguage(before);
    }

    // The whole application: sign in on the login page, reach the home shell, sign out.
    void signInReachHomeSignOut()
    {
        const auto account = m_server.createUser(QStringLiteral("shelly"));
        QVERIFY(!account.token.isEmpty());

        QQmlApplicationEngine app;
        app.addImportPath(QStringLiteral("qrc:/qt/qml"));
        app.load(QUrl(QStringLiteral("qrc:/qt/qml/TavrixNotes/Main.qml")));
        QCOMPARE(app.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(app.rootObjects().constFirst());
        QVERIFY(window);
        // The title names a profile other than the default one.
        QCOMPARE(window->title(), QStringLiteral("Tavrix Notes · Pemvane — ") + RunConfig::profile());

        // The registration page and back (Escape): the user name typed on the login page is still there.
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("loginPage")), 10000);
        findItem(shown(window, QStringLiteral("loginPage")), QStringLiteral("userField"))->setProperty("text", QStringLiteral("shel"));
        QMetaObject::invokeMethod(shown(window, QStringLiteral("loginPage")), "registerRequested");
        QTRY_VERIFY(shown(window, QStringLiteral("registerPage")));
        window->requestActivate();  // shortcuts go to the active window
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(shown(window, QStringLiteral("loginPage")));
        QCOMPARE(findItem(shown(window, QStringLiteral("loginPage")), QStringLiteral("userField"))->property("text").toString(),
                 QStringLiteral("shel"));

        signInOnLoginPage(window, QStringLiteral("shelly"));
        if (QTest::currentTestFailed())
            return;
        QQuickItem *home = shown(window, QStringLiteral("homePage"));
        QTRY_COMPARE(findItem(home, QStringLiteral("userName"))->property("text").toString(), QStringLiteral("shelly"));
        AppContext *context = AppContext::instance();
        // The gate acts once its own wait for the restore has ended, which may come after the sign-in.
        QTRY_COMPARE(context->gate()->enginesCreated(), 1);
        QVERIFY(context->gate()->engine()->isRunning());

        // A note opens in the editor over the shell, and the editor's close returns to it.
        QQuickItem *gateView = findItem(window->contentItem(), QStringLiteral("rootGate"));
        QVERIFY(gateView);
        QMetaObject::invokeMethod(home, "openNoteRequested", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(gateView->property("depth").toInt(), 2);
        auto *editor = qvariant_cast<QQuickItem *>(gateView->property("currentItem"));
        QVERIFY(editor && editor->property("session").value<QObject *>());
        // A new note takes the keys in its title.
        QTRY_VERIFY(findItem(editor, QStringLiteral("titleField"))->hasActiveFocus());
        QMetaObject::invokeMethod(editor, "closed", Q_ARG(bool, true));
        QTRY_COMPARE(gateView->property("depth").toInt(), 1);
        // The notes page that opened it says "Note saved".
        QQuickItem *notesNotice = findItem(shown(window, QStringLiteral("homePage")), QStringLiteral("notice"));
        QTRY_VERIFY(notesNotice && notesNotice->isVisible());
        QCOMPARE(notesNotice->property("text").toString(), S::of().noteSaved());

        // A note asked for from outside the window (a reminder's "Open", another start of the program)
        // opens in the editor; one the notes do not hold opens nothing.
        Note draft;
        draft.title = QStringLiteral("From a reminder");
        draft.createdAt = DateTime::nowUtc();
        const std::optional<Note> added = test::run(context->notes()->addNote(draft));
        QVERIFY(added);
        context->requestOpenNote(added->id + 1000000);
        QTest::qWait(200);
        QCOMPARE(gateView->property("depth").toInt(), 1);
        context->requestOpenNote(added->id);
        QTRY_COMPARE(gateView->property("depth").toInt(), 2);
        editor = qvariant_cast<QQuickItem *>(gateView->property("currentItem"));
        QCOMPARE(editor->property("noteId").toLongLong(), added->id);
        QMetaObject::invokeMethod(editor, "closed", Q_ARG(bool, false));
        QTRY_COMPARE(gateView->property("depth").toInt(), 1);

        // The editor's answer goes to the page that opened it: the archive says "Note updated".
        QMetaObject::invokeMethod(home, "select", Q_ARG(int, 4));
        QQuickItem *archive = nullptr;
        QTRY_VERIFY((archive = findItem(home, QStringLiteral("archivePage"))) != nullptr);
        QMetaObject::invokeMethod(home, "openNoteRequested", Q_ARG(QVariant, QVariant()));
        QTRY_COMPARE(gateView->property("depth").toInt(), 2);
        editor = qvariant_cast<QQuickItem *>(gateView->property("currentItem"));
        QMetaObject::invokeMethod(editor, "closed", Q_ARG(bool, true));
        QTRY_COMPARE(gateView->property("depth").toInt(), 1);
        QQuickItem *notice = findItem(archive, QStringLiteral("notice"));
        QTRY_VERIFY(notice && notice->isVisible());
        QCOMPARE(notice->property("text").toString(), S::of().noteUpdated());
        QMetaObject::invokeMethod(home, "select", Q_ARG(int, 0));

        // The More sheet's Sync entry pushes the sync screen over the shell; its back button returns.
        QMetaObject::invokeMethod(home, "syncPageRequested");
        QTRY_COMPARE(gateView->property("depth").toInt(), 2);
        auto *sync = qvariant_cast<QQuickItem *>(gateView->property("currentItem"));
        QCOMPARE(sync->objectName(), QStringLiteral("syncPage"));
        QTRY_VERIFY(!sync->property("model").value<QObject *>()->property("loading").toBool());
        QMetaObject::invokeMethod(findItem(sync, QStringLiteral("backButton")), "clicked");
        QTRY_COMPARE(gateView->property("depth").toInt(), 1);

        // A theme or language change redraws the frame without restarting anything.
        const QColor darkBackground = window->color();
        SyncEngine *engine = context->gate()->engine();
        context->chooseThemeMode(QStringLiteral("light"));
        QTRY_VERIFY(window->color() != darkBackground);
        QVERIFY(window->color().lightness() > darkBackground.lightness());
        QQuickItem *statusText = findItem(home, QStringLiteral("statusText"));
        QCOMPARE(statusText->property("font").value<QFont>().letterSpacing(), 1.5);
        context->theme()->chooseLanguage(QStringLiteral("ar"));
        // Spacing would tear the joined Arabic letters apart.
        QTRY_COMPARE(statusText->property("font").value<QFont>().letterSpacing(), 0.0);
        // Signed in against a running server: online, and in Arabic.
        QCOMPARE(context->api()->status(), ApiStatus::online);
        QTRY_COMPARE(findItem(home, QStringLiteral("statusText"))->property("text").toString(),
                     S(QStringLiteral("ar")).online());
        QCOMPARE(window->property("locale").value<QLocale>().name(), QStringLiteral("ar_SA"));
        QCOMPARE(shown(window, QStringLiteral("homePage")), home);
        QCOMPARE(context->gate()->engine(), engine);
        QVERIFY(engine->isRunning());
        context->theme()->chooseLanguage(QStringLiteral("tr"));
        context->chooseThemeMode(QStringLiteral("dark"));

        // Cancelling the sign-out dialog keeps the user signed in.
        QMetaObject::invokeMethod(findItem(home, QStringLiteral("signOutButton")), "clicked");
        QTRY_VERIFY(shown(window, QStringLiteral("cancelButton")));
        QMetaObject::invokeMethod(shown(window, QStringLiteral("cancelButton")), "clicked");
        QTRY_VERIFY(!shown(window, QStringLiteral("cancelButton")));
        QVERIFY(context->auth()->isAuthenticated());

        // Confirming signs out and the gate shows the login page again.
        QMetaObject::invokeMethod(findItem(home, QStringLiteral("signOutButton")), "clicked");
        QTRY_VERIFY(shown(window, QStringLiteral("confirmButton")));
        QVERIFY(!shown(window, QStringLiteral("dialogWarning")));  // nothing pending
        QMetaObject::invokeMethod(shown(window, QStringLiteral("confirmButton")), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("loginPage")), 10000);
        QVERIFY(!context->auth()->isAuthenticated());
        QVERIFY(!context->gate()->engine()->isRunning());
        QTRY_COMPARE(test::run(context->authStorage()->readToken()), std::nullopt);
    }

    // The whole application again: the server stops accepting this device's sign-in while a change waits.
    // The next request brings the login page with the message; the change stays and goes once the user
    // has signed in again.
    void refusedSignInBackToLogin()
    {
        const auto account = m_server.createUser(QStringLiteral("rory"));
        QVERIFY(!account.token.isEmpty());
        QQmlApplicationEngine app;
        app.addImportPath(QStringLiteral("qrc:/qt/qml"));
        app.load(QUrl(QStringLiteral("qrc:/qt/qml/TavrixNotes/Main.qml")));
        auto *window = qobject_cast<QQuickWindow *>(app.rootObjects().value(0));
        QVERIFY(window);
        signInOnLoginPage(window, QStringLiteral("rory"));
        if (QTest::currentTestFailed())
            return;
        AppContext *context = AppContext::instance();
        NotesController *notes = context->notes();
        QTRY_VERIFY(!notes->isLoading());

        Note note;
        note.title = QStringLiteral("written offline");
        note.content = QStringLiteral("waits for rory");
        note.createdAt = DateTime::nowUtc();
        m_server.stop();
        QVERIFY(test::run(notes->addNote(note)));
        QVERIFY(m_server.start());
        QCOMPARE(notes->pendingCount(), 1);

        const QString device = context->auth()->deviceId().value_or(QString());
        QCOMPARE(m_server.request("DELETE", QStringLiteral("/auth/devices/") + device, {}, test::DevServer::auth(account)).status, 204);
        notes->requestRefresh();
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("loginPage")), 10000);
        QTRY_VERIFY(shown(window, QStringLiteral("sessionExpiredNote")));
        QCOMPARE(findItem(window->contentItem(), QStringLiteral("sessionExpiredText"))->property("text").toString(),
                 S::of().sessionExpiredNotice());
        QCOMPARE(notes->pendingCount(), 1);
        QVERIFY(!shown(window, QStringLiteral("accountSwitchDialog")));

        signInOnLoginPage(window, QStringLiteral("rory"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!shown(window, QStringLiteral("sessionExpiredNote")));
        QTRY_COMPARE_WITH_TIMEOUT(notes->pendingCount(), 0, 10000);
        const auto onServer = m_server.request("GET", QStringLiteral("/notes?limit=200"), {},
                                               test::DevServer::auth(account));
        QVERIFY(onServer.body.contains("waits for rory"));
        test::run(context->auth()->logout());
        QTRY_VERIFY_WITH_TIMEOUT(shown(window, QStringLiteral("loginPage")), 10000);
    }
};

QTEST_MAIN(TestShellQml)
#include "test_shell_qml.moc"
