#include "app_options.h"

#include "platform/run_config.h"

#include <QCommandLineParser>
#include <QUrl>

AppOptions parseAppOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tavrix Notes: a desktop notes client."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption profile(
        QStringLiteral("profile"),
        QStringLiteral("Use a separate local store and credential namespace named <name>, so that two "
                       "instances act as two devices on one machine (default: \"default\")."),
        QStringLiteral("name"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Talk to the notes server at <url> for this run (http or https base address)."),
        QStringLiteral("url"));
    const QCommandLineOption screenshot(
        QStringLiteral("screenshot"),
        QStringLiteral("Save a PNG of the window to <file> once it has settled, then quit."),
        QStringLiteral("file"));
    const QCommandLineOption delay(
        QStringLiteral("screenshot-delay"),
        QStringLiteral("Milliseconds to wait before --screenshot (default 1500)."),
        QStringLiteral("ms"));
    const QCommandLineOption tour(
        QStringLiteral("screenshot-tour"),
        QStringLiteral("Save the login page to <dir>/login.png, sign in with TAVRIX_SIGN_IN_USER and "
                       "TAVRIX_SIGN_IN_PASSWORD from the environment, save the home shell to <dir>/home.png, "
                       "sign out and quit."),
        QStringLiteral("dir"));
    const QCommandLineOption language(
        QStringLiteral("language"),
        QStringLiteral("Switch the application to <code> (ar, de, en, es, fr, ja, tr, zh), as the settings do."),
        QStringLiteral("code"));
    const QCommandLineOption theme(QStringLiteral("theme"),
                                   QStringLiteral("Switch the theme to light, dark or system, as the settings do."),
                                   QStringLiteral("mode"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Open the window at <width>x<height>."),
                                  QStringLiteral("WxH"));
    const QCommandLineOption exitOnHome(
        QStringLiteral("exit-on-home"),
        QStringLiteral("Print the milliseconds from process start to the first frame of the home shell and to "
                       "the first frame with notes, with the peak memory, then quit (signs in first with "
                       "TAVRIX_SIGN_IN_USER and TAVRIX_SIGN_IN_PASSWORD when the login page shows)."));
    parser.addOptions({profile, server, screenshot, delay, tour, language, theme, size, exitOnHome});
    parser.process(app);

    AppOptions o;
    if (parser.isSet(profile)) {
        o.profile = parser.value(profile);
        if (!tavrix::RunConfig::isValidProfileName(o.profile)) {
            o.ok = false;
            o.error = QStringLiteral("Invalid profile name: use letters, digits, '-', '_' and '.'");
            return o;
        }
    }
    if (parser.isSet(server)) {
        o.server = parser.value(server).trimmed();
        const QUrl url(o.server);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            o.ok = false;
            o.error = QStringLiteral("Invalid server address: give an absolute http or https URL");
            return o;
        }
    }
    o.screenshot = parser.value(screenshot);
    o.tourDir = parser.value(tour);
    if (parser.isSet(language)) {
        static const QStringList codes = {QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"),
                                          QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("ja"),
                                          QStringLiteral("tr"), QStringLiteral("zh")};
        o.language = parser.value(language);
        if (!codes.contains(o.language)) {
            o.ok = false;
            o.error = QStringLiteral("Unknown language: use one of ") + codes.join(u' ');
            return o;
        }
    }
    if (parser.isSet(theme)) {
        o.themeMode = parser.value(theme);
        if (o.themeMode != u"light" && o.themeMode != u"dark" && o.themeMode != u"system") {
            o.ok = false;
            o.error = QStringLiteral("Unknown theme: use light, dark or system");
            return o;
        }
    }
    if (parser.isSet(size)) {
        const QStringList parts = parser.value(size).split(u'x');
        bool w = false, h = false;
        if (parts.size() == 2)
            o.size = QSize(parts[0].toInt(&w), parts[1].toInt(&h));
        if (!w || !h || o.size.width() < 200 || o.size.height() < 200 || o.size.width() > 8000 || o.size.height() > 8000) {
            o.ok = false;
            o.error = QStringLiteral("Invalid size: give WIDTHxHEIGHT, for example 1280x800");
            return o;
        }
    }
    o.exitOnHome = parser.isSet(exitOnHome);
    if (parser.isSet(delay))
        o.screenshotDelayMs = qMax(0, parser.value(delay).toInt());
    return o;
}
