/*
 * Turns a command line into an AppOptions. Both parseAppOptions() overloads build a fresh Parser,
 * let Qt split the arguments and then call read(), which copies the options over and stops at the
 * first bad one with ok false and a message in error. Callers have to look at ok first, since the
 * other fields then hold only what was read before the fault. Nothing is applied here, so the same
 * code serves a start of the program and a command line handed to an open window.
 */
#include "app_options.h"

#include "platform/run_config.h"

#include <QCommandLineParser>
#include <QUrl>

namespace {

// Without a valueName the option is a plain switch and takes nothing after it; with one it needs a
// value, as in --size 1280x800 or --size=1280x800.
QCommandLineOption option(const char *name, const char *description, const char *valueName = nullptr)
{
    return valueName ? QCommandLineOption(QLatin1String(name), QString::fromUtf8(description), QLatin1String(valueName))
                     : QCommandLineOption(QLatin1String(name), QString::fromUtf8(description));
}

// The option objects stay beside the parser because read() looks them up by the same objects, so
// no name is spelled twice.
struct Parser
{
    QCommandLineParser parser;
    const QCommandLineOption profile = option(
        "profile",
        "Use a separate local store and credential namespace named <name>, so that two instances act as two "
        "devices on one machine (default: \"default\").",
        "name");
    const QCommandLineOption server =
        option("server", "Talk to the notes server at <url> for this run (http or https base address).", "url");
    const QCommandLineOption openNote = option(
        "open-note",
        "Show the note with number <id> in the editor once signed in (also in a window already open for this "
        "profile).",
        "id");
    const QCommandLineOption newNote = option(
        "new-note", "Open the editor on a new note once signed in (also in a window already open for this profile).");
    const QCommandLineOption newInstance = option(
        "new-instance",
        "Start even when this profile is already open; otherwise the command line goes to the open window, "
        "which comes to the front, and this start ends.");
    const QCommandLineOption language = option(
        "language", "Switch the application to <code> (ar, de, en, es, fr, ja, tr, zh), as the settings do.", "code");
    const QCommandLineOption theme = option("theme", "Switch the theme to light, dark or system, as the settings do.", "mode");
    const QCommandLineOption size = option("size", "Open the window at <width>x<height>.", "WxH");
    const QCommandLineOption screenshot =
        option("screenshot", "Save a PNG of the window to <file> once it has settled, then quit.", "file");
    const QCommandLineOption delay =
        option("screenshot-delay", "Milliseconds to wait before --screenshot (default 1500).", "ms");
    const QCommandLineOption tour = option(
        "screenshot-tour",
        "Save the login page to <dir>/login.png, sign in with TAVRIX_SIGN_IN_USER and TAVRIX_SIGN_IN_PASSWORD from "
        "the environment, save the home shell to <dir>/home.png, sign out and quit.",
        "dir");
    const QCommandLineOption exitOnHome = option(
        "exit-on-home",
        "Print the milliseconds from process start to the first frame of the home shell and to the first frame "
        "with notes, with the peak memory, then quit (signs in first with TAVRIX_SIGN_IN_USER and "
        "TAVRIX_SIGN_IN_PASSWORD when the login page shows).");
    const QCommandLineOption importBoxes = option(
        "import-boxes",
        "Bring the notes, per-device note state, settings and unsent changes that an earlier client kept as box "
        "files in <dir> into this profile (which must hold no notes yet), report what was imported and quit.",
        "dir");
    const QCommandLineOption exportBoxes = option(
        "export-boxes", "Write this profile's notes, settings and unsent changes as box files into <dir> and quit.",
        "dir");
    const QCommandLineOption exportNotes = option(
        "export-notes",
        "Write every note of this profile's local store as a file into <dir> (Markdown with its fields in a front "
        "matter and its local images and recording beside it, or as --export-format says) and quit.",
        "dir");
    const QCommandLineOption exportFormat =
        option("export-format", "The files of --export-notes: markdown (the default), html or pdf.", "format");

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral(
            "Tavrix Notes: a desktop notes client.\n\n"
            "A second start for a profile that is already open hands its command line to that window.\n\n"
            "Environment: QT_LOGGING_RULES switches the log categories (tavrix.api, tavrix.hub, tavrix.store, "
            "tavrix.notes, tavrix.auth, ...); their debug lines are off unless enabled, for example "
            "QT_LOGGING_RULES=\"tavrix.api.debug=true\". TAVRIX_DATA_DIR moves the profiles' folder. "
            "QSG_RHI_BACKEND=opengl or QT_QUICK_BACKEND=software choose the renderer."));
        parser.addHelpOption();
        parser.addVersionOption();
        // The option members are already built when the constructor body runs, so they can be
        // registered here. A new option has to join this list as well: Qt reports an unregistered
        // one as unknown when it is used.
        parser.addOptions({profile, server, openNote, newNote, newInstance, language, theme, size, screenshot, delay,
                           tour, exitOnHome, importBoxes, exportBoxes, exportNotes, exportFormat});
    }
    AppOptions read() const;
};

