// Renders one screen in a window of a given size, theme and language and saves it as PNG.
//   tavrix-screenshot --page LoginPage --out shot.png [--theme dark|light] [--lang en] [--size 1280x800]
//                     [--set name=value]... [--delay ms] [--notes N [--grid]]
// --set assigns page properties; "auth=ready|loading|preparing" gives the page a stand-in sign-in object
// in that state; canRemember, sessionExpired and accountSwitchChanges go to that object, not to the page.
// Values "true"/"false" and numbers are converted.
// --notes gives the page (as notesController and viewPreferences) a notes controller holding N sample notes
// in the script of --lang, loaded from a temporary store, and the categories of a fresh account on the
// stand-in server (the built-in ones and "Recipes"); --grid starts in the grid view; --queued N puts N failed
// changes in the sync queue.
// --account signs the application's shared state in to a fresh account on the stand-in server (which has
// one device besides this one), for pages that read it (SettingsPage, SecurityPage); --profile-image FILE
// uploads that picture as the account's profile photo. --call objectName.method invokes a
// method of a page's object (a dialog's open, the settings' exportNotes); --scroll-end scrolls the page's
// list (the Flickable named "<something>Flick") to its end. --say (with --notes) sends a message to the
// assistant page's chat over the stand-in server. --tab N presses Tab N times before the shot, --type TEXT
// then types TEXT into the focused item (at a quarter of the delay: a misspelt word for the spelling).
// --hover X,Y puts the pointer there (tooltips). --click X,Y[,right] clicks there (repeatable, 350 ms
// apart, from half the delay on): a context menu, a drop-down list.
// --admin users|devices|stats|moderation opens AdminPage with the key of a stand-in server started with
// --demo on that tab (devices: the dialog of the first account with devices); without it AdminPage shows
// its key entry.
#include "app_context.h"
#include "app_fonts.h"
#include "cache/notes_cache.h"
#include "cache/sync_queue.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "state/view_preferences_controller.h"

#include "dev_server.h"
#include "sample_notes.h"

#include <optional>
#include <QCborArray>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Shows one QML page in a small harness window, plays scripted input on it and saves a picture of
// the window. The run has three stages: options are read, the data and servers they ask for are
// prepared while main() waits, and the harness is created with all of it as initial properties.
// From then on single-shot timers drive the page, most of them placed at a fraction of --delay,
// and the one at the full delay grabs the window and ends the program. Store directory, profile
// and server address must be set before the objects that use them are put to work. The exit code
// is 0 for a saved picture, 1 for a failed window or grab and 2 for bad options.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

namespace {

const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    id: window
    property string pageName
    property bool darkTheme: true
    property string language: "en"
    property var settings: ({})
    property string authState: ""
    property QtObject notesController
    property QtObject viewPreferences
    property QtObject api
    visible: true
    color: Theme.background
    LayoutMirroring.enabled: S.rightToLeft
    LayoutMirroring.childrenInherit: true
    // Theme and language before the page is loaded, so it is built in them.
    Component.onCompleted: {
        Theme.dark = darkTheme
        S.languageCode = language
        loader.active = true
    }

    QtObject {
        id: fakeAuth
        property bool isReady: window.authState !== "preparing"
        property bool isLoading: window.authState === "loading"
        property bool isPendingApproval: false
        property string error: ""
        property bool canRemember: window.settings.canRemember !== false
        property bool sessionExpired: window.settings.sessionExpired === true
        property int accountSwitchChanges: Number(window.settings.accountSwitchChanges || 0)
        signal loginFinished(bool ok)
        signal registerFinished(bool ok)
        function requestLogin(u, p) {}
        function requestRegister(u, p, t) {}
        function requestLogout() {}
        function answerAccountSwitch(discard) { accountSwitchChanges = 0 }
    }
    QtObject {
        id: fakeSecurity
        property bool isUnlocked: false
        function requestUnlock(reason) {}
    }

    Loader {
        id: loader
        active: false
        anchors.fill: parent
        source: "qrc:/qt/qml/TavrixNotes/" + window.pageName + ".qml"
        onLoaded: {
            if (window.authState !== "") {
                if (item.hasOwnProperty("auth")) item.auth = fakeAuth
                if (item.hasOwnProperty("security")) item.security = fakeSecurity
            }
            if (window.notesController && item.hasOwnProperty("notesController"))
                item.notesController = window.notesController
            if (window.viewPreferences && item.hasOwnProperty("viewPreferences"))
                item.viewPreferences = window.viewPreferences
            if (window.api && item.hasOwnProperty("api"))
                item.api = window.api
            for (const key in window.settings) {
                if (!(key in fakeAuth) && item.hasOwnProperty(key))
                    item[key] = window.settings[key]
            }
        }
    }
}
)";

