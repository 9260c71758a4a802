/*
 * Chooses by environment and device folder; a missing folder lists nothing and so counts as no
 * GPU.
 */
#include "platform/render_backend.h"

#include <QDir>

namespace tavrix {

bool preferSoftwareRenderer(const QString &driDir)
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    // QDir::System is needed because device nodes are not regular files.
    const QStringList nodes = QDir(driDir).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    return nodes.isEmpty();
}

} // namespace tavrix
