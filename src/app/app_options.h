#pragma once

#include <QString>

class QCoreApplication;

struct AppOptions
{
    QString profile;
    QString server;
    QString screenshot;    // save a PNG of the window after it settles, then quit
    int screenshotDelayMs = 1500;
    QString tourDir;       // sign in, save login.png and home.png there, sign out, quit
    bool ok = true;
    QString error;
};

// Parses and checks the command line; --help and --version exit here.
AppOptions parseAppOptions(const QCoreApplication &app);