// Turns option text into the type a QML property expects: "true" becomes a bool, "12" the number
// 12 and "1e3" the number 1000, while text that is no number stays text. A title made of digits
// therefore reaches the page as a number.
QVariant parseValue(const QString &text)
{
    if (text == u"true" || text == u"false")
        return text == u"true";
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? QVariant(d) : QVariant(text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Comes first, since fonts, timers, the QML engine and the waiting on coroutines below all
    // need the application object.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("page"), QStringLiteral("QML page name, e.g. LoginPage."), QStringLiteral("name")},
        {QStringLiteral("out"), QStringLiteral("PNG file to write."), QStringLiteral("file")},
        {QStringLiteral("theme"), QStringLiteral("dark or light."), QStringLiteral("mode"), QStringLiteral("dark")},
        {QStringLiteral("lang"), QStringLiteral("Language code."), QStringLiteral("code"), QStringLiteral("en")},
        {QStringLiteral("size"), QStringLiteral("Window size WxH."), QStringLiteral("size"), QStringLiteral("1280x800")},
        {QStringLiteral("set"), QStringLiteral("Page property name=value."), QStringLiteral("assignment")},
        {QStringLiteral("delay"), QStringLiteral("Wait before grabbing (ms)."), QStringLiteral("ms"), QStringLiteral("900")},
        {QStringLiteral("notes"), QStringLiteral("A notes controller with this many sample notes."), QStringLiteral("count")},
        {QStringLiteral("grid"), QStringLiteral("Start the notes in the grid view.")},
        {QStringLiteral("account"), QStringLiteral("Sign the app in to a fresh account on the stand-in server.")},
        {QStringLiteral("call"), QStringLiteral("Invoke objectName.method after loading (objectName.method:value passes one argument)."), QStringLiteral("call")},
        {QStringLiteral("scroll-end"), QStringLiteral("Scroll the page's list to its end.")},
        {QStringLiteral("queued"), QStringLiteral("With --notes: this many failed changes in the sync queue."), QStringLiteral("count")},
        {QStringLiteral("admin"), QStringLiteral("AdminPage on this tab over a demo server."), QStringLiteral("tab")},
        {QStringLiteral("say"), QStringLiteral("With --notes: send this to the assistant (repeatable)."), QStringLiteral("text")},
        {QStringLiteral("tab"), QStringLiteral("Press Tab this many times before the shot (keyboard focus)."), QStringLiteral("count")},
        {QStringLiteral("type"), QStringLiteral("Type this text into the focused item (after the Tab presses)."), QStringLiteral("text")},
        {QStringLiteral("hover"), QStringLiteral("Move the pointer to X,Y of the window before the shot (tooltips)."), QStringLiteral("x,y")},
        {QStringLiteral("profile-image"), QStringLiteral("With --account: upload this picture as the profile photo."), QStringLiteral("file")},
        {QStringLiteral("click"), QStringLiteral("Click at X,Y of the window (\"right\" as a third part: the right button)."), QStringLiteral("x,y[,right]")},
        {QStringLiteral("conflict"), QStringLiteral("With --notes: a note changed at one place here offline and on another device; it is sent once the page shows (a conflict copy and its notice).")},
    });
    // Handles --help and unknown options by itself, ending the program there.
    parser.process(app);
    // The anchors demand the whole text, so "1280x800" gives the groups 1280 and 800, used later
    // as width and height, while "1280" or "1280x800px" does not match and ends the run below.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(parser.value(QStringLiteral("size")));
    const QString theme = parser.value(QStringLiteral("theme"));
    // Checked before any store or server is touched, so a wrong command line leaves nothing
    // behind.
    if (!parser.isSet(QStringLiteral("page")) || !parser.isSet(QStringLiteral("out")) || !size.hasMatch()
        || (theme != u"dark" && theme != u"light")) {
        std::fprintf(stderr, "tavrix-screenshot: --page, --out, --theme dark|light and --size WxH are required\n");
        return 2;
    }

    // The style has to be chosen before the first QML that imports Qt Quick Controls is loaded;
    // afterwards it would have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    tavrix::loadAppFonts();

    QVariantMap settings;
    QString authState;
    for (const QString &assignment : parser.values(QStringLiteral("set"))) {
        // Only the first equals sign splits: "title=a=b" sets title to "a=b". A missing sign gives
        // -1 and a missing name gives 0, and both are refused. A name given twice keeps its last
        // value.
        const qsizetype eq = assignment.indexOf(u'=');
        if (eq <= 0) {
            std::fprintf(stderr, "tavrix-screenshot: --set expects name=value\n");
            return 2;
        }
        const QString name = assignment.left(eq);
        const QString value = assignment.mid(eq + 1);
        // Kept as plain text and out of settings, because the harness compares it with state
        // names.
        if (name == u"auth")
            authState = value;
        else
            settings.insert(name, parseValue(value));
    }

    // Sample notes in a store of their own, loaded as the app loads its cache at start.
    QTemporaryDir dataDir;
    // Declared out here so that they live until app.exec() returns, as the page holds plain
    // pointers to them. The order matters as well: notes is built on a raw pointer to api and,
    // being declared later, is destroyed first.
    std::unique_ptr<tavrix::ApiService> api;
    std::unique_ptr<tavrix::NotesController> notes;
    std::unique_ptr<tavrix::ViewPreferencesController> viewPreferences;
    // Not started here; --notes and --account start it when needed and share it if both are given.
    tavrix::test::DevServer server;
    std::optional<tavrix::test::DevServer::Account> conflictAccount;
    if (parser.isSet(QStringLiteral("notes"))) {
        using namespace tavrix;
        // The directory must be set before the store is initialised, so that the samples land in
        // the temporary folder, which is removed at the end.
        RunConfig::setDataBaseDir(dataDir.path());
        StoreBootstrap::ensureInitialized();
        // A count that is not a number reads as 0 and gives an empty list, which shows the page
        // without notes.
        QList<Note> samples = test::sampleNotes(parser.value(QStringLiteral("notes")).toInt(),
                                                DateTime::nowUtc(), parser.value(QStringLiteral("lang")));
        // The overview pages also show devices and due dates around today.
        if (QStringList{"DashboardPage", "KanbanPage", "CalendarPage"}.contains(parser.value(QStringLiteral("page"))))
            test::addOverviewDetails(samples, DateTime::nowUtc());
        NotesCache::writeNotes(samples);
        IdSet pinned, favorites, archived, trashed;
        IdTextMap colors, categories;
        const QStringList colorKeys{QStringLiteral("blue"), QStringLiteral("green"), QStringLiteral("purple")};
        const QStringList categoryIds{QStringLiteral("work"), QStringLiteral("ideas"), QStringLiteral("travel")};
        // Different divisors spread the states so that notes show them in many combinations. Index
        // 9 is pinned (9 % 7 is 2), a favorite (9 % 4 is 1), blue and in "ideas". Index 28 is the
        // first to be both archived and trashed.
        for (int i = 0; i < samples.size(); ++i) {
            if (i % 7 == 2)
                pinned << samples.at(i).id;
            if (i % 4 == 1)
                favorites << samples.at(i).id;
            if (i % 5 == 3)
                archived << samples.at(i).id;
            if (i % 6 == 4)
                trashed << samples.at(i).id;
            // Each third note has a colour, and dividing by 3 first makes the colours take turns:
            // index 0 is blue, 3 green, 6 purple and 9 blue again.
            if (i % 3 == 0)
                colors.insert(samples.at(i).id, colorKeys.at((i / 3) % 3));
            // The odd indexes get a category in turn: 1 gives "work", 3 "ideas", 5 "travel" and 7
            // "work" again; the even ones stay without.
            if (i % 2 == 1)
                categories.insert(samples.at(i).id, categoryIds.at((i / 2) % 3));
        }
        // All of these sets have to be written before hydrateFromCache() below, which builds the
        // controller's state from the store.
        NotesCache::writePinnedIds(pinned);
        NotesCache::writeFavoriteIds(favorites);
        NotesCache::writeArchivedIds(archived);
        NotesCache::writeTrashedIds(trashed);
        NotesCache::writeNoteColors(colors);
        NotesCache::writeNoteCategories(categories);
        // Queued changes tried and failed, for the sync screen.
        for (int i = 0; i < parser.value(QStringLiteral("queued")).toInt() && i < samples.size(); ++i) {
            SyncOp op;
            // The kinds take turns: index 0 is an update, 1 a create, 2 a delete. The loop also
            // stops at the last sample, so asking for more changes than notes queues one per note.
            op.type = i % 3 == 0 ? SyncOpType::update : i % 3 == 1 ? SyncOpType::create : SyncOpType::delete_;
            // A create belongs to a note the server does not know yet, so it gets a negative id,
            // for instance -1001 at index 1, clear of the ids of the samples.
            op.localId = op.type == SyncOpType::create ? -1000 - i : samples.at(i).id;
            if (op.type == SyncOpType::update)
                op.serverId = samples.at(i).id;
            op.title = samples.at(i).title;
            // Runs through the values 1 to 8 in mixed order: 1, 4, 7, 2 for the first four. Eight
            // operations in a row have eight different counts.
            op.attempts = (i * 3) % 8 + 1;
            // The times are in microseconds, hence the factor of a million: index 0 was last tried
            // two seconds ago.
            op.lastAttemptAt = DateTime::nowUtc().addMicroseconds(-qint64(i + 2) * 1'000'000);
            op.lastError = i % 2 ? QStringLiteral("Server error (503): the service is unavailable")
                                 : QStringLiteral("Request timed out after 15 s");
            // The first operation is ten minutes old and each later one a second younger, so age
            // follows queue order. Up to index 298 the operation is also older than its last
            // attempt.
            op.enqueuedAt = DateTime::nowUtc().addMicroseconds(-qint64(600 - i) * 1'000'000);
            SyncQueue::enqueue(op);
        }
        // No address or token is set yet: the notes come from the cache alone, and the server
        // enters only afterwards.
        api = std::make_unique<ApiService>();
        notes = std::make_unique<NotesController>(api.get(), nullptr);
        // waitFor() runs an event loop until the coroutine ends. That is needed here because
        // app.exec() has not started.
        QCoro::waitFor(notes->hydrateFromCache());
        // A server that does not start costs only the categories and the conflict; the sample
        // notes are already loaded, so the run goes on after a message.
        if (server.start()) {
            const auto account = server.createUser(QStringLiteral("screens"));
            // Posted before loadCategories() asks, so that the answer holds this category beside
            // the built-in ones.
            server.request("POST", QStringLiteral("/categories"),
                           QCborMap{{QStringLiteral("name"), QStringLiteral("Recipes")},
                                    {QStringLiteral("icon"), QStringLiteral("home")},
                                    {QStringLiteral("color"), QStringLiteral("#f97316")}},
                           test::DevServer::auth(account));
            // Address, token and device must all be in place before the first request below goes
            // out under this account.
            api->setBaseUrl(server.baseUrl());
            api->setToken(account.token);
            api->setDevice(account.deviceId, account.deviceName);
            QCoro::waitFor(notes->loadCategories());
            if (parser.isSet(QStringLiteral("conflict"))) {
                // The application's own controller (the home shell's): a note made here, then changed at the
                // same line here (offline) and on another device. The shell's first refresh sends it.
                ApiService *appApi = AppContext::instance()->api();
                // The application's controller uses the same account as the sample controller but
                // has its own ApiService, so it has to be signed in separately.
                appApi->setToken(account.token);
                appApi->setDevice(account.deviceId, account.deviceName);
                // An address where no server is expected to answer. Pointing the service there
                // makes this controller behave as if offline while the server keeps running for
                // the other device.
                appApi->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
                NotesController *appNotes = AppContext::instance()->notes();
                QCoro::waitFor(appNotes->hydrateFromCache());
                Note trip;
                trip.title = QStringLiteral("Trip plan");
                trip.content = QStringLiteral("Day 1: museum\nDay 2: beach\nDay 3: hike");
                trip.createdAt = DateTime::nowUtc();
                // Online for this one step: the note needs a server id, so that both edits below
                // concern the same note.
                appApi->setBaseUrl(server.baseUrl());
                if (const auto made = QCoro::waitFor(appNotes->addNote(trip))) {
                    // Offline again, so the edit that follows is queued and not sent.
                    appApi->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
                    QCoro::waitFor(appNotes->updateNote(
                        made->copyWith({.content = QStringLiteral("Day 1: museum\nDay 2: beach with Ana\nDay 3: hike")})));
                    // The other device starts from the same original text and changes the same
                    // line: "beach" becomes "beach with Ana" here and "surfing lesson" there.
                    // Edits to different lines would not meet at one place.
                    QCborMap other = made->toJson();
                    other.insert(QStringLiteral("content"), QStringLiteral("Day 1: museum\nDay 2: surfing lesson\nDay 3: hike"));
                    // Sent straight to the server under the same account, past the controller,
                    // which therefore learns of it only when it next talks to the server.
                    server.request("PUT", QStringLiteral("/notes/%1").arg(made->id), other, test::DevServer::auth(account));
                    // Back online with the edit still queued; nothing is sent here, so the
                    // conflict arises while the page is showing.
                    appApi->setBaseUrl(server.baseUrl());
                    conflictAccount = account;
                }
            }
        } else {
            std::fprintf(stderr, "tavrix-screenshot: the stand-in server did not start; no categories\n");
        }
        viewPreferences = std::make_unique<ViewPreferencesController>(false);
        // Called without --grid as well, so the view is set explicitly either way.
        viewPreferences->chooseGrid(parser.isSet(QStringLiteral("grid")));
    }

    if (parser.isSet(QStringLiteral("account"))) {
        using namespace tavrix;
        // With --notes the directory is already set and its store is open, so it is left alone.
        if (!parser.isSet(QStringLiteral("notes")))
            RunConfig::setDataBaseDir(dataDir.path());
        // The process id in the name keeps runs at the same time from sharing a profile.
        RunConfig::setProfile(QStringLiteral("screenshot-") + QString::number(QCoreApplication::applicationPid()));
        // Uses the server --notes may have started, and starts it only if it is not running.
        if (server.isRunning() || server.start()) {
            server.createUser(QStringLiteral("zeynep"));
            // Must precede the login, which has to reach this server.
            RunConfig::setServerOverride(server.baseUrl());
            QCoro::waitFor(AppContext::instance()->auth()->login(QStringLiteral("zeynep"), QStringLiteral("secret123")));
            if (parser.isSet(QStringLiteral("profile-image"))) {
                QFile picture(parser.value(QStringLiteral("profile-image")));
                // A file that cannot be opened skips the upload. Either failure is only reported,
                // and the picture is then taken without the photo.
                if (!picture.open(QIODevice::ReadOnly)
                    || !QCoro::waitFor(AppContext::instance()->auth()->updateProfileImage(
                        picture.readAll(), QFileInfo(picture.fileName()).fileName())))
                    std::fprintf(stderr, "tavrix-screenshot: the profile photo was not uploaded\n");
            }
            // The language is chosen after load(), so --lang has the last word over what load()
            // brings in.
            AppContext::instance()->theme()->load();
            AppContext::instance()->theme()->chooseLanguage(parser.value(QStringLiteral("lang")));
        }
    }

    const QString adminTab = parser.value(QStringLiteral("admin"));
    // Constructed on each run but started only for --admin. It stays in main() because the timers
    // below hold it by reference until app.exec() returns.
    tavrix::test::DevServer adminServer({.extraArgs = {QStringLiteral("--demo")}});
    if (!adminTab.isEmpty()) {
        tavrix::RunConfig::setDataBaseDir(dataDir.path());
        if (!adminServer.start())
            std::fprintf(stderr, "tavrix-screenshot: the stand-in server did not start\n");
        // Has to happen before the page is created. Given together with --account, this address
        // replaces the one set there.
        tavrix::RunConfig::setServerOverride(adminServer.baseUrl());
    }

    // Declared after the controllers and servers, so it is destroyed before them and no QML is
    // left holding a pointer to something already gone.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kHarness, QUrl(QStringLiteral("qrc:/screenshot/Harness.qml")));
    // Initial properties are set before Component.onCompleted runs, so page name, theme and
    // language are known when the loader becomes active. A controller that was not made arrives as
    // null, and the harness then leaves the page's own value in place.
    QVariantMap initial{{QStringLiteral("pageName"), parser.value(QStringLiteral("page"))},
                        {QStringLiteral("darkTheme"), theme == u"dark"},
                        {QStringLiteral("language"), parser.value(QStringLiteral("lang"))},
                        {QStringLiteral("settings"), settings},
                        {QStringLiteral("authState"), authState},
                        {QStringLiteral("notesController"), QVariant::fromValue<QObject *>(notes.get())},
                        {QStringLiteral("viewPreferences"), QVariant::fromValue<QObject *>(viewPreferences.get())},
                        {QStringLiteral("api"), QVariant::fromValue<QObject *>(api.get())},
                        {QStringLiteral("width"), size.captured(1).toInt()},
                        {QStringLiteral("height"), size.captured(2).toInt()}};
    QObject *root = component.createWithInitialProperties(initial);
    auto *window = qobject_cast<QQuickWindow *>(root);
    // Covers the harness alone: on an error in it the created object is null and the reason is
    // printed. The page is loaded by the Loader inside, whose errors do not end the run here.
    if (!window) {
        std::fprintf(stderr, "tavrix-screenshot: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    const QStringList calls = parser.values(QStringLiteral("call"));
    const bool scrollEnd = parser.isSet(QStringLiteral("scroll-end"));
    // At half the delay, 450 ms by default, so the page has time to load first and a dialog opened
    // here has time to finish its animation before the grab.
    QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt() / 2, &app, [root, calls, scrollEnd] {
        // Searches the whole object tree below the window. Each object with a matching name gets
        // the call, and a name that matches nothing is passed over silently.
        for (QObject *o : root->findChildren<QObject *>()) {
            for (const QString &call : calls)
                if (o->objectName() == call.section(u'.', 0, 0)) {
                    // The object name ends at the first dot and the method at the first colon
                    // after it; the rest is the argument, further colons included. "list.show:a:b"
                    // calls show on list with "a:b".
                    const QString method = call.section(u'.', 1).section(u':', 0, 0);
                    // The argument goes as a QVariant because a QML function with untyped
                    // parameters takes them in that form; another type would not match.
                    if (call.contains(u':'))
                        QMetaObject::invokeMethod(o, method.toLatin1().constData(),
                                                  Q_ARG(QVariant, parseValue(call.section(u':', 1))));
                    else
                        QMetaObject::invokeMethod(o, method.toLatin1().constData());
                }
            // The end is where the bottom of the content meets the bottom of the view: with a
            // content height of 2000 and a height of 700, contentY becomes 1300.
            if (scrollEnd && o->objectName().endsWith(u"Flick"))
                o->setProperty("contentY", o->property("contentHeight").toReal() - o->property("height").toReal());
        }
    });
    if (!adminTab.isEmpty()) {
        // Key first, then the tab (or the devices dialog of the first account that has devices).
        QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt() / 5, &app, [root, &adminServer] {
            // Runs at a fifth of the delay, 180 ms by default, which leaves the rest up to the
            // half for the key to be accepted before the tab is chosen.
            if (QObject *session = root->findChild<QObject *>(QStringLiteral("adminSession")))
                QMetaObject::invokeMethod(session, "submit", Q_ARG(QString, adminServer.adminKey()));
        });
        QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt() / 2, &app, [root, adminTab, &adminServer] {
            // "users", "devices" and any unknown name lead to tab 0, since the devices dialog
            // opens from the users screen.
            const int tab = adminTab == u"stats" ? 1 : adminTab == u"moderation" ? 2 : 0;
            if (QObject *tabs = root->findChild<QObject *>(QStringLiteral("adminTabs")))
                tabs->setProperty("currentIndex", tab);
            QObject *users = root->findChild<QObject *>(QStringLiteral("usersScreen"));
            if (adminTab != u"devices" || !users)
                return;
            // The accounts are asked from the server directly and not read from the page, so the
            // search does not depend on what the list already shows.
            for (const QCborValue &u : adminServer.request("GET", QStringLiteral("/admin/users"), {}, adminServer.admin()).json.toArray()) {
                const QString number = u.toMap().value(QStringLiteral("userNumber")).toString();
                // More than one device is required, so an account with a single device is passed
                // over and the dialog has a list to show.
                if (adminServer.request("GET", QStringLiteral("/admin/users/") + number + QStringLiteral("/devices"), {},
                                        adminServer.admin()).json.toArray().size() > 1) {
                    QMetaObject::invokeMethod(users, "openDevices", Q_ARG(QVariant, number),
                                              Q_ARG(QVariant, u.toMap().value(QStringLiteral("username")).toString()));
                    // Stops at the first match; going on would open the dialog again for another
                    // account.
                    break;
                }
            }
        });
    }
    // Messages to the assistant, one every 1.5 s, so each answer comes before the next message.
    const QStringList says = parser.values(QStringLiteral("say"));
    // These times are fixed and do not follow --delay: messages go out at 300, 1800 and 3300 ms.
    // With two or more, --delay must be raised above 1800, or the picture comes first.
    for (qsizetype i = 0; i < says.size(); ++i)
        QTimer::singleShot(300 + int(i) * 1500, &app, [root, text = says.at(i)] {
            if (QObject *chat = root->findChild<QObject *>(QStringLiteral("chatSession"))) {
                // The text goes into the input first because sendMessage() is called without an
                // argument.
                chat->setProperty("input", text);
                QMetaObject::invokeMethod(chat, "sendMessage");
            }
        });
    const int tabs = parser.value(QStringLiteral("tab")).toInt();
    const QString typed = parser.value(QStringLiteral("type"));
    // With text to type this runs at a quarter of the delay, 225 ms by default, leaving time for
    // the spelling to react; with Tab presses alone it waits until three quarters, 675 ms. The
    // product is formed before the division so that no fraction is lost early.
    QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt() * (typed.isEmpty() ? 3 : 1) / 4, &app, [window, tabs, typed] {
        for (int i = 0; i < tabs; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
            // Sent to the window, which passes keys on to the item with focus. sendEvent() returns
            // after the event was handled, so each Tab has moved the focus before the next one,
            // and the events can live on the stack.
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        }
        for (const QChar c : typed) {
            // Ordinary characters travel as the event's text with no key code, which is what text
            // fields insert. A line break needs the real Return key as well, with a carriage
            // return as its text, so that handlers for that key react.
            const int key = c == u'\n' ? int(Qt::Key_Return) : 0;
            const QString text = c == u'\n' ? QStringLiteral("\r") : QString(c);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(window, &press);
            QCoreApplication::sendEvent(window, &release);
        }
    });
    const QStringList hover = parser.value(QStringLiteral("hover")).split(u',');
    // Without the option the split gives a single part, so this also serves as the test for
    // whether hovering was asked for.
    if (hover.size() == 2)
        QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt() / 3, &app, [window, hover] {
            // The real pointer where the platform has one (xcb), so hovering works as under a user's hand.
            QCursor::setPos(window->mapToGlobal(QPoint(hover[0].toInt(), hover[1].toInt())));
        });
    const QStringList clicks = parser.values(QStringLiteral("click"));
    // The index sets the time, so clicks happen in the order given. With the default delay the
    // first two come at 450 and 800 ms, before the grab at 900; a third, at 1150, needs a longer
    // --delay.
    for (qsizetype i = 0; i < clicks.size(); ++i) {
        const QStringList parts = clicks.at(i).split(u',');
        // An entry without both coordinates is skipped but keeps its time slot, so the later
        // clicks do not move up.
        if (parts.size() < 2)
            continue;
        const QPointF at(parts[0].toDouble(), parts[1].toDouble());
        // Only the exact word "right" as third part selects the right button; anything else there
        // means the left one.
        const Qt::MouseButton button = parts.size() > 2 && parts[2] == u"right" ? Qt::RightButton : Qt::LeftButton;
        QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt() / 2 + int(i) * 350, &app, [window, at, button] {
            // Worked out when the click happens, so it fits the window's position at that moment.
            const QPointF global = window->mapToGlobal(at);
            // The two button arguments differ in meaning: the first is the button that caused the
            // event, the second those held down afterwards. Hence the press names the button twice
            // and the release ends with none.
            QMouseEvent press(QEvent::MouseButtonPress, at, global, button, button, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, global, button, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &release);
        });
    }
    const QString out = parser.value(QStringLiteral("out"));
    QTimer::singleShot(parser.value(QStringLiteral("delay")).toInt(), &app, [window, out] {
        // The window is rendered for the grab, and save() picks the format from the file name's
        // ending, so --out should end in .png. It returns false if the file cannot be written.
        const bool saved = window->grabWindow().save(out);
        // The path goes to standard output only on success, so a calling script can read the
        // result from there.
        std::fprintf(saved ? stdout : stderr, saved ? "%s\n" : "screenshot failed: %s\n", qPrintable(out));
        // Ends app.exec() and passes on the exit code; timers due later than this no longer run.
        QCoreApplication::exit(saved ? 0 : 1);
    });
    return app.exec();
}
