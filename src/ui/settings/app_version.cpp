#include "ui/settings/app_version.h"

// Set by the build for this file only (the project's version and TAVRIX_BUILD_NUMBER).
#ifndef TAVRIX_APP_VERSION
#define TAVRIX_APP_VERSION ""
#endif
#ifndef TAVRIX_BUILD_NUMBER
#define TAVRIX_BUILD_NUMBER ""
#endif

namespace tavrix {

QString AppVersion::version() { return QStringLiteral(TAVRIX_APP_VERSION); }
QString AppVersion::buildNumber() { return QStringLiteral(TAVRIX_BUILD_NUMBER); }

} // namespace tavrix
