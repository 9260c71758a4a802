#include "app_fonts.h"
#include "app_context.h"
#include "app_options.h"
#include "screenshot_tour.h"
#include "startup_probe.h"

#include "platform/render_backend.h"
#include "platform/run_config.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tavrix-notes"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pemvane"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Tavrix Notes"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));

    const AppOptions options = parseAppOptions(app);
    if (!options.ok) {
        std::fprintf(stderr, "tavrix-notes: %s\n", qPrintable(options.error));
        return 2;
    }
    if (!options.profile.isEmpty())
        tavrix::RunConfig::setProfile(options.profile);
    if (!options.server.isEmpty())
        tavrix::RunConfig::setServerOverride(options.server);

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

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    if (options.exitOnHome)
        startStartupProbe(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TavrixNotes/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    if (options.size.isValid()) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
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
    const int code = app.exec();
    // A sign-out confirmed just before closing still removes the stored sign-in.
    tavrix::AuthController *auth = tavrix::AppContext::instance()->auth();
    if (auth->isSigningOut()) {
        QEventLoop wait;
        QObject::connect(auth, &tavrix::AuthController::logoutFinished, &wait, &QEventLoop::quit);
        QTimer::singleShot(3000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    return code;
}
