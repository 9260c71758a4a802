#pragma once

class QCoreApplication;

// --export-notes: writes the profile's cached notes as files without a window, prints a report, answers
// the exit code.
bool asksForNoteExport(int argc, char *argv[]);
int runNoteExport(const QCoreApplication &app);
