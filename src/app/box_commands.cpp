/*
 * Runs the box import and export as command-line tools that answer with a report and an exit code,
 * and makes the import attempt of a normal start. asksForBoxCommand looks only at the raw
 * arguments, so that main can choose an application object without a GUI. runBoxCommand then
 * parses them in full, selects the profile, opens the store, does one transfer and closes the
 * store again.
 */
#include "box_commands.h"

#include "app_options.h"

#include "cache/box_import.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdio>

Q_LOGGING_CATEGORY(lcBoxes, "tavrix.boxes")

bool asksForBoxCommand(int argc, char *argv[])
{
    // A prefix match also catches the form with the value attached, such as --import-boxes=/tmp/x.
    // Whether the value makes sense is left to parseAppOptions.
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg.startsWith("--import-boxes") || arg.startsWith("--export-boxes"))
            return true;
    }
    return false;
}

int runBoxCommand(const QCoreApplication &app)
{
    const AppOptions options = parseAppOptions(app);
    if (!options.ok) {
        std::fprintf(stderr, "tavrix-notes: %s\n", qPrintable(options.error));
        return 2;
    }
    if (!options.importBoxes.isEmpty() && !options.exportBoxes.isEmpty()) {
        std::fprintf(stderr, "tavrix-notes: give either --import-boxes or --export-boxes\n");
        return 2;
    }
    if (!options.profile.isEmpty())
        tavrix::RunConfig::setProfile(options.profile);
    try {
        tavrix::StoreBootstrap::ensureInitialized();
    } catch (const tavrix::StoreError &e) {
        std::fprintf(stderr, "tavrix-notes: the local store cannot be opened: %s\n", qPrintable(e.message()));
        return 1;
    }
    // An import needs a store in normal mode and stops here with 1 otherwise; an export goes on in
    // the other modes too.
    if (tavrix::Store::instance().status().mode != tavrix::StoreStatus::Mode::normal && !options.importBoxes.isEmpty()) {
        std::fprintf(stderr, "tavrix-notes: the local store can only be read in this run; nothing imported\n");
        return 1;
    }
    int code = 0;
    if (!options.importBoxes.isEmpty()) {
        const tavrix::box::ImportReport report = tavrix::box::importFolder(options.importBoxes);
        std::fprintf(report.ok ? stdout : stderr, "%s\n", qPrintable(report.text()));
        code = report.ok ? 0 : 1;
    } else {
        const tavrix::box::ExportReport report = tavrix::box::exportFolder(options.exportBoxes);
        std::fprintf(report.ok ? stdout : stderr, "%s\n", qPrintable(report.text()));
        // A failed export gives 1, a complete one 0. One that was written but has entries in
        // report.inexact gives 3, so a script can tell it from both.
        code = !report.ok ? 1 : report.inexact.isEmpty() ? 0 : 3;
    }
    tavrix::StoreBootstrap::reset();  // closes the database
    return code;
}

void importBoxesAtFirstStart()
{
    const auto report = tavrix::box::importAtFirstStart();
    if (!report)
        return;
    const QString text = report->text();
    if (report->ok)
        qCInfo(lcBoxes).noquote() << "[BoxImport]" << text;
    else
        qCWarning(lcBoxes).noquote() << "[BoxImport]" << text;
}
