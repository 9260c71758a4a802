#include "app_fonts.h"
#include "app_context.h"
#include "app_options.h"
#include "box_commands.h"
#include "note_commands.h"
#include "quit_signals.h"
#include "window_state.h"
#include "screenshot_tour.h"
#include "single_instance.h"
#include "startup_probe.h"

#include "cache/store_bootstrap.h"
#include "platform/render_backend.h"
#include "platform/run_config.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSessionManager>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

Q_LOGGING_CATEGORY(lcApp, "tavrix.app")

namespace {

// A command line another start for this profile handed over: the window follows it and comes to the front.
QString followHandedOver(const QStringList &arguments)
{
    const AppOptions other = parseAppOptions(arguments);
    if (!other.ok)
        return other.error;
    qCInfo(lcApp).noquote() << "[Instance] Another start handed over its command line"
                            << (other.openNote ? QStringLiteral("(note %1)").arg(*other.openNote) : QString());
    tavrix::AppContext *context = tavrix::AppContext::instance();
    if (!other.language.isEmpty())
        context->theme()->chooseLanguage(other.language);
    if (!other.themeMode.isEmpty())
        context->chooseThemeMode(other.themeMode);
    QString answer;
    if (!other.server.isEmpty() && other.server != context->api()->baseUrl())
        answer = QStringLiteral("Tavrix Notes is already open for this profile with the server %1 and keeps it; "
                                "close that window first, or use another --profile.")
                     .arg(context->api()->baseUrl());
    if (other.openNote)
        context->requestOpenNote(*other.openNote);
    else if (other.newNote)
        context->requestNewNote();
    else
        context->raiseWindow();
    return answer;
}

// Each branch of main calls this right after building its application object and before parsing.
// Qt derives the application folders of QStandardPaths and the default place of QSettings from the
// two names, so changing them changes where such data is looked for.
void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-notes"));
    QCoreApplication::setOrganizationName(QStringLiteral("Pemvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));
}

// --help and --version answer without a display.
bool onlyAsksForText(int argc, char *argv[])
{
    // These switches carry no value, so whole arguments are compared, unlike the prefix test for
    // the box commands.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" || arg == "--version" || arg == "-v")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (onlyAsksForText(argc, argv)) {
        QCoreApplication text(argc, argv);
        nameApplication();
        parseAppOptions(text);  // prints and exits
        return 0;
    }
    // Debug lines are for those who ask for them (QT_LOGGING_RULES overrides this).
    QLoggingCategory::setFilterRules(QStringLiteral("tavrix.*.debug=false"));
    if (asksForBoxCommand(argc, argv)) {
        QCoreApplication tool(argc, argv);
        nameApplication();
        return runBoxCommand(tool);
    }
    if (asksForNoteExport(argc, argv)) {
        // HTML and PDF lay out text, which takes a QGuiApplication; no window opens, no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication tool(argc, argv);
        nameApplication();
        return runNoteExport(tool);
    }
    // A QApplication for Qt Print Support's dialog (a widget); the screens are Qt Quick.
    QApplication app(argc, argv);
    nameApplication();
    // No display name: the platform would append it to the window's own title ("Tavrix Notes · Pemvane").
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tavrix_notes.TavrixNotes"));

    const AppOptions options = parseAppOptions(app);
    if (!options.ok) {
        std::fprintf(stderr, "tavrix-notes: %s\n", qPrintable(options.error));
        return 2;
    }
    if (!options.profile.isEmpty())
        tavrix::RunConfig::setProfile(options.profile);
    if (!options.server.isEmpty())
        tavrix::RunConfig::setServerOverride(options.server);

    // Screenshots and timings run beside an open window; everything else goes to it when there is one.
    SingleInstance instance;
    const bool toolRun = !options.screenshot.isEmpty() || !options.tourDir.isEmpty() || options.exitOnHome;
    if (!options.newInstance && !toolRun) {
        QString answer;
        if (instance.start(tavrix::RunConfig::dataDir(), app.arguments(), &answer)
            == SingleInstance::Outcome::HandedOver) {
            if (!answer.isEmpty())
                std::fprintf(stderr, "tavrix-notes: %s\n", qPrintable(answer));
            return 0;
        }
        instance.onCommandLine(followHandedOver);
    }
    // Before anything reads the settings.
    importBoxesAtFirstStart();
    QGuiApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("tavrix-notes"), QIcon(QStringLiteral(":/assets/logos/tavrix_notes_light.png"))));

    if (tavrix::preferSoftwareRenderer())
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    tavrix::loadAppFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));

    if (!options.language.isEmpty())
        tavrix::AppContext::instance()->theme()->chooseLanguage(options.language);
    if (!options.themeMode.isEmpty())
        tavrix::AppContext::instance()->chooseThemeMode(options.themeMode);

    // Restoring the sign-in reads the credential store over D-Bus; started before the screens load, its
    // first replies arrive while they do.
    tavrix::AppContext::instance()->auth();
    if (options.openNote)
        tavrix::AppContext::instance()->requestOpenNote(*options.openNote);
    else if (options.newNote)
        tavrix::AppContext::instance()->requestNewNote();

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    if (options.exitOnHome)
        startStartupProbe(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TavrixNotes/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // Tool runs (screenshots, timings) take the default size or the one asked for, and leave it alone.
    auto *mainWindow = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!toolRun && !options.size.isValid()) {
        restoreWindowState(mainWindow);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [mainWindow] { saveWindowState(mainWindow); });
    }
    if (options.size.isValid()) {
        auto *window = mainWindow;
        window->setMinimumSize(QSize(qMin(window->minimumWidth(), options.size.width()),
                                     qMin(window->minimumHeight(), options.size.height())));
        window->resize(options.size);
    }
    if (!options.tourDir.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        startScreenshotTour(window, options.tourDir, options.screenshotDelayMs);
    } else if (!options.screenshot.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QTimer::singleShot(options.screenshotDelayMs, &app, [window, path = options.screenshot] {
            const bool saved = window && window->grabWindow().save(path);
            std::fprintf(saved ? stdout : stderr, saved ? "screenshot: %s\n" : "screenshot failed: %s\n",
                         qPrintable(path));
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    // Every way out (the window closed, Ctrl+Q, a termination signal, the desktop session ending) first
    // keeps what the open editors hold on this device; sending may wait for the next start.
    quitOnTerminationSignals();
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { tavrix::AppContext::instance()->keepOpenEditors(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager &) { tavrix::AppContext::instance()->keepOpenEditors(); });
    const int code = app.exec();
    // A sign-out confirmed just before closing still removes the stored sign-in.
    tavrix::AuthController *auth = tavrix::AppContext::instance()->auth();
    if (auth->isSigningOut()) {
        QEventLoop wait;
        QObject::connect(auth, &tavrix::AuthController::logoutFinished, &wait, &QEventLoop::quit);
        QTimer::singleShot(3000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // A clean close, so that the next start skips the store's integrity check.
    tavrix::StoreBootstrap::reset();
    return code;
}
