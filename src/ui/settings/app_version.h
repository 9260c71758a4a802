#pragma once

#include <QString>

namespace tavrix {

// The program's version and build number as the build gave them (empty when it gave none).
struct AppVersion
{
    static QString version();
    static QString buildNumber();
};

} // namespace tavrix
