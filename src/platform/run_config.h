#pragma once

#include <QString>

namespace tavrix {

// Per-run settings from the command line: which profile (store and credential namespace)
// and which server this run talks to.
class RunConfig
{
public:
    static QString profile();
    static void setProfile(const QString &name);

    // Server base address for this run only; empty when not given.
    static QString serverOverride();
    static void setServerOverride(const QString &url);

    // Folder of the profile's local data: <base>/profiles/<profile>, where the base is the XDG data
    // location, or TAVRIX_DATA_DIR, or what setDataBaseDir gave (tests).
    static QString dataDir();
    static void setDataBaseDir(const QString &dir);

    // A profile name is a plain file-name part: letters, digits, '-', '_' and '.', not starting with '.'.
    static bool isValidProfileName(const QString &name);
};

} // namespace tavrix
