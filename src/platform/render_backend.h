#pragma once

#include <QString>

namespace tavrix {

// Without a GPU, Mesa draws OpenGL on the CPU (llvmpipe), several times slower than Qt Quick's own
// software renderer. True when the software renderer should be used: no backend was chosen through
// QT_QUICK_BACKEND or QSG_RHI_BACKEND and `driDir` has no GPU render node (renderD*).
bool preferSoftwareRenderer(const QString &driDir = QStringLiteral("/dev/dri"));

} // namespace tavrix