AppOptions Parser::read() const
{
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
    // value() gives an empty string for an option that was not given, so an empty path means not
    // asked for.
    o.screenshot = parser.value(screenshot);
    o.tourDir = parser.value(tour);
    if (parser.isSet(language)) {
        static const QStringList codes = {QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"),
                                          QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("ja"),
                                          QStringLiteral("tr"), QStringLiteral("zh")};
        o.language = parser.value(language);
        // The match is exact: de passes, DE and de-DE are refused.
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
        // Both flags stay false unless there are exactly two parts, so 1280 or 1x2x3 fails below
        // without a conversion, and 1280x fails because its height is no number. Sides from 200 to
        // 8000 pass, both ends included. A size that was not given stays invalid, which main()
        // takes as the default.
        bool w = false, h = false;
        if (parts.size() == 2)
            o.size = QSize(parts[0].toInt(&w), parts[1].toInt(&h));
        if (!w || !h || o.size.width() < 200 || o.size.height() < 200 || o.size.width() > 8000 || o.size.height() > 8000) {
            o.ok = false;
            o.error = QStringLiteral("Invalid size: give WIDTHxHEIGHT, for example 1280x800");
            return o;
        }
    }
    o.importBoxes = parser.value(importBoxes);
    o.exportBoxes = parser.value(exportBoxes);
    o.exportNotes = parser.value(exportNotes);
    if (parser.isSet(exportFormat)) {
        // Lower case first, so PDF and Html work too; without the option the Markdown default of
        // AppOptions stays.
        const QString format = parser.value(exportFormat).toLower();
        if (format == u"markdown" || format == u"md") {
            o.exportFormat = tavrix::ExportFormat::Markdown;
        } else if (format == u"html") {
            o.exportFormat = tavrix::ExportFormat::Html;
        } else if (format == u"pdf") {
            o.exportFormat = tavrix::ExportFormat::Pdf;
        } else {
            o.ok = false;
            o.error = QStringLiteral("Unknown export format: use markdown, html or pdf");
            return o;
        }
    }
    o.exitOnHome = parser.isSet(exitOnHome);
    o.newInstance = parser.isSet(newInstance);
    // When --open-note is given as well, the numbered note wins, as main() looks at openNote
    // first.
    o.newNote = parser.isSet(newNote);
    if (parser.isSet(openNote)) {
        // This ok belongs to the conversion alone; o.ok is the result's. openNote is set only
        // after the conversion succeeds, so an empty optional means that no note was asked for,
        // and no number has to be reserved for that.
        bool ok = false;
        const qint64 id = parser.value(openNote).toLongLong(&ok);
        if (!ok) {
            o.ok = false;
            o.error = QStringLiteral("Invalid note number: give the note's number, for example 42");
            return o;
        }
        o.openNote = id;
    }
    // The program takes no positional arguments. --new-note has no value, for example, so
    // --new-note 42 leaves 42 over and is refused here.
    if (!parser.positionalArguments().isEmpty()) {
        o.ok = false;
        o.error = QStringLiteral("Unexpected argument: ") + parser.positionalArguments().constFirst();
        return o;
    }
    // A negative wait becomes 0; without the option the 1500 ms set in AppOptions stay.
    if (parser.isSet(delay))
        o.screenshotDelayMs = qMax(0, parser.value(delay).toInt());
    return o;
}

} // namespace

AppOptions parseAppOptions(const QCoreApplication &app)
{
    Parser p;
    // process() prints a message and ends the program itself for an unknown option or a missing
    // value, so only the faults found by read() come back to the caller.
    p.parser.process(app);
    return p.read();
}

AppOptions parseAppOptions(const QStringList &arguments)
{
    Parser p;
    // parse() reports a fault instead of ending the process, which here is the one with the open
    // window. It does not act on --help or --version either.
    if (!p.parser.parse(arguments)) {
        AppOptions o;
        o.ok = false;
        o.error = p.parser.errorText();
        return o;
    }
    return p.read();
}
