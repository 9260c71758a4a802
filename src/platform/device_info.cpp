/*
 * Reads the host name from the platform and turns it into a label that is never empty: a name that
 * cannot be read and one that is read but empty each take their own fallback.
 */
#include "platform/device_info.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QSysInfo>
#else
#include <climits>
#include <unistd.h>
#endif

namespace tavrix {

QString DeviceInfo::displayName(const DeviceInfo &info)
{
    const std::optional<QString> name = info.hostName();
    if (!name)
        return QStringLiteral("Unknown Device");
    if (name->isEmpty()) {
#ifdef Q_OS_WIN
        return QStringLiteral("Windows PC");
#else
        return QStringLiteral("Linux PC");
#endif
    }
    return *name;
}

std::optional<QString> SystemDeviceInfo::hostName() const
{
#ifdef Q_OS_WIN
    return QSysInfo::machineHostName();
#else
    // The spare byte, left out of the size passed below, keeps a terminating zero even when a long
    // name is cut short.
    char buffer[HOST_NAME_MAX + 1] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(buffer).trimmed();
#endif
}

} // namespace tavrix
