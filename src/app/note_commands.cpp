/*
 * Exports a profile's cached notes from the command line. asksForNoteExport() scans the raw
 * arguments so that main() can choose the application type before creating one; runNoteExport()
 * then parses them in full, opens the store, exports and closes it.
 */
#include "note_commands.h"

#include "app_options.h"

#include "cache/note_export.h"
#include "cache/notes_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "platform/run_config.h"

#include <QCoreApplication>

#include <cstdio>

bool asksForNoteExport(int argc, char *argv[])
{
    // A prefix match, so that --export-notes=dir counts as well as --export-notes dir.
    for (int i = 1; i < argc; ++i)
        if (QByteArrayView(argv[i]).startsWith("--export-notes"))
            return true;
    return false;
}

int runNoteExport(const QCoreApplication &app)
{
    const AppOptions options = parseAppOptions(app);
    if (!options.ok) {
        std::fprintf(stderr, "tavrix-notes: %s\n", qPrintable(options.error));
        return 2;
    }
    // Has to come before the store is opened, since each profile has its own.
    if (!options.profile.isEmpty())
        tavrix::RunConfig::setProfile(options.profile);
    try {
        tavrix::StoreBootstrap::ensureInitialized();
    } catch (const tavrix::StoreError &e) {
        std::fprintf(stderr, "tavrix-notes: the local store cannot be opened: %s\n", qPrintable(e.message()));
        return 1;
    }
    tavrix::ExportOptions exportOptions;
    exportOptions.format = options.exportFormat;
    const QList<tavrix::Note> notes = tavrix::NotesCache::readNotes();
    const tavrix::ExportReport report = tavrix::NoteExport::exportNotes(notes, options.exportNotes, exportOptions);
    std::fprintf(report.ok ? stdout : stderr, "%s\n", qPrintable(report.text()));
    tavrix::StoreBootstrap::reset();  // closes the database
    // 3 means the export went through but its report lists problems; 1 is a failed export.
    return !report.ok ? 1 : report.problems.isEmpty() ? 0 : 3;
}
