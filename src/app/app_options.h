#pragma once

#include "cache/note_export.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QCoreApplication;

struct AppOptions
{
    QString profile;
    QString server;
    QString screenshot;    // save a PNG of the window after it settles, then quit
    int screenshotDelayMs = 1500;
    QString tourDir;
    QString language;      // one of the eight language codes, remembered like a choice in the settings
    QString themeMode;     // light, dark or system, remembered likewise
    QSize size;            // the window's size; invalid: the default
    bool exitOnHome = false;  // print the start-up time to the home shell's first frame, then quit
    std::optional<qint64> openNote;  // show this note in the editor once signed in
    bool newNote = false;            // open the editor on a new note once signed in
    bool newInstance = false;  // run even when this profile is open in another window
    QString importBoxes;   // bring the box files of this folder into the profile, without a window
    QString exportBoxes;   // write the profile's data as box files into this folder, without a window
    QString exportNotes;   // write the profile's notes as files into this folder, without a window
    tavrix::ExportFormat exportFormat = tavrix::ExportFormat::Markdown;
    bool ok = true;
    QString error;
};

// Parses and checks the command line; --help and --version exit here.
AppOptions parseAppOptions(const QCoreApplication &app);
// The same for a command line another start of the program handed over (arguments[0] is the program).
AppOptions parseAppOptions(const QStringList &arguments);
